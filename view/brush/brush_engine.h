#pragma once
// TVXBrushEngine: everything of the brush tool that does not need a view. It holds the brush's
// properties, stamps strokes into an overlay in bitmap coordinates, prepares the overlay for the
// preview and merges it into the target bitmap when the stroke ends.
//
// The view's brush tool interaction derives from it (next to its interaction base) and only adds
// the glue: converting client to bitmap coordinates, reading Shift, raising the view's events,
// invalidating client rectangles, drawing the preview on the back buffer and supplying the hooks
// below (target bitmap, background colour, undo, own-change marking, zone cursor, chroma key).
// Used alone (tests, tools), it paints into the bitmap given to SetTargetBitmap.
//
// Coordinates and rectangles are bitmap coordinates; rectangles have exclusive right and bottom
// edges and are empty (all zero) when nothing changed.
//
// How the interaction (class TVXBrushToolInteraction : public TVXUserInteraction, public
// TVXBrushEngine) uses it; "client" means the current layer's bitmap-to-client conversion:
//   MouseDownExclusive: false unless the left button; else r = Press(bx, by, Shift held or the
//     shift lock asks for move snapping); raise vxiPaintStart; invalidate client(r) without
//     erasing; return !r.IsEmpty().
//   MouseMoveExclusive: false unless Captured; r = Move(bx, by, painted); for vxbfSmartEraser
//     call the view's Update, else when painted and HasOverlay() add client(r) to the view's
//     pending invalidation and raise vxiPainting; return painted.
//   MouseUpExclusive (any button): r = Release(); when not empty raise vxiPaintEnd and return true.
//   NeedBackBufferUpdate: HasOverlay().  Reset: CancelPainting when HasOverlay().
//   Cancel: invalidate client(CancelPainting()), raise vxiPaintCanceled.
//   SetEnabled: when the value changes, store it, CancelPainting(), refresh the zone cursor.
//   PaintBackBuffer: GetPreview(the repainted area in bitmap coordinates, p); draw p.Bitmap onto
//     the back buffer at client(p.Rect), scaled, no filter, alpha enabled, p.Transparency,
//     p.Operation, opacity 1.
//   Hooks: BrushTargetBitmap = the view's current bitmap; BrushBackground = Background;
//     BrushSaveUndo = Proc's SaveUndo(Caption, vxuImage, true, Operation) when Proc's AutoUndo is on
//     and the layer options hold loAutoUndoChangesByUser; BrushCommitBegin sets the own-changes
//     flag; BrushCommitEnd runs Update and ImageChange(2), then clears it; BrushCursorChanged
//     applies ZoneCursorShape()/ZoneCursorSize() when AutoCursors (the view's own cursor while
//     disabled); BrushChromaKey gives the view's chroma-key tolerance.
//
// A stroke works with the stamp properties read when it starts (size, shape, fill, colours,
// rotation, smoothing, step, spray and texture settings, feathering, paint mode); changing them
// during a stroke takes effect at the next one. Transparency, TransparencyMode, Operation and
// EraserOpacity are read when the overlay is previewed and merged.
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/types.h"
#include "bitmap/bitmap.h"
#include "view/brush/brush_overlay.h"
#include "view/brush/brush_stamp.h"
#include "view/brush/brush_types.h"

namespace vx {

// What the preview draws: Bitmap (vx24RGB with an alpha channel) covers Rect of the target
// bitmap and is drawn there, scaled by the view and without filter, with Transparency and
// Operation through the alpha-enabled rendering.
struct TVXBrushPreview {
  TVXBitmap Bitmap;
  TRect Rect;
  int Transparency = 255;
  TVXRenderOperation Operation = vxlNormal;
};

class TVXBrushEngine {
public:
  TVXBrushEngine();
  virtual ~TVXBrushEngine();
  TVXBrushEngine(const TVXBrushEngine&) = delete;
  TVXBrushEngine& operator=(const TVXBrushEngine&) = delete;

  // ---- properties ------------------------------------------------------------------------------
  TVXCursorShape BrushShape() const { return fShape; }
  void SetBrushShape(TVXCursorShape Value);
  TVXBrushFill BrushFill() const { return fFill; }
  void SetBrushFill(TVXBrushFill Value);
  // The width when width = height, else width x 10000 + height. Writing a value above 9999 sets
  // width = Value div 10000 and height = Value mod 10000, otherwise both to Value.
  int BrushSize() const;
  void SetBrushSize(int Value);
  int BrushWidth() const { return fWidth; }
  void SetBrushWidth(int Value);
  int BrushHeight() const { return fHeight; }
  void SetBrushHeight(int Value);
  double BrushRotate() const { return fRotate; }  // degrees, solid and gradient fills
  void SetBrushRotate(double Value);
  bool AntiAlias() const { return fAntiAlias; }
  void SetAntiAlias(bool Value) { fAntiAlias = Value; }
  TVXGDIPlusGradient BrushGradient() const { return fGradient; }
  void SetBrushGradient(TVXGDIPlusGradient Value) { fGradient = Value; }
  TColor BrushColor() const { return fColor; }
  void SetBrushColor(TColor Value) { fColor = Value; }
  TColor BrushColor2() const { return fColor2; }
  void SetBrushColor2(TColor Value) { fColor2 = Value; }
  // The stamp of vxbfImage (owned; changing it through its methods updates the zone cursor).
  TVXBitmap* BrushImage() { return &fImage; }
  void SetBrushImage(TVXBitmap* Source);  // a copy of Source (null empties it)
  // >= 2: stamp positions snap to cells of this size; <= -2: stamps are spaced by |value|.
  int BrushStep() const { return fStep; }
  void SetBrushStep(int Value) { fStep = Value; }
  double SprayDensity() const { return fSprayDensity; }
  void SetSprayDensity(double Value) { fSprayDensity = Value; }
  // Alpha range of the textured fills, brought into 0 <= min <= max <= 255 when a stroke starts.
  int AlphaTextureMin() const { return fTexMin; }
  void SetAlphaTextureMin(int Value) { fTexMin = Value; }
  int AlphaTextureMax() const { return fTexMax; }
  void SetAlphaTextureMax(int Value) { fTexMax = Value; }
  TVXPaintMode PaintMode() const { return fPaintMode; }
  void SetPaintMode(TVXPaintMode Value) { fPaintMode = Value; }
  // Width of the soft edge given to the stroke's alpha before it is merged (0: none).
  int Feathering() const { return fFeathering; }
  void SetFeathering(int Value) { fFeathering = std::max(Value, 0); }
  int Transparency() const { return fTransparency; }  // stroke opacity, 0..255
  void SetTransparency(int Value) { fTransparency = std::clamp(Value, 0, 255); }
  TVXTransparencyMode TransparencyMode() const { return fTransparencyMode; }
  void SetTransparencyMode(TVXTransparencyMode Value) { fTransparencyMode = Value; }
  TVXRenderOperation Operation() const { return fOperation; }
  void SetOperation(TVXRenderOperation Value) { fOperation = Value; }
  double EraserOpacity() const { return fEraserOpacity; }  // 0..1
  void SetEraserOpacity(double Value);

  // ---- strokes ---------------------------------------------------------------------------------
  // Starts a stroke with a stamp at (BmpX, BmpY): saves the undo step, makes the stamp and the
  // overlay. In vxpmDiscrete and vxpmStamp the stroke is merged at once. Returns the rectangle
  // the stamp reached (with the merged part in the discrete modes).
  TRect StartPainting(int BmpX, int BmpY);
  // Stamps the segment from the last paint point to (BmpX, BmpY). Without a stroke in progress it
  // starts one (StartPainting).
  TRect AddToPainting(int BmpX, int BmpY);
  // Merges the overlay into the target bitmap and ends the stroke; returns the changed part of
  // the bitmap (empty when there was nothing to merge).
  TRect EndPainting();
  // Drops the stroke without merging; returns the rectangle the overlay had reached (the part
  // of the screen whose preview must go).
  TRect CancelPainting();
  // A stroke is in progress (started and neither ended nor cancelled).
  bool Painting() const { return fStroking; }
  // The overlay exists (the view must render its back buffer under the preview).
  bool HasOverlay() const { return fOverlay.Exists(); }
  const TVXBrushOverlay& Overlay() const { return fOverlay; }
  TRect OverlayRect() const { return fOverlay.Bounds(); }

  // ---- mouse gestures in bitmap coordinates ----------------------------------------------------
  // A left-button press: Snap when Shift is held (or the view's shift lock asks for snapping).
  // Unsets the step point, sets up the snap grid, samples the smart eraser's key colour and
  // starts painting.
  TRect Press(int BmpX, int BmpY, bool Snap);
  // A move while the button is held; nothing without a press. Returns the changed rectangle;
  // Painted tells whether something was painted (the move is then hidden from the view's modes).
  TRect Move(int BmpX, int BmpY, bool& Painted);
  // The release: ends the stroke (EndPainting).
  TRect Release();
  bool Pressed() const { return fPressed; }

  // ---- preview ---------------------------------------------------------------------------------
  // The part of the overlay inside the target bitmap and inside Clip (bitmap coordinates), ready
  // to be drawn: feathered when Feathering > 0, pre-blended over white in replace mode, with the
  // transparency and operation of the mode. False when there is nothing to draw.
  bool GetPreview(const TRect& Clip, TVXBrushPreview& Out);
  // The same for a grid of sample points, as a view drawing without filter needs it: Out.Bitmap
  // is NX x NY, its pixel (i, j) the stroke pixel at (Xs[i], Ys[j]) (alpha 0 where the stroke has
  // none); Out.Rect is (0, 0, NX, NY). Its cost follows the number of samples, not the area they
  // span. False when there is nothing to draw.
  bool GetPreviewAt(const int32_t* Xs, int NX, const int32_t* Ys, int NY, TVXBrushPreview& Out);

  // ---- zone cursor ------------------------------------------------------------------------------
  // Shape and size the view's zone cursor takes while the brush is enabled.
  TVXCursorShape ZoneCursorShape() const;
  TPoint ZoneCursorSize() const;

  // The key colour the smart eraser compares with (sampled by Press).
  TRGB SmartEraserKey() const { return fKey; }

  // ---- standalone use ---------------------------------------------------------------------------
  void SetTargetBitmap(TVXBitmap* Bitmap) { fTarget = Bitmap; }
  void SetBackground(TColor Value) { fBackgroundColor = Value; }
  // Called for each undo step a stroke saves (Caption is the localised "Paint Brush" or "Eraser",
  // Operation 127 or 128), unless a subclass overrides BrushSaveUndo.
  std::function<void(const std::string& Caption, int Operation)> OnSaveUndo;
  // Seeds the random generator of the spray and texture fills (it starts from the clock).
  void SetRandomSeed(uint32_t Seed) { fRandom.seed(Seed); }

protected:
  // ---- hooks for the view's interaction ----------------------------------------------------------
  // The bitmap painted into (the view's current bitmap).
  virtual TVXBitmap* BrushTargetBitmap() { return fTarget; }
  // Colour of overlay pixels never painted and of the erasers (the view's Background).
  virtual TColor BrushBackground() { return fBackgroundColor; }
  // Saves the stroke's undo step (the view: when its processing component has AutoUndo and the
  // layer options hold loAutoUndoChangesByUser, SaveUndo(Caption, vxuImage, true, Operation)).
  virtual void BrushSaveUndo(const std::string& Caption, int Operation);
  // Around the commit of a stroke into the bitmap: Begin marks the change as the brush's own,
  // End receives the changed rectangle (the view runs Update and ImageChange(2), then clears
  // the mark).
  virtual void BrushCommitBegin() {}
  virtual void BrushCommitEnd(const TRect& Changed) { (void)Changed; }
  // Size, shape, fill, rotation or image changed: the zone cursor needs refreshing.
  virtual void BrushCursorChanged() {}
  // The view's chroma-key options for the smart eraser.
  virtual TVXBrushChromaKey BrushChromaKey() { return TVXBrushChromaKey{}; }

private:
  struct Settings;  // the stamp properties a stroke works with
  void FreeStroke();
  bool PrepareStroke();
  TRect StampSegment(int x, int y);
  void StampAt(int64_t sx, int64_t sy);
  void MergeStamp(int64_t sx, int64_t sy);
  void SprayAt(int64_t sx, int64_t sy);
  void TextureAt(int64_t sx, int64_t sy);
  void SmartEraseAt(int64_t sx, int64_t sy);
  void SampleKey(int x, int y);
  int Random(int n);
  int64_t Snap(int64_t v) const;
  // The overlay's alpha over R (inside the storage window), feathered when the stroke feathers.
  std::vector<uint8_t> StrokeAlpha(const TRect& R) const;
  void Commit(TVXBitmap& B, const TRect& C);
  // Preview rows: replace mode shows the stroke drawn with Transparency over white.
  bool PreviewReplaces() const;
  void PreviewRow(TRGB* Colors, const uint8_t* Alphas, int n) const;
  void PreviewStyle(TVXBrushPreview& Out) const;

  // Properties.
  TVXCursorShape fShape = vxcsDefault;
  TVXBrushFill fFill = vxbfSolid;
  int fWidth = 10, fHeight = 10;
  double fRotate = 0;
  bool fAntiAlias = true;
  TVXGDIPlusGradient fGradient = gpgVertical;
  TColor fColor = clBlack, fColor2 = clSilver;
  TVXBitmap fImage;
  int fStep = 0;
  double fSprayDensity = 1.8;
  int fTexMin = 12, fTexMax = 84;
  TVXPaintMode fPaintMode = vxpmContinuous;
  int fFeathering = 0;
  int fTransparency = 255;
  TVXTransparencyMode fTransparencyMode = vxtmCompositing;
  TVXRenderOperation fOperation = vxlNormal;
  double fEraserOpacity = 1.0;

  // Standalone hooks.
  TVXBitmap* fTarget = nullptr;
  TColor fBackgroundColor = clWhite;

  // Stroke state.
  std::unique_ptr<Settings> fS;
  bool fStroking = false, fPressed = false, fSuppressUndo = false, fCommitting = false;
  TVXBrushOverlay fOverlay;
  TVXBrushStamp fStamp;
  TPoint fLastPaint;
  TPoint fStepPoint;
  bool fStepSet = false;
  bool fSnapping = false;
  int fSnapGrid = 10;
  TPoint fSnapOffset;
  TRGB fKey{0, 0, 0};
  TRect fStrokeRect;  // union of the rectangles a smart-eraser stroke reached
  // Smart eraser: per pixel of the stroke, the strongest erasing so far and the alpha before it.
  struct EraseTile {
    uint8_t strength[64 * 64];
    uint8_t original[64 * 64];
  };
  std::unordered_map<uint64_t, std::unique_ptr<EraseTile>> fErased;
  std::mt19937 fRandom;
};

}  // namespace vx
