// The PBM/PGM/PPM and WBMP readers, on files built in the test, loaded through the IO component.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/stream.h"
#include "io/vantrix_io.h"
#include "settings/global_settings.h"
#include "tests/codecs/codec_test_util.h"

using namespace vx;
namespace fs = std::filesystem;

namespace {

using test::TLoaded;
using TBytes = std::vector<uint8_t>;
using TRgb = std::array<int, 3>;  // red, green, blue

// Copies the string's characters byte for byte, so a text header can be written as a literal and
// joined to a binary raster with the operator below.
TBytes Text(const std::string& s) { return TBytes(s.begin(), s.end()); }
// Takes the left side by value and appends the right to it, so a chain such as Text(header) +
// raster builds one file without changing either argument.
TBytes operator+(TBytes a, const TBytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// Writes each value as two bytes, high byte first, as binary rasters with a maximum above 255
// store their samples. For example, 256 gives 0x01 0x00 and 0x1234 gives 0x12 0x34. Bits above the
// low 16 are dropped by the uint8_t casts.
TBytes Be16(std::initializer_list<unsigned> v) {
  TBytes b;
  for (unsigned x : v) {
    b.push_back(uint8_t(x >> 8));
    b.push_back(uint8_t(x));
  }
  return b;
}

// Reads the pixel through the bitmap's generic Pixels accessor, whatever the loaded format, and
// returns it as ints so it compares directly with the TRgb expectations below.
TRgb Rgb(TLoaded& l, int x, int y) {
  const TRGB c = l.bmp().Pixels(x, y);
  return {c.r, c.g, c.b};
}
constexpr TRgb kWhite{255, 255, 255}, kBlack{0, 0, 0};
TRgb Grey(int v) { return {v, v, v}; }

// Loads the bytes as fftPXM. With native set, 16-bit files come back as vx16g or vx48RGB rather
// than vx24RGB, as the NativeSixteenBitFormats test checks.
TLoaded Pxm(const TBytes& f, bool native = false) { return test::LoadAs(f, fftPXM, native); }
TLoaded Wbmp(const TBytes& f) { return test::LoadAs(f, fftWBMP); }

// A scratch folder for files loaded by name, removed with the object.
struct TTempDir {
  // The process id in the name keeps test processes that run at the same time from sharing, and
  // then deleting, one folder.
  fs::path dir = fs::temp_directory_path() / ("vx_pnm_test_" + std::to_string(getpid()));
  TTempDir() { fs::create_directories(dir); }
  // Uses the error_code overload, so a folder that cannot be removed does not throw from the
  // destructor.
  ~TTempDir() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // The ofstream is a temporary, so it is flushed and closed at the end of the statement. The file
  // is complete before its path is returned and loaded.
  std::string Write(const std::string& name, const TBytes& data) const {
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return p.string();
  }
};

}  // namespace

// ---- the six types ----------------------------------------------------------------------------

TEST(CodecPnm, DecodesEveryType) {
  struct Pixel {
    int x, y;
    TRgb rgb;
  };
  // For example, the P2 65535 case maps 32768 to 32768 / 65535 x 255 = 127.5, truncated to 127.
  // The P3 maximum-15 case maps 7 to 7 / 15 x 255 = 119, and maps 30, which is above the maximum,
  // to 255. Plain files report 8 bits whatever their maximum; only a binary maximum of 256 or more
  // reports 16.
  struct Case {
    const char* name;
    TBytes file;
    TVXPixelFormat format;
    int width, height, bits, samples;
    std::vector<Pixel> pixels;
  } cases[] = {
      {"P1: 0 is white, 1 black", Text("P1\n3 2\n0 1 0\n1 0 1\n"), vx1g, 3, 2, 1, 1,
       {{0, 0, kWhite}, {1, 0, kBlack}, {2, 0, kWhite}, {0, 1, kBlack}, {1, 1, kWhite}, {2, 1, kBlack}}},
      {"P1: any other byte is skipped", Text("P1 3 1\n0a1\xff" "0"), vx1g, 3, 1, 1, 1,
       {{0, 0, kWhite}, {1, 0, kBlack}, {2, 0, kWhite}}},
      {"P4: 10 wide reads 2 bytes a row, a stored 1 is black", Text("P4\n10 2\n") + TBytes{0x40, 0x40, 0xFF, 0xC0},
       vx1g, 10, 2, 1, 1, {{0, 0, kWhite}, {1, 0, kBlack}, {8, 0, kWhite}, {9, 0, kBlack}, {0, 1, kBlack}, {9, 1, kBlack}}},
      {"P2: 65535 is the maximum", Text("P2 3 1 65535\n65535 32768 0"), vx24RGB, 3, 1, 8, 1,
       {{0, 0, Grey(255)}, {1, 0, Grey(127)}, {2, 0, Grey(0)}}},
      {"P2: a token that is not a number reads 0", Text("P2 3 1 255\n10 x 20\n"), vx24RGB, 3, 1, 8, 1,
       {{0, 0, Grey(10)}, {1, 0, Grey(0)}, {2, 0, Grey(20)}}},
      {"P2: a sample above the maximum counts as the maximum", Text("P2 2 1 15\n200 99999999999999"), vx24RGB, 2, 1, 8,
       1, {{0, 0, Grey(255)}, {1, 0, Grey(255)}}},
      {"P3: red, green, blue tokens", Text("P3\r\n2 1\r\n255\r\n255 0 10  1 2 3\r\n"), vx24RGB, 2, 1, 8, 3,
       {{0, 0, {255, 0, 10}}, {1, 0, {1, 2, 3}}}},
      {"P3: scaled by the maximum", Text("P3 1 1 15 30 15 7"), vx24RGB, 1, 1, 8, 3, {{0, 0, {255, 255, 119}}}},
      {"P5: maximum 15 maps 15 to 255 and 7 to 119", Text("P5 4 1 15\n") + TBytes{15, 7, 200, 0}, vx24RGB, 4, 1, 8, 1,
       {{0, 0, Grey(255)}, {1, 0, Grey(119)}, {2, 0, Grey(255)}, {3, 0, Grey(0)}}},
      {"P5: maximum 255 is copied", Text("P5 4 1 255\n") + TBytes{0, 1, 128, 255}, vx24RGB, 4, 1, 8, 1,
       {{0, 0, Grey(0)}, {1, 0, Grey(1)}, {2, 0, Grey(128)}, {3, 0, Grey(255)}}},
      {"P5: maximum 256 reads two bytes a sample", Text("P5 2 1 256\n") + Be16({256, 128}), vx24RGB, 2, 1, 16, 1,
       {{0, 0, Grey(255)}, {1, 0, Grey(127)}}},
      {"P5: 16-bit samples above the maximum count as the maximum", Text("P5 1 1 1000\n") + Be16({65535}), vx24RGB, 1, 1,
       16, 1, {{0, 0, Grey(255)}}},
      {"P6: maximum 100 keeps the samples", Text("P6 2 1 100\n") + TBytes{100, 50, 0, 200, 1, 2}, vx24RGB, 2, 1, 8, 3,
       {{0, 0, {100, 50, 0}}, {1, 0, {200, 1, 2}}}},
      {"P6: 16-bit samples keep their high byte", Text("P6 1 1 65535\n") + Be16({0x1234, 0x5678, 0x9ABC}), vx24RGB, 1,
       1, 16, 3, {{0, 0, {0x12, 0x56, 0x9A}}}},
      {"comments anywhere in the header", Text("#a\nP5 #b\n1 #c\n1\n#d\n255\n") + TBytes{77}, vx24RGB, 1, 1, 8, 1,
       {{0, 0, Grey(77)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLoaded l = Pxm(c.file);
    // An ASSERT inside the loop returns from the whole test, so a case that fails to load also
    // skips every case after it.
    ASSERT_TRUE(l.ok) << l.io->LoadError();
    // Asserted rather than expected, because the pixel checks below mean nothing for a different
    // format.
    ASSERT_EQ(l.bmp().PixelFormat(), c.format);
    EXPECT_EQ(l.bmp().Width(), c.width);
    EXPECT_EQ(l.bmp().Height(), c.height);
    EXPECT_EQ(l.params().BitsPerSample(), c.bits);
    EXPECT_EQ(l.params().SamplesPerPixel(), c.samples);
    for (const Pixel& p : c.pixels) EXPECT_EQ(Rgb(l, p.x, p.y), p.rgb) << p.x << ", " << p.y;
  }
}

// In native mode, grey is scaled and colour is not. For example, 500 with maximum 1000 gives 500 /
// 1000 x 65535 = 32767.5, truncated to 32767, while the colour sample 2000 stays 2000 even though
// the maximum is 1000.
TEST(CodecPnm, NativeSixteenBitFormats) {
  // Grey: scaled to 0 .. 65535 (v / m x 65535, truncated; above the maximum counts as it).
  TLoaded g = Pxm(Text("P5 3 1 1000\n") + Be16({1000, 500, 2000}), true);
  ASSERT_TRUE(g.ok) << g.io->LoadError();
  ASSERT_EQ(g.bmp().PixelFormat(), vx16g);
  EXPECT_EQ(g.bmp().Pixels_vx16g(0, 0), 65535);
  EXPECT_EQ(g.bmp().Pixels_vx16g(1, 0), 32767);
  EXPECT_EQ(g.bmp().Pixels_vx16g(2, 0), 65535);
  // Colour: the samples as stored, red, green, blue, not scaled.
  TLoaded c = Pxm(Text("P6 2 1 1000\n") + Be16({0x1234, 0x5678, 0x9ABC, 2000, 1, 0}), true);
  ASSERT_TRUE(c.ok) << c.io->LoadError();
  ASSERT_EQ(c.bmp().PixelFormat(), vx48RGB);
  EXPECT_EQ(c.bmp().Pixels_vx48RGB(0, 0), (TRGB48{0x1234, 0x5678, 0x9ABC}));
  EXPECT_EQ(c.bmp().Pixels_vx48RGB(1, 0), (TRGB48{2000, 1, 0}));
  // Eight-bit files stay vx24RGB in native mode.
  TLoaded e = Pxm(Text("P5 1 1 255\n") + TBytes{9}, true);
  // Only success is asserted here; the format check is an EXPECT, since no pixels are read after
  // it.
  ASSERT_TRUE(e.ok);
  EXPECT_EQ(e.bmp().PixelFormat(), vx24RGB);
}

// Widths 1 to 40 are added below, so each small width is covered, next to the widths around 64 and
// 128.
TEST(CodecPnm, BinaryRowsOfEveryWidth) {
  // Rows long and short enough for every vector width and the per-pixel parts of the row
  // kernels, with and without row padding; several rows, read in runs or one by one, so that
  // each must land in its own bitmap row.
  std::vector<int> widths{63, 64, 65, 100, 128, 129, 200, 1000};
  for (int w = 1; w <= 40; ++w) widths.push_back(w);
  for (int w : widths) {
    SCOPED_TRACE(w);
    // At width 1000 a colour row is 3000 bytes, and 100 rows make 300000 bytes. Narrower widths
    // use 3 rows.
    const int h = w >= 1000 ? 100 : 3;  // 100 rows of 3000 bytes: more than one run
    // The sample is i x 37 + w, kept to its low 8 bits. It differs from one neighbouring byte to
    // the next and between widths, so a row written to the wrong place or shifted by a byte shows
    // up as a mismatch.
    auto sample = [&](int i) { return uint8_t(i * 37 + w); };
    const std::string size = std::to_string(w) + " " + std::to_string(h);
    TBytes colour = Text("P6 " + size + " 255\n"), grey = Text("P5 " + size + " 255\n");
    // The rasters hold exactly w x h x 3 and w x h bytes, with no padding between rows.
    for (int i = 0; i < w * h * 3; ++i) colour.push_back(sample(i));
    for (int i = 0; i < w * h; ++i) grey.push_back(sample(i));
    TLoaded c = Pxm(colour), g = Pxm(grey);
    ASSERT_TRUE(c.ok && g.ok);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // i is the pixel's index in file order; colour pixel i holds samples 3i, 3i + 1 and 3i +
        // 2.
        const int i = y * w + x;
        ASSERT_EQ(Rgb(c, x, y), (TRgb{sample(3 * i), sample(3 * i + 1), sample(3 * i + 2)})) << x << ", " << y;
        ASSERT_EQ(Rgb(g, x, y), Grey(sample(i))) << x << ", " << y;
      }
  }
}

// ---- header, parameters, progress -------------------------------------------------------------

TEST(CodecPnm, CommentsAreKeptTrimmedInFileOrder) {
  // The four comments test the trimming. "#" alone gives an empty comment, and "#\tsecond \x01\r"
  // loses its tab, trailing blank, control byte and carriage return. A comment may also follow a
  // number on the same header line.
  TLoaded l = Pxm(Text("P2\n# created by scanner\n#\n1 1 #\tsecond \x01\r\n# third\n255\n5"));
  ASSERT_TRUE(l.ok) << l.io->LoadError();
  EXPECT_EQ(l.params().PXM_Comments(), (TVXStringList{"created by scanner", "", "second", "third"}));
  EXPECT_EQ(Rgb(l, 0, 0), Grey(5));
}

TEST(CodecPnm, EndlessCommentsAreBounded) {
  std::string header = "P5 1 1 255\n";
  // Each comment is inserted at the front, so the 100000-character comment (i == 0) ends up last,
  // just before "P5". The 2999 comments of one character come ahead of it.
  for (int i = 0; i < 3000; ++i) header.insert(0, "#" + std::string(i == 0 ? 100000 : 1, 'c') + "\n");
  TLoaded l = Pxm(Text(header) + TBytes{1});
  ASSERT_TRUE(l.ok) << l.io->LoadError();
  // Only the bounds are checked: fewer comments than written are kept, and the first kept one is
  // shorter than the long comment.
  EXPECT_LT(l.params().PXM_Comments().size(), 3000u);
  EXPECT_LT(l.params().PXM_Comments().front().size(), 100000u);
}

TEST(CodecPnm, FillsTheCommonParameters) {
  TVXVantrixGlobalSettings& g = VXGlobalSettings();
  // The old defaults are saved because the global settings are shared with every other test in the
  // process.
  const int32_t dx = g.DefaultDPIX(), dy = g.DefaultDPIY();
  g.SetDefaultDPIX(123);
  g.SetDefaultDPIY(45);
  // 18 bytes = 3 x 2 pixels x 3 samples.
  TLoaded l = Pxm(Text("P6 3 2 255\n") + TBytes(18, 7));
  // Restored before the ASSERT below, so a failed load cannot leave the changed defaults in place
  // for later tests.
  g.SetDefaultDPIX(dx);
  g.SetDefaultDPIY(dy);
  ASSERT_TRUE(l.ok) << l.io->LoadError();
  const TIOParams& p = l.params();
  EXPECT_EQ(p.Width(), 3);
  EXPECT_EQ(p.Height(), 2);
  EXPECT_EQ(p.OriginalWidth(), 3);
  EXPECT_EQ(p.OriginalHeight(), 2);
  // PNM headers hold no resolution, so the reader reports the global defaults set above.
  EXPECT_EQ(p.DpiX(), 123);
  EXPECT_EQ(p.DpiY(), 45);
  EXPECT_EQ(p.ImageCount(), 1);
  EXPECT_EQ(p.FileType(), fftPXM);
}

// Neither buffer holds a raster, and the second declares 10^12 pixels, which a full load refuses
// with "exceeds the limit". Reading the parameters only succeeds for both and leaves the bitmap
// empty.
TEST(CodecPnm, PreviewFillsTheParametersOnly) {
  for (const TBytes& f : {Text("P6 300 200 65535\n"), Text("P4 1000000 1000000\n")}) {
    TVantrixIO io;
    ASSERT_TRUE(io.ParamsFromBuffer(f.data(), int64_t(f.size()), fftPXM)) << io.LoadError();
    EXPECT_TRUE(io.VXBitmap()->IsEmpty());
    EXPECT_GE(io.Params().Width(), 300);
    EXPECT_GE(io.Params().Height(), 200);
    // f[1] is the magic's digit. P6 with maximum 65535 reports 3 samples of 16 bits; P4 reports 1
    // sample of 1 bit.
    EXPECT_EQ(io.Params().SamplesPerPixel(), f[1] == '6' ? 3 : 1);
    EXPECT_EQ(io.Params().BitsPerSample(), f[1] == '6' ? 16 : 1);
  }
}

TEST(CodecPnm, ProgressRisesRowByRowTo100) {
  // Both files have 50 rows of 2 pixels. The P1 raster is 100 '1' characters with no blanks
  // between them, which the plain bit reader accepts.
  for (const TBytes& f : {Text("P5 2 50 255\n") + TBytes(100, 1), Text("P1 2 50\n") + Text(std::string(100, '1'))}) {
    TVantrixIO io;
    std::vector<int> seen;
    io.OnProgress = [&](TVXObject*, int per) { seen.push_back(per); };
    ASSERT_TRUE(io.LoadFromBuffer(f.data(), int64_t(f.size()), fftPXM)) << io.LoadError();
    ASSERT_GE(seen.size(), 49u) << "one report per row (2 percent each)";
    // The last report is left out of the strict rise, so a final 100 that repeats the value before
    // it still passes.
    for (size_t i = 1; i + 1 < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]) << i;
    EXPECT_EQ(seen.back(), 100);
  }
}

// ---- bad files --------------------------------------------------------------------------------

TEST(CodecPnm, BadFilesFailWithAReason) {
  // reason only has to appear somewhere in the load error, not match it whole.
  struct Case {
    const char* name;
    TBytes file;
    const char* reason;
  } cases[] = {
      {"no token at all", Text(" \r\n\t"), "magic number is missing"},
      {"comments only", Text("# nothing here\n#"), "magic number is missing"},
      {"magic P7", Text("P7 3 2 255\n") + TBytes(18, 0), "unknown magic number"},
      {"bit-flipped magic", Text("Q6 1 1 255\n") + TBytes(3, 0), "unknown magic number"},
      {"lower-case magic", Text("p6 1 1 255\n") + TBytes(3, 0), "unknown magic number"},
      {"magic run into the width", Text("P632 358888888632!\n"), "unknown magic number"},
      {"width missing", Text("P6\n"), "image width is missing"},
      {"height missing", Text("P6 3"), "image height is missing"},
      {"width not a number", Text("P6 3x 2 255\n"), "image width is not a number"},
      {"height 0", Text("P5 3 0 255\n"), "image height 0 is invalid"},
      {"maximum missing", Text("P5 1 1"), "maximum sample value is missing"},
      {"maximum not a number", Text("P5 1 1 ff\n") + TBytes{0}, "maximum sample value is not a number"},
      {"P2 maximum 0", Text("P2 1 1 0\n0"), "maximum sample value 0 is invalid"},
      {"P3 maximum 0", Text("P3 1 1 0\n0 0 0"), "maximum sample value 0 is invalid"},
      {"P5 maximum 0", Text("P5 1 1 0\n") + TBytes{0}, "maximum sample value 0 is invalid"},
      {"P6 maximum 0", Text("P6 1 1 0\n") + TBytes{0, 0, 0}, "maximum sample value 0 is invalid"},
      {"binary maximum above 65535", Text("P5 1 1 65536\n") + TBytes{0, 0}, "maximum sample value 65536 exceeds 65535"},
      {"maximum beyond 32 bits", Text("P6 1 1 99999999999999999999\n"),
       "maximum sample value 99999999999999999999 exceeds 65535"},
      {"width beyond 32 bits", Text("P6 99999999999 2 255\n"), "exceeds the limit"},
      {"huge bilevel image in 20 bytes", Text("P4 1000000 1000000\n"), "exceeds the limit"},
      {"large image in a few bytes", Text("P6 10000 10000 255\n") + TBytes(30, 0), "too short"},
      {"binary raster cut short", Text("P6 2 2 255\n") + TBytes(11, 0), "too short"},
      {"16-bit raster cut short", Text("P5 2 1 65535\n") + TBytes(3, 0), "too short"},
      {"plain grey tokens run out", Text("P2 2 2 255\n100 200 300\n"), "ends before the last row"},
      {"plain colour tokens run out", Text("P3 2 1 255\n1 2 3 4 5   "), "ends before the last row"},
      {"plain bits run out", Text("P1 3 2\n0 1 0 1 0"), "ends before the last row"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In "magic run into the width", "P632" is read as one token, so it is not P6. The 10000 x
    // 10000 case fails as "too short" rather than "exceeds the limit", so its size passes the
    // limit check and is refused for the file's length.
    TLoaded l = Pxm(c.file);
    EXPECT_FALSE(l.ok);
    // Every failed load must also leave the IO component's Aborting flag set.
    EXPECT_TRUE(l.io->Aborting());
    EXPECT_NE(l.io->LoadError().find(c.reason), std::string::npos) << l.io->LoadError();
  }
}

// Each file declares a large image with little or no raster. The bitmap still being empty after
// the failure shows the size was refused before pixels were allocated.
TEST(CodecPnm, SizesAreRefusedBeforeAllocating) {
  for (const TBytes& f : {Text("P4 1000000 1000000\n"), Text("P6 10000 10000 255\n") + TBytes(30, 0),
                          Text("P1 16000 16000\n0101")}) {
    TLoaded l = Pxm(f);
    EXPECT_FALSE(l.ok);
    EXPECT_TRUE(l.bmp().IsEmpty()) << "nothing was allocated";
  }
}

// ---- WBMP -------------------------------------------------------------------------------------

TEST(CodecWbmp, RowsGoStraightIntoTheBitmap) {
  // Header: type 0, fixed header 0, width 16, height 2, then two bytes a row. Unlike P4, a stored
  // 1 bit is white in WBMP, so 0xFF gives eight white pixels.
  TLoaded l = Wbmp({0, 0, 16, 2, 0xFF, 0x00, 0x00, 0xFF});
  ASSERT_TRUE(l.ok) << l.io->LoadError();
  ASSERT_EQ(l.bmp().PixelFormat(), vx1g);
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(Rgb(l, x, 0), x < 8 ? kWhite : kBlack) << x;
    EXPECT_EQ(Rgb(l, x, 1), x < 8 ? kBlack : kWhite) << x;
  }
  const TIOParams& p = l.params();
  EXPECT_EQ(p.Width(), 16);
  EXPECT_EQ(p.Height(), 2);
  EXPECT_EQ(p.OriginalWidth(), 16);
  EXPECT_EQ(p.BitsPerSample(), 1);
  EXPECT_EQ(p.SamplesPerPixel(), 1);
  EXPECT_EQ(p.ImageCount(), 1);
  EXPECT_EQ(p.DpiX(), VXGlobalSettings().DefaultDPIX());
}

// WBMP integers carry 7 bits a byte, and a set high bit means another byte follows. 0x81 0x48 is 1
// x 128 + 72 = 200; 0x82 0x2C is 2 x 128 + 44 = 300; 0x81 0x00 is 128; and 0x80 0x80 0x80 0x81 is
// 1.
TEST(CodecWbmp, MultiByteSizes) {
  struct Case {
    const char* name;
    TBytes header;
    int width, height;
  } cases[] = {
      {"200 in two bytes", {0, 0, 0x81, 0x48, 2}, 200, 2},
      {"300: wider than 255 keeps its size", {0, 0, 0x82, 0x2C, 0x81, 0x00}, 300, 128},
      {"at most four bytes an integer", {0, 0, 0x80, 0x80, 0x80, 0x81, 3}, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row takes (width + 7) / 8 bytes, for example 38 bytes at width 300. The fill 0xF0 makes
    // the first four pixels of each byte white and the last four black.
    const TBytes rows(size_t((c.width + 7) / 8 * c.height), 0xF0);
    TLoaded l = Wbmp(c.header + rows);
    ASSERT_TRUE(l.ok) << l.io->LoadError();
    EXPECT_EQ(l.bmp().Width(), c.width);
    EXPECT_EQ(l.bmp().Height(), c.height);
    // The last pixel's colour depends on its place in its byte: x = 299 is bit 3 of its byte, so
    // it is white.
    EXPECT_EQ(Rgb(l, c.width - 1, c.height - 1), (c.width - 1) % 8 < 4 ? kWhite : kBlack);
  }
}

// 0x80 promises another byte that never comes. 0x82 0x00 is type 256. Four bytes of 0xFF 0xFF 0xFF
// 0x7F give 2^28 - 1 for both the width and the height. The cut-short file holds 3 of the 4 raster
// bytes.
TEST(CodecWbmp, BadFilesFailWithAReason) {
  struct Case {
    const char* name;
    TBytes file;
    const char* reason;
  } cases[] = {
      {"empty header", {0x80}, "WBMP header is truncated"},
      {"height missing", {0, 0, 8}, "WBMP header is truncated"},
      {"type 3", {3, 0, 8, 1, 0xFF}, "WBMP type 3 is not supported"},
      {"type 256 (low byte 0)", {0x82, 0x00, 0, 8, 1, 0xFF}, "WBMP type 256 is not supported"},
      {"fixed header 1", {0, 1, 8, 1, 0xFF}, "WBMP fixed header 1 is not supported"},
      {"width 0", {0, 0, 0, 2, 0xFF}, "invalid image size 0 x 2"},
      {"beyond the pixel limit", {0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F}, "exceeds the limit"},
      {"rows cut short", {0, 0, 16, 2, 0xFF, 0x00, 0x00}, "too short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLoaded l = Wbmp(c.file);
    EXPECT_FALSE(l.ok);
    EXPECT_TRUE(l.io->Aborting());
    EXPECT_NE(l.io->LoadError().find(c.reason), std::string::npos) << l.io->LoadError();
    EXPECT_TRUE(l.bmp().IsEmpty());
  }
}

TEST(CodecWbmp, PreviewFillsTheParametersOnly) {
  // 0x83 0x00 is 3 x 128 = 384.
  const TBytes f{0, 0, 0x81, 0x48, 0x83, 0x00};  // 200 x 384, no rows
  TVantrixIO io;
  ASSERT_TRUE(io.ParamsFromBuffer(f.data(), int64_t(f.size()), fftWBMP)) << io.LoadError();
  EXPECT_TRUE(io.VXBitmap()->IsEmpty());
  EXPECT_EQ(io.Params().Width(), 200);
  EXPECT_EQ(io.Params().Height(), 384);
  EXPECT_EQ(io.Params().BitsPerSample(), 1);
}

// ---- through the IO component -----------------------------------------------------------------

TEST(CodecPnm, LoadsByContentAndByExtension) {
  const TBytes ppm = Text("P6 2 1 255\n") + TBytes{10, 20, 30, 40, 50, 60};
  // From a stream, the format found by content.
  {
    // Loaded from a stream with no format given, so the type has to come from the bytes
    // themselves.
    TVXMemoryStream s(ppm.data(), ppm.size());
    TVantrixIO io;
    ASSERT_TRUE(io.LoadFromStream(s)) << io.LoadError();
    EXPECT_EQ(io.Params().FileType(), fftPXM);
    EXPECT_EQ(io.VXBitmap()->Pixels(1, 0), CreateRGB(40, 50, 60));
  }
  // From files, by extension.
  const TTempDir tmp;
  // A 3 x 1 WBMP whose byte 0x40 sets only x = 1, which is white in WBMP, as checked after the
  // stream load below.
  const TBytes wbmp{0, 0, 3, 1, 0x40};
  struct Case {
    const char* name;
    const TBytes* data;
    int32_t type;
  } cases[] = {{"a.ppm", &ppm, fftPXM}, {"b.PGM", &ppm, fftPXM}, {"c.pbm", &ppm, fftPXM},
               {"d.pxm", &ppm, fftPXM}, {"e.wbmp", &wbmp, fftWBMP}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tmp.Write(c.name, *c.data);
    TVantrixIO io;
    ASSERT_TRUE(io.LoadFromFile(path, false)) << io.LoadError();
    EXPECT_EQ(io.Params().FileType(), c.type);
    EXPECT_EQ(io.Params().FileName(), path);
    EXPECT_EQ(io.VXBitmap()->Width(), c.type == fftPXM ? 2 : 3);
  }
  // The per-format loads, and a failure's reason through the component.
  TVantrixIO io;
  // A file named ".bin" still loads, because the per-format call does not rely on the extension.
  EXPECT_TRUE(io.LoadFromFilePXM(tmp.Write("f.bin", ppm))) << io.LoadError();
  TVXMemoryStream ws(wbmp.data(), wbmp.size());
  EXPECT_TRUE(io.LoadFromStreamWBMP(ws)) << io.LoadError();
  EXPECT_EQ(io.VXBitmap()->Pixels(1, 0), CreateRGB(255, 255, 255));
  EXPECT_FALSE(io.LoadFromFile(tmp.Write("bad.ppm", Text("P6 3")), false));
  // Compared whole here: the reason reaches the component's LoadError as the reader's message
  // alone.
  EXPECT_EQ(io.LoadError(), "image height is missing");
}
