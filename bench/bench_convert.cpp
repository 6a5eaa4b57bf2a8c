// Pixel-format conversions of a 6000 x 4000 image: grey to colour and back against memcpy of the
// bytes each conversion writes (same process; compare the times as ratios), and the palette
// reduction of a photograph-like image to 256 colours with both reduction algorithms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "bench/bench_common.h"
#include "bitmap/bitmap.h"
#include "bitmap/quantize.h"

using namespace vx;

namespace {
using namespace vx::bench;

void FillGrey(TVXBitmap& b) {
  for (int y = 0; y < b.Height(); ++y) {
    auto* p = static_cast<uint8_t*>(b.ScanLine(y));
    for (int x = 0; x < b.Width(); ++x) p[x] = static_cast<uint8_t>(x * 7 + y);
  }
}

// Smooth gradients and waves with a little noise: many thousands of distinct colours, as in a
// photograph.
void FillPhoto(TVXBitmap& b) {
  uint32_t seed = 12345;
  for (int y = 0; y < b.Height(); ++y) {
    auto* p = static_cast<TRGB*>(b.ScanLine(y));
    for (int x = 0; x < b.Width(); ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int n = static_cast<int>((seed >> 24) % 17) - 8;
      const double fx = static_cast<double>(x) / b.Width(), fy = static_cast<double>(y) / b.Height();
      const int r = static_cast<int>(255 * fx * (0.6 + 0.4 * std::sin(fy * 7)));
      const int g = static_cast<int>(255 * fy * (0.5 + 0.5 * std::cos(fx * 5)));
      const int bl = static_cast<int>(127 + 127 * std::sin((fx + fy) * 9));
      p[x] = CreateRGB(uint8_t(std::clamp(r + n, 0, 255)), uint8_t(std::clamp(g + n, 0, 255)),
                       uint8_t(std::clamp(bl + n, 0, 255)));
    }
  }
}

void BM_MemcpyRGBBytes(benchmark::State& state) { MemcpyBytes(state, size_t{kW} * 3 * kH); }
void BM_MemcpyGreyBytes(benchmark::State& state) { MemcpyBytes(state, size_t{kW} * kH); }

void BM_Grey8ToRGB24(benchmark::State& state) {
  TVXBitmap src(kW, kH, vx8g), dst(kW, kH, vx24RGB);
  FillGrey(src);
  for (auto _ : state) {
    dst.CopyAndConvertFormat(&src);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size_t{kW} * 3 * kH));
}

void BM_RGB24ToGrey8(benchmark::State& state) {
  TVXBitmap src(kW, kH, vx24RGB), dst(kW, kH, vx8g);
  FillPhoto(src);
  for (auto _ : state) {
    dst.CopyAndConvertFormat(&src);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size_t{kW} * kH));
}

// Arg: the reduction algorithm (0 neural network, 1 histogram).
void BM_RGB24To8pPhoto(benchmark::State& state) {
  TVXBitmap src(kW, kH, vx24RGB), dst(kW, kH, vx8p);
  FillPhoto(src);
  const int32_t old = VXColorReduction().ColorReductionAlgorithm;
  VXColorReduction().ColorReductionAlgorithm = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    dst.CopyAndConvertFormat(&src);
    benchmark::ClobberMemory();
  }
  VXColorReduction().ColorReductionAlgorithm = old;
  state.SetLabel(state.range(0) == 0 ? "neural network" : "histogram");
}
}  // namespace

BENCHMARK(BM_MemcpyRGBBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Grey8ToRGB24)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyGreyBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RGB24ToGrey8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RGB24To8pPhoto)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
