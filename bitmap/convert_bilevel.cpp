// Conversion to vx1g (white = set bit) by the target's DefaultDitherMethod:
//   vxOrdered    the 8 x 8 ordered-dither matrix against the pixel's grey level divided by 4;
//   vxThreshold  white where the pixel's grey reaches the grey of the image's mean colour;
//   vxDithering  Floyd-Steinberg error diffusion of the grey levels around mid grey.
#include <algorithm>
#include <cstring>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/color_convert.h"
#include "bitmap/convert_rows.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

// The weighted grey of VXGreyOf, with the weights read once per conversion rather than once per
// pixel; the clamp covers weights that sum above 100.
struct TGreyWeights {
  int r, g, b;
  uint8_t operator()(int R, int G, int B) const { return static_cast<uint8_t>(std::clamp((R * r + G * g + B * b) / 100, 0, 255)); }
};

template <typename T>
inline T Load(const uint8_t* p) {
  T v;
  // memcpy reads a value at any byte offset with no alignment or aliasing requirement.
  std::memcpy(&v, p, sizeof(T));
  return v;
}

// A row's pixels as colours, as the converting pixel accessor reads them (palette entry, grey
// replicated, 16-bit grey div 256, float grey times 255, 16-bit components div 256).
void RowColors(TVXPixelFormat pf, const uint8_t* s, int w, const TRGB* pal, TRGB* out) {
  // out must hold w colours. The vx24RGB case copies the bytes straight into TRGB, which relies on
  // TRGB having the row's 3-byte layout; formats not listed come out black.
  switch (pf) {
    case vx8p:
      for (int x = 0; x < w; ++x) out[x] = pal[s[x]];
      break;
    case vx8g:
      for (int x = 0; x < w; ++x) out[x] = TRGB{s[x], s[x], s[x]};
      break;
    case vx16g:
      for (int x = 0; x < w; ++x) {
        const auto v = static_cast<uint8_t>(Load<uint16_t>(s + 2 * x) >> 8);
        out[x] = TRGB{v, v, v};
      }
      break;
    case vx24RGB: std::memcpy(out, s, static_cast<size_t>(w) * 3); break;
    case vx32RGB:
      for (int x = 0; x < w; ++x) out[x] = TRGB{s[4 * x], s[4 * x + 1], s[4 * x + 2]};
      break;
    case vx32f:
      for (int x = 0; x < w; ++x) {
        const auto v = static_cast<uint8_t>(VXFloatToLevel(Load<float>(s + 4 * x), 255));
        out[x] = TRGB{v, v, v};
      }
      break;
    case vx48RGB:
      for (int x = 0; x < w; ++x) {
        const TRGB48 p = Load<TRGB48>(s + 6 * x);
        out[x] = CreateRGB(uint8_t(p.r >> 8), uint8_t(p.g >> 8), uint8_t(p.b >> 8));
      }
      break;
    default: std::fill(out, out + w, TRGB{0, 0, 0}); break;
  }
}

// A row's grey levels (0 .. 255) as the ordered dither compares them: grey formats their own level
// (vx16g div 256, vx32f times 255), colours the weighted grey.
void RowLevels(TVXPixelFormat pf, const uint8_t* s, int w, const TRGB* pal, const TGreyWeights& grey,
               std::vector<TRGB>& colors, uint8_t* out) {
  // Grey formats give their level directly, without the weights. Every other format goes through
  // RowColors into colors, which must hold w entries, and then through the weighted grey.
  switch (pf) {
    case vx8g: std::memcpy(out, s, static_cast<size_t>(w)); return;
    case vx16g:
      for (int x = 0; x < w; ++x) out[x] = static_cast<uint8_t>(Load<uint16_t>(s + 2 * x) >> 8);
      return;
    case vx32f:
      for (int x = 0; x < w; ++x) out[x] = static_cast<uint8_t>(VXFloatToLevel(Load<float>(s + 4 * x), 255));
      return;
    default:
      RowColors(pf, s, w, pal, colors.data());
      for (int x = 0; x < w; ++x) out[x] = grey(colors[static_cast<size_t>(x)].r, colors[static_cast<size_t>(x)].g, colors[static_cast<size_t>(x)].b);
      return;
  }
}

// Packs one white/black decision per pixel into a 1-bit row (padding bits clear).
void PackBits(const uint8_t* white, int w, uint8_t* d) {
  // Bits go in most significant first. For w = 10, the second byte uses only 0x80 and 0x40, and
  // its other six bits stay 0.
  for (int i = 0; i < (w + 7) / 8; ++i) {
    uint8_t byte = 0;
    for (int k = 0; k < 8 && i * 8 + k < w; ++k)
      if (white[i * 8 + k]) byte |= static_cast<uint8_t>(0x80 >> k);
    d[i] = byte;
  }
}

}  // namespace

// Averages the truncated mean of each row over all rows, so the result can only sit at or below
// the exact mean; an empty image gives black.
TRGB VXMeanColor(TVXBitmap& Src) {
  const int w = Src.Width(), h = Src.Height();
  if (w <= 0 || h <= 0) return TRGB{0, 0, 0};
  TRGB pal[256] = {};
  // Palette entries past the source palette's length stay black.
  if (Src.PixelFormat() == vx8p && Src.GetPaletteBuffer())
    std::copy_n(Src.GetPaletteBuffer(), std::min(Src.GetPaletteLength(), 256), pal);
  std::vector<TRGB> colors(static_cast<size_t>(w));
  int64_t mean[3] = {0, 0, 0};
  for (int y = 0; y < h; ++y) {
    const auto* s = static_cast<const uint8_t*>(Src.ScanLine(y));
    if (!s) continue;
    RowColors(Src.PixelFormat(), s, w, pal, colors.data());
    int64_t sum[3] = {0, 0, 0};
    for (const TRGB& c : colors) {
      sum[0] += c.r;
      sum[1] += c.g;
      sum[2] += c.b;
    }
    for (int i = 0; i < 3; ++i) mean[i] += sum[i] / w;
  }
  return CreateRGB(static_cast<uint8_t>(mean[0] / h), static_cast<uint8_t>(mean[1] / h), static_cast<uint8_t>(mean[2] / h));
}

void VXConvertToBilevel(TVXBitmap& Src, TVXBitmap& Dst) {
  const TVXPixelFormat from = Src.PixelFormat();
  // Only the overlap of the two images is written; a target that is not vx1g is left unchanged.
  const int w = std::min(Src.Width(), Dst.Width()), h = std::min(Src.Height(), Dst.Height());
  if (w <= 0 || h <= 0 || Dst.PixelFormat() != vx1g) return;
  if (from == vx1g) {
    // With the same format, rows are copied byte for byte up to the shorter row length, with no
    // dithering.
    const auto n = static_cast<size_t>(std::min(Src.Rowlen(), Dst.Rowlen()));
    for (int y = 0; y < h; ++y) {
      const void* s = Src.ScanLine(y);
      void* d = Dst.ScanLine(y);
      if (s && d) std::memcpy(d, s, n);
    }
    return;
  }
  const TVXVantrixGlobalSettings& gs = VXGlobalSettings();
  const TGreyWeights grey{gs.RedToGrayCoef(), gs.GreenToGrayCoef(), gs.BlueToGrayCoef()};
  TRGB pal[256] = {};
  if (from == vx8p && Src.GetPaletteBuffer())
    std::copy_n(Src.GetPaletteBuffer(), std::min(Src.GetPaletteLength(), 256), pal);
  std::vector<TRGB> colors(static_cast<size_t>(w));
  std::vector<uint8_t> level(static_cast<size_t>(w)), white(static_cast<size_t>(w));

  // Dither methods not listed here leave Dst unchanged.
  switch (Dst.DefaultDitherMethod()) {
    case vxOrdered:
      for (int y = 0; y < h; ++y) {
        const auto* s = static_cast<const uint8_t*>(Src.ScanLine(y));
        auto* d = static_cast<uint8_t*>(Dst.ScanLine(y));
        if (!s || !d) continue;
        RowLevels(from, s, w, pal, grey, colors, level.data());
        for (int x = 0; x < w; ++x)
          white[static_cast<size_t>(x)] = kVXOrderedDither[(x & 7) * 8 + (y & 7)] < level[static_cast<size_t>(x)] / 4;
        PackBits(white.data(), w, d);
      }
      break;

    case vxThreshold: {
      // The threshold is the grey of the mean colour over the whole source, not only over the
      // overlap.
      const TRGB mean = VXMeanColor(Src);
      const uint8_t t = grey(mean.r, mean.g, mean.b);
      for (int y = 0; y < h; ++y) {
        const auto* s = static_cast<const uint8_t*>(Src.ScanLine(y));
        auto* d = static_cast<uint8_t*>(Dst.ScanLine(y));
        if (!s || !d) continue;
        RowColors(from, s, w, pal, colors.data());
        for (int x = 0; x < w; ++x) {
          const TRGB& c = colors[static_cast<size_t>(x)];
          white[static_cast<size_t>(x)] = grey(c.r, c.g, c.b) >= t;
        }
        PackBits(white.data(), w, d);
      }
      break;
    }

    case vxDithering: {
      // Errors carried to the right (7/16) and to the next row (3/16, 5/16, 1/16), held x 16.
      std::vector<int> cur(static_cast<size_t>(w) + 2, 0), next(static_cast<size_t>(w) + 2, 0);
      for (int y = 0; y < h; ++y) {
        const auto* s = static_cast<const uint8_t*>(Src.ScanLine(y));
        auto* d = static_cast<uint8_t*>(Dst.ScanLine(y));
        if (!s || !d) continue;
        RowLevels(from, s, w, pal, grey, colors, level.data());
        // next is cleared before it receives the errors this row passes down.
        std::fill(next.begin(), next.end(), 0);
        for (int x = 0; x < w; ++x) {
          const auto k = static_cast<size_t>(x) + 1;
          // Adds the carried error, rounded from sixteenths. Example: level 100 with no carry is
          // black and leaves err 100, which gives the next pixel (700 + 8) >> 4 = 44; at level 100
          // that pixel reaches 144, turns white and leaves err -111.
          const int v = level[k - 1] + ((cur[k] + 8) >> 4);
          const bool on = v >= 128;
          const int err = v - (on ? 255 : 0);
          white[k - 1] = on;
          cur[k + 1] += err * 7;
          next[k - 1] += err * 3;
          next[k] += err * 5;
          next[k + 1] += err;
        }
        // The errors passed down become the carry for the next row.
        std::swap(cur, next);
        PackBits(white.data(), w, d);
      }
      break;
    }
  }
}

}  // namespace vx
