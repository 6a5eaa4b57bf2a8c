// Channel split and merge of a 6000 x 4000 vx24RGB image, against memcpy of the bytes each
// operation writes (the baselines run in the same process; compare the times as ratios).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/bench_common.h"
#include "bitmap/bitmap.h"
#include "proc/channel_split.h"

using namespace vx;

namespace {
using namespace vx::bench;

// Baseline of the split: it writes three images.
void BM_MemcpySplitBytes(benchmark::State& state) { MemcpyBytes(state, 3 * kImageBytes); }
// Baseline of the merge: it writes one image.
void BM_MemcpyMergeBytes(benchmark::State& state) { MemcpyBytes(state, kImageBytes); }

void BM_SplitChannelsRGB(benchmark::State& state) {
  TVXBitmap src;
  if (state.range(0) == vxFile) src.SetMinFileSize(0);  // held in a temporary file
  src.Allocate(kW, kH, vx24RGB);
  FillPattern(src);
  TVXBitmap r(kW, kH, vx24RGB), g(kW, kH, vx24RGB), b(kW, kH, vx24RGB);
  for (auto _ : state) {
    SplitChannelsRGB(src, r, g, b);
    benchmark::ClobberMemory();
  }
  state.SetLabel(src.Location() == vxFile ? "source in vxFile" : "source in vxMemory");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 3 * kImageBytes));
}

void BM_MergeChannelsRGB(benchmark::State& state) {
  TVXBitmap src(kW, kH, vx24RGB);
  FillPattern(src);
  TVXBitmap r, g, b, dst(kW, kH, vx24RGB);
  SplitChannelsRGB(src, r, g, b);
  for (auto _ : state) {
    MergeChannelsRGB(dst, r, g, b);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}
}  // namespace

BENCHMARK(BM_MemcpySplitBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SplitChannelsRGB)->Arg(vxMemory)->Arg(vxFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyMergeBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MergeChannelsRGB)->Unit(benchmark::kMillisecond)->UseRealTime();
