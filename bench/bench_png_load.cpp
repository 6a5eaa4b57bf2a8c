// Loading a 6000 x 4000 8-bit RGB PNG file through TVantrixIO against libpng alone decoding the
// same file into a plain buffer with the same transformations (BGR order, tRNS to alpha,
// interlace handling), in the same process; compare the times as a ratio. The file is written
// once, to a temporary folder, with libpng: a smooth picture with some noise, so that it
// compresses about as a photograph does.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "io/vantrix_io.h"

using namespace vx;

namespace {
using namespace vx::bench;

bool WritePng(const std::string& path) {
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
  png_set_IHDR(png, info, kW, kH, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(size_t(kW) * 3);
  uint32_t noise = 12345;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      const int n = int(noise & 15) - 8;
      row[size_t(x) * 3] = uint8_t((x / 24 + n) & 255);
      row[size_t(x) * 3 + 1] = uint8_t((y / 16 + n) & 255);
      row[size_t(x) * 3 + 2] = uint8_t(((x + y) / 40 - n) & 255);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

// The file, written on first use and removed at exit.
const std::string& PngFile() {
  static const std::string path = [] {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vx_bench_png_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string p = (dir / "large.png").string();
    if (!WritePng(p)) p.clear();
    std::atexit([] { std::filesystem::remove_all(std::filesystem::path(PngFile()).parent_path()); });
    return p;
  }();
  return path;
}

void BM_PngLoad(benchmark::State& state) {
  const std::string& path = PngFile();
  TVantrixIO io;
  for (auto _ : state) {
    if (path.empty() || !io.LoadFromFile(path, int32_t(fftPNG))) {
      state.SkipWithError("load failed");
      break;
    }
    benchmark::DoNotOptimize(io.VXBitmap()->ScanLine(0));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}

// libpng alone: the same transformations the reader asks for on an 8-bit RGB file, rows read
// one by one into a buffer allocated once (as the IO component reuses its bitmap).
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
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  image.resize(rowBytes * h);
  for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, &image[rowBytes * y], nullptr);
  png_read_end(png, info);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

void BM_LibpngDecode(benchmark::State& state) {
  const std::string& path = PngFile();
  std::vector<uint8_t> image;
  for (auto _ : state) {
    if (path.empty() || !LibpngDecode(path, image)) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(image.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}

}  // namespace

BENCHMARK(BM_LibpngDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
