// A view's repaint with image layers, against the same repaint with layer 0 alone, in the same
// process: a 6000 x 4000 vx24RGB layer 0 fitted into the view, with (Layers) or without
// (Layer0Alone) ten 1000 x 1000 image layers spread over it. Each iteration updates the view and
// lets the window paint, so the back buffer is rendered from the layers every time.
// The argument is the zoom filter: 0 rfNone (the direct path), 1 rfFastLinear (resampled).
// Target: Layers at most 2 x Layer0Alone.
#include <benchmark/benchmark.h>

#include "bench/bench_common.h"
#include "platform/headless/headless_host.h"
#include "view/vantrix_view.h"

using namespace vx;

namespace {
using namespace vx::bench;

struct TLayersView {
  TVXHeadlessHost host{800, 600};
  TVantrixView view;
  TLayersView(int Layers, TResampleFilter Filter) {
    view.SetHost(&host);
    view.SetZoomFilter(Filter);
    TVXBitmap* b = view.VXBitmap();
    b->Allocate(kW, kH, vx24RGB);
    FillPattern(*b);
    for (int i = 0; i < Layers; ++i) {
      auto l = std::make_unique<TVXBitmap>(1000, 1000, vx24RGB);
      FillPattern(*l);
      view.LayersAdd(std::move(l), 400 + i * 500, 200 + i * 300);
    }
    view.SetAutoFit(true);
    view.Update();
    host.Pump();
  }
};

void Repaint(benchmark::State& state, int Layers) {
  TLayersView v(Layers, state.range(0) == 0 ? rfNone : rfFastLinear);
  if (v.view.LayersCount() != Layers + 1 || v.view.Zoom() >= 100) state.SkipWithError("not set up");
  const int renders = v.view.RenderCount();
  for (auto _ : state) {
    v.view.Update();
    v.host.Pump();
    benchmark::ClobberMemory();
  }
  if (v.view.RenderCount() - renders != int(state.iterations())) state.SkipWithError("not rendered every time");
}

void BM_Layer0Alone(benchmark::State& state) { Repaint(state, 0); }
void BM_Layers(benchmark::State& state) { Repaint(state, 10); }

}  // namespace

BENCHMARK(BM_Layer0Alone)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Layers)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
