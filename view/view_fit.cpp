// TVantrixView: automatic fit, the ideal zoom, the fit commands and the zoom steps.
#include <algorithm>
#include <cmath>

#include "base/math.h"
#include "platform/system.h"
#include "view/vantrix_view.h"

namespace vx {

// Room the background style keeps around a fitted image for its frame or shadow.
int TVantrixView::StyleMargin() {
  switch (fBackgroundStyle) {
    case vxbsCropped: return fHost ? fHost->EdgeMetric() : VXScreenInfo().EdgeWidth;
    case vxbsCropShadow: return 5;
    case vxbsSoftShadow: return 9;
    default: return 0;
  }
}

// The zoom at which the image fills the outer size less the border (and the style's margin) on
// one axis; the scroll bars are assumed hidden.
double TVantrixView::IdealZoomAxis(bool Horizontal) {
  const int size = Horizontal ? fLayersRect.Width() : fLayersRect.Height();
  if (size <= 0) return 0;
  int b = 0;
  if (fBorderStyle == bsSingle) {
    if (fCtl3D) b = fHost ? fHost->EdgeMetric() : VXScreenInfo().EdgeWidth;
    else b = fHost ? fHost->BorderMetric() : VXScreenInfo().BorderWidth;
  }
  const int outer = Horizontal ? Width() : Height();
  return (double(outer) - 2.0 * b - 2.0 * StyleMargin()) / (double(size) / 100.0);
}

double TVantrixView::GetIdealZoom() {
  if (fLayersRect.Width() <= 0 || fLayersRect.Height() <= 0) return 0;
  return std::min(IdealZoomAxis(true), IdealZoomAxis(false));
}

int TVantrixView::IdealComponentWidth() {
  const int zw = VXSatTrunc(fLayersRect.Width() * fX.Z);
  if (fScrollBars == ssNone || fScrollBars == ssVertical) return zw + 1;
  return Width() + zw - ViewWidth() + 1;
}

int TVantrixView::IdealComponentHeight() {
  const int zh = VXSatTrunc(fLayersRect.Height() * fY.Z);
  if (fScrollBars == ssNone || fScrollBars == ssHorizontal) return zh + 1;
  return Height() + zh - ViewHeight() + 1;
}

int TVantrixView::IdealImageWidth() { return Width() - 2 * ((Width() - ClientWidth()) / 2); }
int TVantrixView::IdealImageHeight() { return Height() - 2 * ((Height() - ClientHeight()) / 2); }

// ---- automatic fit -------------------------------------------------------------------------

bool TVantrixView::DoAutoFit() {
  const int W = fLayersRect.Width(), H = fLayersRect.Height();
  if (!(fAutoStretch || fAutoShrink) || fFitLock || W <= 0 || H <= 0) return false;
  FireViewChanging(2, fX.Zoom);
  const int aw = ClientWidth() - 2 * ((Width() - ClientWidth()) / 2);
  const int ah = ClientHeight() - 2 * ((Height() - ClientHeight()) / 2);
  double z = 100;
  if (aw > 0 && ah > 0 && W > 1 && H > 1) {
    const double dw = double(W) / aw, dh = double(H) / ah;
    // The axis that overflows most decides whether the image shrinks or stretches.
    const bool larger = dw > dh ? W > aw : H > ah;
    if (larger) z = fAutoShrink ? GetIdealZoom() : 100;
    else z = fAutoStretch ? GetIdealZoom() : 100;
  }
  if (z < 1) z = 1;
  SetZoomNoUpdate(z);
  UpdateVisibleRect();
  ViewChanged(1);
  VXResetZoomFilterCounter(fZoomFilterState);
  fSelAnimCounter = 0;
  return true;
}

namespace {
// Where zooming switches automatic fitting off, switching one back on fits at once and switching
// it off returns to 100%.
void RefitAfterSwitch(TVantrixView& view, bool on) {
  if (!view.DisplayOptions().contains(vxdoDisableAutoFitWhenZoom)) return;
  if (on) view.Update();
  else view.SetZoom(100);
}
}  // namespace

void TVantrixView::SetAutoShrink(bool v) {
  fAutoShrink = v;
  fFitLock = false;
  RefitAfterSwitch(*this, v);
}

void TVantrixView::SetAutoStretch(bool v) {
  fAutoStretch = v;
  fFitLock = false;
  RefitAfterSwitch(*this, v);
}

void TVantrixView::SetAutoFit(bool v) {
  fAutoShrink = fAutoStretch = v;
  fFitLock = false;
  RefitAfterSwitch(*this, v);
}

// ---- fit commands ----------------------------------------------------------------------------

namespace {
void HideBars(IVXControlHost* h) {
  if (!h) return;
  h->SetScrollBarVisible(sbHorizontal, false);
  h->SetScrollBarVisible(sbVertical, false);
}
}  // namespace

void TVantrixView::Fit(bool StretchSmall) {
  if (fLayersRect.Width() < 2 || fLayersRect.Height() < 2) return;
  HideBars(fHost);
  double z = GetIdealZoom();
  if (!StretchSmall && z > 100) z = 100;
  SetZoom(z);
}

void TVantrixView::Stretch() {
  if (fLayersRect.Width() < 2 || fLayersRect.Height() < 2) return;
  HideBars(fHost);
  const double zx = IdealZoomAxis(true), zy = IdealZoomAxis(false);
  LockPaint();
  SetZoomX(zx);
  SetZoomY(zy);
  UnlockPaint();
  const int cw = ClientWidth(), ch = ClientHeight();
  HideBars(fHost);
  // The bars just hidden gave their room back: lay out for it.
  if (cw != ClientWidth() || ch != ClientHeight()) Update();
}

void TVantrixView::FitToWidth() {
  const int W = fLayersRect.Width();
  if (W < 2 || fLayersRect.Height() < 2) return;
  LockPaint();
  SetZoom((Width() - 2.0 * ((Width() - ClientWidth()) / 2)) / (W / 100.0));
  SetZoom(ViewWidth() / (W / 100.0));
  UnlockPaint();
}

void TVantrixView::FitToHeight() {
  const int H = fLayersRect.Height();
  if (fLayersRect.Width() < 2 || H < 2) return;
  LockPaint();
  SetZoom((Height() - 2.0 * ((Height() - ClientHeight()) / 2)) / (H / 100.0));
  SetZoom(ViewHeight() / (H / 100.0));
  UnlockPaint();
}

// ---- zoom steps ----------------------------------------------------------------------------

void TVantrixView::ZoomStep(bool In) {
  const double c = fX.Zoom, i = GetIdealZoom();
  double r;
  if (!In && c < 6) {
    // Below 6 % the next step out is 1 %; a zoom already below that stays.
    r = std::min(1.0, c);
  } else {
    const double g = In ? c + 1 : c - 1;
    const int64_t t = Trunc(g);
    const int64_t step = g < 26 ? 5 : g < 300 ? 25 : 100;
    r = static_cast<double>((t / step) * step + (In ? step : 0));
  }
  // A step that passes over the fit zoom stops there.
  const double tr = static_cast<double>(Trunc(r)), tc = static_cast<double>(Trunc(c));
  if (i > 0 && i != c && Trunc(i) != Trunc(c) && std::min(tr, tc) < i && i < std::max(tr, tc)) r = i;
  SetZoom(r);
}

void TVantrixView::ZoomIn() { ZoomStep(true); }
void TVantrixView::ZoomOut() { ZoomStep(false); }

void TVantrixView::ZoomAt(int x, int y, double ZoomVal, bool Center) {
  x = VXSatRound(FireViewChanging(0, x));
  y = VXSatRound(FireViewChanging(1, y));
  LockPaint();
  UpdateVisibleRect();
  const double bx = XScr2Bmp(x), by = YScr2Bmp(y);
  SetZoom(ZoomVal);
  const double z = fX.Zoom / 100.0;
  if (Center) SetViewXY(VXSatTrunc(bx * z - ViewWidth() / 2), VXSatTrunc(by * z - ViewHeight() / 2));
  else SetViewXY(VXSatTrunc(bx * z - x + z), VXSatTrunc(by * z - y + z));
  UnlockPaint();
  UpdateVisibleRect();
}

}  // namespace vx
