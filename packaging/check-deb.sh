#!/usr/bin/env bash
# The Debian package, checked without installing it. Run by CTest (Package.DebianPackage) after
# the build; works in BUILD/package-check-deb/.
#
# Usage: packaging/check-deb.sh BUILD
#   cpack -G DEB builds vantrix_VERSION_ARCH.deb; its control fields (name, version, run-time
#   dependencies found by dpkg-shlibdeps) and contents (programs, libraries, headers, package
#   files, desktop entry, icon) are checked; the package is unpacked and its vantrix run from there.
set -euo pipefail

[[ $# == 1 ]] || { echo "usage: check-deb.sh BUILD" >&2; exit 2; }
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work="$build/package-check-deb"
fail() { echo "check-deb: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
echo "== cpack -G DEB"
(cd "$build" && cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
shopt -s nullglob
debs=("$work"/vantrix_*.deb)
((${#debs[@]} == 1)) || fail "expected one vantrix_*.deb in $work, found ${#debs[@]}"
deb=${debs[0]}
echo "== $(basename "$deb")"

[[ "$(dpkg-deb -f "$deb" Package)" == vantrix ]] || fail "the package is not called vantrix"
version=$(dpkg-deb -f "$deb" Version)
[[ "$(basename "$deb")" == "vantrix_${version}_$(dpkg-deb -f "$deb" Architecture).deb" ]] ||
  fail "file name $(basename "$deb") is not vantrix_VERSION_ARCH.deb"
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libc6 libstdc++6 libpng16-16 zlib1g liblcms2-2 libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins; do
  [[ ", $depends," == *", $dep "* || ", $depends," == *", $dep,"* ]] || fail "Depends lacks $dep: $depends"
done

dpkg-deb --contents "$deb" >"$work/contents.txt"
for path in usr/bin/vantrix usr/bin/chromasplit usr/include/vantrix/bitmap/bitmap.h \
  usr/include/vantrix/platform/qt/qt_view_host.h usr/share/applications/chromasplit.desktop \
  usr/share/icons/hicolor/scalable/apps/chromasplit.svg; do
  grep -q " \./$path\$" "$work/contents.txt" || fail "$path not in the package"
done
for name in VantrixConfig.cmake VantrixConfigVersion.cmake VantrixTargets.cmake vantrix.pc vantrix-qt.pc; do
  grep -q "/$name\$" "$work/contents.txt" || fail "$name not in the package"
done
grep -qE '/libvantrix\.(a|so)( -> .*)?$' "$work/contents.txt" || fail "libvantrix not in the package"
if grep -E '_(internal|private)\.h$' "$work/contents.txt"; then fail "private headers in the package"; fi

echo "== unpacked"
root="$work/root"
dpkg-deb -x "$deb" "$root"
[[ "$("$root/usr/bin/vantrix" --version)" == "vantrix $version" ]] || fail "the packaged vantrix is not version $version"
"$root/usr/bin/vantrix" info --json "$src/tests/data/chromasplit_rle8_640x400.bmp" | grep -q '"width": 640,' ||
  fail "the packaged vantrix does not read the test image"
desktop="$root/usr/share/applications/chromasplit.desktop"
grep -qx 'Exec=chromasplit %f' "$desktop" || fail "the desktop entry does not start chromasplit with a file"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
fi
QT_QPA_PLATFORM=offscreen "$root/usr/bin/chromasplit" --help | grep -q '^Usage: chromasplit' ||
  fail "the packaged chromasplit does not start"
echo "check-deb: $(basename "$deb") holds the programs, libraries and desktop entry; Depends: $depends"
