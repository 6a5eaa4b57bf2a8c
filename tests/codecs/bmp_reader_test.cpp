// The BMP, ICO and CUR readers, on files built in the test and on the public BMP suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "base/exception.h"
#include "codecs/bmp/bmp_builder.h"
#include "codecs/bmp/bmp_reader.h"
#include "io/vantrix_io.h"
#include "tests/codecs/codec_test_util.h"
#include "tests/test_files.h"

using namespace vx;
using namespace vxtest;
namespace fs = std::filesystem;

namespace {

using test::TLoaded;

TLoaded Load(const std::vector<uint8_t>& data, int32_t type, bool handleAlpha = false, bool native = false) {
  return test::LoadAs(data, type, native, handleAlpha);
}

TRGB Px(TLoaded& l, int x, int y) { return l.bmp().Pixels(x, y); }

}  // namespace

TEST(CodecBmp, BottomUpAndTopDownRowOrder) {
  // Stored row 0: red, green; stored row 1: blue, white.
  TBmpSpec s;
  s.pixels = Rows({{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}});
  for (bool topDown : {false, true}) {
    s.height = topDown ? -2 : 2;
    TLoaded l = Load(MakeBmp(s), fftBMP);
    ASSERT_TRUE(l.ok) << topDown;
    const int first = topDown ? 0 : 1;  // image row of the first stored row
    EXPECT_EQ(Px(l, 0, first), CreateRGB(255, 0, 0)) << topDown;
    EXPECT_EQ(Px(l, 1, first), CreateRGB(0, 255, 0)) << topDown;
    EXPECT_EQ(Px(l, 0, 1 - first), CreateRGB(0, 0, 255)) << topDown;
    EXPECT_EQ(l.bmp().PixelFormat(), vx24RGB);
    EXPECT_EQ(l.io->Params().Width(), 2);
    EXPECT_EQ(l.io->Params().Height(), 2);
    EXPECT_EQ(l.io->Params().DpiX(), 72);  // 2835 pixels per metre
    EXPECT_EQ(l.io->Params().BMP_Version(), ioBMP_BM3);
  }
}

TEST(CodecBmp, OneBitPaletteOrderDoesNotChangeTheLook) {
  // 3 x 1: pixels black, white, black.
  TBmpSpec bw;
  bw.width = 3; bw.height = 1; bw.bpp = 1;
  bw.palette = {0x000000, 0xFFFFFF};
  bw.pixels = Rows({{0b01000000}});
  TBmpSpec wb = bw;
  wb.palette = {0xFFFFFF, 0x000000};
  wb.pixels = Rows({{0b10100000}});
  for (const TBmpSpec* s : {&bw, &wb}) {
    TLoaded l = Load(MakeBmp(*s), fftBMP);
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(l.bmp().PixelFormat(), vx1g);
    EXPECT_FALSE(l.bmp().Pixels_vx1g(0, 0));
    EXPECT_TRUE(l.bmp().Pixels_vx1g(1, 0));
    EXPECT_FALSE(l.bmp().Pixels_vx1g(2, 0));
  }
  // A two-colour palette that is not black and white keeps its colours.
  TBmpSpec col = bw;
  col.palette = {0x0000FF, 0x00FF00};
  TLoaded l = Load(MakeBmp(col), fftBMP);
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.bmp().PixelFormat(), vx24RGB);
  EXPECT_EQ(Px(l, 0, 0), CreateRGB(0, 0, 255));
  EXPECT_EQ(Px(l, 1, 0), CreateRGB(0, 255, 0));
}

TEST(CodecBmp, SixteenBitMasks) {
  struct Case {
    const char* name;
    uint32_t compression;
    std::vector<uint32_t> masks;
    uint16_t pixel;
    TRGB want;
  } cases[] = {
      {"555 default white", 0, {}, 0x7FFF, CreateRGB(248, 248, 248)},
      {"555 default red", 0, {}, 0x7C00, CreateRGB(248, 0, 0)},
      {"565 green", 3, {0xF800, 0x07E0, 0x001F}, 0x07E0, CreateRGB(0, 252, 0)},
      {"565 blue", 3, {0xF800, 0x07E0, 0x001F}, 0x001F, CreateRGB(0, 0, 248)},
  };
  for (const Case& c : cases) {
    TBmpSpec s;
    s.width = 1; s.height = 1; s.bpp = 16; s.compression = c.compression; s.masks = c.masks;
    s.pixels = Rows({{uint8_t(c.pixel), uint8_t(c.pixel >> 8)}});
    TLoaded l = Load(MakeBmp(s), fftBMP);
    ASSERT_TRUE(l.ok) << c.name;
    EXPECT_EQ(Px(l, 0, 0), c.want) << c.name;
    EXPECT_EQ(l.io->Params().BitsPerSample(), 5) << c.name;
  }
}

TEST(CodecBmp, ThirtyTwoBitAlpha) {
  // 2 x 2, stored row 0 alpha 10 and 20, stored row 1 alpha 255 (or all 0 / all 255).
  auto make = [](int32_t height, uint8_t a0, uint8_t a1, uint8_t a2, uint8_t a3) {
    TBmpSpec s;
    s.height = height; s.bpp = 32;
    s.pixels = {1, 2, 3, a0, 4, 5, 6, a1, 7, 8, 9, a2, 10, 11, 12, a3};
    return MakeBmp(s);
  };
  {
    TLoaded l = Load(make(2, 10, 20, 255, 255), fftBMP, false);
    ASSERT_TRUE(l.ok);
    EXPECT_FALSE(l.bmp().HasAlphaChannel()) << "alpha is read only with BMP_HandleTransparency";
    EXPECT_EQ(Px(l, 0, 1), CreateRGB(3, 2, 1));
  }
  {
    TLoaded l = Load(make(2, 0, 0, 0, 0), fftBMP, true);
    ASSERT_TRUE(l.ok);
    EXPECT_FALSE(l.bmp().HasAlphaChannel()) << "all-zero alpha means none";
  }
  for (int32_t height : {2, -2}) {
    TLoaded l = Load(make(height, 10, 20, 255, 255), fftBMP, true);
    ASSERT_TRUE(l.ok);
    ASSERT_TRUE(l.bmp().HasAlphaChannel()) << height;
    const int first = height < 0 ? 0 : 1;
    EXPECT_EQ(l.bmp().Alpha(0, first), 10) << height;
    EXPECT_EQ(l.bmp().Alpha(1, first), 20) << height;
    EXPECT_EQ(l.bmp().Alpha(0, 1 - first), 255) << height;
    EXPECT_EQ(Px(l, 1, first), CreateRGB(6, 5, 4)) << height;
  }
}

// Alpha fields narrower than a byte are scaled to the full range: a field with all bits set is
// opaque. Colour fields are shifted as for 16 bits. With a 40-byte header and compression 3 the
// alpha mask follows the colour masks when the pixel data leaves room for it.
TEST(CodecBmp, NarrowAlphaFields) {
  struct Case {
    const char* name;
    uint16_t bpp;
    uint32_t compression;
    std::vector<uint32_t> masks;
    uint32_t pixel;
    TRGB want;
    int alpha;  // -1: no alpha channel
  } cases[] = {
      {"4444 opaque", 16, 6, {0x0F00, 0x00F0, 0x000F, 0xF000}, 0xF8C1, CreateRGB(128, 192, 16), 255},
      {"4444 half", 16, 6, {0x0F00, 0x00F0, 0x000F, 0xF000}, 0x78C1, CreateRGB(128, 192, 16), 119},
      {"4444 clear", 16, 6, {0x0F00, 0x00F0, 0x000F, 0xF000}, 0x08C1, CreateRGB(128, 192, 16), 0},
      {"2-10-10-10 opaque", 32, 3, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}, 0xFFF003FF, CreateRGB(255, 0, 255), 255},
      {"2-10-10-10 a third", 32, 3, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}, 0x7FF003FF, CreateRGB(255, 0, 255), 85},
      {"three masks only", 32, 3, {0x00FF0000, 0x0000FF00, 0x000000FF}, 0x12345678, CreateRGB(0x34, 0x56, 0x78), -1},
  };
  for (const Case& c : cases) {
    TBmpSpec s;
    s.width = 2; s.height = 1; s.bpp = c.bpp; s.compression = c.compression; s.masks = c.masks;
    std::vector<uint8_t> row;
    for (int x = 0; x < 2; ++x) {
      const uint32_t px = x == 0 ? c.pixel : (c.pixel | c.masks.back());  // pixel 1 opaque
      for (int b = 0; b < c.bpp / 8; ++b) row.push_back(uint8_t(px >> (8 * b)));
    }
    s.pixels = Rows({row});
    TLoaded l = Load(MakeBmp(s), fftBMP, true);
    ASSERT_TRUE(l.ok) << c.name;
    EXPECT_EQ(Px(l, 0, 0), c.want) << c.name;
    if (c.alpha < 0) {
      EXPECT_FALSE(l.bmp().HasAlphaChannel()) << c.name;
    } else if (c.alpha == 255) {
      EXPECT_FALSE(l.bmp().HasAlphaChannel()) << c.name << ": all opaque gives no channel";
    } else {
      ASSERT_TRUE(l.bmp().HasAlphaChannel()) << c.name;
      EXPECT_EQ(l.bmp().Alpha(0, 0), c.alpha) << c.name;
      EXPECT_EQ(l.bmp().Alpha(1, 0), 255) << c.name;
    }
  }
}

TEST(CodecBmp, PalettedNativeAndMapped) {
  TBmpSpec s;
  s.width = 3; s.height = 1; s.bpp = 4;
  s.palette = {0x000000, 0xFF0000, 0x00FF00};
  s.pixels = Rows({{0x12, 0x00}});
  TLoaded mapped = Load(MakeBmp(s), fftBMP, false, false);
  ASSERT_TRUE(mapped.ok);
  EXPECT_EQ(Px(mapped, 0, 0), CreateRGB(255, 0, 0));
  EXPECT_EQ(Px(mapped, 1, 0), CreateRGB(0, 255, 0));
  TLoaded native = Load(MakeBmp(s), fftBMP, false, true);
  ASSERT_TRUE(native.ok);
  ASSERT_EQ(native.bmp().PixelFormat(), vx8p);
  EXPECT_EQ(native.bmp().Pixels_vx8(0, 0), 1);
  EXPECT_EQ(native.bmp().Pixels_vx8(1, 0), 2);
  EXPECT_EQ(native.io->Params().ColorMapCount(), 3);
}

TEST(CodecBmp, Rle) {
  struct Case {
    const char* name;
    uint16_t bpp;
    uint32_t compression;
    int width, height;
    std::vector<uint8_t> codes;
    std::vector<int> want;  // indexes, image rows from the top (the last stored row first)
  } cases[] = {
      {"RLE8 run and literal", 8, 1, 5, 1, {2, 1, 0, 3, 2, 1, 2, 0, 0, 1}, {1, 1, 2, 1, 2}},
      // Pixels past the end of a row are dropped in both depths.
      {"RLE8 over-long run is dropped", 8, 1, 3, 1, {2, 1, 3, 2, 0, 1}, {1, 1, 2}},
      {"RLE8 over-long run, the next row starts clean", 8, 1, 2, 2, {5, 1, 0, 0, 1, 2, 0, 1}, {2, 0, 1, 1}},
      // Encoders pad odd-width rows to the stored row length: the padding pixel is not image.
      {"RLE8 odd width padded literal keeps the last column", 8, 1, 3, 1, {0, 4, 1, 2, 1, 0, 0, 1}, {1, 2, 1}},
      {"RLE8 odd width padded run keeps the last column", 8, 1, 3, 1, {2, 1, 2, 2, 0, 1}, {1, 1, 2}},
      {"RLE4 odd width padded run keeps the last column", 4, 2, 3, 1, {4, 0x12, 0, 1}, {1, 2, 1}},
      {"RLE4 odd width padded literal keeps the last column", 4, 2, 3, 1, {0, 4, 0x21, 0x20, 0, 1}, {2, 1, 2}},
      // A move far past the row end leaves the column at the end: the rest of the row is dropped.
      {"RLE8 move past the row end", 8, 1, 3, 2, {0, 2, 200, 0, 1, 1, 0, 0, 1, 2, 0, 1}, {2, 0, 0, 0, 0, 0}},
      {"RLE8 delta skips pixels", 8, 1, 4, 1, {1, 1, 0, 2, 2, 0, 1, 2, 0, 1}, {1, 0, 0, 2}},
      {"RLE4 nibbles alternate", 4, 2, 4, 1, {4, 0x12, 0, 1}, {1, 2, 1, 2}},
      {"RLE4 literal", 4, 2, 3, 1, {0, 3, 0x21, 0x20, 0, 1}, {2, 1, 2}},
      // Down two rows and right one column: the column carries over; the row in between and
      // the pixels skipped read as index 0.
      {"RLE8 delta down keeps the column", 8, 1, 3, 3, {1, 1, 0, 2, 1, 2, 1, 2, 0, 1}, {0, 0, 2, 0, 0, 0, 1, 0, 0}},
      {"RLE8 end of rows, then end of data", 8, 1, 2, 3, {1, 1, 0, 0, 2, 2}, {0, 0, 2, 2, 1, 0}},
      {"RLE4 over-long run is dropped", 4, 2, 2, 2, {3, 0x12, 0, 0, 1, 0x20}, {2, 0, 1, 2}},
  };
  for (const Case& c : cases) {
    TBmpSpec s;
    s.width = c.width; s.height = c.height; s.bpp = c.bpp; s.compression = c.compression;
    s.palette = {0x000000, 0xFF0000, 0x0000FF};
    s.pixels = c.codes;
    TLoaded l = Load(MakeBmp(s), fftBMP, false, true);
    ASSERT_TRUE(l.ok) << c.name;
    EXPECT_EQ(l.io->Params().BMP_Compression(), ioBMP_RLE);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        EXPECT_EQ(l.bmp().Pixels_vx8(x, y), c.want[size_t(y * c.width + x)]) << c.name << " at " << x << "," << y;
  }
}

// Every failure says why, in words a user can read (the load's LoadError).
TEST(CodecBmp, BadFilesFailWithTheirReason) {
  TBmpSpec good;
  good.pixels = Rows({{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}});
  auto withField = [&](size_t at, uint32_t v) {
    auto f = MakeBmp(good);
    f[at] = uint8_t(v); f[at + 1] = uint8_t(v >> 8); f[at + 2] = uint8_t(v >> 16); f[at + 3] = uint8_t(v >> 24);
    return f;
  };
  auto cut = [&](size_t n) {
    auto f = MakeBmp(good);
    f.resize(n);
    return f;
  };
  TBmpSpec rleTop = good;
  rleTop.bpp = 8; rleTop.compression = 1; rleTop.height = -2; rleTop.pixels = {2, 0, 0, 1};
  rleTop.palette = {0};
  TBmpSpec rleOff = rleTop;
  rleOff.height = 2; rleOff.pixels = {0, 2, 0, 5, 1, 1};  // delta past the last row
  TBmpSpec lit = rleOff;
  lit.pixels = {0, 10, 1, 2};  // literal run cut off
  TBmpSpec fields = good;
  fields.bpp = 16; fields.compression = 3; fields.pixels = {};  // the masks that should follow the header are missing
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    const char* reason;
  } cases[] = {
      {"not BM", [&] { auto f = MakeBmp(good); f[1] = 'X'; return f; }(), "not a BMP file: the BM signature is missing"},
      {"file header only", cut(10), "the BMP file ends inside its file header"},
      {"info header cut", cut(16), "the BMP file ends inside its info header"},
      {"info header longer than the file", cut(20), "BMP info header size 40 is larger than the file"},
      {"huge width", withField(18, 0x00100000), "the BMP pixel data ends before the image is complete (16 of 6291456 bytes)"},
      {"huge height", withField(22, 0x7FFFFFFF), "image size 2 x 2147483647 exceeds the limit of 268435456 pixels"},
      {"zero width", withField(18, 0), "invalid image size 0 x 2"},
      {"negative width", withField(18, 0xFFFFFFFE), "negative BMP width -2"},
      {"header size 66", withField(14, 66), "unsupported BMP info header size 66"},
      {"header larger than the file", withField(14, 100000), "BMP info header size 100000 is larger than the file"},
      {"bit count 30", [&] { auto f = MakeBmp(good); f[28] = 30; return f; }(), "unsupported BMP bit count 30"},
      {"planes 2", [&] { auto f = MakeBmp(good); f[26] = 2; return f; }(), "BMP plane count 2 is not 1"},
      {"colours used beyond the data", [&] {
         TBmpSpec p = good;
         p.bpp = 8; p.palette = {0, 0xFFFFFF}; p.pixels = Rows({{0, 1}, {1, 0}});
         auto f = MakeBmp(p);
         f[46] = 0x78; f[47] = 0x56; f[48] = 0x34; f[49] = 0x12;
         return f;
       }(), "the BMP file ends inside its palette"},
      {"bit-field masks cut off", MakeBmp(fields), "the BMP file ends inside its bit-field masks"},
      {"compression 4", withField(30, 4), "unsupported BMP compression 4 (JPEG)"},
      {"compression 7", withField(30, 7), "unsupported BMP compression 7"},
      {"RLE8 on 24 bits", withField(30, 1), "unsupported BMP compression 1 (RLE8) with 24 bits per pixel"},
      {"pixel data offset past the end", withField(10, 5000), "BMP pixel data offset 5000 lies beyond the end of the file"},
      {"truncated rows", cut(MakeBmp(good).size() - 8), "the BMP pixel data ends before the image is complete (8 of 14 bytes)"},
      {"RLE top-down", MakeBmp(rleTop), "an RLE-compressed BMP cannot be stored top-down"},
      {"RLE delta past the image", MakeBmp(rleOff), "an RLE move goes past the end of the image"},
      {"RLE literal cut off", MakeBmp(lit), "the RLE data ends inside a literal run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLoaded l = Load(c.data, fftBMP);
    EXPECT_FALSE(l.ok);
    EXPECT_TRUE(l.io->Aborting());
    EXPECT_EQ(l.error(), c.reason);
  }
}

// The RLE column never leaves its row: runs far past the row end are dropped at no cost per
// pixel, however many there are. 8.5 million runs of 255 pixels on a one-pixel row (17 MB of
// codes) would carry a column counter past 2^31; the image still comes out right, in time
// proportional to the data.
TEST(CodecBmp, RleRunsFarPastTheRowEndAreDropped) {
  constexpr size_t kRuns = 8500000;
  for (uint16_t bpp : {8, 4}) {
    SCOPED_TRACE(bpp == 8 ? "RLE8" : "RLE4");
    TBmpSpec s;
    s.width = 1; s.height = 2; s.bpp = bpp; s.compression = bpp == 8 ? 1 : 2;
    s.palette = {0x000000, 0xFF0000, 0x0000FF};
    const uint8_t one = bpp == 8 ? 1 : 0x11, two = bpp == 8 ? 2 : 0x22;
    s.pixels.reserve(kRuns * 2 + 8);
    for (size_t i = 0; i < kRuns; ++i) s.pixels.insert(s.pixels.end(), {0xFF, one});
    s.pixels.insert(s.pixels.end(), {0, 0, 0xFF, two, 0, 1});  // end of row; the next row: index 2
    TLoaded l = Load(MakeBmp(s), fftBMP, false, true);
    ASSERT_TRUE(l.ok) << l.error();
    EXPECT_EQ(l.bmp().Pixels_vx8(0, 1), 1);  // the first stored row is the bottom one
    EXPECT_EQ(l.bmp().Pixels_vx8(0, 0), 2);
  }
}

// A small file declaring a huge image is refused before anything is allocated; the size it
// declares stays in the parameters.
// The file and image sizes of the headers are often wrong: they only bound compressed data, so
// an uncompressed image whose rows are all there loads whatever they say, and RLE data ends at
// the end of the stream. Rows missing from an uncompressed file make the load fail.
TEST(CodecBmp, SizeFieldsOnlyBoundCompressedData) {
  TBmpSpec rgb;
  rgb.pixels = Rows({{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}});
  TBmpSpec rle;  // 2 x 2: the bottom row 1, 1; the top row 2, 2
  rle.bpp = 8; rle.compression = 1; rle.palette = {0x000000, 0xFF0000, 0x0000FF};
  rle.pixels = {2, 1, 0, 0, 2, 2, 0, 1};
  auto with = [](std::vector<uint8_t> f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (8 * i));
    return f;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    bool ok;
    TRGB bottomLeft, topLeft;
  } cases[] = {
      {"file size too large", with(MakeBmp(rgb), 2, 5000), true, CreateRGB(255, 0, 0), CreateRGB(0, 0, 255)},
      {"file size zero", with(MakeBmp(rgb), 2, 0), true, CreateRGB(255, 0, 0), CreateRGB(0, 0, 255)},
      {"image size too large", with(MakeBmp(rgb), 34, 0x7FFFFFF0), true, CreateRGB(255, 0, 0), CreateRGB(0, 0, 255)},
      {"RLE file size too large", with(MakeBmp(rle), 2, 5000), true, CreateRGB(255, 0, 0), CreateRGB(0, 0, 255)},
      // The file size ends the data after the first row: the top row keeps index 0.
      {"RLE file size ends the data early", with(MakeBmp(rle), 2, 14 + 40 + 12 + 4), true, CreateRGB(255, 0, 0),
       CreateRGB(0, 0, 0)},
      {"RLE stream cut after the first row", [&] { auto f = MakeBmp(rle); f.resize(f.size() - 4); return f; }(), true,
       CreateRGB(255, 0, 0), CreateRGB(0, 0, 0)},
      {"rows cut short", [&] { auto f = MakeBmp(rgb); f.resize(f.size() - 3); return f; }(), false, {}, {}},
  };
  for (const Case& c : cases) {
    TLoaded l = Load(c.data, fftBMP);
    ASSERT_EQ(l.ok, c.ok) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(Px(l, 0, 1), c.bottomLeft) << c.name;
    EXPECT_EQ(Px(l, 0, 0), c.topLeft) << c.name;
  }
}

TEST(CodecBmp, HugeDeclaredSizesAreRefusedBeforeAllocating) {
  const std::vector<uint8_t> kilobyte(1024, 0x11);
  auto bmp = [&](int32_t w, int32_t h, uint16_t bpp, uint32_t compression) {
    TBmpSpec s;
    s.width = w; s.height = h; s.bpp = bpp; s.compression = compression;
    if (bpp <= 8) s.palette = {0, 0xFFFFFF};
    s.pixels = kilobyte;
    return MakeBmp(s);
  };
  auto os2 = [&](uint16_t w, uint16_t h) {  // 12-byte core header, 24 bits
    std::vector<uint8_t> f{'B', 'M'};
    Put32(f, 26 + 1024); Put32(f, 0); Put32(f, 26);
    Put32(f, 12); Put16(f, w); Put16(f, h); Put16(f, 1); Put16(f, 24);
    f.insert(f.end(), kilobyte.begin(), kilobyte.end());
    return f;
  };
  auto icon = [&](uint16_t type, int w, int h) {
    TIcoSpec s;
    s.type = type; s.width = w; s.height = h;
    s.xorRows = kilobyte;
    return MakeIco(s);
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    int32_t type;
    int declaredW, declaredH;
    const char* reason;
  } cases[] = {
      {"24-bit 100000 x 100000", bmp(100000, 100000, 24, 0), fftBMP, 100000, 100000,
       "image size 100000 x 100000 exceeds the limit of 268435456 pixels"},
      {"1-bit 100000 x 100000", bmp(100000, 100000, 1, 0), fftBMP, 100000, 100000,
       "image size 100000 x 100000 exceeds the limit of 268435456 pixels"},
      {"1-bit 100000 x 100000 top-down", bmp(100000, -100000, 1, 0), fftBMP, 100000, 100000,
       "image size 100000 x 100000 exceeds the limit of 268435456 pixels"},
      {"32-bit 30000 x 30000", bmp(30000, 30000, 32, 0), fftBMP, 30000, 30000,
       "image size 30000 x 30000 exceeds the limit of 268435456 pixels"},
      {"RLE8 100000 x 100000", bmp(100000, 100000, 8, 1), fftBMP, 100000, 100000,
       "image size 100000 x 100000 exceeds the limit of 268435456 pixels"},
      {"RLE8 16000 x 16000", bmp(16000, 16000, 8, 1), fftBMP, 16000, 16000,
       "RLE data of 1024 bytes cannot describe an image of 16000 x 16000"},
      {"RLE4 5000 x 5000", bmp(5000, 5000, 4, 2), fftBMP, 5000, 5000,
       "RLE data of 1024 bytes cannot describe an image of 5000 x 5000"},
      {"OS/2 65535 x 65535", os2(65535, 65535), fftBMP, 65535, 65535,
       "image size 65535 x 65535 exceeds the limit of 268435456 pixels"},
      {"icon 60000 x 30000", icon(1, 60000, 30000), fftICO, 60000, 30000,
       "the icon file ends before its colour rows are complete"},
      {"cursor 256 x 256", icon(2, 0, 0), fftCUR, 256, 256, "the cursor file ends before its colour rows are complete"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLoaded l = Load(c.data, c.type, true);
    EXPECT_FALSE(l.ok);
    EXPECT_TRUE(l.io->Aborting());
    EXPECT_EQ(l.error(), c.reason);
    EXPECT_TRUE(l.bmp().IsEmpty()) << "allocated " << l.bmp().Width() << " x " << l.bmp().Height();
    EXPECT_EQ(l.io->Params().Width(), c.declaredW);
    EXPECT_EQ(l.io->Params().Height(), c.declaredH);
  }
}

// The pixel limit is the global settings' MaxImagePixels, for bitmaps, icons and cursors alike.
TEST(CodecBmp, PixelLimitComesFromTheGlobalSettings) {
  TBmpSpec s;
  s.width = 100; s.height = 60;
  s.pixels.assign(size_t(100 * 3) * 60, 7);
  TIcoSpec ico;
  ico.width = 100; ico.height = 60;
  ico.xorRows.assign(size_t(100 * 4) * 60, 255);
  TIcoSpec cur = ico;
  cur.type = 2; cur.bpp = 24; cur.xorRows.assign(size_t(300) * 60, 9);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int32_t type;
  } cases[] = {{"BMP", MakeBmp(s), fftBMP}, {"ICO", MakeIco(ico), fftICO}, {"CUR", MakeIco(cur), fftCUR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      test::TScopedPixelLimit limit(5999);
      TLoaded l = Load(c.file, c.type);
      EXPECT_FALSE(l.ok);
      EXPECT_EQ(l.error(), "image size 100 x 60 exceeds the limit of 5999 pixels");
      EXPECT_TRUE(l.bmp().IsEmpty());
    }
    test::TScopedPixelLimit limit(6000);
    TLoaded l = Load(c.file, c.type);
    EXPECT_TRUE(l.ok) << l.error();
    EXPECT_EQ(l.bmp().Width(), 100);
  }
}

TEST(CodecBmp, PreviewFillsParamsOnly) {
  TBmpSpec s;
  s.width = 300; s.height = 200; s.bpp = 8; s.palette = {0, 0xFFFFFF};
  s.pixels.assign(300 * 200, 1);
  auto f = MakeBmp(s);
  TVantrixIO io;
  ASSERT_TRUE(io.ParamsFromBuffer(f.data(), int64_t(f.size()), fftBMP));
  EXPECT_EQ(io.Params().Width(), 300);
  EXPECT_EQ(io.Params().Height(), 200);
  EXPECT_EQ(io.Params().BitsPerSample(), 8);
  EXPECT_EQ(io.Params().ColorMapCount(), 2);
  EXPECT_TRUE(io.VXBitmap()->IsEmpty());
}

// ---- icons and cursors ------------------------------------------------------------------------

namespace {

TIcoSpec Icon32(uint8_t alpha) {
  TIcoSpec s;  // 2 x 2, 32 bits
  for (int i = 0; i < 4; ++i) {
    s.xorRows.insert(s.xorRows.end(), {uint8_t(i), uint8_t(10 + i), uint8_t(20 + i), alpha});
  }
  s.andRows = {0x80, 0, 0, 0, 0x00, 0, 0, 0};  // stored row 0 (bottom), pixel 0 transparent
  return s;
}

}  // namespace

TEST(CodecBmp, IconThirtyTwoBitAlphaOrAndMask) {
  {
    TLoaded l = Load(MakeIco(Icon32(0)), fftICO);
    ASSERT_TRUE(l.ok);
    ASSERT_TRUE(l.bmp().HasAlphaChannel()) << "zero alpha: the AND mask decides";
    EXPECT_EQ(l.bmp().Alpha(0, 1), 0);
    EXPECT_EQ(l.bmp().Alpha(1, 1), 255);
    EXPECT_EQ(l.bmp().Alpha(0, 0), 255);
    EXPECT_EQ(Px(l, 1, 1), CreateRGB(21, 11, 1));
    EXPECT_EQ(l.io->Params().ICO_Format(), vxifICO);
  }
  {
    TLoaded l = Load(MakeIco(Icon32(255)), fftICO);
    ASSERT_TRUE(l.ok);
    EXPECT_FALSE(l.bmp().HasAlphaChannel()) << "opaque alpha gives no channel";
  }
  {
    TLoaded l = Load(MakeIco(Icon32(128)), fftICO);
    ASSERT_TRUE(l.ok);
    ASSERT_TRUE(l.bmp().HasAlphaChannel());
    EXPECT_EQ(l.bmp().Alpha(0, 1), 128);
  }
}

TEST(CodecBmp, IconDirectoryOfTwentyEntries) {
  TIcoSpec s = Icon32(255);
  s.count = 20;
  TLoaded l = Load(MakeIco(s), fftICO);
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.io->Params().ImageCount(), 20);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(l.io->Params().ICO_Sizes()[size_t(i)], (TIOICOSize{2, 2}));
    EXPECT_EQ(l.io->Params().ICO_BitCount()[size_t(i)], 32);
  }
  // An index outside the directory loads nothing.
  TVantrixIO io;
  io.Params().SetImageIndex(20);
  auto f = MakeIco(s);
  EXPECT_FALSE(io.LoadFromBuffer(f.data(), int64_t(f.size()), fftICO));
}

TEST(CodecBmp, IconPalettedWithAndMaskPaintsBackground) {
  TIcoSpec s;
  s.bpp = 4;
  s.palette = {0x000000, 0xFF0000};
  for (int i = 2; i < 16; ++i) s.palette.push_back(0);
  s.xorRows = {0x11, 0, 0, 0, 0x11, 0, 0, 0};
  s.andRows = {0x40, 0, 0, 0, 0, 0, 0, 0};  // bottom row, pixel 1 transparent
  TLoaded l = Load(MakeIco(s), fftICO);
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(Px(l, 0, 1), CreateRGB(255, 0, 0));
  EXPECT_EQ(Px(l, 1, 1), CreateRGB(255, 255, 255));  // ICO_Background
  ASSERT_TRUE(l.bmp().HasAlphaChannel());
  EXPECT_EQ(l.bmp().Alpha(1, 1), 0);
  EXPECT_EQ(l.bmp().Alpha(0, 0), 255);
}

TEST(CodecBmp, IconHoldingPngOrBitmap) {
  TIcoSpec png;
  png.png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  png.png.resize(80, 0);
  TLoaded l = Load(MakeIco(png), fftICO);
  EXPECT_EQ(l.io->Params().ICO_Format(), vxifPNG);
  EXPECT_FALSE(l.ok) << "no PNG decoder is registered";

  TBmpSpec b;
  b.pixels = Rows({{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}});
  TLoaded asBmp = Load(MakeBmp(b), fftICO);
  ASSERT_TRUE(asBmp.ok);
  EXPECT_EQ(Px(asBmp, 0, 1), CreateRGB(255, 0, 0));
}

TEST(CodecBmp, CursorHotSpotAndTwoColours) {
  TIcoSpec s;
  s.type = 2; s.bpp = 1; s.hotX = 5; s.hotY = 7; s.width = 8; s.height = 1;
  s.palette = {0x000000, 0xFFFFFF};
  s.xorRows = {0xF0, 0, 0, 0};
  s.andRows = {0x01, 0, 0, 0};
  TLoaded l = Load(MakeIco(s), fftCUR);
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.io->Params().CUR_XHotSpot(), 5);
  EXPECT_EQ(l.io->Params().CUR_YHotSpot(), 7);
  ASSERT_EQ(l.bmp().PixelFormat(), vx1g);
  EXPECT_TRUE(l.bmp().Pixels_vx1g(0, 0));
  EXPECT_FALSE(l.bmp().Pixels_vx1g(4, 0));
  ASSERT_TRUE(l.bmp().HasAlphaChannel());
  EXPECT_EQ(l.bmp().Alpha(7, 0), 0);
  EXPECT_EQ(l.bmp().Alpha(6, 0), 255);
}

TEST(CodecBmp, BadIconsFailWithTheirReason) {
  auto good = MakeIco(Icon32(255));
  auto cut = good;
  cut.resize(good.size() - 20);  // XOR rows cut off
  auto farOffset = good;
  farOffset[18] = 0xFF; farOffset[19] = 0xFF;  // image offset past the end
  auto manyEntries = good;
  manyEntries[4] = 0xFF; manyEntries[5] = 0xFF;  // 65535 entries that are not there
  auto noBits = good;
  noBits[6 + 6] = 0; noBits[22 + 14] = 0;  // no bit count anywhere
  auto twoBits = good;
  twoBits[22 + 14] = 2;  // a bit count icons do not have
  auto smallHeader = good;
  smallHeader[22] = 12;
  TIcoSpec brokenPng;
  brokenPng.png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  brokenPng.png.resize(80, 0);
  TIcoSpec noCursors;
  noCursors.type = 2;
  noCursors.count = 0;
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int32_t type;
    int index;
    bool native;
    const char* reason;
  } cases[] = {
      {"colour rows cut off", cut, fftICO, 0, false, "the icon file ends before its colour rows are complete"},
      {"image offset past the end", farOffset, fftICO, 0, false, "icon image offset 65535 lies beyond the end of the file"},
      {"directory longer than the file", manyEntries, fftICO, 0, false,
       "the icon directory of 65535 entries is longer than the file"},
      {"no bit count", noBits, fftICO, 0, false, "the icon image has no bit count"},
      // With native pixel formats this was once an exception; it is a failure like any other.
      {"bit count 2, native", twoBits, fftICO, 0, true, "unsupported icon bit count 2"},
      {"bit count 2", twoBits, fftICO, 0, false, "unsupported icon bit count 2"},
      {"image header of 12 bytes", smallHeader, fftICO, 0, false, "unsupported icon image header size 12"},
      {"index outside the directory", good, fftICO, 3, false, "the icon directory has no image 3 (it holds 1)"},
      {"cursor directory without entries", MakeIco(noCursors), fftCUR, 0, false,
       "the cursor directory has no image 0 (it holds 0)"},
      {"directory only", std::vector<uint8_t>(good.begin(), good.begin() + 4), fftICO, 0, false,
       "the icon file ends inside its directory"},
      {"broken PNG image", MakeIco(brokenPng), fftICO, 0, false, "PNG error: [00][00][00][00]: invalid chunk type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVantrixIO io;
    io.SetNativePixelFormat(c.native);
    io.Params().SetImageIndex(c.index);
    EXPECT_FALSE(io.LoadFromBuffer(c.file.data(), int64_t(c.file.size()), c.type));
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(io.LoadError(), c.reason);
  }
}

// A stream that fails part of the way through ends the read with the stream's message as the
// reason; no exception leaves any of the readers, called directly.
TEST(CodecBmp, FailingStreamsEndTheReadWithAReason) {
  TBmpSpec rgb;
  rgb.width = 64; rgb.height = 64;
  rgb.pixels.assign(size_t(64 * 3) * 64, 5);
  TBmpSpec rle = rgb;
  rle.bpp = 8; rle.compression = 1; rle.palette = {0, 0xFFFFFF};
  rle.pixels.clear();
  for (int y = 0; y < 64; ++y) rle.pixels.insert(rle.pixels.end(), {64, 1, 0, 0});
  TIcoSpec ico;
  ico.width = 64; ico.height = 64;
  ico.xorRows.assign(size_t(64 * 4) * 64, 200);
  const std::vector<uint8_t> bmpFile = MakeBmp(rgb), rleFile = MakeBmp(rle), icoFile = MakeIco(ico);
  struct Case {
    const char* name;
    const std::vector<uint8_t>* file;
    int64_t failAt;
    int reader;  // 0 BMP, 1 ICO, 2 CUR
  } cases[] = {
      {"BMP in the header", &bmpFile, 20, 0},
      {"BMP in the rows", &bmpFile, int64_t(bmpFile.size()) - 100, 0},
      {"RLE8 in the codes", &rleFile, int64_t(rleFile.size()) - 10, 0},
      {"ICO in the directory", &icoFile, 10, 1},
      {"ICO in the colour rows", &icoFile, int64_t(icoFile.size()) - 1000, 1},
      {"CUR in the colour rows", &icoFile, int64_t(icoFile.size()) - 1000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TFailingStream stream(*c.file, c.failAt);
    TVXBitmap bitmap;
    TIOParams params;
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    std::unique_ptr<TVXMask> mask;
    EXPECT_NO_THROW({
      if (c.reader == 0) VXReadBMP(stream, bitmap, 0, params, progress, false, false, mask, false);
      else if (c.reader == 1) VXReadICO(stream, bitmap, params, false, progress, mask, false, 1);
      else VXReadCUR(stream, bitmap, params, false, progress, mask, false);
    });
    EXPECT_TRUE(aborting);
    EXPECT_FALSE(progress.AbortReason.empty());
  }
}

// The large-icon check: a 256 x 256 32-bit icon whose rows 66 to 255 are transparent while a row
// above is not. Mode 1 is the one caller mode that raises; mode 0 reads the icon as it is; mode
// 2 crops it to its visible part.
TEST(CodecBmp, LargeIconCheckModes) {
  TIcoSpec s;
  s.width = 256; s.height = 256;
  s.xorRows.assign(size_t(256 * 4) * 256, 0);
  for (int y = 10; y <= 20; ++y)  // image rows 10 to 20, columns 30 to 39: opaque red
    for (int x = 30; x < 40; ++x) {
      uint8_t* p = &s.xorRows[(size_t(255 - y) * 256 + size_t(x)) * 4];
      p[2] = 255;
      p[3] = 255;
    }
  const std::vector<uint8_t> f = MakeIco(s);
  auto read = [&](int mode, TVXBitmap& bitmap, bool& aborting) {
    TVXMemoryStream stream(f.data(), f.size());
    TIOParams params;
    TProgressRec progress;
    progress.Aborting = &aborting;
    std::unique_ptr<TVXMask> mask;
    VXReadICO(stream, bitmap, params, false, progress, mask, false, mode);
    if (mask) {
      EXPECT_EQ(mask->Width(), bitmap.Width());
    }
  };
  {
    TVXBitmap b;
    bool aborting = false;
    try {
      read(1, b, aborting);
      ADD_FAILURE() << "mode 1 did not raise";
    } catch (const EVXException& e) {
      EXPECT_STREQ(e.what(), "Not valid 256x256 Icon");
    }
  }
  {
    TVXBitmap b;
    bool aborting = false;
    EXPECT_NO_THROW(read(0, b, aborting));
    EXPECT_FALSE(aborting);
    EXPECT_EQ(b.Width(), 256);
    EXPECT_EQ(b.Height(), 256);
  }
  {
    TVXBitmap b;
    bool aborting = false;
    EXPECT_NO_THROW(read(2, b, aborting));
    EXPECT_FALSE(aborting);
    EXPECT_EQ(b.Width(), 10);
    EXPECT_EQ(b.Height(), 11);
    EXPECT_EQ(b.Pixels(0, 0), CreateRGB(255, 0, 0));
  }
}

// ---- the public BMP suite ---------------------------------------------------------------------

namespace {

fs::path Suite() { return vx::test::PillowDir() / "bmp"; }

}  // namespace

TEST(CodecBmp, SuiteGoodFilesLoad) {
  std::error_code ec;
  if (!fs::is_directory(Suite() / "g", ec)) GTEST_SKIP() << "BMP suite not found at " << Suite();
  int seen = 0;
  for (const auto& e : fs::directory_iterator(Suite() / "g")) {
    TVantrixIO io;
    EXPECT_TRUE(io.LoadFromFile(e.path().string(), true)) << e.path();
    const std::string name = e.path().filename().string();
    const int w = name.rfind("pal8w", 0) == 0 ? std::stoi(name.substr(5, 3)) : 127;
    EXPECT_EQ(io.VXBitmap()->Width(), w) << name;
    EXPECT_EQ(io.Params().FileType(), fftBMP) << name;
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

TEST(CodecBmp, SuiteKnownPixels) {
  std::error_code ec;
  if (!fs::is_directory(Suite() / "g", ec)) GTEST_SKIP() << "BMP suite not found at " << Suite();
  // The suite's pictures are the same image in every encoding: the corners agree across them.
  // Each group holds one picture in several encodings of the same colours.
  const std::vector<std::vector<const char*>> groups = {
      {"rgb24.bmp", "rgb32.bmp", "rgb32bf.bmp", "rgb24pal.bmp"},
      {"pal8.bmp", "pal8topdown.bmp", "pal8rle.bmp", "pal8v4.bmp", "pal8v5.bmp", "pal8os2.bmp", "pal8-0.bmp"},
      {"pal4.bmp", "pal4rle.bmp"},
      {"rgb16-565.bmp", "rgb16-565pal.bmp"},
  };
  for (const auto& g : groups) {
    TVantrixIO ref;
    ASSERT_TRUE(ref.LoadFromFile((Suite() / "g" / g[0]).string(), true)) << g[0];
    for (const char* name : g) {
      TVantrixIO io;
      ASSERT_TRUE(io.LoadFromFile((Suite() / "g" / name).string(), true)) << name;
      for (int y = 0; y < 64; y += 7)
        for (int x = 0; x < 127; x += 9) {
          const TRGB a = io.VXBitmap()->Pixels(x, y), b = ref.VXBitmap()->Pixels(x, y);
          EXPECT_EQ(a, b) << name << " " << x << "," << y;
        }
    }
  }
  // pal1: a black and white picture; pal1wb is the same with the palette the other way round.
  TVantrixIO p1, p1wb;
  ASSERT_TRUE(p1.LoadFromFile((Suite() / "g" / "pal1.bmp").string(), true));
  ASSERT_TRUE(p1wb.LoadFromFile((Suite() / "g" / "pal1wb.bmp").string(), true));
  int whites = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 127; ++x) {
      ASSERT_EQ(p1.VXBitmap()->Pixels_vx1g(x, y), p1wb.VXBitmap()->Pixels_vx1g(x, y)) << x << "," << y;
      whites += p1.VXBitmap()->Pixels_vx1g(x, y);
    }
  EXPECT_GT(whites, 0);
  EXPECT_LT(whites, 127 * 64);
  TVantrixIO ns;
  ASSERT_TRUE(ns.LoadFromFile((Suite() / "g" / "pal8nonsquare.bmp").string(), true));
  EXPECT_NE(ns.Params().DpiX(), ns.Params().DpiY());
}

TEST(CodecBmp, SuiteBadFilesFailWithTheirReasonAndQuestionableOnesDoNotCrash) {
  std::error_code ec;
  if (!fs::is_directory(Suite() / "b", ec)) GTEST_SKIP() << "BMP suite not found at " << Suite();
  // Every file of b/ with what loading it gives: the reason of its failure, or "" for flaws that
  // do not stop a sound decode (an absurd resolution, indexes beyond the palette read as black,
  // a colour count above 256 taken as absent, wrong file and image sizes in the headers when
  // every row is there).
  const std::map<std::string, std::string> expected = {
      {"badbitcount.bmp", "unsupported BMP bit count 30000"},
      {"badbitssize.bmp", ""},
      {"baddens1.bmp", ""},
      {"baddens2.bmp", ""},
      {"badfilesize.bmp", ""},
      {"badheadersize.bmp", "unsupported BMP info header size 66"},
      {"badpalettesize.bmp", ""},
      {"badplanes.bmp", "BMP plane count 30000 is not 1"},
      {"badrle.bmp", "an RLE move goes past the end of the image"},
      {"badwidth.bmp", "negative BMP width -127"},
      {"pal8badindex.bmp", ""},
      {"reallybig.bmp", "image size 3000000 x 2000000 exceeds the limit of 268435456 pixels"},
      {"rletopdown.bmp", "an RLE-compressed BMP cannot be stored top-down"},
      {"shortfile.bmp", "the BMP pixel data ends before the image is complete (211 of 1024 bytes)"},
  };
  for (const auto& e : fs::directory_iterator(Suite() / "b")) {
    const std::string name = e.path().filename().string();
    SCOPED_TRACE(name);
    const auto it = expected.find(name);
    if (it == expected.end()) {
      ADD_FAILURE() << "not listed";
      continue;
    }
    TVantrixIO io;
    const bool ok = io.LoadFromFile(e.path().string(), true);
    EXPECT_EQ(ok, it->second.empty());
    EXPECT_EQ(io.Aborting(), !it->second.empty());
    EXPECT_EQ(io.LoadError(), it->second);
  }
  for (const auto& e : fs::directory_iterator(Suite() / "q")) {
    auto bytes = test::ReadFileBytes(e.path());
    TVantrixIO io;
    io.LoadFromBuffer(bytes.data(), int64_t(bytes.size()), fftBMP);  // either way, without harm
    if (!io.Aborting()) {
      EXPECT_GT(io.VXBitmap()->Width(), 0) << e.path();
    } else {
      EXPECT_FALSE(io.LoadError().empty()) << e.path();
    }
  }
}

// A directory entry that repeats the header's doubled height (colour plus AND rows) while the
// file holds only the image's rows: the header's half height is the image.
TEST(CodecBmp, IconDirectoryWithHeaderHeightLoadsTheStoredRows) {
  std::vector<uint8_t> f = MakeIco(Icon32(255));
  f[7] = 4;  // entry height: 4 instead of 2; the header says 4 as well
  TLoaded l = Load(f, fftICO);
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.bmp().Width(), 2);
  EXPECT_EQ(l.bmp().Height(), 2);
  EXPECT_EQ(Px(l, 0, 1), (TRGB{0, 10, 20}));  // first stored pixel: bottom-left
  EXPECT_EQ(Px(l, 1, 0), (TRGB{3, 13, 23}));
  // With colour rows for the full entry height present, the entry's height stands.
  TIcoSpec tall = Icon32(255);
  tall.height = 4;
  for (int i = 0; i < 4; ++i) tall.xorRows.insert(tall.xorRows.end(), {1, 2, 3, 255});
  tall.andRows.resize(16, 0);
  TLoaded t = Load(MakeIco(tall), fftICO);
  ASSERT_TRUE(t.ok);
  EXPECT_EQ(t.bmp().Height(), 4);
}
