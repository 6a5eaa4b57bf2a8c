// TVXBrushToolInteraction: mouse handling, preview on the back buffer, invalidation, undo, commit
// and zone cursor of the view's brush tool.
#include "view/brush/brush_tool.h"

#include <algorithm>
#include <vector>

#include "proc/vantrix_proc.h"
#include "view/vantrix_view.h"

namespace vx {

// ---- coordinates ----------------------------------------------------------------------------------

TRect TVXBrushToolInteraction::ClientRect(const TRect& R) const {
  TVantrixView* v = GetParent();
  if (!v || R.IsEmpty()) return TRect{};
  // Zoomed out, several bitmap columns share a screen column, so the last column's screen
  // column (plus one) may lie beyond the first screen column of R.Right; zoomed in, R.Right's
  // first screen column is the end of the last column's run.
  const int l = v->XBmp2Scr(R.Left, true), t = v->YBmp2Scr(R.Top, true);
  const int r = std::max(v->XBmp2Scr(R.Right, true), v->XBmp2Scr(R.Right - 1, true) + 1);
  const int b = std::max(v->YBmp2Scr(R.Bottom, true), v->YBmp2Scr(R.Bottom - 1, true) + 1);
  return IntersectRect(TRect{l, t, r, b}, TRect{0, 0, v->ClientWidth(), v->ClientHeight()});
}

// ---- strokes -----------------------------------------------------------------------------------

TRect TVXBrushToolInteraction::StartPainting(int BmpX, int BmpY) {
  const TRect r = ClientRect(TVXBrushEngine::StartPainting(BmpX, BmpY));
  if (HasOverlay() && GetParent() && GetParent()->Host()) GetParent()->Host()->Invalidate(r);
  return r;
}

TRect TVXBrushToolInteraction::AddToPainting(int BmpX, int BmpY) {
  const TRect r = ClientRect(TVXBrushEngine::AddToPainting(BmpX, BmpY));
  if (HasOverlay() && GetParent() && GetParent()->Host()) GetParent()->Host()->Invalidate(r);
  return r;
}

TRect TVXBrushToolInteraction::EndPainting() { return ClientRect(TVXBrushEngine::EndPainting()); }

// ---- interaction --------------------------------------------------------------------------------

void TVXBrushToolInteraction::SetEnabled(bool Value) {
  if (Value == Enabled()) return;
  TVXUserInteraction::SetEnabled(Value);
  const TRect r = ClientRect(CancelPainting());
  if (!r.IsEmpty() && GetParent()) GetParent()->UpdateRect(r);
  TVantrixView* v = GetParent();
  if (!v || !v->AutoCursors()) return;
  if (Value) BrushCursorChanged();
  else v->RestoreZoneCursor();
}

bool TVXBrushToolInteraction::MouseDownExclusive(TVXMouseButton Button, TVXShiftState Shift, int X, int Y) {
  TVantrixView* v = GetParent();
  if (Button != mbLeft || !v) return false;
  const int bx = v->XScr2Bmp(X, true), by = v->YScr2Bmp(Y, true);
  const bool snap = Shift.contains(ssShift) || v->ShiftKeyLock.contains(vxssShift_MoveSnapping);
  const TRect r = Press(bx, by, snap);
  if (r.IsEmpty()) return false;
  Notify(vxiPaintStart);
  if (HasOverlay() && v->Host()) v->Host()->Invalidate(ClientRect(r));
  return true;
}

bool TVXBrushToolInteraction::MouseMoveExclusive(TVXShiftState /*Shift*/, int X, int Y, bool Captured) {
  TVantrixView* v = GetParent();
  if (!Captured || !v) return false;
  bool painted = false;
  const TRect r = Move(v->XScr2Bmp(X, true), v->YScr2Bmp(Y, true), painted);
  if (!painted) return false;
  if (BrushFill() == vxbfSmartEraser) {
    // The smart eraser works on the image itself.
    v->Update();
  } else if (HasOverlay()) {
    v->AddMouseMoveInvalidation(ClientRect(r));
    Notify(vxiPainting);
  }
  return true;
}

bool TVXBrushToolInteraction::MouseUpExclusive(TVXMouseButton /*Button*/, TVXShiftState /*Shift*/, int /*X*/,
                                               int /*Y*/) {
  if (!Pressed() && !Painting()) return false;
  const TRect r = Release();
  if (r.IsEmpty()) return false;
  Notify(vxiPaintEnd);
  return true;
}

void TVXBrushToolInteraction::Cancel() {
  const TRect r = ClientRect(CancelPainting());
  // The back buffer still shows the preview there: render it again from the image.
  if (!r.IsEmpty() && GetParent()) GetParent()->UpdateRect(r);
  Notify(vxiPaintCanceled);
}

void TVXBrushToolInteraction::Reset() {
  if (HasOverlay()) Cancel();
}

// ---- preview ------------------------------------------------------------------------------------

void TVXBrushToolInteraction::PaintBackBuffer() {
  TVantrixView* v = GetParent();
  if (!v || !HasOverlay()) return;
  const TRect clip = v->BackBufferRenderedRect();
  if (!clip.IsEmpty()) DrawPreview(clip);
}

namespace {

// The client positions First..Last (inclusive) whose bitmap position lies in [Lo, Hi), as a
// table of positions relative to Lo. Map is monotonic, so they form one run.
template <class F>
bool RunInside(int From, int To, int Lo, int Hi, F&& Map, int& First, std::vector<int32_t>& Table) {
  Table.clear();
  First = 0;
  for (int p = From; p < To; ++p) {
    const int b = Map(p);
    if (b < Lo) continue;
    if (b >= Hi) break;
    if (Table.empty()) First = p;
    Table.push_back(b - Lo);
  }
  return !Table.empty();
}

}  // namespace

void TVXBrushToolInteraction::DrawPreview(const TRect& Clip) {
  TVantrixView* v = GetParent();
  TVXBitmap& buffer = v->BackBuffer();
  const TVantrixView::TRenderGeometry g = v->RenderGeometry();
  // Only screen pixels that show the image can show the stroke.
  TRect C = IntersectRect(Clip, TRect{g.xDst, g.yDst, g.xDst + g.dxDst, g.yDst + g.dyDst});
  C = IntersectRect(C, TRect{0, 0, buffer.Width(), buffer.Height()});
  if (C.IsEmpty()) return;
  const TRect B{v->XScr2Bmp(C.Left, true), v->YScr2Bmp(C.Top, true), v->XScr2Bmp(C.Right - 1, true) + 1,
                v->YScr2Bmp(C.Bottom - 1, true) + 1};
  TVXBrushPreview p;
  if (!GetPreview(B, p)) return;
  // Each screen pixel shows the stroke pixel at the bitmap position the view maps it to, the
  // same one the image is drawn from there.
  int x0, y0;
  std::vector<int32_t> xs, ys;
  if (!RunInside(C.Left, C.Right, p.Rect.Left, p.Rect.Right, [v](int x) { return v->XScr2Bmp(x, true); }, x0, xs) ||
      !RunInside(C.Top, C.Bottom, p.Rect.Top, p.Rect.Bottom, [v](int y) { return v->YScr2Bmp(y, true); }, y0, ys))
    return;
  TVXCoordTable xt, yt;
  xt.Data = xs.data();
  xt.Length = static_cast<int32_t>(xs.size());
  yt.Data = ys.data();
  yt.Length = static_cast<int32_t>(ys.size());
  p.Bitmap.RenderToTVXBitmap(buffer, &xt, &yt, nullptr, x0, y0, xt.Length, yt.Length, 0, 0, p.Bitmap.Width(),
                             p.Bitmap.Height(), true, false, p.Transparency, rfNone, true, p.Operation, 1.0);
}

// ---- hooks ------------------------------------------------------------------------------------

TVXBitmap* TVXBrushToolInteraction::BrushTargetBitmap() {
  TVantrixView* v = GetParent();
  if (!v) return TVXBrushEngine::BrushTargetBitmap();
  TVXBitmap* b = v->VXBitmap();
  return v->VXBitmapValid() ? b : nullptr;
}

TColor TVXBrushToolInteraction::BrushBackground() {
  return GetParent() ? GetParent()->Background() : TVXBrushEngine::BrushBackground();
}

void TVXBrushToolInteraction::BrushSaveUndo(const std::string& Caption, int Operation) {
  TVXBrushEngine::BrushSaveUndo(Caption, Operation);
  TVantrixView* v = GetParent();
  if (!v) return;
  TVantrixProc* proc = v->Proc();
  if (proc && proc->AutoUndo()) proc->SaveUndo(Caption, vxuImage, true, Operation);
}

void TVXBrushToolInteraction::BrushCommitBegin() { fOwnChanges = true; }

void TVXBrushToolInteraction::BrushCommitEnd(const TRect& /*Changed*/) {
  TVantrixView* v = GetParent();
  // The mark is cleared whatever the view's handlers do.
  struct TClear {
    bool& f;
    ~TClear() { f = false; }
  } clear{fOwnChanges};
  if (!v) return;
  v->Update();
  v->ImageChange(2);
}

void TVXBrushToolInteraction::BrushCursorChanged() {
  TVantrixView* v = GetParent();
  if (!v || !v->AutoCursors() || !Enabled()) return;
  const TPoint s = ZoneCursorSize();
  v->ShowZoneCursor(ZoneCursorShape(), s.X, s.Y);
}

}  // namespace vx
