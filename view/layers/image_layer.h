#pragma once
// TVXImageLayer: a layer that shows a bitmap. The layer frees its bitmap when it goes.
#include <memory>

#include "bitmap/bitmap.h"
#include "view/layers/layer.h"

namespace vx {

class TVXImageLayer : public TVXLayer {
public:
  // Adopts Bitmap (a new empty bitmap when null).
  TVXImageLayer(TVantrixView* Owner, std::unique_ptr<TVXBitmap> Bitmap = nullptr);
  // A vx24RGB bitmap of its own of Width x Height.
  TVXImageLayer(TVantrixView* Owner, int Width, int Height);

  TVXBitmap* GetBitmap() override { return fBitmap.get(); }
  TVXBitmap& Bitmap() { return *fBitmap; }
  int OriginalWidth() const override;
  int OriginalHeight() const override;

  // The layer's own filter, used instead of the view's zoom filter when UseResampleFilter is on.
  TResampleFilter ResampleFilter() const { return fResampleFilter; }
  void SetResampleFilter(TResampleFilter v) { fResampleFilter = v; }
  bool UseResampleFilter() const { return fUseResampleFilter; }
  void SetUseResampleFilter(bool v) { fUseResampleFilter = v; }

  void PaintTo(TVXBitmap& Dest, const TRect* UpdRect, TResampleFilter Filter, bool SolidBackground) override;

  // What the last PaintTo drew: the destination rectangle in the back buffer and the source
  // rectangle of the bitmap (both empty before the first paint).
  TRect DrawnDestRect() const { return fDrawnDest; }
  TRect DrawnSourceRect() const { return fDrawnSource; }

private:
  std::unique_ptr<TVXBitmap> fBitmap;
  TRect fDrawnDest, fDrawnSource;
  TResampleFilter fResampleFilter = rfFastLinear;
  bool fUseResampleFilter = false;
};

}  // namespace vx
