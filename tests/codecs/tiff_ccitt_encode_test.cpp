// The fax encoder: a small picture codes to the bits the fax code tables give (worked out by
// hand below), long runs take the make-up codes of 2560 and the rest; every coding reads back
// through the TIFF reader's fax fetches as the rows it was given, over a table of pictures and
// options (whole strips and strips of one row), with the EOLs aligned exactly when asked; and a
// coded strip wrapped in a TIFF file loads as the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "codecs/codec_test_util.h"
#include "codecs/tiff/tiff_ccitt_encode.h"
#include "codecs/tiff_builder.h"
#include "fuzz/fax_encode_harness.h"
#include "io/file_formats.h"

using namespace vx;
using namespace vxtest;
using TBytes = std::vector<uint8_t>;

namespace {

// Rows of a picture, packed 1 = white, Stride bytes apart; the bits past the width and the
// bytes after each row are random, so that a coder reading them would show.
struct TPicture {
  std::string Name;
  int64_t Width = 0, Height = 0;
  size_t Stride = 0;
  TBytes Rows;

  TPicture(std::string N, int64_t W, int64_t H, std::mt19937& Rng, size_t Extra = 3)
      : Name(std::move(N)), Width(W), Height(H), Stride(size_t((W + 7) / 8) + Extra), Rows(Stride * size_t(H)) {
    for (uint8_t& b : Rows) b = uint8_t(Rng());
    Fill(0, 0, W, H, false);
  }
  void Set(int64_t X, int64_t Y, bool Black) {
    uint8_t& b = Rows[size_t(Y) * Stride + size_t(X >> 3)];
    const uint8_t bit = uint8_t(0x80 >> (X & 7));
    b = uint8_t(Black ? b & ~bit : b | bit);
  }
  void Fill(int64_t X0, int64_t Y0, int64_t X1, int64_t Y1, bool Black) {
    for (int64_t y = std::max<int64_t>(Y0, 0); y < std::min(Y1, Height); ++y)
      for (int64_t x = std::max<int64_t>(X0, 0); x < std::min(X1, Width); ++x) Set(x, y, Black);
  }
  bool Black(int64_t X, int64_t Y) const { return !((Rows[size_t(Y) * Stride + size_t(X >> 3)] << (X & 7)) & 0x80); }
};

// '#' black, '.' white, one string per row.
TPicture FromText(const std::vector<std::string>& Text) {
  std::mt19937 rng(7);
  TPicture p("text", int64_t(Text[0].size()), int64_t(Text.size()), rng, 0);
  for (size_t y = 0; y < Text.size(); ++y)
    for (size_t x = 0; x < Text[y].size(); ++x) p.Set(int64_t(x), int64_t(y), Text[y][x] == '#');
  return p;
}

// Bits written as '0' and '1' (spaces between codes ignored), packed most significant first,
// the last byte filled with 0 bits.
TBytes Pack(const std::string& Bits) {
  TBytes out;
  int n = 0;
  for (char c : Bits) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() = uint8_t(out.back() | 0x80 >> (n % 8));
    ++n;
  }
  return out;
}

TBytes Encode(const TVXFaxEncodeOptions& O, const TPicture& P) {
  TBytes out;
  VXFaxEncode(O, P.Rows.data(), P.Stride, P.Width, P.Height, out);
  return out;
}

TVXFaxEncodeOptions Options(TVXFaxCoding C, int K = 4, bool Align = false) {
  TVXFaxEncodeOptions o{C};
  o.K = K;
  o.ByteAlignEOL = Align;
  return o;
}

constexpr TVXFaxCoding kMH = TVXFaxCoding::ModifiedHuffman, kG31 = TVXFaxCoding::Group3_1D,
                       kG32 = TVXFaxCoding::Group3_2D, kG4 = TVXFaxCoding::Group4;

// Four rows of 8 whose two-dimensional coding takes every kind of mode:
//   row 0 against the white row above: horizontal (001, white 2 = 0111, black 2 = 11), then V0 (1)
//   row 1 against row 0: VR1 (011) twice, V0
//   row 2 against row 1: VL1 (010) twice, V0
//   row 3 against row 2: pass (0001), V0
// One-dimensionally the rows are white 2, black 2, white 4 (0111 11 1011); white 3, black 2,
// white 3 (1000 11 1000); as row 0; white 8 (10011). EOL is 000000000001.
const std::vector<std::string> kModes = {"..##....", "...##...", "..##....", "........"};

TEST(FaxEncode, SmallPictureGivesTheCodeTablesBits) {
  struct TCase {
    const char* Name;
    TVXFaxEncodeOptions O;
    const char* Bits;
  } cases[] = {
      {"modified Huffman: each row padded to a byte", Options(kMH),
       "0111 11 1011 000000  1000 11 1000 000000  0111 11 1011 000000  10011 000"},
      {"Group 3 1-D", Options(kG31),
       "000000000001 0111 11 1011  000000000001 1000 11 1000  000000000001 0111 11 1011  000000000001 10011"},
      {"Group 3 1-D, EOLs ending on a byte", Options(kG31, 4, true),
       "0000 000000000001 0111 11 1011  00 000000000001 1000 11 1000  00 000000000001 0111 11 1011"
       "  00 000000000001 10011"},
      {"Group 3 2-D, K = 4", Options(kG32, 4),
       "000000000001 1 0111 11 1011  000000000001 0 011 011 1  000000000001 0 010 010 1  000000000001 0 0001 1"},
      {"Group 3 2-D, K = 2", Options(kG32, 2),
       "000000000001 1 0111 11 1011  000000000001 0 011 011 1  000000000001 1 0111 11 1011  000000000001 0 0001 1"},
      {"Group 3 2-D, K = 1: every row 1-D", Options(kG32, 1),
       "000000000001 1 0111 11 1011  000000000001 1 1000 11 1000  000000000001 1 0111 11 1011"
       "  000000000001 1 10011"},
      {"Group 3 2-D, K = 4, EOLs ending on a byte", Options(kG32, 4, true),
       "0000 000000000001 1 0111 11 1011  0 000000000001 0 011 011 1  0000 000000000001 0 010 010 1"
       "  0000 000000000001 0 0001 1"},
      {"Group 4, EOFB at the end", Options(kG4),
       "001 0111 11 1  011 011 1  010 010 1  0001 1  000000000001 000000000001"},
  };
  const TPicture p = FromText(kModes);
  for (const TCase& c : cases) EXPECT_EQ(Encode(c.O, p), Pack(c.Bits)) << c.Name;
}

TEST(FaxEncode, LongRunsTakeTheMakeUpCodes) {
  struct TCase {
    int64_t Width;
    bool Black;
    const char* Bits;  // one row, modified Huffman
  } cases[] = {
      // white 0, black make-up 192 (000011001001), black 8 (000101)
      {200, true, "00110101 000011001001 000101"},
      // white make-up 1728 (010011011), white 0
      {1728, false, "010011011 00110101"},
      // white 0, the extended make-up 2560 (000000011111), black 40 (000001101100)
      {2600, true, "00110101 000000011111 000001101100"},
      // white 0, 2560, black 0 (0000110111)
      {2560, true, "00110101 000000011111 0000110111"},
      // 2560 twice, white make-up 64 (11011), white 16 (101010)
      {5200, false, "000000011111 000000011111 11011 101010"},
      // 2560, the extended make-up 1792 (00000001000), white 0
      {4352, false, "000000011111 00000001000 00110101"},
  };
  for (const TCase& c : cases) {
    std::mt19937 rng(1);
    TPicture p("long", c.Width, 1, rng);
    p.Fill(0, 0, c.Width, 1, c.Black);
    EXPECT_EQ(Encode(Options(kMH), p), Pack(c.Bits)) << c.Width;
  }
}

// The pictures of the round trips.
std::vector<TPicture> Pictures() {
  std::mt19937 rng(2024);
  std::vector<TPicture> all;
  all.emplace_back("all white", 100, 5, rng);
  all.emplace_back("all black", 100, 5, rng).Fill(0, 0, 100, 5, true);
  {
    TPicture& p = all.emplace_back("one pixel wide", 1, 40, rng);
    for (int64_t y = 0; y < p.Height; ++y) p.Set(0, y, rng() & 1);
  }
  for (int64_t w = 1; w <= 70; ++w) {  // noise, then a bar whose edges move
    TPicture& p = all.emplace_back("width " + std::to_string(w), w, 8, rng);
    for (int64_t y = 0; y < 4; ++y)
      for (int64_t x = 0; x < w; ++x) p.Set(x, y, rng() & 1);
    for (int64_t y = 4; y < 8; ++y) p.Fill(int64_t(rng() % uint32_t(w)), y, int64_t(rng() % uint32_t(w + 1)) + 1, y + 1, true);
  }
  for (int64_t w : {2561, 5000}) {  // runs around the longest make-up code
    TPicture& p = all.emplace_back("long runs " + std::to_string(w), w, 10, rng);
    p.Fill(0, 1, w, 2, true);
    p.Fill(0, 2, 2560, 3, true);
    p.Fill(1, 3, 2561, 4, true);
    p.Fill(0, 4, w - 1, 5, true);
    p.Fill(64, 5, 2624, 6, true);
    p.Fill(2559, 6, w, 7, true);
    for (int64_t y = 7; y < 10; ++y)
      for (int64_t x = 0; x < w; x += 1 + int64_t(rng() % 3000)) p.Fill(x, y, x + int64_t(rng() % 2700), y + 1, true);
  }
  {
    TPicture& p = all.emplace_back("alternating pixels", 67, 8, rng);
    for (int64_t y = 0; y < p.Height; ++y)
      for (int64_t x = 0; x < p.Width; ++x) p.Set(x, y, ((x + (y / 2)) & 1) != 0);
  }
  {
    TPicture& p = all.emplace_back("noise", 257, 33, rng);
    for (int64_t y = 0; y < p.Height; ++y)
      for (int64_t x = 0; x < p.Width; ++x) p.Set(x, y, rng() % 3 == 0);
  }
  {
    // Lines of letter-like shapes: stems, bars and bowls whose edges move a pixel or two from row
    // to row, so that vertical codes, passes (strokes ending) and horizontal codes all occur.
    TPicture& p = all.emplace_back("text page", 600, 120, rng);
    for (int64_t line = 0; line + 20 <= p.Height; line += 24) {
      for (int64_t x = 4; x + 12 < p.Width; x += 8 + int64_t(rng() % 8)) {
        const int kind = int(rng() % 4);
        if (kind == 0) p.Fill(x, line, x + 2, line + 18, true);                                 // stem
        if (kind == 1) p.Fill(x, line + 8, x + 9, line + 10, true);                            // bar
        if (kind == 2)                                                                          // bowl
          for (int64_t y = 0; y < 12; ++y) {
            const int64_t d = std::min(y, 11 - y) / 2;
            p.Fill(x + 3 - d, line + 6 + y, x + 5 - d, line + 7 + y, true);
            p.Fill(x + 7 + d, line + 6 + y, x + 9 + d, line + 7 + y, true);
          }
        if (kind == 3)                                                                          // slant
          for (int64_t y = 0; y < 18; ++y) p.Fill(x + y / 2, line + y, x + y / 2 + 2, line + y + 1, true);
      }
    }
  }
  {
    // Black segments whose edges drift by -6 to 6 each row; some vanish and come back.
    TPicture& p = all.emplace_back("drifting edges", 300, 60, rng);
    int64_t edges[8] = {10, 30, 60, 70, 120, 180, 200, 290};
    for (int64_t y = 0; y < p.Height; ++y) {
      for (int i = 0; i < 8; i += 2)
        if (rng() % 5) p.Fill(edges[i], y, edges[i + 1], y + 1, true);
      for (int64_t& e : edges) e = std::clamp<int64_t>(e + int64_t(rng() % 13) - 6, 0, p.Width);
      std::sort(std::begin(edges), std::end(edges));
    }
  }
  all.push_back(FromText(kModes));
  return all;
}

TEST(FaxEncode, EveryCodingReadsBackAsTheRows) {
  const TVXFaxEncodeOptions options[] = {
      Options(kMH),          Options(kG31),         Options(kG31, 4, true), Options(kG32, 1),
      Options(kG32, 1, true), Options(kG32, 4),      Options(kG32, 4, true), Options(kG32, 3),
      Options(kG32, 0),      Options(kG4)};
  for (const TPicture& p : Pictures())
    for (const TVXFaxEncodeOptions& o : options)
      for (bool rowStrips : {false, true}) {
        const char* failure = VXFaxRoundTripCheck(o, p.Rows.data(), p.Stride, p.Width, p.Height, rowStrips);
        EXPECT_EQ(failure, nullptr) << p.Name << ", coding " << int(o.Coding) << ", K " << o.K << ", aligned "
                                    << o.ByteAlignEOL << (rowStrips ? ", strips of one row" : "") << ": "
                                    << (failure ? failure : "");
      }
}

TEST(FaxEncode, AppendsToWhatOutHoldsAndCodesNothingForNoPixels) {
  const TPicture p = FromText(kModes);
  for (TVXFaxCoding c : {kMH, kG31, kG32, kG4}) {
    const TBytes alone = Encode(Options(c), p);
    TBytes out = {0xAB, 0xCD};
    VXFaxEncode(Options(c), p.Rows.data(), p.Stride, p.Width, p.Height, out);
    TBytes expected = {0xAB, 0xCD};
    expected.insert(expected.end(), alone.begin(), alone.end());
    EXPECT_EQ(out, expected) << int(c);
    VXFaxEncode(Options(c), p.Rows.data(), p.Stride, 0, p.Height, out);
    VXFaxEncode(Options(c), p.Rows.data(), p.Stride, p.Width, 0, out);
    EXPECT_EQ(out, expected) << int(c);
  }
}

TEST(FaxEncode, StripsInATiffFileLoadAsThePicture) {
  // The text page in strips of 50 rows, each coded on its own, as the TIFF writer stores them.
  std::vector<TPicture> all = Pictures();
  const TPicture& p = *std::find_if(all.begin(), all.end(), [](const TPicture& q) { return q.Name == "text page"; });
  const uint32_t rowsPerStrip = 50;
  struct TCase {
    TVXFaxEncodeOptions O;
    int Compression, T4Options;
  } cases[] = {{Options(kMH), 2, 0},       {Options(kG31), 3, 0}, {Options(kG31, 4, true), 3, 4},
               {Options(kG32, 4), 3, 1}, {Options(kG32, 2, true), 3, 5}, {Options(kG4), 4, 0}};
  for (const TCase& c : cases) {
    TTiffPage page = StripPage(uint32_t(p.Width), uint32_t(p.Height), 1, 1, 0, {}, rowsPerStrip);
    page.Add(259, tSHORT, {uint64_t(c.Compression)});
    if (c.Compression == 3) page.Add(292, tLONG, {uint64_t(c.T4Options)});
    page.Blocks.clear();
    for (int64_t y = 0; y < p.Height; y += rowsPerStrip) {
      TBytes strip;
      VXFaxEncode(c.O, p.Rows.data() + size_t(y) * p.Stride, p.Stride, p.Width,
                  std::min<int64_t>(rowsPerStrip, p.Height - y), strip);
      page.Blocks.push_back(std::move(strip));
    }
    test::TLoaded l = test::LoadAs(BuildTiff(page), fftTIFF);
    ASSERT_TRUE(l.ok) << c.Compression << ": " << l.error();
    ASSERT_EQ(l.bmp().Width(), p.Width);
    ASSERT_EQ(l.bmp().Height(), p.Height);
    int64_t wrong = 0;
    for (int64_t y = 0; y < p.Height; ++y)
      for (int64_t x = 0; x < p.Width; ++x) wrong += (l.bmp().Pixels(int(x), int(y)).r < 128) != p.Black(x, y);
    EXPECT_EQ(wrong, 0) << "compression " << c.Compression << ", T4Options " << c.T4Options;
  }
}

}  // namespace
