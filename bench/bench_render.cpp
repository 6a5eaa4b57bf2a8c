// Re-rendering a view's back buffer: a 568 x 515 back buffer showing a 6000 x 4000 vx24RGB image
// fitted into it (zoom 9.47 %: 568 x 379 at y = 68) through rfFastLinear, against one plain pass
// that sums every byte of the source image (the baseline, measured in the same process).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/bench_common.h"
#include "bitmap/bitmap.h"
#include "settings/global_settings.h"

using namespace vx;

namespace {
using namespace vx::bench;

constexpr int kBackW = 568, kBackH = 515;
// The fitted geometry: zoom min(568 / 6000, 515 / 4000); the image is 568 x Round(4000 x zoom)
// = 379 on screen, centred vertically.
constexpr int kShownH = 379, kOffsetY = (kBackH - kShownH) / 2;

TVXBitmap& Source() {
  static TVXBitmap* src = [] {
    auto* b = new TVXBitmap(kW, kH, vx24RGB);
    FillPattern(*b);
    return b;
  }();
  return *src;
}

void BM_SumSourceBytes(benchmark::State& state) {
  TVXBitmap& src = Source();
  const auto n = static_cast<size_t>(kW) * 3;
  for (auto _ : state) {
    uint64_t sum = 0;
    for (int y = 0; y < kH; ++y) {
      const auto* p = static_cast<const uint8_t*>(src.ScanLine(y));
      uint32_t row = 0;
      for (size_t i = 0; i < n; ++i) row += p[i];
      sum += row;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}

// Arg: the thread budget (ImageProcMaxThreads; 0 keeps the default of 4, capped by the cores).
void BM_RenderFittedFastLinear(benchmark::State& state) {
  TVXBitmap& src = Source();
  const int32_t saved = VXGlobalSettings().ImageProcMaxThreads();
  if (state.range(0) > 0) VXGlobalSettings().SetImageProcMaxThreads(static_cast<int32_t>(state.range(0)));
  TVXBitmap back(kBackW, kBackH, vx24RGB);
  const TRect upd{0, 0, kBackW - 1, kBackH - 1};
  for (auto _ : state) {
    src.RenderToTVXBitmap(back, nullptr, nullptr, &upd, 0, kOffsetY, kBackW, kShownH, 0, 0, kW, kH, true, true, 255,
                          rfFastLinear, true, vxlNormal, 1.0);
    benchmark::ClobberMemory();
  }
  VXGlobalSettings().SetImageProcMaxThreads(saved);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}
}  // namespace

BENCHMARK(BM_SumSourceBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderFittedFastLinear)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
