// TVantrixProc: crop, auto-crop and clear.
#include <algorithm>
#include <cstdint>

#include "bitmap/fill_value.h"
#include "platform/colors.h"
#include "proc/auto_crop.h"
#include "proc/resample_size.h"
#include "proc/vantrix_proc.h"
#include "settings/words.h"

namespace vx {

namespace {

constexpr int kWordCrop = 237, kWordClear = 84;

// After cropping a W x H image to the rectangle at (x1, y1): the parts of the new image that lay
// outside the old one take Value.
void FillOutside(TVXBitmap& b, int64_t W, int64_t H, int64_t x1, int64_t y1, double Value) {
  const int64_t nw = b.Width(), nh = b.Height();
  // Where the old image lies in the new one (right and bottom exclusive).
  const int64_t l = std::clamp<int64_t>(-x1, 0, nw), r = std::clamp<int64_t>(W - x1, 0, nw);
  const int64_t t = std::clamp<int64_t>(-y1, 0, nh), bo = std::clamp<int64_t>(H - y1, 0, nh);
  auto fill = [&](int64_t ax, int64_t ay, int64_t bx, int64_t by) {  // right and bottom exclusive
    if (bx > ax && by > ay)
      b.FillRect(static_cast<int>(ax), static_cast<int>(ay), static_cast<int>(bx - 1), static_cast<int>(by - 1), Value);
  };
  if (l >= r || t >= bo) {
    fill(0, 0, nw, nh);
    return;
  }
  fill(0, 0, nw, t);
  fill(0, bo, nw, nh);
  fill(0, t, l, bo);
  fill(r, t, nw, bo);
}

}  // namespace

void TVantrixProc::Crop(int x1, int y1, int x2, int y2) {
  if (!PrepareOperation(TVXPixelFormatSet{}, true)) return;
  TVXBitmap& b = *fVXBitmap;
  const int W = b.Width(), H = b.Height();
  if ((x1 == 0 && y1 == 0 && x2 == W - 1 && y2 == H - 1) || x2 < x1 || y2 < y1) return;
  const int64_t w = int64_t{x2} - x1 + 1, h = int64_t{y2} - y1 + 1;
  if (!VXImageSizeAllowed(w, h)) return;  // a rectangle beyond any image the library makes
  RunOnWholeImage(TVXPixelFormatSet{}, VXWord(kWordCrop), VXOpCrop, [&](TVXBitmap& bmp) {
    bmp.Crop(x1, y1, x2, y2, clNone);
    if (bmp.Width() != w || bmp.Height() != h) return;  // could not be allocated: left as it was
    FillOutside(bmp, W, H, x1, y1, VXFillValueOfColor(bmp, clWhite));
  });
}

TRect TVantrixProc::AutoCrop(int Tolerance, TRGB Background, bool DoCrop) {
  if (!PrepareOperation(TVXPixelFormatSet{}, true)) return TRect{};
  const TVXContent c = VXFindContent(*fVXBitmap, Background, Tolerance);
  // An image that is all background keeps its size: there is nothing to crop to.
  if (DoCrop && !c.AllBackground) Crop(c.Rect);
  return c.Rect;
}

TRect TVantrixProc::AutoCrop(int Tolerance, TColor Background, bool DoCrop) {
  const TColor c = VXColorToRGB(Background);
  return AutoCrop(Tolerance, CreateRGB(GetRValue(c), GetGValue(c), GetBValue(c)), DoCrop);
}

void TVantrixProc::Clear() {
  RunOnWholeImage(TVXPixelFormatSet{}, VXWord(kWordClear), VXOpClear,
                  [&](TVXBitmap& b) { b.Fill(VXFillValueOfColor(b, FillBackground())); });
}

}  // namespace vx
