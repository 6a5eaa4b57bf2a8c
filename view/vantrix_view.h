#pragma once
// TVantrixView: the control that shows one image, scaled by a zoom, inside the client area of the
// window it is hosted in (IVXControlHost). It keeps the geometry of what is shown (zoom, scroll
// position, automatic fitting, scroll bars, the mapping between client and bitmap coordinates),
// renders background and image into a back buffer the size of the client area and presents that
// buffer to the window. Its image lives in layer 0 of its layer list.
//
// The implementation is split by topic: view_core.cpp (life cycle, host, components, messages,
// image changes), view_geometry.cpp (zoom, layout, tables, conversions) over the per-axis mapping
// of view_axis.cpp, view_fit.cpp (automatic fit and the fit and zoom-step commands),
// view_scroll.cpp (scroll position, scroll bars, smooth tasks, timers), view_wheel.cpp (mouse
// wheel), view_paint.cpp (update, locks, paint, back buffer), view_background.cpp (background
// styles and wallpaper). The layers are in view/layers/: layer.cpp and layer_props.cpp (the
// layer base and its properties by name), layer_kinds.cpp, image_layer.cpp, view_layers.cpp (the
// view's list: current layer, insertion, removal, clearing, moving) and layer_undo.cpp. The
// mouse interaction framework and the selection: view_mouse.cpp (interaction set, event
// dispatch, drag scroll, click zoom), view_cursors.cpp (cursor shapes, temporary and zone
// cursors), view_selection.cpp (selection operations), view_selection_io.cpp (saved selections and the selection stream),
// view_selection_mouse.cpp (rectangle and ellipse drags), view_selection_draw.cpp (outline,
// fill and animation).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/canvas.h"
#include "bitmap/mask.h"
#include "io/vantrix_io_view.h"
#include "platform/control_host.h"
#include "proc/proc_view.h"
#include "view/view_axis.h"
#include "view/selection.h"
#include "view/user_interaction.h"
#include "view/view_types.h"
#include "view/vx_view.h"
#include "view/zoom_filter.h"

namespace vx {

class TVantrixIO;
class TVantrixProc;
class TVXLayer;
class TVXImageLayer;
class TVXBrushToolInteraction;

using TVXMouseEvent = std::function<void(TVXObject* Sender, TVXMouseButton Button, TVXShiftState Shift, int X, int Y)>;
using TVXMouseMoveEvent = std::function<void(TVXObject* Sender, TVXShiftState Shift, int X, int Y)>;

class TVantrixView : public TVXView, public IVXControlClient, public IVXProcView, public IVXIOView {
public:
  explicit TVantrixView(TVXComponent* AOwner = nullptr);
  ~TVantrixView() override;

  // ---- window ---------------------------------------------------------------------------
  // The window the view lives in (not owned; null detaches). Setting it applies the border and
  // lays the view out.
  IVXControlHost* Host() const { return fHost; }
  void SetHost(IVXControlHost* Host);
  // Outer size of the control (the window's when hosted; a stored size otherwise).
  int Width() const;
  int Height() const;
  void SetBounds(int Width, int Height);
  int ClientWidth() const;
  int ClientHeight() const;
  TVXBorderStyle BorderStyle() const { return fBorderStyle; }
  void SetBorderStyle(TVXBorderStyle v);
  bool Ctl3D() const { return fCtl3D; }
  void SetCtl3D(bool v);

  // ---- image ----------------------------------------------------------------------------
  // The current layer's bitmap (after waiting for a background load).
  TVXBitmap* VXBitmap() override;
  bool VXBitmapValid() override { return fBitmapValid; }
  // The input/output and processing components, created on first use and bound to the view.
  TVantrixIO* IO();
  TVantrixProc* Proc();
  bool Modified() const { return fModified; }
  void SetModified(bool v) { fModified = v; }
  // Loads run on worker threads of the IO component when on.
  bool AsyncLoading() const { return fAsyncLoading; }
  void SetAsyncLoading(bool v) { fAsyncLoading = v; }

  // Tells the view its image changed (0 loaded by the IO component, 1 edited by the processing
  // component, 2 cleared, 3 layers changed). Does not repaint: the caller updates.
  void ImageChange(int ChangeSource) override;
  // Fills the bitmap with Background, removes its alpha channel, updates.
  void Clear();
  // Makes the bitmap 1 x 1 and clears it.
  void Blank();
  // The bitmap is smaller than 2 pixels in both directions (or there is none).
  bool IsEmpty();

  // ---- layers (view/layers/view_layers.cpp) ----------------------------------------------
  // The list in drawing order, layer 0 (an image layer) at the bottom; it is never empty.
  int LayersCount() override { return static_cast<int>(fLayers.size()); }
  TVXLayer* Layers(int Index);  // raises EVXException "List index out of bounds" outside the list
  int LayersCurrent() override { return fLayersCurrent; }
  // Makes Index current (outside the list: only other layers' selection marks change). A layer
  // that is not selectable passes the choice down to the nearest selectable one (layer 0 at
  // worst) while LayersSelectConstrains is on. The view's bitmap becomes the current image
  // layer's, or layer 0's (reported not valid) for the other kinds; bound components follow.
  void SetLayersCurrent(int Index);
  // The same with the switches of the internal uses: Deselect clears the other layers'
  // selection marks first (with loAllowMultiSelect), UserChange reports those as layer event 10,
  // DoUpdate repaints when something changed.
  void LayersCurrentEx(int Index, bool Deselect, bool UserChange, bool DoUpdate);
  TVXLayer* CurrentLayer() { return Layers(fLayersCurrent); }
  // Union of the visible layers' rectangles (layer 0 always counts), in layer-0 bitmap pixels.
  TRect LayersRect() const { return fLayersRect; }
  TVXLayerOptions LayerOptions() const { return fLayerOptions; }
  void SetLayerOptions(TVXLayerOptions v) { fLayerOptions = v; }
  bool LayersSelectConstrains() const { return fLayersSelectConstrains; }
  void SetLayersSelectConstrains(bool v) { fLayersSelectConstrains = v; }
  // Properties new layers receive, as "Name=Value" lines (TVXLayer::SetProperty names); empty
  // by default.
  std::vector<std::string>& LayerDefaults() { return fLayerDefaults; }
  // Where the next automatically placed layer goes (each one 40 pixels further, wrapping).
  int LayersAutoPosition() const { return fLayersNextPos; }

  // Add at the top (the running tool is cancelled first); each returns the new layer's index.
  // A position of -1 places the layer automatically. Width or Height 0 (or below) takes the
  // size of the current image for an image layer.
  int LayersAdd(TVXLayerKind Kind, int PosX = -1, int PosY = -1, int Width = 0, int Height = 0);
  int LayersAdd(TVXLayerKind Kind, const TRect& Rect);
  // An image layer with a bitmap of its own of Width x Height (at least 1 x 1) in PixelFormat,
  // filled with Background.
  int LayersAdd(int Width, int Height, TVXPixelFormat PixelFormat, int PosX = -1, int PosY = -1);
  // An image layer that takes Bitmap (one that a layer of this view already holds is copied).
  int LayersAdd(std::unique_ptr<TVXBitmap> Bitmap, int PosX = -1, int PosY = -1);
  // An image layer with a copy of Bitmap.
  int LayersAddCopy(const TVXBitmap& Bitmap, int PosX = -1, int PosY = -1);
  // An image layer holding the image of a file (loaded as the view's IO component would); -1
  // when the file cannot be loaded, the view unchanged.
  int LayersAdd(const std::string& FileName, int PosX = -1, int PosY = -1);
  // The same, inserted at Position (0 ... count; a kind other than image goes at 1 at least).
  int LayersInsert(int Position, TVXLayerKind Kind, int PosX = -1, int PosY = -1, int Width = 0, int Height = 0);
  int LayersInsert(int Position, TVXLayerKind Kind, const TRect& Rect);
  int LayersInsert(int Position, int Width, int Height, TVXPixelFormat PixelFormat, int PosX = -1, int PosY = -1);
  int LayersInsert(int Position, std::unique_ptr<TVXBitmap> Bitmap, int PosX = -1, int PosY = -1);
  // The core of insertion; returns the new layer's index. Kind is a number so that a value
  // outside the kinds can be refused: "Layer insertion error - Invalid Type: N". An image layer
  // with SrcBitmap takes a copy with DoCopyBitmap, else takes SrcBitmap itself: the caller gives
  // it up (allocated with new); a bitmap that a layer of this view holds is copied instead.
  int LayersInsertEx(int Position, int Kind, bool SelLayer, bool AssignDefaults, bool DoSaveUndo, bool DoCopyBitmap,
                     TVXBitmap* SrcBitmap, int Width, int Height, int PosX, int PosY);
  // Removes layer Index (-1 clears every layer, -2 removes the selected ones). Layer 0 is cleared
  // to a 1 x 1 white image instead when nothing could take its place.
  void LayersRemove(int Index, bool SwapBackgroundProps = true);
  // With Update off the view still follows the new current bitmap at once; only the repaint
  // waits. Notify raises the layer events 24 (before) and 25 (after) instead of ImageChange(3).
  void LayersRemoveEx(int Index, bool SaveUndo, bool Update, bool SwapBackgroundProps, bool Notify);
  // Frees every layer but layer 0; with ClearLayer0, layer 0 takes its defaults again and the
  // image is cleared.
  void LayersClear(bool ClearLayer0);
  // Moves the layer at CurIndex to NewIndex (both held to the list); the current layer stays
  // current. Layer 0 stays an image layer: a move that would break that is refused.
  void LayersMove(int CurIndex, int NewIndex);
  // Called by a layer that changed: the layers' rectangle is recomputed at the next Update.
  void LayerChanged(TVXLayer* Layer);
  // Whether a layer changed since the last Update.
  bool LayersChangePending() const { return fLayersChangePending; }

  // Events: a layer was inserted (Position, kind of the current layer); the current layer or the
  // layer selection changed; the layer event (10 deselected by the user, 24 about to be removed,
  // 25 removed).
  TVXNewLayerEvent OnNewLayer;
  TVXNotifyEvent OnLayerSelectionChange;
  TVXLayerNotifyEvent OnLayerNotify;

  // ---- zoom -----------------------------------------------------------------------------
  double Zoom() const { return fX.Zoom; }
  double ZoomX() const { return fX.Zoom; }
  double ZoomY() const { return fY.Zoom; }
  void SetZoom(double v);
  void SetZoomX(double v);
  void SetZoomY(double v);
  // Set the zoom keeping the bitmap point at the centre of the view in place, without repainting.
  virtual void SetZoomNoUpdate(double v);
  virtual void SetZoomXNoUpdate(double v);
  virtual void SetZoomYNoUpdate(double v);
  void ZoomIn();
  void ZoomOut();
  // Zooms to ZoomVal around client point (x, y): centred on it, or keeping it under the cursor.
  void ZoomAt(int x, int y, double ZoomVal, bool Center = false);
  void SetZoomSmooth(double z);

  // ---- automatic fit and fit commands ---------------------------------------------------
  bool AutoShrink() const { return fAutoShrink; }
  bool AutoStretch() const { return fAutoStretch; }
  bool AutoFit() const { return fAutoShrink && fAutoStretch; }
  void SetAutoShrink(bool v);
  void SetAutoStretch(bool v);
  void SetAutoFit(bool v);
  void Fit(bool StretchSmall = true);
  void Stretch();
  void FitToWidth();
  void FitToHeight();
  double GetIdealZoom();
  int IdealComponentWidth();
  int IdealComponentHeight();
  int IdealImageWidth();
  int IdealImageHeight();

  // ---- scroll position ------------------------------------------------------------------
  int ViewX() const { return fViewX; }
  int ViewY() const { return fViewY; }
  void SetViewX(int v);
  void SetViewY(int v);
  void SetViewXY(int x, int y);
  void SetViewXYSmooth(int x, int y);
  void CenterImage();
  // The largest scroll position (the smallest is 0, 0).
  void GetMaxViewXY(int& mx, int& my);

  // ---- layout ---------------------------------------------------------------------------
  TVXHAlign ImageHorizAlignment() const { return fHAlign; }
  TVXVAlign ImageVertAlignment() const { return fVAlign; }
  void SetImageHorizAlignment(TVXHAlign v);
  void SetImageVertAlignment(TVXVAlign v);
  bool Center() const { return fHAlign == vxhCenter && fVAlign == vxvCenter; }
  void SetCenter(bool v);
  TVXScrollStyle ScrollBars() const { return fScrollBars; }
  void SetScrollBars(TVXScrollStyle v);
  bool ScrollBarsAlwaysVisible() const { return fScrollBarsAlwaysVisible; }
  void SetScrollBarsAlwaysVisible(bool v);
  // The scroll-bar and wheel parameters are the view's own records, changed in place
  // (View.MouseWheelParams().Action = vxmwVScroll); they are read when used.
  TVXScrollBarParams& HScrollBarParams() { return fHScrollBarParams; }
  const TVXScrollBarParams& HScrollBarParams() const { return fHScrollBarParams; }
  TVXScrollBarParams& VScrollBarParams() { return fVScrollBarParams; }
  const TVXScrollBarParams& VScrollBarParams() const { return fVScrollBarParams; }
  // MouseWheelParamsAlt applies while Ctrl is held, unless its Action is vxmwNone.
  TVXMouseWheelParams& MouseWheelParams() { return fMouseWheelParams; }
  const TVXMouseWheelParams& MouseWheelParams() const { return fMouseWheelParams; }
  TVXMouseWheelParams& MouseWheelParamsAlt() { return fMouseWheelParamsAlt; }
  const TVXMouseWheelParams& MouseWheelParamsAlt() const { return fMouseWheelParamsAlt; }
  // Modifier keys taken as held whatever the keyboard says.
  TVXShiftKeyLock ShiftKeyLock() const { return fShiftKeyLock; }
  void SetShiftKeyLock(TVXShiftKeyLock v) { fShiftKeyLock = v; }
  TVXDisplayOptions DisplayOptions() const { return fDisplayOptions; }
  void SetDisplayOptions(TVXDisplayOptions v) { fDisplayOptions = v; }
  // Divisors of the smooth scroll and zoom steps; 0 switches smoothing off.
  int SmoothScrollValue() const { return fSmoothScrollValue; }
  void SetSmoothScrollValue(int v) { fSmoothScrollValue = v; }
  int SmoothZoomValue() const { return fSmoothZoomValue; }
  void SetSmoothZoomValue(int v) { fSmoothZoomValue = v; }
  // An image layer narrower and lower than this is not drawn.
  int MinBitmapSize() const { return fMinBitmapSize; }
  void SetMinBitmapSize(int v) { fMinBitmapSize = v; }

  // ---- geometry read-outs and conversions -----------------------------------------------
  int OffsetX() const { return fX.Offset; }
  int OffsetY() const { return fY.Offset; }
  int ExtentX() const { return fX.Extent; }
  int ExtentY() const { return fY.Extent; }
  // The view area: the client area (rulers take no room), the outer size when painting off
  // screen, 50 x 50 without a window.
  int ViewWidth() const;
  int ViewHeight() const;
  // Client to bitmap coordinates and back (not clamped to the image). With CurrentLayer the
  // current layer's own mapping is used.
  int XScr2Bmp(int x, bool CurrentLayer = false);
  int YScr2Bmp(int y, bool CurrentLayer = false);
  int XBmp2Scr(int x, bool CurrentLayer = false);
  int YBmp2Scr(int y, bool CurrentLayer = false);
  // The bitmap rectangle in view (Right and Bottom inclusive); setting one zooms and scrolls
  // to show it.
  TRect VisibleBitmapRect();
  void SetVisibleBitmapRect(const TRect& r);
  void GetRenderRectangles(int& xDst, int& yDst, int& dxDst, int& dyDst, int& xSrc, int& ySrc, int& dxSrc,
                           int& dySrc);
  // What a layer drawn at its original place uses: the destination and source rectangles and
  // the view-relative screen-to-bitmap tables.
  struct TRenderGeometry {
    int xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc;
    const int32_t* XLUT;
    int32_t XLUTLength;
    const int32_t* YLUT;
    int32_t YLUTLength;
  };
  TRenderGeometry RenderGeometry() const;
  // Recomputes the visible part and, when their key changed, the lookup tables.
  void UpdateVisibleRect();
  // How many times the lookup tables were built (they are rebuilt only when their key changes).
  int TablesBuildCount() const { return fTablesBuilds; }
  // The per-axis mapping state (read only).
  const TVXViewAxis& AxisX() const { return fX; }
  const TVXViewAxis& AxisY() const { return fY; }

  // ---- paint pipeline -------------------------------------------------------------------
  void Update();
  void UpdateNoPaint();
  void UpdateRect(const TRect& rclip, bool UpdateNow = false);
  // Paints the whole client area (or the pending full update) now.
  void Paint();
  void PaintToEx(TVXBitmap& ABitmap, const TRect* UpdRect, bool drawBackground, bool drawGadgets);
  // Copies the image part of the back buffer into Dest (allocated to rx x ry, vx24RGB).
  void DrawTo(TVXBitmap& Dest);
  void DrawBackgroundToCanvas(TVXCanvas& ACanvas, int iWidth = -1, int iHeight = -1);
  void LockPaint() override;
  int UnlockPaint() override;
  int NPUnlockPaint() override;
  int LockPaintCount() const { return fLockPaint; }
  void LockUpdate() { ++fLockUpdate; }
  int UnlockUpdate();
  int UnlockUpdateEx();
  int LockUpdateCount() const { return fLockUpdate; }
  TVXBitmap& BackBuffer() { return *fBackBuffer; }
  TVXUpdateReason UpdateReason() const { return fUpdateReason; }
  void SetUpdateReason(TVXUpdateReason r) { fUpdateReason = r; }
  // Whether Update invalidates the client area (off: the caller paints).
  bool InvalidateOnUpdate() const { return fInvalidateOnUpdate; }
  void SetInvalidateOnUpdate(bool v) { fInvalidateOnUpdate = v; }
  // How many times the back buffer was rendered (the expensive step of a repaint).
  int RenderCount() const { return fRenderCount; }
  // During a paint, the client rectangle of the back buffer that was just rendered again from the
  // image (empty when the paint only presents it): what interactions draw over in PaintBackBuffer.
  TRect BackBufferRenderedRect() const { return fRenderedRect; }

  // ---- background -----------------------------------------------------------------------
  TColor Background() const { return fBackground; }
  void SetBackground(TColor v);
  TVXBackgroundStyle BackgroundStyle() const { return fBackgroundStyle; }
  void SetBackgroundStyle(TVXBackgroundStyle v);
  TColor GradientEndColor() const { return fGradientEndColor; }
  void SetGradientEndColor(TColor v);
  // Chessboard squares of Size pixels filled with Style, in Background and a second colour:
  // GradientEndColor when UseGradientEndColor, else the complement of Background.
  void SetChessboardStyle(int Size, TVXBrushStyle Style, bool UseGradientEndColor = false);
  int ChessboardSize() const { return fChessSize; }
  // A picture drawn over the background (a copy is kept; null removes it).
  void SetWallpaper(const TVXBitmap* Picture);
  TVXBitmap* Wallpaper() const { return fWallpaper.get(); }
  TVXWallpaperStyle WallpaperStyle() const { return fWallpaperStyle; }
  void SetWallpaperStyle(TVXWallpaperStyle v);
  bool EnableAlphaChannel() const { return fEnableAlphaChannel; }
  void SetEnableAlphaChannel(bool v);
  // Accepted for callers that set it; presenting the back buffer does not depend on it.
  bool UseDrawDibDraw() const { return fUseDrawDibDraw; }
  void SetUseDrawDibDraw(bool v) { fUseDrawDibDraw = v; }

  // ---- zoom filter ----------------------------------------------------------------------
  TResampleFilter ZoomFilter() const { return fZoomFilterState.ZoomFilter; }
  void SetZoomFilter(TResampleFilter v);
  // The filter in use: ZoomFilter except while the mouse is down with DelayZoomFilter on.
  TResampleFilter ActualZoomFilter() const { return fZoomFilterState.ActualZoomFilter; }
  bool DelayZoomFilter() const { return fZoomFilterState.DelayZoomFilter; }
  void SetDelayZoomFilter(bool v) { fZoomFilterState.DelayZoomFilter = v; }
  // Ticks the picture must stay unchanged before it is filtered.
  int DelayZoomTime() const { return fZoomFilterState.DelayZoomTime; }
  void SetDelayZoomTime(int v) { fZoomFilterState.DelayZoomTime = v; }
  int DelayZoomFilterCounter() const { return fZoomFilterState.StabilityCounter; }
  int SelectionAnimationCounter() const { return fSelAnimCounter; }

  // ---- interactions ---------------------------------------------------------------------
  int InteractionsCount() const { return static_cast<int>(fInteractions.size()); }
  TVXUserInteraction* Interactions(int i) const { return fInteractions.at(static_cast<size_t>(i)).get(); }

  // ==== mouse interaction framework ======================================================
  // The mouse modes. Setting them cancels the tools that ask for it, normalises the set (one
  // exclusive mode at a time), enables the interactions the set names and disables the others.
  TVXMouseInteract MouseInteractGeneral() const { return fMouseInteract; }
  virtual void SetMouseInteractGeneral(TVXMouseInteract v);
  TVXMouseInteractLayers MouseInteractLayers() const { return fMouseInteractLayers; }
  virtual void SetMouseInteractLayers(TVXMouseInteractLayers v);
  // The interactions of the fixed list, found by class.
  TVXCropToolInteraction* CropTool() const;
  TVXBrushToolInteraction* BrushTool() const;
  TVXCloneToolInteraction* CloneTool() const;
  TVXRotateToolInteraction* RotateTool() const;
  TVXFillToolInteraction* FillTool() const;
  TVXLayerCreationInteraction* LayerCreationTool() const;
  TVXLayerPointsInteraction* LayerPointsTool() const;
  // Cancels every enabled interaction that asked to be cancelled on a change of mode.
  void CancelTools();
  // Asks every enabled interaction to complete its pending work; true when any did.
  bool EnactCurrentTool();
  // Zoomed pixels the image moves per pixel of mouse movement while drag-scrolling.
  double MouseScrollRate() const { return fMouseScrollRate; }
  void SetMouseScrollRate(double v) { fMouseScrollRate = v; }
  // The last mouse position and the position of the last press (client coordinates).
  TPoint MousePos() const { return fMousePos; }
  TPoint PressPos() const { return fPressPos; }
  // Raises OnUserInteraction(this, Event, Info): the interactions report through it.
  void UserInteractionEvent(TVXUserInteractionEvent Event, int Info);
  // An interaction adds the client rectangle it changed during a mouse move; the view
  // invalidates the union at the end of the move.
  void AddMouseMoveInvalidation(const TRect& r);

  // ---- cursors ----
  // The view's own cursor; setting it raises OnSetCursor, which may change it.
  TVXCursor Cursor() const { return fCursor; }
  void SetCursor(TVXCursor v);
  // Whether the view and its tools change the cursor by themselves (on when the view has an owner).
  bool AutoCursors() const { return fAutoCursors; }
  void SetAutoCursors(bool v) { fAutoCursors = v; }
  // Shows Value until RestoreCursor. With ScreenCursor it overrides every control's cursor, the
  // previous screen cursor being remembered.
  void SetTempCursor(TVXCursor Value, bool ScreenCursor = false);
  void RestoreCursor();
  // The cursor the window shows now (the screen cursor when one is set, else the control's).
  TVXCursor ShownCursor() const;
  // The zone cursor: an outline of ZoneCursorSize bitmap pixels drawn at the mouse, scaled by
  // the zoom. ZoneCursor is the view's own setting; tools may show another (ShowZoneCursor)
  // until RestoreZoneCursor.
  TVXCursorShape ZoneCursor() const { return fZoneCursor; }
  void SetZoneCursor(TVXCursorShape v);
  int ZoneCursorWidth() const { return fZoneW; }
  int ZoneCursorHeight() const { return fZoneH; }
  void SetZoneCursorSize(int Width, int Height);
  void ShowZoneCursor(TVXCursorShape Shape, int Width, int Height);
  void RestoreZoneCursor();
  bool ZoneCursorActive() const { return fActiveZone != vxcsDefault; }
  TVXCursorShape ActiveZoneCursor() const { return fActiveZone; }
  // Ids of the view's own cursor shapes, registered with the window.
  static constexpr TVXCursor kFirstViewCursor = 1778, kLastViewCursor = 1814, kDefaultViewCursor = 1785,
                             kScrollCursor = 1782, kLayerMoveCursor = 1790;

  TVXUserInteractionNotify OnUserInteraction;
  TVXVirtualKeyEvent OnVirtualKey;
  TVXSetCursorEvent OnSetCursor;
  TVXNotifyEvent OnMouseInSel;

  // ==== selection ========================================================================
  // Coordinates given below are client or bitmap coordinates as SelectionBase says; W and H are
  // the current bitmap's size.
  TVXSelectionBase SelectionBase() const { return fSelectionBase; }
  void SetSelectionBase(TVXSelectionBase v) { fSelectionBase = v; }
  // A rectangle (corners in any order; the far edges are exclusive), an ellipse as a polygon.
  void Select(int x1, int y1, int x2, int y2, TVXSelOp Op = vxspReplace);
  void SelectEllipse(int CenterX, int CenterY, int Width, int Height, TVXSelOp Op = vxspReplace);
  // A free polygon point by point; EndSelect draws the polygons into the mask.
  void AddSelPoint(int x, int y);
  void AddSelBreak();
  void DelLastSelPoint();
  void EndSelect();
  void Deselect();
  void InvertSelection();
  bool IsPointInsideSelection(int x, int y);
  // Moves the selection by (MoveX, MoveY) bitmap pixels, or with Sizing moves the bottom-right
  // corner of its box by that many client pixels.
  void MoveSelection(int MoveX, int MoveY, bool Sizing = false);
  // The selection's inclusive box, and as origin and size (the whole bitmap without selection).
  int SelX1();
  int SelY1();
  int SelX2();
  int SelY2();
  TVXRectangle SelectedRect();
  TPoint PolySel(int i) const;
  int PolySelCount() const { return fPoly.PointsCount(); }
  const TPoint* PolySelPoints() const { return fPoly.Points(); }
  const TVXVectorizedSelection& SelectionPolygons() const { return fPoly; }
  int SelectionIntensity() const { return fSelIntensity; }
  void SetSelectionIntensity(int v);
  int SelectionMaskDepth() const { return fSelMaskDepth; }
  void SetSelectionMaskDepth(int v);
  TVXSelectionOptions SelectionOptions() const { return fSelOptions; }
  void SetSelectionOptions(TVXSelectionOptions v);
  double SelectionAspectRatio() const { return fSelAspectRatio; }
  void SetSelectionAspectRatio(double v);
  // Size of the fixed-size shape (SelectionAspectRatio 0), in screen pixels at zoom 100.
  int SelectionAbsWidth() const { return fSelectionAbsWidth; }
  void SetSelectionAbsWidth(int v) { fSelectionAbsWidth = v; }
  int SelectionAbsHeight() const { return fSelectionAbsHeight; }
  void SetSelectionAbsHeight(int v) { fSelectionAbsHeight = v; }
  // Shift (or vxssShift_AddToSel in ShiftKeyLock) adds to the selection during mouse gestures.
  bool EnableShiftKey() const { return fEnableShiftKey; }
  void SetEnableShiftKey(bool v) { fEnableShiftKey = v; }
  bool VisibleSelection() const { return fVisibleSelection; }
  void SetVisibleSelection(bool v);
  TColor SelColor1() const { return fPoly.Color1(); }
  TColor SelColor2() const { return fPoly.Color2(); }
  void SetSelColor1(TColor v);
  void SetSelColor2(TColor v);
  void SetSelectionGripStyle(TColor GripColor1, TColor GripColor2, TVXBrushStyle GripBrushStyle, int GripSize,
                             bool ExtendedGrips, TVXGripShape Shape);
  int GripSize() const { return fGripSize; }
  // Interval control of the animation timer: > 0 the interval in ms; < 0 the percentage of time
  // that drawing the outline may take.
  int DelayTimer() const { return fDelayTimer; }
  void SetDelayTimer(int v) { fDelayTimer = v; }
  // The dash offset of the mask outline (advances with each animation tick).
  int SelectionAnimationPhase() const { return fSelAniCounter; }
  // Whether an interactive selection, resizing or move is in progress.
  bool SelectionGestureActive() const { return fSelGesture != TSelGesture::None; }

  // ---- saved selections and the selection stream ----
  void SaveSelection();
  bool RestoreSelection(bool Remove = true, TVXRSOptions Options = vxrsNone);
  bool DiscardSavedSelection();
  int SavedSelectionsCount() const { return static_cast<int>(fSavedSelections.size()); }
  void SaveSelectionToStream(TVXStream& Stream);
  // False (selection unchanged) for a stream that is cut short or inconsistent.
  bool LoadSelectionFromStream(TVXStream& Stream, TVXRSOptions Options = vxrsNone);
  bool MergeSelectionFromStream(TVXStream& Stream);
  void SaveSelectionToFile(const std::string& FileName);
  bool LoadSelectionFromFile(const std::string& FileName, TVXRSOptions Options = vxrsNone);
  bool MergeSelectionFromFile(const std::string& FileName);

  TVXNotifyEvent OnBeforeSelectionChange, OnSelectionChanging, OnSelectionChange;

  // ---- events ---------------------------------------------------------------------------
  TVXViewChangingEvent OnViewChanging;
  TVXViewChangeEvent OnViewChange;
  TVXZoomEvent OnZoomIn, OnZoomOut;
  TVXSmoothTaskEvent OnFinishSmoothTask;
  TVXNotifyEvent OnPaint, OnDrawBackBuffer, OnImageChange, OnFinishWork, OnImageLoaded;
  TVXDrawBackgroundEvent OnDrawBackground;
  TVXDrawCanvasEvent OnDrawCanvas;
  TVXDrawLayerEvent OnDrawLayer;
  TVXImageChangeExEvent OnImageChangeEx;
  TVXProgressEvent OnProgress;
  TVXNavigateEvent OnNavigatorButtonClick;
  TVXMouseEvent OnMouseDown, OnMouseUp;
  TVXMouseMoveEvent OnMouseMove;

  // Timer ids the view uses on its host.
  static constexpr int kSmoothScrollTimer = 1, kSmoothZoomTimer = 2, kAnimationTimer = 3;

  // ---- IVXControlClient -----------------------------------------------------------------
  void HostPaint(const TRect& Rect) override;
  void HostResized() override;
  void HostMouseDown(TVXMouseButton Button, TVXShiftState Shift, int X, int Y) override;
  void HostMouseMove(TVXShiftState Shift, int X, int Y) override;
  void HostMouseUp(TVXMouseButton Button, TVXShiftState Shift, int X, int Y) override;
  void HostDoubleClick(TVXShiftState Shift, int X, int Y) override;
  void HostMouseLeave() override;
  bool HostMouseWheel(TVXShiftState Shift, int WheelDelta, int X, int Y) override;
  void HostKeyDown(int& Key, TVXShiftState Shift) override;
  void HostKeyUp(int& Key, TVXShiftState Shift) override;
  void HostScroll(TVXScrollBarKind Bar, TVXScrollCode Code, int Pos) override;
  void HostTimer(int TimerId) override;
  void HostMessage(int Msg, intptr_t WParam, intptr_t LParam) override;
  void HostFocusChanged(bool Focused) override;

  // ---- IVXProcView ----------------------------------------------------------------------
  TVXComponent* ProcViewComponent() override { return this; }
  void WaitForImageReady() override;
  TVXPlatformBitmap* LegacyBitmap() override { return nullptr; }
  TVXBitmap* LayerBitmap(int Index) override;
  bool Selected() override { return fSelected; }
  TVXMask* SelectionMask() override { return fSelMask.get(); }
  const TPoint* SelectionPolygon(int& Count) override;
  void UpdateImageEdited() override;
  void ImageChange() override { ImageChange(1); }
  TVXBitmapChangeHandle RegisterBitmapChangeEvent(TVXBitmapChangeEvent Callback, TVXComponent* Component) override {
    return TVXView::RegisterBitmapChangeEvent(std::move(Callback), Component);
  }
  void RemoveBitmapChangeEvent(TVXBitmapChangeHandle Handle) override { TVXView::RemoveBitmapChangeEvent(Handle); }
  // The selection source (vxuSelection) is the selection stream; the others are not kept here.
  bool SaveUndoData(TVXUndoSource Source, TVXStream& Stream) override;
  bool LoadUndoData(TVXUndoSource Source, TVXStream& Stream) override;
  TColor ViewBackground() override { return fBackground; }

  // ---- IVXIOView ------------------------------------------------------------------------
  TVXComponent* IOViewComponent() override { return this; }
  TVXBitmap* IOViewBitmap() override { return fBitmap; }
  bool IOViewBitmapValid() override { return fBitmapValid; }
  void IOViewCreateBitmap() override;
  bool IOViewAsyncLoading() override;
  void IOViewWaitForImageReady() override { WaitForImageReady(); }
  bool IOViewHasParent() override { return HasParent(); }
  void IOViewUpdate() override;
  void IOViewImageChange() override;
  void IOViewPostMessage(int Msg, int WParam) override;
  void IOViewImageLoaded(TVXObject* Sender) override;
  int IOViewLayersCount() override { return LayersCount(); }
  void IOViewSetLayers(TVXReadLayerList& Read, bool Replace) override;
  void IOViewClearModified() override { fModified = false; }

protected:
  // Adds an interaction to the fixed list (done once, when the view is made).
  void AddInteraction(std::unique_ptr<TVXUserInteraction> Interaction);
  void Notification(TVXComponent* AComponent, TOperation Operation) override;
  // Draws Rect of the client area: renders the back buffer when it is dirty, presents it.
  void PaintRect(const TRect& Rect);

private:
  bool HasParent() const { return fHost && fHost->HasParent(); }
  int BitmapWidth() const;
  int BitmapHeight() const;
  void RecalcLayersRect();
  void PaintClip(const TRect& Clip);

  // geometry
  void ComputeExtents();
  void ClampViewToMax();
  double IdealZoomAxis(bool Horizontal);
  int StyleMargin();
  bool DoAutoFit();
  void ViewChanged(int Kind);
  double FireViewChanging(int Change, double Value);
  void ArmDelayedFilter(double OldZoomX, double OldZoomY);
  void SetZoomAxes(double v, int Axes);  // 1 x, 2 y, 3 both
  void SetViewInternal(int x, int y, bool FireX, bool FireY);
  bool CanShiftBackBuffer();
  bool ShiftBackBuffer(int dx, int dy);
  void ZoomStep(bool In);
  // scroll
  bool UpdateScrollBars();  // true when the client size changed
  void UpdateThumbs();
  void ScrollBy(TVXScrollBarKind Bar, TVXScrollCode Code, int Pos);
  void StopSmoothScroll(bool Notify);
  void StopSmoothZoom(bool Notify);
  void SmoothScrollStep();
  void SmoothZoomStep();
  bool PrimaryButtonDown() const;
  void AnimationTick();
  void RestartAnimationTimer();
  // paint
  void DoUpdate(int Depth);
  TResampleFilter ChooseLayerFilter(TVXLayer& Layer);
  bool BackgroundCoveredBy(TVXLayer& Layer, TVXBitmap& Dest);
  bool ImageDrawable() const;  // the bitmap can be drawn (not empty as the only layer, alpha fits)
  void DrawBackground(TVXBitmap& Dest, const TRect* UpdRect, const TRect& ImageRect);
  void PaintBackgroundStyle(TVXCanvas& Canvas, const TRect& Area, const TRect& ImageRect);
  void PaintWallpaper(TVXCanvas& Canvas, const TRect& Area);
  void RebuildBlurredBackground();
  // messages from loads
  bool ProcessPendingImageChange();

  IVXControlHost* fHost = nullptr;
  int fStoredWidth = 100, fStoredHeight = 100;
  TVXBorderStyle fBorderStyle = bsSingle;
  bool fCtl3D = false;

  // image and layers
  std::vector<std::unique_ptr<TVXLayer>> fLayers;
  int fLayersCurrent = 0;
  int fLayersNextPos = 0;
  TVXLayerOptions fLayerOptions = TVXLayerOptions::FromBits(kDefaultLayerOptions);
  std::vector<std::string> fLayerDefaults;
  bool fLayersSelectConstrains = true;
  bool fLayersChangePending = false;
  bool fLayersImageChangePending = false;  // a removal without update: ImageChange(3) at the next Update
  // view_layers.cpp
  void PointAtCurrentBitmap();
  void CancelRunningTool();
  bool LayerUndoWanted();
  void SaveLayersUndo(int Word, int Operation);
  bool RemoveOneLayer(int Index, bool SwapBackgroundProps);
  bool HoldsBitmap(const TVXBitmap* b) const;
  void WriteLayersState(TVXStream& Stream);
  bool ReadLayersState(TVXStream& Stream);
  TVXBitmap* fBitmap = nullptr;  // the current image layer's bitmap
  bool fBitmapValid = true;
  TRect fLayersRect;
  int fLastBitmapW = -1, fLastBitmapH = -1;
  bool fModified = false;
  bool fAsyncLoading = false;
  std::unique_ptr<TVantrixIO> fIO;
  std::unique_ptr<TVantrixProc> fProc;
  std::atomic<bool> fImageChangePending{false};
  std::thread::id fUIThread;

  // geometry
  TVXViewAxis fX, fY;
  int fViewX = 0, fViewY = 0;
  double fKeyZoomX = -1.0, fKeyZoomY = -1.0;
  int fKeyRX = -1, fKeyRY = -1, fKeyW = -1, fKeyH = -1;
  int fTablesBuilds = 0;
  bool fAutoShrink = false, fAutoStretch = false, fFitLock = false;
  TVXHAlign fHAlign = vxhCenter;
  TVXVAlign fVAlign = vxvCenter;
  TVXScrollStyle fScrollBars = ssBoth;
  bool fScrollBarsAlwaysVisible = false;
  TVXScrollBarParams fHScrollBarParams, fVScrollBarParams;
  TVXMouseWheelParams fMouseWheelParams, fMouseWheelParamsAlt;
  TVXShiftKeyLock fShiftKeyLock;
  TVXDisplayOptions fDisplayOptions{vxdoMaintainAROnZoomSelect};
  int fSmoothScrollValue = 8, fSmoothZoomValue = 8;
  int fMinBitmapSize = 2;
  double fHScrollRatio = 1.0, fVScrollRatio = 1.0;

  // smooth tasks
  bool fSmoothScrolling = false, fSmoothZooming = false;
  int fSmoothTargetX = 0, fSmoothTargetY = 0;
  double fSmoothTargetZoom = 100.0;

  // paint
  std::unique_ptr<TVXBitmap> fBackBuffer;
  bool fDirty = true, fFullUpdate = true, fBlockPaint = false, fInsideUpdate = false;
  int fLockPaint = 0, fLockUpdate = 0;
  TVXUpdateReason fUpdateReason = vxurDefault;
  int fRenderCount = 0;
  bool fInvalidateOnUpdate = true;
  bool fUseDrawDibDraw = false;
  bool fDestroying = false;
  TRect fRenderedRect;
  // While an interaction draws over the back buffer on every paint, the back buffer as rendered
  // from the image (fCleanValid: it holds the current picture of the whole client area), so that
  // an unchanged image need not be rendered again under the interaction's drawing.
  std::unique_ptr<TVXBitmap> fCleanBuffer;
  bool fCleanValid = false;

  // background
  TColor fBackground = clBtnFace;
  TVXBackgroundStyle fBackgroundStyle = vxbsSolid;
  TColor fGradientEndColor = clBtnShadow;
  int fChessSize = 16;
  TVXBrushStyle fChessBrush = bsSolid;
  bool fChessCustomColor = false;
  std::unique_ptr<TVXBitmap> fWallpaper;
  TVXWallpaperStyle fWallpaperStyle = vxwoNormal;
  bool fEnableAlphaChannel = true;
  std::unique_ptr<TVXBitmap> fBlurred;
  bool fBlurredNeeded = true;

  // zoom filter
  TVXZoomFilterState fZoomFilterState;
  int fSelAnimCounter = 0;
  bool fAnimationTimer = false;

  std::vector<std::unique_ptr<TVXUserInteraction>> fInteractions;

  // ==== mouse interaction framework and selection =========================================
  enum class TSelGesture : uint8_t { None, Shape, Resize, Move };
  enum class TSelShape : uint8_t { Rectangle, Ellipse };
  // view_mouse.cpp
  void InitInteractionsAndSelection();
  void EnableInteractions();
  bool ImageCanScroll();
  TPoint ClampToImage(int x, int y);
  void ViewModesMouseDown(TVXMouseButton Button, TVXShiftState Shift, int X, int Y);
  void ViewModesMouseMove(TVXShiftState Shift, int X, int Y);
  void ViewModesMouseUp(TVXMouseButton Button, TVXShiftState Shift, int X, int Y);
  void ClickZoom(TVXMouseButton Button, int X, int Y);
  void MovingScroll(int X, int Y);
  template <class T> T* FindInteraction() const;
  // view_cursors.cpp
  void RegisterCursors();
  void ApplyCursor();
  TRect ZoneCursorRect(TPoint At);
  void InvalidateZoneCursor(TPoint At);
  void DrawZoneCursor(const TRect& Clip);
  // view_selection.cpp
  int SelConvX(int x);
  int SelConvY(int y);
  void StartShape(TVXSelOp Op, bool EmptyMask);
  void AddRectanglePoints(int x1, int y1, int x2, int y2, bool KeepInside, bool SquareKey);
  void AddEllipsePoints(int cx, int cy, int hw, int hh, int n);
  void SelectionPaint();
  void SyncSelectionMaskSize();
  void ShowSelectionOutline(bool v);
  // view_selection_io.cpp
  struct TSelStreamData;
  bool ReadSelectionStream(TVXStream& Stream, TSelStreamData& d);
  // view_selection_mouse.cpp
  bool SelectionMouseDown(TVXMouseButton Button, TVXShiftState Shift, int X, int Y);
  bool SelectionMouseMove(TVXShiftState Shift, int X, int Y);
  bool SelectionMouseUp(TVXMouseButton Button, TVXShiftState Shift, int X, int Y);
  bool SelAddKey(TVXShiftState Shift) const;
  bool SelSubKey(TVXShiftState Shift) const;
  bool SelSquareKey(TVXShiftState Shift) const;
  TPoint ClampToImageEdge(int x, int y);
  void GestureShape(TVXShiftState Shift, TPoint p);
  // view_selection_draw.cpp
  void DrawSelectionOutline();
  void PaintSelectionGadgets(TVXBitmap& ABitmap, const TRect* UpdRect);
  bool AnimationTimerWanted() const;
  int AnimationInterval() const;
  void UpdateAnimationTimer();
  void SelectionAnimationTick();

  // interaction set and dispatch
  TVXMouseInteract fMouseInteract;
  TVXMouseInteractLayers fMouseInteractLayers;
  TPoint fMousePos, fPressPos, fPressPosClamped;
  uint8_t fButtonsDown = 0;     // buttons pressed on the view (bit per TVXMouseButton)
  uint8_t fIgnoredButtons = 0;  // buttons whose press was ignored (bit per TVXMouseButton)
  bool fMouseInside = false;
  bool fScrollDragging = false;
  double fMouseScrollRate = 1.0;
  int fScrollStartX = 0, fScrollStartY = 0;
  TRect fMoveInvalidation;
  // cursors
  TVXCursor fCursor = kDefaultViewCursor;
  TVXCursor fTempCursor = crDefault;  // the control's cursor while a temporary one is shown
  bool fTempCursorSet = false;
  TVXCursor fScreenCursor = crDefault, fSavedScreenCursor = crDefault;
  bool fScreenCursorSaved = false;
  bool fAutoCursors = false;
  bool fCursorApplied = false;
  TVXCursorShape fZoneCursor = vxcsDefault, fActiveZone = vxcsDefault;
  int fZoneW = 50, fZoneH = 50, fActiveZoneW = 50, fActiveZoneH = 50;
  bool fZoneOverride = false;  // a tool shows its own zone cursor
  // selection
  bool fSelected = false;
  TVXSelectionBase fSelectionBase = vxsbClientArea;
  int fSelectionAbsWidth = 100, fSelectionAbsHeight = 100;
  bool fEnableShiftKey = true;
  int fDelayTimer = -20;
  TVXVectorizedSelection fPoly;
  std::unique_ptr<TVXMask> fSelMask;
  int fSelMaskDepth = 1, fSelIntensity = 1;
  TVXSelectionOptions fSelOptions{vxsoAnimated,   vxsoSizeable, vxsoMoveable, vxsoCanScroll, vxsoAllowMoveByKeyboard,
                                  vxsoCircleSizeable};
  double fSelAspectRatio = -1;
  bool fVisibleSelection = true;
  TColor fGripColor1 = clBlack, fGripColor2 = 0xBAFFFF;
  TVXBrushStyle fGripBrushStyle = bsSolid;
  int fGripSize = 5;
  bool fExtendedGrips = false;
  TVXGripShape fGripShape = vxgsCircle;
  std::vector<std::unique_ptr<TVXMemoryStream>> fSavedSelections;
  // interactive selection
  TSelGesture fSelGesture = TSelGesture::None;
  TSelShape fSelShape = TSelShape::Rectangle;
  TPoint fSelAnchor, fSelLast;
  int fSelStartCount = 0;
  bool fSelChanged = false;  // the gesture resized or moved something
  // outline drawing and animation
  int fSelAniCounter = 0;
  TRect fOutlineRect;  // client area the outline was last drawn in (empty: none)
  int fOutlineMs = 0;  // how long drawing the mask outline took, for the timer interval
  int fAnimInterval = 0;  // interval the animation timer runs with (0: not running)
};

}  // namespace vx
