#!/usr/bin/env bash
# The installed tree, used as a consumer uses it. Run by CTest (Package.InstalledTreeServesConsumers)
# after the build; works in BUILD/package-check/.
#
# Usage: packaging/check-install.sh BUILD
#   1. cmake --install BUILD into a prefix, then moves the tree elsewhere: nothing may depend on
#      where it was installed (no absolute build, source or prefix paths in the package files);
#   2. only public headers are installed, and each compiles on its own (packaging/header_check);
#   3. examples/split_channels and examples/qt_viewer build against the moved tree, once through
#      find_package(Vantrix) and once through pkg-config; split_channels built without Qt too;
#   4. split_channels run on a test image gives the same files as the installed `vantrix split`,
#      and its merge gives back the image's pixels.
set -euo pipefail

[[ $# == 1 ]] || { echo "usage: check-install.sh BUILD" >&2; exit 2; }
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work="$build/package-check"
fail() { echo "check-install: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/moved"
stage="$work/stage"
tree="$work/moved/vantrix"

echo "== install into $stage, moved to $tree"
cmake --install "$build" --prefix "$stage" >"$work/install.log" || { cat "$work/install.log"; fail "install failed"; }
mv "$stage" "$tree"

pcdir=$(dirname "$(find "$tree" -name vantrix.pc -print -quit)")
configdir=$(dirname "$(find "$tree" -name VantrixConfig.cmake -print -quit)")
[[ -f "$pcdir/vantrix.pc" && -f "$pcdir/vantrix-qt.pc" ]] || fail "vantrix.pc and vantrix-qt.pc not installed"
[[ -f "$configdir/VantrixConfigVersion.cmake" ]] || fail "no VantrixConfig.cmake with its version file"
for path in bin/vantrix bin/chromasplit include/vantrix/bitmap/bitmap.h include/vantrix/base/version.h \
  include/vantrix/platform/qt/qt_view_host.h share/applications/chromasplit.desktop \
  share/icons/hicolor/scalable/apps/chromasplit.svg; do
  [[ -e "$tree/$path" ]] || fail "$path not installed"
done
private=$(find "$tree/include" -name '*_internal.h' -o -name '*_private.h')
[[ -z "$private" ]] || fail "private headers installed: $private"
# The package files name no place of this machine's build.
if grep -rlF -e "$src" -e "$build" -e "$stage" "$configdir" "$pcdir"; then
  fail "absolute build or install paths in the files above"
fi

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# consumer NAME SOURCE [cmake arguments]: configures and builds a project against the moved tree.
consumer() {
  local name=$1 source=$2
  shift 2
  echo "== $name"
  if ! { PKG_CONFIG_PATH="$pcdir" cmake -S "$source" -B "$work/$name" "${generator[@]}" "${launcher[@]}" \
           -DCMAKE_PREFIX_PATH="$tree" "$@" &&
         cmake --build "$work/$name" --parallel 2; } >"$work/$name.log" 2>&1; then
    cat "$work/$name.log"
    fail "$name did not build"
  fi
}

consumer header-check "$src/packaging/header_check" -DVX_HEADER_ROOT="$tree/include/vantrix"
# A program without Qt still gets Vantrix::vantrix from the CMake package.
consumer split_channels-cmake "$src/examples/split_channels" -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON
consumer split_channels-pkgconfig "$src/examples/split_channels" -DUSE_PKG_CONFIG=ON
consumer qt_viewer-cmake "$src/examples/qt_viewer"
consumer qt_viewer-pkgconfig "$src/examples/qt_viewer" -DUSE_PKG_CONFIG=ON

echo "== without Qt, COMPONENTS qt fails and says why"
if cmake -S "$src/examples/qt_viewer" -B "$work/qt_viewer-noqt" -DCMAKE_PREFIX_PATH="$tree" \
     -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON >"$work/qt_viewer-noqt.log" 2>&1; then
  fail "find_package(Vantrix COMPONENTS qt) succeeded without Qt"
fi
grep -q "Vantrix component qt needs Qt6::Widgets" "$work/qt_viewer-noqt.log" ||
  { cat "$work/qt_viewer-noqt.log"; fail "no reason given for the missing component"; }

echo "== the installed programs and split_channels on a test image"
version=$(PKG_CONFIG_PATH="$pcdir" pkg-config --modversion vantrix)
[[ "$("$tree/bin/vantrix" --version)" == "vantrix $version" ]] || fail "vantrix --version is not 'vantrix $version'"
image="$src/tests/data/chromasplit_rle8_640x400.bmp"
# A shared libvantrix: pkg-config gives no run path, as for any library outside the system's.
export LD_LIBRARY_PATH="$(dirname "$pcdir")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
"$tree/bin/vantrix" split "$image" "$work/out-cli"
for kind in cmake pkgconfig; do
  "$work/split_channels-$kind/split_channels" "$image" "$work/out-$kind"
  for f in red.pgm green.pgm blue.pgm merged.ppm; do
    cmp "$work/out-cli/$f" "$work/out-$kind/$f" || fail "split_channels ($kind) wrote another $f than vantrix split"
  done
done
# The merge of the three channels is the image itself.
"$tree/bin/vantrix" dump --rgb "$image" "$work/image.pam"
info=$("$tree/bin/vantrix" info "$image")
width=$(sed -n 's/^width: //p' <<<"$info")
height=$(sed -n 's/^height: //p' <<<"$info")
bytes=$((width * height * 3))
((bytes > 0)) || fail "no image size from vantrix info"
cmp <(tail -c "$bytes" "$work/image.pam") <(tail -c "$bytes" "$work/out-cmake/merged.ppm") ||
  fail "split_channels' merged.ppm differs from the image"
if "$work/split_channels-cmake/split_channels" "$src/README.md" "$work/out-bad" 2>"$work/bad.err"; then
  fail "split_channels loaded README.md"
fi
grep -q "unknown or unsupported file format" "$work/bad.err" || fail "split_channels gave no reason: $(cat "$work/bad.err")"
echo "check-install: the installed tree in $tree serves find_package and pkg-config consumers"
