// Copying through a mask for every pixel format: whole pixels through a 1-bit mask, blends of
// each sample in its own type through an 8-bit one, and palette images whose palette is kept for
// the pixels the mask leaves alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/mask.h"

using namespace vx;

namespace {

// Copies the raw bytes of one pixel, BitsOf / 8 per pixel; for a format of fewer than 8 bits the
// count is 0 and the vector is empty.
std::vector<uint8_t> PixelBytes(TVXBitmap& b, int x, int y) {
  const int bytes = BitsOf(b.PixelFormat()) / 8;
  const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
  return std::vector<uint8_t>(row + x * bytes, row + (x + 1) * bytes);
}

// Distinct pixel bytes per image and position; floats stay ordinary numbers (0 .. 1).
void Pattern(TVXBitmap& b, int seed) {
  const int bytes = BitsOf(b.PixelFormat()) / 8;
  for (int y = 0; y < b.Height(); ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    for (int x = 0; x < b.Width(); ++x) {
      if (b.PixelFormat() == vx32f) {
        // Sixteen levels from 0 to 15/16; e.g. seed 1 at (0, 0) gives 7 / 16.
        const float v = static_cast<float>((seed * 7 + x + 3 * y) % 16) / 16.0f;
        std::memcpy(row + 4 * x, &v, 4);
      } else {
        // Byte i of a pixel is seed x 37 + x x 11 + y x 5 + i x 3 kept to 8 bits; seed 1 at (0, 0)
        // in a 3-byte format gives 37, 40, 43, so the two seeds give differing images.
        for (int i = 0; i < bytes; ++i) row[x * bytes + i] = static_cast<uint8_t>(seed * 37 + x * 11 + y * 5 + i * 3);
      }
    }
  }
}

}  // namespace

class MaskCopyFormat : public testing::TestWithParam<TVXPixelFormat> {};

TEST_P(MaskCopyFormat, OneBitMaskCopiesExactlyTheSetPixels) {
  const TVXPixelFormat pf = GetParam();
  // before holds the same pattern as dst and stays untouched, giving the bytes the unselected
  // pixels of dst must keep.
  TVXBitmap src(6, 4, pf), dst(6, 4, pf), before(6, 4, pf);
  Pattern(src, 1);
  Pattern(dst, 2);
  Pattern(before, 2);
  TVXMask m;
  m.AllocateBits(6, 4, 1);
  // The rectangle's corners are inclusive: columns 1..4 and rows 1..2 are set, as the check below
  // expects.
  m.SetRectangle(1, 1, 4, 2, 1);
  m.SetPixel(2, 2, 0);  // a hole inside the box
  m.CopyVXBitmap(dst, src, false, false, false);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool in = x >= 1 && x <= 4 && y >= 1 && y <= 2 && !(x == 2 && y == 2);
      EXPECT_EQ(PixelBytes(dst, x, y), PixelBytes(in ? src : before, x, y)) << x << "," << y;
    }
}

// Only formats with whole bytes per pixel, for which PixelBytes gives whole pixels; names come
// from VXPixelFormatName.
INSTANTIATE_TEST_SUITE_P(AllByteFormats, MaskCopyFormat,
                         testing::Values(vx8g, vx16g, vx24RGB, vx32f, vxCMYK, vx48RGB, vxCIELab, vx32RGB),
                         [](const testing::TestParamInfo<TVXPixelFormat>& i) { return VXPixelFormatName(i.param); });

TEST(MaskCopyFormats, EightBitMaskBlendsEachSampleInItsOwnType) {
  TVXMask m;
  m.AllocateBits(1, 1, 8);
  // A mask value of 128 gives half weight: each sample becomes d + floor(128 x (s - d) / 256).
  m.SetPixel(0, 0, 128);
  {  // 16-bit: 3000 + floor(128 x (1000 - 3000) / 256) = 2000
    TVXBitmap s(1, 1, vx16g), d(1, 1, vx16g);
    s.SetPixels_vx16g(0, 0, 1000);
    d.SetPixels_vx16g(0, 0, 3000);
    m.CopyVXBitmap(d, s, false, false, false);
    EXPECT_EQ(d.Pixels_vx16g(0, 0), 2000);
  }
  {  // 48-bit, each word
    TVXBitmap s(1, 1, vx48RGB), d(1, 1, vx48RGB);
    s.SetPixels_vx48RGB(0, 0, TRGB48{65535, 0, 1000});
    d.SetPixels_vx48RGB(0, 0, TRGB48{1, 65535, 1000});
    m.CopyVXBitmap(d, s, false, false, false);
    // Red: 1 + floor(128 x 65534 / 256) = 32768; green: 65535 + floor(-32767.5) = 32767, the floor
    // going down on a negative difference; blue is equal in both and stays 1000.
    EXPECT_EQ(d.Pixels_vx48RGB(0, 0), (TRGB48{32768, 32767, 1000}));
  }
  {  // float: 0.25 + (0.75 - 0.25) x 128 / 256
    TVXBitmap s(1, 1, vx32f), d(1, 1, vx32f);
    s.SetPixels_vx32f(0, 0, 0.75f);
    d.SetPixels_vx32f(0, 0, 0.25f);
    m.CopyVXBitmap(d, s, false, false, false);
    EXPECT_FLOAT_EQ(d.Pixels_vx32f(0, 0), 0.5f);
  }
  {  // L*a*b*: a and b are signed
    TVXBitmap s(1, 1, vxCIELab), d(1, 1, vxCIELab);
    s.SetPixels_vxCIELab(0, 0, TCIELab{200, -100, 100});
    d.SetPixels_vxCIELab(0, 0, TCIELab{100, 100, -100});
    m.CopyVXBitmap(d, s, false, false, false);
    // L: 100 + 50 = 150; a: 100 + floor(128 x -200 / 256) = 0; b: -100 + 100 = 0, so signed
    // samples must not be blended as unsigned bytes.
    EXPECT_EQ(d.Pixels_vxCIELab(0, 0), (TCIELab{150, 0, 0}));
  }
  {  // CMYK bytes
    TVXBitmap s(1, 1, vxCMYK), d(1, 1, vxCMYK);
    s.SetPixels_vxCMYK(0, 0, TCMYK{250, 10, 0, 255});
    d.SetPixels_vxCMYK(0, 0, TCMYK{10, 250, 0, 1});
    m.CopyVXBitmap(d, s, false, false, false);
    // Cyan: 10 + floor(128 x 240 / 256) = 130; magenta: 250 - 120 = 130; yellow stays 0; black: 1
    // + floor(128 x 254 / 256) = 128.
    EXPECT_EQ(d.Pixels_vxCMYK(0, 0), (TCMYK{130, 130, 0, 128}));
  }
  {  // 1-bit through an 8-bit mask: copied from 128 on
    TVXBitmap s(2, 1, vx1g), d(2, 1, vx1g);
    s.SetPixels_vx1g(0, 0, true);
    s.SetPixels_vx1g(1, 0, true);
    d.SetPixels_vx1g(0, 0, false);
    d.SetPixels_vx1g(1, 0, false);
    TVXMask m2;
    m2.AllocateBits(2, 1, 8);
    m2.SetPixel(0, 0, 128);
    m2.SetPixel(1, 0, 127);
    m2.CopyVXBitmap(d, s, false, false, false);
    EXPECT_TRUE(d.Pixels_vx1g(0, 0));
    EXPECT_FALSE(d.Pixels_vx1g(1, 0));
  }
}

namespace {

// A 4 x 1 palette image whose pixel x has index x; PaletteUsed entries of the given colours.
void PaletteImage(TVXBitmap& b, const std::vector<TRGB>& colours, int used) {
  // Allocate gives the bitmap 4 x 1 pixels in vx8p before the palette entries and the used count
  // are set.
  b.Allocate(4, 1, vx8p);
  for (int i = 0; i < static_cast<int>(colours.size()); ++i) b.SetPalette(i, colours[static_cast<size_t>(i)]);
  b.SetPaletteUsed(used);
  for (int x = 0; x < 4; ++x) b.SetPixels_vx8(x, 0, static_cast<uint8_t>(x));
}

}  // namespace

TEST(MaskCopyFormats, PartialCopyOfAPaletteImageKeepsTheDestinationsColours) {
  const std::vector<TRGB> dstColours{CreateRGB(0, 0, 0), CreateRGB(255, 0, 0), CreateRGB(0, 255, 0),
                                     CreateRGB(0, 0, 255)};
  const std::vector<TRGB> srcColours{CreateRGB(255, 255, 255), CreateRGB(0, 255, 255), CreateRGB(9, 9, 9),
                                     CreateRGB(0, 0, 255)};
  TVXBitmap dst, src;
  PaletteImage(dst, dstColours, 4);
  PaletteImage(src, srcColours, 4);
  TVXMask m;
  m.AllocateBits(4, 1, 1);
  // Columns 1..3 are selected: cyan and (9, 9, 9) are missing from the destination palette and are
  // appended as entries 4 and 5, blue already sits at entry 3, and entries 0..3 stay as they were.
  m.SetRectangle(1, 0, 3, 0, 1);
  m.CopyVXBitmap(dst, src, false, false, false);
  EXPECT_EQ(dst.Pixels(0, 0), CreateRGB(0, 0, 0));  // not selected: its colour stays
  EXPECT_EQ(dst.Pixels(1, 0), CreateRGB(0, 255, 255));
  EXPECT_EQ(dst.Pixels(2, 0), CreateRGB(9, 9, 9));
  EXPECT_EQ(dst.Pixels(3, 0), CreateRGB(0, 0, 255));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dst.GetPalette(i), dstColours[static_cast<size_t>(i)]) << i;
  EXPECT_EQ(dst.PaletteUsed(), 6);  // two colours added, blue found
}

TEST(MaskCopyFormats, PaletteWithoutRoomTakesTheNearestEntries) {
  TVXBitmap dst, src;
  PaletteImage(dst, {CreateRGB(0, 0, 0), CreateRGB(255, 0, 0), CreateRGB(0, 255, 0), CreateRGB(0, 0, 255)}, 256);
  PaletteImage(src, {CreateRGB(0, 0, 0), CreateRGB(250, 10, 10), CreateRGB(10, 240, 10), CreateRGB(0, 0, 255)}, 4);
  // Entries 4..255 of the destination are black: the nearest of (250, 10, 10) is red.
  TVXMask m;
  m.AllocateBits(4, 1, 1);
  // Columns 0..2 are selected and column 3 keeps its index; with all 256 entries in use nothing
  // can be appended, so (10, 240, 10) goes to green at 2 and red at 1 is not replaced.
  m.SetRectangle(0, 0, 2, 0, 1);
  m.CopyVXBitmap(dst, src, false, false, false);
  EXPECT_EQ(dst.Pixels_vx8(1, 0), 1);
  EXPECT_EQ(dst.Pixels_vx8(2, 0), 2);
  EXPECT_EQ(dst.GetPalette(1), CreateRGB(255, 0, 0));
  EXPECT_EQ(dst.Pixels_vx8(3, 0), 3);
}

TEST(MaskCopyFormats, CopyOverEveryPixelOfAPaletteImageTakesTheSourcePalette) {
  TVXBitmap dst, src;
  PaletteImage(dst, {CreateRGB(0, 0, 0), CreateRGB(255, 0, 0), CreateRGB(0, 255, 0), CreateRGB(0, 0, 255)}, 4);
  PaletteImage(src, {CreateRGB(1, 1, 1), CreateRGB(2, 2, 2), CreateRGB(3, 3, 3), CreateRGB(4, 4, 4)}, 4);
  TVXMask m;
  m.AllocateBits(4, 1, 1);
  m.SetRectangle(0, 0, 3, 0, 1);
  // The mask covers every pixel, so the destination takes the source's palette and indexes as they
  // stand.
  m.CopyVXBitmap(dst, src, false, false, false);
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(dst.Pixels_vx8(x, 0), x);
    EXPECT_EQ(dst.GetPalette(x), CreateRGB(uint8_t(x + 1), uint8_t(x + 1), uint8_t(x + 1)));
  }
}
