// TVantrixProc: resampling (scale the pixels) and canvas resizing (add or remove border).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/math.h"
#include "bitmap/fill_value.h"
#include "bitmap/resample.h"
#include "proc/resample_size.h"
#include "proc/vantrix_proc.h"
#include "settings/global_settings.h"
#include "settings/words.h"

namespace vx {

namespace {

constexpr int kWordResizeImage = 242, kWordResizeCanvas = 203;

// Holds a computed side to 1 .. INT_MAX: e.g. 0 or a negative value gives 1, and 3000000000 gives
// INT_MAX.
int HoldToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 1, std::numeric_limits<int>::max())); }

// Round(v), held to 1 .. the int range first (huge and NaN values included).
int RoundSize(double v) {
  if (!(v >= 1)) return 1;
  return static_cast<int>(Round(std::min(v, static_cast<double>(std::numeric_limits<int>::max()))));
}

std::string CanvasCaption(int64_t w, int64_t h) {
  std::string fmt = VXWord(kWordResizeCanvas);
  // The word holds two %d; any other conversion in a translated word is not given to printf.
  for (size_t i = fmt.find('%'); i != std::string::npos; i = fmt.find('%', i + 2))
    if (i + 1 >= fmt.size() || fmt[i + 1] != 'd') fmt.insert(i, 1, '%');
  // Text beyond 255 characters is cut off by snprintf; w and h are narrowed to int to match the %d
  // conversions.
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt.c_str(), static_cast<int>(w), static_cast<int>(h));
  return buf;
}

}  // namespace

// With both sides held to the int range first, W * H stays below 2^62 and cannot overflow int64.
bool VXImageSizeAllowed(int64_t W, int64_t H) {
  return W >= 1 && H >= 1 && W <= std::numeric_limits<int>::max() && H <= std::numeric_limits<int>::max() &&
         W * H <= VXGlobalSettings().MaxImagePixels();
}

// w and h are in and out: 0 takes the source side, a negative value its magnitude, -1 a side
// derived from the other in proportion; false only when both are negative.
bool VXResampleTargetSize(int W, int H, int& w, int& h, bool MaintainAspectRatio) {
  // Keeping the aspect needs a positive box on both sides; otherwise the sides are resolved one by
  // one below.
  if (w <= 0 || h <= 0) MaintainAspectRatio = false;
  if (w < 0 && h < 0) return false;
  if (MaintainAspectRatio) {
    if (W == 0 || H == 0) {
      w = h = 1;
      return true;
    }
    // Fits the image into the w x h box: e.g. 400 x 200 into 100 x 100 gives 400/100 = 4 against
    // 200/100 = 2, so the width decides, the factor is 0.25 and the result 100 x 50.
    const double factor = static_cast<double>(W) / w <= static_cast<double>(H) / h ? static_cast<double>(h) / H
                                                                                  : static_cast<double>(w) / W;
    // The deciding side equals the box exactly; the other follows the factor.
    const bool heightDecides = static_cast<double>(W) / w <= static_cast<double>(H) / h;
    const int nw = heightDecides ? RoundSize(W * factor) : w, nh = heightDecides ? h : RoundSize(H * factor);
    w = nw;
    h = nh;
    return true;
  }
  // A side given directly (not -1) is resolved first, so the other can be derived from it.
  auto direct = [](int v, int own) -> int64_t { return v == 0 ? own : v < 0 ? -int64_t{v} : v; };
  int64_t nw = w, nh = h;
  // The derived side truncates: e.g. 400 x 200 with w = -1 and h = 50 gives nh = 50 and nw = 400 *
  // 50 / 200 = 100.
  if (w == -1) {
    nh = direct(h, H);
    nw = H != 0 ? int64_t{W} * nh / H : 0;
  } else if (h == -1) {
    nw = direct(w, W);
    nh = W != 0 ? int64_t{H} * nw / W : 0;
  } else {
    nw = direct(w, W);
    nh = direct(h, H);
  }
  w = HoldToInt(nw);
  h = HoldToInt(nh);
  return true;
}

void TVantrixProc::ResampleTo(TVXBitmap& Target, int TargetWidth, int TargetHeight, TResampleFilter FilterType,
                              bool bMaintainAspectRatio) {
  if (!PrepareOperation(TVXPixelFormatSet{}, true)) return;
  TVXBitmap& src = *fVXBitmap;
  if (src.Width() == 0 || src.Height() == 0) return;
  int w = TargetWidth, h = TargetHeight;
  // The size is checked before any allocation, so a refused size leaves Target unchanged.
  if (!VXResampleTargetSize(src.Width(), src.Height(), w, h, bMaintainAspectRatio) || !VXImageSizeAllowed(w, h)) return;
  // Into a bitmap of our own when the target is the bound bitmap itself.
  TVXBitmap own;
  // VXResample reads src while writing dst, so writing into the bound bitmap itself would
  // overwrite pixels still to be read; own takes the result and is handed to Target at the end.
  TVXBitmap& dst = &Target == &src ? own : Target;
  if (!dst.Allocate(w, h, src.PixelFormat())) return;
  if (src.PixelFormat() == vx8p) src.CopyPaletteTo(&dst);
  const TVXProgressSink progress = ProgressSink();
  // A null progress pointer is passed when no sink is set.
  VXResample(src, dst, FilterType, nullptr, progress ? &progress : nullptr);
  // The alpha channel is resampled with the image, so transparency survives.
  dst.FreeAlphaChannel();
  // dst's old alpha was freed first, so only the source's alpha, if any, is carried over; a failed
  // allocation leaves dst without one.
  if (TVXBitmap* a = src.AlphaChannelOpt()) {
    TVXBitmap* da = dst.AlphaChannel();
    if (da && da->Allocate(dst.Width(), dst.Height(), vx8g)) {
      VXResample(*a, *da, FilterType);
      da->SyncFull();
    }
  }
  if (&dst == &own) Target.AssignEx(&own, false);
  FinishOperation();
}

void TVantrixProc::Resample(int NewWidth, int NewHeight, TResampleFilter FilterType, bool bMaintainAspectRatio) {
  if (!PrepareOperation(TVXPixelFormatSet{}, true) || fVXBitmap->IsEmpty()) return;
  int w = NewWidth, h = NewHeight;
  if (!VXResampleTargetSize(fVXBitmap->Width(), fVXBitmap->Height(), w, h, bMaintainAspectRatio)) return;
  // An unchanged or refused size returns before the whole-image frame is entered.
  if ((w == fVXBitmap->Width() && h == fVXBitmap->Height()) || !VXImageSizeAllowed(w, h)) return;
  RunOnWholeImage(TVXPixelFormatSet{}, VXWord(kWordResizeImage), VXOpResample, [&](TVXBitmap& b) {
    TVXBitmap scaled;
    scaled.SetLocation(b.Location() == vxTBitmap ? vxMemory : b.Location());
    // scaled is not the bound bitmap, so ResampleTo writes into it directly; aspect keeping is off
    // because w and h are already final.
    ResampleTo(scaled, w, h, FilterType, false);
    // A size that differs from the request means the resample did not happen, and b is left as it
    // was.
    if (scaled.Width() == w && scaled.Height() == h) b.AssignEx(&scaled, false);
  });
}

void TVantrixProc::Resample(double ScaleBy, TResampleFilter FilterType) {
  // Zero, negative and NaN factors do nothing.
  if (!(ScaleBy > 0)) return;
  if (!PrepareOperation(TVXPixelFormatSet{}, true) || fVXBitmap->IsEmpty()) return;
  // Each side is rounded and held to at least 1: e.g. ScaleBy 1.5 on 100 x 30 gives 150 x 45.
  Resample(RoundSize(ScaleBy * fVXBitmap->Width()), RoundSize(ScaleBy * fVXBitmap->Height()), FilterType, false);
}

void TVantrixProc::ImageResize(int NewWidth, int NewHeight, TVXHAlign HorizAlign, TVXVAlign VertAlign, int FillAlpha) {
  if (!PrepareOperation(TVXPixelFormatSet{}, true)) return;
  if (!VXImageSizeAllowed(NewWidth, NewHeight)) return;
  if (NewWidth == fVXBitmap->Width() && NewHeight == fVXBitmap->Height()) return;
  RunOnWholeImage(TVXPixelFormatSet{}, CanvasCaption(NewWidth, NewHeight), VXOpImageResize, [&](TVXBitmap& b) {
    // An image smaller than 2 pixels on both sides is first cleared to the fill background.
    if (b.Width() < 2 && b.Height() < 2) Clear();
    // AlphaChannel is called here so that the bitmap has an alpha channel before a border with
    // FillAlpha below 255 is added; FillAlpha is held to 0 .. 255 below.
    if (FillAlpha < 255) b.AlphaChannel();
    b.Resize(NewWidth, NewHeight, VXFillValueOfColor(b, FillBackground()), std::clamp(FillAlpha, 0, 255), HorizAlign,
             VertAlign);
  });
}

void TVantrixProc::ImageResizeBy(int AddLeft, int AddTop, int AddRight, int AddBottom, int FillAlpha) {
  if (!PrepareOperation(TVXPixelFormatSet{}, true)) return;
  // All-zero amounts change nothing and enter no frame.
  if (AddLeft == 0 && AddTop == 0 && AddRight == 0 && AddBottom == 0) return;
  TVXBitmap& b = *fVXBitmap;
  // Summed in int64 so large amounts cannot overflow int; negative amounts remove border.
  const int64_t w = int64_t{b.Width()} + AddLeft + AddRight, h = int64_t{b.Height()} + AddTop + AddBottom;
  // Amounts that leave no pixel (or more than a bitmap can hold) are refused before any change.
  if (!VXImageSizeAllowed(w, h)) return;
  // An image smaller than 2 pixels on both sides goes through ImageResize at the top-left, which
  // also clears it first.
  if (b.Width() < 2 && b.Height() < 2) {
    ImageResize(static_cast<int>(w), static_cast<int>(h), vxhLeft, vxvTop, FillAlpha);
    return;
  }
  RunOnWholeImage(TVXPixelFormatSet{}, CanvasCaption(w, h), VXOpImageResize, [&](TVXBitmap& bmp) {
    if (FillAlpha < 255) bmp.AlphaChannel();
    bmp.ResizeBy(AddLeft, AddTop, AddRight, AddBottom, VXFillValueOfColor(bmp, FillBackground()),
                 std::clamp(FillAlpha, 0, 255));
  });
}

}  // namespace vx
