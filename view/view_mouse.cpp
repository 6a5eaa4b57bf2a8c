// TVantrixView: the interaction set, the dispatch of mouse and key events to the interactions and
// to the view's own modes (selection drags, drag scrolling, click zoom, moving scroll), and the
// tools' place in the fixed interaction list.
#include <algorithm>

#include "base/math.h"
#include "view/brush/brush_tool.h"
#include "view/vantrix_view.h"

namespace vx {

namespace {
// A button whose enum value is n maps to bit n of the uint8_t masks fButtonsDown and
// fIgnoredButtons. A value of 8 or more would shift past the byte and cast to 0, so that button
// would never be recorded.
constexpr uint8_t ButtonBit(TVXMouseButton b) { return static_cast<uint8_t>(1u << b); }
}  // namespace

// ---- the fixed list ----------------------------------------------------------------------------

void TVantrixView::InitInteractionsAndSelection() {
  // The order of these calls fixes the dispatch order. Exclusive handlers are asked in this order
  // and the first that takes an event stops the rest, so the crop tool has first claim and the
  // button interaction has last.
  AddInteraction(std::make_unique<TVXCropToolInteraction>(this));
  AddInteraction(std::make_unique<TVXLayerCreationInteraction>(this));
  AddInteraction(std::make_unique<TVXLayerPointsInteraction>(this));
  AddInteraction(std::make_unique<TVXBrushToolInteraction>(this));
  AddInteraction(std::make_unique<TVXCloneToolInteraction>(this));
  AddInteraction(std::make_unique<TVXRotateToolInteraction>(this));
  AddInteraction(std::make_unique<TVXFillToolInteraction>(this));
  AddInteraction(std::make_unique<TVXButtonInteraction>(this));
  // Automatic cursors are on only when the view has an owner.
  fAutoCursors = Owner() != nullptr;
  // The selection mask is allocated at the bitmap's current width and height, with fSelMaskDepth
  // bits.
  fSelMask = std::make_unique<TVXMask>();
  fSelMask->AllocateBits(BitmapWidth(), BitmapHeight(), fSelMaskDepth);
}

// Scans the list in order and returns the first interaction whose dynamic type is T or derives
// from it, or nullptr if none matches. With one instance of each tool in the fixed list, that is
// the single instance.
template <class T>
T* TVantrixView::FindInteraction() const {
  for (const auto& i : fInteractions)
    if (auto* t = dynamic_cast<T*>(i.get())) return t;
  return nullptr;
}

TVXCropToolInteraction* TVantrixView::CropTool() const { return FindInteraction<TVXCropToolInteraction>(); }
TVXBrushToolInteraction* TVantrixView::BrushTool() const { return FindInteraction<TVXBrushToolInteraction>(); }
TVXCloneToolInteraction* TVantrixView::CloneTool() const { return FindInteraction<TVXCloneToolInteraction>(); }
TVXRotateToolInteraction* TVantrixView::RotateTool() const { return FindInteraction<TVXRotateToolInteraction>(); }
TVXFillToolInteraction* TVantrixView::FillTool() const { return FindInteraction<TVXFillToolInteraction>(); }
TVXLayerCreationInteraction* TVantrixView::LayerCreationTool() const {
  return FindInteraction<TVXLayerCreationInteraction>();
}
TVXLayerPointsInteraction* TVantrixView::LayerPointsTool() const { return FindInteraction<TVXLayerPointsInteraction>(); }

// Only enabled interactions that report CancelOnModeChange are cancelled; disabled ones keep
// whatever state they hold.
void TVantrixView::CancelTools() {
  for (size_t i = 0; i < fInteractions.size(); ++i) {
    TVXUserInteraction* it = fInteractions[i].get();
    if (it->Enabled() && it->CancelOnModeChange()) it->Cancel();
  }
}

// Every enabled interaction gets Enact, with no early stop. The result is true if at least one of
// them reported doing something.
bool TVantrixView::EnactCurrentTool() {
  bool any = false;
  for (size_t i = 0; i < fInteractions.size(); ++i) {
    TVXUserInteraction* it = fInteractions[i].get();
    if (it->Enabled() && it->Enact()) any = true;
  }
  return any;
}

void TVantrixView::UserInteractionEvent(TVXUserInteractionEvent Event, int Info) {
  if (OnUserInteraction) OnUserInteraction(this, Event, Info);
}

// Grows fMoveInvalidation to the bounding box of every rectangle added during one mouse move, and
// empty rectangles are skipped. For example, {0,0,10,10} then {20,5,30,15} gives {0,0,30,15}.
// HostMouseMove invalidates the result once at the end.
void TVantrixView::AddMouseMoveInvalidation(const TRect& r) {
  if (r.IsEmpty()) return;
  if (fMoveInvalidation.IsEmpty()) {
    fMoveInvalidation = r;
    return;
  }
  fMoveInvalidation = TRect{std::min(fMoveInvalidation.Left, r.Left), std::min(fMoveInvalidation.Top, r.Top),
                            std::max(fMoveInvalidation.Right, r.Right), std::max(fMoveInvalidation.Bottom, r.Bottom)};
}

// ---- the interaction set -----------------------------------------------------------------------

void TVantrixView::SetMouseInteractGeneral(TVXMouseInteract v) {
  // Setting the current value again returns here, so it neither cancels tools nor ends a gesture.
  if (v == fMouseInteract) return;
  CancelTools();
  // A gesture of the old mode ends where it is.
  fSelGesture = TSelGesture::None;
  fScrollDragging = false;
  RestoreZoneCursor();
  RestoreCursor();
  bool clearLayers = false;
  // The normalizer sees both the old and the new set, and it may ask through clearLayers for the
  // layer modes to be reset.
  fMouseInteract = VXNormalizeMouseInteract(fMouseInteract, v, clearLayers);
  if (clearLayers) fMouseInteractLayers = TVXMouseInteractLayers{};
  EnableInteractions();
  Update();
}

void TVantrixView::SetMouseInteractLayers(TVXMouseInteractLayers v) {
  if (v == fMouseInteractLayers) return;
  CancelTools();
  fMouseInteractLayers = v;
  EnableInteractions();
  Update();
}

// Switches each interaction on or off from the general and layer mode sets. Any tool that edits
// the image or creates layers clears an existing selection or polygon.
void TVantrixView::EnableInteractions() {
  const TVXMouseInteract& g = fMouseInteract;
  const TVXMouseInteractLayers& l = fMouseInteractLayers;
  TVXFillToolInteraction* fill = FillTool();
  if (fill) {
    // Colour fill wins over alpha fill, which wins over the colour picker. If none is set, the
    // fill tool keeps its previous mode.
    if (g.contains(miColorFill)) fill->SetMode(vxfmColorFill);
    else if (g.contains(miAlphaFill)) fill->SetMode(vxfmAlphaFill);
    else if (g.contains(miColorPicker)) fill->SetMode(vxfmColorPicker);
  }
  const bool layerCreation = g.contains(miMeasureRect) || g.contains(miMeasureEllipse) ||
                             l.contains(mlCreateImageLayers) || l.contains(mlCreateShapeLayers) ||
                             l.contains(mlCreateLineLayers) || l.contains(mlCreatePolylineLayers) ||
                             l.contains(mlCreateAngleLayers) || l.contains(mlCreateTextLayers);
  const bool layerPoints = g.contains(miMeasureLength) || g.contains(miMeasureAngle) ||
                           l.contains(mlClickCreateLineLayers) || l.contains(mlClickCreatePolylineLayers) ||
                           l.contains(mlDrawCreatePolylineLayers) || l.contains(mlClickCreateAngleLayers) ||
                           l.contains(mlEditLayerPoints);
  bool editing = false;  // a tool that edits the image or creates layers is on
  for (size_t i = 0; i < fInteractions.size(); ++i) {
    TVXUserInteraction* it = fInteractions[i].get();
    bool on = false, edits = false;
    if (dynamic_cast<TVXCropToolInteraction*>(it)) on = edits = g.contains(miCropTool);
    else if (dynamic_cast<TVXBrushToolInteraction*>(it)) on = edits = g.contains(miBrushTool);
    else if (dynamic_cast<TVXCloneToolInteraction*>(it)) on = edits = g.contains(miCloneTool);
    else if (dynamic_cast<TVXRotateToolInteraction*>(it)) on = edits = g.contains(miRotateTool);
    else if (it == fill) on = g.contains(miColorFill) || g.contains(miAlphaFill) || g.contains(miColorPicker);
    else if (dynamic_cast<TVXLayerCreationInteraction*>(it)) on = edits = layerCreation;
    else if (dynamic_cast<TVXLayerPointsInteraction*>(it)) on = edits = layerPoints;
    // SetEnabled is called only on a real change, so interactions already in the right state are
    // left alone.
    if (it->Enabled() != on) it->SetEnabled(on);
    editing = editing || edits;
  }
  if (editing && (fSelected || !fPoly.Empty())) Deselect();
}

// ---- helpers -----------------------------------------------------------------------------------

bool TVantrixView::ImageCanScroll() {
  int mx, my;
  GetMaxViewXY(mx, my);
  return mx > 0 || my > 0;
}

// The client point moved into the image's on-screen rectangle.
TPoint TVantrixView::ClampToImage(int x, int y) {
  // Limits the point to the image's on-screen range. With fX.Start 10 and fX.R 100, x is held in
  // 10..109. An R of 0 or less counts as 1, which collapses the range to Start.
  const int x0 = fX.Start, y0 = fY.Start;
  const int x1 = x0 + std::max(fX.R, 1) - 1, y1 = y0 + std::max(fY.R, 1) - 1;
  return TPoint{std::clamp(x, x0, std::max(x0, x1)), std::clamp(y, y0, std::max(y0, y1))};
}

// ---- mouse events ------------------------------------------------------------------------------

void TVantrixView::HostMouseDown(TVXMouseButton Button, TVXShiftState Shift, int X, int Y) {
  // What the window does with any press: capture the mouse, tell the application.
  const bool leftHeld = (fButtonsDown & ButtonBit(mbLeft)) != 0;
  // leftHeld was read before this line, so a left press does not count as being inside a left
  // drag.
  fButtonsDown |= ButtonBit(Button);
  if (fHost) fHost->SetCapture();
  fMousePos = TPoint{X, Y};
  fMouseInside = true;
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
  if (fHost && HasParent() && !fHost->Focused()) fHost->SetFocus();
  // A right press during a left drag is ignored, and so is its release.
  if (Button == mbRight && leftHeld) {
    // The bit makes the matching release return early in HostMouseUp. OnMouseDown has already been
    // told about the press.
    fIgnoredButtons |= ButtonBit(mbRight);
    return;
  }
  // While the mouse is down the picture follows it unfiltered.
  VXZoomFilterMouseDown(fZoomFilterState);
  fPressPos = TPoint{X, Y};
  fPressPosClamped = ClampToImage(X, Y);
  // The exclusive pass runs first. The first enabled interaction that claims the press keeps the
  // view's own modes from seeing it, but every enabled interaction still gets the plain MouseDown
  // below.
  bool taken = false;
  for (size_t i = 0; i < fInteractions.size() && !taken; ++i) {
    TVXUserInteraction* it = fInteractions[i].get();
    if (it->Enabled() && it->MouseDownExclusive(Button, Shift, X, Y)) taken = true;
  }
  if (!taken) ViewModesMouseDown(Button, Shift, X, Y);
  for (size_t i = 0; i < fInteractions.size(); ++i) {
    TVXUserInteraction* it = fInteractions[i].get();
    if (it->Enabled()) it->MouseDown(Button, Shift, X, Y);
  }
}

void TVantrixView::HostMouseMove(TVXShiftState Shift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
  const TPoint old = fMousePos;
  const bool wasInside = fMouseInside;
  fMousePos = TPoint{X, Y};
  fMouseInside = true;
  // The capture state is passed to the interactions, and it decides whether drag scrolling and
  // moving scroll act.
  const bool captured = fHost && fHost->HasCapture();
  // The area is reset before dispatch so that the handlers can add to it through
  // AddMouseMoveInvalidation. It is invalidated once, after all of them have run.
  fMoveInvalidation = TRect{};
  bool taken = false;
  for (size_t i = 0; i < fInteractions.size() && !taken; ++i) {
    TVXUserInteraction* it = fInteractions[i].get();
    if (it->Enabled() && it->MouseMoveExclusive(Shift, X, Y, captured)) taken = true;
  }
  if (!taken) ViewModesMouseMove(Shift, X, Y);
  for (size_t i = 0; i < fInteractions.size(); ++i) {
    TVXUserInteraction* it = fInteractions[i].get();
    if (it->Enabled()) it->MouseMove(Shift, X, Y, captured);
  }
  if (ZoneCursorActive()) {
    // The cursor's old place is repainted only if the mouse was inside the view before this move.
    if (wasInside) InvalidateZoneCursor(old);
    InvalidateZoneCursor(fMousePos);
  }
  // Moving scroll follows the mouse only while no button holds the capture.
  if (fMouseInteract.contains(miMovingScroll) && !captured) MovingScroll(X, Y);
  // The hit test converts through the current layer, so the selection mask is checked in that
  // layer's bitmap coordinates.
  if (OnMouseInSel && fSelected && fSelMask->IsPointInside(XScr2Bmp(X, true), YScr2Bmp(Y, true))) OnMouseInSel(this);
  if (!fMoveInvalidation.IsEmpty() && fHost) fHost->Invalidate(fMoveInvalidation);
  fMoveInvalidation = TRect{};
}

void TVantrixView::HostMouseUp(TVXMouseButton Button, TVXShiftState Shift, int X, int Y) {
  // Read before the bit is cleared. It tells whether this view saw the matching press.
  const bool seen = (fButtonsDown & ButtonBit(Button)) != 0;
  fButtonsDown &= static_cast<uint8_t>(~ButtonBit(Button));
  // The capture ends with the last button (a button released during a drag with another one
  // must not end that drag's capture).
  if (fButtonsDown == 0 && fHost) fHost->ReleaseCapture();
  fMousePos = TPoint{X, Y};
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
  // An ignored release still reaches OnMouseUp, then clears its bit and stops here.
  if (fIgnoredButtons & ButtonBit(Button)) {
    fIgnoredButtons &= static_cast<uint8_t>(~ButtonBit(Button));
    return;
  }
  // A release without a press on the view (pressed elsewhere) is not a click or a drag's end.
  if (!seen) return;
  bool taken = false;
  for (size_t i = 0; i < fInteractions.size() && !taken; ++i) {
    TVXUserInteraction* it = fInteractions[i].get();
    if (it->Enabled() && it->MouseUpExclusive(Button, Shift, X, Y)) taken = true;
  }
  if (!taken) ViewModesMouseUp(Button, Shift, X, Y);
  for (size_t i = 0; i < fInteractions.size(); ++i) {
    TVXUserInteraction* it = fInteractions[i].get();
    if (it->Enabled()) it->MouseUp(Button, Shift, X, Y);
  }
  // If the zoom filter held back filtering while the button was down, it reports so here and the
  // view redraws with filtering.
  if (VXZoomFilterMouseUp(fZoomFilterState)) Update();
}

void TVantrixView::HostDoubleClick(TVXShiftState, int X, int Y) {
  fMousePos = TPoint{X, Y};
  for (size_t i = 0; i < fInteractions.size(); ++i) {
    TVXUserInteraction* it = fInteractions[i].get();
    // The first enabled interaction that claims the double click ends the loop; the view's own
    // modes never see a double click.
    if (it->Enabled() && it->DoubleClickExclusive()) break;
  }
}

void TVantrixView::HostMouseLeave() {
  for (size_t i = 0; i < fInteractions.size(); ++i) {
    TVXUserInteraction* it = fInteractions[i].get();
    if (it->Enabled()) it->MouseLeave();
  }
  // The zone cursor goes with the mouse.
  if (fMouseInside && ZoneCursorActive()) InvalidateZoneCursor(fMousePos);
  fMouseInside = false;
}

void TVantrixView::HostKeyDown(int& Key, TVXShiftState Shift) {
  // Handlers get a copy, so nothing here changes the caller's Key.
  const int key = Key;
  for (size_t i = 0; i < fInteractions.size(); ++i) {
    TVXUserInteraction* it = fInteractions[i].get();
    if (it->Enabled()) it->VirtualKey(key, Shift, true);
  }
  if (OnVirtualKey) OnVirtualKey(this, key, Shift, true);
}

void TVantrixView::HostKeyUp(int& Key, TVXShiftState Shift) {
  const int key = Key;
  for (size_t i = 0; i < fInteractions.size(); ++i) {
    TVXUserInteraction* it = fInteractions[i].get();
    if (it->Enabled()) it->VirtualKey(key, Shift, false);
  }
  if (OnVirtualKey) OnVirtualKey(this, key, Shift, false);
}

// ---- the view's own modes ----------------------------------------------------------------------

void TVantrixView::ViewModesMouseDown(TVXMouseButton Button, TVXShiftState Shift, int X, int Y) {
  // The selection modes take precedence over scrolling. A scroll drag starts only with the left
  // button, and only when GetMaxViewXY allows some travel.
  if (fMouseInteract.contains(miSelect) || fMouseInteract.contains(miSelectCircle)) {
    SelectionMouseDown(Button, Shift, X, Y);
    return;
  }
  if (fMouseInteract.contains(miScroll) && Button == mbLeft && ImageCanScroll()) {
    fScrollDragging = true;
    fScrollStartX = fViewX;
    fScrollStartY = fViewY;
    SetTempCursor(kScrollCursor, true);
  }
}

void TVantrixView::ViewModesMouseMove(TVXShiftState Shift, int X, int Y) {
  if (fSelGesture != TSelGesture::None) {
    SelectionMouseMove(Shift, X, Y);
    return;
  }
  // The position is the start position less the mouse's travel times the rate. For example, a
  // start of 200, a press at X 50 and a move to X 80 with rate 1.5 gives 200 - 45 = 155.
  if (fScrollDragging && fHost && fHost->HasCapture())
    SetViewXY(VXSatTrunc(fScrollStartX - Trunc((double(X) - fPressPos.X) * fMouseScrollRate)),
              VXSatTrunc(fScrollStartY - Trunc((double(Y) - fPressPos.Y) * fMouseScrollRate)));
}

void TVantrixView::ViewModesMouseUp(TVXMouseButton Button, TVXShiftState Shift, int X, int Y) {
  // Only a release at exactly the press point counts as a click; a move of one pixel makes it a
  // drag.
  const bool click = X == fPressPos.X && Y == fPressPos.Y;
  if (fSelGesture != TSelGesture::None) SelectionMouseUp(Button, Shift, X, Y);
  if (fScrollDragging && Button == mbLeft) {
    if (!click)
      SetViewXY(VXSatTrunc(fScrollStartX - Trunc((double(X) - fPressPos.X) * fMouseScrollRate)),
                VXSatTrunc(fScrollStartY - Trunc((double(Y) - fPressPos.Y) * fMouseScrollRate)));
    fScrollDragging = false;
    // The hand goes whether the drag ended in a click or not.
    RestoreCursor();
  }
  // Click zoom also runs when a scroll drag ended without moving.
  if (fMouseInteract.contains(miZoom) && click) ClickZoom(Button, X, Y);
}

void TVantrixView::ClickZoom(TVXMouseButton Button, int X, int Y) {
  const double z = fX.Zoom;
  double nz;
  // The left button moves to the next larger preset below 100 %, or adds 100 from 100 % up. For
  // example, 40 goes to 50, 100 to 200, and 150 to 250.
  if (Button == mbLeft) {
    static constexpr double kUp[] = {2, 5, 10, 25, 33, 50, 75, 100};
    nz = z + 100;
    if (z < 100)
      for (double s : kUp)
        if (s > z) {
          nz = s;
          break;
        }
    if (OnZoomIn) OnZoomIn(this, nz);
  } else if (Button == mbRight) {
    static constexpr double kDown[] = {100, 75, 50, 33, 25, 10, 5, 2};
    nz = z - 100;
    // Below 200 % the right button moves to the next smaller preset, with 2 as the floor. For
    // example, 150 goes to 100, 60 to 50, and 2 stays 2. From 200 % up it subtracts 100, so 300
    // becomes 200.
    if (z < 200) {
      nz = 2;
      for (double s : kDown)
        if (s < z) {
          nz = s;
          break;
        }
    }
    if (OnZoomOut) OnZoomOut(this, nz);
  } else {
    return;
  }
  // The point under the mouse keeps its place, since Center is false.
  if (nz != fX.Zoom || nz != fY.Zoom) ZoomAt(X, Y, nz, false);
}

// Scrolls smoothly towards the part of the image that corresponds to the mouse's place in the
// view: the left edge shows the image's left, the right edge its right.
void TVantrixView::MovingScroll(int X, int Y) {
  const int cw = ClientWidth(), ch = ClientHeight();
  if (cw <= 0 || ch <= 0) return;
  int mx, my;
  GetMaxViewXY(mx, my);
  const double x = std::clamp(X, 0, cw - 1), y = std::clamp(Y, 0, ch - 1);
  // The fraction x/cw runs from 0 to just under 1. Shifting it by 0.02 and scaling by 1.05 lets
  // both edges reach the ends of the travel. With cw 500 and mx 1000, X 0 gives -21, X 250 gives
  // 504 and X 499 gives 1026, so values at the edges fall slightly outside 0..mx.
  SetViewXYSmooth(VXSatTrunc((x / cw - 0.02) * 1.05 * mx), VXSatTrunc((y / ch - 0.02) * 1.05 * my));
}

}  // namespace vx
