// TVantrixView: the mouse wheel and resizing (the other mouse events: view_mouse.cpp).
#include <algorithm>

#include "base/math.h"
#include "view/vantrix_view.h"

namespace vx {

bool TVantrixView::HostMouseWheel(TVXShiftState Shift, int WheelDelta, int X, int Y) {
  const bool ctrl = Shift.contains(ssCtrl);
  // Ctrl selects the alternate parameters only when their action is not vxmwNone.
  const TVXMouseWheelParams& p = ctrl && fMouseWheelParamsAlt.Action != vxmwNone ? fMouseWheelParamsAlt : fMouseWheelParams;
  // Turning the wheel away from the user goes back (-1), towards the user forward (+1).
  int d = WheelDelta > 0 ? -1 : 1;
  if (p.InvertDirection) d = -d;
  switch (p.Action) {
    case vxmwNone: return false;
    case vxmwVScroll: {
      // Horizontal scrolling comes from Ctrl when both parameter sets scroll; Alt or the
      // vxssAlt_InvertWheel lock flips it.
      bool horizontal = fMouseWheelParams.Action == vxmwVScroll && fMouseWheelParamsAlt.Action == vxmwVScroll && ctrl;
      if (Shift.contains(ssAlt) || fShiftKeyLock.contains(vxssAlt_InvertWheel)) horizontal = !horizontal;
      int mx, my;
      GetMaxViewXY(mx, my);
      // Scrolling is horizontal also when only the horizontal extent can scroll.
      if (horizontal || (mx > 0 && my == 0)) {
        // Absolute: Value steps of one zoomed pixel, at least 1. Value 8 at zoom 300 gives 24.
        // Percentage: Value percent of the view width, at least 1 pixel; 8 of 500 gives 40. The
        // sum is clamped to int32.
        const int64_t step = p.Variation == vxmwAbsolute
                                 ? int64_t(p.Value) * d * std::max<int64_t>(Trunc(fX.Zoom / 100.0), 1)
                                 : d * std::max<int64_t>(Round(double(ViewWidth()) * p.Value / 100.0), 1);
        SetViewX(static_cast<int>(std::clamp<int64_t>(fViewX + step, INT32_MIN, INT32_MAX)));
      } else {
        const int64_t step = p.Variation == vxmwAbsolute
                                 ? int64_t(p.Value) * d * std::max<int64_t>(Trunc(fY.Zoom / 100.0), 1)
                                 : d * std::max<int64_t>(Round(double(ViewHeight()) * p.Value / 100.0), 1);
        SetViewY(static_cast<int>(std::clamp<int64_t>(fViewY + step, INT32_MIN, INT32_MAX)));
      }
      return true;
    }
    case vxmwZoom:
    case vxmwZoomView: {
      // Absolute adds Value percentage points. Percentage adds Value percent of the current zoom,
      // at least 1: zoom 200 with Value 8 gives 184 or 216.
      double z = p.Variation == vxmwAbsolute
                     ? fX.Zoom + double(p.Value) * d
                     : fX.Zoom + d * double(std::max<int64_t>(Round(p.Value * fX.Zoom / 100.0), 1));
      // The handlers get z by reference and may change the target zoom.
      if (z > fX.Zoom && OnZoomIn) OnZoomIn(this, z);
      else if (z < fX.Zoom && OnZoomOut) OnZoomOut(this, z);
      // vxmwMouse zooms around the mouse point; otherwise SetZoom is used.
      if (p.ZoomPosition == vxmwMouse) ZoomAt(X, Y, z, false);
      else SetZoom(z);
      return true;
    }
    case vxmwNavigate:
      // Stepping through layers or the frames of a multi-frame file needs those features; the
      // application's navigation handler gets the direction.
      if (OnNavigatorButtonClick) OnNavigatorButtonClick(this, d);
      return true;
  }
  return false;
}

void TVantrixView::HostResized() {
  // A resize reported during an update is ignored, so Update does not re-enter itself.
  if (fInsideUpdate) return;
  fBlurredNeeded = true;
  fUpdateReason = vxurComponentStuffChanged;
  Update();
}

}  // namespace vx
