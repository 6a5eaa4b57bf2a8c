// TVantrixView: scroll position, scroll bars and their messages, smooth scroll and zoom, the
// view's timers and the layout properties that move the image.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/math.h"
#include "io/vantrix_io.h"
#include "view/layers/image_layer.h"
#include "view/vantrix_view.h"

namespace vx {

// ---- scroll position -----------------------------------------------------------------------

void TVantrixView::SetViewX(int v) { SetViewInternal(v, fViewY, true, false); }
void TVantrixView::SetViewY(int v) { SetViewInternal(fViewX, v, false, true); }
void TVantrixView::SetViewXY(int x, int y) { SetViewInternal(x, y, true, true); }

void TVantrixView::SetViewInternal(int x, int y, bool FireX, bool FireY) {
  if (FireX) x = VXSatRound(FireViewChanging(0, x));
  if (FireY) y = VXSatRound(FireViewChanging(1, y));
  if (x == fViewX && y == fViewY) return;
  int mx, my;
  GetMaxViewXY(mx, my);
  x = std::clamp(x, 0, std::max(mx, 0));
  y = std::clamp(y, 0, std::max(my, 0));
  if (x == fViewX && y == fViewY) return;
  ArmDelayedFilter(fX.Zoom, fY.Zoom);
  const int oldX = fViewX, oldY = fViewY;
  const bool shiftable = CanShiftBackBuffer();
  fViewX = x;
  fViewY = y;
  UpdateVisibleRect();
  // The whole client area is presented again either way: the picture moved.
  fFullUpdate = true;
  if (!shiftable || !ShiftBackBuffer(x - oldX, y - oldY)) fDirty = true;
  Paint();
  ViewChanged(0);
  UpdateThumbs();
}

// ---- scrolling the back buffer -------------------------------------------------------------
//
// At zoom 100 % a scroll only translates the picture. When the back buffer holds exactly what a
// render would give (clean, one opaque image layer covering the client area, nothing drawn over
// it by handlers or tools), the view moves the buffer's bytes and renders only the uncovered
// strips, instead of rendering the whole client area again. The pixels are the same either way.

bool TVantrixView::CanShiftBackBuffer() {
  if (!fHost || !HasParent() || fDirty || fLockPaint > 0 || fDestroying) return false;
  if (OnDrawBackBuffer || OnDrawLayer) return false;
  if (fX.Zoom != 100.0 || fY.Zoom != 100.0) return false;
  const int cw = ClientWidth(), ch = ClientHeight();
  TVXBitmap& bb = *fBackBuffer;
  if (cw <= 0 || ch <= 0 || bb.Width() != cw || bb.Height() != ch || bb.PixelFormat() != vx24RGB) return false;
  if (fIO && fIO->AsyncRunning()) return false;
  if (fLayers.size() != 1 || !ImageDrawable()) return false;
  TVXLayer& layer = *fLayers[0];
  if (!layer.Visible() || layer.Kind() != vxlkImage || layer.GetBitmap() != fBitmap) return false;
  if (!BackgroundCoveredBy(layer, bb) || ChooseLayerFilter(layer) != rfNone) return false;
  for (auto& i : fInteractions)
    if (i->Enabled() && i->NeedBackBufferUpdate()) return false;
  return true;
}

bool TVantrixView::ShiftBackBuffer(int dx, int dy) {
  TVXBitmap& bb = *fBackBuffer;
  const int w = bb.Width(), h = bb.Height();
  // The new geometry must still be one the shifted picture fits: same place, whole area covered.
  if (std::abs(dx) >= w || std::abs(dy) >= h) return false;
  if (!BackgroundCoveredBy(*fLayers[0], bb)) return false;
  std::ptrdiff_t step = 0;
  uint8_t* row0 = bb.RowBlock(step);
  if (!row0) return false;
  // Screen pixel (x, y) now shows what (x + dx, y + dy) showed. All rows lie in one block, so
  // one move over the block translates every pixel; bytes that cross a row's end land in the
  // strips rendered below.
  const std::ptrdiff_t stride = step < 0 ? -step : step;
  uint8_t* lo = step < 0 ? row0 + step * (h - 1) : row0;
  const std::ptrdiff_t total = stride * (h - 1) + std::ptrdiff_t(w) * 3;
  const std::ptrdiff_t off = std::ptrdiff_t(dx) * 3 + std::ptrdiff_t(dy) * step;
  if (off > 0) std::memmove(lo, lo + off, size_t(total - off));
  else if (off < 0) std::memmove(lo - off, lo, size_t(total + off));
  // The uncovered strips, as inclusive rectangles (the renderer's update rectangles are).
  TRect strips[2];
  int n = 0;
  if (dx > 0) strips[n++] = TRect{w - dx, 0, w - 1, h - 1};
  else if (dx < 0) strips[n++] = TRect{0, 0, -dx - 1, h - 1};
  if (dy > 0) strips[n++] = TRect{0, h - dy, w - 1, h - 1};
  else if (dy < 0) strips[n++] = TRect{0, 0, w - 1, -dy - 1};
  try {
    for (int i = 0; i < n; ++i) PaintToEx(bb, &strips[i], true, true);
  } catch (...) {
    return false;
  }
  ++fRenderCount;
  return true;
}

void TVantrixView::CenterImage() {
  SetViewXY(VXSatTrunc((fLayersRect.Width() * fX.Z - ViewWidth()) / 2),
            VXSatTrunc((fLayersRect.Height() * fY.Z - ClientHeight()) / 2));
}

// ---- scroll bars -----------------------------------------------------------------------------

void TVantrixView::UpdateThumbs() {
  if (!fHost) return;
  if (fScrollBars == ssHorizontal || fScrollBars == ssBoth)
    fHost->SetScrollBarPosition(sbHorizontal, VXSatTrunc(fViewX / fHScrollRatio));
  if (fScrollBars == ssVertical || fScrollBars == ssBoth)
    fHost->SetScrollBarPosition(sbVertical, VXSatTrunc(fViewY / fVScrollRatio));
}

bool TVantrixView::UpdateScrollBars() {
  if (!HasParent()) return false;
  const int cw = ClientWidth(), ch = ClientHeight();
  int mx, my;
  GetMaxViewXY(mx, my);
  bool moved = false;
  if (fViewX > mx) {
    fViewX = std::clamp(VXSatRound(FireViewChanging(0, mx)), 0, std::max(mx, 0));
    moved = true;
  }
  if (fViewY > my) {
    fViewY = std::clamp(VXSatRound(FireViewChanging(1, my)), 0, std::max(my, 0));
    moved = true;
  }
  if (moved) ViewChanged(0);
  try {
    struct {
      TVXScrollBarKind Kind;
      bool Allowed;
      int Max, View, Pos;
      double* Ratio;
    } bars[2] = {
        {sbHorizontal, fScrollBars == ssHorizontal || fScrollBars == ssBoth, mx, ViewWidth(), fViewX, &fHScrollRatio},
        {sbVertical, fScrollBars == ssVertical || fScrollBars == ssBoth, my, ViewHeight(), fViewY, &fVScrollRatio}};
    for (auto& b : bars) {
      if (!b.Allowed) {
        fHost->SetScrollBarVisible(b.Kind, false);
      } else if (b.Max < 1) {
        fHost->SetScrollBarEnabled(b.Kind, false);
        fHost->SetScrollBarVisible(b.Kind, fScrollBarsAlwaysVisible);
      } else {
        // The bar works in 65536 units whatever the image's size.
        *b.Ratio = (double(b.View) + b.Max) / 65536.0;
        fHost->SetScrollBarRange(b.Kind, 0, 65535, VXSatTrunc(b.View / *b.Ratio));
        fHost->SetScrollBarPosition(b.Kind, VXSatTrunc(b.Pos / *b.Ratio));
        fHost->SetScrollBarEnabled(b.Kind, true);
        fHost->SetScrollBarVisible(b.Kind, true);
      }
    }
  } catch (...) {
    // A window that refuses a scroll-bar change keeps its old bars.
  }
  return cw != ClientWidth() || ch != ClientHeight();
}

void TVantrixView::HostScroll(TVXScrollBarKind Bar, TVXScrollCode Code, int Pos) {
  const bool h = Bar == sbHorizontal;
  const TVXScrollBarParams& p = h ? fHScrollBarParams : fVScrollBarParams;
  const double zoom = h ? fX.Zoom : fY.Zoom;
  const int64_t unit = std::max<int64_t>(Trunc(zoom / 100.0), 1);
  const int64_t cur = h ? fViewX : fViewY;
  const double ratio = h ? fHScrollRatio : fVScrollRatio;
  int64_t v = cur;
  switch (Code) {
    case scLineUp: v = cur - unit * (p.LineStep != -1 ? p.LineStep : 1); break;
    case scLineDown: v = cur + unit * (p.LineStep != -1 ? p.LineStep : 1); break;
    case scPageUp: v = cur - (p.PageStep == -1 ? (h ? ViewWidth() : ViewHeight()) : unit * p.PageStep); break;
    case scPageDown: v = cur + (p.PageStep == -1 ? (h ? ViewWidth() : ViewHeight()) : unit * p.PageStep); break;
    case scTop: v = 0; break;
    case scBottom: {
      int mx, my;
      GetMaxViewXY(mx, my);
      v = h ? mx : my;
      break;
    }
    case scTrack:
      if (!p.Tracking) return;
      v = VXSatRound(Pos * ratio);
      break;
    case scPosition: v = VXSatRound(Pos * ratio); break;
    case scEndScroll: v = cur; break;
  }
  const int iv = static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  if (h) SetViewX(iv);
  else SetViewY(iv);
}

// ---- layout properties ----------------------------------------------------------------------

void TVantrixView::SetImageHorizAlignment(TVXHAlign v) {
  fHAlign = v;
  fUpdateReason = vxurScrolled;
  Update();
}

void TVantrixView::SetImageVertAlignment(TVXVAlign v) {
  fVAlign = v;
  fUpdateReason = vxurScrolled;
  Update();
}

void TVantrixView::SetCenter(bool v) {
  fHAlign = v ? vxhCenter : vxhLeft;
  fVAlign = v ? vxvCenter : vxvTop;
  fUpdateReason = vxurScrolled;
  Update();
}

void TVantrixView::SetScrollBars(TVXScrollStyle v) {
  fScrollBars = v;
  if (fHost) {
    if (v == ssNone || v == ssVertical) fHost->SetScrollBarVisible(sbHorizontal, false);
    if (v == ssNone || v == ssHorizontal) fHost->SetScrollBarVisible(sbVertical, false);
  }
  fUpdateReason = vxurComponentStuffChanged;
  Update();
}

void TVantrixView::SetScrollBarsAlwaysVisible(bool v) {
  fScrollBarsAlwaysVisible = v;
  fUpdateReason = vxurComponentStuffChanged;
  Update();
}

// ---- smooth scroll and zoom ------------------------------------------------------------------

bool TVantrixView::PrimaryButtonDown() const {
  return fHost && fHost->KeyDown(fHost->MouseButtonsSwapped() ? vkRButton : vkLButton);
}

void TVantrixView::SetViewXYSmooth(int x, int y) {
  if (fSmoothScrollValue == 0 || !fHost) {
    SetViewXY(x, y);
    return;
  }
  fSmoothTargetX = x;
  fSmoothTargetY = y;
  if (fSmoothScrolling) return;  // the running task heads for the new target
  fSmoothScrolling = true;
  fHost->SetTimer(kSmoothScrollTimer, 30);
  SmoothScrollStep();
}

void TVantrixView::SmoothScrollStep() {
  if (!fSmoothScrolling) return;
  if (PrimaryButtonDown()) {
    StopSmoothScroll(true);
    return;
  }
  const int ox = fViewX, oy = fViewY;
  const double d = fSmoothScrollValue;
  int nx = VXSatRound(ox - (double(ox) - fSmoothTargetX) / d);
  int ny = VXSatRound(oy - (double(oy) - fSmoothTargetY) / d);
  // Once a step rounds to nothing the target is a few pixels away: go there.
  if (nx == ox) nx = fSmoothTargetX;
  if (ny == oy) ny = fSmoothTargetY;
  SetViewXY(nx, ny);
  if (fViewX == ox && fViewY == oy) StopSmoothScroll(true);
}

void TVantrixView::StopSmoothScroll(bool Notify) {
  if (!fSmoothScrolling) return;
  fSmoothScrolling = false;
  if (fHost) fHost->KillTimer(kSmoothScrollTimer);
  if (Notify && OnFinishSmoothTask) OnFinishSmoothTask(this, vxstScroll);
}

void TVantrixView::SetZoomSmooth(double z) {
  if (fSmoothZoomValue == 0 || !fHost) {
    SetZoom(z);
    return;
  }
  fSmoothTargetZoom = z;
  if (fSmoothZooming) return;
  fSmoothZooming = true;
  fHost->SetTimer(kSmoothZoomTimer, 30);
  SmoothZoomStep();
}

void TVantrixView::SmoothZoomStep() {
  if (!fSmoothZooming) return;
  if (PrimaryButtonDown()) {
    StopSmoothZoom(true);
    return;
  }
  const double d = fSmoothZoomValue;
  const double a = (fX.Zoom - fSmoothTargetZoom) / d;
  SetZoom(fX.Zoom - a);
  if (std::fabs(a) <= 1.0 / std::fabs(d)) {
    SetZoom(fSmoothTargetZoom);
    StopSmoothZoom(true);
  }
}

void TVantrixView::StopSmoothZoom(bool Notify) {
  if (!fSmoothZooming) return;
  fSmoothZooming = false;
  if (fHost) fHost->KillTimer(kSmoothZoomTimer);
  if (Notify && OnFinishSmoothTask) OnFinishSmoothTask(this, vxstZoom);
}

// ---- timers --------------------------------------------------------------------------------

// The timer runs while the delayed filter or the selection display counts down, or while an
// animated selection outline is shown.
void TVantrixView::RestartAnimationTimer() { UpdateAnimationTimer(); }

// Each tick counts the delayed zoom filter down; when it runs out, the picture is rendered
// again with the filter.
void TVantrixView::AnimationTick() {
  if (fSelAnimCounter > 0) --fSelAnimCounter;
  if (VXZoomFilterTick(fZoomFilterState)) Update();
  // The selection outline marches on and is redrawn.
  SelectionAnimationTick();
  UpdateAnimationTimer();
}

void TVantrixView::HostTimer(int TimerId) {
  switch (TimerId) {
    case kSmoothScrollTimer: SmoothScrollStep(); break;
    case kSmoothZoomTimer: SmoothZoomStep(); break;
    case kAnimationTimer: AnimationTick(); break;
    default: break;
  }
}

}  // namespace vx
