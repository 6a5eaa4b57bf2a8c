// Grey, negative and sepia of a 6000 x 4000 vx24RGB image through the processing component,
// against a memcpy of the image's bytes (same process; compare the times as ratios).
#include <benchmark/benchmark.h>

#include "bench/bench_common.h"
#include "proc/vantrix_proc.h"

using namespace vx;

namespace {
using namespace vx::bench;

void BM_MemcpyImage(benchmark::State& state) { MemcpyBytes(state, kImageBytes); }

// Arg: 0 grey, 1 negative, 2 sepia.
void BM_Tone(benchmark::State& state) {
  TVXBitmap b(kW, kH, vx24RGB);
  FillPattern(b);
  auto p = TVantrixProc::CreateFromBitmap(&b);
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0: p->ConvertToGray(); break;
      case 1: p->Negative(); break;
      default: p->ConvertToSepia(20); break;
    }
    benchmark::ClobberMemory();
  }
  static const char* const names[] = {"ConvertToGray", "Negative", "ConvertToSepia"};
  state.SetLabel(names[state.range(0)]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}
}  // namespace

BENCHMARK(BM_MemcpyImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Tone)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
