# The platform codec service: one adapter per image library (codecs/webp, codecs/heif, codecs/jp2,
# codecs/jxl, codecs/jxr; what they share in codecs/adapters). The libraries are linked privately
# into the library; nothing but the adapters includes their headers.
# One module per call, so that the package files can name each (cmake/VantrixPackage.cmake).
pkg_check_modules(VX_WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(VX_WEBPDEMUX REQUIRED IMPORTED_TARGET libwebpdemux)
# The WebP writer's container: metadata chunks and the animation encoder.
pkg_check_modules(VX_WEBPMUX REQUIRED IMPORTED_TARGET libwebpmux)
pkg_check_modules(VX_HEIF REQUIRED IMPORTED_TARGET libheif)
pkg_check_modules(VX_OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)
pkg_check_modules(VX_JXL REQUIRED IMPORTED_TARGET libjxl)
# The JPEG XL writer runs libjxl's encoder on its thread runner.
pkg_check_modules(VX_JXL_THREADS REQUIRED IMPORTED_TARGET libjxl_threads)
# libjxr's pkg-config flags carry definitions (__ANSI__) that would reach every source of the
# library: only its include folder is added (its headers include each other by bare name) and its
# libraries linked; the adapter makes the definitions itself.
pkg_check_modules(VX_JXR REQUIRED libjxr)
target_include_directories(vantrix SYSTEM PRIVATE ${VX_JXR_INCLUDE_DIRS})
target_link_libraries(vantrix PRIVATE PkgConfig::VX_WEBP PkgConfig::VX_WEBPDEMUX PkgConfig::VX_WEBPMUX
                                      PkgConfig::VX_HEIF
                                      PkgConfig::VX_OPENJP2 PkgConfig::VX_JXL PkgConfig::VX_JXL_THREADS
                                      ${VX_JXR_LIBRARIES})
