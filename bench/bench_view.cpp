// The image view's repaints, against memcpy of the client area's bytes in the same process:
//   RepaintClean   - the window asks for the whole client area again; the back buffer is clean,
//                    so the repaint only copies it to the screen (target: at most 1.5 x memcpy);
//   ScrollOnePixel - scrolling by one pixel at zoom 100 % over a 6000 x 4000 vx24RGB image, back
//                    and forth, horizontally (/0) or vertically (/1): the view moves its back
//                    buffer, renders the uncovered strip and presents it (target: at most 3 x memcpy).
//   RenderViewport - the renderer alone drawing the same visible part into a client-sized buffer:
//                    ScrollOnePixel less this is what the view itself adds to a scroll.
// The view's client area is 568 x 515 (both scroll bars shown).
#include <benchmark/benchmark.h>

#include "bench/bench_common.h"
#include "platform/headless/headless_host.h"
#include "view/vantrix_view.h"

using namespace vx;

namespace {
using namespace vx::bench;

constexpr int kClientW = 568, kClientH = 515;
constexpr size_t kClientBytes = size_t(kClientW) * 3 * kClientH;

struct TBenchView {
  TVXHeadlessHost host{kClientW + 2 + 17, kClientH + 2 + 17};
  TVantrixView view;
  TBenchView() {
    view.SetHost(&host);
    TVXBitmap* b = view.VXBitmap();
    b->Allocate(kW, kH, vx24RGB);
    FillPattern(*b);
    view.Update();
    host.Pump();
  }
};

void BM_MemcpyClientBytes(benchmark::State& state) { MemcpyBytes(state, kClientBytes); }

void BM_RepaintClean(benchmark::State& state) {
  TBenchView v;
  if (v.host.ClientWidth() != kClientW || v.host.ClientHeight() != kClientH) state.SkipWithError("client size");
  const int renders = v.view.RenderCount();
  for (auto _ : state) {
    v.host.Expose(TRect{0, 0, kClientW, kClientH});
    benchmark::ClobberMemory();
  }
  if (v.view.RenderCount() != renders) state.SkipWithError("the back buffer was rendered again");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kClientBytes));
}

void BM_ScrollOnePixel(benchmark::State& state) {
  TBenchView v;
  if (v.host.ClientWidth() != kClientW || v.host.ClientHeight() != kClientH) state.SkipWithError("client size");
  v.view.SetViewXY(1000, 1000);
  const bool vertical = state.range(0) == 1;
  int step = 1;
  for (auto _ : state) {
    if (vertical) v.view.SetViewY(v.view.ViewY() + step);
    else v.view.SetViewX(v.view.ViewX() + step);
    step = -step;
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kClientBytes));
}

void BM_RenderViewport(benchmark::State& state) {
  TBenchView v;
  v.view.SetViewXY(1000, 1000);
  TVXBitmap dest(kClientW, kClientH, vx24RGB);
  const TRect upd{0, 0, kClientW, kClientH};
  for (auto _ : state) {
    const TVantrixView::TRenderGeometry g = v.view.RenderGeometry();
    TVXCoordTable xl, yl;
    xl.Data = g.XLUT;
    xl.Length = g.XLUTLength;
    yl.Data = g.YLUT;
    yl.Length = g.YLUTLength;
    v.view.VXBitmap()->RenderToTVXBitmap(dest, &xl, &yl, &upd, g.xDst, g.yDst, g.dxDst, g.dyDst, g.xSrc, g.ySrc,
                                          g.dxSrc, g.dySrc, true, true, 255, rfNone, true, vxlNormal, 1.0);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kClientBytes));
}

}  // namespace

BENCHMARK(BM_MemcpyClientBytes)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RepaintClean)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ScrollOnePixel)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RenderViewport)->Unit(benchmark::kMicrosecond)->UseRealTime();
