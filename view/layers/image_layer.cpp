#include "view/layers/image_layer.h"

#include "view/vantrix_view.h"

namespace vx {

TVXImageLayer::TVXImageLayer(TVantrixView* Owner, std::unique_ptr<TVXBitmap> Bitmap)
    : TVXLayer(Owner, vxlkImage), fBitmap(Bitmap ? std::move(Bitmap) : std::make_unique<TVXBitmap>()) {}

TVXImageLayer::TVXImageLayer(TVantrixView* Owner, int Width, int Height)
    : TVXLayer(Owner, vxlkImage), fBitmap(std::make_unique<TVXBitmap>(Width, Height, vx24RGB)) {}

int TVXImageLayer::OriginalWidth() const { return fBitmap->Width(); }
int TVXImageLayer::OriginalHeight() const { return fBitmap->Height(); }

void TVXImageLayer::PaintTo(TVXBitmap& Dest, const TRect* UpdRect, TResampleFilter Filter, bool SolidBackground) {
  TVantrixView* v = Owner();
  if (!v) return;
  // At its original place the layer is drawn with the view's own geometry and tables.
  const TVantrixView::TRenderGeometry g = v->RenderGeometry();
  TVXCoordTable xl, yl;
  xl.Data = g.XLUT;
  xl.Length = g.XLUTLength;
  yl.Data = g.YLUT;
  yl.Length = g.YLUTLength;
  fBitmap->RenderToTVXBitmap(Dest, g.XLUT ? &xl : nullptr, g.YLUT ? &yl : nullptr, UpdRect, g.xDst, g.yDst, g.dxDst,
                             g.dyDst, g.xSrc, g.ySrc, g.dxSrc, g.dySrc, v->EnableAlphaChannel(), SolidBackground,
                             Transparency(), Filter, true, Operation(), Opacity());
  fDrawnDest = TRect{g.xDst, g.yDst, g.xDst + g.dxDst, g.yDst + g.dyDst};
  fDrawnSource = TRect{g.xSrc, g.ySrc, g.xSrc + g.dxSrc, g.ySrc + g.dySrc};
}

}  // namespace vx
