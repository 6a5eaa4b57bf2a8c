// Black-and-white conversions of a 6000 x 4000 vx24RGB image: Floyd-Steinberg against a plain
// single-pass error-diffusion loop written here, and the local threshold with a 51-pixel window
// against the same with a 5-pixel one (same process; compare the times as ratios).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_common.h"
#include "proc/monochrome.h"

using namespace vx;

namespace {
using namespace vx::bench;

// The baseline: grey by the same weights, errors in doubles carried right and down, left to
// right on every row, one bit per pixel.
void BM_PlainErrorDiffusion(benchmark::State& state) {
  TVXBitmap src(kW, kH, vx24RGB), dst(kW, kH, vx1g);
  FillPattern(src);
  std::vector<double> cur(kW + 2), next(kW + 2);
  for (auto _ : state) {
    std::fill(cur.begin(), cur.end(), 0.0);
    for (int y = 0; y < kH; ++y) {
      const auto* s = static_cast<const uint8_t*>(src.ScanLine(y));
      auto* d = static_cast<uint8_t*>(dst.ScanLine(y));
      std::fill(next.begin(), next.end(), 0.0);
      for (int x = 0; x < kW; ++x) {
        const int g = std::min(255, (s[3 * x + 2] * 21 + s[3 * x + 1] * 71 + s[3 * x] * 8) / 100);
        const double v = g + cur[x + 1];
        const bool on = v >= 127.5;
        const double e = v - (on ? 255 : 0);
        if (on) d[x >> 3] = static_cast<uint8_t>(d[x >> 3] | (0x80 >> (x & 7)));
        else d[x >> 3] = static_cast<uint8_t>(d[x >> 3] & ~(0x80 >> (x & 7)));
        cur[x + 2] += e * 7 / 16;
        next[x] += e * 3 / 16;
        next[x + 1] += e * 5 / 16;
        next[x + 2] += e / 16;
      }
      cur.swap(next);
    }
    benchmark::ClobberMemory();
  }
}

void BM_FloydSteinberg(benchmark::State& state) {
  TVXBitmap src(kW, kH, vx24RGB), dst(kW, kH, vx1g);
  FillPattern(src);
  for (auto _ : state) {
    VXBWFloydSteinberg(src, dst, TVXGreyWeights{});
    benchmark::ClobberMemory();
  }
}

// Args: window size, mode.
void BM_LocalThreshold(benchmark::State& state) {
  TVXBitmap src(kW, kH, vx24RGB), dst(kW, kH, vx1g);
  FillPattern(src);
  for (auto _ : state) {
    VXBWLocalThreshold(src, dst, static_cast<int>(state.range(0)), static_cast<TVXThreshMode>(state.range(1)), 0,
                       TVXGreyWeights{});
    benchmark::ClobberMemory();
  }
  static const char* const modes[] = {"mean", "median", "mean of min and max"};
  state.SetLabel(modes[state.range(1)]);
}
}  // namespace

BENCHMARK(BM_PlainErrorDiffusion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloydSteinberg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LocalThreshold)
    ->Args({5, vxtMean})->Args({51, vxtMean})
    ->Args({5, vxtMedian})->Args({51, vxtMedian})
    ->Args({5, vxtMeanMinMax})->Args({51, vxtMeanMinMax})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
