// Loading 6000 x 4000 PNG files through TVantrixIO against libpng alone decoding the same file
// into a plain buffer with the same transformations (BGR order, tRNS to alpha, interlace
// handling), in the same process; compare the times as a ratio, per file: an 8-bit RGB file, and
// an interlaced 8-bit RGBA one (the reader's rows with alpha). The files are written once, to a
// temporary folder, with libpng (zlib level 6, libpng's adaptive filters): a smooth picture with
// some noise, so that they compress about as a photograph does.
//
// Against Pillow too: BM_PillowPngLoad times Image.open(...).load() of the RGB file in a child
// process (/usr/bin/python3 with python3-pil, `scripts/install-deps.sh bench`), and the loads of
// the RGB file that follow report their median time as a ratio to Pillow's median
// (time_vs_pillow): BM_PngLoad decodes it in one piece, BM_PngLoadRowByRow row by row through
// libpng (the whole-image setting at 0).
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "io/vantrix_io.h"
#include "settings/global_settings.h"

using namespace vx;

namespace {
using namespace vx::bench;

// Kinds of file: 8-bit RGB, and interlaced 8-bit RGBA.
enum TKind { kRGB, kInterlacedRGBA };

bool WritePng(const std::string& path, TKind kind) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  const bool rgba = kind == kInterlacedRGBA;
  const int channels = rgba ? 4 : 3;
  png_set_IHDR(png, info, kW, kH, 8, rgba ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               rgba ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Interlaced rows are written whole: libpng picks the pixels of each pass.
  const int passes = png_set_interlace_handling(png);
  std::vector<uint8_t> row(size_t(kW) * size_t(channels));
  for (int pass = 0; pass < passes; ++pass) {
    uint32_t noise = 12345;
    for (int y = 0; y < kH; ++y) {
      PhotoLikeRow(row.data(), y, channels, noise);
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

std::filesystem::path BenchDir() {
  return std::filesystem::temp_directory_path() / ("vx_bench_png_" + std::to_string(getpid()));
}

// The files, written on first use and removed at exit.
const std::string& PngFile(TKind kind) {
  static bool cleanup = [] {
    std::atexit([] { std::filesystem::remove_all(BenchDir()); });
    return true;
  }();
  (void)cleanup;
  static std::string paths[2];
  std::string& path = paths[kind];
  if (path.empty()) {
    std::filesystem::create_directories(BenchDir());
    path = (BenchDir() / (kind == kRGB ? "large.png" : "interlaced_rgba.png")).string();
    if (!WritePng(path, kind)) path = "-";
  }
  return path;
}

// Pillow's median load time of the RGB file (seconds), once measured.
double gPillowSeconds = 0;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_PillowPngLoad(benchmark::State& state) {
  const std::string& path = PngFile(kRGB);
  if (path == "-") return state.SkipWithError("the test file could not be written");
  const int repeats = 5;
  const std::string cmd = "/usr/bin/python3 -c \"import sys,time\nfrom PIL import Image\nfor i in range(" +
                          std::to_string(repeats) +
                          "):\n t=time.perf_counter(); im=Image.open(sys.argv[1]); im.load(); "
                          "print(time.perf_counter()-t)\" '" + path + "' 2>/dev/null";
  std::vector<double> times;
  if (FILE* pipe = ::popen(cmd.c_str(), "r")) {
    double t;
    while (std::fscanf(pipe, "%lf", &t) == 1) times.push_back(t);
    ::pclose(pipe);
  }
  if (times.empty()) return state.SkipWithError("Pillow not available (scripts/install-deps.sh bench installs python3-pil)");
  gPillowSeconds = Median(times);
  size_t i = 0;
  for (auto _ : state) state.SetIterationTime(times[i++ % times.size()]);
}

// Loads the file again and again into one bitmap; the median time against Pillow's for the RGB file.
void PngLoad(benchmark::State& state, TKind kind) {
  const std::string& path = PngFile(kind);
  if (path == "-") return state.SkipWithError("the test file could not be written");
  TVantrixIO io;
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!io.LoadFromFile(path, fftPNG)) {
      state.SkipWithError(io.LoadError().c_str());
      break;
    }
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(io.VXBitmap()->ScanLine(0));
    benchmark::ClobberMemory();
  }
  if (kind == kRGB && gPillowSeconds > 0 && !times.empty()) state.counters["time_vs_pillow"] = Median(times) / gPillowSeconds;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}

void BM_PngLoad(benchmark::State& state) { PngLoad(state, kRGB); }
void BM_PngLoadRowByRow(benchmark::State& state) {
  const int64_t saved = VXGlobalSettings().PNGWholeImageMemory();
  VXGlobalSettings().SetPNGWholeImageMemory(0);
  PngLoad(state, kRGB);
  VXGlobalSettings().SetPNGWholeImageMemory(saved);
}
void BM_PngInterlacedRgbaLoad(benchmark::State& state) { PngLoad(state, kInterlacedRGBA); }

// libpng alone: the same transformations the reader asks for on 8-bit RGB and RGBA files, rows
// read one by one (each pass of an interlaced file over the whole image) into a buffer
// allocated once (as the IO component reuses its bitmap).
bool LibpngDecode(const std::string& path, std::vector<uint8_t>& image) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  png_set_bgr(png);
  png_set_tRNS_to_alpha(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  image.resize(rowBytes * h);
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, &image[rowBytes * y], nullptr);
  png_read_end(png, info);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

void LibpngDecodeFile(benchmark::State& state, TKind kind) {
  const std::string& path = PngFile(kind);
  std::vector<uint8_t> image;
  for (auto _ : state) {
    if (path == "-" || !LibpngDecode(path, image)) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(image.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}

void BM_LibpngDecode(benchmark::State& state) { LibpngDecodeFile(state, kRGB); }
void BM_LibpngDecodeInterlacedRgba(benchmark::State& state) { LibpngDecodeFile(state, kInterlacedRGBA); }

}  // namespace

BENCHMARK(BM_PillowPngLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_LibpngDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);
BENCHMARK(BM_PngLoadRowByRow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_LibpngDecodeInterlacedRgba)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngInterlacedRgbaLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
