// Full-image rectangle copy between two 6000 x 4000 vx24RGB bitmaps, against memcpy of the image
// bytes in the same process.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_common.h"
#include "bitmap/bitmap.h"

using namespace vx;

namespace {
using namespace vx::bench;
constexpr size_t kBytes = kImageBytes;

void BM_MemcpyImageBytes(benchmark::State& state) { MemcpyBytes(state, kBytes); }

void BM_CopyRectTo(benchmark::State& state) {
  TVXBitmap src(kW, kH, vx24RGB), dst(kW, kH, vx24RGB);
  src.Fill(RGBColor(10, 20, 30));
  dst.Fill(0);
  for (auto _ : state) {
    src.CopyRectTo(dst, 0, 0, 0, 0, kW, kH, false);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
}  // namespace

BENCHMARK(BM_MemcpyImageBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyRectTo)->Unit(benchmark::kMillisecond)->UseRealTime();
