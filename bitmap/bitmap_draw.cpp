// The other drawing forms of TVXBitmap, all built on RenderToTVXBitmap and the resamplers:
// the short form with its own tables, platform bitmaps as destinations, unscaled and scaled
// copies, the fixed-point stretching copy, canvases, and the permanent black/white stretch.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "base/math.h"
#include "bitmap/bitmap.h"
#include "bitmap/canvas.h"
#include "bitmap/resample.h"
#include "platform/colors.h"
#include "platform/dib.h"

namespace vx {

namespace {

// The rectangle (exclusive right and bottom) cut to a W x H bitmap.
TRect CutTo(const TRect& r, int W, int H) { return IntersectRect(r, TRect{0, 0, W, H}); }

// Runs Render(target24, ox, oy, upd) for the part Area (exclusive) of the canvas's bitmap that
// is inside it and its clip rectangle: on the bitmap itself when it is vx24RGB (ox = oy = 0), else
// on a 24-bit copy of that part (its origin at (ox, oy) of the bitmap) written back afterwards.
// Upd is the inclusive update rectangle in the target's coordinates.
void OnCanvas(TVXCanvas& Canvas, const TRect& Area,
              const std::function<void(TVXBitmap& Target, int ox, int oy, const TRect& Upd)>& Render) {
  // Area is cut to the bitmap, then to the canvas clip. Example: area {10,20,30,40} gives Upd
  // {10,20,29,39} on a 24-bit bitmap. Otherwise it gives Upd {0,0,19,19} on a 20 x 20 copy, with
  // ox = 10 and oy = 20.
  TVXBitmap& bmp = Canvas.Target();
  TRect a = CutTo(Area, bmp.Width(), bmp.Height());
  a = IntersectRect(a, Canvas.ClipRect());
  if (a.IsEmpty()) return;
  if (bmp.PixelFormat() == vx24RGB) {
    Render(bmp, 0, 0, TRect{a.Left, a.Top, a.Right - 1, a.Bottom - 1});
    return;
  }
  TVXBitmap part;
  // When the 24-bit copy cannot be allocated, nothing is drawn.
  if (!part.Allocate(a.Width(), a.Height(), vx24RGB)) return;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) part.SetPixels_vx24RGB(x, y, bmp.Pixels(a.Left + x, a.Top + y));
  Render(part, a.Left, a.Top, TRect{0, 0, a.Width() - 1, a.Height() - 1});
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) bmp.SetPixels(a.Left + x, a.Top + y, part.Pixels_vx24RGB(x, y));
  // Only the copy path calls Changed here; in the direct path the render call is the only writer.
  bmp.Changed();
}

// The permanent black/white stretch of one level, on a scale of Max.
int64_t Stretched(int64_t v, int64_t lo, int64_t hi, double range, int64_t Max) {
  // Clamps v to [lo, hi] and scales it to 0..Max. Example: lo 50, hi 200, range 150, Max 255: v =
  // 125 gives 75 / 150 * 255 = 127.5, truncated to 127; v = 30 is clamped to 50 and gives 0.
  v = std::min(std::max(v, lo), hi);
  return std::clamp<int64_t>(Trunc(static_cast<double>(v - lo) / range * static_cast<double>(Max)), 0, Max);
}

}  // namespace

// The same render with no coordinate tables, no update rectangle and no solid background.
void TVXBitmap::RenderToTVXBitmapEx(TVXBitmap& Dest, int xDst, int yDst, int dxDst, int dyDst, int xSrc, int ySrc,
                                    int dxSrc, int dySrc, bool bEnableAlpha, int Transparency, TResampleFilter Filter,
                                    TVXRenderOperation RenderOperation, double Opacity) {
  RenderToTVXBitmap(Dest, nullptr, nullptr, nullptr, xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc, bEnableAlpha,
                    false, Transparency, Filter, true, RenderOperation, Opacity);
}

// Renders into a platform bitmap through a non-owning TVXBitmap wrapper. A bitmap that is not
// 24-bit is drawn through a 24-bit copy.
void TVXBitmap::RenderToTBitmap(TVXPlatformBitmap& ABitmap, TVXCoordTable* XLUT, TVXCoordTable* YLUT,
                                const TRect* UpdRect, int xDst, int yDst, int dxDst, int dyDst, int xSrc, int ySrc,
                                int dxSrc, int dySrc, bool EnableAlpha, bool SolidBackground, int Transparency,
                                TResampleFilter Filter, bool FreeTables, TVXRenderOperation RenderOperation,
                                double Opacity) {
  auto render = [&](TVXPlatformBitmap& target) {
    TVXBitmap wrapped;
    wrapped.EncapsulateTBitmap(&target, false);
    RenderToTVXBitmap(wrapped, XLUT, YLUT, UpdRect, xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc, EnableAlpha,
                      SolidBackground, Transparency, Filter, FreeTables, RenderOperation, Opacity);
  };
  if (ABitmap.PixelFormat() == pf24bit) {
    render(ABitmap);
    return;
  }
  // Another layout: drawn through a 24-bit copy, converted back into the bitmap's format.
  TVXPlatformBitmap copy(ABitmap.Width(), ABitmap.Height(), pf24bit);
  // The current content is drawn into the copy first, so pixels outside the drawn area, and any
  // blending, see the bitmap's own pixels. Drawing the copy back converts it to the bitmap's
  // format.
  ABitmap.DrawTo(copy);
  render(copy);
  copy.DrawTo(ABitmap);
}

void TVXBitmap::RenderToTBitmapEx(TVXPlatformBitmap& Dest, int xDst, int yDst, int dxDst, int dyDst, int xSrc,
                                  int ySrc, int dxSrc, int dySrc, int Transparency, TResampleFilter Filter,
                                  TVXRenderOperation RenderOperation, double Opacity) {
  RenderToTBitmap(Dest, nullptr, nullptr, nullptr, xDst, yDst, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc, true, false,
                  Transparency, Filter, true, RenderOperation, Opacity);
}

// The whole image at 1:1, with alpha, transparency 255 and no filter.
void TVXBitmap::DrawToTVXBitmap(TVXBitmap& Dest, int XDest, int YDest) {
  if (IsEmpty()) return;
  const int w = Width(), h = Height();
  RenderToTVXBitmap(Dest, nullptr, nullptr, nullptr, XDest, YDest, w, h, 0, 0, w, h, true, false, 255, rfNone, true,
                    vxlNormal, 1.0);
}

// The source rectangle is cut to the image and drawn at its own size.
void TVXBitmap::DrawToTVXBitmap(TVXBitmap& Dest, int XDest, int YDest, const TRect& SrcRect) {
  const TRect r = CutTo(SrcRect, Width(), Height());
  if (r.IsEmpty()) return;
  RenderToTVXBitmap(Dest, nullptr, nullptr, nullptr, XDest, YDest, r.Width(), r.Height(), r.Left, r.Top, r.Width(),
                    r.Height(), true, false, 255, rfNone, true, vxlNormal, 1.0);
}

void TVXBitmap::DrawToTVXBitmap(TVXBitmap& Dest, const TRect& DestRect, const TRect& SrcRect, TResampleFilter Filter) {
  const TRect r = CutTo(SrcRect, Width(), Height());
  if (r.IsEmpty() || DestRect.IsEmpty()) return;
  RenderToTVXBitmap(Dest, nullptr, nullptr, nullptr, DestRect.Left, DestRect.Top, DestRect.Width(), DestRect.Height(),
                    r.Left, r.Top, r.Width(), r.Height(), true, false, 255, Filter, true, vxlNormal, 1.0);
}

// A filter with differing sizes goes through the resampler. Otherwise each destination pixel takes
// the source pixel found through coordinate tables (nearest, no filtering).
void TVXBitmap::StretchRectTo(TVXBitmap& Dest, const TRect& DestRect, const TRect& SrcRect, TResampleFilter Filter,
                              int Transparency, double Opacity) {
  const int64_t dw = DestRect.Width(), dh = DestRect.Height(), sw = SrcRect.Width(), sh = SrcRect.Height();
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || IsEmpty()) return;
  if (Filter != rfNone && (sw != dw || sh != dh)) {
    RenderToTVXBitmap(Dest, nullptr, nullptr, nullptr, DestRect.Left, DestRect.Top, static_cast<int>(dw),
                      static_cast<int>(dh), SrcRect.Left, SrcRect.Top, static_cast<int>(sw), static_cast<int>(sh), true,
                      false, Transparency, Filter, true, vxlNormal, Opacity);
    return;
  }
  // Direct: the source steps by (source size / destination size) in 2.14 fixed point. The
  // tables start at the first destination column and row inside Dest.
  const int64_t x0 = std::max<int64_t>(DestRect.Left, 0), y0 = std::max<int64_t>(DestRect.Top, 0);
  const int64_t x1 = std::min<int64_t>(DestRect.Right, Dest.Width()), y1 = std::min<int64_t>(DestRect.Bottom, Dest.Height());
  if (x0 >= x1 || y0 >= y1) return;
  // Example: sw = 100 and dw = 400 give stepX = (100 << 14) / 400 = 4096, which is 0.25. Offset 5
  // maps to (5 * 4096) >> 14 = 1, so it reads SrcRect.Left + 1.
  const int64_t stepX = (sw << 14) / dw, stepY = (sh << 14) / dh;
  auto table = [](int64_t from, int64_t to, int64_t origin, int64_t start, int64_t step) {
    std::vector<int32_t> t;
    for (int64_t i = from; i < to; ++i) t.push_back(static_cast<int32_t>(start + (((i - origin) * step) >> 14)));
    return t;
  };
  const std::vector<int32_t> xt = table(x0, x1, DestRect.Left, SrcRect.Left, stepX);
  const std::vector<int32_t> yt = table(y0, y1, DestRect.Top, SrcRect.Top, stepY);
  // The tables point into xt and yt, which live until the render call below returns.
  TVXCoordTable xl{xt.data(), static_cast<int32_t>(xt.size()), {}};
  TVXCoordTable yl{yt.data(), static_cast<int32_t>(yt.size()), {}};
  // The source rectangle passed along describes the same ratio from the first drawn pixel.
  const int64_t cw = x1 - x0, ch = y1 - y0;
  // The start is clamped into the image. The width is the source span of the drawn columns, at
  // least 1: cw 400, sw 100, dw 400 gives 100.
  const int xs = std::clamp(xt.front(), 0, std::max(Width() - 1, 0)), ys = std::clamp(yt.front(), 0, std::max(Height() - 1, 0));
  const auto dxs = static_cast<int>(std::max<int64_t>(1, cw * sw / dw)), dys = static_cast<int>(std::max<int64_t>(1, ch * sh / dh));
  RenderToTVXBitmap(Dest, &xl, &yl, nullptr, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(cw),
                    static_cast<int>(ch), xs, ys, dxs, dys, true, false, Transparency, rfNone, true, vxlNormal, Opacity);
}

// The area end is computed in 64 bits and capped at INT32_MAX so xDst + dxDst cannot overflow. The
// position is shifted by (ox, oy) into the target OnCanvas hands over, and drawing is limited to
// its update rectangle.
void TVXBitmap::RenderToCanvasWithAlpha(TVXCanvas& Dest, int xDst, int yDst, int dxDst, int dyDst, int xSrc, int ySrc,
                                        int dxSrc, int dySrc, int Transparency, TResampleFilter Filter,
                                        TVXRenderOperation RenderOperation, double Opacity) {
  if (dxDst <= 0 || dyDst <= 0 || IsEmpty()) return;
  const TRect area{xDst, yDst, static_cast<int32_t>(std::min<int64_t>(int64_t{xDst} + dxDst, INT32_MAX)),
                   static_cast<int32_t>(std::min<int64_t>(int64_t{yDst} + dyDst, INT32_MAX))};
  OnCanvas(Dest, area, [&](TVXBitmap& target, int ox, int oy, const TRect& upd) {
    RenderToTVXBitmap(target, nullptr, nullptr, &upd, xDst - ox, yDst - oy, dxDst, dyDst, xSrc, ySrc, dxSrc, dySrc,
                      true, false, Transparency, Filter, true, RenderOperation, Opacity);
  });
}

// Resamples to the output size in 24-bit, blends any alpha onto the background, applies gamma,
// then fills the uncovered background and copies the image without alpha.
void TVXBitmap::RenderToCanvas(TVXCanvas& DestCanvas, int xDst, int yDst, int dxDst, int dyDst, TResampleFilter Filter,
                               double Gamma, TColor BackgroundColor, bool MaintainAR) {
  if (dxDst <= 0 || dyDst <= 0 || IsEmpty()) return;
  const int W = Width(), H = Height();
  int ix = xDst, iy = yDst, iw = dxDst, ih = dyDst;
  if (MaintainAR) {
    // Example: a 200 x 100 image into 300 x 300 gives z = min(1.5, 3) = 1.5, so iw = 300 and ih =
    // 150, placed at iy = yDst + 75.
    const double z = std::min(static_cast<double>(dxDst) / W, static_cast<double>(dyDst) / H);
    iw = static_cast<int>(std::clamp<int64_t>(Round(W * z), 1, dxDst));
    ih = static_cast<int>(std::clamp<int64_t>(Round(H * z), 1, dyDst));
    ix = xDst + (dxDst - iw) / 2;
    iy = yDst + (dyDst - ih) / 2;
  }
  // The image at the output size, 24-bit (a 1-bit image through the 1-bit resampler).
  TVXBitmap img;
  if (!img.Allocate(iw, ih, vx24RGB)) return;
  if (PixelFormat() == vx1g && Filter != rfNone)
    VXResample1Bit(*this, 0, 0, W, H, img, Filter);
  else
    VXResample(*this, img, Filter);
  // The gamma loop and the background fill read three bytes per pixel.
  if (img.PixelFormat() != vx24RGB) img.SetPixelFormat(vx24RGB);
  // clNone still needs a colour for blending the alpha: white is used.
  const TColor bg = BackgroundColor == clNone ? clWhite : VXColorToRGB(BackgroundColor);
  TVXBitmap* alpha = AlphaChannelOpt();
  // An alpha channel is used only when it is not Full and matches the image size. It is resampled
  // alongside the image and blended into it.
  if (alpha && !alpha->Full() && alpha->Width() == W && alpha->Height() == H) {
    if (TVXBitmap* ia = img.AlphaChannel()) {
      VXResample(*alpha, *ia, Filter);
      img.RemoveAlphaChannel(true, bg);
    }
  }
  // A gamma of 1 or less than or equal to 0 is skipped. Example: gamma 2 maps 64 to (64 / 255)^0.5
  // * 255 = 127.75, rounded to 128.
  if (Gamma != 1 && Gamma > 0) {
    uint8_t lut[256];
    for (int v = 0; v < 256; ++v)
      lut[v] = static_cast<uint8_t>(std::clamp<int64_t>(Round(std::pow(v / 255.0, 1 / Gamma) * 255), 0, 255));
    for (int y = 0; y < ih; ++y) {
      auto* p = static_cast<uint8_t*>(img.ScanLine(y));
      if (p)
        for (int i = 0; i < iw * 3; ++i) p[i] = lut[p[i]];
    }
  }
  const TRect area{xDst, yDst, static_cast<int32_t>(std::min<int64_t>(int64_t{xDst} + dxDst, INT32_MAX)),
                   static_cast<int32_t>(std::min<int64_t>(int64_t{yDst} + dyDst, INT32_MAX))};
  OnCanvas(DestCanvas, area, [&](TVXBitmap& target, int ox, int oy, const TRect& upd) {
    // The background is filled only when a colour is given and the kept aspect ratio leaves part
    // of the area uncovered. The target is always 24-bit here, as OnCanvas guarantees.
    if (BackgroundColor != clNone && (iw != dxDst || ih != dyDst)) {
      const TRGB c = CreateRGB(GetRValue(bg), GetGValue(bg), GetBValue(bg));
      for (int y = upd.Top; y <= upd.Bottom; ++y) {
        auto* p = static_cast<TRGB*>(target.ScanLine(y));
        if (p) std::fill(p + upd.Left, p + upd.Right + 1, c);
      }
    }
    // Alpha is off because it was already blended into img.
    img.RenderToTVXBitmap(target, nullptr, nullptr, &upd, ix - ox, iy - oy, iw, ih, 0, 0, iw, ih, false, false, 255,
                          rfNone, true, vxlNormal, 1.0);
  });
}

void TVXBitmap::RenderToCanvas(TVXCanvas& DestCanvas, const TRect& DestRect, TResampleFilter Filter, double Gamma,
                               TColor BackgroundColor, bool MaintainAR) {
  RenderToCanvas(DestCanvas, DestRect.Left, DestRect.Top, DestRect.Width(), DestRect.Height(), Filter, Gamma,
                 BackgroundColor, MaintainAR);
}

// 1:1 with no filter and gamma 1; any alpha is blended onto white.
void TVXBitmap::DrawToCanvas(TVXCanvas& DestCanvas, int xDst, int yDst) {
  RenderToCanvas(DestCanvas, xDst, yDst, Width(), Height(), rfNone, 1.0, clWhite, false);
}

void TVXBitmap::DrawToCanvasWithAlpha(TVXCanvas& DestCanvas, int xDst, int yDst, int Transparency, double Opacity) {
  RenderToCanvasWithAlpha(DestCanvas, xDst, yDst, Width(), Height(), 0, 0, Width(), Height(), Transparency, rfNone,
                          vxlNormal, Opacity);
}

// Maps fBlackValue to 0 and fWhiteValue to the format's maximum through a lookup table, for vx8g,
// vx16g and vx24RGB only. Equal values give no range and nothing is done.
void TVXBitmap::StretchValues() {
  if (fBlackValue == fWhiteValue) return;
  const TVXPixelFormat pf = PixelFormat();
  if (pf != vx8g && pf != vx16g && pf != vx24RGB) return;
  const int64_t lo = Trunc(fBlackValue), hi = Trunc(fWhiteValue);
  const double range = fWhiteValue - fBlackValue;
  const int w = Width(), h = Height();
  if (pf == vx16g) {
    // 16-bit levels use a 65536-entry table. memcpy reads each sample without assuming the row is
    // 2-byte aligned.
    std::vector<uint16_t> lut(65536);
    for (int64_t v = 0; v < 65536; ++v) lut[static_cast<size_t>(v)] = static_cast<uint16_t>(Stretched(v, lo, hi, range, 65535));
    for (int y = 0; y < h; ++y) {
      auto* p = static_cast<uint8_t*>(ScanLine(y));
      if (!p) continue;
      for (int x = 0; x < w; ++x) {
        uint16_t v;
        std::memcpy(&v, p + 2 * x, 2);
        v = lut[v];
        std::memcpy(p + 2 * x, &v, 2);
      }
    }
  } else {
    uint8_t lut[256];
    for (int v = 0; v < 256; ++v) lut[v] = static_cast<uint8_t>(Stretched(v, lo, hi, range, 255));
    // In vx24RGB every channel byte goes through the same table.
    const int n = pf == vx24RGB ? w * 3 : w;
    for (int y = 0; y < h; ++y) {
      auto* p = static_cast<uint8_t*>(ScanLine(y));
      if (p)
        for (int i = 0; i < n; ++i) p[i] = lut[p[i]];
    }
  }
  // The pixels now hold the stretched values: drawing must not stretch them a second time.
  fBlackValue = fWhiteValue = 0;
  fFull = false;
  Changed();
}

}  // namespace vx
