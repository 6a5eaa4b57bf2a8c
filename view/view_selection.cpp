// TVantrixView: the selection's operations: building it from rectangles, ellipses and points,
// removing, inverting, moving, reading it, its settings, and the processing frame's view of it.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/math.h"
#include "view/layers/layer.h"
#include "view/vantrix_view.h"

namespace vx {

// ---- helpers -------------------------------------------------------------------------------------

int TVantrixView::SelConvX(int x) { return fSelectionBase == vxsbClientArea ? XScr2Bmp(x, true) : x; }
// With a client-area selection base the coordinates given to the selection calls are client pixels
// and go through YScr2Bmp (XScr2Bmp above), so the rest of this file works in bitmap pixels; any
// other base takes them as bitmap coordinates already.
int TVantrixView::SelConvY(int y) { return fSelectionBase == vxsbClientArea ? YScr2Bmp(y, true) : y; }

// Only repaints with a host and no paint lock.
void TVantrixView::SelectionPaint() {
  if (fHost && fLockPaint == 0) Paint();
}

// The animation timer also runs while an animated outline is shown, so it is re-evaluated after
// each toggle.
void TVantrixView::ShowSelectionOutline(bool v) {
  fPoly.SetEnabled(v);
  UpdateAnimationTimer();
}

// Starts a shape combined with the current selection by Op.
void TVantrixView::StartShape(TVXSelOp Op, bool EmptyMask) {
  // Set before any point is added; EndSelect clears it again if the mask ends up empty.
  fSelected = true;
  switch (Op) {
    case vxspAdd: fPoly.BeginPolygon(fSelIntensity); break;
    // A polygon begun at intensity 0 clears the mask pixels it covers when rasterized, which is
    // how subtraction works.
    case vxspSubtract: fPoly.BeginPolygon(0); break;
    // Replace drops the old polygons; the mask is emptied here only on request, since
    // SelectEllipse passes false and empties the mask itself later.
    case vxspReplace:
      fPoly.Clear();
      if (EmptyMask) fSelMask->Empty();
      fPoly.BeginPolygon(fSelIntensity);
      break;
  }
}

// Appends the rectangle (x1, y1)-(x2, y2) in bitmap coordinates, its far edges exclusive.
void TVantrixView::AddRectanglePoints(int x1, int y1, int x2, int y2, bool KeepInside, bool SquareKey) {
  const int W = BitmapWidth(), H = BitmapHeight();
  // With the square key and aspect ratio -1 the height is made equal to the width: (10, 20)-(50,
  // y2) gives y2 = 20 + 40 = 60.
  if (SquareKey && fSelAspectRatio == -1) y2 = VXSatTrunc(double(x2) + y1 - x1);
  if (KeepInside) {
    // A shape that may not be resized keeps its size and is pushed inside the bitmap.
    if (x1 < 0) x2 -= x1, x1 = 0;
    // The shape is shifted, not shrunk: W = 100, x1 = 90, x2 = 110 gives x1 = 79, x2 = 99, still
    // 20 wide.
    if (x2 >= W) x1 -= x2 - (W - 1), x2 = W - 1;
    if (y1 < 0) y2 -= y1, y1 = 0;
    if (y2 >= H) y1 -= y2 - (H - 1), y2 = H - 1;
  }
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // Start corners clamp to the last pixel and the exclusive far edges to W and H; max(…, 0) keeps
  // the clamp range valid for an empty bitmap.
  x1 = std::clamp(x1, 0, std::max(W - 1, 0));
  y1 = std::clamp(y1, 0, std::max(H - 1, 0));
  x2 = std::clamp(x2, 0, std::max(W, 0));
  y2 = std::clamp(y2, 0, std::max(H, 0));
  fPoly.AddPoint(x1, y1);
  fPoly.AddPoint(x2, y1);
  fPoly.AddPoint(x2, y2);
  fPoly.AddPoint(x1, y2);
  ShowSelectionOutline(true);
  // The rectangle layout holds only if all of the polygons together still form one rectangle.
  fPoly.SetLayout(fPoly.IsRectangle() ? vxslRectangle : vxslFree);
}

// Appends n points of the ellipse with half axes hw, hh around (cx, cy), in bitmap coordinates.
void TVantrixView::AddEllipsePoints(int cx, int cy, int hw, int hh, int n) {
  const int W = BitmapWidth(), H = BitmapHeight();
  // Points are spaced evenly by angle 2π/n and clamped to 0..W, 0..H like the rectangle's far
  // edges.
  for (int l = 0; l < n; ++l) {
    const double t = 2 * std::numbers::pi * l / n;
    const int x = VXSatRound(std::cos(t) * hw + cx), y = VXSatRound(std::sin(t) * hh + cy);
    fPoly.AddPoint(std::clamp(x, 0, std::max(W, 0)), std::clamp(y, 0, std::max(H, 0)));
  }
}

// ---- building --------------------------------------------------------------------------------------

void TVantrixView::Select(int x1, int y1, int x2, int y2, TVXSelOp Op) {
  // A zero-width or zero-height rectangle adds no shape, but Replace still empties the mask below,
  // so such a call deselects.
  if (x1 != x2 && y1 != y2) {
    WaitForImageReady();
    x1 = SelConvX(x1);
    y1 = SelConvY(y1);
    x2 = SelConvX(x2);
    y2 = SelConvY(y2);
    StartShape(Op, true);
    // A positive ratio derives the height from the width. Example r = 0.5, x1 = 0, y1 = 10, x2 =
    // 400, H = 100: y2 = 210 is past the bottom, so x2 = (100 - 10 - 1) / 0.5 = 178; y2 itself is
    // left to the clamp in AddRectanglePoints.
    if (const double r = fSelAspectRatio; r > 0) {
      const int H = BitmapHeight();
      y2 = VXSatRound(y1 + r * (double(x2) - x1));
      if (y2 >= H) x2 = VXSatRound((double(H) - y1 - 1 + x1 * r) / r);
      if (y2 < 0) x2 = VXSatRound((x1 * r - y1) / r);
    }
    AddRectanglePoints(x1, y1, x2, y2, false, false);
    SelectionPaint();
  }
  // For Replace the mask is emptied just before EndSelect rasterizes the polygons into it.
  if (Op == vxspReplace) fSelMask->Empty();
  EndSelect();
  fDirty = true;
  SelectionPaint();
}

void TVantrixView::SelectEllipse(int CenterX, int CenterY, int Width, int Height, TVXSelOp Op) {
  if (fSelectionBase == vxsbClientArea) {
    CenterX = SelConvX(CenterX);
    CenterY = SelConvY(CenterY);
    // Sizes are scaled by fX.Q and fY.Q, as the centre is converted.
    Width = VXSatTrunc(Width * fX.Q);
    Height = VXSatTrunc(Height * fY.Q);
  }
  // A non-positive size changes nothing, not even a Replace.
  if (Width <= 0 || Height <= 0) return;
  const bool wasEmpty = fPoly.Empty();
  StartShape(Op, false);
  const int hw = Width / 2, hh = Height / 2;
  // About one point per 4 pixels of the smaller circle, at least 3: hw = 40, hh = 20 gives
  // trunc(125.66) / 4 = 31 points.
  const int n = std::max(3, VXSatTrunc(2 * std::numbers::pi * std::min(hw, hh)) / 4);
  AddEllipsePoints(CenterX, CenterY, hw, hh, n);
  // The ellipse layout holds only when this ellipse is the sole shape.
  fPoly.SetLayout(wasEmpty || Op == vxspReplace ? vxslEllipse : vxslFree);
  if (Op == vxspReplace) fSelMask->Empty();
  EndSelect();
  fDirty = true;
  SelectionPaint();
  ShowSelectionOutline(true);
}

// Points only grow the polygon; the mask is not touched until EndSelect.
void TVantrixView::AddSelPoint(int x, int y) {
  if (fPoly.Empty()) fPoly.BeginPolygon(fSelIntensity);
  const int W = BitmapWidth(), H = BitmapHeight();
  fPoly.AddPoint(std::clamp(SelConvX(x), 0, std::max(W, 0)), std::clamp(SelConvY(y), 0, std::max(H, 0)));
  fPoly.SetLayout(vxslFree);
  fSelected = true;
  ShowSelectionOutline(true);
  SelectionPaint();
}

// A break starts a new polygon in the same list, so the following points form a separate shape.
void TVantrixView::AddSelBreak() { fPoly.BeginPolygon(fSelIntensity); }

void TVantrixView::DelLastSelPoint() {
  if (fPoly.Empty()) return;
  fPoly.DelLastPoint();
  fPoly.SetLayout(vxslFree);
  SelectionPaint();
}

void TVantrixView::EndSelect() {
  // Polygons that write 0 can leave the box larger than what stays selected: measure it again.
  if (fPoly.Rasterize(*fSelMask, fSelIntensity)) fSelMask->SyncRect();
  // An empty mask means no selection: the flag is cleared and the polygons are dropped with it.
  if (fSelMask->IsEmpty()) {
    fSelected = false;
    fPoly.Clear();
  }
  UpdateAnimationTimer();
}

// ---- removing, inverting, hit test -------------------------------------------------------------

void TVantrixView::Deselect() {
  // Clears the polygons, the mask and any gesture, then runs a full Update, which marks the back
  // buffer dirty for a new render.
  if (fSelected) {
    fSelected = false;
    ShowSelectionOutline(false);
  }
  fPoly.Clear();
  SelectionPaint();
  fSelMask->Empty();
  fSelGesture = TSelGesture::None;
  RestoreCursor();
  fUpdateReason = vxurSelectionChanged;
  Update();
  UpdateAnimationTimer();
}

void TVantrixView::InvertSelection() {
  // A fully selected mask inverts to nothing, so that case is handled as a deselect.
  fSelMask->SyncFull();
  if (fSelMask->Full()) {
    Deselect();
    return;
  }
  // After the inversion the polygons no longer describe the mask; the selection lives in the mask
  // only.
  fPoly.Clear();
  ShowSelectionOutline(true);
  fSelMask->Negative(fSelIntensity);
  fSelected = !fSelMask->IsEmpty();
  fDirty = true;
  SelectionPaint();
  UpdateAnimationTimer();
}

bool TVantrixView::IsPointInsideSelection(int x, int y) { return fSelMask->IsPointInside(SelConvX(x), SelConvY(y)); }

// ---- moving --------------------------------------------------------------------------------------

void TVantrixView::MoveSelection(int MoveX, int MoveY, bool Sizing) {
  const int W = BitmapWidth(), H = BitmapHeight();
  if (Sizing) {
    // The bottom-right corner of the box moves by client pixels; every point keeps its place
    // relative to the box.
    fSelMask->Empty();
    if (fPoly.Empty()) {
      EndSelect();
      return;
    }
    const int bx1 = fPoly.X1(), by1 = fPoly.Y1(), bx2 = fPoly.X2(), by2 = fPoly.Y2();
    // The far corner goes to screen pixels, moves, and comes back, kept between bx1 + 1 and W so
    // the box stays at least one pixel wide. Example: bx1 = 10, bx2 = 50, new edge 70 gives fx =
    // 1.5, and a point at x = 30 moves to 10 + 30 = 40.
    const int nx2 = std::clamp(XScr2Bmp(XBmp2Scr(bx2, true) + MoveX, true), bx1 + 1, std::max(W, bx1 + 1));
    const int ny2 = std::clamp(YScr2Bmp(YBmp2Scr(by2, true) + MoveY, true), by1 + 1, std::max(H, by1 + 1));
    const double fx = bx2 > bx1 ? double(nx2 - bx1) / (bx2 - bx1) : 1.0;
    const double fy = by2 > by1 ? double(ny2 - by1) / (by2 - by1) : 1.0;
    std::vector<TPoint> pts(fPoly.Points(), fPoly.Points() + fPoly.PointsCount());
    for (TPoint& p : pts) {
      // Break markers carry no position and are kept as they are.
      if (VXIsSelBreak(p)) continue;
      p.X = bx1 + VXSatRound((p.X - bx1) * fx);
      p.Y = by1 + VXSatRound((p.Y - by1) * fy);
    }
    fPoly.SetPoints(std::move(pts));
    SelectionPaint();
    EndSelect();
    fDirty = true;
    SelectionPaint();
    return;
  }
  const bool cut = fSelOptions.contains(vxsoCutBorders);
  // The box that moves: the polygons', or the mask's for a selection that lives in the mask only.
  int x1, y1, x2, y2;
  if (!fPoly.Empty()) {
    x1 = fPoly.X1(), y1 = fPoly.Y1(), x2 = fPoly.X2(), y2 = fPoly.Y2();
  } else if (!fSelMask->IsEmpty()) {
    // The mask's box is inclusive; + 1 makes its far edges exclusive like the polygons'.
    x1 = fSelMask->X1(), y1 = fSelMask->Y1(), x2 = fSelMask->X2() + 1, y2 = fSelMask->Y2() + 1;
  } else {
    x1 = y1 = x2 = y2 = 0;
  }
  int64_t dx = MoveX, dy = MoveY;
  // True when the box, moved by (ox, oy), lies wholly off the bitmap.
  auto outside = [&](int64_t ox, int64_t oy) { return x1 + ox >= W || y1 + oy >= H || x2 + ox <= 0 || y2 + oy <= 0; };
  // Without cut borders the move is limited so the box stays inside: x1 = 5, MoveX = -20 gives dx
  // = -5. With cut borders only a move wholly off the bitmap is limited, and if the limited box is
  // still outside nothing moves.
  if (!cut || outside(dx, dy)) {
    if (x1 + dx < 0) dx = -x1;
    if (x2 + dx >= W) dx = int64_t(W) - x2;
    if (y1 + dy < 0) dy = -y1;
    if (y2 + dy >= H) dy = int64_t(H) - y2;
    if (outside(dx, dy)) dx = dy = 0;
  }
  // Clamping to ±W and ±H keeps the 64-bit offsets within int.
  const int mx = static_cast<int>(std::clamp<int64_t>(dx, -W, W)), my = static_cast<int>(std::clamp<int64_t>(dy, -H, H));
  // A rectangle is rebuilt from its translated polygon by EndSelect; any other shape shifts the
  // mask's pixels.
  if (fPoly.IsRectangle()) fSelMask->Empty();
  else fSelMask->TranslateBitmap(mx, my, cut);
  if (mx != 0 || my != 0) {
    fPoly.Translate(mx, my, W, H);
    fDirty = true;
    SelectionPaint();
  }
  EndSelect();
}

// ---- reading -------------------------------------------------------------------------------------

int TVantrixView::SelX1() { return SelectionGestureActive() ? fPoly.X1() : fSelMask->X1(); }
// During a selection gesture the polygons' box is read, otherwise the mask's.
int TVantrixView::SelY1() { return SelectionGestureActive() ? fPoly.Y1() : fSelMask->Y1(); }
// The polygon box's far edges are exclusive; - 1 makes them inclusive like the mask's.
int TVantrixView::SelX2() { return SelectionGestureActive() ? fPoly.X2() - 1 : fSelMask->X2(); }
int TVantrixView::SelY2() { return SelectionGestureActive() ? fPoly.Y2() - 1 : fSelMask->Y2(); }

TVXRectangle TVantrixView::SelectedRect() {
  if (!fBitmap || !fBitmapValid) return TVXRectangle{};
  // With no selection the whole bitmap counts as selected. A box from 10 to 19 gives a width of
  // 10.
  if (!fSelected) return TVXRectangle{0, 0, BitmapWidth(), BitmapHeight()};
  const int x1 = SelX1(), y1 = SelY1();
  return TVXRectangle{x1, y1, SelX2() - x1 + 1, SelY2() - y1 + 1};
}

TPoint TVantrixView::PolySel(int i) const {
  // An index out of range yields a default point rather than failing.
  if (i < 0 || i >= fPoly.PointsCount()) return TPoint{};
  return fPoly.Point(i);
}

const TPoint* TVantrixView::SelectionPolygon(int& Count) {
  Count = fPoly.PointsCount();
  // The pointer is the polygon's own storage; no points gives null.
  return Count > 0 ? fPoly.Points() : nullptr;
}

// ---- settings ------------------------------------------------------------------------------------

void TVantrixView::SetSelectionIntensity(int v) {
  fSelIntensity = v;
  // Only an 8-bit mask is rewritten; otherwise the new intensity applies to shapes drawn from now
  // on.
  if (!fSelected || fSelMask->Bitsperpixel() != 8 || fSelMask->IsEmpty()) return;
  for (int y = fSelMask->Y1(); y <= fSelMask->Y2(); ++y) {
    uint8_t* row = fSelMask->GetScanLine(y);
    if (!row) continue;
    for (int x = fSelMask->X1(); x <= fSelMask->X2(); ++x)
      if (row[x]) row[x] = static_cast<uint8_t>(v);
  }
  fDirty = true;
}

void TVantrixView::SetSelectionMaskDepth(int v) {
  // Only depths 1 and 8 are accepted; a change drops the selection, reallocates the mask and
  // resets the intensity to that depth's full value.
  if ((v != 1 && v != 8) || v == fSelMaskDepth) return;
  if (fSelected) Deselect();
  fSelMaskDepth = v;
  fSelMask->AllocateBits(fSelMask->Width(), fSelMask->Height(), v);
  SetSelectionIntensity(v == 1 ? 1 : 255);
}

void TVantrixView::SetSelectionOptions(TVXSelectionOptions v) {
  fSelOptions = v;
  fPoly.SetAnimated(v.contains(vxsoAnimated));
  fPoly.SetSizeable(v.contains(vxsoSizeable));
  fPoly.SetShowCenter(v.contains(vxsoShowCenter));
  fUpdateReason = vxurSelectionChanged;
  Update();
  UpdateAnimationTimer();
}

void TVantrixView::SetSelectionAspectRatio(double v) {
  if (v == fSelAspectRatio) return;
  fSelAspectRatio = v;
  TVXSelectionOptions o = fSelOptions;
  // A nonzero ratio turns sizing on, zero turns it off; SetSelectionOptions passes the flags on to
  // the polygons and updates.
  if (v != 0) o.insert(vxsoSizeable);
  else o.erase(vxsoSizeable);
  SetSelectionOptions(o);
}

void TVantrixView::SetVisibleSelection(bool v) {
  fVisibleSelection = v;
  ShowSelectionOutline(v);
  fUpdateReason = vxurSelectionChanged;
  Update();
}

void TVantrixView::SetSelColor1(TColor v) {
  fPoly.SetColor1(v);
  SelectionPaint();
}

void TVantrixView::SetSelColor2(TColor v) {
  fPoly.SetColor2(v);
  SelectionPaint();
}

void TVantrixView::SetSelectionGripStyle(TColor GripColor1, TColor GripColor2, TVXBrushStyle GripBrushStyle,
                                         int GripSize, bool ExtendedGrips, TVXGripShape Shape) {
  fGripColor1 = GripColor1;
  fGripColor2 = GripColor2;
  fGripBrushStyle = GripBrushStyle;
  // The grip size is at least 1.
  fGripSize = std::max(GripSize, 1);
  fExtendedGrips = ExtendedGrips;
  fGripShape = Shape;
  SelectionPaint();
}

// Brings the mask to the bitmap's size: a selection is kept (cut or extended with nothing), an
// empty mask is made anew.
void TVantrixView::SyncSelectionMaskSize() {
  const int W = BitmapWidth(), H = BitmapHeight();
  if (fSelMask->Width() == W && fSelMask->Height() == H && fSelMask->Bitsperpixel() == fSelMaskDepth) return;
  // A selection survives a size change by resizing the mask and measuring its box again; a depth
  // change, or no selection, allocates a new mask.
  if (fSelected && fSelMask->Bitsperpixel() == fSelMaskDepth) {
    fSelMask->Resize(W, H);
    fSelMask->SyncRect();
    if (fSelMask->IsEmpty()) {
      fSelected = false;
      fPoly.Clear();
    }
  } else {
    fSelMask->AllocateBits(W, H, fSelMaskDepth);
  }
}

// ---- the processing frame's undo of the selection -------------------------------------------------

bool TVantrixView::SaveUndoData(TVXUndoSource Source, TVXStream& Stream) {
  // Only the layers and the selection are handled; any other source returns false so the caller
  // knows nothing was written.
  if (Source == vxuObjectsAndLayers) {
    WriteLayersState(Stream);
    return true;
  }
  if (Source != vxuSelection) return false;
  SaveSelectionToStream(Stream);
  return true;
}

bool TVantrixView::LoadUndoData(TVXUndoSource Source, TVXStream& Stream) {
  if (Source == vxuObjectsAndLayers) return ReadLayersState(Stream);
  if (Source != vxuSelection) return false;
  return LoadSelectionFromStream(Stream, vxrsNone);
}

}  // namespace vx
