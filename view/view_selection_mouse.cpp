// TVantrixView: the rectangle (miSelect) and ellipse (miSelectCircle) selection drags, moving a
// selection by dragging it, and resizing a rectangle by its corner grips. Positions of a gesture
// are client coordinates whatever SelectionBase says.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/math.h"
#include "view/vantrix_view.h"

namespace vx {

// Adding needs fEnableShiftKey. With it set, either a held Shift or the vxssShift_AddToSel lock
// counts. The subtract and square keys below have no such switch.
bool TVantrixView::SelAddKey(TVXShiftState Shift) const {
  return fEnableShiftKey && (Shift.contains(ssShift) || fShiftKeyLock.contains(vxssShift_AddToSel));
}

bool TVantrixView::SelSubKey(TVXShiftState Shift) const {
  return Shift.contains(ssCtrl) || fShiftKeyLock.contains(vxssCtrl_SubFromSel);
}

bool TVantrixView::SelSquareKey(TVXShiftState Shift) const {
  return Shift.contains(ssAlt) || fShiftKeyLock.contains(vxssAlt_MaintainAR);
}

// The client point moved into the image's on-screen rectangle, up to one pixel beyond its right
// and bottom edges (so that the last column and row can be included).
TPoint TVantrixView::ClampToImageEdge(int x, int y) {
  const int x0 = fX.Start, y0 = fY.Start;
  // A negative extent counts as 0, so the range collapses to the start. With Start 10 and R 200, x
  // = 250 becomes 210 and x = -5 becomes 10.
  return TPoint{std::clamp(x, x0, x0 + std::max(fX.R, 0)), std::clamp(y, y0, y0 + std::max(fY.R, 0))};
}

// Only the left button starts a gesture; false leaves the press to the caller. The press is tried
// first as a corner resize, then as a move, then as a new shape.
bool TVantrixView::SelectionMouseDown(TVXMouseButton Button, TVXShiftState Shift, int X, int Y) {
  if (Button != mbLeft) return false;
  if (OnBeforeSelectionChange) OnBeforeSelectionChange(this);
  const bool add = SelAddKey(Shift), sub = SelSubKey(Shift), square = SelSquareKey(Shift);
  fSelShape = fMouseInteract.contains(miSelectCircle) ? TSelShape::Ellipse : TSelShape::Rectangle;
  fSelChanged = false;
  // fSelLast is the reference point for the bitmap deltas of a Move gesture.
  fSelLast = TPoint{X, Y};
  // A corner grip of a sizeable rectangle: the opposite corner stays, the grabbed one follows.
  if (!add && fSelected && fSelOptions.contains(vxsoSizeable) && fPoly.Layout() == vxslRectangle && fPoly.IsRectangle()) {
    const int cx1 = XBmp2Scr(fPoly.X1(), true), cy1 = YBmp2Scr(fPoly.Y1(), true);
    const int cx2 = XBmp2Scr(fPoly.X2(), true), cy2 = YBmp2Scr(fPoly.Y2(), true);
    // Grips are hit-tested in screen pixels, in a square of half-size g, with g at least 3 so tiny
    // grips stay grabbable.
    const int g = std::max(fGripSize, 3);
    const TPoint corners[4] = {{cx1, cy1}, {cx2, cy1}, {cx2, cy2}, {cx1, cy2}};
    for (int i = 0; i < 4; ++i) {
      if (std::abs(X - corners[i].X) > g || std::abs(Y - corners[i].Y) > g) continue;
      fSelGesture = TSelGesture::Resize;
      fSelShape = TSelShape::Rectangle;
      // The corners run clockwise, so (i + 2) % 4 is the diagonal opposite. Grabbing index 1
      // (x2,y1) anchors index 3 (x1,y2).
      fSelAnchor = corners[(i + 2) % 4];
      // A start count of 0 and the add/sub keys ignored in GestureShape make a resize replace the
      // whole rectangle.
      fSelStartCount = 0;
      return true;
    }
  }
  const bool noModifier = !add && !sub && !square;
  // A move needs no modifier, no gesture in progress and a non-empty mask under the point in
  // bitmap coordinates. If the selection is not moveable, the press falls through to a new shape.
  if (noModifier && !fSelMask->IsEmpty() && fSelGesture == TSelGesture::None &&
      fSelMask->IsPointInside(XScr2Bmp(X, true), YScr2Bmp(Y, true))) {
    if (fSelOptions.contains(vxsoMoveable)) {
      fSelGesture = TSelGesture::Move;
      return true;
    }
  }
  // The press is consumed without starting a gesture, so the existing selection stays.
  if (fSelOptions.contains(vxsoDisableNewSelection) && fSelected) return true;
  fSelGesture = TSelGesture::Shape;
  fSelAnchor = ClampToImageEdge(X, Y);
  // Remembering the point count lets add/subtract gestures truncate back to it on each move,
  // replacing only their own points.
  fSelStartCount = fPoly.PointsCount();
  // An aspect ratio of 0 means a fixed-size shape, drawn at once so it appears without a move.
  if (fSelAspectRatio == 0) GestureShape(Shift, fSelAnchor);
  if (OnSelectionChanging) OnSelectionChanging(this);
  return true;
}

// Makes the gesture's shape from the anchor to client point p.
void TVantrixView::GestureShape(TVXShiftState Shift, TPoint p) {
  const bool resize = fSelGesture == TSelGesture::Resize;
  // A resize ignores the add/subtract keys but still honours the square key.
  const bool add = !resize && SelAddKey(Shift), sub = !resize && SelSubKey(Shift), square = SelSquareKey(Shift);
  // A fixed-size shape follows the mouse: half its size around the mouse point.
  const int d = VXSatRound(fSelectionAbsWidth * fX.Zoom / 100.0) / 2;
  // Example: an abs width of 40 at fX.Zoom 200 is 80 screen pixels, so d = 40; integer halving
  // drops an odd pixel.
  const int f = VXSatRound(fSelectionAbsHeight * fY.Zoom / 100.0) / 2;
  // True when earlier moves of this gesture already appended points past fSelStartCount.
  const bool gestureAdded = fPoly.PointsCount() != fSelStartCount;
  if (fSelShape == TSelShape::Rectangle) {
    TPoint farCorner = p;
    if (fSelAspectRatio == 0) {
      fSelAnchor = TPoint{p.X - d, p.Y - f};
      // The far corner is p + d - 1, so the rectangle spans 2d pixels: p.X 100 and d 40 give
      // 60..139.
      farCorner = TPoint{p.X + d - 1, p.Y + f - 1};
    }
    if ((add || sub) && gestureAdded) fPoly.Truncate(fSelStartCount);
    // With zero width or height nothing is added or painted; the gesture's earlier points are
    // already dropped.
    if (fSelAnchor.X == farCorner.X || fSelAnchor.Y == farCorner.Y) return;
    StartShape(add ? vxspAdd : sub ? vxspSubtract : vxspReplace, true);
    int x1 = XScr2Bmp(fSelAnchor.X, true), y1 = YScr2Bmp(fSelAnchor.Y, true);
    int x2 = XScr2Bmp(farCorner.X, true), y2 = YScr2Bmp(farCorner.Y, true);
    // A positive ratio makes height follow width: anchor (10,10), x2 110 and r 0.5 give y2 60. If
    // that passes the bottom (H 50), x2 becomes (49-10)/0.5+10 = 88; below 0 it becomes x1 - y1/r.
    if (const double r = fSelAspectRatio; r > 0) {
      const int H = BitmapHeight();
      y2 = VXSatRound(y1 + r * (double(x2) - x1));
      if (y2 >= H) x2 = VXSatRound((double(H) - y1 - 1 + x1 * r) / r);
      if (y2 < 0) x2 = VXSatRound((x1 * r - y1) / r);
    }
    AddRectanglePoints(x1, y1, x2, y2, !fSelOptions.contains(vxsoSizeable), square);
  } else {
    TPoint radius = p;
    if (fSelAspectRatio == 0) {
      // A fixed-size ellipse is centred on the mouse, with radii d and f.
      fSelAnchor = p;
      radius = TPoint{p.X + d, p.Y + f};
    }
    // Layout 2 when the ellipse is the only shape: a replacing one, or the first one added.
    const bool wasEmpty = !(add || sub) || fSelStartCount == 0;
    // Adding starts a polygon at fSelIntensity, subtracting one at 0. Otherwise the whole polygon
    // is cleared and replaced.
    if (add || sub) {
      if (gestureAdded) fPoly.Truncate(fSelStartCount);
      fPoly.BeginPolygon(add ? fSelIntensity : 0);
    } else {
      fPoly.Clear();
      fPoly.BeginPolygon(fSelIntensity);
    }
    fSelected = true;
    const int dx = std::abs(fSelAnchor.X - radius.X), dy = std::abs(fSelAnchor.Y - radius.Y);
    int rx = dx, ry = dy;
    if (square && fSelAspectRatio == -1) {
      // A circle: both radii take the larger drag distance. With a positive ratio, dx 30, dy 10
      // and r 0.5 give rx 30, ry 15.
      rx = ry = std::max(dx, dy);
    } else if (fSelAspectRatio > 0) {
      rx = std::max(dx, dy);
      ry = VXSatRound(rx * fSelAspectRatio);
    }
    const int hw = VXSatTrunc(rx * fX.Q), hh = VXSatTrunc(ry * fY.Q);
    // The outline gets about one point per bitmap pixel of the smaller radius's circumference,
    // never fewer than 50. Radii 100 and 40 give 251.
    const int n = std::max(50, VXSatTrunc(2 * std::numbers::pi * std::min(hw, hh)));
    AddEllipsePoints(XScr2Bmp(fSelAnchor.X, true), YScr2Bmp(fSelAnchor.Y, true), hw, hh, n);
    fPoly.SetLayout(wasEmpty ? vxslEllipse : vxslFree);
    ShowSelectionOutline(true);
  }
  SelectionPaint();
}

bool TVantrixView::SelectionMouseMove(TVXShiftState Shift, int X, int Y) {
  // Without a gesture, false leaves the move to the caller.
  if (fSelGesture == TSelGesture::None) return false;
  // Without mouse capture the gesture pauses but the move is still consumed.
  if (!fHost || !fHost->HasCapture()) return true;
  if (fSelGesture == TSelGesture::Move) {
    // The delta is taken between two converted absolute positions rather than by converting a
    // screen delta.
    const int dx = XScr2Bmp(X, true) - XScr2Bmp(fSelLast.X, true);
    const int dy = YScr2Bmp(Y, true) - YScr2Bmp(fSelLast.Y, true);
    fSelLast = TPoint{X, Y};
    if (dx != 0 || dy != 0) {
      MoveSelection(dx, dy, false);
      fSelChanged = true;
    }
    if (OnSelectionChanging) OnSelectionChanging(this);
    return true;
  }
  // Outside the visible image the view scrolls towards the mouse; the anchor stays on its
  // bitmap point.
  if (fSelOptions.contains(vxsoCanScroll)) {
    const int left = fX.Start, top = fY.Start, right = fX.Start + fX.R, bottom = fY.Start + fY.R;
    // The overshoot past the visible image; X 5 with left 20 gives ox -15.
    const int ox = X < left ? X - left : X > right ? X - right : 0;
    const int oy = Y < top ? Y - top : Y > bottom ? Y - bottom : 0;
    if (ox != 0 || oy != 0) {
      const int vx = fViewX, vy = fViewY;
      SetViewXY(fViewX + ox, fViewY + oy);
      // The anchor shifts by the scroll actually made, which SetViewXY may limit, so it stays on
      // the same bitmap point.
      fSelAnchor.X -= fViewX - vx;
      fSelAnchor.Y -= fViewY - vy;
    }
  }
  if (fSelGesture == TSelGesture::Resize) fSelChanged = true;
  GestureShape(Shift, ClampToImageEdge(X, Y));
  if (OnSelectionChanging) OnSelectionChanging(this);
  return true;
}

bool TVantrixView::SelectionMouseUp(TVXMouseButton Button, TVXShiftState Shift, int X, int Y) {
  if (fSelGesture == TSelGesture::None) return false;
  // A release of another button is consumed while the gesture goes on.
  if (Button != mbLeft) return true;
  const TSelGesture gesture = fSelGesture;
  const TPoint p = ClampToImageEdge(X, Y);
  // A press and release at the same clamped point with no change. A fixed-size rectangle moves its
  // anchor to p - d, so it is a click only when d is 0.
  const bool click = gesture == TSelGesture::Shape && p == fSelAnchor && !fSelChanged;
  if (click && fSelShape == TSelShape::Rectangle) {
    fSelGesture = TSelGesture::None;
    if (fSelected && !fSelOptions.contains(vxsoDisableOneClickDeselect)) {
      Deselect();
      if (OnSelectionChange) OnSelectionChange(this);
    }
    return true;
  }
  // A ratio-shaped ellipse click deselects without raising OnSelectionChange. A fixed-size ellipse
  // (ratio 0) falls through and keeps the shape drawn at the press.
  if (click && fSelAspectRatio != 0) {
    fSelGesture = TSelGesture::None;
    if (!fSelOptions.contains(vxsoDisableOneClickDeselect)) Deselect();
    return true;
  }
  if (gesture == TSelGesture::Shape || gesture == TSelGesture::Resize) {
    // The mask is emptied before EndSelect unless add or subtract is held at release; a resize
    // always empties it.
    if (!(SelAddKey(Shift) || SelSubKey(Shift)) || gesture == TSelGesture::Resize) fSelMask->Empty();
    EndSelect();
  } else if (gesture == TSelGesture::Move && fPoly.IsRectangle()) {
    fSelMask->Empty();
    EndSelect();
  }
  fSelGesture = TSelGesture::None;
  fDirty = true;
  fUpdateReason = vxurSelectionChanged;
  Update();
  if (OnSelectionChange) OnSelectionChange(this);
  return true;
}

}  // namespace vx
