// The TIFF reader on files built in memory: every sample layout it converts, strips, planar strips
// and tiles, both byte orders and BigTIFF, the parameters and metadata it fills, and the failures
// with their reasons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codecs/codec_test_util.h"
#include "codecs/common/convert_color.h"
#include "codecs/tiff/tiff_reader.h"
#include "codecs/tiff_builder.h"
#include "io/file_formats.h"
#include "tests/setting_scope.h"

using namespace vx;
using namespace vxtest;
using test::TLoaded;
using TBytes = std::vector<uint8_t>;

namespace {

// Loads the bytes as a TIFF file. With native false, most layouts come back as vx24RGB, as the
// layout cases expect; native true keeps the file's own sample format (vx8g, vx16g, vx48RGB,
// vxCMYK, vx32f, vx8p).
TLoaded Tiff(const TBytes& f, bool native = false) { return test::LoadAs(f, fftTIFF, native); }

// A W x H ramp of Samples 8-bit samples: sample s of pixel (x, y) is 10 x + 40 y + s (mod 256).
TBytes Ramp8(int W, int H, int Samples) {
  // Bytes go in row-major, pixel-interleaved order, so the result can serve directly as chunky
  // strip data. The uint8_t cast wraps: pixel (4, 3) of a 5 x 4 RGB ramp gives 40 + 120 = 160,
  // 161, 162.
  TBytes d;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      for (int s = 0; s < Samples; ++s) d.push_back(static_cast<uint8_t>(10 * x + 40 * y + s));
  return d;
}

// Reads through Pixels_vx24RGB, so it suits only loads that produced a 24-bit bitmap.
TRGB Px(TLoaded& l, int x, int y) { return l.bmp().Pixels_vx24RGB(x, y); }
// TRGB holds blue first, so the arguments are reordered here and expectations can be written red,
// green, blue.
TRGB Rgb(int r, int g, int b) { return TRGB{uint8_t(b), uint8_t(g), uint8_t(r)}; }

// ---- layouts -------------------------------------------------------------------------------

struct TLayoutCase {
  const char* Name;
  // A function rather than a page, so each run builds a fresh page that InOrder can reorder in
  // place.
  std::function<TTiffPage()> Page;
  // Passed on as Tiff's native flag.
  bool Native;
  // The pixel format the bitmap must have after the load, checked before Check runs.
  TVXPixelFormat Format;
  std::function<void(TLoaded&)> Check;
};

// Lets gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const TLayoutCase& c, std::ostream* os) { *os << c.Name; }

// StripPage's photometric argument uses the TIFF codes: 0 WhiteIsZero, 1 BlackIsZero, 2 RGB, 3
// palette, 4 transparency mask, 5 CMYK, 6 YCbCr, 8 CIELab. Tag 338 is ExtraSamples, with 1 for
// associated and 2 for unassociated alpha.
const TLayoutCase kLayouts[] = {
    {"Rgb8Strips", [] { return StripPage(5, 4, 3, 8, 2, Ramp8(5, 4, 3), 1); }, false, vx24RGB,
     [](TLoaded& l) {
       // The ramp's first pixel is 0, 1, 2, and its last, at (4, 3), is 40 x 3 + 10 x 4 = 160
       // onward.
       EXPECT_EQ(Px(l, 0, 0), Rgb(0, 1, 2));
       EXPECT_EQ(Px(l, 4, 3), Rgb(160, 161, 162));
     }},
    {"RgbaUnassociated", [] { return StripPage(2, 1, 4, 8, 2, {10, 20, 30, 40, 50, 60, 70, 0}).Add(338, tSHORT, {2}); },
     false, vx24RGB,
     [](TLoaded& l) {
       // Unassociated alpha leaves the colour as stored. The second pixel keeps alpha 0 and is not
       // cleared.
       EXPECT_EQ(Px(l, 0, 0), Rgb(10, 20, 30));
       EXPECT_EQ(l.alpha(0, 0), 40);
       EXPECT_EQ(l.alpha(1, 0), 0);
     }},
    // Associated alpha is divided out (c x 255 / a, rounded), equal colour and alpha giving 255,
    // and the quotient clamped.
    {"RgbaAssociated", [] { return StripPage(2, 1, 4, 8, 2, {100, 50, 200, 100, 80, 0, 10, 40}).Add(338, tSHORT, {1}); },
     false, vx24RGB,
     [](TLoaded& l) {
       // Worked through: 100 x 255 / 100 = 255, 50 x 255 / 100 = 127.5 rounds to 128, and 200 x
       // 255 / 100 = 510 clamps to 255.
       EXPECT_EQ(Px(l, 0, 0), Rgb(255, 128, 255));
       EXPECT_EQ(l.alpha(0, 0), 100);
       // For alpha 40: 80 x 255 / 40 = 510 clamps to 255, 0 stays 0, and 10 x 255 / 40 = 63.75
       // rounds to 64.
       EXPECT_EQ(Px(l, 1, 0), Rgb(255, 0, 64));
     }},
    {"Grey8WhiteIsZeroNative", [] { return StripPage(3, 1, 1, 8, 0, {0, 100, 255}); }, true, vx8g,
     [](TLoaded& l) {
       // WhiteIsZero is inverted as 255 - v: 0 becomes 255, 100 becomes 155 and 255 becomes 0.
       EXPECT_EQ(l.bmp().Pixels_vx8(0, 0), 255);
       EXPECT_EQ(l.bmp().Pixels_vx8(1, 0), 155);
       EXPECT_EQ(l.bmp().Pixels_vx8(2, 0), 0);
     }},
    // Without PhotometricInterpretation a single sample is grey, black zero.
    {"Grey8NoPhotometric",
     [] {
       TTiffPage p = StripPage(2, 1, 1, 8, 1, {7, 200});
       // Removes the fifth tag, marked as 262, so the reader has to fall back on its default for a
       // single sample.
       p.Tags.erase(p.Tags.begin() + 4);  // 262
       return p;
     },
     false, vx24RGB, [](TLoaded& l) { EXPECT_EQ(Px(l, 1, 0), Rgb(200, 200, 200)); }},
    {"Grey4", [] { return StripPage(3, 1, 1, 4, 1, {0xF0, 0x80}); }, false, vx24RGB,
     [](TLoaded& l) {
       // The bytes 0xF0 and 0x80 give the nibbles 15, 0 and 8, plus a padding nibble. Each is
       // scaled by 17 (255 / 15): 255, 0 and 136.
       EXPECT_EQ(Px(l, 0, 0), Rgb(255, 255, 255));
       EXPECT_EQ(Px(l, 1, 0), Rgb(0, 0, 0));
       EXPECT_EQ(Px(l, 2, 0), Rgb(136, 136, 136));
     }},
    {"Grey2Inverted", [] { return StripPage(4, 1, 1, 2, 0, {0x1B}); }, false, vx24RGB,
     [](TLoaded& l) {
       // 0x1B packs the 2-bit values 0, 1, 2, 3. Under WhiteIsZero, 0 is white and 3 is black.
       EXPECT_EQ(Px(l, 0, 0), Rgb(255, 255, 255));
       EXPECT_EQ(Px(l, 3, 0), Rgb(0, 0, 0));
     }},
    // 7-bit white is 254 in every pixel of the row (x 2).
    {"Grey7", [] { return StripPage(8, 1, 1, 7, 1, TBytes(7, 0xFF)); }, false, vx24RGB,
     [](TLoaded& l) {
       // Seven 0xFF bytes are 56 bits, which make eight 7-bit values of 127. Each is doubled to
       // 254 rather than scaled to 255.
       for (int x = 0; x < 8; ++x) EXPECT_EQ(Px(l, x, 0), Rgb(254, 254, 254)) << x;
     }},
    {"Grey3Scaled", [] { return StripPage(2, 1, 1, 3, 1, {0xE4}); }, false, vx24RGB,  // 7, 1
     [](TLoaded& l) {
       // 0xE4 is 111 001 00, giving the values 7 and 1. Unlike 7-bit, 3-bit values are scaled by
       // 255 / 7: 255 and 36.
       EXPECT_EQ(Px(l, 0, 0), Rgb(255, 255, 255));
       EXPECT_EQ(Px(l, 1, 0), Rgb(36, 36, 36));
     }},
    // Bilevel WhiteIsZero is inverted so that 1 is white in the bitmap; a fill order of 2 reverses
    // the bits once.
    {"BilevelWhiteIsZero", [] { return StripPage(10, 1, 1, 1, 0, {0x80, 0x40}); }, false, vx1g,
     [](TLoaded& l) {
       // Ten pixels take two bytes. Bit 0 is 1 and turns false after inversion, bit 1 is 0 and
       // turns true, and pixel 9 is the second bit of 0x40, which is 1 and so false.
       EXPECT_FALSE(l.bmp().Pixels_vx1g(0, 0));
       EXPECT_TRUE(l.bmp().Pixels_vx1g(1, 0));
       EXPECT_FALSE(l.bmp().Pixels_vx1g(9, 0));
     }},
    {"BilevelFillOrder2", [] { return StripPage(8, 1, 1, 1, 1, {0x01}).Add(266, tSHORT, {2}); }, false, vx1g,
     [](TLoaded& l) {
       // 0x01 reversed is 0x80, so the set bit lands on pixel 0, where BlackIsZero 1 is white.
       EXPECT_TRUE(l.bmp().Pixels_vx1g(0, 0));
       EXPECT_FALSE(l.bmp().Pixels_vx1g(7, 0));
     }},
    {"Palette8Native",
     [] {
       std::vector<uint64_t> map(768, 0);
       // The ColorMap holds 3 x 256 16-bit values: all reds, then all greens, then all blues.
       // 0xFF00 and 0x8000 come out as their high bytes, 255 and 128.
       map[2] = 0xFF00;              // red of entry 2
       map[256 + 2] = 0x8000;        // green
       map[512 + 1] = 0xFFFF;        // blue of entry 1
       return StripPage(2, 1, 1, 8, 3, {2, 1}).Add(320, tSHORT, map);
     },
     true, vx8p,
     [](TLoaded& l) {
       // Native palette data keeps the index, here 2, and carries the map in the bitmap's palette.
       EXPECT_EQ(l.bmp().Pixels_vx8(0, 0), 2);
       EXPECT_EQ(l.bmp().GetPalette(2), Rgb(255, 128, 0));
       // 256 entries, which is 2 to the power of the 8 bits per sample.
       EXPECT_EQ(l.params().ColorMapCount(), 256);
     }},
    {"Palette4",
     [] {
       // 48 = 3 x 16 entries for 4 bits. Because no value exceeds 255, the map is read as 8-bit.
       // Pixel 0 is nibble 15, red 200.
       std::vector<uint64_t> map(48, 0);
       map[15] = 200;  // 8-bit values kept as they are
       return StripPage(2, 1, 1, 4, 3, {0xF0}).Add(320, tSHORT, map);
     },
     false, vx24RGB, [](TLoaded& l) { EXPECT_EQ(Px(l, 0, 0), Rgb(200, 0, 0)); }},
    // The second sample of a palette image is alpha as stored.
    {"Palette8Alpha",
     [] {
       std::vector<uint64_t> map(768, 0);
       // Blue of entry 1 is 255, read as 8-bit. The pixel is index 1 with alpha sample 30.
       map[512 + 1] = 255;
       return StripPage(1, 1, 2, 8, 3, {1, 30}).Add(320, tSHORT, map).Add(338, tSHORT, {2});
     },
     false, vx24RGB,
     [](TLoaded& l) {
       EXPECT_EQ(Px(l, 0, 0), Rgb(0, 0, 255));
       EXPECT_EQ(l.alpha(0, 0), 30);
     }},
    {"GreyAlpha8", [] { return StripPage(1, 1, 2, 8, 1, {90, 60}); }, false, vx24RGB,
     [](TLoaded& l) {
       // No tag 338 is given, and the second sample is still read as alpha.
       EXPECT_EQ(Px(l, 0, 0), Rgb(90, 90, 90));
       EXPECT_EQ(l.alpha(0, 0), 60);
     }},
    {"Grey16Native", [] { return StripPage(2, 1, 1, 16, 1, {0x34, 0x12, 0xFF, 0xFF}); }, true, vx16g,
     [](TLoaded& l) {
       // The samples are written little-endian, so 0x34 0x12 is 0x1234. InOrder swaps the pair for
       // the big-endian runs.
       EXPECT_EQ(l.bmp().Pixels_vx16g(0, 0), 0x1234);
       EXPECT_EQ(l.bmp().Pixels_vx16g(1, 0), 0xFFFF);
     }},
    // A 12-bit scanner's data in 16-bit samples: shifted by 4, clamped to 255.
    {"Grey16LookAtMolli",
     [] { return StripPage(2, 1, 1, 16, 1, {0x50, 0x00, 0xFF, 0x0F}).Bytes(305, tASCII, std::string("Look@Molli v1.1\0", 16)); },
     false, vx24RGB,
     [](TLoaded& l) {
       // With that Software string, 0x0050 (80) shifted right by 4 gives 5, and 0x0FFF gives 255.
       EXPECT_EQ(Px(l, 0, 0), Rgb(5, 5, 5));
       EXPECT_EQ(Px(l, 1, 0), Rgb(255, 255, 255));
     }},
    // Odd width: the last pixel comes from the first half of a 3-byte group.
    {"Grey12OddWidth", [] { return StripPage(3, 1, 1, 12, 1, {0xAB, 0xCD, 0xEF, 0x12, 0x30}); }, true, vx16g,
     [](TLoaded& l) {
       // AB CD EF holds the 12-bit values ABC and DEF, and 12 30 holds 123 plus padding. Native
       // 16-bit keeps each value shifted left by 4, so ABC becomes 0xABC0.
       EXPECT_EQ(l.bmp().Pixels_vx16g(0, 0), 0xABC0);
       EXPECT_EQ(l.bmp().Pixels_vx16g(1, 0), 0xDEF0);
       EXPECT_EQ(l.bmp().Pixels_vx16g(2, 0), 0x1230);
     }},
    {"Grey12WhiteIsZero", [] { return StripPage(2, 1, 1, 12, 0, {0xFF, 0xF0, 0x00}); }, false, vx24RGB,
     [](TLoaded& l) {
       // FF F0 00 holds FFF and 000, which come out black and white after the inversion.
       EXPECT_EQ(Px(l, 0, 0), Rgb(0, 0, 0));
       EXPECT_EQ(Px(l, 1, 0), Rgb(255, 255, 255));
     }},
    {"Rgb16Native", [] { return StripPage(1, 1, 3, 16, 2, {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}); }, true, vx48RGB,
     [](TLoaded& l) { EXPECT_EQ(l.bmp().Pixels_vx48RGB(0, 0), (TRGB48{0x1234, 0x5678, 0x9ABC})); }},
    {"Rgb16To24", [] { return StripPage(1, 1, 3, 16, 2, {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}); }, false, vx24RGB,
     [](TLoaded& l) { EXPECT_EQ(Px(l, 0, 0), Rgb(0x12, 0x56, 0x9A)); }},
    {"Rgba16Unassociated",
     [] { return StripPage(1, 1, 4, 16, 2, {0, 0x12, 0, 0x34, 0, 0x56, 0, 0x80}).Add(338, tSHORT, {2}); }, false, vx24RGB,
     [](TLoaded& l) {
       // Big 16-bit samples keep their high byte: 0x1200 becomes 0x12, and alpha 0x8000 becomes
       // 0x80.
       EXPECT_EQ(Px(l, 0, 0), Rgb(0x12, 0x34, 0x56));
       EXPECT_EQ(l.alpha(0, 0), 0x80);
     }},
    {"Cmyk8Native", [] { return StripPage(1, 1, 4, 8, 5, {0, 255, 10, 20}); }, true, vxCMYK,
     [](TLoaded& l) { EXPECT_EQ(l.bmp().Pixels_vxCMYK(0, 0), (TCMYK{255, 0, 245, 235})); }},
    {"Cmyk8NoInkIsWhite", [] { return StripPage(1, 1, 4, 8, 5, {0, 0, 0, 0}); }, false, vx24RGB,
     [](TLoaded& l) { EXPECT_EQ(Px(l, 0, 0), Rgb(255, 255, 255)); }},
    {"Lab8", [] { return StripPage(2, 1, 3, 8, 8, {255, 0, 0, 0, 0, 0}); }, false, vx24RGB,
     [](TLoaded& l) {
       // L* 255 with a* = b* = 0 is white, and L* 0 is black. The zero chroma bytes are neutral.
       EXPECT_EQ(Px(l, 0, 0), Rgb(255, 255, 255));
       EXPECT_EQ(Px(l, 1, 0), Rgb(0, 0, 0));
     }},
    // Uncompressed YCbCr in blocks: 2 x 1 (Y0 Y1 Cb Cr) and 2 x 2 (four Y, then Cb Cr).
    {"YCbCr2x1", [] { return StripPage(2, 1, 3, 8, 6, {50, 200, 128, 128}).Add(530, tSHORT, {2, 1}); }, false, vx24RGB,
     [](TLoaded& l) {
       // Cb = Cr = 128 carries no colour, so each pixel's grey equals its own Y.
       EXPECT_EQ(Px(l, 0, 0), Rgb(50, 50, 50));
       EXPECT_EQ(Px(l, 1, 0), Rgb(200, 200, 200));
     }},
    {"YCbCr2x2",
     [] {
       TTiffPage p = StripPage(3, 2, 3, 8, 6, {});
       // Two 2 x 2 blocks cover the 3 x 2 image. The second block's Y values for the missing
       // column x = 3 are zeros, so (2, 0) is 50 and (2, 1) is 60.
       p.Blocks = {{10, 20, 30, 40, 128, 128, 50, 0, 60, 0, 128, 128}};
       return p.Add(530, tSHORT, {2, 2});
     },
     false, vx24RGB,
     [](TLoaded& l) {
       EXPECT_EQ(Px(l, 1, 0), Rgb(20, 20, 20));
       EXPECT_EQ(Px(l, 0, 1), Rgb(30, 30, 30));
       EXPECT_EQ(Px(l, 2, 1), Rgb(60, 60, 60));
     }},
    {"YCbCr1x1", [] { return StripPage(1, 1, 3, 8, 6, {128, 128, 128}).Add(530, tSHORT, {1, 1}); }, false, vx24RGB,
     [](TLoaded& l) { EXPECT_EQ(Px(l, 0, 0), Rgb(128, 128, 128)); }},
    {"Float32Native",
     [] {
       TBytes d(8);
       const float v[2] = {0.25f, 1.0f};
       // The floats are copied in the host's byte order, which the cases take as little-endian.
       // InOrder reverses each 4-byte word for MM runs.
       std::memcpy(d.data(), v, 8);
       return StripPage(2, 1, 1, 32, 1, d).Add(339, tSHORT, {3});
     },
     true, vx32f,
     [](TLoaded& l) {
       EXPECT_FLOAT_EQ(l.bmp().Pixels_vx32f(0, 0), 0.25f);
       EXPECT_FLOAT_EQ(l.bmp().Pixels_vx32f(1, 0), 1.0f);
     }},
    {"Float32To24",
     [] {
       TBytes d(8);
       const float v[2] = {0.0f, 1.0f};
       std::memcpy(d.data(), v, 8);
       // Float samples from 0 to 1 map onto 0 to 255, so 1.0 gives white.
       return StripPage(2, 1, 1, 32, 1, d).Add(339, tSHORT, {3});
     },
     false, vx24RGB, [](TLoaded& l) { EXPECT_EQ(Px(l, 1, 0), Rgb(255, 255, 255)); }},
    {"PlanarRgb8",
     [] {
       TTiffPage p = StripPage(2, 2, 3, 8, 2, {});
       // Each plane is 2 x 2 = 4 bytes. A pixel takes sample i of the red, green and blue strips:
       // (1, 1) is index 3, giving 4, 14, 24.
       p.Blocks = {{1, 2, 3, 4}, {11, 12, 13, 14}, {21, 22, 23, 24}};  // one strip per plane
       return p.Add(284, tSHORT, {2});
     },
     false, vx24RGB,
     [](TLoaded& l) {
       EXPECT_EQ(Px(l, 0, 0), Rgb(1, 11, 21));
       EXPECT_EQ(Px(l, 1, 1), Rgb(4, 14, 24));
     }},
    {"PlanarRgb16Native",
     [] {
       TTiffPage p = StripPage(1, 1, 3, 16, 2, {});
       p.Blocks = {{1, 0}, {2, 0}, {3, 0}};
       return p.Add(284, tSHORT, {2});
     },
     true, vx48RGB, [](TLoaded& l) { EXPECT_EQ(l.bmp().Pixels_vx48RGB(0, 0), (TRGB48{1, 2, 3})); }},
    {"PlanarCmyk8Native",
     [] {
       TTiffPage p = StripPage(1, 1, 4, 8, 5, {});
       // CMYK is stored in the bitmap as 255 minus the ink, so 0, 255, 1, 2 read back as 255, 0,
       // 254, 253.
       p.Blocks = {{0}, {255}, {1}, {2}};
       return p.Add(284, tSHORT, {2});
     },
     true, vxCMYK, [](TLoaded& l) { EXPECT_EQ(l.bmp().Pixels_vxCMYK(0, 0), (TCMYK{255, 0, 254, 253})); }},
    // Planar tiles: the tiles of each plane after those of the plane before.
    {"PlanarTiles",
     [] {
       // 20 x 10 with 16 x 16 tiles is two tiles across and one down per plane. That makes six
       // 256-byte blocks, each filled with 10 x plane + tile + 1.
       TTiffPage p;
       p.Add(256, tLONG, {20}).Add(257, tLONG, {10}).Add(277, tSHORT, {3}).Add(258, tSHORT, {8, 8, 8});
       p.Add(262, tSHORT, {2}).Add(284, tSHORT, {2}).Add(322, tLONG, {16}).Add(323, tLONG, {16});
       p.Tiled = true;
       for (int plane = 0; plane < 3; ++plane)
         for (int t = 0; t < 2; ++t) p.Blocks.push_back(TBytes(256, uint8_t(10 * plane + t + 1)));
       return p;
     },
     false, vx24RGB,
     [](TLoaded& l) {
       // (0, 9) lies in tile 0 of each plane and (19, 0) in tile 1.
       EXPECT_EQ(Px(l, 0, 9), Rgb(1, 11, 21));
       EXPECT_EQ(Px(l, 19, 0), Rgb(2, 12, 22));
     }},
    // Tiles of 16 x 16 over a 20 x 18 image: the edge tiles are cut at the image's edge.
    {"TilesPastTheEdge",
     [] {
       TTiffPage p;
       p.Add(256, tLONG, {20}).Add(257, tLONG, {18}).Add(277, tSHORT, {1}).Add(258, tSHORT, {8}).Add(262, tSHORT, {1});
       p.Add(322, tLONG, {16}).Add(323, tLONG, {16});
       p.Tiled = true;
       // Four tiles, two across and two down, filled with 50, 100, 150 and 200 in row-major order.
       // Each keeps only its top-left part inside the 20 x 18 image.
       for (int t = 0; t < 4; ++t) p.Blocks.push_back(TBytes(256, uint8_t(50 * (t + 1))));
       return p;
     },
     false, vx24RGB,
     [](TLoaded& l) {
       EXPECT_EQ(l.bmp().Width(), 20);
       EXPECT_EQ(Px(l, 15, 15), Rgb(50, 50, 50));
       EXPECT_EQ(Px(l, 19, 0), Rgb(100, 100, 100));
       EXPECT_EQ(Px(l, 0, 17), Rgb(150, 150, 150));
       EXPECT_EQ(Px(l, 19, 17), Rgb(200, 200, 200));
     }},
};

class TiffLayout : public ::testing::TestWithParam<TLayoutCase> {};

// The page with its 16- and 32-bit samples in the given byte order (the cases write them
// little-endian).
TTiffPage InOrder(TTiffPage p, bool Little) {
  // Only the first bits-per-sample value is checked. For big-endian, every whole n-byte group of
  // every block is reversed, and a short tail is left as it is.
  for (const TTiffTag& t : p.Tags)
    if (t.Tag == 258 && !Little && (t.Values[0] == 16 || t.Values[0] == 32)) {
      const size_t n = t.Values[0] / 8;
      for (auto& b : p.Blocks)
        for (size_t i = 0; i + n <= b.size(); i += n) std::reverse(b.begin() + std::ptrdiff_t(i), b.begin() + std::ptrdiff_t(i + n));
    }
  return p;
}

TEST_P(TiffLayout, ConvertsThePixels) {
  const TLayoutCase& c = GetParam();
  for (bool little : {true, false}) {
    for (bool big : {false, true}) {
      SCOPED_TRACE(std::string(little ? "II" : "MM") + (big ? " BigTIFF" : " classic"));
      // c.Page() is called on every pass, so each of the four runs (II and MM, classic and
      // BigTIFF) starts from little-endian data.
      TLoaded l = Tiff(BuildTiff(InOrder(c.Page(), little), big, little), c.Native);
      ASSERT_TRUE(l.ok) << l.error();
      EXPECT_EQ(l.bmp().PixelFormat(), c.Format);
      // The reader reports which header form and byte order it found, as well as the pixels.
      EXPECT_EQ(l.params().TIFF_BigTIFF(), big);
      EXPECT_EQ(l.params().TIFF_ByteOrder(), little ? ioLittleEndian : ioBigEndian);
      c.Check(l);
    }
  }
}

// The case names become test names, so a single layout can be picked with a gtest filter.
INSTANTIATE_TEST_SUITE_P(Layouts, TiffLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- structure -----------------------------------------------------------------------------

TEST(TiffReader, ReadsTheChosenPageAndCountsThePages) {
  TTiffWriter w(false, true);
  // Three pages in one directory chain, 1, 2 and 1 pixels wide.
  const TBytes f = w.Build({StripPage(1, 1, 1, 8, 1, {10}), StripPage(2, 1, 1, 8, 1, {20, 30}), StripPage(1, 1, 1, 8, 1, {40})});
  TVXMemoryStream s(f.data(), f.size());
  // Counts the chained directories straight from a stream, with no load.
  EXPECT_EQ(VXTIFFPageCount(s), 3);
  TLoaded l;
  l.io = std::make_unique<TVantrixIO>();
  // The index is zero-based, so 1 is the two-pixel page.
  l.io->Params().SetImageIndex(1);
  ASSERT_TRUE(l.io->LoadFromBuffer(f.data(), int64_t(f.size()), fftTIFF)) << l.error();
  EXPECT_EQ(l.bmp().Width(), 2);
  EXPECT_EQ(Px(l, 1, 0), Rgb(30, 30, 30));
  EXPECT_EQ(l.params().ImageCount(), 3);
  // The index equal to the page count does not exist; the count is still given.
  l.io->Params().SetImageIndex(3);
  EXPECT_FALSE(l.io->LoadFromBuffer(f.data(), int64_t(f.size()), fftTIFF));
  // Index 3 is past the last page, 2. The load fails, and ImageCount is still filled from the
  // chain.
  EXPECT_EQ(l.error(), "the TIFF file has no image 3 (it holds 3)");
  EXPECT_EQ(l.params().ImageCount(), 3);
}

TEST(TiffReader, AChainThatLoopsEndsWithAFinitePageCount) {
  TTiffWriter w(false, true);
  TBytes f = w.Build({StripPage(1, 1, 1, 8, 1, {10}), StripPage(1, 1, 1, 8, 1, {20})});
  // The last directory's next offset points back to the first one.
  const uint32_t first = f[4] | f[5] << 8 | f[6] << 16 | uint32_t(f[7]) << 24;
  std::memcpy(&f[f.size() - 4], &first, 4);
  TVXMemoryStream s(f.data(), f.size());
  // Two pages, not endless counting: the reader stops when a directory is revisited.
  EXPECT_EQ(VXTIFFPageCount(s), 2);
  // A next offset past the end, or below 8, ends the chain.
  for (uint32_t next : {uint32_t(f.size() + 100), 4u}) {
    std::memcpy(&f[f.size() - 4], &next, 4);
    TVXMemoryStream t(f.data(), f.size());
    EXPECT_EQ(VXTIFFPageCount(t), 2);
  }
}

TEST(TiffReader, SubImageAndSingleTile) {
  // The sub-directory is the second page written, pointed at by tag 330 of the first.
  // Built twice: the second build places the directory where the first found it.
  TTiffWriter w(false, true);
  TBytes f = w.Build({StripPage(1, 1, 1, 8, 1, {10}).Add(330, tLONG, {0}), StripPage(2, 1, 1, 8, 1, {70, 80})});
  // Four bytes for the next offset, two for the entry count and 12 per entry. Back from the end,
  // this lands on the start of the second directory.
  const size_t sub = f.size() - 4 - (2 + 12 * 8);  // the second page's directory: 8 entries
  // Swapping 0 for sub changes no sizes, so the directory stays where the first build put it.
  f = w.Build({StripPage(1, 1, 1, 8, 1, {10}).Add(330, tLONG, {sub}), StripPage(2, 1, 1, 8, 1, {70, 80})});
  TLoaded l;
  l.io = std::make_unique<TVantrixIO>();
  // Selects the first sub-directory that tag 330 lists.
  l.io->Params().SetTIFF_SubIndex(0);
  ASSERT_TRUE(l.io->LoadFromBuffer(f.data(), int64_t(f.size()), fftTIFF)) << l.error();
  EXPECT_EQ(l.bmp().Width(), 2);
  EXPECT_EQ(Px(l, 1, 0), Rgb(80, 80, 80));

  // TIFF_GetTile = k reads tile k alone as the image.
  TTiffPage tiles;
  tiles.Add(256, tLONG, {32}).Add(257, tLONG, {16}).Add(277, tSHORT, {1}).Add(258, tSHORT, {8}).Add(262, tSHORT, {1});
  tiles.Add(322, tLONG, {16}).Add(323, tLONG, {16});
  tiles.Tiled = true;
  // 32 x 16 is two tiles across, filled with 1 and 99.
  tiles.Blocks = {TBytes(256, 1), TBytes(256, 99)};
  const TBytes t = BuildTiff(tiles);
  TLoaded one;
  one.io = std::make_unique<TVantrixIO>();
  // Tile 1 is loaded alone as a 16 x 16 image, so every pixel is 99.
  one.io->Params().SetTIFF_GetTile(1);
  ASSERT_TRUE(one.io->LoadFromBuffer(t.data(), int64_t(t.size()), fftTIFF)) << one.error();
  EXPECT_EQ(one.bmp().Width(), 16);
  EXPECT_EQ(Px(one, 15, 15), Rgb(99, 99, 99));
}

TEST(TiffReader, OrientationIsAppliedWhenAsked) {
  // 2 x 1 image, orientation 6 (rotate 90 clockwise to show it upright): 1 x 2.
  const TBytes f = BuildTiff(StripPage(2, 1, 1, 8, 1, {10, 20}).Add(274, tSHORT, {6}));
  TLoaded l;
  l.io = std::make_unique<TVantrixIO>();
  l.io->Params().SetTIFF_EnableAdjustOrientation(true);
  ASSERT_TRUE(l.io->LoadFromBuffer(f.data(), int64_t(f.size()), fftTIFF)) << l.error();
  EXPECT_EQ(l.bmp().Width(), 1);
  EXPECT_EQ(l.bmp().Height(), 2);
  // After the rotation, the original left pixel (10) is on top.
  EXPECT_EQ(Px(l, 0, 0), Rgb(10, 10, 10));
  EXPECT_EQ(l.params().TIFF_Orientation(), 6);
  // Without the setting, the pixels are kept as stored: 2 x 1.
  TLoaded plain = Tiff(f);
  EXPECT_EQ(plain.bmp().Width(), 2);
}

TEST(TiffReader, ShortAndMissingStripsReadAsBlack) {
  // Byte counts of 1 for strips of 3 bytes: the computed size is read.
  TTiffPage p = StripPage(3, 2, 1, 8, 1, {1, 2, 3, 4, 5, 6}, 1);
  p.WithByteCounts = false;
  p.Add(279, tLONG, {1, 1});
  TLoaded small = Tiff(BuildTiff(p));
  ASSERT_TRUE(small.ok) << small.error();
  EXPECT_EQ(Px(small, 2, 0), Rgb(3, 3, 3));
  EXPECT_EQ(Px(small, 2, 1), Rgb(6, 6, 6));
  // A strip offset past the end gives a black strip; the strip before it says it holds the
  // image's bytes, which the file has.
  TTiffPage q = StripPage(3, 2, 1, 8, 1, {}, 1);
  q.Blocks = {{1, 2, 3}};
  q.WithByteCounts = false;
  // The first strip's count of 6 alone covers the 3 x 2 image's six bytes, so the size check
  // passes.
  q.Add(279, tLONG, {6, 3});
  // Inserted first so that the reader meets these offsets before the writer's own tag 273. The
  // second offset lies far beyond the file.
  q.Tags.insert(q.Tags.begin(), {273, tLONG, {8, 100000}, {}});  // found before the writer's own
  TLoaded l = Tiff(BuildTiff(q));
  ASSERT_TRUE(l.ok) << l.error();
  EXPECT_EQ(Px(l, 2, 0), Rgb(3, 3, 3));
  // The strip past the end reads as black, and the load still succeeds.
  EXPECT_EQ(Px(l, 2, 1), Rgb(0, 0, 0));
  // Uncompressed strips holding fewer bytes than the image's cannot describe it.
  q.Tags.back().Values = {3, 3};
  TLoaded refused = Tiff(BuildTiff(q));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error(), "the file holds 3 bytes of image data; a 3 x 2 image needs at least 6");
}

// 8-bit RGB rows are read straight into the bitmap and exchanged there; any other row conversion
// takes the general path through a row buffer. Both give the same pixels, also for padded and
// unpadded row lengths and files cut short.
void PassThrough(const void* In, int InSpace, void* Out, int OutSpace, int Width, TIOParams* Params) {
  // Installed below as the global conversion function. It converts the same way as the default, so
  // the two loads differ only in which path their rows take.
  VXConvertColorRow(In, InSpace, Out, OutSpace, Width, Params);
}

TEST(TiffReader, RowsReadIntoTheBitmapEqualTheGeneralPath) {
  // Widths 7, 8 and 64 give rows of 21, 24 and 192 bytes. The cut removes 0 bytes, 20 bytes or
  // half the file from the end.
  for (uint32_t w : {7u, 8u, 64u}) {
    const TBytes full = BuildTiff(StripPage(w, 9, 3, 8, 2, Ramp8(int(w), 9, 3), 4));
    for (size_t cut : {size_t(0), size_t(20), full.size() / 2}) {
      SCOPED_TRACE("width " + std::to_string(w) + ", cut " + std::to_string(cut));
      const TBytes f(full.begin(), full.end() - std::ptrdiff_t(cut));
      TLoaded direct = Tiff(f);
      // Created after the direct load, so only the buffered load uses PassThrough. The scope
      // restores the setting at the end of each cut's pass.
      test::SettingScope<TVXConvertColorFunction> general(&TVXVantrixGlobalSettings::ConvertColorFunction,
                                                         &TVXVantrixGlobalSettings::SetConvertColorFunction,
                                                         &PassThrough);
      TLoaded buffered = Tiff(f);
      ASSERT_EQ(direct.ok, buffered.ok) << direct.error() << " / " << buffered.error();
      // Both loads failed alike, so there are no pixels to compare.
      if (!direct.ok) continue;
      if (cut == 0) {
        // For w = 7, v = 60 + 320 = 380, which gives 124, 125, 126 after mod 256.
        const int v = int(10 * (w - 1) + 40 * 8);  // the ramp's last pixel
        EXPECT_EQ(Px(direct, int(w) - 1, 8), Rgb(v % 256, (v + 1) % 256, (v + 2) % 256));
      }
      for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < int(w); ++x) {
          ASSERT_EQ(Px(direct, x, y), Px(buffered, x, y)) << x << "," << y;
        }
      }
    }
  }
}

TEST(TiffReader, ProgressRisesPerRowForStripsAndTiles) {
  TTiffPage tiles;
  tiles.Add(256, tLONG, {32}).Add(257, tLONG, {40}).Add(277, tSHORT, {1}).Add(258, tSHORT, {8}).Add(262, tSHORT, {1});
  tiles.Add(322, tLONG, {16}).Add(323, tLONG, {16});
  tiles.Tiled = true;
  // 32 x 40 with 16 x 16 tiles is two across and three down: six tiles.
  for (int t = 0; t < 6; ++t) tiles.Blocks.push_back(TBytes(256, 1));
  for (const TBytes& f : {BuildTiff(StripPage(4, 40, 1, 8, 1, TBytes(160, 9), 7)), BuildTiff(tiles)}) {
    TVantrixIO io;
    std::vector<int> seen;
    // Records every percentage reported, in order.
    io.OnProgress = [&](TVXObject*, int per) { seen.push_back(per); };
    ASSERT_TRUE(io.LoadFromBuffer(f.data(), int64_t(f.size()), fftTIFF)) << io.LoadError();
    // The image has 40 rows, and at least 20 reports must arrive.
    ASSERT_GE(seen.size(), 20u);
    // The reader's own reports rise strictly to 100; the load's end adds one more 100.
    for (size_t i = 1; i + 1 < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]) << i;
    EXPECT_EQ(seen[seen.size() - 2], 100);
  }
}

// ---- parameters and metadata ---------------------------------------------------------------

TEST(TiffReader, FillsTheParameters) {
  // Three datasets, two of which share dataset number 25. ReadIPTCField returns those two joined
  // as "a, b".
  const std::string iptc = std::string("\x1C\x02\x78\x00\x05Hello", 10) + std::string("\x1C\x02\x19\x00\x01" "a", 6) +
                           std::string("\x1C\x02\x19\x00\x01" "b", 6);
  TTiffPage p = StripPage(1, 1, 1, 8, 1, {0});
  // ResolutionUnit 3 is the centimetre: 100 per centimetre x 2.54 gives 254 dpi. The Y resolution
  // of 0 / 1 leaves DpiY at the global default.
  p.Add(296, tSHORT, {3}).Add(282, tRATIONAL, {100, 1}).Add(283, tRATIONAL, {0, 1});
  // Each ASCII value includes its terminating NUL, which the reader drops.
  p.Bytes(270, tASCII, std::string("A picture\0", 10)).Bytes(269, tASCII, std::string("doc\0", 4));
  // PageNumber holds the page (2) and the page count (5).
  p.Add(297, tSHORT, {2, 5});
  // Tag 33723 carries IPTC and tag 700 carries XMP.
  p.Bytes(33723, tUNDEFINED, iptc).Bytes(700, tBYTE, std::string("<x:xmpmeta/>"));
  // The four bytes of tag 34377 are kept as the Photoshop image resources.
  p.Bytes(34377, tBYTE, std::string("8BIM"));
  for (bool little : {true, false}) {
    TLoaded l = Tiff(BuildTiff(p, false, little));
    ASSERT_TRUE(l.ok) << l.error();
    TIOParams& P = l.params();
    EXPECT_EQ(P.DpiX(), 254);  // 100 per centimetre
    EXPECT_DOUBLE_EQ(P.EXIF_XResolution(), 254.0);
    EXPECT_EQ(P.DpiY(), VXGlobalSettings().DefaultDPIY());
    EXPECT_EQ(P.TIFF_ImageDescription(), "A picture");
    EXPECT_EQ(P.TIFF_DocumentName(), "doc");
    EXPECT_EQ(P.TIFF_PageNumber(), 2);
    EXPECT_EQ(P.TIFF_PageCount(), 5);
    EXPECT_EQ(P.TIFF_PhotometInterpret(), ioTIFF_BLACKISZERO);
    EXPECT_EQ(P.TIFF_Compression(), ioTIFF_UNCOMPRESSED);
    EXPECT_EQ(P.IPTC_Info().Count(), 3);
    EXPECT_EQ(P.ReadIPTCField(2, 120), "Hello");
    EXPECT_EQ(P.ReadIPTCField(2, 25), "a, b");
    // Reading IPTC must not mark it as changed by the user.
    EXPECT_FALSE(P.IPTC_Info().UserChanged());
    EXPECT_EQ(P.XMP_Info(), "<x:xmpmeta/>");
    EXPECT_EQ(P.TIFF_PhotoshopImageResources().size(), 4u);
  }
}

TEST(TiffReader, IptcStoredAsLongsIsReadByItsBytes) {
  const std::string iptc = std::string("\x1C\x02\x78\x00\x03" "abc", 8);
  TTiffPage p = StripPage(1, 1, 1, 8, 1, {0});
  // A raw 8-byte value under type LONG. The loop below fixes the count the writer wrote.
  p.Tags.push_back({33723, tLONG, {}, std::vector<uint8_t>(iptc.begin(), iptc.end())});
  TBytes f = BuildTiff(p);
  // The writer counts raw bytes; a LONG count is the byte length / 4.
  for (size_t i = 8; i + 12 <= f.size(); i += 2)
    if (f[i] == 0xBB && f[i + 1] == 0x83 && f[i + 2] == 4) {
      f[i + 4] = 2;
      break;
    }
  TLoaded l = Tiff(f);
  ASSERT_TRUE(l.ok) << l.error();
  // The IPTC value is read by its bytes whatever its declared type.
  EXPECT_EQ(l.params().ReadIPTCField(2, 120), "abc");
}

// ---- failures ------------------------------------------------------------------------------

struct TFailCase {
  const char* Name;
  std::function<TBytes()> File;
  // Matched as a prefix, so TooLarge can leave out the limit's value.
  const char* Reason;
};

void PrintTo(const TFailCase& c, std::ostream* os) { *os << c.Name; }

// Overwrites bytes starting at the offset and keeps the file's length.
TBytes Patched(TBytes f, size_t at, std::vector<uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), f.begin() + std::ptrdiff_t(at));
  return f;
}

const TFailCase kFailures[] = {
    {"BadMark", [] { return Patched(BuildTiff(StripPage(1, 1, 1, 8, 1, {0})), 0, {'X', 'X'}); }, "not a TIFF file: bad header"},
    {"BigTiffOffsetSize", [] { return Patched(BuildTiff(StripPage(1, 1, 1, 8, 1, {0}), true), 4, {4}); },
     "not a TIFF file: bad header"},
    {"FirstOffsetPastTheEnd", [] { return Patched(BuildTiff(StripPage(1, 1, 1, 8, 1, {0})), 4, {0xFF, 0xFF, 0, 0}); },
     "the TIFF header points to no image directory"},
    {"ZeroWidth", [] { return BuildTiff(StripPage(0, 1, 1, 8, 1, {0})); }, "invalid image size 0 x 1"},
    {"BitsDiffer",
     [] {
       TTiffPage p = StripPage(1, 1, 3, 8, 2, {0, 0, 0});
       // Tags[3] is the bits-per-sample entry here. The mixed 8, 8, 16 gives the reason below.
       p.Tags[3].Values = {8, 8, 16};
       return BuildTiff(p);
     },
     "TIFF samples of different bit depths are not supported"},
    {"NoStripOffsets",
     [] {
       TTiffPage p = StripPage(1, 1, 1, 8, 1, {0});
       // No blocks, so no strip offsets are written.
       p.Blocks.clear();
       return BuildTiff(p);
     },
     "TIFF image without strip offsets"},
    {"UnknownCompression", [] { return BuildTiff(StripPage(1, 1, 1, 8, 1, {0}).Add(259, tSHORT, {34712})); },
     "TIFF compression 34712 is not supported"},
    {"TransparencyMask", [] { return BuildTiff(StripPage(1, 1, 1, 8, 4, {0})); },
     "TIFF images with photometric interpretation 4 with 1 sample of 8 bits are not supported"},
    // Packed 1-bit samples with a second sample: no case reads them.
    {"Palette1With2Samples", [] { return BuildTiff(StripPage(2, 1, 2, 1, 3, {0})); },
     "TIFF images with photometric interpretation 3 with 2 samples of 1 bits are not supported"},
    {"Rgb32", [] { return BuildTiff(StripPage(1, 1, 3, 32, 2, TBytes(12))); },
     "TIFF images with photometric interpretation 2 with 3 samples of 32 bits are not supported"},
    {"YCbCrSubsampling3", [] { return BuildTiff(StripPage(1, 1, 3, 8, 6, {0, 0, 0}).Add(530, tSHORT, {3, 1})); },
     "TIFF YCbCr subsampling 3 x 1 is not supported"},
    {"TooLarge", [] { return BuildTiff(StripPage(2000000000, 2000000000, 1, 8, 1, {0})); },
     "image size 2000000000 x 2000000000 exceeds the limit of "},
    // The entry count of the only directory runs past the end of the file.
    {"EntriesPastTheEnd", [] { return Patched(BuildTiff(StripPage(1, 1, 1, 8, 1, {0})), 10, {0xFF, 0x7F}); },
     "the TIFF file holds no readable image directory"},
};

class TiffFailure : public ::testing::TestWithParam<TFailCase> {};

TEST_P(TiffFailure, FailsWithItsReason) {
  TLoaded l = Tiff(GetParam().File());
  EXPECT_FALSE(l.ok);
  // rfind at 0 succeeds only when the error begins with Reason.
  EXPECT_EQ(l.error().rfind(GetParam().Reason, 0), 0u) << l.error();
}

INSTANTIATE_TEST_SUITE_P(Files, TiffFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(TiffReader, ExifThumbnailLargerThan400IsRefused) {
  // 401 x 10: the width alone is over the limit.
  const TBytes f = BuildTiff(StripPage(401, 10, 1, 8, 1, TBytes(4010)));
  TVXMemoryStream s(f.data(), f.size());
  TVXBitmap b;
  TIOParams P;
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  std::unique_ptr<TVXMask> mask;
  int numi = 0;
  // Called directly rather than through a load. The refusal shows only as the aborting flag and
  // the reason left in the progress record.
  ReadTIFF(&b, s, numi, nullptr, true, true, false, true, mask, false, pr, P);
  EXPECT_TRUE(aborting);
  EXPECT_EQ(pr.AbortReason, "Exif thumbnail larger than 400 x 400 pixels");
}

// Every prefix of small files of each layout ends cleanly: an image or a failure with a reason.
TEST(TiffReader, TruncationAtEveryByteEndsCleanly) {
  std::vector<TBytes> files;
  // Chunky 8-bit RGB strips, then big-endian BigTIFF 16-bit grey, then the tiled and planar
  // layouts in their default order.
  files.push_back(BuildTiff(StripPage(3, 3, 3, 8, 2, Ramp8(3, 3, 3), 2)));
  files.push_back(BuildTiff(StripPage(3, 2, 1, 16, 1, TBytes(12, 7)), true, false));
  for (const TLayoutCase& c : kLayouts)
    if (std::string(c.Name) == "TilesPastTheEdge" || std::string(c.Name) == "PlanarRgb8" || std::string(c.Name) == "PlanarTiles") files.push_back(BuildTiff(c.Page()));
  for (const TBytes& f : files) {
    // Every length from 0 up to one byte short of the whole file.
    for (size_t n = 0; n < f.size(); ++n) {
      TLoaded l = Tiff(TBytes(f.begin(), f.begin() + std::ptrdiff_t(n)));
      // A prefix may load, with missing data read as black, but then the bitmap must match the
      // width the reader reported. A failure must give a reason.
      if (!l.ok) EXPECT_FALSE(l.error().empty()) << n;
      else EXPECT_EQ(l.bmp().Width(), l.params().Width()) << n;
    }
  }
}

}  // namespace
