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
  const bool snap = Shift.contains(ssShift) || v->ShiftKeyLock().contains(vxssShift_MoveSnapping);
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

void TVXBrushToolInteraction::DrawPreview(const TRect& Clip) {
  TVantrixView* v = GetParent();
  TVXBitmap& buffer = v->BackBuffer();
  TVXBitmap* image = BrushTargetBitmap();
  if (!image || image->IsEmpty()) return;
  const TVantrixView::TRenderGeometry g = v->RenderGeometry();
  // Only screen pixels that show the image, and there the part the stroke reaches.
  TRect C = IntersectRect(Clip, TRect{g.xDst, g.yDst, g.xDst + g.dxDst, g.yDst + g.dyDst});
  C = IntersectRect(C, TRect{0, 0, buffer.Width(), buffer.Height()});
  C = IntersectRect(C, ClientRect(IntersectRect(OverlayRect(), TRect{0, 0, image->Width(), image->Height()})));
  if (C.IsEmpty()) return;
  // Each screen pixel shows the stroke pixel at the bitmap position the view maps it to, the same
  // one the image is drawn from there: the preview is sampled at those positions and drawn 1:1.
  std::vector<int32_t> xs(static_cast<size_t>(C.Width())), ys(static_cast<size_t>(C.Height()));
  for (int x = C.Left; x < C.Right; ++x) xs[static_cast<size_t>(x - C.Left)] = v->XScr2Bmp(x, true);
  for (int y = C.Top; y < C.Bottom; ++y) ys[static_cast<size_t>(y - C.Top)] = v->YScr2Bmp(y, true);
  TVXBrushPreview p;
  if (!GetPreviewAt(xs.data(), C.Width(), ys.data(), C.Height(), p)) return;
  p.Bitmap.RenderToTVXBitmap(buffer, nullptr, nullptr, nullptr, C.Left, C.Top, C.Width(), C.Height(), 0, 0, C.Width(),
                             C.Height(), true, false, p.Transparency, rfNone, true, p.Operation, 1.0);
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
