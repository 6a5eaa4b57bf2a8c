/*
 * Reduces the colours of vx24RGB images in two ways: in place through the palette a quantiser
 * builds, or into a palette-indexed vx8p image by Floyd–Steinberg error diffusion over a built or
 * a given palette. The dither works on copied rows, so the source rows are only read.
 */
#include "proc/color_reduce.h"

#include <algorithm>
#include <cstring>

#include "base/math.h"
#include "bitmap/nearest_color.h"
#include "bitmap/quantize.h"

namespace vx {

int VXReduceColorsInPlace(TVXBitmap& Bitmap, int NumColors, std::vector<TRGB>& Palette,
                          const TVXProgressSink& Progress) {
  // Palette is emptied before the format check, so a refused image also leaves it empty.
  Palette.clear();
  if (Bitmap.PixelFormat() != vx24RGB || Bitmap.IsEmpty()) return 0;
  const int w = Bitmap.Width();
  // The extra half row in the divisor keeps the last report below 100: for H 1 it is Trunc(100 /
  // 1.5) = 66, and for H 100 it is Trunc(10000 / 100.5) = 99.
  const double factor = 100.0 / (Bitmap.Height() + 0.5);
  std::vector<TRGB> palette;
  // The quantiser hands each row's indexes over after its last read of that row: the row is
  // rewritten in place.
  const int built = VXQuantize(Bitmap, NumColors, palette, [&](int y, const uint16_t* index) {
    if (auto* row = static_cast<TRGB*>(Bitmap.ScanLine(y)))
      for (int x = 0; x < w; ++x) row[x] = palette[index[x]];
    if (Progress) Progress.OnProgress(Progress.Sender, static_cast<int>(Trunc((y + 1) * factor)));
  });
  // The count returned by the quantiser is held to the entries actually present, so a larger count
  // cannot read past the vector.
  Palette.assign(palette.begin(), palette.begin() + std::min<size_t>(static_cast<size_t>(built), palette.size()));
  return built;
}

bool VXDitherToPalette(TVXBitmap& Src, TVXBitmap& Dst, int NumColors) {
  if (Src.PixelFormat() != vx24RGB || Src.IsEmpty()) return false;
  std::vector<TRGB> palette;
  // The row callback does nothing, so only the palette built here is used; the quantiser's count
  // is ignored.
  VXQuantize(Src, std::clamp(NumColors, 1, 256), palette, [](int, const uint16_t*) {});
  return VXDitherToPalette(Src, Dst, palette);
}

bool VXDitherToPalette(TVXBitmap& Src, TVXBitmap& Dst, const std::vector<TRGB>& palette) {
  if (Src.PixelFormat() != vx24RGB || Src.IsEmpty() || palette.empty() || palette.size() > 256) return false;
  const int n = static_cast<int>(palette.size());
  const int w = Src.Width(), h = Src.Height();
  if (!Dst.Allocate(w, h, vx8p)) return false;
  for (int i = 0; i < n; ++i) Dst.SetPalette(i, palette[static_cast<size_t>(i)]);
  Dst.SetPaletteUsed(n);
  TVXNearestColor nearest(palette.data(), n, true);

  const auto rowBytes = 3 * static_cast<size_t>(w);
  // cur is the working copy of the row being mapped and next is the row below it. Errors are added
  // to these copies, and a row whose ScanLine is null is loaded as zero bytes.
  std::vector<uint8_t> cur(rowBytes), next(rowBytes);
  auto load = [&](std::vector<uint8_t>& into, int y) {
    const void* s = Src.ScanLine(y);
    if (s) std::memcpy(into.data(), s, rowBytes);
    else std::fill(into.begin(), into.end(), 0);
  };
  // Each share is added with clamping, so any error beyond 0..255 is dropped.
  auto add = [](uint8_t& v, int e) { v = static_cast<uint8_t>(std::clamp(v + e, 0, 255)); };
  load(cur, 0);
  if (h > 1) load(next, 1);
  std::vector<uint8_t> out(static_cast<size_t>(w));
  TVXBitmapAccessGuard write(Dst, TVXDataAccess{vxdWrite});
  for (int y = 0; y < h; ++y) {
    const bool hasNext = y + 1 < h;
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &cur[3 * static_cast<size_t>(x)];
      const int i = nearest.Nearest(TRGB{p[0], p[1], p[2]});
      out[static_cast<size_t>(x)] = static_cast<uint8_t>(i);
      const TRGB& q = palette[static_cast<size_t>(i)];
      // Red, then green, then blue (bytes 2, 1, 0).
      const int errs[3] = {p[2] - q.r, p[1] - q.g, p[0] - q.b};
      for (int c = 0; c < 3; ++c) {
        const int e = errs[c];
        // Component c (0 red, 1 green, 2 blue) lives at byte 2 - c of the pixel.
        const size_t b = static_cast<size_t>(2 - c);
        // Division truncates toward zero, so an error of 20 spreads 8, 3, 6 and 1 (18 in all), and
        // an error of -5 spreads -2, 0, -1 and 0.
        if (x + 1 < w) add(cur[3 * static_cast<size_t>(x + 1) + b], e * 7 / 16);
        if (hasNext) {
          if (x >= 1) add(next[3 * static_cast<size_t>(x - 1) + b], e * 3 / 16);
          add(next[3 * static_cast<size_t>(x) + b], e * 5 / 16);
          if (x + 1 < w) add(next[3 * static_cast<size_t>(x + 1) + b], e / 16);
        }
      }
    }
    if (auto* d = static_cast<uint8_t*>(Dst.ScanLine(y))) std::memcpy(d, out.data(), out.size());
    // After the swap, cur is the next row with the errors carried into it. next is reloaded two
    // rows ahead; on the last row it is not reloaded, and hasNext keeps it unused.
    cur.swap(next);
    if (y + 2 < h) load(next, y + 2);
  }
  return true;
}

}  // namespace vx
