#pragma once
// TVXMask: a one-channel raster the size of an image, 1 bit per pixel as a selection (set or
// not) or 8 bits as an alpha mask (0 transparent ... 255 opaque). It keeps the bounding box of
// its non-zero pixels so that work can be limited to it. Rows are stored bottom-up and the bits
// are allocated, zero-filled, on first access.
#include <cstdint>
#include <memory>
#include <vector>

#include "base/object.h"
#include "base/types.h"

namespace vx {

class TVXBitmap;
class TVXPlatformBitmap;

class TVXMask : public TVXObject {
public:
  TVXMask() = default;

  int32_t Width() const { return fWidth; }
  int32_t Height() const { return fHeight; }
  int32_t Bitsperpixel() const { return fBitsperpixel; }
  int64_t Rowlen() const { return fRowlen; }
  // Bounding box of the non-zero pixels, inclusive (X1 = Y1 = INT32_MAX, X2 = Y2 = 0 when empty).
  int32_t X1() const { return fX1; }
  int32_t Y1() const { return fY1; }
  int32_t X2() const { return fX2; }
  int32_t Y2() const { return fY2; }
  bool Full() const { return fFull; }
  void SetFull(bool v) { fFull = v; }

  void AllocateBits(int32_t width, int32_t height, int32_t bitsperpixel);
  void FreeBits();
  // Row Row (0 = top); allocates the bits on first use. Null outside the mask.
  uint8_t* GetScanLine(int32_t Row);
  uint8_t* GetBits();

  int GetPixel(int32_t x, int32_t y) const;
  void SetPixel(int32_t x, int32_t y, int Alpha);
  // Fills the inclusive rectangle. A 1-bit mask sets the span for Alpha 1 and clears it for any
  // other value. The part outside the mask is ignored.
  void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int Alpha);
  void SetRectangle(const TRect& r, int Alpha) { SetRectangle(r.Left, r.Top, r.Right, r.Bottom, Alpha); }
  void SetEllipse(int32_t CenterX, int32_t CenterY, int32_t Width, int32_t Height, int Alpha);
  // Fills a polygon (even-odd rule, pixel centres) with Alpha.
  void DrawPolygon(int Alpha, const TPoint* SelPoly, int SelPolyCount);

  void Fill(int Alpha);
  void Empty();
  bool IsEmpty() const { return fX1 == INT32_MAX; }
  void SyncRect();
  void SyncFull();
  void Negative(int MaxVal);
  void Intersect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void Resize(int32_t NewWidth, int32_t NewHeight);
  std::unique_ptr<TVXMask> CreateResampledMask(int32_t NewWidth, int32_t NewHeight) const;
  void Assign(const TVXMask& Source);
  void Assign(TVXBitmap& Source, bool AdaptSource);
  // Limits the mask by an 8-bit (or palette) image placed at (ox, oy).
  void CombineWithAlpha(TVXBitmap& SourceAlpha, int32_t ox, int32_t oy, bool SynchronizeBoundingRect);
  // Copies Source into Dest through the mask (1 bit: where set; 8 bits: blended by the value).
  // With srconlymask / dstonlymask that bitmap holds only the bounding box.
  void CopyVXBitmap(TVXBitmap& Dest, TVXBitmap& Source, bool dstonlymask, bool srconlymask, bool UseAlphaChannel);
  void CopyVXBitmapAlpha(TVXBitmap& Dest, TVXBitmap& Source, bool dstonlymask, bool srconlymask);
  void CopyBitmap(TVXPlatformBitmap& Dest, TVXPlatformBitmap& Source, bool dstonlymask, bool srconlymask);
  // Moves the content by (ox, oy); what leaves the mask is lost. With CutSel the box is
  // recomputed from what is left, otherwise it moves with the content, clamped.
  void TranslateBitmap(int32_t ox, int32_t oy, bool CutSel);
  bool IsPointInside(int32_t x, int32_t y) const;

private:
  void EnsureBits();
  void GrowBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2);  // clamped into the mask
  void ClearBox();
  void Span(uint8_t* row, int32_t x1, int32_t x2, int Alpha);     // x1..x2 already clamped
  const uint8_t* Row(int32_t y) const;
  void CopyThrough(TVXBitmap& Dest, TVXBitmap& Source, bool dstonlymask, bool srconlymask);

  int32_t fWidth = 0, fHeight = 0, fBitsperpixel = 0;
  int64_t fRowlen = 0;
  std::vector<uint8_t> fBits;
  int32_t fX1 = INT32_MAX, fY1 = INT32_MAX, fX2 = 0, fY2 = 0;
  bool fFull = false;
};

// Bitmap <-> mask: vx1g gives a 1-bit mask, vx8g an 8-bit one, vx24RGB an 8-bit one of its grey
// values; other formats change nothing. The mask takes the bitmap's Full.
void VXCopyToTVXMask(TVXBitmap& Source, TVXMask& Dest);
// The bitmap takes the mask's pixels (vx1g or vx8g); without a mask it is filled with 255.
void VXCopyFromTVXMask(TVXBitmap& Dest, const TVXMask* Source);

}  // namespace vx
