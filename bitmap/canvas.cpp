/*
 * Implements TVXCanvas drawing by cutting every primitive down to horizontal runs of one colour,
 * all written by Span. Span handles 24-bit rows itself and passes every other format to
 * VXWriteFillPixels, using a pixel from Encode, which caches the encoding of the last colour used.
 * Each public call first intersects its rectangle with fClip, which starts as the whole target.
 * The target's size is read once, in the constructor, but its pixel format is read again on every
 * call. Line walks a Bresenham path after cutting far-off endpoints to the clip. StretchDraw maps
 * each target pixel back to a source pixel and copies raw bytes when the formats and palettes
 * agree.
 */
#include "bitmap/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/math.h"
#include "bitmap/bitmap.h"
#include "bitmap/fill_value.h"
#include "platform/colors.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

// System colours are resolved first, then split into channels.
TRGB ToRGB(TColor c) {
  const TColor v = VXColorToRGB(c);
  return CreateRGB(GetRValue(v), GetGValue(v), GetBValue(v));
}

// Whether the hatch pattern of Style covers pixel (x, y); patterns repeat every 8 pixels.
bool HatchCovers(TVXBrushStyle Style, int x, int y) {
  // The & 7 also wraps negative coordinates into 0..7. For example, bsFDiagonal covers (10, 2)
  // because 2 - 2 = 0, and bsBDiagonal covers (5, 2) because 5 + 2 = 7.
  const int mx = x & 7, my = y & 7;
  switch (Style) {
    case bsHorizontal: return my == 0;
    case bsVertical: return mx == 0;
    case bsFDiagonal: return ((mx - my) & 7) == 0;
    case bsBDiagonal: return ((mx + my) & 7) == 7;
    case bsCross: return mx == 0 || my == 0;
    case bsDiagCross: return ((mx - my) & 7) == 0 || ((mx + my) & 7) == 7;
    // bsSolid and any unknown style cover every pixel.
    default: return true;
  }
}

// Whether two palette images have the same palette (an index means the same colour in both).
bool SamePalette(TVXBitmap& A, TVXBitmap& B) {
  // Same length, and each index holds the same colour.
  if (A.GetPaletteLength() != B.GetPaletteLength()) return false;
  for (int i = 0; i < A.GetPaletteLength(); ++i)
    if (A.GetPalette(i) != B.GetPalette(i)) return false;
  return true;
}

}  // namespace

// Complement of the 24-bit RGB value with the top byte cleared, so 0x0000FF becomes 0xFFFF00.
TColor VXInvertColor(TColor Color) { return ~VXColorToRGB(Color) & 0xFFFFFF; }

TVXCanvas::TVXCanvas(TVXBitmap& Target) : fTarget(Target), fWidth(Target.Width()), fHeight(Target.Height()) {
  ClearClip();
}

void TVXCanvas::SetClipRect(const TRect& Rect) {
  // The clip never extends beyond the target, so Span can index rows without bounds checks.
  fClip = IntersectRect(Rect, TRect{0, 0, fWidth, fHeight});
}

void TVXCanvas::ClearClip() { fClip = TRect{0, 0, fWidth, fHeight}; }

TRect TVXCanvas::Clipped(const TRect& Rect) const { return IntersectRect(Rect, fClip); }

void TVXCanvas::Span(int y, int x1, int x2, TColor Color) {
  // Empty or reversed ranges draw nothing.
  if (x2 <= x1) return;
  auto* row = static_cast<uint8_t*>(fTarget.ScanLine(y));
  // Rows for which ScanLine gives null are skipped.
  if (!row) return;
  const TVXPixelFormat pf = fTarget.PixelFormat();
  if (pf == vx24RGB) {
    const TRGB c = ToRGB(Color);
    auto* p = reinterpret_cast<TRGB*>(row) + x1;
    // In a grey colour all three bytes are equal, so one memset over 3 bytes per pixel fills the
    // run.
    if (c.r == c.g && c.g == c.b) {
      std::memset(p, c.r, static_cast<size_t>(x2 - x1) * 3);
    } else {
      for (int x = x1; x < x2; ++x) *p++ = c;
    }
    return;
  }
  // Other formats take the encoded pixel and a pixel count.
  VXWriteFillPixels(row, pf, x1, x2 - x1, Encode(Color));
}

// The pixel a colour becomes in the target's format: grey formats take the colour's grey level,
// palette images the nearest palette entry, colour formats the colour.
const TVXFillPixel& TVXCanvas::Encode(TColor Color) {
  // The cache is keyed on the colour alone, so repeated colours skip the conversion.
  if (fCacheValid && fCachedColor == Color) return fCachedPixel;
  fCachedPixel = VXEncodeFillValue(fTarget.PixelFormat(), VXFillValueOfColor(fTarget, Color));
  fCachedColor = Color;
  fCacheValid = true;
  return fCachedPixel;
}

void TVXCanvas::PutPixel(int x, int y, TColor Color) {
  // Points outside the clip are dropped silently.
  if (!fClip.Contains(TPoint{x, y})) return;
  Span(y, x, x + 1, Color);
}

void TVXCanvas::SetPixel(int x, int y, TColor Color) { PutPixel(x, y, Color); }

void TVXCanvas::FillRect(const TRect& Rect, TColor Color) {
  const TRect r = Clipped(Rect);
  for (int y = r.Top; y < r.Bottom; ++y) Span(y, r.Left, r.Right, Color);
}

void TVXCanvas::FillRect(const TRect& Rect) {
  if (Brush.Style == bsClear) return;
  if (Brush.Style == bsSolid) {
    FillRect(Rect, Brush.Color);
    return;
  }
  const TRect r = Clipped(Rect);
  // Gaps are painted first and pattern pixels on top. Coordinates are absolute, so patterns line
  // up across separate calls.
  const bool gaps = Brush.HatchBackground != clNone;
  for (int y = r.Top; y < r.Bottom; ++y) {
    if (gaps) Span(y, r.Left, r.Right, Brush.HatchBackground);
    for (int x = r.Left; x < r.Right; ++x)
      if (HatchCovers(Brush.Style, x, y)) Span(y, x, x + 1, Brush.Color);
  }
}

void TVXCanvas::FrameRect(const TRect& Rect) {
  // The four one-pixel strips overlap at the corners. Each strip goes through FillRect and is
  // clipped there.
  if (Rect.IsEmpty()) return;
  FillRect(TRect{Rect.Left, Rect.Top, Rect.Right, Rect.Top + 1}, Pen.Color);
  FillRect(TRect{Rect.Left, Rect.Bottom - 1, Rect.Right, Rect.Bottom}, Pen.Color);
  FillRect(TRect{Rect.Left, Rect.Top, Rect.Left + 1, Rect.Bottom}, Pen.Color);
  FillRect(TRect{Rect.Right - 1, Rect.Top, Rect.Right, Rect.Bottom}, Pen.Color);
}

void TVXCanvas::Line(int x1, int y1, int x2, int y2) {
  if (fClip.IsEmpty()) return;
  // A line reaching far outside the clip rectangle is first cut to it (with a pixel to spare),
  // so the walk below covers only what can be drawn.
  const int64_t lim = 2 * int64_t(std::max(fWidth, fHeight)) + 4;
  auto far = [&](int v, int lo, int hi) { return v < lo - lim || v > hi + lim; };
  if (far(x1, fClip.Left, fClip.Right) || far(x2, fClip.Left, fClip.Right) || far(y1, fClip.Top, fClip.Bottom) ||
      far(y2, fClip.Top, fClip.Bottom)) {
    double t0 = 0, t1 = 1;
    const double dxl = double(x2) - x1, dyl = double(y2) - y1;
    // Each pair {p, q} keeps the part of the line where p * t <= q. The Left - 1 and Top - 1
    // bounds leave one pixel to spare outside the clip.
    const double bounds[4][2] = {{-dxl, double(x1) - (fClip.Left - 1)}, {dxl, double(fClip.Right) - x1},
                                 {-dyl, double(y1) - (fClip.Top - 1)}, {dyl, double(fClip.Bottom) - y1}};
    for (const auto& b : bounds) {
      // With p = 0 the line runs parallel to that edge. It is fully outside when q < 0, so nothing
      // is drawn.
      if (b[0] == 0) {
        if (b[1] < 0) return;
        continue;
      }
      const double t = b[1] / b[0];
      if (b[0] < 0) t0 = std::max(t0, t);
      else t1 = std::min(t1, t);
      // The visible interval is empty, so the line misses the clip.
      if (t0 > t1) return;
    }
    const double ox = x1, oy = y1;
    x1 = static_cast<int>(Round(ox + t0 * dxl));
    y1 = static_cast<int>(Round(oy + t0 * dyl));
    x2 = static_cast<int>(Round(ox + t1 * dxl));
    y2 = static_cast<int>(Round(oy + t1 * dyl));
  }
  // Bresenham over 64-bit error terms.
  const int64_t dx = std::llabs(int64_t(x2) - x1), dy = -std::llabs(int64_t(y2) - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int64_t err = dx + dy;
  int64_t x = x1, y = y1;
  for (;;) {
    if (x >= fClip.Left && x < fClip.Right && y >= fClip.Top && y < fClip.Bottom)
      Span(static_cast<int>(y), static_cast<int>(x), static_cast<int>(x) + 1, Pen.Color);
    if (x == x2 && y == y2) break;
    const int64_t e2 = 2 * err;
    // From (0, 0) to (3, 1), with dx = 3, dy = -1 and err starting at 2, the walk plots (0, 0),
    // (1, 0), (2, 1) and (3, 1).
    if (e2 >= dy) { err += dy; x += sx; }
    if (e2 <= dx) { err += dx; y += sy; }
  }
}

void TVXCanvas::DrawEdge(const TRect& Rect, bool Sunken) {
  // Rectangles narrower or lower than two pixels get no edge.
  if (Rect.Width() < 2 || Rect.Height() < 2) return;
  const TColor shadow = VXColorToRGB(clBtnShadow), light = VXColorToRGB(clBtnHighlight);
  const TColor face = VXColorToRGB(clBtnFace);
  // Half the shadow colour in each channel.
  const TColor dark = RGBColor(GetRValue(shadow) / 2, GetGValue(shadow) / 2, GetBValue(shadow) / 2);
  // Outer ring, then inner ring: top-left colour and bottom-right colour of each.
  const TColor ring[2][2] = {{Sunken ? shadow : light, Sunken ? light : dark},
                             {Sunken ? dark : face, Sunken ? face : shadow}};
  for (int i = 0; i < 2; ++i) {
    const TRect r{Rect.Left + i, Rect.Top + i, Rect.Right - i, Rect.Bottom - i};
    // Each ring is inset one pixel from the previous one.
    if (r.IsEmpty()) break;
    // The top and left strips stop one pixel short, so the bottom-right colour owns the shared
    // corners.
    FillRect(TRect{r.Left, r.Top, r.Right - 1, r.Top + 1}, ring[i][0]);
    FillRect(TRect{r.Left, r.Top, r.Left + 1, r.Bottom - 1}, ring[i][0]);
    FillRect(TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}, ring[i][1]);
    FillRect(TRect{r.Right - 1, r.Top, r.Right, r.Bottom}, ring[i][1]);
  }
}

void TVXCanvas::GradientFill(const TRect& Rect, TColor From, TColor To, bool Vertical) {
  const TColor a = VXColorToRGB(From), b = VXColorToRGB(To);
  // The gradient spans the whole Rect. Clipping happens per strip in FillRect, so clipped drawing
  // shows the same colours as unclipped drawing.
  const int n = Vertical ? Rect.Height() : Rect.Width();
  if (n <= 0) return;
  auto mix = [&](int i) {
    // t runs from 0 to 1 inclusive: the first strip is From and the last is To, while a single
    // strip gets From. With n = 5 and i = 2, t is 0.5, so a channel going from 0 to 200 becomes
    // 100.
    const double t = n > 1 ? double(i) / (n - 1) : 0.0;
    auto ch = [t](int u, int v) { return static_cast<uint8_t>(Round(u + (v - u) * t)); };
    return RGBColor(ch(GetRValue(a), GetRValue(b)), ch(GetGValue(a), GetGValue(b)), ch(GetBValue(a), GetBValue(b)));
  };
  if (Vertical) {
    for (int i = 0; i < n; ++i) FillRect(TRect{Rect.Left, Rect.Top + i, Rect.Right, Rect.Top + i + 1}, mix(i));
  } else {
    for (int i = 0; i < n; ++i) FillRect(TRect{Rect.Left + i, Rect.Top, Rect.Left + i + 1, Rect.Bottom}, mix(i));
  }
}

void TVXCanvas::ScaleColors(const TRect& Rect, double Factor) {
  const TRect r = Clipped(Rect);
  if (r.IsEmpty()) return;
  // Fixed point with 8 fraction bits: a factor of 0.5 becomes 128, so a channel value of 200
  // becomes 100. Results are capped at 255.
  const auto f = static_cast<int>(Round(std::clamp(Factor, 0.0, 16.0) * 256));
  auto scale = [f](uint8_t v) { return static_cast<uint8_t>(std::min(255, (v * f) >> 8)); };
  for (int y = r.Top; y < r.Bottom; ++y) {
    // 24-bit rows are scaled in place; other formats go through the converting Pixels and
    // SetPixels.
    if (fTarget.PixelFormat() == vx24RGB) {
      auto* p = static_cast<TRGB*>(fTarget.ScanLine(y));
      if (!p) continue;
      for (int x = r.Left; x < r.Right; ++x) p[x] = TRGB{scale(p[x].b), scale(p[x].g), scale(p[x].r)};
    } else {
      for (int x = r.Left; x < r.Right; ++x) {
        const TRGB c = fTarget.Pixels(x, y);
        fTarget.SetPixels(x, y, TRGB{scale(c.b), scale(c.g), scale(c.r)});
      }
    }
  }
}

void TVXCanvas::Draw(int x, int y, TVXBitmap& Source) {
  StretchDraw(TRect{x, y, x + Source.Width(), y + Source.Height()}, Source);
}

void TVXCanvas::StretchDraw(const TRect& Rect, TVXBitmap& Source) {
  const int sw = Source.Width(), sh = Source.Height();
  if (sw <= 0 || sh <= 0 || Rect.IsEmpty()) return;
  const TRect r = Clipped(Rect);
  if (r.IsEmpty()) return;
  // The mapping uses the unclipped Rect size, so a clipped draw samples exactly as the full draw
  // would. The 64-bit product avoids overflow.
  const int64_t dw = Rect.Width(), dh = Rect.Height();
  const TVXPixelFormat pf = Source.PixelFormat();
  // Stored pixels are copied as they are when the formats (and for palette images the palettes)
  // agree: no conversion, no loss of 16-bit or float precision.
  const bool same = pf != vxnull && pf == fTarget.PixelFormat() && (pf != vx8p || SamePalette(Source, fTarget));
  // Bytes per pixel; 1-bit images get 0 here and are handled bit by bit.
  const int bits = BitsOf(pf);
  const size_t bytes = static_cast<size_t>(bits / 8);
  // Each target column's source column is computed once. With Rect.Left = 10, a Rect width of 200
  // and a source width of 100, x = 15 takes column 5 * 100 / 200 = 2.
  std::vector<int> cols(static_cast<size_t>(r.Width()));
  for (int x = r.Left; x < r.Right; ++x)
    cols[static_cast<size_t>(x - r.Left)] = static_cast<int>((int64_t(x) - Rect.Left) * sw / dw);
  for (int y = r.Top; y < r.Bottom; ++y) {
    const auto sy = static_cast<int>((int64_t(y) - Rect.Top) * sh / dh);
    if (!same) {
      for (int x = r.Left; x < r.Right; ++x) fTarget.SetPixels(x, y, Source.Pixels(cols[static_cast<size_t>(x - r.Left)], sy));
      continue;
    }
    auto* d = static_cast<uint8_t*>(fTarget.ScanLine(y));
    const auto* s = static_cast<const uint8_t*>(Source.ScanLine(sy));
    if (!d || !s) continue;
    // Bits are stored most significant first. Each source bit sets or clears the target bit
    // through the mask m.
    if (bits == 1) {
      for (int x = r.Left; x < r.Right; ++x) {
        const int sx = cols[static_cast<size_t>(x - r.Left)];
        const auto m = static_cast<uint8_t>(0x80 >> (x & 7));
        d[x >> 3] = static_cast<uint8_t>(((s[sx >> 3] >> (7 - (sx & 7))) & 1) ? (d[x >> 3] | m) : (d[x >> 3] & ~m));
      }
    } else if (dw == sw) {
      std::memmove(d + size_t(r.Left) * bytes, s + size_t(r.Left - Rect.Left) * bytes, size_t(r.Width()) * bytes);
    } else if (pf == vx24RGB) {
      auto* dp = reinterpret_cast<TRGB*>(d);
      const auto* sp = reinterpret_cast<const TRGB*>(s);
      for (int x = r.Left; x < r.Right; ++x) dp[x] = sp[cols[static_cast<size_t>(x - r.Left)]];
    } else {
      for (int x = r.Left; x < r.Right; ++x)
        std::memcpy(d + size_t(x) * bytes, s + size_t(cols[static_cast<size_t>(x - r.Left)]) * bytes, bytes);
    }
  }
}

}  // namespace vx
