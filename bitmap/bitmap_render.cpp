// Rendering a rectangle of a bitmap, scaled, into a 24-bit bitmap.
// Provisional: nearest-pixel direct path through the converting accessor, no blending.
#include <algorithm>

#include "base/math.h"
#include "bitmap/bitmap.h"

namespace vx {

void TVXBitmap::RenderToTVXBitmap(TVXBitmap& ABitmap, TVXCoordTable* XLUT, TVXCoordTable* YLUT,
                                  const TRect* UpdRect, int xDst, int yDst, int dxDst, int dyDst,
                                  int xSrc, int ySrc, int dxSrc, int dySrc, bool, bool, int,
                                  TResampleFilter, bool, TVXRenderOperation, double) {
  if (dxDst <= 0 || dyDst <= 0 || dxSrc <= 0 || dySrc <= 0) return;
  const int wd = ABitmap.Width(), hd = ABitmap.Height();
  int x1 = std::max(xDst, 0), y1 = std::max(yDst, 0);
  int x2 = std::min(xDst + dxDst - 1, wd - 1), y2 = std::min(yDst + dyDst - 1, hd - 1);
  if (UpdRect) {
    x1 = std::max(x1, UpdRect->Left); y1 = std::max(y1, UpdRect->Top);
    x2 = std::min(x2, UpdRect->Right); y2 = std::min(y2, UpdRect->Bottom);
  }
  const double rx = double(dxSrc) / dxDst, ry = double(dySrc) / dyDst;
  // Given coordinate tables are used as they are (indexed from xDst / yDst).
  auto fromTable = [](const TVXCoordTable* t, int i, int64_t& v) {
    if (!t || !t->Data || i < 0 || i >= t->Length) return false;
    v = t->Data[i];
    return true;
  };
  for (int y = y1; y <= y2; ++y) {
    int64_t ty = 0;
    if (!fromTable(YLUT, y - yDst, ty)) ty = Trunc((y - yDst) * ry + ySrc);
    int sy = static_cast<int>(std::clamp<int64_t>(ty, 0, Height() - 1));
    for (int x = x1; x <= x2; ++x) {
      int64_t tx = 0;
      if (!fromTable(XLUT, x - xDst, tx)) tx = Trunc((x - xDst) * rx + xSrc);
      int sx = static_cast<int>(std::clamp<int64_t>(tx, 0, Width() - 1));
      ABitmap.SetPixels_vx24RGB(x, y, Pixels(sx, sy));
    }
  }
}

}  // namespace vx
