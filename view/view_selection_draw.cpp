// TVantrixView: drawing the selection. The outline is drawn onto the window after the back buffer
// was presented: a two-colour dashed line around the mask (or along the polygons while a shape is
// being made), shifted by the animation counter on each tick of the view's animation timer, with
// grips on a sizeable rectangle and a centre cross when asked. The filled selection and the
// darkened outside are drawn into the back buffer by the paint pipeline.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/math.h"
#include "platform/colors.h"
#include "view/vantrix_view.h"

namespace vx {

namespace {

TRGB RGBOfColor(TColor c) {
  const TColor r = VXColorToRGB(c);
  return CreateRGB(GetRValue(r), GetGValue(r), GetBValue(r));
}

}  // namespace

void TVantrixView::DrawSelectionOutline() {
  fOutlineRect = TRect{};
  if (!fHost || fLockPaint > 0) return;
  if (!fSelected || !fVisibleSelection || !fPoly.Enabled()) return;
  // A rectangle being dragged to a new place shows no outline until it is dropped.
  if (fSelGesture == TSelGesture::Move && fPoly.Layout() == vxslRectangle) return;
  TVXBitmap& scr = fHost->Screen();
  if (scr.PixelFormat() != vx24RGB) return;
  const TRect screen{0, 0, scr.Width(), scr.Height()};
  const TRect image = IntersectRect(TRect{fX.Start, fY.Start, fX.Start + fX.R, fY.Start + fY.R}, screen);
  if (image.IsEmpty()) return;

  TRect drawn;
  auto put = [&](int x, int y, const TRGB& c) {
    if (!screen.Contains(TPoint{x, y})) return;
    auto* row = static_cast<TRGB*>(scr.ScanLine(y));
    if (!row) return;
    row[x] = c;
    if (drawn.IsEmpty()) drawn = TRect{x, y, x + 1, y + 1};
    else drawn = TRect{std::min(drawn.Left, x), std::min(drawn.Top, y), std::max(drawn.Right, x + 1), std::max(drawn.Bottom, y + 1)};
  };
  const TRGB c1 = RGBOfColor(fPoly.Color1()), c2 = RGBOfColor(fPoly.Color2());
  const int phase = fSelAniCounter;
  auto dash = [&](int x, int y) -> const TRGB& { return (((x + y + phase) >> 2) & 1) ? c2 : c1; };

  const bool alongPolygons =
      !fPoly.Empty() && (fSelGesture == TSelGesture::Shape || fSelGesture == TSelGesture::Resize || fSelMask->IsEmpty());
  if (alongPolygons) {
    // Each polygon closed, its points mapped to the window.
    const TPoint* pts = fPoly.Points();
    const int n = fPoly.PointsCount();
    int start = 0;
    for (int i = 0; i <= n; ++i) {
      if (i < n && !VXIsSelBreak(pts[i])) continue;
      const int count = i - start;
      for (int k = 0; k < count && count >= 2; ++k) {
        const TPoint a = pts[start + k], b = pts[start + (k + 1) % count];
        const int x1 = XBmp2Scr(a.X, true), y1 = YBmp2Scr(a.Y, true), x2 = XBmp2Scr(b.X, true), y2 = YBmp2Scr(b.Y, true);
        const int steps = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
        for (int s = 0; s <= steps; ++s) {
          const int x = x1 + int(Round(double(x2 - x1) * s / std::max(steps, 1)));
          const int y = y1 + int(Round(double(y2 - y1) * s / std::max(steps, 1)));
          put(x, y, dash(x, y));
        }
      }
      start = i + 1;
    }
  } else if (!fSelMask->IsEmpty()) {
    const auto t0 = std::chrono::steady_clock::now();
    const TVXMask& m = *fSelMask;
    // The part of the window that shows the mask's box (one pixel more on each side).
    const int cx1 = std::max(image.Left, XBmp2Scr(m.X1(), true) - 1);
    const int cx2 = std::min(image.Right, XBmp2Scr(m.X2() + 1, true) + 1);
    const int cy1 = std::max(image.Top, YBmp2Scr(m.Y1(), true) - 1);
    const int cy2 = std::min(image.Bottom, YBmp2Scr(m.Y2() + 1, true) + 1);
    if (cx1 < cx2 && cy1 < cy2) {
      const int w = cx2 - cx1 + 2;
      std::vector<int> bx(static_cast<size_t>(w));
      for (int i = 0; i < w; ++i) bx[size_t(i)] = XScr2Bmp(cx1 - 1 + i, true);
      // Which window pixels show a selected bitmap pixel: three rows at a time, with a margin
      // column on each side that counts as outside when it lies outside the image.
      auto fill = [&](std::vector<uint8_t>& row, int y) {
        std::fill(row.begin(), row.end(), 0);
        if (y < image.Top || y >= image.Bottom) return;
        const int by = YScr2Bmp(y, true);
        for (int i = 0; i < w; ++i) {
          const int x = cx1 - 1 + i;
          if (x >= image.Left && x < image.Right) row[size_t(i)] = m.GetPixel(bx[size_t(i)], by) != 0;
        }
      };
      std::vector<uint8_t> above(size_t(w), 0), here(size_t(w), 0), below(size_t(w), 0);
      fill(above, cy1 - 1);
      fill(here, cy1);
      for (int y = cy1; y < cy2; ++y) {
        fill(below, y + 1);
        for (int i = 1; i + 1 < w; ++i) {
          if (!here[size_t(i)]) continue;
          if (here[size_t(i - 1)] && here[size_t(i + 1)] && above[size_t(i)] && below[size_t(i)]) continue;
          const int x = cx1 - 1 + i;
          put(x, y, dash(x, y));
        }
        std::swap(above, here);
        std::swap(here, below);
      }
    }
    fOutlineMs = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
  }

  if (fSelGesture == TSelGesture::None && fPoly.Sizeable() && fPoly.Layout() == vxslRectangle && fPoly.IsRectangle()) {
    // Grips at the corners (and the middles of the sides with extended grips).
    const int x1 = XBmp2Scr(fPoly.X1(), true), y1 = YBmp2Scr(fPoly.Y1(), true);
    const int x2 = XBmp2Scr(fPoly.X2(), true), y2 = YBmp2Scr(fPoly.Y2(), true);
    std::vector<TPoint> grips = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
    if (fExtendedGrips)
      grips.insert(grips.end(), {{(x1 + x2) / 2, y1}, {x2, (y1 + y2) / 2}, {(x1 + x2) / 2, y2}, {x1, (y1 + y2) / 2}});
    const TRGB pen = RGBOfColor(fGripColor1), brush = RGBOfColor(fGripColor2);
    const int r = std::max(fGripSize / 2, 1);
    for (const TPoint& g : grips)
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
          const bool inside = fGripShape == vxgsCircle ? dx * dx + dy * dy <= r * r : true;
          if (!inside) continue;
          const bool edge = fGripShape == vxgsCircle ? dx * dx + dy * dy > (r - 1) * (r - 1)
                                                     : std::abs(dx) == r || std::abs(dy) == r;
          if (edge) put(g.X + dx, g.Y + dy, pen);
          else if (fGripBrushStyle != bsClear) put(g.X + dx, g.Y + dy, brush);
        }
  }
  if (fPoly.ShowCenter() && !fPoly.Empty()) {
    const int cx = XBmp2Scr((fPoly.X1() + fPoly.X2()) / 2, true), cy = YBmp2Scr((fPoly.Y1() + fPoly.Y2()) / 2, true);
    for (int d = -4; d <= 4; ++d) {
      put(cx + d, cy, c1);
      put(cx, cy + d, c1);
    }
  }
  if (!drawn.IsEmpty()) {
    fOutlineRect = drawn;
    fHost->Flush(drawn);
  }
}

void TVantrixView::PaintSelectionGadgets(TVXBitmap& ABitmap, const TRect* UpdRect) {
  const bool filled = fSelOptions.contains(vxsoFilled), outer = fSelOptions.contains(vxsoMarkOuter);
  if ((!filled && !outer) || !fSelected || fSelMask->IsEmpty() || ABitmap.PixelFormat() != vx24RGB) return;
  TRect image = IntersectRect(TRect{fX.Start, fY.Start, fX.Start + fX.R, fY.Start + fY.R},
                              TRect{0, 0, ABitmap.Width(), ABitmap.Height()});
  // Only the pixels just rendered are marked: the others carry their marks already. The update
  // rectangle includes its right and bottom edges, as the renderer takes it.
  if (UpdRect) {
    auto past = [](int v) { return v == INT32_MAX ? v : v + 1; };
    image = IntersectRect(image, TRect{UpdRect->Left, UpdRect->Top, past(UpdRect->Right), past(UpdRect->Bottom)});
  }
  if (image.IsEmpty()) return;
  const TRGB hi = RGBOfColor(clHighlight);
  std::vector<int> bx(static_cast<size_t>(image.Width()));
  for (int x = image.Left; x < image.Right; ++x) bx[size_t(x - image.Left)] = XScr2Bmp(x, true);
  for (int y = image.Top; y < image.Bottom; ++y) {
    auto* row = static_cast<TRGB*>(ABitmap.ScanLine(y));
    if (!row) continue;
    const int by = YScr2Bmp(y, true);
    for (int x = image.Left; x < image.Right; ++x) {
      const bool s = fSelMask->GetPixel(bx[size_t(x - image.Left)], by) != 0;
      TRGB& p = row[x];
      if (filled && s) {
        // Half way towards the highlight colour.
        p.r = uint8_t((p.r + hi.r + 1) / 2);
        p.g = uint8_t((p.g + hi.g + 1) / 2);
        p.b = uint8_t((p.b + hi.b + 1) / 2);
      } else if (outer && !s) {
        p.r = uint8_t(p.r / 2);
        p.g = uint8_t(p.g / 2);
        p.b = uint8_t(p.b / 2);
      }
    }
  }
}

// ---- animation ---------------------------------------------------------------------------------

bool TVantrixView::AnimationTimerWanted() const {
  return VXZoomFilterTimerNeeded(fZoomFilterState) || fSelAnimCounter > 0 ||
         (fSelected && fVisibleSelection && fPoly.Enabled() && fSelOptions.contains(vxsoAnimated));
}

int TVantrixView::AnimationInterval() const {
  if (fDelayTimer > 0) return fDelayTimer;
  // Drawing the outline may take at most -DelayTimer percent of the time.
  if (fDelayTimer < 0) return std::max(210, VXSatTrunc(fOutlineMs * 100.0 / -double(fDelayTimer)));
  return 210;
}

void TVantrixView::UpdateAnimationTimer() {
  if (!fHost) return;
  if (!AnimationTimerWanted()) {
    if (fAnimationTimer) fHost->KillTimer(kAnimationTimer);
    fAnimationTimer = false;
    fAnimInterval = 0;
    return;
  }
  const int interval = AnimationInterval();
  if (fAnimationTimer && interval == fAnimInterval) return;
  fHost->SetTimer(kAnimationTimer, interval);
  fAnimationTimer = true;
  fAnimInterval = interval;
}

void TVantrixView::SelectionAnimationTick() {
  if (fSelected && fSelOptions.contains(vxsoAnimated) && fSelGesture == TSelGesture::None) {
    fPoly.SetAniFt((fPoly.AniFt() + 1) % 10);
    fSelAniCounter = (fSelAniCounter + 1) & 0x3FFFFFFF;
  }
  // Redrawn over a clean back buffer only: a dirty one is about to be painted anyway.
  if (!fHost || fDirty || fLockPaint > 0 || !HasParent()) return;
  if (fBackBuffer->Width() != ClientWidth() || fBackBuffer->Height() != ClientHeight()) return;
  if (!fOutlineRect.IsEmpty()) {
    const TRect old = fOutlineRect;
    fHost->Present(*fBackBuffer, old);
    DrawZoneCursor(old);
  }
  DrawSelectionOutline();
}

}  // namespace vx
