#!/usr/bin/env bash
# Installs what is missing, builds Vantrix and runs the main program.
#
# Usage: sudo bash scripts/run.sh [ARGS...]   (or as root: bash scripts/run.sh [ARGS...])
# For now the main program is the example tools/vx_example: it generates an image, splits it
# into channels, merges them back and writes its files into the folder given as argument
# (default here: build/vx_example_out). ARGS are passed to the program. Then the command-line tool
# build/tools/vantrix shows what it reads from the example's source.bmp and splits it again.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
target=vx_example
program="$build/tools/$target"

bash "$root/scripts/install-deps.sh" run

# Packages need root; the build does not. Started through sudo, build and run as the calling
# user so that build/ stays theirs.
as_user=()
if ((EUID == 0)) && [[ -n "${SUDO_USER:-}" && "$SUDO_USER" != root ]] && command -v sudo >/dev/null; then
  as_user=(sudo -u "$SUDO_USER" --)
fi

# A new build folder gets only what running needs; one that scripts/test.sh made keeps its tests.
cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_SANITIZE=OFF)
[[ -f "$build/CMakeCache.txt" ]] || cmake_args+=(-G Ninja -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCH=OFF)

"${as_user[@]}" cmake -S "$root" -B "$build" "${cmake_args[@]}"
"${as_user[@]}" cmake --build "$build" --parallel "$(nproc)" --target "$target" vantrix_cli

(($#)) || set -- "$build/vx_example_out"
echo "== $program $*"
"${as_user[@]}" "$program" "$@"

out="$1"
cli="$build/tools/vantrix"
echo "== $cli info $out/source.bmp"
"${as_user[@]}" "$cli" info "$out/source.bmp"
echo "== $cli split $out/source.bmp $out/split"
"${as_user[@]}" "$cli" split "$out/source.bmp" "$out/split"
echo "wrote red.pgm, green.pgm, blue.pgm and merged.ppm into $out/split"
