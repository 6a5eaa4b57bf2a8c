# Vantrix as an installed package: install rules for the libraries, their public headers and the
# programs; the CMake package Vantrix (targets Vantrix::vantrix and Vantrix::vantrix_qt) and the
# pkg-config files vantrix.pc and vantrix-qt.pc; the desktop entry of Chromasplit Demo; the Debian
# package made by CPack (cpack -G DEB). Included at the end of the top CMakeLists.txt, once every
# target exists.
#
# Installed layout under the prefix P:
#   P/include/vantrix/<folder>/<header>.h     public headers, in the source tree's folders
#   P/lib/libvantrix.a, libvantrix_qt.a       (or .so with BUILD_SHARED_LIBS=ON)
#   P/lib/cmake/Vantrix/                      the CMake package
#   P/lib/pkgconfig/vantrix.pc, vantrix-qt.pc
#   P/bin/vantrix, P/bin/chromasplit
#   P/share/applications/chromasplit.desktop, P/share/icons/hicolor/scalable/apps/chromasplit.svg
# Consumers write #include <vantrix/bitmap/bitmap.h>. The headers name each other from the folder
# above theirs ("base/object.h"), so the packages put both P/include and P/include/vantrix on the
# include path.
#
# Every installed file names its place relative to itself: the tree works from any prefix and
# after being moved.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VX_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/vantrix)
set(VX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vantrix)
set(VX_PACKAGE_DIR ${CMAKE_CURRENT_LIST_DIR})

# ---- the version, from project() in the top CMakeLists.txt --------------------------------------
set(VX_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
foreach(part MAJOR MINOR PATCH)  # a version given as "1" or "1.2" has 0 for the parts left out
  set(VX_VERSION_${part} ${PROJECT_VERSION_${part}})
  if(VX_VERSION_${part} STREQUAL "")
    set(VX_VERSION_${part} 0)
  endif()
endforeach()
configure_file(${VX_PACKAGE_DIR}/version.h.in ${VX_GENERATED_DIR}/base/version.h @ONLY)
target_include_directories(vantrix PUBLIC $<BUILD_INTERFACE:${VX_GENERATED_DIR}>)

# ---- the libraries as consumers see them ---------------------------------------------------------
target_compile_features(vantrix PUBLIC cxx_std_20)
target_include_directories(vantrix INTERFACE
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}> $<INSTALL_INTERFACE:${VX_INSTALL_INCLUDEDIR}>)
# Shared builds: one SONAME per incompatible release (every minor release while at 0.x).
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(VX_SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
else()
  set(VX_SOVERSION ${PROJECT_VERSION_MAJOR})
endif()
foreach(lib vantrix vantrix_qt)
  set_target_properties(${lib} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${VX_SOVERSION})
endforeach()
get_target_property(VX_LIBRARY_TYPE vantrix TYPE)
if(VX_LIBRARY_TYPE STREQUAL "SHARED_LIBRARY")
  # The installed programs find the libraries beside them, wherever the tree is.
  file(RELATIVE_PATH VX_BIN_TO_LIB /x/${CMAKE_INSTALL_BINDIR} /x/${CMAKE_INSTALL_LIBDIR})
  set_target_properties(vantrix_cli chromasplit PROPERTIES INSTALL_RPATH "$ORIGIN/${VX_BIN_TO_LIB}")
  set_target_properties(vantrix_qt PROPERTIES INSTALL_RPATH "$ORIGIN")  # its libvantrix beside it
endif()

# ---- install rules ---------------------------------------------------------------------------------
install(TARGETS vantrix EXPORT VantrixTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS vantrix_qt EXPORT VantrixQtTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS vantrix_cli chromasplit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripping install (cmake --install --strip, the Debian package) drops the static archives'
# debug information too, which is most of their size; strip leaves archives alone otherwise.
if(VX_LIBRARY_TYPE STREQUAL "STATIC_LIBRARY" AND CMAKE_STRIP)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(archive libvantrix.a libvantrix_qt.a)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/\${archive}\")
      endforeach()
    endif()")
endif()

# Public headers: every header of the library's folders but the private ones (*_internal.h,
# *_private.h). platform/qt/ holds those of vantrix_qt. The demo (app/) is no library.
install(DIRECTORY base settings platform bitmap proc io view codecs
  DESTINATION ${VX_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h"
  PATTERN "*_internal.h" EXCLUDE
  PATTERN "*_private.h" EXCLUDE)
install(FILES ${VX_GENERATED_DIR}/base/version.h DESTINATION ${VX_INSTALL_INCLUDEDIR}/base)

# ---- what a consumer must find: the libraries' own dependencies ----------------------------------
# Taken from the targets' link libraries, so that a library linked later (JPEG::JPEG, a pkg-config
# module) reaches the package files without an edit here, as long as its name is known below.
# pkg-config module of a CMake imported target found with find_package(<Package>):
set(VX_PC_MODULE_ZLIB zlib)
set(VX_PC_MODULE_PNG libpng)
set(VX_PC_MODULE_JPEG libjpeg)
set(VX_PC_MODULE_TIFF libtiff-4)
set(VX_PC_MODULE_GIF "")  # giflib ships no pkg-config file: -lgif below
set(VX_PC_LIBS_GIF -lgif)
set(VX_PC_MODULE_WebP libwebp)
set(VX_PC_MODULE_OpenJPEG libopenjp2)

# Describes the dependencies of `target`: the CMake code that finds those a consumer's link needs
# (<prefix>_FIND), and for pkg-config the modules and plain linker flags every link needs
# (<prefix>_PC, <prefix>_LIBS) and those only a static link needs (<prefix>_PC_PRIVATE,
# <prefix>_LIBS_PRIVATE). A static library passes all its link libraries on; a shared one only
# its public ones. With `OPTIONAL`, a missing dependency sets _vx_missing instead of failing the
# find_package().
function(vx_package_dependencies target prefix mode)
  get_target_property(type ${target} TYPE)
  get_target_property(items ${target} LINK_LIBRARIES)
  get_target_property(public ${target} INTERFACE_LINK_LIBRARIES)
  set(find "")
  foreach(kind PC PC_PRIVATE LIBS LIBS_PRIVATE)
    set(${kind} "")
  endforeach()
  foreach(item IN LISTS items)
    if(item MATCHES "^\\$<" OR item MATCHES "-NOTFOUND$")
      continue()
    elseif(TARGET ${item} AND NOT item MATCHES "::")
      continue()  # a library of this project: the package names it itself
    endif()
    set(needed TRUE)
    set(suffix "")
    if(NOT type STREQUAL "STATIC_LIBRARY" AND NOT item IN_LIST public)
      set(needed FALSE)
      set(suffix _PRIVATE)
    endif()
    if(mode STREQUAL "OPTIONAL")
      set(fail "set(_vx_missing \"${item}\")")
      set(quiet "\${_vx_qt_quiet}")
    else()
      set(fail "set(Vantrix_FOUND FALSE)\n  set(Vantrix_NOT_FOUND_MESSAGE \"Vantrix needs ${item}, which was not found\")\n  return()")
      set(quiet "\${_vx_quiet}")
    endif()
    set(code "")
    if(item STREQUAL "Threads::Threads")
      set(code "find_package(Threads ${quiet})\n")
      list(APPEND LIBS${suffix} -pthread)
    elseif(item MATCHES "^Qt6::(.+)$")
      set(code "find_package(Qt6 ${quiet} COMPONENTS ${CMAKE_MATCH_1})\n")
      list(APPEND PC${suffix} Qt6${CMAKE_MATCH_1})
    elseif(item MATCHES "^PkgConfig::(.+)$")
      set(var ${CMAKE_MATCH_1})
      set(module ${${var}_MODULE_NAME})
      if(NOT module)
        message(FATAL_ERROR "${target} links ${item}: no pkg-config module known for ${var}")
      endif()
      string(CONCAT code "find_package(PkgConfig ${quiet})\n"
        "if(PKG_CONFIG_FOUND AND NOT TARGET ${item})\n"
        "  pkg_check_modules(${var} QUIET IMPORTED_TARGET ${module})\n"
        "endif()\n")
      list(APPEND PC${suffix} ${module})
    elseif(item MATCHES "^([A-Za-z0-9_]+)::")
      set(package ${CMAKE_MATCH_1})
      if(NOT DEFINED VX_PC_MODULE_${package})
        message(FATAL_ERROR "${target} links ${item}: add its pkg-config module as VX_PC_MODULE_${package} "
                            "in cmake/VantrixPackage.cmake")
      endif()
      set(code "find_package(${package} ${quiet})\n")
      list(APPEND PC${suffix} ${VX_PC_MODULE_${package}})
      list(APPEND LIBS${suffix} ${VX_PC_LIBS_${package}})
    elseif(IS_ABSOLUTE "${item}" OR item MATCHES "^-")
      # A library file or a linker flag: passed on as it is, tied to this machine's paths.
      message(WARNING "${target} links ${item}: link an imported target (Foo::Foo) instead, so that "
                      "the installed package can find the dependency on the consumer's machine")
      list(APPEND LIBS${suffix} ${item})
    else()
      list(APPEND LIBS${suffix} -l${item})  # a system library by name (m, dl)
    endif()
    if(needed AND code)
      string(APPEND find "${code}if(NOT TARGET ${item})\n  ${fail}\nendif()\n")
    endif()
  endforeach()
  set(${prefix}_FIND "${find}" PARENT_SCOPE)
  foreach(kind PC PC_PRIVATE LIBS LIBS_PRIVATE)
    list(REMOVE_DUPLICATES ${kind})
    list(JOIN ${kind} " " ${kind})
    set(${prefix}_${kind} "${${kind}}" PARENT_SCOPE)
  endforeach()
endfunction()

vx_package_dependencies(vantrix VX_DEPS REQUIRED)
vx_package_dependencies(vantrix_qt VX_QT_DEPS OPTIONAL)

# ---- the CMake package -----------------------------------------------------------------------------
install(EXPORT VantrixTargets NAMESPACE Vantrix:: DESTINATION ${VX_INSTALL_CMAKEDIR})
install(EXPORT VantrixQtTargets NAMESPACE Vantrix:: DESTINATION ${VX_INSTALL_CMAKEDIR})
configure_package_config_file(${VX_PACKAGE_DIR}/VantrixConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/VantrixConfig.cmake INSTALL_DESTINATION ${VX_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/VantrixConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/VantrixConfig.cmake ${CMAKE_BINARY_DIR}/package/VantrixConfigVersion.cmake
  DESTINATION ${VX_INSTALL_CMAKEDIR})

# ---- pkg-config ------------------------------------------------------------------------------------
# The prefix is found from the .pc file's own folder (${pcfiledir}), which keeps the tree movable.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(VX_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(VX_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(VX_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH VX_PC_UP /x/${CMAKE_INSTALL_LIBDIR}/pkgconfig /x)
  string(REGEX REPLACE "/$" "" VX_PC_UP "${VX_PC_UP}")
  set(VX_PC_PREFIX "\${pcfiledir}/${VX_PC_UP}")
  set(VX_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(VX_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
# A static library's dependencies are needed by every link, so they are plain Requires there;
# a shared library's private ones only by `pkg-config --static` (Requires.private, Libs.private).
set(VX_PC_FIELDS "")
foreach(field "Requires:PC" "Requires.private:PC_PRIVATE" "Libs.private:LIBS_PRIVATE")
  string(REPLACE ":" ";" field "${field}")
  list(GET field 0 name)
  list(GET field 1 kind)
  if(NOT VX_DEPS_${kind} STREQUAL "")
    string(APPEND VX_PC_FIELDS "${name}: ${VX_DEPS_${kind}}\n")
  endif()
endforeach()
string(STRIP "Libs: -L\${libdir} -lvantrix ${VX_DEPS_LIBS}" VX_PC_LIBS)
string(APPEND VX_PC_FIELDS "${VX_PC_LIBS}")
configure_file(${VX_PACKAGE_DIR}/vantrix.pc.in ${CMAKE_BINARY_DIR}/package/vantrix.pc @ONLY)
configure_file(${VX_PACKAGE_DIR}/vantrix-qt.pc.in ${CMAKE_BINARY_DIR}/package/vantrix-qt.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/vantrix.pc ${CMAKE_BINARY_DIR}/package/vantrix-qt.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# ---- the desktop entry of Chromasplit Demo ---------------------------------------------------------
install(FILES ${PROJECT_SOURCE_DIR}/packaging/chromasplit.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/chromasplit.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# ---- the Debian package: cpack -G DEB in the build folder --------------------------------------------
set(CPACK_PACKAGE_NAME vantrix)
set(CPACK_PACKAGE_VENDOR "Vantrix")
set(CPACK_PACKAGE_CONTACT "Vantrix developers <vantrix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "C++20 imaging component library, its command-line tool and Chromasplit Demo")
set(CPACK_PACKAGE_DESCRIPTION "Vantrix is an imaging component library: bitmaps in pixel formats from 1-bit
to float, image files read through one reader contract, image processing and an image view with a
Qt widget host. The package holds the libraries with their headers, CMake and pkg-config files, the
command-line tool vantrix and the demo program Chromasplit Demo (chromasplit).")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # vantrix_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # run-time libraries from the programs' links
# Qt loads its window-system plugins at run time, unseen by the shared-library scan.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Building against the installed libraries needs the development files of their dependencies.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zlib1g-dev, libpng-dev, libjpeg62-turbo-dev, liblcms2-dev, qt6-base-dev, pkg-config, cmake")
if(VX_LIBRARY_TYPE STREQUAL "SHARED_LIBRARY")
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
endif()
include(CPack)

# ---- tests: the installed tree and the Debian package, built and used as a consumer would ---------
# Not in sanitizer builds: a consumer of a sanitized library would need the sanitizer's flags too.
if(VX_BUILD_TESTS AND NOT VX_SANITIZE)
  add_test(NAME Package.InstalledTreeServesConsumers
    COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/check-install.sh ${CMAKE_BINARY_DIR})
  add_test(NAME Package.DebianPackage
    COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/check-deb.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(Package.InstalledTreeServesConsumers Package.DebianPackage PROPERTIES
    TIMEOUT 900 RESOURCE_LOCK vx_install)
endif()
