#pragma once
// The mouse interaction framework of the image view: the sets of mouse modes a view reacts to,
// and TVXUserInteraction, the base of the view's mouse tools. The view owns a fixed list of
// interactions and dispatches mouse, key and paint events to each enabled one in list order: an
// interaction may claim a press, move or release exclusively (hiding it from the interactions
// after it and from the view's own modes), and every enabled interaction sees the non-exclusive
// form of each event afterwards.
#include <cstdint>
#include <functional>

#include "base/object.h"
#include "base/set.h"
#include "base/types.h"
#include "platform/control_host.h"
#include "view/view_types.h"

namespace vx {

class TVantrixView;

// ---- interaction sets ------------------------------------------------------------------------

// Mouse modes of a view; item n is bit n of TVXMouseInteract.
enum TVXMouseInteractItems : uint8_t {
  miZoom,              // click to zoom (view)
  miScroll,            // drag to scroll (view)
  miMovingScroll,      // scroll by the mouse position (view)
  miSelect,            // rectangle selection (view)
  miSelectPolygon,     // polygon selection (view)
  miSelectCircle,      // ellipse selection (view)
  miSelectZoom,        // zoom to a dragged rectangle (view)
  miSelectMagicWand,   // (view)
  miSelectLasso,       // (view)
  miSelectChromaKey,   // (view)
  miCropTool,          // crop tool interaction
  miBrushTool,         // brush tool interaction
  miCloneTool,         // clone tool interaction
  miRotateTool,        // rotate tool interaction
  miColorFill,         // fill tool interaction, colour fill mode
  miAlphaFill,         // fill tool interaction, alpha fill mode
  miMeasureLength,     // layer-points interaction
  miMeasureRect,       // layer-creation interaction
  miMeasureEllipse,    // layer-creation interaction
  miMeasureAngle,      // layer-points interaction
  miColorPicker        // fill tool interaction, colour picker mode
};
using TVXMouseInteract = TVXSet<TVXMouseInteractItems, uint32_t>;

enum TVXMouseInteractLayerItems : uint8_t {
  mlMoveLayers, mlResizeLayers, mlRotateLayers, mlCreateImageLayers, mlCreateShapeLayers, mlCreateLineLayers,
  mlCreatePolylineLayers, mlCreateAngleLayers, mlCreateTextLayers, mlClickCreateLineLayers,
  mlClickCreatePolylineLayers, mlDrawCreatePolylineLayers, mlClickCreateAngleLayers, mlEditLayerPoints
};
using TVXMouseInteractLayers = TVXSet<TVXMouseInteractLayerItems, uint16_t>;

// Normalises a requested interaction set against the previous one: at most one exclusive mode
// (miScroll and the items from miSelect on) survives, the newly added one winning, together with
// miZoom and miMovingScroll where they can go with it. Bits above miColorPicker pass unchanged.
// ClearLayers tells whether the layer modes must be emptied.
TVXMouseInteract VXNormalizeMouseInteract(TVXMouseInteract Old, TVXMouseInteract New, bool& ClearLayers);

// ---- notifications ---------------------------------------------------------------------------

enum TVXUserInteractionEvent : uint8_t {
  vxiCropCreating, vxiCropSizing, vxiCropMoving, vxiCropRotating, vxiCropEnacted, vxiCropCanceled,
  vxiPaintStart, vxiPainting, vxiPaintEnd, vxiPaintCanceled,
  vxiCloneStart, vxiCloning, vxiCloneEnd, vxiCloneCanceled,
  vxiRotateStart, vxiRotating, vxiRotateEnd, vxiFlipped, vxiRotateCanceled,
  vxiLayerCreateStart, vxiLayerCreating, vxiLayerCreateEnacted, vxiLayerCreateCanceled,
  vxiLayerPointsStart, vxiLayerPointAdded, vxiLayerPointMoving, vxiLayerPointRemoved, vxiLayerPointsCreated,
  vxiLayerPointsEdited, vxiLayerPointsCanceled,
  vxiMeasuringLength, vxiMeasuringArea, vxiColorFill, vxiAlphaFill, vxiColorPickerHover, vxiColorPickerClick
};

using TVXUserInteractionNotify = std::function<void(TVXObject* Sender, TVXUserInteractionEvent Event, int Info)>;
// KeyData carries the modifier keys held with the key.
using TVXVirtualKeyEvent = std::function<void(TVXObject* Sender, int VirtualKey, TVXShiftState KeyData, bool KeyDown)>;
using TVXSetCursorEvent = std::function<void(TVXObject* Sender, TVXCursor& Cursor)>;

// ---- the base class --------------------------------------------------------------------------

class TVXUserInteraction : public TVXObject {
public:
  explicit TVXUserInteraction(TVantrixView* Parent) : fParent(Parent) {}

  TVantrixView* GetParent() const { return fParent; }
  bool Enabled() const { return fEnabled; }
  // The interaction is cancelled when the view's interaction set changes.
  bool CancelOnModeChange() const { return fCancelOnModeChange; }

  virtual void SetEnabled(bool Value) { fEnabled = Value; }

  // X and Y are client coordinates. An exclusive handler that returns true takes the event:
  // later interactions and the view's own modes do not see it.
  virtual bool MouseDownExclusive(TVXMouseButton /*Button*/, TVXShiftState /*Shift*/, int /*X*/, int /*Y*/) {
    return false;
  }
  virtual void MouseDown(TVXMouseButton /*Button*/, TVXShiftState /*Shift*/, int /*X*/, int /*Y*/) {}
  // Captured: the view holds the mouse capture (between a press on it and the release).
  virtual bool MouseMoveExclusive(TVXShiftState /*Shift*/, int /*X*/, int /*Y*/, bool /*Captured*/) { return false; }
  virtual void MouseMove(TVXShiftState /*Shift*/, int /*X*/, int /*Y*/, bool /*Captured*/) {}
  virtual bool MouseUpExclusive(TVXMouseButton /*Button*/, TVXShiftState /*Shift*/, int /*X*/, int /*Y*/) {
    return false;
  }
  virtual void MouseUp(TVXMouseButton /*Button*/, TVXShiftState /*Shift*/, int /*X*/, int /*Y*/) {}
  virtual void MouseLeave() {}
  virtual void VirtualKey(int /*VKey*/, TVXShiftState /*KeyData*/, bool /*KeyDown*/) {}
  virtual bool DoubleClickExclusive() { return false; }
  // Draws into the view's back buffer before it is presented.
  virtual void PaintBackBuffer() {}
  // Draws onto the window (the host's screen) after the back buffer was presented in UpdateRect.
  virtual void PaintRect(const TRect& /*UpdateRect*/) {}
  // True when the back buffer must be rendered again before the next paint.
  virtual bool NeedBackBufferUpdate() { return false; }
  // Whether the layer at idx needs its box drawn while this interaction works.
  virtual bool NeedLayerBox(int /*idx*/) { return false; }
  // The view's image changed: forget state that referred to the old image, unless the change
  // is the interaction's own.
  virtual void ImageChanged() {
    if (!fOwnChanges) Reset();
  }
  // Completes the pending work (a crop, a rotation ...); true when something was done.
  virtual bool Enact() { return false; }
  virtual void Cancel() {}
  virtual void Reset() {}

  // Shows Value as the view's cursor until RestoreCursor (not the screen cursor).
  void SetTempCursor(TVXCursor Value);
  void RestoreCursor();
  // Raises the view's OnUserInteraction(view, Event, Info).
  void Notify(TVXUserInteractionEvent Event, int Info = 0);

protected:
  // While true, image changes the interaction makes itself do not reset it.
  bool fOwnChanges = false;
  bool fCancelOnModeChange = false;

private:
  TVantrixView* fParent;
  bool fEnabled = false;
};

// ---- the tools of the fixed list that are not built yet ---------------------------------------
// They take their place in the list and follow the enable rules of the interaction set, but
// claim no event and draw nothing.

class TVXCropToolInteraction : public TVXUserInteraction {
public:
  using TVXUserInteraction::TVXUserInteraction;
};

// Creates layers (and the rectangle and ellipse measures) by dragging.
class TVXLayerCreationInteraction : public TVXUserInteraction {
public:
  using TVXUserInteraction::TVXUserInteraction;
};

// Adds and edits the points of line, polyline and angle layers (and the length and angle measures).
class TVXLayerPointsInteraction : public TVXUserInteraction {
public:
  using TVXUserInteraction::TVXUserInteraction;
};

class TVXCloneToolInteraction : public TVXUserInteraction {
public:
  using TVXUserInteraction::TVXUserInteraction;
};

class TVXRotateToolInteraction : public TVXUserInteraction {
public:
  using TVXUserInteraction::TVXUserInteraction;
};

enum TVXFillToolMode : uint8_t { vxfmColorFill, vxfmAlphaFill, vxfmColorPicker };

class TVXFillToolInteraction : public TVXUserInteraction {
public:
  using TVXUserInteraction::TVXUserInteraction;
  TVXFillToolMode Mode() const { return fMode; }
  void SetMode(TVXFillToolMode v) { fMode = v; }

private:
  TVXFillToolMode fMode = vxfmColorFill;
};

// The navigation buttons shown over the view when ShowButtons is set.
class TVXButtonInteraction : public TVXUserInteraction {
public:
  using TVXUserInteraction::TVXUserInteraction;
};

}  // namespace vx
