/*
 * Converts a bitmap to one of seven pixel formats. For every target except vx1g and vx8p, a
 * working copy with its alpha channel dropped is converted by CopyAndConvertFormat. For vx8p and
 * vx1g, the copy is made 24-bit RGB and a palette is chosen: black and white for vx1g, otherwise
 * the caller's palette, a median-cut quantization, or a fixed one built by Cube or Greys. The
 * pixels are then mapped to palette indexes either by error diffusion or by MapRows, which adds a
 * per-cell offset from a Bayer or spiral matrix before the nearest-colour lookup. For vx1g the
 * indexes are packed into bits.
 */
#include "proc/pixel_convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bitmap/nearest_color.h"
#include "bitmap/quantize.h"
#include "proc/color_reduce.h"

namespace vx {

namespace {

// Levels are spread evenly over 0..255 per component, red outermost and blue innermost, giving nr
// x ng x nb entries. For example, 3 levels give 0, 127, 255. max(n - 1, 1) keeps a single level at
// 0 instead of dividing by zero.
void Cube(std::vector<TRGB>& p, int nr, int ng, int nb) {
  for (int r = 0; r < nr; ++r)
    for (int g = 0; g < ng; ++g)
      for (int b = 0; b < nb; ++b)
        p.push_back(CreateRGB(static_cast<uint8_t>(r * 255 / std::max(nr - 1, 1)),
                              static_cast<uint8_t>(g * 255 / std::max(ng - 1, 1)),
                              static_cast<uint8_t>(b * 255 / std::max(nb - 1, 1))));
}

// n must be at least 2 because of the division by n - 1. For example, 4 gives 0, 85, 170, 255.
void Greys(std::vector<TRGB>& p, int n) {
  for (int i = 0; i < n; ++i) {
    const auto v = static_cast<uint8_t>(i * 255 / (n - 1));
    p.push_back(CreateRGB(v, v, v));
  }
}

// Threshold matrix of n x n cells with values 0 .. n^2 - 1.
std::vector<int> DitherMatrix(TVXDitherType t, int& n) {
  switch (t) {
    // Any type not listed here takes an 8 x 8 matrix.
    case vxdtOrdered4x4: case vxdtSpiral4x4: case vxdtDualSpiral4x4: n = 4; break;
    case vxdtOrdered16x16: n = 16; break;
    default: n = 8; break;
  }
  std::vector<int> m(static_cast<size_t>(n * n));
  if (t == vxdtOrdered4x4 || t == vxdtOrdered8x8 || t == vxdtOrdered16x16) {
    // Bayer: bit-reversed interleaving of x ^ y and y.
    const int bits = static_cast<int>(std::log2(n));
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        int v = 0;
        for (int b = 0; b < bits; ++b) {
          // Each bit b adds two bits to v: bit b of x ^ y, then bit b of y. For example, n = 4, x
          // = 1, y = 0 gives 2 after b = 0 and 8 after b = 1, so the top row comes out 0 8 2 10.
          v = (v << 2) | ((((x ^ y) >> b) & 1) << 1) | ((y >> b) & 1);
        }
        m[static_cast<size_t>(y * n + x)] = v;
      }
    return m;
  }
  // Spirals: cells ranked by distance from the centre (the dual form from the nearer of two
  // diagonal centres), then by angle.
  const bool dual = t == vxdtDualSpiral4x4 || t == vxdtDualSpiral8x8;
  std::vector<std::pair<double, int>> order;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      auto dist = [&](double cx, double cy) { return std::hypot(x + 0.5 - cx, y + 0.5 - cy); };
      const double d = dual ? std::min(dist(n / 4.0, n / 4.0), dist(3 * n / 4.0, 3 * n / 4.0)) : dist(n / 2.0, n / 2.0);
      // The distance is scaled by 1000 and the angle, always measured from the single centre, is
      // added after it to order cells at equal distance.
      order.emplace_back(d * 1000 + std::atan2(y + 0.5 - n / 2.0, x + 0.5 - n / 2.0), y * n + x);
    }
  std::sort(order.begin(), order.end());
  // Each cell gets its rank in the sorted order, so the values 0 .. n^2 - 1 appear once each.
  for (size_t i = 0; i < order.size(); ++i) m[static_cast<size_t>(order[i].second)] = static_cast<int>(i);
  return m;
}

// Palette indexes of Src (vx24RGB) by Dither, row by row into Out(y, indexes).
template <typename F>
void MapRows(TVXBitmap& Src, const std::vector<TRGB>& Palette, TVXDitherType Dither, F&& Out) {
  const int w = Src.Width(), h = Src.Height();
  TVXNearestColor nearest(Palette.data(), static_cast<int>(Palette.size()), true);
  int n = 0;
  // Solid dithering leaves the matrix empty and n at 0; the empty check below then skips the
  // offset and the modulo by n.
  const std::vector<int> m = Dither == vxdtSolid ? std::vector<int>{} : DitherMatrix(Dither, n);
  // Spread of the ordered offsets: the mean spacing of the palette's levels per component (a grey
  // palette spreads its levels along one axis, a colour palette along three).
  const bool grey = std::all_of(Palette.begin(), Palette.end(), [](TRGB c) { return c.r == c.g && c.g == c.b; });
  const double levels = grey ? static_cast<double>(Palette.size()) : std::cbrt(static_cast<double>(Palette.size()));
  // For example, a 4-entry grey palette gives a spread of 64, and the 27-colour cube gives 256 / 3
  // = 85.33.
  const double spread = 256.0 / std::max(1.0, levels);
  std::vector<uint8_t> index(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    const auto* s = static_cast<const TRGB*>(Src.ScanLine(y));
    if (!s) continue;
    for (int x = 0; x < w; ++x) {
      TRGB c = s[x];
      if (!m.empty()) {
        // The offset runs over about +-spread / 2 and is truncated toward zero. For example, with
        // n = 4 and spread 64, cell value 0 gives 2 - 32 = -30 and value 15 gives 62 - 32 = 30.
        const int off = static_cast<int>((m[static_cast<size_t>((y % n) * n + x % n)] + 0.5) / (n * n) * spread - spread / 2);
        c = TRGB{uint8_t(std::clamp(c.b + off, 0, 255)), uint8_t(std::clamp(c.g + off, 0, 255)),
                 uint8_t(std::clamp(c.r + off, 0, 255))};
      }
      index[static_cast<size_t>(x)] = static_cast<uint8_t>(nearest.Nearest(c));
    }
    Out(y, index.data());
  }
}

}  // namespace

std::vector<TRGB> VXFixedPalette(TVXPaletteType Type) {
  std::vector<TRGB> p;
  switch (Type) {
    case vxptFixedBW: Greys(p, 2); break;
    case vxptFixedHalftone8: Cube(p, 2, 2, 2); break;
    case vxptFixedHalftone27: Cube(p, 3, 3, 3); break;
    case vxptFixedHalftone64: Cube(p, 4, 4, 4); break;
    case vxptFixedHalftone125: Cube(p, 5, 5, 5); break;
    case vxptFixedWebPalette: Cube(p, 6, 6, 6); break;
    case vxptFixedHalftone252: Cube(p, 6, 7, 6); break;
    case vxptFixedHalftone256: Cube(p, 8, 8, 4); break;
    case vxptFixedGray4: Greys(p, 4); break;
    case vxptFixedGray16: Greys(p, 16); break;
    case vxptFixedGray256: Greys(p, 256); break;
    // Any other type yields an empty palette, which VXConvertPixels rejects.
    default: break;
  }
  return p;
}

bool VXConvertsPixelsTo(TVXPixelFormat f) {
  return f == vx1g || f == vx8p || f == vx8g || f == vx16g || f == vx24RGB || f == vxCMYK || f == vx48RGB;
}

bool VXConvertPixels(TVXBitmap& Src, TVXBitmap& Dst, TVXPixelFormat PixelFormat, const std::vector<TRGB>* Palette,
                     TVXPaletteType Type, TVXDitherType Dither) {
  if (!VXConvertsPixelsTo(PixelFormat) || Src.IsEmpty()) return false;
  // A caller's palette must hold 1 to 256 entries so that every index fits in a byte.
  if (Palette && (Palette->empty() || Palette->size() > 256)) return false;
  TVXBitmap rgb;
  rgb.AssignEx(&Src, false);
  rgb.FreeAlphaChannel();
  if (PixelFormat != vx1g && PixelFormat != vx8p) {
    if (!Dst.Allocate(rgb.Width(), rgb.Height(), PixelFormat)) return false;
    Dst.CopyAndConvertFormat(&rgb);
    return true;
  }
  if (rgb.PixelFormat() != vx24RGB) rgb.SetPixelFormat(vx24RGB);
  std::vector<TRGB> pal;
  // vx1g always uses the two-grey palette; Palette and Type are not consulted.
  if (PixelFormat == vx1g) pal = VXFixedPalette(vxptFixedBW);
  else if (Palette) pal = *Palette;
  else if (Type == vxptMedianCut) VXQuantize(rgb, 256, pal, [](int, const uint16_t*) {});
  else pal = VXFixedPalette(Type);
  if (pal.empty()) return false;
  const int w = rgb.Width(), h = rgb.Height();
  TVXBitmap indexed;
  if (Dither == vxdtErrorDiffusion) {
    if (!VXDitherToPalette(rgb, indexed, pal)) return false;
  } else {
    if (!indexed.Allocate(w, h, vx8p)) return false;
    MapRows(rgb, pal, Dither, [&](int y, const uint8_t* idx) {
      if (void* d = indexed.ScanLine(y)) std::memcpy(d, idx, static_cast<size_t>(w));
    });
    // The palette is written into the indexed bitmap so that a vx8p result carries its colours.
    for (size_t i = 0; i < pal.size(); ++i) indexed.SetPalette(static_cast<int>(i), pal[i]);
    indexed.SetPaletteUsed(static_cast<int>(pal.size()));
  }
  if (PixelFormat == vx8p) {
    Dst.AssignEx(&indexed, false);
    return true;
  }
  // vx1g: entry 1 of the black-and-white palette is white.
  if (!Dst.Allocate(w, h, vx1g)) return false;
  for (int y = 0; y < h; ++y) {
    const auto* s = static_cast<const uint8_t*>(indexed.ScanLine(y));
    auto* d = static_cast<uint8_t*>(Dst.ScanLine(y));
    if (!s || !d) continue;
    // The row's bytes, including padding bits, are cleared first. Then every nonzero index sets
    // bit 7 - x mod 8 of byte x div 8; for example, x = 10 sets mask 0x20 in byte 1.
    std::memset(d, 0, static_cast<size_t>((w + 7) / 8));
    for (int x = 0; x < w; ++x)
      if (s[x]) d[x >> 3] = static_cast<uint8_t>(d[x >> 3] | (0x80 >> (x & 7)));
  }
  return true;
}

}  // namespace vx
