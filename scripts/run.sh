#!/usr/bin/env bash
# Installs what is missing, builds Chromasplit Demo and starts it.
#
# Usage: sudo bash scripts/run.sh [--xvfb] [FILE]   (or as root: bash scripts/run.sh [--xvfb] [FILE])
#   FILE    an image to open at start, as "Open..." would
#   --xvfb  run inside a virtual X display (xvfb-run; the packages xvfb and xauth are installed)
# Without a display (neither DISPLAY nor WAYLAND_DISPLAY set) and without --xvfb, the program runs on
# Qt's offscreen platform (QT_QPA_PLATFORM=offscreen): it works but shows nothing; stop it with
# Ctrl+C. An explicit QT_QPA_PLATFORM in the environment is kept.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
target=chromasplit
program="$build/app/qt/$target"

xvfb=0
args=()
for arg in "$@"; do
  case "$arg" in
    --xvfb) xvfb=1 ;;
    -h | --help) sed -n '2,10s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; exit 0 ;;
    *) args+=("$arg") ;;
  esac
done
if ((${#args[@]} > 1)); then
  echo "run.sh: at most one file to open (try --help)" >&2
  exit 2
fi

if ((xvfb)); then
  VX_EXTRA_PACKAGES="${VX_EXTRA_PACKAGES:-} xvfb xauth" bash "$root/scripts/install-deps.sh" run
else
  bash "$root/scripts/install-deps.sh" run
fi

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
"${as_user[@]}" cmake --build "$build" --parallel "$(nproc)" --target "$target"

# The environment the program needs for its display, kept across sudo.
run_env=()
for var in DISPLAY WAYLAND_DISPLAY XAUTHORITY XDG_RUNTIME_DIR QT_QPA_PLATFORM; do
  [[ -n "${!var:-}" ]] && run_env+=("$var=${!var}")
done
launcher=()
if ((xvfb)); then
  launcher=(xvfb-run -a -s "-screen 0 1600x900x24")
elif [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "run.sh: no display; running on Qt's offscreen platform (nothing is shown; Ctrl+C stops it)." >&2
  echo "run.sh: use --xvfb to run inside a virtual X display instead." >&2
  run_env+=(QT_QPA_PLATFORM=offscreen)
fi

echo "== $program ${args[*]:-}"
exec "${as_user[@]}" env "${run_env[@]}" "${launcher[@]}" "$program" "${args[@]}"
