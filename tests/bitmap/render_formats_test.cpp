// The direct path reads every source format as the converting accessor does, in opaque and in
// blended rows, from memory, temporary-file and virtual sources.
#include <gtest/gtest.h>

#include <cstring>

#include "bitmap/bitmap.h"
#include "tests/bitmap/render_test_util.h"

using namespace vx;
using namespace vx::test;

namespace {

// Seven columns make the 13-wide enlargement repeat source columns unevenly.
constexpr int kW = 7, kH = 3;

// A kW x kH image of the format with a different value in every byte (floats in and out of
// 0..1, a palette of distinct colours).
void Fill(TVXBitmap& b, TVXPixelFormat pf) {
  b.Allocate(kW, kH, pf);
  if (pf == vx8p)
    for (int i = 0; i < 256; ++i) b.SetPalette(i, CreateRGB(PatternAt(i, 0, 0), PatternAt(i, 1, 1), PatternAt(i, 2, 2)));
  for (int y = 0; y < kH; ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    // Floats get 1.5 at (0, 1) and -0.25 at (1, 1), both outside 0..1, so clamping must also agree
    // with the accessor.
    if (pf == vx32f) {
      for (int x = 0; x < kW; ++x) {
        const float v = (x == 0 && y == 1) ? 1.5f : (x == 1 && y == 1) ? -0.25f : PatternAt(x, y, 0) / 255.0f;
        std::memcpy(row + 4 * x, &v, 4);
      }
      continue;
    }
    // Every byte of the row, padding included, gets a pattern value.
    for (int64_t i = 0; i < b.Rowlen(); ++i) row[i] = PatternAt(static_cast<int>(i), y, 3);
  }
}

// Says whether the source and the destination are backed by temporary files instead of memory.
struct Where {
  const char* name;
  bool fileSource, fileDest;
};

}  // namespace

TEST(BitmapRenderFormats, RowsMatchTheConvertingAccessor) {
  const TVXPixelFormat formats[] = {vx1g, vx8p, vx8g, vx16g, vx24RGB, vx32f, vxCMYK, vx48RGB, vxCIELab, vx32RGB};
  const Where places[] = {{"memory", false, false}, {"files", true, true}};
  for (const Where& where : places)
    for (TVXPixelFormat pf : formats) {
      TVXBitmap src;
      // A minimum file size of 0 puts the bitmap in the temporary-file case that the places table
      // names.
      if (where.fileSource) src.SetMinFileSize(0);
      Fill(src, pf);
      // 1:1, enlarged by 13/7 and 5/3, and blended with transparency 100.
      for (auto [dw, dh, transparency] : {std::tuple{kW, kH, 255}, std::tuple{13, 5, 255}, std::tuple{13, 5, 100}}) {
        TVXBitmap dst;
        if (where.fileDest) dst.SetMinFileSize(0);
        Solid24(dst, dw, dh, TRGB{60, 120, 180});
        src.RenderToTVXBitmapEx(dst, 0, 0, dw, dh, 0, 0, kW, kH, false, transparency);
        for (int y = 0; y < dh; ++y)
          for (int x = 0; x < dw; ++x) {
            // Nearest source pixel: x * kW / dw truncates, so x 12 of 13 reads column 84 / 13 = 6.
            const TRGB s = src.Pixels(x * kW / dw, y * kH / dh);
            TRGB e = s;
            if (transparency < 255) {
              // d + ((s - d) x 100 >> 8), with an arithmetic shift that floors. For example, s 0
              // over blue 60 gives 60 + (-6000 >> 8) = 60 - 24 = 36.
              e.b = uint8_t(60 + (((s.b - 60) * 100) >> 8));
              e.g = uint8_t(120 + (((s.g - 120) * 100) >> 8));
              e.r = uint8_t(180 + (((s.r - 180) * 100) >> 8));
            }
            ASSERT_EQ(dst.Pixels_vx24RGB(x, y), e) << VXPixelFormatName(pf) << " " << where.name << " " << dw << " "
                                                   << transparency << " at " << x << "," << y;
          }
      }
    }
}

TEST(BitmapRenderFormats, VirtualSourceReadPixelByPixel) {
  TVXBitmap v;
  v.SetIsVirtual(true);
  v.Allocate(kW, kH, vx24RGB);
  v.OnRenderVirtualPixel = [](TVXObject*, int x, int y, void* out) {
    const TRGB c{PatternAt(x, y, 0), PatternAt(x, y, 1), PatternAt(x, y, 2)};
    // The callback writes the three bytes of one TRGB for the pixel asked for.
    std::memcpy(out, &c, 3);
  };
  TVXBitmap dst;
  Solid24(dst, 13, 5, TRGB{0, 0, 0});
  v.RenderToTVXBitmapEx(dst, 0, 0, 13, 5, 0, 0, kW, kH);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 13; ++x) {
      // Uses the same truncating nearest-pixel mapping as for stored sources.
      const int sx = x * kW / 13, sy = y * kH / 5;
      ASSERT_EQ(dst.Pixels_vx24RGB(x, y), (TRGB{PatternAt(sx, sy, 0), PatternAt(sx, sy, 1), PatternAt(sx, sy, 2)}))
          << x << "," << y;
    }
}
