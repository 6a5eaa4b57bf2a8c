#pragma once
// Enumerations, small records and event types of the image view.
#include <cstdint>
#include <functional>

#include "base/object.h"
#include "base/set.h"
#include "base/types.h"

namespace vx {

class TVXBitmap;
class TVXCanvas;

// Why a view is updated; read by the paint pipeline and reset when an update ends.
enum TVXUpdateReason : uint8_t {
  vxurDefault, vxurScrolled, vxurZoomed, vxurSelectionChanged, vxurComponentStuffChanged, vxurImageEdited, vxurIO
};

enum TVXBackgroundStyle : uint8_t {
  vxbsSolid, vxbsHorizontal, vxbsVertical, vxbsFDiagonal, vxbsBDiagonal, vxbsCross, vxbsDiagCross,
  vxbsChessboard, vxbsDiagonals, vxbsCropped, vxbsCropShadow, vxbsGradient, vxbsSoftShadow, vxbsPhotoLike,
  vxbsBlurredImage
};

enum TVXWallpaperStyle : uint8_t { vxwoNormal, vxwoStretch, vxwoTile };

enum TVXBorderStyle : uint8_t { bsNone, bsSingle };

// Which scroll bars may appear.
enum TVXScrollStyle : uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

enum TVXDisplayOption : uint8_t { vxdoDisableAutoFitWhenZoom, vxdoMaintainAROnZoomSelect, vxdoPaintWhenOffScreen };
using TVXDisplayOptions = TVXSet<TVXDisplayOption, uint8_t>;

// Modifier keys that can be locked on in software, as if held.
enum TVXShiftKeyLockItem : uint8_t {
  vxssShift_AddToSel, vxssCtrl_SubFromSel, vxssAlt_MaintainAR, vxssShift_MoveSnapping, vxssAlt_InvertWheel
};
using TVXShiftKeyLock = TVXSet<TVXShiftKeyLockItem, uint8_t>;

struct TVXScrollBarParams {
  int32_t LineStep = -1;  // -1: one zoomed bitmap pixel
  int32_t PageStep = -1;  // -1: the view's size
  bool Tracking = true;   // follow the thumb while it is dragged
};

enum TVXMouseWheelAction : uint8_t { vxmwNone, vxmwVScroll, vxmwZoom, vxmwNavigate, vxmwZoomView };
enum TVXMouseWheelVariation : uint8_t { vxmwAbsolute, vxmwPercentage };
enum TVXMouseWheelZoomPosition : uint8_t { vxmwCenter, vxmwMouse };

struct TVXMouseWheelParams {
  bool InvertDirection = false;
  TVXMouseWheelAction Action = vxmwZoom;
  TVXMouseWheelVariation Variation = vxmwPercentage;
  int32_t Value = 8;
  TVXMouseWheelZoomPosition ZoomPosition = vxmwCenter;
};

enum TVXSmoothTask : uint8_t { vxstScroll, vxstZoom };

// Change: 0 horizontal position, 1 vertical position, 2 zoom; the handler may change Value.
using TVXViewChangingEvent = std::function<void(TVXObject* Sender, int Change, double& Value)>;
// Change: 0 the position changed, 1 the zoom changed.
using TVXViewChangeEvent = std::function<void(TVXObject* Sender, int Change)>;
using TVXZoomEvent = std::function<void(TVXObject* Sender, double& NewZoom)>;
using TVXSmoothTaskEvent = std::function<void(TVXObject* Sender, TVXSmoothTask Task)>;
using TVXDrawBackgroundEvent =
    std::function<void(TVXObject* Sender, TVXCanvas& ACanvas, bool& Handled, const TRect& ARect)>;
using TVXDrawCanvasEvent = std::function<void(TVXObject* Sender, TVXCanvas& ACanvas, const TRect& ARect)>;
using TVXDrawLayerEvent = std::function<void(TVXObject* Sender, TVXBitmap& ABitmap, int LayerIndex)>;
using TVXImageChangeExEvent = std::function<void(TVXObject* Sender, int ChangeSource)>;
using TVXNavigateEvent = std::function<void(TVXObject* Sender, int Direction)>;

// Outline of a brush stamp and of the view's zone cursor; vxcsDefault paints an ellipse.
enum TVXCursorShape : uint8_t { vxcsDefault, vxcsCircle, vxcsRectangle, vxcsRoundRect };

// ---- layers ----
enum TVXLayerKind : uint8_t { vxlkImage, vxlkShape, vxlkLine, vxlkPolyline, vxlkText, vxlkAngle };
constexpr int VXLayerKindCount = 6;

// Layer options of a view (bit n for element n).
enum TVXLayerOption : uint8_t {
  loAllowMultiSelect, loAutoSelectMask, loAutoUndoChangesByUser, loAutoUndoChangesByCode, loAutoPromptForImage,
  loAutoFixBorders, loAutoFixRotation, loDynamicCanvas, loKeyboardShortcuts, loDisableTextEditOnDblClick,
  loPreventOutOfBounds, loPropsOnDblClick, loResizeOnRotate, loDragSelection, loProtectBackground,
  loSwapBackgroundProps, loAutoTextEditing, loStampMode, loShowRichTextToolbar, loAllowReturnsInRichText,
  loShowRotationGrip
};
using TVXLayerOptions = TVXSet<TVXLayerOption, uint32_t>;
// loAllowMultiSelect, loAutoUndoChangesByUser, loAutoPromptForImage, loAutoFixBorders,
// loKeyboardShortcuts, loResizeOnRotate, loDragSelection, loSwapBackgroundProps,
// loShowRichTextToolbar, loAllowReturnsInRichText, loShowRotationGrip: changes made by code save
// no undo unless loAutoUndoChangesByCode is added.
constexpr uint32_t kDefaultLayerOptions = 1880373;

// A layer was inserted at Position; Kind is the kind of the current layer.
using TVXNewLayerEvent = std::function<void(TVXObject* Sender, int Position, TVXLayerKind Kind)>;
// The view's layer event: Event 10 a layer was deselected by the user, 24 it is about to be
// removed, 25 removal ended.
using TVXLayerNotifyEvent = std::function<void(TVXObject* Sender, int LayerIndex, int Event)>;

}  // namespace vx
