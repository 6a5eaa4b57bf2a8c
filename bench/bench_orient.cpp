// Right-angle turns of a 6000 x 4000 vx24RGB bitmap in memory, against memcpy of the image bytes in
// the same process. The turns write a new image and swap it in, so each one moves the image's
// bytes once in and once out, in a different order.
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
