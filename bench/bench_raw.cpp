// The raw bitmap record of a 6000 x 4000 vx24RGB image: writing it into a block of CalcRAWSize
// bytes, and reading it from that block back into a bitmap (the same bitmap each time, so its
// storage stays in place as a paste into the same image finds it), against a memcpy of the
// record's bytes measured in the same process. Compare the times as ratios.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/bench_common.h"
#include "bitmap/bitmap.h"

using namespace vx;

namespace {
using namespace vx::bench;

TVXBitmap& Source() {
  static const std::unique_ptr<TVXBitmap> b = [] {
    auto s = std::make_unique<TVXBitmap>();
    s->SetLocation(vxMemory);
    s->Allocate(kW, kH, vx24RGB);
    FillPattern(*s);
    return s;
  }();
  return *b;
}

void BM_MemcpyRecord(benchmark::State& state) { MemcpyBytes(state, size_t(Source().CalcRAWSize())); }

void BM_SaveRaw(benchmark::State& state) {
  TVXBitmap& src = Source();
  std::vector<uint8_t> record(size_t(src.CalcRAWSize()), 0);
  for (auto _ : state) {
    src.SaveRAWToBufferOrStream(record.data(), nullptr, false);
    benchmark::DoNotOptimize(record.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * record.size()));
}

void BM_LoadRaw(benchmark::State& state) {
  TVXBitmap& src = Source();
  std::vector<uint8_t> record(size_t(src.CalcRAWSize()));
  src.SaveRAWToBufferOrStream(record.data(), nullptr, false);
  TVXBitmap dst;
  dst.SetLocation(vxMemory);
  if (!dst.LoadRAWFromBufferOrStream(record.data(), nullptr, int64_t(record.size()))) state.SkipWithError("load failed");
  for (auto _ : state) {
    if (!dst.LoadRAWFromBufferOrStream(record.data(), nullptr, int64_t(record.size()))) {
      state.SkipWithError("load failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * record.size()));
}

}  // namespace

BENCHMARK(BM_MemcpyRecord)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
