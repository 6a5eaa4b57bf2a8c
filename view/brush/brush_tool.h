#pragma once
// TVXBrushToolInteraction: the view's brush tool. The brush's properties and the painting itself
// are the engine's (brush_engine.h); this class is the glue to the view: it turns mouse events in
// client coordinates into strokes in bitmap coordinates, shows the stroke as a preview on the
// back buffer, invalidates only what a stroke changed, saves the undo step through the view's
// processing component, commits as the view's own change and keeps the view's zone cursor in the
// shape and size of the brush.
#include "view/brush/brush_engine.h"
#include "view/user_interaction.h"

namespace vx {

class TVXBrushToolInteraction : public TVXUserInteraction, public TVXBrushEngine {
public:
  using TVXUserInteraction::TVXUserInteraction;

  // ---- strokes in bitmap coordinates, answering client rectangles ---------------------------
  // The engine's operations, with the changed rectangle converted to client coordinates (all
  // zero when nothing changed).
  TRect StartPainting(int BmpX, int BmpY);
  TRect AddToPainting(int BmpX, int BmpY);
  TRect EndPainting();

  // ---- interaction ---------------------------------------------------------------------------
  void SetEnabled(bool Value) override;
  bool MouseDownExclusive(TVXMouseButton Button, TVXShiftState Shift, int X, int Y) override;
  bool MouseMoveExclusive(TVXShiftState Shift, int X, int Y, bool Captured) override;
  bool MouseUpExclusive(TVXMouseButton Button, TVXShiftState Shift, int X, int Y) override;
  void PaintBackBuffer() override;
  bool NeedBackBufferUpdate() override { return HasOverlay(); }
  void Cancel() override;
  void Reset() override;

  // The client rectangle that shows the bitmap rectangle R (exclusive edges; empty for an empty
  // R), through the current layer's mapping, cut to the client area.
  TRect ClientRect(const TRect& R) const;

protected:
  TVXBitmap* BrushTargetBitmap() override;
  TColor BrushBackground() override;
  void BrushSaveUndo(const std::string& Caption, int Operation) override;
  void BrushCommitBegin() override;
  void BrushCommitEnd(const TRect& Changed) override;
  void BrushCursorChanged() override;

private:
  // Draws the preview of the overlay into the part Clip (client coordinates) of the back buffer.
  void DrawPreview(const TRect& Clip);
};

}  // namespace vx
