// TVantrixView: zoom, layout of the visible part, lookup tables and coordinate conversion.
#include <algorithm>
#include <cmath>

#include "base/math.h"
#include "view/layers/layer.h"
#include "view/vantrix_view.h"

namespace vx {

// ---- view area ---------------------------------------------------------------------------

int TVantrixView::ViewWidth() const {
  if (fDisplayOptions.contains(vxdoPaintWhenOffScreen)) return Width();
  if (!HasParent()) return 50;
  return ClientWidth();
}

int TVantrixView::ViewHeight() const {
  if (fDisplayOptions.contains(vxdoPaintWhenOffScreen)) return Height();
  if (!HasParent()) return 50;
  return ClientHeight();
}

// ---- notifications -----------------------------------------------------------------------

double TVantrixView::FireViewChanging(int Change, double Value) {
  if (OnViewChanging) OnViewChanging(this, Change, Value);
  return Value;
}

void TVantrixView::ViewChanged(int Kind) {
  if (OnViewChange) OnViewChange(this, Kind);
}

void TVantrixView::ArmDelayedFilter(double OldZoomX, double OldZoomY) {
  VXArmDelayedZoomFilter(fZoomFilterState, OldZoomX, OldZoomY);
  fSelAnimCounter = 2;
  RestartAnimationTimer();
}

// ---- zoom --------------------------------------------------------------------------------

void TVantrixView::SetZoom(double v) { SetZoomAxes(v, 3); }
void TVantrixView::SetZoomX(double v) { SetZoomAxes(v, 1); }
void TVantrixView::SetZoomY(double v) { SetZoomAxes(v, 2); }

void TVantrixView::SetZoomAxes(double v, int Axes) {
  StopSmoothScroll(true);
  v = FireViewChanging(2, v);
  if (!(v > 0) || !std::isfinite(v)) return;
  if (Axes == 3 && v == fX.Zoom && v == fY.Zoom) return;
  if (Axes == 1 && v == fX.Zoom) return;
  if (Axes == 2 && v == fY.Zoom) return;
  // An explicit zoom stops automatic fitting until it is asked for again.
  if (fDisplayOptions.contains(vxdoDisableAutoFitWhenZoom)) fAutoShrink = fAutoStretch = false;
  else fFitLock = true;
  ArmDelayedFilter(fX.Zoom, fY.Zoom);
  LockPaint();
  if (Axes == 3) SetZoomNoUpdate(v);
  else if (Axes == 1) SetZoomXNoUpdate(v);
  else SetZoomYNoUpdate(v);
  // The first update may show or hide scroll bars, which changes the view area: lay out twice.
  fUpdateReason = vxurZoomed;
  Update();
  fUpdateReason = vxurZoomed;
  Update();
  UpdateVisibleRect();
  NPUnlockPaint();
  Paint();
  ViewChanged(1);
}

namespace {
// The scroll position along axis `a` (now at `view`) that keeps the bitmap point shown at client
// position `p` at the same place once the axis zooms to `zoom` percent.
int32_t ViewKeepingPoint(const TVXViewAxis& a, int32_t view, int p, double zoom) {
  const double b = static_cast<double>(Round((double(p) + view - a.Start) * a.Q));
  return VXSatTrunc(b * zoom / 100.0 - p);
}
}  // namespace

void TVantrixView::SetZoomNoUpdate(double v) {
  if (!(v > 0) || !std::isfinite(v)) return;
  const int vw = ViewWidth(), vh = ViewHeight();
  const int cx = vw / 2, cy = vh / 2;
  // The bitmap point at the centre of the view area stays there.
  fViewX = ViewKeepingPoint(fX, fViewX, cx, v);
  fViewY = ViewKeepingPoint(fY, fViewY, cy, v);
  fX.SetZoom(v);
  fY.SetZoom(v);
  ClampViewToMax();
}

void TVantrixView::SetZoomXNoUpdate(double v) {
  if (!(v > 0) || !std::isfinite(v)) return;
  const int cx = ViewWidth() / 2;
  fViewX = ViewKeepingPoint(fX, fViewX, cx, v);
  // Clamped against the maximum of the new zoom.
  fX.SetZoom(v);
  int mx, my;
  GetMaxViewXY(mx, my);
  fViewX = std::clamp(fViewX, 0, std::max(mx, 0));
}

void TVantrixView::SetZoomYNoUpdate(double v) {
  if (!(v > 0) || !std::isfinite(v)) return;
  const int cy = ViewHeight() / 2;
  fViewY = ViewKeepingPoint(fY, fViewY, cy, v);
  fY.SetZoom(v);
  int mx, my;
  GetMaxViewXY(mx, my);
  fViewY = std::clamp(fViewY, 0, std::max(my, 0));
}

// ---- maximum scroll position ---------------------------------------------------------------

void TVantrixView::GetMaxViewXY(int& mx, int& my) {
  const int64_t W = fLayersRect.Width(), H = fLayersRect.Height();
  const int vw = ViewWidth(), vh = ViewHeight();
  int64_t zw = VXSatTrunc(double(W) * fX.Z), zh = VXSatTrunc(double(H) * fY.Z);
  // One more source pixel can be scrolled into view once the image is clearly larger.
  const bool wideX = vw + 10 < zw, wideY = vh + 10 < zh;
  if (fX.Zoom != fY.Zoom) {
    if (wideX) zw = VXSatTrunc(double(W + 1) * fX.Z);
    if (wideY) zh = VXSatTrunc(double(H + 1) * fY.Z);
  } else if (wideX && wideY && fScrollBars != ssNone) {
    zw = VXSatTrunc(double(W + 1) * fX.Z);
    zh = VXSatTrunc(double(H + 1) * fY.Z);
  }
  mx = my = 0;
  if (zw <= 0 || zh <= 0) return;
  int64_t x = zw - vw, y = zh - vh;
  // Less than one bitmap pixel of travel is no travel.
  if (x < 0 || fX.ScreenToBitmap(x) == 0) x = 0;
  if (y < 0 || fY.ScreenToBitmap(y) == 0) y = 0;
  // The outer size counts the room of the scroll bars: an image that fits once they are gone
  // does not scroll.
  const bool fitsW = Width() >= zw, fitsH = Height() >= zh;
  if (fX.Zoom != fY.Zoom) {
    if (fitsW) x = 0;
    if (fitsH) y = 0;
  } else if (fitsW && fitsH) {
    x = y = 0;
  }
  mx = static_cast<int>(std::min<int64_t>(x, INT32_MAX));
  my = static_cast<int>(std::min<int64_t>(y, INT32_MAX));
}

void TVantrixView::ClampViewToMax() {
  int mx, my;
  GetMaxViewXY(mx, my);
  fViewX = std::clamp(fViewX, 0, std::max(mx, 0));
  fViewY = std::clamp(fViewY, 0, std::max(my, 0));
}

// ---- visible part and tables ---------------------------------------------------------------

void TVantrixView::ComputeExtents() {
  fX.Size = std::max(fLayersRect.Width(), 0);
  fY.Size = std::max(fLayersRect.Height(), 0);
  fX.ComputeExtent(ViewWidth(), fHAlign == vxhLeft ? 0 : fHAlign == vxhCenter ? 1 : 2, fLayersRect.Left);
  fY.ComputeExtent(ViewHeight(), fVAlign == vxvTop ? 0 : fVAlign == vxvCenter ? 1 : 2, fLayersRect.Top);
}

void TVantrixView::UpdateVisibleRect() {
  ComputeExtents();
  fX.ComputeVisible(fViewX);
  fY.ComputeVisible(fViewY);
  if (fX.Zoom != fKeyZoomX || fY.Zoom != fKeyZoomY || fX.R != fKeyRX || fY.R != fKeyRY || fX.Size != fKeyW ||
      fY.Size != fKeyH) {
    fX.FreeTables();
    fY.FreeTables();
    if (fX.R > 0 && fY.R > 0 && fX.Size > 0 && fY.Size > 0) {
      fX.BuildTables();
      fY.BuildTables();
      ++fTablesBuilds;
    }
    fKeyZoomX = fX.Zoom;
    fKeyZoomY = fY.Zoom;
    fKeyRX = fX.R;
    fKeyRY = fY.R;
    fKeyW = fX.Size;
    fKeyH = fY.Size;
  }
  fX.PointRelative();
  fY.PointRelative();
}

TVantrixView::TRenderGeometry TVantrixView::RenderGeometry() const {
  return TRenderGeometry{fX.Start, fY.Start, fX.R,      fY.R,         fX.O1,  fY.O1,
                         fX.O2,     fY.O2,     fX.RelS2B, fX.RelS2BLen, fY.RelS2B, fY.RelS2BLen};
}

void TVantrixView::GetRenderRectangles(int& xDst, int& yDst, int& dxDst, int& dyDst, int& xSrc, int& ySrc,
                                       int& dxSrc, int& dySrc) {
  RecalcLayersRect();
  UpdateVisibleRect();
  xDst = fX.Start;
  yDst = fY.Start;
  dxDst = fX.R;
  dyDst = fY.R;
  xSrc = fX.O1;
  ySrc = fY.O1;
  dxSrc = fX.O2;
  dySrc = fY.O2;
}

// ---- conversions -------------------------------------------------------------------------

int TVantrixView::XScr2Bmp(int x, bool CurrentLayer) {
  if (CurrentLayer && fLayersCurrent >= 0 && fLayersCurrent < LayersCount()) return fLayers[size_t(fLayersCurrent)]->ConvXScr2Bmp(x);
  return fX.Scr2Bmp(x);
}

int TVantrixView::YScr2Bmp(int y, bool CurrentLayer) {
  if (CurrentLayer && fLayersCurrent >= 0 && fLayersCurrent < LayersCount()) return fLayers[size_t(fLayersCurrent)]->ConvYScr2Bmp(y);
  return fY.Scr2Bmp(y);
}

int TVantrixView::XBmp2Scr(int x, bool CurrentLayer) {
  if (CurrentLayer && fLayersCurrent >= 0 && fLayersCurrent < LayersCount()) return fLayers[size_t(fLayersCurrent)]->ConvXBmp2Scr(x);
  return fX.Bmp2Scr(x);
}

int TVantrixView::YBmp2Scr(int y, bool CurrentLayer) {
  if (CurrentLayer && fLayersCurrent >= 0 && fLayersCurrent < LayersCount()) return fLayers[size_t(fLayersCurrent)]->ConvYBmp2Scr(y);
  return fY.Bmp2Scr(y);
}

TRect TVantrixView::VisibleBitmapRect() {
  const int vw = ViewWidth(), vh = ViewHeight();
  return TRect{XScr2Bmp(fX.Start), YScr2Bmp(fY.Start), XScr2Bmp(vw - fX.Start) - 1,
               YScr2Bmp(vh - fY.Start) - 1};
}

void TVantrixView::SetVisibleBitmapRect(const TRect& r) {
  if (r.Top == r.Bottom) return;
  const double f = double(ClientHeight()) / (double(r.Bottom) - r.Top);
  LockPaint();
  SetZoom(f * 100.0);
  SetViewX(VXSatRound(r.Left * f));
  SetViewY(VXSatRound(r.Top * f));
  UnlockPaint();
}

}  // namespace vx
