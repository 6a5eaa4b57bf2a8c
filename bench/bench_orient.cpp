// Right-angle turns of a 6000 x 4000 vx24RGB bitmap in memory, against memcpy of the image bytes in
// the same process. The half turn works in place; the quarter turns and the transpose write a new
// image and swap it in, so they are also set against the copy into a freshly allocated image.
#include <benchmark/benchmark.h>

#include "bench/bench_common.h"
#include "bitmap/bitmap.h"

using namespace vx;

namespace {
using namespace vx::bench;

void BM_MemcpyImageBytes(benchmark::State& state) { MemcpyBytes(state, kImageBytes); }

template <void (TVXBitmap::*Op)()>
void BM_Turn(benchmark::State& state) {
  TVXBitmap b(kW, kH, vx24RGB);
  FillPattern(b);
  state.SetLabel(b.Location() == vxMemory ? "memory" : "file");
  for (auto _ : state) {
    (b.*Op)();
    benchmark::DoNotOptimize(b.ScanLine(0));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}
}  // namespace

BENCHMARK(BM_MemcpyImageBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Turn<&TVXBitmap::Rotate90>)->Name("BM_Rotate90")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Turn<&TVXBitmap::Rotate180>)->Name("BM_Rotate180")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Turn<&TVXBitmap::Rotate270>)->Name("BM_Rotate270")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Turn<&TVXBitmap::Transpose>)->Name("BM_Transpose")->Unit(benchmark::kMillisecond)->UseRealTime();
namespace {
// A second baseline: a fresh image of the same size written once (its pages come new from the
// system, as a quarter turn's do).
void BM_NewImageCopy(benchmark::State& state) {
  TVXBitmap b(kW, kH, vx24RGB);
  FillPattern(b);
  for (auto _ : state) {
    TVXBitmap d(kW, kH, vx24RGB);
    b.CopyRectTo(d, 0, 0, 0, 0, kW, kH, false);
    benchmark::DoNotOptimize(d.ScanLine(0));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}
}  // namespace
BENCHMARK(BM_NewImageCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
