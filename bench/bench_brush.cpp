// Brush strokes on vx8g images. (a) The work of one mouse move of a 50-pixel brush (the stamps
// laid into the overlay, and with the preview of the changed part, or committed at once in
// discrete mode) on a 600 x 400 and a 6000 x 4000 image: it must not grow with the image (compare
// the two sizes as a ratio). (b) The merge of a 50-pixel stroke across the whole width of a
// 6000 x 4000 image into it, against memcpy of the bytes of the stroke's rectangle.
#include <benchmark/benchmark.h>

#include "bench/bench_common.h"
#include "view/brush/brush_engine.h"

using namespace vx;

namespace {
using namespace vx::bench;

constexpr int kBrush = 50;

struct Rig {
  TVXBitmap image;
  TVXBrushEngine brush;
  Rig(int w, int h, TVXPaintMode mode) {
    image.Allocate(w, h, vx8g);
    image.Fill(0);
    brush.SetTargetBitmap(&image);
    brush.SetBrushSize(kBrush);
    brush.SetBrushColor(clWhite);
    brush.SetPaintMode(mode);
  }
};

// Moves of 4 pixels back and forth along a 400-pixel track in the middle of the image, so both
// image sizes see the same strokes.
void Steps(benchmark::State& state, TVXPaintMode mode, bool preview) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  Rig r(w, h, mode);
  const int y = h / 2, x0 = 100, x1 = 500;
  r.brush.Press(x0, y, false);
  int x = x0, dir = 4;
  TVXBrushPreview p;
  for (auto _ : state) {
    x += dir;
    if (x >= x1 || x <= x0) dir = -dir;
    bool painted;
    const TRect changed = r.brush.Move(x, y, painted);
    if (preview) benchmark::DoNotOptimize(r.brush.GetPreview(changed, p));
    benchmark::DoNotOptimize(painted);
  }
  r.brush.Release();
}

void BM_StrokeStep(benchmark::State& state) { Steps(state, vxpmContinuous, false); }
void BM_StrokeStepWithPreview(benchmark::State& state) { Steps(state, vxpmContinuous, true); }
void BM_StrokeStepDiscrete(benchmark::State& state) { Steps(state, vxpmDiscrete, false); }

// A stroke from the left edge to the right one in moves of 10 pixels.
void PaintAcross(Rig& r) {
  r.brush.Press(0, kH / 2, false);
  bool painted;
  for (int x = 10; x <= kW; x += 10) r.brush.Move(x, kH / 2 + (x / 10) % 7, painted);
}

constexpr size_t kStrokeBytes = size_t{kW + kBrush} * (kBrush + 7);

void BM_MemcpyStrokeBytes(benchmark::State& state) { MemcpyBytes(state, kStrokeBytes); }

void BM_StrokeAcrossWidth(benchmark::State& state) {
  Rig r(kW, kH, vxpmContinuous);
  for (auto _ : state) {
    PaintAcross(r);
    state.PauseTiming();
    r.brush.CancelPainting();
    state.ResumeTiming();
  }
}

void BM_CommitStrokeAcrossWidth(benchmark::State& state) {
  Rig r(kW, kH, vxpmContinuous);
  for (auto _ : state) {
    state.PauseTiming();
    PaintAcross(r);
    state.ResumeTiming();
    benchmark::DoNotOptimize(r.brush.Release());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStrokeBytes));
}

}  // namespace

BENCHMARK(BM_StrokeStep)->Args({600, 400})->Args({kW, kH})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StrokeStepWithPreview)->Args({600, 400})->Args({kW, kH})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StrokeStepDiscrete)->Args({600, 400})->Args({kW, kH})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MemcpyStrokeBytes)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StrokeAcrossWidth)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CommitStrokeAcrossWidth)->Unit(benchmark::kMillisecond)->UseRealTime();
