#pragma once
// TVXLayer: one layer of a view's layer list, drawn from the bottom of the list to the top over
// the view's background. Layer 0 is always an image layer (TVXImageLayer) that holds the view's
// own bitmap. Positions and sizes are in bitmap pixels of layer 0.
//
// Every property starts at its default (SetDefaults restores them). Changing the position or the
// drawn size marks the layer changed, which tells the owning view to recompute the layers'
// rectangle at its next Update.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/object.h"
#include "base/stream.h"
#include "base/types.h"
#include "bitmap/bitmap.h"
#include "settings/settings_types.h"
#include "view/view_types.h"

namespace vx {

class TVantrixView;
class TVXBitmap;

// A drop shadow or an inner glow of a layer.
struct TVXLayerEffect {
  bool Enabled = false;
  double Radius = 3.0;
  int32_t OffsetX = 0, OffsetY = 0;
  int32_t Intensity = 100;
  TColor Color = clBlack;
};

// Fill direction of shape-like layers.
enum TVXLayerGradient : uint8_t { vxgNone, vxgHorizontal, vxgVertical };

// The identity of a layer (random, one per layer).
struct TVXGuid {
  std::array<uint8_t, 16> Bytes{};
  bool operator==(const TVXGuid&) const = default;
  static TVXGuid NewGuid();
};

// Values of PosX/PosY that place a layer relative to layer 0 instead of at a position.
constexpr double VXLayerAlignNear = 2147483636.0;    // left (top) edges aligned
constexpr double VXLayerAlignCenter = 2147483637.0;  // centred on layer 0
constexpr double VXLayerAlignFar = 2147483638.0;     // right (bottom) edges aligned

class TVXLayer : public TVXObject {
public:
  TVXLayer(TVantrixView* Owner, TVXLayerKind Kind);
  ~TVXLayer() override = default;

  TVXLayerKind Kind() const { return fKind; }
  TVantrixView* Owner() const { return fOwner; }
  const TVXGuid& Guid() const { return fGuid; }
  void SetGuid(const TVXGuid& g) { fGuid = g; }

  // Returns every property to its default (the identity and the owner stay).
  virtual void SetDefaults();

  // ---- application data ----
  const std::string& Name() const { return fName; }
  void SetName(const std::string& v) { fName = v; }
  int32_t Tag() const { return fTag; }
  void SetTag(int32_t v) { fTag = v; }
  // Not owned; UserDataLen is the application's own count.
  void* UserData() const { return fUserData; }
  void SetUserData(void* v) { fUserData = v; }
  int32_t UserDataLen() const { return fUserDataLen; }
  void SetUserDataLen(int32_t v) { fUserDataLen = v; }

  // ---- state ----
  bool Visible() const { return fVisible; }
  void SetVisible(bool v);
  // The box and grips are drawn when the layer is selected.
  bool VisibleBox() const { return fVisibleBox; }
  void SetVisibleBox(bool v) { fVisibleBox = v; }
  // The user cannot move or resize the layer.
  bool Locked() const { return fLocked; }
  void SetLocked(bool v) { fLocked = v; }
  // The user can make the layer current.
  bool Selectable() const { return fSelectable; }
  void SetSelectable(bool v) { fSelectable = v; }
  // Member of the multiple selection.
  bool Selected() const { return fSelected; }
  void SetSelected(bool v) { fSelected = v; }
  // Layers of one non-zero group are selected together.
  int32_t GroupIndex() const { return fGroupIndex; }
  void SetGroupIndex(int32_t v) { fGroupIndex = v; }

  // ---- drawing ----
  double Rotate() const { return fRotate; }  // degrees
  void SetRotate(double v) { fRotate = v; }
  // Centre of rotation as a fraction of the size.
  double RotateCenterX() const { return fRotateCenterX; }
  void SetRotateCenterX(double v) { fRotateCenterX = v; }
  double RotateCenterY() const { return fRotateCenterY; }
  void SetRotateCenterY(double v) { fRotateCenterY = v; }
  TFlipDir Flip() const { return fFlip; }
  void SetFlip(TFlipDir v) { fFlip = v; }
  int32_t Transparency() const { return fTransparency; }  // 0..255, 255: opaque
  void SetTransparency(int32_t v) { fTransparency = v; }
  double Opacity() const { return fOpacity; }  // 0..1, multiplies the transparency
  void SetOpacity(double v) { fOpacity = v; }
  TVXRenderOperation Operation() const { return fOperation; }
  void SetOperation(TVXRenderOperation v) { fOperation = v; }
  // Drawn only inside layer 0.
  bool Cropped() const { return fCropped; }
  void SetCropped(bool v) { fCropped = v; }
  // The layer is the mask of the layer below it.
  bool IsMask() const { return fIsMask; }
  void SetIsMask(bool v) { fIsMask = v; }
  bool MaskInverted() const { return fMaskInverted; }
  void SetMaskInverted(bool v) { fMaskInverted = v; }
  // Darken what lies outside the layer.
  bool DrawOuter() const { return fDrawOuter; }
  void SetDrawOuter(bool v) { fDrawOuter = v; }
  bool AntiAlias() const { return fAntiAlias; }
  void SetAntiAlias(bool v) { fAntiAlias = v; }
  int32_t AlphaEdgeFeathering() const { return fAlphaEdgeFeathering; }
  void SetAlphaEdgeFeathering(int32_t v) { fAlphaEdgeFeathering = v; }
  // Fill of shape-like layers.
  TColor FillColor() const { return fFillColor; }
  void SetFillColor(TColor v) { fFillColor = v; }
  TColor FillColor2() const { return fFillColor2; }
  void SetFillColor2(TColor v) { fFillColor2 = v; }
  TVXLayerGradient FillGradient() const { return fFillGradient; }
  void SetFillGradient(TVXLayerGradient v) { fFillGradient = v; }
  double FillOpacity() const { return fFillOpacity; }
  void SetFillOpacity(double v) { fFillOpacity = v; }
  // Frame drawn round the layer (clNone: none).
  TColor BorderColor() const { return fBorderColor; }
  void SetBorderColor(TColor v) { fBorderColor = v; }
  int32_t BorderWidth() const { return fBorderWidth; }
  void SetBorderWidth(int32_t v) { fBorderWidth = v; }
  // The effect records are the layer's own, changed in place.
  TVXLayerEffect& SoftShadow() { return fSoftShadow; }
  const TVXLayerEffect& SoftShadow() const { return fSoftShadow; }
  TVXLayerEffect& InnerGlow() { return fInnerGlow; }
  const TVXLayerEffect& InnerGlow() const { return fInnerGlow; }

  // ---- position and size ----
  // Top-left corner: the integer values truncate the stored position. Setting one of the
  // VXLayerAlign values places the layer against layer 0 (left, centre or right edge, and the
  // same vertically); other values above 2147483635 are ignored.
  int PosX() const;
  int PosY() const;
  double PosXd() const { return fPosX; }
  double PosYd() const { return fPosY; }
  void SetPosX(double v);
  void SetPosY(double v);
  // Drawn size: max(1, Round(resized size)), where an image layer at its original size (resized
  // value 0) takes its bitmap's size. Setting stores the resized value.
  int Width() const;
  int Height() const;
  void SetWidth(double v);
  void SetHeight(double v);
  double ResizedWidth() const { return fWidth; }
  double ResizedHeight() const { return fHeight; }
  // Size of the layer's content before resizing (an image layer's bitmap size).
  virtual int OriginalWidth() const { return Width(); }
  virtual int OriginalHeight() const { return Height(); }
  // (PosX, PosY) - (PosX + Width, PosY + Height), in layer-0 bitmap pixels (exclusive right and
  // bottom).
  TRect GetLayerRect() const;

  // Screen (client) coordinates to the layer's bitmap coordinates and back, through the view's
  // mapping; 0 without an owning view or with a degenerate size.
  int ConvXScr2Bmp(int x) const;
  int ConvYScr2Bmp(int y) const;
  int ConvXBmp2Scr(int x) const;
  int ConvYBmp2Scr(int y) const;

  // Position of the layer in its view's list (-1 when it is in none).
  int GetIndex() const;

  // ---- changes ----
  // While updating (nested), changes are not marked.
  void BeginUpdate() { ++fUpdating; }
  void EndUpdate() { if (fUpdating > 0) --fUpdating; }
  // Whether the layer changed since the flag was last cleared.
  bool Changed() const { return fChanged; }
  void SetChanged(bool v) { fChanged = v; }
  // Notes a change (SizeChanged: the drawn size changed) and flags the owning view.
  void MarkChanged(bool SizeChanged);

  // ---- properties by name ----
  // Sets the property Name (case-insensitive) from its text; false for an unknown name or a
  // value that does not read as the property's type. The view's layer defaults use it.
  bool SetProperty(const std::string& Name, const std::string& Value);
  // The text of a property ("" for an unknown name).
  std::string GetProperty(const std::string& Name) const;

  // ---- virtual operations ----
  // The layer's bitmap, null for kinds that have none.
  virtual TVXBitmap* GetBitmap() { return nullptr; }
  // Draws the layer into Dest (the view's back buffer) with the view's current geometry,
  // touching only UpdRect (inclusive right and bottom; may be null).
  virtual void PaintTo(TVXBitmap& Dest, const TRect* UpdRect, TResampleFilter Filter, bool SolidBackground) = 0;
  // A new layer of the same class with its defaults, owned by Owner.
  virtual std::unique_ptr<TVXLayer> Create(TVantrixView* Owner) const = 0;
  // The properties (and an image layer's bitmap) as one record, and back. LoadFromStream
  // answers false, leaving the layer as it was, for a record that is cut short or of another kind.
  virtual bool LoadFromStream(TVXStream& Stream);
  virtual void SaveToStream(TVXStream& Stream);
  // Lets the layer refresh cached state before the view lays itself out.
  virtual void Update() {}

protected:
  // Drops what the layer keeps of its last drawing (its size changed).
  virtual void DropCache() {}

private:
  void SetPos(double& Field, double v, bool Horizontal);

  TVantrixView* fOwner;
  TVXLayerKind fKind;
  TVXGuid fGuid;
  std::string fName;
  int32_t fTag = 0;
  void* fUserData = nullptr;
  int32_t fUserDataLen = 0;
  double fPosX = 0, fPosY = 0, fWidth = 0, fHeight = 0;
  bool fVisible = true, fVisibleBox = true, fLocked = false, fSelectable = true, fSelected = false;
  int32_t fGroupIndex = 0;
  double fRotate = 0, fRotateCenterX = 0.5, fRotateCenterY = 0.5;
  TFlipDir fFlip = fdNone;
  int32_t fTransparency = 255;
  double fOpacity = 1.0;
  TVXRenderOperation fOperation = vxlNormal;
  bool fCropped = false, fIsMask = false, fMaskInverted = false, fDrawOuter = false, fAntiAlias = true;
  int32_t fAlphaEdgeFeathering = 0;
  TColor fFillColor = clNone, fFillColor2 = clNone;
  TVXLayerGradient fFillGradient = vxgNone;
  double fFillOpacity = 1.0;
  TColor fBorderColor = clNone;
  int32_t fBorderWidth = 1;
  TVXLayerEffect fSoftShadow;
  TVXLayerEffect fInnerGlow{false, 3.0, 0, 0, 0, clWhite};
  int fUpdating = 0;
  bool fChanged = false;
};

}  // namespace vx
