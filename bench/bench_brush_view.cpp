// The brush tool in a view, as the demo's channel views use it: a 161 x 146 headless window
// showing a grey vx24RGB image fitted (AutoShrink, rfFastLinear), a 50-pixel white brush.
//
// (a) BM_ViewStrokeMove: the work of one mouse move during a stroke (the stamps, the preview and
//     the repaint of the back buffer, presented to the window) on a 600 x 400 and a 6000 x 4000
//     image. Every move covers the same distance on the image (about 38 bitmap pixels: one
//     screen pixel on the large image, ten on the small one), so the stamping is the same and
//     the ratio large / small shows what grows with the image. Target: at most 1.5.
//     BM_ViewStrokeMoveOnePixel moves one screen pixel on both, for information: on the large
//     image that covers ten times the bitmap distance, hence ten times the stamps.
// (b) BM_ViewCommitAcrossWidth: the release of a 50-pixel stroke across the whole width of the
//     6000 x 4000 image (the merge into the image and the view's update), and
//     BM_ViewCommitAcrossWidthRepaint the same with the repaint that follows; both against
//     memcpy of the bytes of the stroke's rectangle.
#include <benchmark/benchmark.h>

#include "bench/bench_common.h"
#include "platform/headless/headless_host.h"
#include "proc/vantrix_proc.h"
#include "view/brush/brush_tool.h"
#include "view/vantrix_view.h"

using namespace vx;

namespace {
using namespace vx::bench;

constexpr int kBrush = 50;

struct Rig {
  TVXHeadlessHost host{161, 146};
  TVantrixView view;
  Rig(int w, int h) {
    view.SetBackground(clBtnFace);
    view.SetHost(&host);
    view.SetZoomFilter(rfFastLinear);
    view.SetAutoShrink(true);
    TVXBitmap* b = view.VXBitmap();
    b->Allocate(w, h, vx24RGB);
    b->Fill(RGBColor(128, 128, 128));
    view.Update();
    view.ImageChange(0);
    view.Update();
    // The undo snapshot is taken at the press, outside what is measured; it is left out to keep
    // the large image's memory down.
    view.Proc()->SetAutoUndo(false);
    view.BrushTool()->SetBrushSize(kBrush);
    view.BrushTool()->SetBrushColor(clWhite);
    view.SetMouseInteractGeneral(TVXMouseInteract{miBrushTool});
    host.Pump();
  }
  // Client x of bitmap column x, and the client y of the image's middle row.
  int ClientX(int x) { return view.XBmp2Scr(x, true); }
  int MiddleY() { return view.YBmp2Scr(view.VXBitmap()->Height() / 2, true); }
};

// Moves of Step screen pixels back and forth across the middle of the image, each followed by
// the repaint it asks for.
void Moves(benchmark::State& state, int w, int h, int step) {
  Rig r(w, h);
  const int y = r.MiddleY();
  const int x0 = r.ClientX(w / 4), x1 = r.ClientX(3 * w / 4);
  r.host.MouseDown(mbLeft, x0, y);
  r.host.Pump();
  int x = x0, dir = step;
  for (auto _ : state) {
    if (x + dir > x1 || x + dir < x0) dir = -dir;
    x += dir;
    r.host.MouseMove(x, y);
    r.host.ProcessPaint();
  }
  r.host.MouseUp(mbLeft, x, y);
}

void BM_ViewStrokeMove(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  // The same bitmap distance per move on both sizes: one screen pixel on the large image.
  Moves(state, w, h, w >= kW ? 1 : kW / w);
}

void BM_ViewStrokeMoveOnePixel(benchmark::State& state) {
  Moves(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 1);
}

// A stroke from the left edge to the right one in moves of one screen pixel.
void PaintAcross(Rig& r) {
  const int y = r.MiddleY();
  const int x0 = r.ClientX(0), x1 = r.ClientX(kW - 1);
  r.host.MouseDown(mbLeft, x0, y);
  for (int x = x0 + 1; x <= x1; ++x) r.host.MouseMove(x, y);
  r.host.Pump();
}

constexpr size_t kStrokeBytes = size_t{kW} * kBrush * 3;  // the stroke's rectangle inside the image

void BM_MemcpyStrokeBytes(benchmark::State& state) { MemcpyBytes(state, kStrokeBytes); }

void Commit(benchmark::State& state, bool repaint) {
  Rig r(kW, kH);
  const int x1 = r.ClientX(kW - 1), y = r.MiddleY();
  for (auto _ : state) {
    state.PauseTiming();
    PaintAcross(r);
    state.ResumeTiming();
    r.host.MouseUp(mbLeft, x1, y);
    if (repaint) r.host.ProcessPaint();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStrokeBytes));
}

void BM_ViewCommitAcrossWidth(benchmark::State& state) { Commit(state, false); }
void BM_ViewCommitAcrossWidthRepaint(benchmark::State& state) { Commit(state, true); }

}  // namespace

BENCHMARK(BM_ViewStrokeMove)->Args({600, 400})->Args({kW, kH})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ViewStrokeMoveOnePixel)->Args({600, 400})->Args({kW, kH})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MemcpyStrokeBytes)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ViewCommitAcrossWidth)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewCommitAcrossWidthRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();
