#!/usr/bin/env bash
# Builds Vantrix and runs its test suite with CTest.
#
# Usage: scripts/test.sh [--sanitize]
#   (default)   RelWithDebInfo build in build/, tests and benchmarks; the tests include the package
#               checks (install, consumers of the installed tree, the Debian package: Package.*)
#   --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/ (no benchmarks)
#               (VX_SANITIZE=1 in the environment does the same)
# Exits non-zero when installing, configuring, building or any test fails.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
case "${VX_SANITIZE:-0}" in 1 | ON | on | true | yes) sanitize=1 ;; *) sanitize=0 ;; esac
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=1 ;;
    -h | --help) sed -n '2,9s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; exit 0 ;;
    *) echo "test.sh: unknown argument '$arg' (try --help)" >&2; exit 2 ;;
  esac
done

bash "$root/scripts/install-deps.sh" test

if [[ "$sanitize" == 1 ]]; then
  build="$root/build-asan"
  # Debug keeps assertions; -O1 keeps the sanitized tests fast enough on two cores.
  cmake_args=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1"
              -DVX_SANITIZE=ON -DVX_BUILD_TESTS=ON -DVX_BUILD_BENCH=OFF)
  # Exported before the build too: test discovery runs the sanitized test program.
  export ASAN_OPTIONS=detect_leaks=1
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  build="$root/build"
  cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVX_SANITIZE=OFF -DVX_BUILD_TESTS=ON -DVX_BUILD_BENCH=ON)
fi

# Ninja for a new build folder; an existing one keeps the generator it was made with.
[[ -f "$build/CMakeCache.txt" ]] || cmake_args+=(-G Ninja)

echo "== configure $build"
cmake -S "$root" -B "$build" "${cmake_args[@]}"
echo "== build"
cmake --build "$build" --parallel "$(nproc)"
echo "== test"
cd "$build"
ctest --output-on-failure --no-tests=error -j2
