// TVantrixView: the background drawn around (and under transparent parts of) the image, and the
// wallpaper over it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/math.h"
#include "platform/colors.h"
#include "view/vantrix_view.h"

namespace vx {

namespace {

// Moves every edge outwards by d, so a negative d shrinks the rectangle; {10,10,20,20} with d = 2
// gives {8,8,22,22}.
TRect Inflate(const TRect& r, int d) { return TRect{r.Left - d, r.Top - d, r.Right + d, r.Bottom + d}; }

// Darkens the one-pixel ring just inside Outer (the ring between Outer and Outer shrunk by one).
void ShadeRing(TVXCanvas& c, const TRect& Outer, double Factor) {
  if (Outer.IsEmpty()) return;
  c.ScaleColors(TRect{Outer.Left, Outer.Top, Outer.Right, Outer.Top + 1}, Factor);
  // The bottom row is skipped for a one-row ring, so that no pixel is scaled twice.
  if (Outer.Height() > 1) c.ScaleColors(TRect{Outer.Left, Outer.Bottom - 1, Outer.Right, Outer.Bottom}, Factor);
  // The side columns leave out the top and bottom rows, which the two rows above already scaled.
  c.ScaleColors(TRect{Outer.Left, Outer.Top + 1, Outer.Left + 1, Outer.Bottom - 1}, Factor);
  if (Outer.Width() > 1) c.ScaleColors(TRect{Outer.Right - 1, Outer.Top + 1, Outer.Right, Outer.Bottom - 1}, Factor);
}

// Squares of Size pixels from Area's top-left corner; row 0 starts with Second, each following
// row with the other colour.
void Chessboard(TVXCanvas& c, const TRect& Area, int Size, TColor First, TColor Second, TVXBrushStyle Style) {
  // A size of 0 or less would keep x and y from advancing, so the loops would never end.
  Size = std::max(Size, 1);
  // Drawing stays inside both the caller's clip and Area; the saved clip is put back at the end.
  const TRect saved = c.ClipRect();
  c.SetClipRect(IntersectRect(saved, Area));
  // Coordinates are 64-bit, so x + Size cannot overflow near the int limit.
  for (int64_t y = Area.Top, row = 0; y < Area.Bottom; y += Size, ++row) {
    for (int64_t x = Area.Left, col = 0; x < Area.Right; x += Size, ++col) {
      // An even row + col picks Second, so square (0,0) is Second and (0,1) is First.
      const bool second = (row + col) % 2 == 0;
      // The last square in each row and column is cut at Area's right or bottom edge.
      const TRect sq{int(x), int(y), int(std::min<int64_t>(x + Size, Area.Right)), int(std::min<int64_t>(y + Size, Area.Bottom))};
      c.Brush.Color = second ? Second : First;
      c.Brush.Style = Style;
      // The hatch background is the other colour, so hatched styles still show both colours.
      c.Brush.HatchBackground = second ? First : Second;
      c.FillRect(sq);
    }
  }
  c.SetClipRect(saved);
}

// Box blur of a vx24RGB bitmap with the given radius along rows, then columns; edges repeat.
void BoxBlur(TVXBitmap& b, int Radius) {
  const int w = b.Width(), h = b.Height();
  if (w <= 0 || h <= 0 || Radius <= 0) return;
  const int n = 2 * Radius + 1;
  auto pass = [&](int count, int len, auto get, auto put) {
    // The line is copied first, because put overwrites pixels that later window sums still read.
    std::vector<int> src(size_t(len) * 3);
    for (int line = 0; line < count; ++line) {
      for (int i = 0; i < len; ++i) {
        const TRGB p = get(line, i);
        src[size_t(i) * 3] = p.b;
        src[size_t(i) * 3 + 1] = p.g;
        src[size_t(i) * 3 + 2] = p.r;
      }
      int sum[3] = {0, 0, 0};
      // The first window is centred on index 0 with clamped indices; for radius 2 it sums pixels
      // 0,0,0,1,2, so the edge pixel repeats.
      for (int k = -Radius; k <= Radius; ++k) {
        const size_t at = size_t(std::clamp(k, 0, len - 1)) * 3;
        for (int ch = 0; ch < 3; ++ch) sum[ch] += src[at + size_t(ch)];
      }
      for (int i = 0; i < len; ++i) {
        put(line, i, TRGB{uint8_t(sum[0] / n), uint8_t(sum[1] / n), uint8_t(sum[2] / n)});
        // The window slides by dropping index i-Radius and adding i+Radius+1, both clamped; for
        // len 5, radius 2 and i 4 it drops 2 and adds 4.
        const size_t out = size_t(std::clamp(i - Radius, 0, len - 1)) * 3;
        const size_t in = size_t(std::clamp(i + Radius + 1, 0, len - 1)) * 3;
        for (int ch = 0; ch < 3; ++ch) sum[ch] += src[in + size_t(ch)] - src[out + size_t(ch)];
      }
    }
  };
  // The first pass blurs rows with length w; the second blurs columns with length h over the
  // row-blurred result.
  pass(h, w, [&](int y, int x) { return static_cast<TRGB*>(b.ScanLine(y))[x]; },
       [&](int y, int x, TRGB v) { static_cast<TRGB*>(b.ScanLine(y))[x] = v; });
  pass(w, h, [&](int x, int y) { return static_cast<TRGB*>(b.ScanLine(y))[x]; },
       [&](int x, int y, TRGB v) { static_cast<TRGB*>(b.ScanLine(y))[x] = v; });
}

}  // namespace

// ---- drawing ---------------------------------------------------------------------------------

void TVantrixView::DrawBackground(TVXBitmap& Dest, const TRect* UpdRect, const TRect& ImageRect) {
  TVXCanvas canvas(Dest);
  const TRect area{0, 0, Dest.Width(), Dest.Height()};
  // The update rectangle counts its right and bottom edges in, as the renderer does.
  if (UpdRect) canvas.SetClipRect(TRect{UpdRect->Left, UpdRect->Top, UpdRect->Right + 1, UpdRect->Bottom + 1});
  bool handled = false;
  // A handler that sets handled takes over all painting, including the wallpaper.
  if (OnDrawBackground) OnDrawBackground(this, canvas, handled, area);
  if (handled) return;
  // The wallpaper is painted after the style, so it covers the background.
  PaintBackgroundStyle(canvas, area, ImageRect);
  PaintWallpaper(canvas, area);
}

void TVantrixView::DrawBackgroundToCanvas(TVXCanvas& ACanvas, int iWidth, int iHeight) {
  // Only the pair -1, -1 means the view's own size; any other negative value is clamped to 0
  // below.
  if (iWidth == -1 && iHeight == -1) {
    iWidth = Width();
    iHeight = Height();
  }
  const TRect area{0, 0, std::max(iWidth, 0), std::max(iHeight, 0)};
  // The image rectangle is taken from the visible start and the screen extent R of each axis.
  PaintBackgroundStyle(ACanvas, area, TRect{fX.Start, fY.Start, fX.Start + fX.R, fY.Start + fY.R});
  PaintWallpaper(ACanvas, area);
}

void TVantrixView::PaintBackgroundStyle(TVXCanvas& c, const TRect& Area, const TRect& Img) {
  const TColor bg = fBackground;
  // Frames and shadows need an image of at least 2 x 2 screen pixels.
  const bool imageShown = Img.Width() >= 2 && Img.Height() >= 2;
  switch (fBackgroundStyle) {
    case vxbsSolid:
    case vxbsHorizontal:
    case vxbsVertical:
    case vxbsFDiagonal:
    case vxbsBDiagonal:
    case vxbsCross:
    case vxbsDiagCross: {
      // The array is indexed by the style value, so these seven styles must be the enumeration's
      // first values, in this order.
      static constexpr TVXBrushStyle kBrush[] = {bsSolid, bsHorizontal, bsVertical, bsFDiagonal,
                                                 bsBDiagonal, bsCross, bsDiagCross};
      c.Brush.Color = bg;
      c.Brush.Style = kBrush[fBackgroundStyle];
      // Hatch lines in Background over the second colour.
      c.Brush.HatchBackground = fGradientEndColor;
      c.FillRect(Area);
      break;
    }
    case vxbsChessboard:
      Chessboard(c, Area, fChessSize, bg, fChessCustomColor ? fGradientEndColor : VXInvertColor(bg), fChessBrush);
      break;
    case vxbsDiagonals:
      c.FillRect(Area, bg);
      c.Pen.Color = VXInvertColor(bg);
      c.Line(Area.Left, Area.Top, Area.Right - 1, Area.Bottom - 1);
      c.Line(Area.Right - 1, Area.Top, Area.Left, Area.Bottom - 1);
      break;
    case vxbsCropped:
      c.FillRect(Area, clBtnFace);
      // The edge is drawn just outside the image, at the host's edge metric, or 2 pixels without a
      // host.
      if (imageShown) c.DrawEdge(Inflate(Img, fHost ? fHost->EdgeMetric() : 2), true);
      break;
    case vxbsCropShadow:
      c.FillRect(Area, bg);
      if (imageShown) {
        // Six columns right of the image and six rows below it, darkest next to the image.
        for (int i = 0; i < 6; ++i) {
          const double t = 3.0 - i * 0.5;
          // At i = 0, t = 3 and f = exp(-1.6) ≈ 0.20; at i = 5, t = 0.5 and f ≈ 0.87. The strips
          // start 6 pixels in and grow by one each step, so they meet at the corner.
          const double f = std::exp(-0.1 - t * t / 6.0);
          c.ScaleColors(TRect{Img.Right + i, Img.Top + 6, Img.Right + i + 1, Img.Bottom + i}, f);
          c.ScaleColors(TRect{Img.Left + 6, Img.Bottom + i, Img.Right + i + 1, Img.Bottom + i + 1}, f);
        }
      }
      break;
    case vxbsGradient: c.GradientFill(Area, bg, fGradientEndColor, true); break;
    case vxbsSoftShadow:
      c.FillRect(Area, bg);
      if (imageShown) {
        // A shadow under the image moved 4 pixels down and right, fading out over 8 pixels.
        const TRect core{Img.Left + 4, Img.Top + 4, Img.Right + 4, Img.Bottom + 4};
        c.ScaleColors(core, 0.55);
        for (int k = 1; k <= 8; ++k) {
          // The core is scaled by 0.55. Ring 1 gets 1 - 0.45*(8/9)² ≈ 0.64 and ring 8 ≈ 0.99,
          // which gives a soft edge.
          const double fade = (9.0 - k) / 9.0;
          ShadeRing(c, Inflate(core, k), 1.0 - 0.45 * fade * fade);
        }
      }
      break;
    case vxbsPhotoLike: {
      const TColor rgb = VXColorToRGB(bg);
      // Button face, none, or a colour that is black in RGB becomes a mid grey, so the black frame
      // stays visible.
      c.FillRect(Area, bg == clBtnFace || bg == clNone || rgb == clBlack ? 0xB0B0B0 : bg);
      if (!Img.IsEmpty()) {
        c.Pen.Color = clBlack;
        c.FrameRect(Inflate(Img, 1));
        // The usual light chessboard that shows through transparent pixels.
        Chessboard(c, Img, fChessSize, clWhite, RGBColor(0xCC, 0xCC, 0xCC), bsSolid);
      }
      break;
    }
    case vxbsBlurredImage:
      // The cached blur is used only when it matches the area's size; otherwise the plain colour
      // is used until it is rebuilt.
      if (fBlurred && fBlurred->Width() == Area.Width() && fBlurred->Height() == Area.Height()) c.Draw(0, 0, *fBlurred);
      else c.FillRect(Area, bg);
      break;
  }
}

void TVantrixView::PaintWallpaper(TVXCanvas& c, const TRect& Area) {
  if (!fWallpaper || fWallpaper->Width() <= 0 || fWallpaper->Height() <= 0) return;
  switch (fWallpaperStyle) {
    case vxwoNormal: c.Draw(Area.Left, Area.Top, *fWallpaper); break;
    case vxwoStretch: c.StretchDraw(Area, *fWallpaper); break;
    case vxwoTile: {
      const int w = fWallpaper->Width(), h = fWallpaper->Height();
      const TRect clip = IntersectRect(c.ClipRect(), Area);
      // Only the tiles that meet the clip rectangle.
      for (int64_t y = Area.Top + int64_t(clip.Top - Area.Top) / h * h; y < clip.Bottom; y += h)
        for (int64_t x = Area.Left + int64_t(clip.Left - Area.Left) / w * w; x < clip.Right; x += w)
          c.Draw(int(x), int(y), *fWallpaper);
      break;
    }
  }
}

void TVantrixView::RebuildBlurredBackground() {
  // The flag is cleared even when allocation fails, so no rebuild is tried again until a setter
  // marks it.
  fBlurredNeeded = false;
  const int cw = ClientWidth(), ch = ClientHeight();
  if (cw <= 0 || ch <= 0) {
    fBlurred.reset();
    return;
  }
  fBlurred = std::make_unique<TVXBitmap>();
  fBlurred->SetLocation(vxMemory);
  // When allocation fails the blur is dropped, and the style falls back to the plain background
  // colour.
  if (!fBlurred->Allocate(cw, ch, vx24RGB)) {
    fBlurred.reset();
    return;
  }
  TVXCanvas(*fBlurred).FillRect(TRect{0, 0, cw, ch}, fBackground);
  const int W = BitmapWidth(), H = BitmapHeight();
  if (fBitmap && W > 0 && H > 0) {
    // Scaled to cover the area, keeping the proportions, centred.
    const double s = std::max(double(cw) / W, double(ch) / H);
    const int dw = std::max(1, VXSatRound(W * s)), dh = std::max(1, VXSatRound(H * s));
    fBitmap->RenderToTVXBitmap(*fBlurred, nullptr, nullptr, nullptr, (cw - dw) / 2, (ch - dh) / 2, dw, dh, 0, 0, W,
                               H, true, false, 255, rfNone, true, vxlNormal, 0.75);
  }
  // Two box passes of radius 8 give a smoother falloff than one.
  BoxBlur(*fBlurred, 8);
  BoxBlur(*fBlurred, 8);
}

// ---- properties ----------------------------------------------------------------------------

void TVantrixView::SetBackground(TColor v) {
  fBackground = v;
  // The blurred bitmap is filled with fBackground, so it must be rebuilt.
  fBlurredNeeded = true;
  Update();
}

void TVantrixView::SetBackgroundStyle(TVXBackgroundStyle v) {
  fBackgroundStyle = v;
  fBlurredNeeded = true;
  Update();
}

void TVantrixView::SetGradientEndColor(TColor v) {
  fGradientEndColor = v;
  Update();
}

void TVantrixView::SetChessboardStyle(int Size, TVXBrushStyle Style, bool UseGradientEndColor) {
  // A size below 1 becomes 1, in line with the clamp in Chessboard.
  fChessSize = std::max(Size, 1);
  fChessBrush = Style;
  fChessCustomColor = UseGradientEndColor;
  Update();
}

void TVantrixView::SetWallpaper(const TVXBitmap* Picture) {
  // A null Picture removes the wallpaper; otherwise a new in-memory bitmap takes Picture's content
  // through Assign.
  if (!Picture) {
    fWallpaper.reset();
  } else {
    fWallpaper = std::make_unique<TVXBitmap>();
    fWallpaper->SetLocation(vxMemory);
    fWallpaper->Assign(const_cast<TVXBitmap*>(Picture));
  }
  Update();
}

void TVantrixView::SetWallpaperStyle(TVXWallpaperStyle v) {
  fWallpaperStyle = v;
  Update();
}

}  // namespace vx
