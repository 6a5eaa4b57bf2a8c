#pragma once
// TVXImageLayer: a layer that shows a bitmap at its own position and size, with its
// transparency, opacity and render operation. The layer frees its bitmap when it goes.
//
// Creating one: adopting a bitmap (the layer takes it), like a bitmap (a new bitmap of the same
// size, location and pixel format, pixels not copied; a bitmap wrapping a platform bitmap gets a
// new platform bitmap), of a size (vx24RGB), or empty.
#include <memory>

#include "bitmap/bitmap.h"
#include "view/layers/layer.h"

namespace vx {

// The magnifier of an image layer.
struct TVXLayerMagnify {
  bool Enabled = false;
  double Rate = 2.0;
  int32_t Style = 0;
  int32_t Source = 1;
};

// A new bitmap of Like's size, location and pixel format (a platform bitmap for one held by a
// platform bitmap); its pixels are not copied. Empty for an empty Like.
std::unique_ptr<TVXBitmap> VXBitmapLike(TVXBitmap& Like);

class TVXImageLayer : public TVXLayer {
public:
  // Adopts Bitmap (a new empty bitmap when null).
  TVXImageLayer(TVantrixView* Owner, std::unique_ptr<TVXBitmap> Bitmap = nullptr);
  // A bitmap of its own shaped like Like: same size, location and pixel format, not its pixels.
  TVXImageLayer(TVantrixView* Owner, TVXBitmap& Like);
  // A vx24RGB bitmap of its own of Width x Height.
  TVXImageLayer(TVantrixView* Owner, int Width, int Height);

  void SetDefaults() override;

  TVXBitmap* GetBitmap() override { return fBitmap.get(); }
  TVXBitmap& Bitmap() { return *fBitmap; }
  // Replaces the layer's bitmap with Bitmap (taken; a new empty bitmap when null).
  void AdoptBitmap(std::unique_ptr<TVXBitmap> Bitmap);
  // Gives the bitmap up (the layer keeps a new empty one).
  std::unique_ptr<TVXBitmap> ReleaseBitmap();
  // The layer always frees its bitmap when it is destroyed.
  bool FreeBitmapOnDestroy() const { return true; }
  int OriginalWidth() const override;
  int OriginalHeight() const override;

  // The layer's own filter, used instead of the view's zoom filter when UseResampleFilter is on.
  TResampleFilter ResampleFilter() const { return fResampleFilter; }
  void SetResampleFilter(TResampleFilter v) { fResampleFilter = v; }
  bool UseResampleFilter() const { return fUseResampleFilter; }
  void SetUseResampleFilter(bool v) { fUseResampleFilter = v; }
  TVXLayerMagnify& Magnify() { return fMagnify; }
  const TVXLayerMagnify& Magnify() const { return fMagnify; }

  // Draws the bitmap where the layer lies in the view, scaled to the layer's size, cut to the
  // visible image (and to layer 0 when Cropped).
  void PaintTo(TVXBitmap& Dest, const TRect* UpdRect, TResampleFilter Filter, bool SolidBackground) override;
  std::unique_ptr<TVXLayer> Create(TVantrixView* Owner) const override;
  // The record of TVXLayer followed by the bitmap (format, size, palette, rows, alpha rows).
  bool LoadFromStream(TVXStream& Stream) override;
  void SaveToStream(TVXStream& Stream) override;

  // What the last PaintTo drew: the destination rectangle in the back buffer and the source
  // rectangle of the bitmap (both empty when nothing was drawn).
  TRect DrawnDestRect() const { return fDrawnDest; }
  TRect DrawnSourceRect() const { return fDrawnSource; }

protected:
  void DropCache() override;

private:
  std::unique_ptr<TVXBitmap> fBitmap;
  TRect fDrawnDest, fDrawnSource;
  TResampleFilter fResampleFilter = rfFastLinear;
  bool fUseResampleFilter = false;
  TVXLayerMagnify fMagnify;
};

}  // namespace vx
