#include "proc/auto_crop.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "bitmap/color_convert.h"

namespace vx {

namespace {

// Whether pixels of one row match the background; the row is fetched once per call of Row.
class TMatcher {
public:
  TMatcher(TVXBitmap& b, TRGB bg, int tol) : fB(b), fPf(b.PixelFormat()), fBg(bg), fTol(tol) {
    fBlock = b.RowBlock(fStep);
    // Palette entries are decided once.
    if (fPf == vx8p)
      for (int i = 0; i < 256; ++i) fPalMatch[i] = i < b.GetPaletteLength() && Match(b.GetPalette(i));
  }

  void Row(int y) {
    fY = y;
    fRow = fBlock ? fBlock + y * fStep : static_cast<const uint8_t*>(fB.ScanLine(y));
  }

  // Asks for the first bytes of columns 0..X1-1 and X2+1.. of row y to be fetched, when the rows
  // lie in one memory block (else nothing): rows read a few pixels at each end wait for memory
  // row after row otherwise, every row lying on pages of its own.
  void Prefetch(int y, int X1, int X2) const {
    if (!fBlock) return;
    const uint8_t* p = fBlock + y * fStep;
    if (X1 > 0) __builtin_prefetch(p);
    if (X2 + 1 < fB.Width()) __builtin_prefetch(p + (static_cast<int64_t>(X2) + 1) * BitsOf(fPf) / 8);
  }

  // Whether pixel x of the current row matches.
  bool At(int x) const {
    const uint8_t* p = fRow;
    if (!p) return true;
    switch (fPf) {
      case vx24RGB: return Match(p[3 * x + 2], p[3 * x + 1], p[3 * x]);
      case vx32RGB: return Match(p[4 * x + 2], p[4 * x + 1], p[4 * x]);
      case vx8g: return Match(p[x], p[x], p[x]);
      case vx8p: return fPalMatch[p[x]];
      case vx1g: {
        const uint8_t v = (p[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        return Match(v, v, v);
      }
      case vx16g: {
        uint16_t v;
        std::memcpy(&v, p + 2 * x, 2);
        return Match(v >> 8, v >> 8, v >> 8);
      }
      case vx48RGB: {
        TRGB48 v;
        std::memcpy(&v, p + 6 * x, 6);
        return Match(v.r >> 8, v.g >> 8, v.b >> 8);
      }
      default: return Match(fB.Pixels(x, fY));  // vx32f, vxCMYK, vxCIELab: the accessor's colour
    }
  }

private:
  bool Match(int r, int g, int b) const {
    return std::abs(r - fBg.r) <= fTol && std::abs(g - fBg.g) <= fTol && std::abs(b - fBg.b) <= fTol;
  }
  bool Match(TRGB c) const { return Match(c.r, c.g, c.b); }

  TVXBitmap& fB;
  TVXPixelFormat fPf;
  TRGB fBg;
  int fTol;
  int fY = -1;
  const uint8_t* fRow = nullptr;
  const uint8_t* fBlock = nullptr;
  std::ptrdiff_t fStep = 0;
  bool fPalMatch[256] = {};
};

}  // namespace

TVXContent VXFindContent(TVXBitmap& Bitmap, TRGB Background, int Tolerance) {
  TVXContent c;
  const int w = Bitmap.Width(), h = Bitmap.Height();
  c.Rect = TRect{0, 0, 0, h - 1};
  if (w <= 0 || h <= 0) {
    c.AllBackground = true;
    return c;
  }
  TMatcher m(Bitmap, Background, Tolerance);
  // Top: the first row holding a differing pixel, its first such column a first left bound.
  int y1 = -1, x1 = 0;
  for (int y = 0; y < h && y1 < 0; ++y) {
    m.Row(y);
    for (int x = 0; x < w; ++x)
      if (!m.At(x)) {
        y1 = y;
        x1 = x;
        break;
      }
  }
  if (y1 < 0) {
    c.AllBackground = true;
    return c;
  }
  // Bottom: the last such row (found before the sides, so rows below it are not scanned again;
  // they match entirely and would change neither side).
  int y2 = y1;
  for (int y = h - 1; y > y1; --y) {
    m.Row(y);
    bool differs = false;
    for (int x = 0; x < w && !differs; ++x) differs = !m.At(x);
    if (differs) {
      y2 = y;
      break;
    }
  }
  // Left and right: per row only the pixels outside the bounds found so far.
  int x2 = x1;
  constexpr int kAhead = 16;
  for (int y = y1; y < y1 + kAhead && y <= y2; ++y) m.Prefetch(y, x1, x2);
  for (int y = y1; y <= y2; ++y) {
    if (y + kAhead <= y2) m.Prefetch(y + kAhead, x1, x2);
    m.Row(y);
    for (int x = 0; x < x1; ++x)
      if (!m.At(x)) {
        x1 = x;
        break;
      }
    for (int x = w - 1; x > x2; --x)
      if (!m.At(x)) {
        x2 = x;
        break;
      }
  }
  c.Rect = TRect{x1, y1, x2, y2};
  return c;
}

}  // namespace vx
