#pragma once
// TVXLayer: one layer of a view's layer list, drawn from the bottom of the list to the top over
// the view's background. Layer 0 is always an image layer (TVXImageLayer) that holds the view's
// own bitmap. Positions and sizes are in bitmap pixels of layer 0.
#include <cstdint>

#include "base/object.h"
#include "base/types.h"
#include "settings/settings_types.h"

namespace vx {

class TVantrixView;
class TVXBitmap;

enum TVXLayerKind : uint8_t { vxlkImage, vxlkShape, vxlkLine, vxlkPolyline, vxlkText, vxlkAngle };

class TVXLayer : public TVXObject {
public:
  TVXLayer(TVantrixView* Owner, TVXLayerKind Kind);
  ~TVXLayer() override = default;

  TVXLayerKind Kind() const { return fKind; }
  TVantrixView* Owner() const { return fOwner; }

  // Returns every property to its default.
  virtual void SetDefaults();

  bool Visible() const { return fVisible; }
  void SetVisible(bool v) { fVisible = v; }
  // The box and grips are drawn when the layer is selected.
  bool VisibleBox() const { return fVisibleBox; }
  void SetVisibleBox(bool v) { fVisibleBox = v; }
  // The user cannot move or resize the layer.
  bool Locked() const { return fLocked; }
  void SetLocked(bool v) { fLocked = v; }
  bool Selectable() const { return fSelectable; }
  void SetSelectable(bool v) { fSelectable = v; }
  // Member of the multiple selection.
  bool Selected() const { return fSelected; }
  void SetSelected(bool v) { fSelected = v; }
  double Rotate() const { return fRotate; }  // degrees
  void SetRotate(double v) { fRotate = v; }
  int32_t Transparency() const { return fTransparency; }  // 255: opaque
  void SetTransparency(int32_t v) { fTransparency = v; }
  double Opacity() const { return fOpacity; }  // multiplies the transparency
  void SetOpacity(double v) { fOpacity = v; }
  TVXRenderOperation Operation() const { return fOperation; }
  void SetOperation(TVXRenderOperation v) { fOperation = v; }

  // Top-left corner: the integer values truncate the stored position.
  int PosX() const;
  int PosY() const;
  double PosXd() const { return fPosX; }
  double PosYd() const { return fPosY; }
  void SetPosX(double v);
  void SetPosY(double v);
  // Drawn size: max(1, Round(resized size)), where an image layer at its original size (resized
  // value 0) takes its bitmap's size.
  int Width() const;
  int Height() const;
  void SetWidth(double v);
  void SetHeight(double v);
  // Size of the layer's content before resizing (an image layer's bitmap size).
  virtual int OriginalWidth() const { return Width(); }
  virtual int OriginalHeight() const { return Height(); }
  // (PosX, PosY) - (PosX + Width, PosY + Height), in layer-0 bitmap pixels.
  TRect GetLayerRect() const;

  // Screen (client) coordinates to the layer's bitmap coordinates and back, through the view's
  // mapping; 0 without an owning view or with a degenerate size.
  int ConvXScr2Bmp(int x) const;
  int ConvYScr2Bmp(int y) const;
  int ConvXBmp2Scr(int x) const;
  int ConvYBmp2Scr(int y) const;

  // Position of the layer in its view's list (-1 when it is in none).
  int GetIndex() const;

  // The layer's bitmap, null for kinds that have none.
  virtual TVXBitmap* GetBitmap() { return nullptr; }
  // Draws the layer into Dest (the view's back buffer) with the view's current geometry,
  // touching only UpdRect (may be null) where the renderer allows it.
  virtual void PaintTo(TVXBitmap& Dest, const TRect* UpdRect, TResampleFilter Filter, bool SolidBackground) = 0;
  // Lets the layer refresh cached state before the view lays itself out.
  virtual void Update() {}

protected:
  double ResizedWidth() const { return fWidth; }
  double ResizedHeight() const { return fHeight; }

private:
  TVantrixView* fOwner;
  TVXLayerKind fKind;
  double fPosX = 0, fPosY = 0, fWidth = 0, fHeight = 0;
  bool fVisible = true, fVisibleBox = true, fLocked = false, fSelectable = true, fSelected = false;
  double fRotate = 0;
  int32_t fTransparency = 255;
  double fOpacity = 1.0;
  TVXRenderOperation fOperation = vxlNormal;
};

}  // namespace vx
