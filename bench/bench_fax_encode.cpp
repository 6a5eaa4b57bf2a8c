// The fax encoder against the library's own fax decoder on the same page (compare the times as
// ratios, encode / decode): a 2480 x 3508 text-like page (A4 at 300 dpi) coded as one strip with
// modified Huffman, Group 3 two-dimensional (K = 4) and Group 4, and the strip read back row by
// row through the TIFF reader's fax fetches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/bench_common.h"
#include "codecs/tiff/tiff_ccitt_encode.h"
#include "codecs/tiff/tiff_fetch.h"

using namespace vx;

namespace {

constexpr int64_t kPageW = 2480, kPageH = 3508, kStride = (kPageW + 7) / 8;

// Lines of text: letter-sized strokes (stems, bars and slants) on white, with margins.
const std::vector<uint8_t>& Page() {
  static const std::vector<uint8_t> page = [] {
    std::vector<uint8_t> p(size_t(kStride * kPageH), 0xFF);
    auto fill = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
      for (int64_t y = y0; y < std::min(y1, kPageH); ++y)
        for (int64_t x = x0; x < std::min(x1, kPageW); ++x) p[size_t(y * kStride + x / 8)] &= uint8_t(~(0x80 >> (x & 7)));
    };
    vx::bench::TNoise noise;
    for (int64_t line = 300; line + 40 < kPageH - 300; line += 50)
      for (int64_t x = 250; x < kPageW - 250; x += 14 + int64_t(noise() % 10)) {
        switch (noise() % 4) {
          case 0: fill(x, line, x + 4, line + 34); break;
          case 1: fill(x, line + 14, x + 16, line + 18); break;
          case 2:
            for (int64_t y = 0; y < 34; ++y) fill(x + y / 3, line + y, x + y / 3 + 4, line + y + 1);
            break;
          default: break;  // a space
        }
      }
    return p;
  }();
  return page;
}

std::vector<uint8_t> EncodePage(TVXFaxCoding C) {
  std::vector<uint8_t> out;
  VXFaxEncode({C}, Page().data(), size_t(kStride), kPageW, kPageH, out);
  return out;
}

void Encode(benchmark::State& state, TVXFaxCoding C) {
  std::vector<uint8_t> out;
  for (auto _ : state) {
    out.clear();
    VXFaxEncode({C}, Page().data(), size_t(kStride), kPageW, kPageH, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(out.size());
}

void Decode(benchmark::State& state, TVXFaxCoding C) {
  const std::vector<uint8_t> strip = EncodePage(C);
  TTIFFReaderContext c;
  c.Compression = C == TVXFaxCoding::ModifiedHuffman ? 2 : C == TVXFaxCoding::Group4 ? 4 : 3;
  c.T4Options = C == TVXFaxCoding::Group3_2D ? 1 : 0;
  c.PhotometricInterpretation = 0;
  const TTIFFDecompressor* d = VXTIFFDecompressor(c.Compression);
  std::vector<uint8_t> row(static_cast<size_t>(kStride));
  for (auto _ : state) {
    TTIFFStripRun run(c, *d, strip.data(), int64_t(strip.size()));
    for (int64_t y = 0; y < kPageH; ++y) {
      const uint8_t* out = nullptr;
      run.Fetch(y, kStride, kPageW, row.data(), out);
      benchmark::DoNotOptimize(out);
    }
  }
}

BENCHMARK_CAPTURE(Encode, ModifiedHuffman, TVXFaxCoding::ModifiedHuffman)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, ModifiedHuffman, TVXFaxCoding::ModifiedHuffman)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Encode, Group3_2D, TVXFaxCoding::Group3_2D)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, Group3_2D, TVXFaxCoding::Group3_2D)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Encode, Group4, TVXFaxCoding::Group4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Decode, Group4, TVXFaxCoding::Group4)->Unit(benchmark::kMillisecond);

}  // namespace
