// The PCX and DCX readers on files built in the test (tests/codecs/pcx_builder.h), loaded
// through the IO component.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/pcx/pcx_rows.h"
#include "io/vantrix_io.h"
#include "settings/global_settings.h"
#include "tests/codecs/codec_test_util.h"
#include "tests/codecs/pcx_builder.h"

using namespace vx;

namespace {

using test::TLoaded;
using test::TPcxSpec;
using TBytes = std::vector<uint8_t>;
using TRgb = std::array<int, 3>;  // red, green, blue

TRgb Rgb(TLoaded& l, int x, int y) {
  const TRGB c = l.bmp().Pixels(x, y);
  return {c.r, c.g, c.b};
}

TLoaded Pcx(const TBytes& f) { return test::LoadAs(f, fftPCX); }

// Palette entry i of the header palette: (16 i, 100 + i, 255 - 16 i).
TRgb Pal16(int i) { return {16 * i, 100 + i, 255 - 16 * i}; }
void FillPal16(TPcxSpec& s) {
  for (int i = 0; i < 16; ++i) {
    const TRgb c = Pal16(i);
    for (int k = 0; k < 3; ++k) s.palette16[3 * i + k] = uint8_t(c[size_t(k)]);
  }
}
// Entry i of the 256-colour palette: (i, 255 - i, 3 i mod 256).
TRgb Pal256(int i) { return {i, 255 - i, (3 * i) & 255}; }
TBytes Palette256() {
  TBytes p;
  for (int i = 0; i < 256; ++i)
    for (int v : Pal256(i)) p.push_back(uint8_t(v));
  return p;
}

}  // namespace

// ---- layouts ----------------------------------------------------------------------------------

TEST(CodecPcx, DecodesEveryLayoutPlainAndRunLengthCoded) {
  struct Pixel {
    int x, y;
    TRgb rgb;
  };
  struct Case {
    const char* name;
    int width, height, bits, planes;
    TBytes lines;
    int bitsPerSample, samples, colorMapCount;
    std::vector<Pixel> pixels;
  };
  const Case cases[] = {
      // 200 and 255 are coded as runs of one, 7 7 7 as a run of three.
      {"8-bit palette", 3, 2, 8, 1, {1, 200, 255, 7, 7, 7}, 8, 1, 256,
       {{0, 0, Pal256(1)}, {1, 0, Pal256(200)}, {2, 0, Pal256(255)}, {2, 1, Pal256(7)}}},
      {"24-bit in three planes", 2, 1, 8, 3, {10, 20, 30, 40, 50, 60}, 8, 3, 0,
       {{0, 0, {10, 30, 50}}, {1, 0, {20, 40, 60}}}},
      // Plane k gives bit k: pixel 0 has planes 0 and 1 set (3), pixel 1 planes 1 and 3 (10).
      {"16 colours in four 1-bit planes", 2, 1, 1, 4, {0x80, 0xC0, 0x00, 0x40}, 4, 1, 16,
       {{0, 0, Pal16(3)}, {1, 0, Pal16(10)}}},
      {"8 colours in three 1-bit planes", 2, 1, 1, 3, {0x80, 0x40, 0xC0}, 3, 1, 8,
       {{0, 0, Pal16(5)}, {1, 0, Pal16(6)}}},
      {"4 colours in two 1-bit planes", 2, 1, 1, 2, {0x40, 0xC0}, 2, 1, 4, {{0, 0, Pal16(2)}, {1, 0, Pal16(3)}}},
      {"2 bits in one plane", 3, 1, 2, 1, {0x1B}, 2, 1, 4, {{0, 0, Pal16(0)}, {1, 0, Pal16(1)}, {2, 0, Pal16(2)}}},
      {"4 bits in one plane", 3, 1, 4, 1, {0x1F, 0x70}, 4, 1, 16,
       {{0, 0, Pal16(1)}, {1, 0, Pal16(15)}, {2, 0, Pal16(7)}}},
  };
  for (const Case& c : cases) {
    for (int encoding : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + (encoding ? ", RLE" : ", plain"));
      TPcxSpec s;
      s.width = c.width;
      s.height = c.height;
      s.bits = c.bits;
      s.planes = c.planes;
      s.encoding = encoding;
      s.lines = c.lines;
      FillPal16(s);
      if (c.bits == 8 && c.planes == 1) s.palette256 = Palette256();
      TLoaded l = Pcx(test::PcxBuild(s));
      ASSERT_TRUE(l.ok) << l.error();
      EXPECT_EQ(l.bmp().PixelFormat(), vx24RGB);
      EXPECT_EQ(l.bmp().Width(), c.width);
      EXPECT_EQ(l.bmp().Height(), c.height);
      EXPECT_EQ(l.params().BitsPerSample(), c.bitsPerSample);
      EXPECT_EQ(l.params().SamplesPerPixel(), c.samples);
      EXPECT_EQ(l.params().ColorMapCount(), c.colorMapCount);
      EXPECT_EQ(l.params().PCX_Compression(), encoding ? ioPCX_RLE : ioPCX_UNCOMPRESSED);
      for (const Pixel& p : c.pixels) EXPECT_EQ(Rgb(l, p.x, p.y), p.rgb) << "at " << p.x << "," << p.y;
    }
  }
}

TEST(CodecPcx, OneBitOnePlaneKeepsItsBits) {
  TPcxSpec s;
  s.width = 10;
  s.height = 2;
  s.bits = 1;
  s.bytesPerLine = 4;  // wider than the 2 bytes the width needs: the rest is skipped
  s.lines = {0xA5, 0xC0, 0xFF, 0xFF, 0x00, 0x40, 0x00, 0x00};
  TLoaded l = Pcx(test::PcxBuild(s));
  ASSERT_TRUE(l.ok) << l.error();
  ASSERT_EQ(l.bmp().PixelFormat(), vx1g);
  const bool row0[10] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 1};
  for (int x = 0; x < 10; ++x) {
    EXPECT_EQ(l.bmp().Pixels_vx1g(x, 0), row0[x]) << x;
    EXPECT_EQ(l.bmp().Pixels_vx1g(x, 1), x == 9) << x;
  }
  EXPECT_EQ(l.params().BitsPerSample(), 1);
  EXPECT_EQ(l.params().ColorMapCount(), 2);
}

TEST(CodecPcx, OffsetBoundsGiveTheSize) {
  TPcxSpec s;
  s.width = 3;
  s.height = 2;
  s.xmin = 100;
  s.ymin = 7;
  s.bits = 8;
  s.planes = 3;
  s.lines = TBytes(18, 9);
  TLoaded l = Pcx(test::PcxBuild(s));
  ASSERT_TRUE(l.ok) << l.error();
  EXPECT_EQ(l.params().Width(), 3);
  EXPECT_EQ(l.params().Height(), 2);
  EXPECT_EQ(l.params().OriginalWidth(), 3);
}

// A run may reach past its plane line: the rest continues on the next plane's line, and past the
// last plane on the next row.
TEST(CodecPcx, RunsCarryAcrossPlanesAndRows) {
  TPcxSpec s;
  s.width = 2;
  s.height = 2;
  s.bits = 8;
  s.planes = 3;
  TBytes f = test::PcxHeader(s);
  // Row 0: red 7 7, green 7 7, blue 7 9 (a run of five, then a literal); then one run of seven
  // fills row 1 and leaves one byte over, which nothing reads.
  for (uint8_t b : {0xC5, 7, 9, 0xC7, 0x11}) f.push_back(b);
  TLoaded l = Pcx(f);
  ASSERT_TRUE(l.ok) << l.error();
  EXPECT_EQ(Rgb(l, 0, 0), (TRgb{7, 7, 7}));
  EXPECT_EQ(Rgb(l, 1, 0), (TRgb{7, 7, 9}));
  EXPECT_EQ(Rgb(l, 0, 1), (TRgb{17, 17, 17}));
  EXPECT_EQ(Rgb(l, 1, 1), (TRgb{17, 17, 17}));

  // The same across the rows of a 256-colour image: a run of five over rows of three.
  TPcxSpec p;
  p.width = 3;
  p.height = 2;
  TBytes g = test::PcxHeader(p);
  for (uint8_t b : {0xC5, 40, 41}) g.push_back(b);
  g.push_back(12);
  const TBytes pal = Palette256();
  g.insert(g.end(), pal.begin(), pal.end());
  TLoaded m = Pcx(g);
  ASSERT_TRUE(m.ok) << m.error();
  EXPECT_EQ(Rgb(m, 2, 0), Pal256(40));
  EXPECT_EQ(Rgb(m, 1, 1), Pal256(40));
  EXPECT_EQ(Rgb(m, 2, 1), Pal256(41));
}

// Wide 256-colour rows: literal stretches, runs of every length and codes for single bytes of
// 192 and up, in lines one byte longer than the width; coded line by line, and as one sequence
// whose runs cross the rows.
TEST(CodecPcx, WideRowsOfIndexesMatchTheirLines) {
  TPcxSpec s;
  s.width = 301;
  s.height = 5;
  s.bytesPerLine = 302;
  s.palette256 = Palette256();
  uint32_t noise = 12345;
  while (s.lines.size() < size_t(302 * 5)) {
    noise = noise * 1103515245u + 12345u;
    const size_t n = 1 + (noise >> 16) % 70;
    const bool run = (noise >> 8) & 1;
    for (size_t i = 0; i < n && s.lines.size() < size_t(302 * 5); ++i) {
      if (!run) noise = noise * 1103515245u + 12345u;
      s.lines.push_back(uint8_t(noise >> 20));
    }
  }
  TBytes crossing = test::PcxHeader(s);
  test::PcxEncodeLine(s.lines.data(), s.lines.size(), crossing);
  crossing.push_back(12);
  crossing.insert(crossing.end(), s.palette256.begin(), s.palette256.end());
  for (const TBytes& f : {test::PcxBuild(s), crossing}) {
    TLoaded l = Pcx(f);
    ASSERT_TRUE(l.ok) << l.error();
    int wrong = 0;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 301 && wrong < 5; ++x)
        if (Rgb(l, x, y) != Pal256(s.lines[size_t(302 * y + x)])) {
          ++wrong;
          ADD_FAILURE() << "at " << x << "," << y;
        }
  }
}

// Code streams of each mix of kinds, decoded in wide 256-colour rows (one byte longer than the
// width, runs crossing the rows): literals, codes of one byte of any value, runs of 2 to 63 and
// runs of none, against the same stream expanded one code at a time here.
TEST(CodecPcx, CodesOfEveryKindDecodeInWideRows) {
  struct TMix {
    const char* name;
    unsigned literal, one, run, none;  // weights of the kinds of code
  };
  const TMix mixes[] = {{"literals", 1, 0, 0, 0},         {"codes of one", 0, 1, 0, 0},
                        {"runs", 0, 0, 1, 0},             {"literals and codes of one", 3, 1, 0, 0},
                        {"everything", 8, 3, 2, 1},       {"mostly runs of none", 1, 1, 1, 6}};
  uint32_t noise = 4242;
  auto next = [&noise] { return noise = noise * 1103515245u + 12345u, noise >> 8; };
  for (const TMix& mix : mixes)
    for (int width : {130, 257, 1000}) {
      TPcxSpec s;
      s.width = width;
      s.height = 4;
      s.bytesPerLine = width + 1;
      const size_t total = size_t(s.bytesPerLine) * 4;
      TBytes f = test::PcxHeader(s);
      TBytes expected;
      const unsigned sum = mix.literal + mix.one + mix.run + mix.none;
      while (expected.size() < total) {
        unsigned pick = next() % sum;
        const uint8_t value = uint8_t(next());
        if (pick < mix.literal) {
          f.push_back(value % 192);
          expected.push_back(value % 192);
          continue;
        }
        pick -= mix.literal;
        const unsigned count = pick < mix.one ? 1 : pick < mix.one + mix.run ? 2 + next() % 62 : 0;
        f.push_back(uint8_t(0xC0 | count));
        f.push_back(value);
        expected.insert(expected.end(), count, value);
      }
      f.push_back(12);
      const TBytes pal = Palette256();
      f.insert(f.end(), pal.begin(), pal.end());
      TLoaded l = Pcx(f);
      ASSERT_TRUE(l.ok) << mix.name << " " << width << ": " << l.error();
      int wrong = 0;
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < width && wrong < 5; ++x)
          if (Rgb(l, x, y) != Pal256(expected[size_t(s.bytesPerLine * y + x)])) {
            ++wrong;
            ADD_FAILURE() << mix.name << " " << width << " at " << x << "," << y;
          }
    }
}

// The index expansion (the vector path where the processor has one) against the scalar loop and
// the palette itself, on random rows and random palettes: every width from 0 to 200, and rows
// wide enough to be written around the caches at every offset from a 64-byte boundary; indexes
// spread over the whole table, kept to either half of it, and one index alone. The bytes after
// the row stay untouched.
TEST(CodecPcx, IndexExpansionEqualsTheScalarLoop) {
  using pcxdetail::TPcxColors;
  struct TCase {
    const char* name;
    unsigned base, span;  // indexes base + (noise mod span)
  };
  const TCase cases[] = {{"all", 0, 256}, {"lower half", 0, 128}, {"upper half", 128, 128}, {"one", 200, 1}};
  struct TRow {
    size_t width, offset;  // offset: of the row's first byte from a 64-byte boundary
  };
  std::vector<TRow> rows;
  for (size_t width = 0; width <= 200; ++width) rows.push_back({width, width % 64});
  for (size_t offset = 0; offset < 64; ++offset)
    rows.push_back({pcxdetail::kPcxStreamWidth + offset * 7 % 130, offset});
  if (!pcxdetail::PcxHasVectorIndexes()) GTEST_LOG_(INFO) << "no vector path here: the scalar loop against itself";
  uint32_t noise = 777;
  auto next = [&noise] { return noise = noise * 1103515245u + 12345u, noise >> 8; };
  constexpr size_t kGuard = 64;
  for (const TCase& c : cases)
    for (const TRow& row : rows) {
      const size_t width = row.width;
      std::vector<TRGB> palette(256);
      for (TRGB& e : palette) e = TRGB{uint8_t(next()), uint8_t(next()), uint8_t(next())};
      const TPcxColors colors(palette.data());
      std::vector<uint8_t> indexes(width);
      for (uint8_t& i : indexes) i = uint8_t(c.base + next() % c.span);
      // The row inside a buffer of bytes, placed at its offset and followed by the guard.
      std::vector<uint8_t> buffer(3 * (width + kGuard) + 128, 0xA5);
      const size_t skip = (row.offset - reinterpret_cast<uintptr_t>(buffer.data())) & 63;
      TRGB* vec = reinterpret_cast<TRGB*>(buffer.data() + skip);
      std::vector<TRGB> scalar(width + kGuard, TRGB{0xA5, 0xA5, 0xA5});
      pcxdetail::PcxIndexesToRGB(colors, indexes.data(), width, vec);
      pcxdetail::PcxIndexesToRGBScalar(colors, indexes.data(), width, scalar.data());
      ASSERT_TRUE(std::equal(scalar.begin(), scalar.end(), vec)) << c.name << ", width " << width;
      for (size_t x = 0; x < width; ++x) ASSERT_EQ(vec[x], palette[indexes[x]]) << c.name << " " << width << " at " << x;
      ASSERT_TRUE(std::all_of(buffer.begin(), buffer.begin() + ptrdiff_t(skip), [](uint8_t b) { return b == 0xA5; }));
    }
}

TEST(CodecPcx, ResolutionAndVersion) {
  struct Case {
    int dpiX, dpiY, wantX, wantY;
  };
  const int defX = VXGlobalSettings().DefaultDPIX(), defY = VXGlobalSettings().DefaultDPIY();
  for (const Case& c : {Case{72, 96, 72, 96}, Case{72, 0, defX, defY}, Case{0, 150, defX, defY}}) {
    TPcxSpec s;
    s.planes = 3;
    s.version = 3;
    s.dpiX = c.dpiX;
    s.dpiY = c.dpiY;
    s.lines = {1, 2, 3};
    TLoaded l = Pcx(test::PcxBuild(s));
    ASSERT_TRUE(l.ok) << l.error();
    EXPECT_EQ(l.params().DpiX(), c.wantX) << c.dpiX << "," << c.dpiY;
    EXPECT_EQ(l.params().DpiY(), c.wantY) << c.dpiX << "," << c.dpiY;
    EXPECT_EQ(l.params().PCX_Version(), 3);
    EXPECT_EQ(l.params().ImageCount(), 1);
  }
}

TEST(CodecPcx, FileTypeTextSaysWhenUncompressed) {
  TPcxSpec s;
  s.planes = 3;
  s.lines = {1, 2, 3};
  s.encoding = 0;
  TLoaded plain = Pcx(test::PcxBuild(s));
  ASSERT_TRUE(plain.ok) << plain.error();
  EXPECT_NE(plain.params().FileTypeStr().find("Uncompressed"), std::string::npos) << plain.params().FileTypeStr();
  s.encoding = 1;
  TLoaded rle = Pcx(test::PcxBuild(s));
  ASSERT_TRUE(rle.ok) << rle.error();
  EXPECT_EQ(rle.params().FileTypeStr().find("Uncompressed"), std::string::npos) << rle.params().FileTypeStr();
}

TEST(CodecPcx, HeaderOnlyReadTakesThePalette) {
  TPcxSpec s;
  s.width = 5;
  s.height = 4;
  s.lines = TBytes(20, 3);
  s.palette256 = Palette256();
  const TBytes f = test::PcxBuild(s);
  TVantrixIO io;
  ASSERT_TRUE(io.ParamsFromBuffer(f.data(), int64_t(f.size()), fftPCX)) << io.LoadError();
  EXPECT_EQ(io.Params().Width(), 5);
  EXPECT_EQ(io.Params().Height(), 4);
  ASSERT_EQ(io.Params().ColorMapCount(), 256);
  const TRGB c = io.Params().ColorMap()[200];
  EXPECT_EQ((TRgb{c.r, c.g, c.b}), Pal256(200));
}

// ---- bad files --------------------------------------------------------------------------------

TEST(CodecPcx, BrokenFilesFailWithTheirReason) {
  auto rgb = [](int w, int h) {
    TPcxSpec s;
    s.width = w;
    s.height = h;
    s.planes = 3;
    s.lines = TBytes(size_t(3 * w * h), 5);
    return s;
  };
  auto built = [](TPcxSpec s) { return test::PcxBuild(s); };
  auto with = [](TBytes f, size_t at, uint8_t v) {
    f[at] = v;
    return f;
  };
  const TBytes good = built(rgb(4, 3));
  TBytes cut = good;
  cut.resize(cut.size() - 4);
  TPcxSpec narrow = rgb(10, 1);
  narrow.bytesPerLine = 5;
  TPcxSpec huge = rgb(1, 1);
  huge.width = huge.height = 16000;
  huge.lines = TBytes(3 * 16000, 1);  // one row of data
  TPcxSpec twoPlanes8 = rgb(2, 1);
  twoPlanes8.planes = 2;
  twoPlanes8.lines.resize(4);
  TPcxSpec threePlanes4 = rgb(2, 1);
  threePlanes4.bits = 4;
  TPcxSpec shortPalette;
  shortPalette.width = 2;
  shortPalette.lines = {1, 2};
  shortPalette.palette256 = TBytes(100, 0);
  TPcxSpec plainCut = rgb(4, 3);
  plainCut.encoding = 0;
  TBytes plainCutFile = built(plainCut);
  plainCutFile.resize(plainCutFile.size() - 1);
  TBytes flipped = good;  // xmax 0, below xmin 3
  test::PcxPut16(flipped, 4, 3);
  test::PcxPut16(flipped, 8, 0);

  struct Case {
    const char* name;
    TBytes file;
    const char* reason;
  };
  const Case cases[] = {
      {"header cut", TBytes(good.begin(), good.begin() + 100), "the PCX file ends inside its header"},
      {"manufacturer", with(good, 0, 11), "not a PCX file: the manufacturer byte is 11, not 10"},
      {"encoding", with(good, 2, 2), "unsupported PCX encoding 2"},
      {"depth", with(good, 3, 16), "unsupported PCX depth of 16 bits per pixel"},
      {"bounds", flipped, "invalid PCX image bounds 3,0 to 0,2"},
      {"plane lines shorter than the width", built(narrow),
       "PCX plane lines of 5 bytes are too short for a width of 10 pixels"},
      {"8 bits in two planes", built(twoPlanes8), "unsupported PCX layout of 8 bits per pixel in 2 planes"},
      {"4 bits in three planes", built(threePlanes4), "unsupported PCX layout of 4 bits per pixel in 3 planes"},
      {"too short for the 256-colour palette", built(shortPalette),
       "the PCX file is too short to hold its 256-colour palette"},
      {"run-length data cut", cut, "the PCX image data ends at row 2 of 3"},
      {"plain data cut", plainCutFile, "PCX image data of 35 bytes cannot hold an image of 4 x 3"},
      {"size beyond the data", built(huge), "cannot hold an image of 16000 x 16000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLoaded l = Pcx(c.file);
    EXPECT_FALSE(l.ok);
    EXPECT_NE(l.error().find(c.reason), std::string::npos) << l.error();
  }
}

// The rows decoded before the data ended stay in the bitmap.
TEST(CodecPcx, CutDataKeepsTheRowsDecoded) {
  TPcxSpec s;
  s.width = 2;
  s.height = 3;
  s.planes = 3;
  s.lines = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9};
  TBytes f = test::PcxBuild(s);
  f.resize(f.size() - 2);
  TVantrixIO io;
  EXPECT_FALSE(io.LoadFromBuffer(f.data(), int64_t(f.size()), fftPCX));
  const TRGB c = io.VXBitmap()->Pixels(1, 1);
  EXPECT_EQ((TRgb{c.r, c.g, c.b}), (TRgb{4, 5, 6}));
}
