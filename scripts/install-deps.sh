#!/usr/bin/env bash
# Installs the Debian 12 packages that Vantrix needs, only those that are missing.
#
# Usage: scripts/install-deps.sh [test|run|bench|all]...   (default: all)
#   test  what building the library, its tests, benchmarks and tools needs (scripts/test.sh, CI)
#   run   what building and running the main program needs (scripts/run.sh)
#   bench the peers some benchmarks measure against (never linked into the library)
# VX_EXTRA_PACKAGES="pkg1 pkg2" adds packages for a one-off need.
#
# Runs as root; as another user it goes through sudo when something has to be installed.
set -euo pipefail

# Every build: compiler, build tools and the libraries the library itself links. Qt 6 (widgets,
# and its test library for the offscreen smoke tests) is configured with every build for the
# platform layer vantrix_qt.
BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  zlib1g-dev libdeflate-dev libpng-dev libjpeg62-turbo-dev libturbojpeg0-dev liblcms2-dev libraw-dev
  qt6-base-dev
)
# The image libraries behind the platform codec service (codecs/adapters and the library folders under codecs/).
BUILD_PACKAGES+=(libwebp-dev libheif-dev libopenjp2-7-dev libjxl-dev libjxr-dev)
# Added for the test suite and the benchmarks (the Qt tests run on Qt's offscreen platform,
# which comes with qt6-base-dev), and for building and checking the Debian package (cpack's
# dependency scan runs `file`; desktop-file-validate checks the desktop entry). giflib is the GIF
# benchmarks' baseline (bench/ only, never linked into the library); djpeg (libjpeg-turbo-progs)
# gives the JPEG conformance tests their expected pixels; tiffcp (libtiff-tools) makes the fax
# test fixtures (nothing links libtiff); dcmtk made the DICOM test files.
TEST_PACKAGES=(libgtest-dev libbenchmark-dev file desktop-file-utils libgif-dev libjpeg-turbo-progs libtiff-tools dcmtk)
# The writers' cross-checks: Pillow, pngcheck, netpbm and exiftool read the files the writers make
# (cjpeg, which the JPEG writer's files are compared with, comes with libjpeg-turbo-progs above).
TEST_PACKAGES+=(python3-pil pngcheck netpbm libimage-exiftool-perl)
# the writers' cross-checks: gifsicle reads the GIF files and animations the GIF writer makes
TEST_PACKAGES+=(gifsicle)
# the writers' cross-checks: ImageMagick reads the TIFF files the TIFF writer makes
TEST_PACKAGES+=(imagemagick)
# the writers' cross-checks: opj_decompress reads the JP2 files and code streams the JPEG 2000 writer makes
TEST_PACKAGES+=(libopenjp2-tools)
# the writers' cross-checks: heif-convert decodes the HEIC and AVIF files the HEIF writer makes
TEST_PACKAGES+=(libheif-examples)
# the writers' cross-checks: dwebp reads, img2webp makes and webpmux describes the WebP files and animations
TEST_PACKAGES+=(webp)
# the writers' cross-checks: djxl reads the JPEG XL files the JPEG XL writer makes
TEST_PACKAGES+=(libjxl-tools)
# Added for the main program: the platform plugins that open a real window (X11 and others).
RUN_PACKAGES=(qt6-qpa-plugins)
# Benchmark peers only (never linked into the library): Pillow, run as a child process by the
# resample benchmark; OpenCV's imgproc, the convolution benchmark's peer when installed; libtiff,
# the TIFF decompression benchmark's peer.
BENCH_PACKAGES=(python3-pil libopencv-imgproc-dev libtiff-dev)
# The image libraries' encoder and decoder tools: the platform codec benchmark makes its files with
# them, and tests/data/platform_codecs/make_fixtures.py remakes the test files and their expected
# pictures (the tests themselves only read the files kept in the tree).
BENCH_PACKAGES+=(webp libheif-examples libopenjp2-tools libjxl-tools libjxr-tools)

purposes=("$@")
((${#purposes[@]})) || purposes=(all)

wanted=("${BUILD_PACKAGES[@]}")
for purpose in "${purposes[@]}"; do
  case "$purpose" in
    test) wanted+=("${TEST_PACKAGES[@]}") ;;
    run) wanted+=("${RUN_PACKAGES[@]}") ;;
    bench) wanted+=("${BENCH_PACKAGES[@]}") ;;
    all) wanted+=("${TEST_PACKAGES[@]}" "${RUN_PACKAGES[@]}") ;;
    *) echo "install-deps: unknown purpose '$purpose' (expected test, run, bench or all)" >&2; exit 2 ;;
  esac
done
# shellcheck disable=SC2206  # word splitting of the extra list is intended
wanted+=(${VX_EXTRA_PACKAGES:-})

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]] && [[ " ${missing[*]} " != *" $pkg "* ]]; then
    missing+=("$pkg")
  fi
done

if ((${#missing[@]} == 0)); then
  echo "install-deps: all ${#wanted[@]} packages present"
  exit 0
fi

as_root=()
if ((EUID != 0)); then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: missing packages: ${missing[*]}" >&2
    echo "install-deps: run this script as root (sudo is not available) to install them" >&2
    exit 1
  fi
  as_root=(sudo)
fi

echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" apt-get update
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y --no-install-recommends "${missing[@]}"
