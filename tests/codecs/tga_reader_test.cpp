// The TGA reader on files built in the test (tests/codecs/tga_builder.h), loaded through the IO
// component.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "io/vantrix_io.h"
#include "settings/global_settings.h"
#include "tests/codecs/codec_test_util.h"
#include "tests/codecs/tga_builder.h"

using namespace vx;

namespace {

using test::TLoaded;
using test::TTgaSpec;
using TBytes = std::vector<uint8_t>;
using TRgba = std::array<int, 4>;  // red, green, blue, alpha (-1: no alpha channel)

// Joins the bitmap's colour with the loaded alpha, so a single comparison checks all four
// channels.
TRgba At(TLoaded& l, int x, int y) {
  const TRGB c = l.bmp().Pixels(x, y);
  return {c.r, c.g, c.b, l.alpha(x, y)};
}

// Builds the file from the spec and loads it with the file type forced to TGA, not detected.
TLoaded Tga(const TTgaSpec& s) { return test::LoadAs(test::TgaBuild(s), fftTGA); }

// Writes each value as two bytes, low byte first, and keeps only its low 16 bits; for example,
// 0x7C1F becomes 0x1F, 0x7C.
TBytes Le16(std::initializer_list<int> v) {
  TBytes b;
  for (int x : v) {
    b.push_back(uint8_t(x));
    b.push_back(uint8_t(x >> 8));
  }
  return b;
}

}  // namespace

// ---- depths and types -------------------------------------------------------------------------

TEST(CodecTga, DecodesEveryDepthPlainAndRunLengthCoded) {
  struct Pixel {
    int x, y;
    TRgba want;
  };
  struct Case {
    const char* name;
    // The descriptor byte's low four bits give the alpha bits (0x28 declares 8) and bit 5 puts the
    // first stored row on top, so with 0x20 the values list reads row by row from the top.
    int type, depth, descriptor;  // type of the plain form; +8 is the run-length form
    int mapBits, mapFirst, mapLength;
    TBytes map, values;
    // The BitsPerSample and SamplesPerPixel the reader reports. For 16-bit colour that is 5 bits
    // in 3 samples, though pixels load as 8-bit RGB.
    int bits, samples;
    bool grey;
    std::vector<Pixel> pixels;
  };
  // Each case is 2 x 2. Truecolour values are stored blue, green, red, so 1 2 3 reads as {3, 2,
  // 1}. 16-bit channels are shifted left by 3: 31 gives 248 and 1 gives 8. The 32-bit case has one
  // zero alpha among nonzero ones, so its alpha is kept. Map cases index from mapFirst: value 2 in
  // the first map case picks the first stored entry, 10 20 30, read as {30, 20, 10}.
  const Case cases[] = {
      {"24-bit", 2, 24, 0x20, 0, 0, 0, {}, {1, 2, 3, 4, 5, 6, 4, 5, 6, 9, 9, 9}, 8, 3, false,
       {{0, 0, {3, 2, 1, -1}}, {1, 0, {6, 5, 4, -1}}, {0, 1, {6, 5, 4, -1}}, {1, 1, {9, 9, 9, -1}}}},
      {"32-bit with alpha", 2, 32, 0x28, 0, 0, 0, {}, {1, 2, 3, 0, 4, 5, 6, 128, 4, 5, 6, 128, 7, 8, 9, 255}, 8, 4,
       false, {{0, 0, {3, 2, 1, 0}}, {1, 0, {6, 5, 4, 128}}, {1, 1, {9, 8, 7, 255}}}},
      // 0x7C1F: red 31, green 0, blue 31; 0x03E0: green 31.
      {"16-bit colour", 2, 16, 0x20, 0, 0, 0, {}, Le16({0x7C1F, 0x03E0, 0x03E0, 0x0421}), 5, 3, false,
       {{0, 0, {248, 0, 248, -1}}, {1, 0, {0, 248, 0, -1}}, {1, 1, {8, 8, 8, -1}}}},
      // Bit 15 is not alpha, even with an alpha bit declared.
      {"16-bit colour, bit 15 set", 2, 16, 0x21, 0, 0, 0, {}, Le16({0xFC1F, 0x03E0, 0x03E0, 0x8421}), 5, 3, false,
       {{0, 0, {248, 0, 248, -1}}, {1, 0, {0, 248, 0, -1}}, {1, 1, {8, 8, 8, -1}}}},
      {"8-bit grey", 3, 8, 0x20, 0, 0, 0, {}, {0, 100, 100, 255}, 8, 1, true,
       {{0, 0, {0, 0, 0, -1}}, {1, 0, {100, 100, 100, -1}}, {1, 1, {255, 255, 255, -1}}}},
      {"16-bit grey and alpha", 3, 16, 0x28, 0, 0, 0, {}, {10, 255, 20, 0, 20, 0, 30, 77}, 8, 2, true,
       {{0, 0, {10, 10, 10, 255}}, {1, 0, {20, 20, 20, 0}}, {1, 1, {30, 30, 30, 77}}}},
      // A 24-bit map from index 2: entries 2 and 3.
      {"8-bit with a 24-bit map", 1, 8, 0x20, 24, 2, 2, {10, 20, 30, 40, 50, 60}, {2, 3, 3, 2}, 8, 1, false,
       {{0, 0, {30, 20, 10, -1}}, {1, 0, {60, 50, 40, -1}}, {1, 1, {30, 20, 10, -1}}}},
      {"8-bit with a 32-bit map", 1, 8, 0x20, 32, 0, 2, {10, 20, 30, 0, 40, 50, 60, 200}, {0, 1, 1, 0}, 8, 1, false,
       {{0, 0, {30, 20, 10, 0}}, {1, 0, {60, 50, 40, 200}}, {1, 1, {30, 20, 10, 0}}}},
      {"8-bit with a 16-bit map", 1, 8, 0x20, 16, 0, 2, Le16({0x7C00, 0x001F}), {0, 1, 1, 0}, 8, 1, false,
       {{0, 0, {248, 0, 0, -1}}, {1, 0, {0, 0, 248, -1}}}},
  };
  // Both passes hand the builder the same values, so the run-length pass must decode to exactly
  // the plain pass's pixels.
  for (const Case& c : cases) {
    for (bool rle : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (rle ? ", RLE" : ", plain"));
      TTgaSpec s;
      // Type 2 becomes 10, and so on.
      s.type = c.type + (rle ? 8 : 0);
      s.depth = c.depth;
      s.width = s.height = 2;
      s.descriptor = c.descriptor;
      if (c.mapBits) {
        s.mapType = 1;
        s.mapBits = c.mapBits;
        s.mapFirst = c.mapFirst;
        s.mapLength = c.mapLength;
        s.map = c.map;
      }
      s.values = c.values;
      TLoaded l = Tga(s);
      ASSERT_TRUE(l.ok) << l.error();
      // Every case loads as 24-bit RGB, grey included, so greyness shows only in TGA_GrayLevel.
      EXPECT_EQ(l.bmp().PixelFormat(), vx24RGB);
      EXPECT_EQ(l.params().BitsPerSample(), c.bits);
      EXPECT_EQ(l.params().SamplesPerPixel(), c.samples);
      EXPECT_EQ(l.params().TGA_GrayLevel(), c.grey);
      EXPECT_EQ(l.params().TGA_Compressed(), rle);
      for (const Pixel& p : c.pixels) EXPECT_EQ(At(l, p.x, p.y), p.want) << "at " << p.x << "," << p.y;
    }
  }
}

// Bits are read most significant first. 0xA5 is 10100101, and 0xC0 gives the last two pixels, 1
// and 1. Its remaining six bits pad the 10-pixel row and must not appear as pixels.
TEST(CodecTga, OneBitKeepsItsBits) {
  TTgaSpec s;
  s.type = 3;
  s.depth = 1;
  s.width = 10;
  s.height = 1;
  s.values = {0xA5, 0xC0};
  TLoaded l = Tga(s);
  ASSERT_TRUE(l.ok) << l.error();
  ASSERT_EQ(l.bmp().PixelFormat(), vx1g);
  const bool want[10] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 1};
  for (int x = 0; x < 10; ++x) EXPECT_EQ(l.bmp().Pixels_vx1g(x, 0), want[x]) << x;
}

// Bit 5 alone decides whether rows start at the top; bit 4 mirrors the pixels, alpha with them.
TEST(CodecTga, DescriptorBitsSetRowOrderAndMirror) {
  // Stored values of a 2 x 2 image: 1 2 / 3 4 in file order (grey 10, 20, 30, 40 and alpha 1..4).
  struct Case {
    int descriptor;
    int topLeft, topRight, bottomLeft;  // which stored value lands there
  };
  // Stored rows are 1 2 / 3 4. With 0x00 the first stored row is the bottom, so the top reads 3 4.
  // 0x20 keeps file order. 0x10 mirrors the bottom-up layout to 4 3 / 2 1. 0x30 mirrors the
  // top-down one to 2 1 / 4 3.
  const Case cases[] = {{0x00, 3, 4, 1}, {0x20, 1, 2, 3}, {0x10, 4, 3, 2}, {0x30, 2, 1, 4}};
  for (const Case& c : cases) {
    for (int depth : {8, 24, 32, 16}) {
      SCOPED_TRACE("descriptor " + std::to_string(c.descriptor) + ", depth " + std::to_string(depth));
      TTgaSpec s;
      s.depth = depth;
      // 8 and 16 bits are grey (16 is grey plus alpha); 24 and 32 are truecolour.
      s.type = depth == 8 || depth == 16 ? 3 : 2;
      s.width = s.height = 2;
      s.descriptor = c.descriptor;
      for (int v = 1; v <= 4; ++v) {
        if (depth == 8) s.values.push_back(uint8_t(10 * v));
        // Grey first, then alpha. The alphas 1 to 4 are nonzero, and the test expects them kept
        // even though these descriptors declare no alpha bits.
        if (depth == 16) s.values.insert(s.values.end(), {uint8_t(10 * v), uint8_t(v)});
        if (depth >= 24) s.values.insert(s.values.end(), {uint8_t(10 * v), uint8_t(10 * v), uint8_t(10 * v)});
        if (depth == 32) s.values.push_back(uint8_t(v));
      }
      TLoaded l = Tga(s);
      ASSERT_TRUE(l.ok) << l.error();
      const bool alpha = depth == 16 || depth == 32;
      auto want = [&](int v) { return TRgba{10 * v, 10 * v, 10 * v, alpha ? v : -1}; };
      EXPECT_EQ(At(l, 0, 0), want(c.topLeft));
      EXPECT_EQ(At(l, 1, 0), want(c.topRight));
      EXPECT_EQ(At(l, 0, 1), want(c.bottomLeft));
    }
  }
  // 1-bit rows mirror their bits within the width.
  TTgaSpec s;
  s.type = 3;
  s.depth = 1;
  s.width = 10;
  s.descriptor = 0x30;
  s.values = {0xA5, 0xC0};
  TLoaded l = Tga(s);
  ASSERT_TRUE(l.ok) << l.error();
  // The ten pixel bits 1010010111 reversed. The padding bits of the second byte stay out of the
  // mirrored row.
  const bool want[10] = {1, 1, 1, 0, 1, 0, 0, 1, 0, 1};
  for (int x = 0; x < 10; ++x) EXPECT_EQ(l.bmp().Pixels_vx1g(x, 0), want[x]) << x;
}

// A packet may run past the end of a row: its rest fills the next row, a repeat packet with its
// value and a raw packet with the values that follow.
TEST(CodecTga, PacketsCarryAcrossRows) {
  TTgaSpec s;
  // Type 11 is run-length grey. The spec has no values, so the packets appended below form the
  // image data.
  s.type = 11;
  s.depth = 8;
  s.width = 3;
  s.height = 3;
  TBytes f = test::TgaBuild(s);
  // Row 0: 5 5 5, row 1: 5 then raw 7 8 9 over rows 1 and 2, row 2 ends with 6 6.
  for (uint8_t b : {0x83, 5, 0x02, 7, 8, 9, 0x81, 6}) f.push_back(b);
  TLoaded l = test::LoadAs(f, fftTGA);
  ASSERT_TRUE(l.ok) << l.error();
  const int want[3][3] = {{5, 5, 5}, {5, 7, 8}, {9, 6, 6}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(At(l, x, y)[0], want[y][x]) << x << "," << y;
}

// Wide rows of every value size: repeat packets of 2 to 128 values and raw packets of 1 to 128,
// coded as one sequence so that packets cross the rows, and with the file ending on a long packet.
TEST(CodecTga, WideRowsOfPacketsMatchTheirValues) {
  struct Case {
    int type, depth;
    // Maps a value's stored bytes to the expected pixel. 16-bit values are 5-5-5 with red highest,
    // each channel shifted left by 3; 32-bit takes alpha from the fourth byte, with descriptor
    // 0x28 declaring 8 alpha bits.
    TRgba (*want)(const uint8_t* v);
  };
  const Case cases[] = {
      {11, 8, [](const uint8_t* v) { return TRgba{v[0], v[0], v[0], -1}; }},
      {10, 16,
       [](const uint8_t* v) {
         const int w = v[0] | v[1] << 8;
         return TRgba{((w >> 10) & 31) << 3, ((w >> 5) & 31) << 3, (w & 31) << 3, -1};
       }},
      {10, 24, [](const uint8_t* v) { return TRgba{v[2], v[1], v[0], -1}; }},
      {10, 32, [](const uint8_t* v) { return TRgba{v[2], v[1], v[0], v[3]}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("depth " + std::to_string(c.depth));
    // 1, 2, 3 or 4 bytes per value.
    const size_t bytes = size_t(c.depth) / 8;
    TTgaSpec s;
    s.type = c.type;
    s.depth = c.depth;
    s.width = 701;
    s.height = 4;
    s.descriptor = c.depth == 32 ? 0x28 : 0x20;
    const size_t count = size_t(s.width) * size_t(s.height);
    // A fixed seed for the linear congruential generator, so any failure replays with the same
    // data.
    uint32_t noise = 12345;
    auto next = [&noise] { return noise = noise * 1103515245u + 12345u; };
    while (s.values.size() < count * bytes) {
      const uint32_t r = next();
      // Run lengths are 1 to 128, clipped to the values still missing, so the last run ends
      // exactly at width x height.
      const size_t n = std::min<size_t>(count - s.values.size() / bytes, 1 + (r >> 16) % 128);
      // Bit 8 decides whether the run repeats one value or draws a fresh value for each pixel.
      const bool repeat = (r >> 8) & 1;
      uint8_t value[4];
      for (size_t i = 0; i < n; ++i) {
        if (i == 0 || !repeat)
          for (size_t k = 0; k < bytes; ++k) value[k] = uint8_t(next() >> 20);
        s.values.insert(s.values.end(), value, value + bytes);
      }
    }
    TLoaded l = Tga(s);
    ASSERT_TRUE(l.ok) << l.error();
    // Reporting stops after five mismatches per depth, so a broken decoder does not flood the log
    // with 2804 failures.
    int wrong = 0;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width && wrong < 5; ++x)
        if (At(l, x, y) != c.want(&s.values[(size_t(y) * size_t(s.width) + size_t(x)) * bytes])) {
          ++wrong;
          ADD_FAILURE() << "at " << x << "," << y;
        }
  }
}

TEST(CodecTga, AlphaOfOnlyZerosIsDropped) {
  TTgaSpec s;
  s.depth = 32;
  s.width = 2;
  // Both alpha bytes are 0, so the test expects the image to load with no alpha channel.
  s.values = {1, 2, 3, 0, 4, 5, 6, 0};
  TLoaded l = Tga(s);
  ASSERT_TRUE(l.ok) << l.error();
  EXPECT_FALSE(l.bmp().HasAlphaChannel());
  EXPECT_EQ(At(l, 1, 0), (TRgba{6, 5, 4, -1}));
}

// ---- colour maps ------------------------------------------------------------------------------

TEST(CodecTga, ColourMapsOfAnyLengthAndEntrySize) {
  {
    // 300 entries from index 0: the 44 past the palette are read and dropped, and the pixels
    // after the map are where they belong.
    TTgaSpec s;
    s.type = 1;
    s.depth = 8;
    s.width = 2;
    s.mapType = 1;
    s.mapBits = 24;
    s.mapLength = 300;
    // Entry i is stored blue i, green i/2, red 7. Entry 255 thus reads {7, 127, 255}, and entry 3
    // reads {7, 1, 3}. Entries 256 to 299 fill 132 bytes the reader must step over to reach the
    // pixels.
    for (int i = 0; i < 300; ++i) s.map.insert(s.map.end(), {uint8_t(i), uint8_t(i / 2), 7});
    s.values = {255, 3};
    TLoaded l = Tga(s);
    ASSERT_TRUE(l.ok) << l.error();
    EXPECT_EQ(At(l, 0, 0), (TRgba{7, 127, 255, -1}));
    EXPECT_EQ(At(l, 1, 0), (TRgba{7, 1, 3, -1}));
    // Only 256 of the 300 entries are counted.
    EXPECT_EQ(l.params().ColorMapCount(), 256);
  }
  {
    // From index 65000: every entry lies past the palette; the colour cube stays.
    TTgaSpec s;
    s.type = 1;
    s.depth = 8;
    s.mapType = 1;
    s.mapBits = 32;
    s.mapFirst = 65000;
    s.mapLength = 600;
    // 600 entries of 4 bytes each.
    s.map = TBytes(2400, 9);
    s.values = {0};
    TLoaded l = Tga(s);
    ASSERT_TRUE(l.ok) << l.error();
    // Value 0 gets the same colour as in the next block, which also has no usable map.
    EXPECT_EQ(At(l, 0, 0), (TRgba{28, 28, 60, -1}));
  }
  {
    // An entry size without a decoding (8 bits): the map is skipped by its length.
    TTgaSpec s;
    s.type = 1;
    s.depth = 8;
    s.width = 2;
    s.mapType = 1;
    s.mapBits = 8;
    s.mapLength = 5;
    // Five one-byte entries skipped, so values 0 and 255 come from the colour cube.
    s.map = TBytes(5, 200);
    s.values = {0, 255};
    TLoaded l = Tga(s);
    ASSERT_TRUE(l.ok) << l.error();
    EXPECT_EQ(At(l, 0, 0), (TRgba{28, 28, 60, -1}));
    EXPECT_EQ(At(l, 1, 0), (TRgba{252, 252, 252, -1}));
  }
}

// ---- fields -----------------------------------------------------------------------------------

namespace {

// The 495-byte extension area opens with its own size. The author field at offset 2 is padded with
// spaces, which the reader trims. The date is month, day, year at 367 to 371, and the time is
// 13:14:15. Aspect 3/2 reads back as 1.5, and gamma is gammaNum/gammaDen.
TBytes Extension(int month, int day, int year, int gammaNum, int gammaDen) {
  TBytes e(495, 0);
  test::TgaPut16(e, 0, 495);
  const std::string author = "Ada Lovelace   ", job = "Engine plate";
  std::copy(author.begin(), author.end(), e.begin() + 2);
  std::copy(job.begin(), job.end(), e.begin() + 379);
  test::TgaPut16(e, 367, month);
  test::TgaPut16(e, 369, day);
  test::TgaPut16(e, 371, year);
  test::TgaPut16(e, 373, 13);
  test::TgaPut16(e, 375, 14);
  test::TgaPut16(e, 377, 15);
  e[470] = 255;  // alpha, red, green, blue
  e[471] = 10;
  e[472] = 20;
  e[473] = 30;
  test::TgaPut16(e, 474, 3);
  test::TgaPut16(e, 476, 2);
  test::TgaPut16(e, 478, gammaNum);
  test::TgaPut16(e, 480, gammaDen);
  return e;
}

// Three value bytes, with every other field left to the builder's defaults.
TTgaSpec Small() {
  TTgaSpec s;
  s.values = {1, 2, 3};
  return s;
}

}  // namespace

TEST(CodecTga, HeaderAndExtensionFields) {
  TTgaSpec s = Small();
  s.x = 12;
  s.y = 34;
  s.id = "camera 7";
  // Gamma 22/10, read back as 2.2.
  s.extension = Extension(2, 29, 2024, 22, 10);
  TLoaded l = Tga(s);
  ASSERT_TRUE(l.ok) << l.error();
  const TIOParams& p = l.params();
  EXPECT_EQ(p.TGA_XPos(), 12);
  EXPECT_EQ(p.TGA_YPos(), 34);
  EXPECT_EQ(p.TGA_Descriptor(), "camera 7");
  EXPECT_EQ(p.TGA_Author(), "Ada Lovelace");
  EXPECT_EQ(p.TGA_ImageName(), "Engine plate");
  const TVXDateTime d = p.TGA_Date();
  EXPECT_EQ((std::array<int, 6>{d.Year, d.Month, d.Day, d.Hour, d.Minute, d.Second}),
            (std::array<int, 6>{2024, 2, 29, 13, 14, 15}));
  EXPECT_EQ(p.TGA_Background(), (TRGB{30, 20, 10}));
  EXPECT_DOUBLE_EQ(p.TGA_AspectRatio(), 1.5);
  EXPECT_DOUBLE_EQ(p.TGA_Gamma(), 2.2);
  // The file stores no resolution, so the test expects the global default.
  EXPECT_EQ(p.DpiX(), VXGlobalSettings().DefaultDPIX());
  EXPECT_EQ(p.ImageCount(), 1);
  EXPECT_NE(p.FileTypeStr().find("Uncompressed"), std::string::npos) << p.FileTypeStr();
}

// Each file below is otherwise valid. The reader must load it, fall back to today's date and use
// gamma 2.2. The gamma numerator of 0 in these extensions also leads to the default.
TEST(CodecTga, ImpossibleOrMissingExtensionKeepsTheDefaults) {
  const TVXDateTime today = TVXDateTime::Today();
  struct Case {
    const char* name;
    TBytes file;
  };
  TTgaSpec feb30 = Small();
  feb30.extension = Extension(2, 30, 2023, 0, 10);
  TTgaSpec feb29 = Small();  // 2023 is no leap year
  feb29.extension = Extension(2, 29, 2023, 0, 10);
  TBytes beyond = test::TgaBuild(feb30);  // the extension offset points past the footer
  // The 26-byte footer begins with the extension area's offset. 0xFFF0 lies beyond this small
  // file.
  test::TgaPut16(beyond, beyond.size() - 26, 0xFFF0);
  TBytes unsigned_ = test::TgaBuild(feb30);  // no signature
  // Changes one byte of the footer's signature, so the footer is not recognised.
  unsigned_[unsigned_.size() - 5] = 'Y';
  const Case cases[] = {{"30 February", test::TgaBuild(feb30)},
                        {"29 February 2023", test::TgaBuild(feb29)},
                        {"extension past the footer", beyond},
                        {"no signature", unsigned_}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLoaded l = test::LoadAs(c.file, fftTGA);
    ASSERT_TRUE(l.ok) << l.error();
    EXPECT_EQ(l.params().TGA_Date(), today);
    EXPECT_DOUBLE_EQ(l.params().TGA_Gamma(), 2.2);
  }
}

// ---- bad files --------------------------------------------------------------------------------

TEST(CodecTga, BrokenFilesFailWithTheirReason) {
  // Returns a copy of f with the byte at `at` replaced.
  auto with = [](TBytes f, size_t at, uint8_t v) {
    f[at] = v;
    return f;
  };
  TTgaSpec rgb;
  rgb.width = 4;
  rgb.height = 3;
  // 4 x 3 pixels at 3 bytes each. Dropping one byte gives the 35 named in the expected message.
  rgb.values = TBytes(36, 50);
  const TBytes good = test::TgaBuild(rgb);
  TBytes plainCut = good;
  plainCut.pop_back();
  TTgaSpec rle = rgb;
  rle.type = 10;
  // 36 distinct bytes contain no repeats, so runs cannot shrink them.
  for (size_t i = 0; i < rle.values.size(); ++i) rle.values[i] = uint8_t(i);  // raw packets
  TBytes rleCut = test::TgaBuild(rle);
  rleCut.resize(rleCut.size() - 10);
  TTgaSpec huge;
  huge.type = 10;
  huge.width = huge.height = 16000;
  // One row's worth of data for a 16000 x 16000 image. The expected message shows the reader
  // refuses by size rather than decoding.
  huge.values = TBytes(3 * 16000, 1);
  TTgaSpec mapped = rgb;
  mapped.type = 1;
  mapped.depth = 8;
  mapped.mapType = 1;
  mapped.mapBits = 24;
  mapped.mapLength = 256;
  mapped.map = TBytes(768, 1);
  mapped.values = TBytes(12, 1);
  TBytes mapCut = test::TgaBuild(mapped);
  // The 18-byte header plus 300 of the map's 768 bytes.
  mapCut.resize(18 + 300);
  TTgaSpec named = rgb;
  named.id = "some name";
  TBytes idCut = test::TgaBuild(named);
  // The 18-byte header plus 4 of the ID's 9 characters.
  idCut.resize(22);

  struct Case {
    const char* name;
    TBytes file;
    const char* reason;
  };
  const Case cases[] = {
      {"header cut", TBytes(good.begin(), good.begin() + 17), "the TGA file ends inside its header"},
      {"image type", with(good, 2, 5), "unsupported TGA image type 5"},
      {"depth 4", with(good, 16, 4), "unsupported TGA pixel depth of 4 bits"},
      {"depth 7", with(good, 16, 7), "unsupported TGA pixel depth of 7 bits"},
      {"colour map of 16-bit indexes", with(with(good, 2, 1), 16, 16), "unsupported TGA colour-mapped pixel depth of 16 bits"},
      {"image ID cut", idCut, "the TGA file ends inside its image ID"},
      {"colour map cut", mapCut, "the TGA file ends inside its colour map"},
      {"plain data cut", plainCut, "TGA image data of 35 bytes cannot hold an image of 4 x 3"},
      {"run-length data cut", rleCut, "the TGA image data ends at row 2 of 3"},
      {"size beyond the data", test::TgaBuild(huge), "cannot hold an image of 16000 x 16000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLoaded l = test::LoadAs(c.file, fftTGA);
    EXPECT_FALSE(l.ok);
    // The reason only has to appear within the error, so the message may carry more text around
    // it.
    EXPECT_NE(l.error().find(c.reason), std::string::npos) << l.error();
  }
}
