// The PNG reader through the IO component, on files built in the test: pixel formats and values
// by colour type and depth, transparency, interlacing, the parameters it fills, text chunks,
// bad and hostile files, progress, header-only reads, icons holding PNG images and the CLI.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "codecs/bmp/bmp_builder.h"
#include "codecs/png/png_reader.h"
#include "codecs/png_builder.h"
#include "tests/codecs/icc_builder.h"
#include "tests/codecs/codec_test_util.h"
#include "io/vantrix_io.h"
#include "settings/global_settings.h"

using namespace vx;
using namespace vxtest;
namespace fs = std::filesystem;

namespace {

using test::TLoaded;

// Loads the bytes as a PNG, optionally asking for the native pixel format. The check makes every
// load in this file either succeed or leave the IO aborting, never both and never neither.
TLoaded Load(const std::vector<uint8_t>& file, bool native = false) {
  TLoaded r = test::LoadAs(file, fftPNG, native);
  EXPECT_EQ(r.ok, !r.io->Aborting());
  return r;
}

// A w x h image whose rows hold the given samples (channels per pixel by colour type).
TPngSpec Image(uint8_t colorType, uint8_t depth, uint32_t w, const std::vector<std::vector<unsigned>>& rows) {
  // The height is the number of rows given. Each row is packed by PackSamples at the chosen depth,
  // so a row must already hold width times channels samples.
  TPngSpec s;
  s.colorType = colorType;
  s.depth = depth;
  s.width = w;
  s.height = uint32_t(rows.size());
  for (const auto& r : rows) s.rows.push_back(PackSamples(r, depth));
  return s;
}

// PLTE data is three bytes per entry in R, G, B order, so two colours give six bytes.
std::vector<uint8_t> Plte(const std::vector<TRGB>& colours) {
  std::vector<uint8_t> d;
  for (const TRGB& c : colours) d.insert(d.end(), {c.r, c.g, c.b});
  return d;
}

// Writes each value as two big-endian bytes, high byte first: 0x1234 becomes 0x12, 0x34. Bits
// above 16 are dropped by the uint8_t casts. The bKGD and tRNS payloads below use it.
std::vector<uint8_t> BE16s(const std::vector<unsigned>& v) {
  std::vector<uint8_t> d;
  for (unsigned x : v) d.insert(d.end(), {uint8_t(x >> 8), uint8_t(x)});
  return d;
}

// These serve both as palette entries and as the colours the tests expect.
const TRGB kRed = CreateRGB(255, 0, 0), kBlue = CreateRGB(0, 0, 255), kGreen = CreateRGB(0, 255, 0),
           kWhite = CreateRGB(255, 255, 255), kBlack = CreateRGB(0, 0, 0);
constexpr TRGB Grey(uint8_t v) { return CreateRGB(v, v, v); }

}  // namespace

// ---- pixel formats and values ----------------------------------------------------------------

TEST(CodecPng, PixelFormatAndValuesByColourTypeAndDepth) {
  // One row of two pixels per case. pf, c0 and c1 are the expected format and colours, and bps and
  // spp the expected parameters. Palette images report 8 bits per sample at every depth, while 2-
  // and 4-bit grey keep their own depth. Worked values: grey 2 sample 1 scales to 85 (1 x 255 /
  // 3), and grey 4 sample 5 also gives 85 (5 x 17). At 16 bits only the high byte is kept, without
  // rounding: 0x12FF gives 0x12 and 0x0380 gives 3.
  struct Case {
    const char* name;
    uint8_t colorType, depth;
    bool native;
    std::vector<unsigned> samples;  // one row of two pixels
    TVXPixelFormat pf;
    TRGB c0, c1;
    int a0, a1;  // -1: no alpha channel
    int bps, spp;
  } cases[] = {
      {"grey 1", 0, 1, false, {0, 1}, vx1g, kBlack, kWhite, -1, -1, 1, 1},
      {"grey 2 scaled", 0, 2, false, {1, 3}, vx24RGB, Grey(85), kWhite, -1, -1, 2, 1},
      {"grey 4 scaled", 0, 4, false, {5, 15}, vx24RGB, Grey(85), kWhite, -1, -1, 4, 1},
      {"grey 4, native does not apply", 0, 4, true, {5, 15}, vx24RGB, Grey(85), kWhite, -1, -1, 4, 1},
      {"grey 8", 0, 8, false, {7, 200}, vx24RGB, Grey(7), Grey(200), -1, -1, 8, 1},
      {"grey 8 native", 0, 8, true, {7, 200}, vx8g, Grey(7), Grey(200), -1, -1, 8, 1},
      {"grey 16 high byte", 0, 16, false, {0x12FF, 0xFF00}, vx24RGB, Grey(0x12), kWhite, -1, -1, 16, 1},
      {"rgb 8", 2, 8, false, {10, 20, 30, 40, 50, 60}, vx24RGB, CreateRGB(10, 20, 30), CreateRGB(40, 50, 60), -1, -1, 8, 3},
      {"rgb 8, native does not apply", 2, 8, true, {10, 20, 30, 40, 50, 60}, vx24RGB, CreateRGB(10, 20, 30),
       CreateRGB(40, 50, 60), -1, -1, 8, 3},
      {"rgb 16 high bytes", 2, 16, false, {0x01FF, 0x0380, 0x0500, 0xFFFF, 0x8000, 0x00FF}, vx24RGB, CreateRGB(1, 3, 5),
       CreateRGB(255, 128, 0), -1, -1, 16, 3},
      {"palette 1", 3, 1, false, {1, 0}, vx24RGB, kBlue, kRed, -1, -1, 8, 1},
      {"palette 2", 3, 2, false, {2, 3}, vx24RGB, kGreen, kWhite, -1, -1, 8, 1},
      {"palette 4", 3, 4, false, {3, 0}, vx24RGB, kWhite, kRed, -1, -1, 8, 1},
      {"palette 8", 3, 8, false, {1, 2}, vx24RGB, kBlue, kGreen, -1, -1, 8, 1},
      {"palette 8 native", 3, 8, true, {1, 2}, vx8p, kBlue, kGreen, -1, -1, 8, 1},
      {"grey alpha 8", 4, 8, false, {100, 50, 200, 255}, vx24RGB, Grey(100), Grey(200), 50, 255, 8, 2},
      {"grey alpha 16", 4, 16, false, {0x64FF, 0x3200, 0xC800, 0x0000}, vx24RGB, Grey(100), Grey(200), 50, 0, 16, 2},
      {"rgba 8", 6, 8, false, {1, 2, 3, 4, 5, 6, 7, 8}, vx24RGB, CreateRGB(1, 2, 3), CreateRGB(5, 6, 7), 4, 8, 8, 4},
      {"rgba 16", 6, 16, false, {0x0100, 0x0200, 0x0300, 0x04FF, 0xFF00, 0, 0, 0x8000}, vx24RGB, CreateRGB(1, 2, 3),
       CreateRGB(255, 0, 0), 4, 128, 16, 4},
  };
  // Four entries, though a 1-bit palette image can index only the first two.
  const std::vector<TRGB> palette = {kRed, kBlue, kGreen, kWhite};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPngSpec s = Image(c.colorType, c.depth, 2, {c.samples});
    // Only palette images get a PLTE chunk. It goes before IDAT, as PNG requires.
    if (c.colorType == 3) s.beforeIDAT.push_back({"PLTE", Plte(palette)});
    TLoaded l = Load(MakePng(s), c.native);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.bmp().PixelFormat(), c.pf);
    EXPECT_EQ(l.bmp().Pixels(0, 0), c.c0);
    EXPECT_EQ(l.bmp().Pixels(1, 0), c.c1);
    EXPECT_EQ(l.alpha(0, 0), c.a0);
    EXPECT_EQ(l.alpha(1, 0), c.a1);
    // With an alpha channel present, the test also requires AlphaChannel()->Full() to be false for
    // these samples.
    if (c.a0 >= 0) {
      EXPECT_FALSE(l.bmp().AlphaChannel()->Full());
    }
    EXPECT_EQ(l.params().Width(), 2);
    EXPECT_EQ(l.params().Height(), 1);
    EXPECT_EQ(l.params().BitsPerSample(), c.bps);
    EXPECT_EQ(l.params().SamplesPerPixel(), c.spp);
    EXPECT_EQ(l.params().ImageCount(), 1);
    // libpng keeps at most as many palette entries as the depth can index.
    const size_t entries = c.colorType == 3 ? std::min(palette.size(), size_t(1) << c.depth) : 0;
    // Worked: depth 1 keeps min(4, 2) = 2 entries (red, blue); depths 2, 4 and 8 keep all 4.
    // Non-palette images must report an empty colour map.
    EXPECT_EQ(l.params().ColorMap(), std::vector<TRGB>(palette.begin(), palette.begin() + long(entries)));
    // A native 8-bit palette bitmap keeps the raw indices. Index 200 lies past the four file
    // entries and is expected to read back black.
    if (c.pf == vx8p) {
      EXPECT_EQ(l.bmp().Pixels_vx8(0, 0), 1);
      EXPECT_EQ(l.bmp().Pixels_vx8(1, 0), 2);
      EXPECT_EQ(l.bmp().GetPalette(3), kWhite);
      EXPECT_EQ(l.bmp().GetPalette(200), kBlack);
    }
  }
}

// Unlike the non-native 16-bit grey case above, which keeps only the high byte, native loading
// must keep the full 16-bit values, low byte included.
TEST(CodecPng, NativeSixteenBitGreyKeepsEveryBit) {
  TLoaded l = Load(MakePng(Image(0, 16, 3, {{0x1234, 0xFF01, 0x00FE}})), true);
  ASSERT_TRUE(l.ok);
  ASSERT_EQ(l.bmp().PixelFormat(), vx16g);
  EXPECT_EQ(l.bmp().Pixels_vx16g(0, 0), 0x1234);
  EXPECT_EQ(l.bmp().Pixels_vx16g(1, 0), 0xFF01);
  EXPECT_EQ(l.bmp().Pixels_vx16g(2, 0), 0x00FE);
}

// ---- transparency ----------------------------------------------------------------------------

TEST(CodecPng, TransparencyChunk) {
  // Three pixels per case, with the tRNS payload given raw. For palettes, tRNS gives one alpha per
  // index and indices past its end stay opaque: {0, 128} gives alpha 0, 128 and 255. For grey and
  // RGB it names one 16-bit colour, and only exact matches become transparent. In "rgb 8" the key
  // is (10, 20, 30), so pixels 0 and 2 get alpha 0 and pixel 1 (blue 31) stays at 255.
  struct Case {
    const char* name;
    uint8_t colorType, depth;
    bool native;
    std::vector<unsigned> samples;  // three pixels
    std::vector<uint8_t> trns;
    TVXPixelFormat pf;
    std::vector<int> alpha;  // empty: no alpha channel
  } cases[] = {
      {"palette 8", 3, 8, false, {0, 1, 2}, {0, 128}, vx24RGB, {0, 128, 255}},
      {"palette 8 native", 3, 8, true, {0, 1, 2}, {0, 128}, vx8p, {0, 128, 255}},
      {"palette 2", 3, 2, false, {2, 1, 0}, {9, 8, 7}, vx24RGB, {7, 8, 9}},
      {"rgb 8", 2, 8, false, {10, 20, 30, 10, 20, 31, 10, 20, 30}, {0, 10, 0, 20, 0, 30}, vx24RGB, {0, 255, 0}},
      // Matched at 16 bits, before the samples are reduced: both pixels end up the same colour.
      {"rgb 16", 2, 16, false, {0x0A00, 0x1400, 0x1E00, 0x0A01, 0x1400, 0x1E00, 0, 0, 0}, BE16s({0x0A00, 0x1400, 0x1E00}),
       vx24RGB, {0, 255, 255}},
      {"grey 4", 0, 4, false, {5, 6, 5}, {0, 5}, vx24RGB, {0, 255, 0}},
      {"grey 8", 0, 8, false, {5, 6, 5}, {0, 5}, vx24RGB, {0, 255, 0}},
      {"grey 16", 0, 16, false, {0x0500, 0x0501, 0x0500}, {0x05, 0x00}, vx24RGB, {0, 255, 0}},
      // Neither 1-bit images nor native grey ones are transformed: their tRNS is not read.
      {"grey 8 native", 0, 8, true, {5, 6, 5}, {0, 5}, vx8g, {}},
      {"grey 1", 0, 1, false, {1, 0, 1}, {0, 1}, vx1g, {}},
      {"palette 1", 3, 1, false, {1, 0, 1}, {0}, vx24RGB, {}},
  };
  // PLTE is pushed before tRNS, the order PNG requires, and every case gets a tRNS chunk.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPngSpec s = Image(c.colorType, c.depth, 3, {c.samples});
    if (c.colorType == 3) s.beforeIDAT.push_back({"PLTE", Plte({kRed, kBlue, kGreen, kWhite})});
    s.beforeIDAT.push_back({"tRNS", c.trns});
    TLoaded l = Load(MakePng(s), c.native);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.bmp().PixelFormat(), c.pf);
    // This is an assert, so the alpha loop never reads a channel that is absent.
    ASSERT_EQ(l.bmp().HasAlphaChannel(), !c.alpha.empty());
    for (int x = 0; x < int(c.alpha.size()); ++x) EXPECT_EQ(l.alpha(x, 0), c.alpha[size_t(x)]) << x;
  }
}

// One TVantrixIO is reused. The second, RGB-only load must clear the alpha channel that the first
// RGBA load created, not keep it.
TEST(CodecPng, OpaqueLoadDropsTheAlphaOfThePreviousImage) {
  TVantrixIO io;
  TPngSpec rgba = Image(6, 8, 1, {{1, 2, 3, 4}});
  const auto withAlpha = MakePng(rgba);
  const auto opaque = MakePng(Image(2, 8, 1, {{1, 2, 3}}));
  ASSERT_TRUE(io.LoadFromBuffer(withAlpha.data(), int64_t(withAlpha.size()), fftPNG));
  ASSERT_TRUE(io.VXBitmap()->HasAlphaChannel());
  ASSERT_TRUE(io.LoadFromBuffer(opaque.data(), int64_t(opaque.size()), fftPNG));
  EXPECT_FALSE(io.VXBitmap()->HasAlphaChannel());
}

// ---- interlacing -----------------------------------------------------------------------------

TEST(CodecPng, InterlacedLoadsAsItsNonInterlacedTwin) {
  // Each case is built at every size below, once plain and once interlaced, and the two results
  // must match pixel for pixel.
  struct Case {
    const char* name;
    uint8_t colorType, depth;
    bool native;
  } cases[] = {
      {"grey 1", 0, 1, false},       {"palette 1", 3, 1, false},       {"palette 4", 3, 4, false},
      {"grey 2", 0, 2, false},       {"grey 8 native", 0, 8, true},    {"grey 16 native", 0, 16, true},
      {"rgb 8", 2, 8, false},        {"rgba 8", 6, 8, false},          {"rgba 16", 6, 16, false},
      {"grey alpha 8", 4, 8, false}, {"palette 8 native", 3, 8, true},
  };
  // 13 x 11: every pass holds pixels, none is whole. Narrower images leave passes without
  // columns (below 5, 3 and 2 pixels) and one row leaves passes without rows.
  const std::pair<uint32_t, uint32_t> sizes[] = {{13, 11}, {4, 9}, {3, 9}, {2, 9}, {1, 9}, {9, 1}};
  for (const auto& [w, h] : sizes)
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(w) + " x " + std::to_string(h));
    // The largest sample the depth holds: 1 at depth 1, 255 at depth 8, 65535 at depth 16.
    const unsigned max = (1u << c.depth) - 1;
    std::vector<std::vector<unsigned>> rows(h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t i = 0; i < w * uint32_t(PngChannels(c.colorType)); ++i) rows[y].push_back((i * 37 + y * 101 + i * y) % (max + 1));
    TPngSpec s = Image(c.colorType, c.depth, w, rows);
    if (c.colorType == 3) {
      std::vector<TRGB> pal;
      // A palette of max + 1 entries, so every generated index is valid. For depth 8 that is 256
      // entries, and the uint8_t casts wrap i * 7 and i * 3.
      for (unsigned i = 0; i <= max; ++i) pal.push_back(CreateRGB(uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3)));
      s.beforeIDAT.push_back({"PLTE", Plte(pal)});
    }
    // The same spec is encoded twice, and only the interlace flag changes between the two loads.
    TLoaded plain = Load(MakePng(s), c.native);
    s.interlace = 1;
    TLoaded inter = Load(MakePng(s), c.native);
    ASSERT_TRUE(plain.ok);
    ASSERT_TRUE(inter.ok);
    EXPECT_FALSE(plain.params().PNG_Interlaced());
    EXPECT_TRUE(inter.params().PNG_Interlaced());
    ASSERT_EQ(inter.bmp().PixelFormat(), plain.bmp().PixelFormat());
    ASSERT_EQ(inter.bmp().HasAlphaChannel(), plain.bmp().HasAlphaChannel());
    // Every differing pixel is counted, but only the first three are reported, so one broken case
    // does not flood the output.
    int bad = 0;
    for (int y = 0; y < int(h); ++y)
      for (int x = 0; x < int(w); ++x) {
        // Colour and alpha are compared for every format. vx16g bitmaps also compare their full
        // 16-bit samples.
        const bool same = inter.bmp().Pixels(x, y) == plain.bmp().Pixels(x, y) && inter.alpha(x, y) == plain.alpha(x, y) &&
                          (plain.bmp().PixelFormat() != vx16g || inter.bmp().Pixels_vx16g(x, y) == plain.bmp().Pixels_vx16g(x, y));
        if (!same && ++bad <= 3) ADD_FAILURE() << "pixel " << x << "," << y << " differs";
      }
  }
}

// ---- parameters ------------------------------------------------------------------------------

TEST(CodecPng, ResolutionFromPhysicalPixelDimensions) {
  // pHYs gives pixels per metre, and unit 1 means metres. Worked: 2835 x 0.0254 = 72.0 dpi; 3780
  // gives 96 and 1890 gives 48. A value of 19 gives 0.48, which rounds to 0, and the test then
  // expects the global default, as it does for unit 0 or a missing chunk.
  struct Case {
    const char* name;
    bool phys;
    uint32_t x, y;
    uint8_t unit;
    int dpiX, dpiY;  // 0: the global default
  } cases[] = {
      {"72 dpi", true, 2835, 2835, 1, 72, 72},
      {"96 x 48 dpi", true, 3780, 1890, 1, 96, 48},
      {"unit unknown", true, 2835, 2835, 0, 0, 0},
      {"rounds to zero", true, 19, 19, 1, 0, 0},
      {"no chunk", false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPngSpec s = Image(2, 8, 1, {{1, 2, 3}});
    if (c.phys) {
      std::vector<uint8_t> d;
      // pHYs data is nine bytes: X and Y as big-endian 32-bit values, then the unit byte.
      PutBE32(d, c.x);
      PutBE32(d, c.y);
      d.push_back(c.unit);
      s.beforeIDAT.push_back({"pHYs", d});
    }
    TLoaded l = Load(MakePng(s));
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.params().DpiX(), c.dpiX ? c.dpiX : VXGlobalSettings().DefaultDPIX());
    EXPECT_EQ(l.params().DpiY(), c.dpiY ? c.dpiY : VXGlobalSettings().DefaultDPIY());
  }
}

// The caller sets a background before loading. Worked values: rgb 16 keeps high bytes, so 0x01FF
// gives 1; grey 2 sample 2 scales to 170; the palette payload is a single index byte, and index 1
// is blue.
TEST(CodecPng, BackgroundChunk) {
  const TRGB callers = CreateRGB(1, 2, 3);
  struct Case {
    const char* name;
    uint8_t colorType, depth;
    std::vector<uint8_t> bkgd;  // empty: no chunk
    TRGB want;
  } cases[] = {
      {"rgb 8", 2, 8, BE16s({255, 0, 0}), kRed},
      {"rgb 16", 2, 16, BE16s({0xFF00, 0x8000, 0x01FF}), CreateRGB(255, 128, 1)},
      {"grey 8", 0, 8, BE16s({77}), Grey(77)},
      {"grey 2", 0, 2, BE16s({2}), Grey(170)},
      {"palette", 3, 8, {1}, kBlue},
      {"none: the caller's value stays", 2, 8, {}, callers},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One pixel of zero samples, with the channel count taken from the colour type.
    TPngSpec s = Image(c.colorType, c.depth, 1, {std::vector<unsigned>(size_t(PngChannels(c.colorType)), 0)});
    if (c.colorType == 3) s.beforeIDAT.push_back({"PLTE", Plte({kRed, kBlue})});
    if (!c.bkgd.empty()) s.beforeIDAT.push_back({"bKGD", c.bkgd});
    TVantrixIO io;
    io.Params().SetPNG_Background(callers);
    const auto f = MakePng(s);
    ASSERT_TRUE(io.LoadFromBuffer(f.data(), int64_t(f.size()), fftPNG));
    EXPECT_EQ(io.Params().PNG_Background(), c.want);
  }
}

// Only text before IDAT is kept, in file order, and the stale lists are replaced. The Latin-1 tEXt
// value comes back as UTF-8: byte 0xE9 becomes 0xC3 0xA9. The iTXt value is already UTF-8 and is
// kept as is. The final assert requires the tEXt chunk after IDAT to be left out.
TEST(CodecPng, TextChunksBeforeTheImageInOrder) {
  TPngSpec s = Image(2, 8, 1, {{1, 2, 3}});
  s.beforeIDAT.push_back({"tEXt", TextData("Title", "caf\xE9")});  // Latin-1
  s.beforeIDAT.push_back({"zTXt", TextData("Comment", std::string(5000, 'z'), true)});
  s.beforeIDAT.push_back({"iTXt", ITextData("XML", "gr\xC3\xBC\xC3\x9F")});  // UTF-8
  s.afterIDAT.push_back({"tEXt", TextData("Late", "after the image")});
  TVantrixIO io;
  io.Params().SetPNG_TextKeys({"stale"});
  io.Params().SetPNG_TextValues({"stale"});
  const auto f = MakePng(s);
  ASSERT_TRUE(io.LoadFromBuffer(f.data(), int64_t(f.size()), fftPNG));
  EXPECT_EQ(io.Params().PNG_TextKeys(), (TVXStringList{"Title", "Comment", "XML"}));
  EXPECT_EQ(io.Params().PNG_TextValues(), (TVXStringList{"caf\xC3\xA9", std::string(5000, 'z'), "gr\xC3\xBC\xC3\x9F"}));
  // A second load of a file without text must empty the lists left by the first load.
  const auto plain = MakePng(Image(2, 8, 1, {{1, 2, 3}}));
  ASSERT_TRUE(io.LoadFromBuffer(plain.data(), int64_t(plain.size()), fftPNG));
  EXPECT_TRUE(io.Params().PNG_TextKeys().empty());
  EXPECT_TRUE(io.Params().PNG_TextValues().empty());
}

// A 4-bit palette image, interlaced, 5 x 3.
TEST(CodecPng, HeaderOnlyReadLeavesTheBitmap) {
  TPngSpec s = Image(3, 4, 5, {{0, 1, 2, 3, 0}, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}});
  s.interlace = 1;
  s.beforeIDAT.push_back({"PLTE", Plte({kRed, kBlue, kGreen, kWhite})});
  s.beforeIDAT.push_back({"tEXt", TextData("Author", "me")});
  auto f = MakePng(s);
  // The last 20 bytes are the 12-byte IEND chunk, the IDAT CRC and 4 bytes of compressed data.
  f.resize(f.size() - 20);  // the image data is cut: the header alone is read
  TVantrixIO io;
  // No file type is passed: the PNG must be recognised from its bytes, and the header fields
  // filled without decoding pixels.
  ASSERT_TRUE(io.ParamsFromBuffer(f.data(), int64_t(f.size())));  // detected by content
  EXPECT_EQ(io.Params().FileType(), fftPNG);
  EXPECT_EQ(io.Params().Width(), 5);
  EXPECT_EQ(io.Params().Height(), 3);
  // A 4-bit palette image reports 8 bits per sample, as in the pixel-format cases.
  EXPECT_EQ(io.Params().BitsPerSample(), 8);
  EXPECT_EQ(io.Params().ColorMapCount(), 4);
  EXPECT_TRUE(io.Params().PNG_Interlaced());
  EXPECT_EQ(io.Params().PNG_TextKeys(), TVXStringList{"Author"});
  EXPECT_TRUE(io.VXBitmap()->IsEmpty());
  // A full load of the same cut file must fail.
  EXPECT_FALSE(io.LoadFromBuffer(f.data(), int64_t(f.size()), fftPNG));
}

// ---- trailing data, bad and hostile files -----------------------------------------------------

TEST(CodecPng, TrailingCompressedDataStillLoadsFully) {
  // Both variants carry more compressed data than the declared rows need, and both must load the
  // declared rows unchanged.
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant == 0 ? "more rows inside the compressed stream" : "bytes after the compressed stream");
    TPngSpec s = Image(2, 8, 2, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
    // Two extra rows of 7 bytes each: a filter byte of 0, then 6 sample bytes for 2 RGB pixels.
    if (variant == 0) s.extraRowData = {0, 9, 9, 9, 9, 9, 9, 0, 9, 9, 9, 9, 9, 9};
    else s.afterStream = Deflate(std::vector<uint8_t>(64, 1));
    TLoaded l = Load(MakePng(s));
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.bmp().Pixels(0, 0), CreateRGB(1, 2, 3));
    EXPECT_EQ(l.bmp().Pixels(1, 1), CreateRGB(10, 11, 12));
  }
}

// Every failure says why: libpng's own message, or the reader's.
TEST(CodecPng, BadFilesFailWithTheirReason) {
  // A valid 4 x 2 RGB 8 image. Each case below breaks it in one way.
  const TPngSpec good = Image(2, 8, 4, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
  const std::vector<uint8_t> goodFile = MakePng(good);
  // Copies the good spec, applies one change and encodes the result.
  auto with = [&](auto change) {
    TPngSpec s = good;
    change(s);
    return MakePng(s);
  };
  // Replaces a single byte of the good file.
  auto patched = [&](size_t at, uint8_t v) {
    std::vector<uint8_t> f = goodFile;
    f[at] = v;
    return f;
  };
  // Keeps only the first n bytes of the good file.
  auto cut = [&](size_t n) { return std::vector<uint8_t>(goodFile.begin(), goodFile.begin() + long(n)); };
  std::vector<uint8_t> idatCRC = goodFile;
  // IEND is the last 12 bytes (length, type and CRC, with no data), so the byte just before it is
  // the last byte of the IDAT CRC. XOR with 0xFF is certain to change it.
  idatCRC[goodFile.size() - 12 - 1] ^= 0xFF;  // last byte of the IDAT CRC
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* reason;
  } cases[] = {
      {"not a PNG", std::vector<uint8_t>(100, 'A'), "PNG error: Not a PNG file"},
      {"signature only", cut(8), "PNG error: unexpected end of the file"},
      {"IHDR checksum", patched(8 + 8 + 13, goodFile[8 + 8 + 13] ^ 1), "PNG error: IHDR: CRC error"},
      {"IDAT checksum", idatCRC, "PNG error: IDAT: CRC error"},
      {"cut inside the image data", cut(goodFile.size() - 20), "PNG error: unexpected end of the file"},
      {"cut before IEND", cut(goodFile.size() - 12), "PNG error: unexpected end of the file"},
      {"no end chunk", with([](TPngSpec& s) { s.iend = false; }), "PNG error: unexpected end of the file"},
      {"zero width", with([](TPngSpec& s) { s.width = 0; }), "PNG error: Invalid IHDR data"},
      {"width over the limit", with([](TPngSpec& s) { s.width = kVXPngMaxSide + 1; }), "PNG error: Invalid IHDR data"},
      {"bit depth 3", with([](TPngSpec& s) { s.depth = 3; }), "PNG error: Invalid IHDR data"},
      {"colour type 1", with([](TPngSpec& s) { s.colorType = 1; }), "PNG error: Invalid IHDR data"},
      {"palette image without palette", with([](TPngSpec& s) { s.colorType = 3; }), "PNG error: IDAT: Missing PLTE before IDAT"},
      {"image data not compressed data",
       with([](TPngSpec& s) { s.beforeIDAT.push_back({"IDAT", std::vector<uint8_t>(30, 0x55)}); }),
       "PNG error: IDAT: incorrect header check"},
      {"fewer rows than declared", with([](TPngSpec& s) { s.height = 3; }), "PNG error: Not enough image data"},
  };
  // Every broken file must fail, leave the IO aborting and give exactly the expected reason.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLoaded l = Load(c.file);
    EXPECT_FALSE(l.ok);
    EXPECT_TRUE(l.io->Aborting());
    EXPECT_EQ(l.error(), c.reason);
  }
}

namespace {

// The data length of a file's first IDAT chunk.
uint32_t FirstIdatLength(const std::vector<uint8_t>& f) {
  // Walks the chunks from offset 8, just past the signature, and reads each big-endian length.
  // Each chunk takes 12 + len bytes: 4 of length, 4 of type and 4 of CRC around its data. It
  // returns 0 when no IDAT is found before a chunk header would run past the end.
  for (size_t p = 8; p + 8 <= f.size();) {
    const uint32_t len = uint32_t(f[p]) << 24 | uint32_t(f[p + 1]) << 16 | uint32_t(f[p + 2]) << 8 | f[p + 3];
    if (std::equal(f.begin() + long(p) + 4, f.begin() + long(p) + 8, "IDAT")) return len;
    p += 12 + size_t(len);
  }
  return 0;
}

}  // namespace

// The image data itself is a single row of one RGB pixel. Only the declared width and height
// change.
TEST(CodecPng, HugeDeclaredSizesAreRefusedBeforeAllocating) {
  // 40000 x 40000 = 1,600,000,000 pixels, over the limit of 268,435,456 named in the message.
  // 16000 x 16000 = 256,000,000 passes the pixel limit, but RGB 8 rows of 48,000 sample bytes each
  // cannot come from the few compressed bytes present.
  struct Case {
    const char* name;
    uint32_t w, h;
    const char* reason;  // "": the image data bound, with the file's IDAT length
  } cases[] = {
      {"more pixels than any image read", 40000, 40000, "image size 40000 x 40000 exceeds the limit of 268435456 pixels"},
      // Within the pixel limit, but a few bytes cannot inflate to 750 MB.
      {"more data than the image data can hold", 16000, 16000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPngSpec s = Image(2, 8, 1, {{1, 2, 3}});
    s.width = c.w;
    s.height = c.h;
    const std::vector<uint8_t> f = MakePng(s);
    TLoaded l = Load(f);
    EXPECT_FALSE(l.ok);
    // The second message quotes the real IDAT length, read back from the encoded file, because the
    // builder's compressed size is not fixed here.
    EXPECT_EQ(l.error(), *c.reason ? std::string(c.reason)
                                   : "PNG image data of " + std::to_string(FirstIdatLength(f)) +
                                         " bytes cannot hold an image of 16000 x 16000");
    EXPECT_TRUE(l.bmp().IsEmpty()) << "nothing was allocated";
  }
}

// The image is bounded by the image data the file holds, not by the file's size: 64 bytes of
// IDAT beside 70 KB of other chunks or trailing bytes cannot be a 16384 x 16384 interlaced RGBA
// image (1 GB of samples), whatever else the file carries. The load fails before the bitmap, its
// alpha channel or any buffer is allocated.
TEST(CodecPng, ImageBoundedByItsImageData) {
  // The IHDR is built by hand: 16384 x 16384, depth 8, colour type 6 (RGBA), compression 0, filter
  // 0, interlace 1.
  std::vector<uint8_t> ihdr;
  PutBE32(ihdr, 16384);
  PutBE32(ihdr, 16384);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 1});
  // Two zlib header bytes padded with zeros to 64 bytes of IDAT data.
  std::vector<uint8_t> idat = {0x78, 0x9C};
  idat.resize(64, 0);
  // 70,000 filler bytes make the whole file larger than 70 KB, which the assert below checks.
  const std::vector<uint8_t> filler(70000, 0x5A);
  enum TWhere { kChunkBefore, kChunkAfter, kTrailingBytes, kSplitIdat };
  const struct {
    const char* name;
    TWhere where;
  } cases[] = {{"private chunk before the image data", kChunkBefore},
               {"private chunk after the image data", kChunkAfter},
               {"bytes after the end chunk", kTrailingBytes},
               {"image data split in two, a chunk between", kSplitIdat}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The eight-byte PNG signature.
    std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    auto add = [&f](const std::vector<uint8_t>& v) { f.insert(f.end(), v.begin(), v.end()); };
    add(Chunk("IHDR", ihdr));
    // "prIv" follows PNG chunk naming: lower-case first letter for ancillary, lower-case second
    // letter for private, so a reader may skip it.
    if (c.where == kChunkBefore) add(Chunk("prIv", filler));
    if (c.where == kSplitIdat) {
      // The 64 bytes are split 32 and 32 around the private chunk. The expected message counts
      // only the first 32.
      add(Chunk("IDAT", std::vector<uint8_t>(idat.begin(), idat.begin() + 32)));
      add(Chunk("prIv", filler));
      add(Chunk("IDAT", std::vector<uint8_t>(idat.begin() + 32, idat.end())));
    } else {
      add(Chunk("IDAT", idat));
    }
    if (c.where == kChunkAfter) add(Chunk("prIv", filler));
    add(Chunk("IEND", {}));
    if (c.where == kTrailingBytes) add(filler);
    ASSERT_GT(f.size(), 70000u);
    TLoaded l = Load(f);
    EXPECT_FALSE(l.ok);
    // Image data past another chunk is not read as image data: only the first 32 bytes count.
    EXPECT_EQ(l.error(), std::string("PNG image data of ") + (c.where == kSplitIdat ? "32" : "64") +
                             " bytes cannot hold an image of 16384 x 16384");
    EXPECT_TRUE(l.bmp().IsEmpty()) << "nothing was allocated";
    EXPECT_FALSE(l.bmp().HasAlphaChannel());
  }
  // The bound counts every IDAT chunk of the image data: the same image split into many small
  // chunks loads.
  TPngSpec split = Image(6, 8, 40, std::vector<std::vector<unsigned>>(30, std::vector<unsigned>(160, 77)));
  split.interlace = 1;
  // The image data is cut into many small IDAT chunks. The load must still succeed, down to the
  // last pixel.
  split.idatPiece = 3;
  TLoaded l = Load(MakePng(split));
  ASSERT_TRUE(l.ok) << l.error();
  EXPECT_EQ(l.bmp().Pixels(39, 29), CreateRGB(77, 77, 77));
  EXPECT_EQ(l.alpha(39, 29), 77);
}

// The pixel limit is the global settings' MaxImagePixels.
TEST(CodecPng, PixelLimitComesFromTheGlobalSettings) {
  // 100 x 60 = 6000 pixels of grey 8.
  const std::vector<uint8_t> f = MakePng(Image(0, 8, 100, std::vector<std::vector<unsigned>>(60, std::vector<unsigned>(100, 9))));
  {
    // A limit of 5999 is one short and must fail. This limit's block ends before the limit of 6000
    // is set. The limit is inclusive: exactly 6000 pixels loads.
    test::TScopedPixelLimit limit(5999);
    TLoaded l = Load(f);
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.error(), "image size 100 x 60 exceeds the limit of 5999 pixels");
    EXPECT_TRUE(l.bmp().IsEmpty());
  }
  test::TScopedPixelLimit limit(6000);
  TLoaded l = Load(f);
  EXPECT_TRUE(l.ok) << l.error();
}

// A stream that fails part of the way through ends the read as a short file does; nothing is
// thrown out of the reader.
TEST(CodecPng, FailingStreamEndsTheReadWithAReason) {
  // A 20 x 20 RGBA interlaced image.
  TPngSpec s = Image(6, 8, 20, std::vector<std::vector<unsigned>>(20, std::vector<unsigned>(80, 3)));
  s.interlace = 1;
  const std::vector<uint8_t> f = MakePng(s);
  // Failure points: byte 10, inside the IHDR length and type; byte 40, past the 33-byte signature
  // and IHDR; and 30 bytes before the end, inside the image data.
  for (int64_t failAt : {int64_t(10), int64_t(40), int64_t(f.size()) - 30}) {
    SCOPED_TRACE(failAt);
    test::TFailingStream stream(f, failAt);
    TVXBitmap bitmap;
    TIOParams params;
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    // VXReadPNG is called directly with its own bitmap, parameters and progress record. A failure
    // shows only through the aborting flag reached via the pointer and through AbortReason.
    EXPECT_NO_THROW(VXReadPNG(stream, bitmap, params, progress, false));
    EXPECT_TRUE(aborting);
    EXPECT_EQ(progress.AbortReason, "PNG error: unexpected end of the file");
  }
}

TEST(CodecPng, TextBombsAreBounded) {
  // Many compressed texts of 1 MB each, a few kilobytes in the file: libpng keeps a bounded
  // number of them in bounded memory, and the image loads.
  const std::vector<uint8_t> bomb = TextData("bomb", std::string(size_t(1) << 20, 'x'), true);
  TPngSpec s = Image(2, 8, 1, {{1, 2, 3}});
  for (int i = 0; i < 300; ++i) s.beforeIDAT.push_back({"zTXt", bomb});
  TLoaded l = Load(MakePng(s));
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.bmp().Pixels(0, 0), CreateRGB(1, 2, 3));
  size_t total = 0;
  for (const std::string& t : l.params().PNG_TextValues()) total += t.size();
  EXPECT_LT(l.params().PNG_TextKeys().size(), 128u);
  EXPECT_LE(total, size_t(64) << 20);
}

// The iCCP chunk: a profile libpng accepts becomes the input colour profile; one it rejects
// (a length its data does not have, a cut or unknown compression, colours of another kind than
// the image's, more than the 8 MB an ancillary chunk may inflate to) is left out and the image
// still loads.
TEST(CodecPng, ColourProfilesLibpngRejectsAreLeftOut) {
  // The second MakeIccProfile call builds a grey profile, which does not fit this RGB image.
  const std::vector<uint8_t> rgb = MakeIccProfile("RGB"), grey = MakeIccProfile("Grey", true);
  std::vector<uint8_t> longer = rgb;  // declares 64 KB
  // The first four bytes of an ICC profile are its big-endian size. Setting byte 1 to 1 declares
  // at least 65,536 bytes, more than the profile holds.
  longer[1] = 1;
  std::vector<uint8_t> huge = rgb;  // 16 MB, mostly zeros after the tags, and says so
  huge.resize(size_t(16) << 20);
  // Size 0x01000000 = 16 MiB, matching the resize, so this profile's declared size is honest.
  huge[0] = 1, huge[1] = 0, huge[2] = 0, huge[3] = 0;
  // iCCP data is the profile name "p", a zero separator, the compression method byte, then the
  // deflated profile with its last `cut` bytes removed.
  auto iccp = [](const std::vector<uint8_t>& profile, uint8_t method, size_t cut) {
    std::vector<uint8_t> d = {'p', 0, method};
    std::vector<uint8_t> z = Deflate(profile);
    z.resize(z.size() - cut);
    d.insert(d.end(), z.begin(), z.end());
    return d;
  };
  struct TCase {
    const char* name;
    std::vector<uint8_t> chunk;
    bool kept;
  };
  const TCase cases[] = {
      {"a profile", iccp(rgb, 0, 0), true},
      {"longer than its data", iccp(longer, 0, 0), false},
      {"cut short", iccp(rgb, 0, 20), false},
      {"unknown compression", iccp(rgb, 1, 0), false},
      {"grey colours", iccp(grey, 0, 0), false},
      {"16 MB", iccp(huge, 0, 0), false},
  };
  for (const TCase& c : cases) {
    TPngSpec s = Image(2, 8, 1, {{1, 2, 3}});
    // The assignment replaces any earlier chunks, so iCCP is the only chunk before the image data.
    s.beforeIDAT = {{"iCCP", c.chunk}};
    TLoaded l = Load(MakePng(s));
    ASSERT_TRUE(l.ok) << c.name << ": " << l.error();
    EXPECT_EQ(l.bmp().Pixels(0, 0), CreateRGB(1, 2, 3)) << c.name;
    EXPECT_EQ(l.params().HasInputICCProfile(), c.kept) << c.name;
    if (c.kept) {
      // A kept profile must be the original bytes, unchanged.
      EXPECT_EQ(l.params().InputICCProfile()->Raw(), rgb) << c.name;
    }
  }
}

// ---- progress, icons, loading by name, the command-line tool ----------------------------------

TEST(CodecPng, ProgressCountsEveryPass) {
  // Runs without and then with interlacing, so the interlaced passes count toward progress too.
  for (uint8_t interlace : {0, 1}) {
    SCOPED_TRACE(int(interlace));
    // 40 rows of three RGB pixels (9 samples each), enough rows for many percent steps.
    std::vector<std::vector<unsigned>> rows(40, std::vector<unsigned>(9, 7));
    TPngSpec s = Image(2, 8, 3, rows);
    s.interlace = interlace;
    const auto f = MakePng(s);
    TVantrixIO io;
    std::vector<int> seen;
    // Every percentage reported during the load is recorded.
    io.OnProgress = [&](TVXObject*, int per) { seen.push_back(per); };
    ASSERT_TRUE(io.LoadFromBuffer(f.data(), int64_t(f.size()), fftPNG));
    ASSERT_GE(seen.size(), 3u);
    // The reader's own reports rise strictly to 100; the load's end adds one more 100.
    for (size_t i = 1; i + 1 < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]) << i;
    EXPECT_EQ(seen[seen.size() - 2], 100);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_GE(seen.size(), interlace ? 30u : 25u) << "one report per percent the rows reach";
  }
}

// An ICO entry holding a 2 x 1 RGBA PNG: red with alpha 10, then opaque blue.
TEST(CodecPng, IconHoldingAPngImage) {
  TIcoSpec ico;
  ico.width = 2;
  ico.height = 1;
  ico.png = MakePng(Image(6, 8, 2, {{255, 0, 0, 10, 0, 0, 255, 255}}));
  TVantrixIO io;
  const auto f = MakeIco(ico);
  ASSERT_TRUE(io.LoadFromBuffer(f.data(), int64_t(f.size()), fftICO));
  EXPECT_EQ(io.Params().ICO_Format(), vxifPNG);
  TVXBitmap& b = *io.VXBitmap();
  EXPECT_EQ(b.Pixels(0, 0), kRed);
  EXPECT_EQ(b.Pixels(1, 0), kBlue);
  ASSERT_TRUE(b.HasAlphaChannel());
  EXPECT_EQ(b.AlphaChannel()->Pixels_vx8(0, 0), 10);
}

namespace {

// A scratch folder removed with the object.
struct TTempDir {
  // The process id keeps the folders of test processes running at once apart.
  fs::path path = fs::temp_directory_path() / ("vx_png_test_" + std::to_string(getpid()));
  TTempDir() { fs::create_directories(path); }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~TTempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

void WriteFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
  // The temporary stream is flushed and closed at the end of this statement, before the caller
  // reads the file.
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

// The same PNG bytes are saved under .png and .bmp. Both loads must detect PNG from the content
// and record the full path as the file name.
TEST(CodecPng, LoadByNameFindsPngUnderAnotherExtension) {
  TTempDir dir;
  const auto f = MakePng(Image(2, 8, 1, {{9, 8, 7}}));
  WriteFile(dir.path / "a.png", f);
  WriteFile(dir.path / "b.bmp", f);
  for (const char* name : {"a.png", "b.bmp"}) {
    SCOPED_TRACE(name);
    TVantrixIO io;
    ASSERT_TRUE(io.LoadFromFile((dir.path / name).string(), true));
    EXPECT_EQ(io.Params().FileType(), fftPNG);
    EXPECT_EQ(io.Params().FileName(), (dir.path / name).string());
    EXPECT_EQ(io.VXBitmap()->Pixels(0, 0), CreateRGB(9, 8, 7));
  }
}

TEST(CodecPng, CommandLineDumpReadsPng) {
  TTempDir dir;
  WriteFile(dir.path / "in.png", MakePng(Image(6, 8, 2, {{1, 2, 3, 4, 5, 6, 7, 8}})));
  // The tool is looked for two folders up from the running test binary, in tools, through the
  // Linux /proc/self/exe link. The test is skipped when the tool is absent.
  const fs::path tool = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / "vantrix";
  if (!fs::exists(tool)) GTEST_SKIP() << "vantrix tool not built at " << tool;
  // Paths are single-quoted for the shell, and the tool's error output is thrown away.
  const std::string cmd = "'" + tool.string() + "' dump '" + (dir.path / "in.png").string() + "' '" +
                          (dir.path / "out.pam").string() + "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(dir.path / "out.pam", std::ios::binary);
  const std::string pam((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(pam.find("WIDTH 2\n"), std::string::npos);
  EXPECT_NE(pam.find("TUPLTYPE RGB_ALPHA\n"), std::string::npos);
  // The pixel data starts right after "ENDHDR\n", which is 7 bytes long. It must be the eight RGBA
  // bytes of the two pixels, unchanged.
  const size_t data = pam.find("ENDHDR\n");
  ASSERT_NE(data, std::string::npos);
  EXPECT_EQ(pam.substr(data + 7), std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
}
