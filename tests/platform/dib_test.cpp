// TVXPlatformBitmap: row layout, palettes, resizing and format conversion.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dib.h"
#include "tests/param_names.h"

using namespace vx;

namespace {

// Takes red, green, blue but hands them to the brace initialiser as b, g, r, 0, so the fourth
// field is always zero, the same value Put then writes into the fourth byte of a 32-bit pixel.
TVXDibColor Rgb(uint8_t r, uint8_t g, uint8_t b) { return TVXDibColor{b, g, r, 0}; }

// Writes a pixel whatever the format: palette index for 1/8 bits, colour for 24/32 bits.
void Put(TVXPlatformBitmap& bmp, int x, int y, TVXDibColor c, int index = 0) {
  // y is the logical row, 0 at the top, as ScanLine counts it; ASSERT_NE returns only from this
  // helper on a null row and does not stop the calling test.
  uint8_t* row = bmp.ScanLine(y);
  ASSERT_NE(row, nullptr);
  switch (bmp.BitsPerPixel()) {
    case 1:
      // One-bit rows pack eight pixels per byte with the leftmost in the high bit: x = 10 lands in
      // byte 1 under mask 0x80 >> 2 = 0x20; a non-zero index sets the bit, zero clears it, and the
      // other bits of the byte are left as they were.
      if (index) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
      else row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
      break;
    // Eight-bit pixels store only the palette index, truncated to a byte; the colour argument is
    // ignored.
    case 8: row[x] = static_cast<uint8_t>(index); break;
    // Twenty-four-bit pixels are three bytes in blue, green, red order, so pixel 2 starts at byte
    // 6.
    case 24: row[x * 3] = c.b; row[x * 3 + 1] = c.g; row[x * 3 + 2] = c.r; break;
    // Every other depth, including the 32-bit device format, is written as four bytes, the fourth
    // taken from the colour's reserved field.
    default: row[x * 4] = c.b; row[x * 4 + 1] = c.g; row[x * 4 + 2] = c.r; row[x * 4 + 3] = c.reserved; break;
  }
}

// A distinct, non-black colour for each position.
TVXDibColor ColourAt(int x, int y) {
  // Green starts at 60, so no position gives black; for the positions used here (x below 8, y
  // below 4) every channel stays under 256, e.g. (7, 3) gives red 180, green 150, blue 20.
  return Rgb(static_cast<uint8_t>(40 + x * 20), static_cast<uint8_t>(60 + y * 30), static_cast<uint8_t>(10 + x + y));
}

// Value-initialised, so every field is zero; pixels of a fresh bitmap are expected to read back as
// this.
const TVXDibColor kBlack{};
const TVXDibColor kWhite = Rgb(255, 255, 255);

// ---- layout -----------------------------------------------------------------------------------

const char* FormatName(TVXDibFormat f) {
  // A value outside the listed enumerators falls through to "other".
  switch (f) {
    case pf1bit: return "pf1bit";
    case pf8bit: return "pf8bit";
    case pf24bit: return "pf24bit";
    case pf32bit: return "pf32bit";
    case pfDevice: return "pfDevice";
  }
  return "other";
}

// One row-layout expectation: width and format in, the depth the bitmap should report and its
// stride in bytes.
struct RowCase {
  int32_t width;
  TVXDibFormat format;
  int bits;
  int64_t rowBytes;
};
std::string CaseName(const RowCase& c) { return "width" + std::to_string(c.width) + "_" + FormatName(c.format); }
// Lets GoogleTest print a case by its name in failure output instead of its raw bytes.
void PrintTo(const RowCase& c, std::ostream* os) { *os << CaseName(c); }

class PlatformDibRows : public ::testing::TestWithParam<RowCase> {};

// The stride is the row's byte count rounded up to a multiple of four: 33 one-bit pixels need 5
// bytes and take 8, 5 pixels of 24 bits need 15 and take 16, and a zero width gives 0.
TEST_P(PlatformDibRows, RowsArePaddedToFourBytes) {
  const RowCase& c = GetParam();
  TVXPlatformBitmap bmp(c.width, 3, c.format);
  EXPECT_EQ(bmp.BitsPerPixel(), c.bits);
  EXPECT_EQ(bmp.RowBytes(), c.rowBytes);
  // Zero width skips the pointer checks; the negative-size test expects such a bitmap to give no
  // rows.
  if (c.width > 0) {
    // One block, bottom-up: the top row sits last.
    EXPECT_EQ(bmp.ScanLine(0) - bmp.ScanLine(2), 2 * c.rowBytes);
    // Row 1 sits exactly one stride above row 2, so rows are adjacent with no gap beyond the
    // padding.
    EXPECT_EQ(bmp.ScanLine(1) - bmp.ScanLine(2), c.rowBytes);
  }
}

// pfDevice is expected to report 32 bits and pad like pf32bit.
INSTANTIATE_TEST_SUITE_P(
    PlatformTable, PlatformDibRows,
    ::testing::Values(RowCase{1, pf1bit, 1, 4}, RowCase{32, pf1bit, 1, 4}, RowCase{33, pf1bit, 1, 8},
                      RowCase{1, pf8bit, 8, 4}, RowCase{4, pf8bit, 8, 4}, RowCase{5, pf8bit, 8, 8},
                      RowCase{1, pf24bit, 24, 4}, RowCase{3, pf24bit, 24, 12}, RowCase{5, pf24bit, 24, 16},
                      RowCase{1, pf32bit, 32, 4}, RowCase{3, pf32bit, 32, 12}, RowCase{3, pfDevice, 32, 12},
                      RowCase{0, pf24bit, 24, 0}),
    vxtest::TCaseNames());

// Writes through ScanLine(0) and reads through PixelColor, so both must agree that row 0 is the
// top; row 4 was never written and stays black, and the const ScanLine overload must return the
// same address.
TEST(PlatformDib, ScanLineZeroIsTheTopRowAtTheHighestAddress) {
  TVXPlatformBitmap bmp(4, 5, pf24bit);
  EXPECT_GT(bmp.ScanLine(0), bmp.ScanLine(4));
  Put(bmp, 1, 0, Rgb(1, 2, 3));
  EXPECT_EQ(bmp.PixelColor(1, 0), Rgb(1, 2, 3));
  EXPECT_EQ(bmp.PixelColor(1, 4), kBlack);
  const TVXPlatformBitmap& cref = bmp;
  EXPECT_EQ(cref.ScanLine(3), bmp.ScanLine(3));
}

TEST(PlatformDib, OutOfRangeAccessGivesNullOrBlack) {
  TVXPlatformBitmap bmp(3, 2, pf32bit);
  // Filling with white makes any black answer below come from the range check, not from untouched
  // pixels.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) Put(bmp, x, y, kWhite);
  // Rows below zero or at or past the height give null.
  for (int row : {-1, 2, 1000}) EXPECT_EQ(bmp.ScanLine(row), nullptr) << row;
  EXPECT_EQ(bmp.PixelColor(-1, 0), kBlack);
  EXPECT_EQ(bmp.PixelColor(3, 0), kBlack);
  EXPECT_EQ(bmp.PixelColor(0, 2), kBlack);
  // A default-constructed bitmap has no rows at all.
  EXPECT_EQ(TVXPlatformBitmap().ScanLine(0), nullptr);
}

struct PaletteCase {
  TVXDibFormat format;
  size_t size;
};
std::string CaseName(const PaletteCase& c) { return FormatName(c.format); }
void PrintTo(const PaletteCase& c, std::ostream* os) { *os << CaseName(c); }

class PlatformDibPalette : public ::testing::TestWithParam<PaletteCase> {};

// Paletted formats start with a grey ramp, black first, white last and green strictly rising in
// between; true-colour formats have no palette.
TEST_P(PlatformDibPalette, PaletteSizeAndGreyRamp) {
  const PaletteCase& c = GetParam();
  TVXPlatformBitmap bmp(2, 2, c.format);
  ASSERT_EQ(bmp.Palette().size(), c.size);
  if (c.size == 0) return;
  EXPECT_EQ(bmp.Palette().front(), kBlack);
  EXPECT_EQ(bmp.Palette().back(), kWhite);
  for (size_t i = 0; i + 1 < c.size; ++i) EXPECT_LT(bmp.Palette()[i].g, bmp.Palette()[i + 1].g);
}

INSTANTIATE_TEST_SUITE_P(PlatformTable, PlatformDibPalette,
                         ::testing::Values(PaletteCase{pf1bit, 2}, PaletteCase{pf8bit, 256},
                                           PaletteCase{pf24bit, 0}, PaletteCase{pf32bit, 0},
                                           PaletteCase{pfDevice, 0}),
                         vxtest::TCaseNames());

TEST(PlatformDib, PaletteEditsStayWithinThePaletteSize) {
  TVXPlatformBitmap bmp(2, 2, pf1bit);
  bmp.SetPalette({Rgb(255, 0, 0), Rgb(0, 0, 255), Rgb(0, 255, 0)});  // the third entry is dropped
  ASSERT_EQ(bmp.Palette().size(), 2u);
  EXPECT_EQ(bmp.Palette()[1], Rgb(0, 0, 255));
  // Index 2 is past a two-entry palette and -1 is negative; both calls are expected to change
  // nothing.
  bmp.SetPaletteEntry(2, kWhite);
  bmp.SetPaletteEntry(-1, kWhite);
  EXPECT_EQ(bmp.Palette().size(), 2u);
  // Pixel (1, 1) gets index 1; pixel (0, 1) was never written, still holds index 0 and so shows
  // the new red entry.
  Put(bmp, 1, 1, {}, 1);
  EXPECT_EQ(bmp.PixelColor(1, 1), Rgb(0, 0, 255));
  EXPECT_EQ(bmp.PixelColor(0, 1), Rgb(255, 0, 0));

  // A 24-bit bitmap has no palette, and neither SetPalette nor SetPaletteEntry may create one.
  TVXPlatformBitmap rgb(2, 2, pf24bit);
  rgb.SetPalette({kWhite});
  rgb.SetPaletteEntry(0, kWhite);
  EXPECT_TRUE(rgb.Palette().empty());
}

// ---- resizing ---------------------------------------------------------------------------------

// A format as a case (printed by its name, not as the character of its byte).
struct FormatCase {
  TVXDibFormat format;
};
std::string CaseName(const FormatCase& c) {
  // Builds a throwaway 1 x 1 bitmap only to read its depth, giving test names such as bits24.
  return "bits" + std::to_string(TVXPlatformBitmap(1, 1, c.format).BitsPerPixel());
}
void PrintTo(const FormatCase& c, std::ostream* os) { *os << FormatName(c.format); }

class PlatformDibResize : public ::testing::TestWithParam<FormatCase> {
protected:
  // Fills every pixel with a non-black value: a colour, or palette index 1 / 255.
  static void Fill(TVXPlatformBitmap& bmp) {
    // Index 1 is the last entry of a one-bit palette and 255 the last of an eight-bit one; both
    // are white in the default grey ramp, which Expected relies on.
    for (int y = 0; y < bmp.Height(); ++y)
      for (int x = 0; x < bmp.Width(); ++x) Put(bmp, x, y, ColourAt(x, y), bmp.BitsPerPixel() == 1 ? 1 : 255);
  }
  static TVXDibColor Expected(const TVXPlatformBitmap& bmp, int x, int y) {
    // White for paletted depths because Fill wrote the last index; the position's own colour
    // otherwise.
    return bmp.BitsPerPixel() <= 8 ? kWhite : ColourAt(x, y);
  }
};

TEST_P(PlatformDibResize, GrowingKeepsThePixelsAndAddsBlack) {
  TVXPlatformBitmap bmp(5, 3, GetParam().format);
  Fill(bmp);
  // Growing from 5 x 3 to 11 x 6 must keep each old pixel at the same coordinates counted from the
  // top and make every new pixel black.
  bmp.SetSize(11, 6);
  ASSERT_EQ(bmp.Width(), 11);
  ASSERT_EQ(bmp.Height(), 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 11; ++x) {
      TVXDibColor want = (x < 5 && y < 3) ? Expected(bmp, x, y) : kBlack;
      EXPECT_EQ(bmp.PixelColor(x, y), want) << "at " << x << "," << y;
    }
}

TEST_P(PlatformDibResize, ShrinkingThenGrowingDoesNotBringBackCutPixels) {
  // Widths chosen so that the cut pixels share the last padded row unit with kept ones.
  TVXPlatformBitmap bmp(8, 4, GetParam().format);
  Fill(bmp);
  // For 1 bit, the cut pixels 3 to 7 share byte 0 with the kept ones; for 8 and 24 bits the cut
  // pixel 3 starts inside the padding of the new 3-pixel row (3 and 9 bytes padded to 4 and 12).
  bmp.SetWidth(3);
  bmp.SetHeight(2);
  EXPECT_EQ(bmp.Width(), 3);
  EXPECT_EQ(bmp.Height(), 2);
  // Growing back must show black in those places, so the shrink is expected to clear the cut bits
  // and bytes, not only narrow the width.
  bmp.SetSize(8, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      TVXDibColor want = (x < 3 && y < 2) ? Expected(bmp, x, y) : kBlack;
      EXPECT_EQ(bmp.PixelColor(x, y), want) << "at " << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(PlatformFormats, PlatformDibResize,
                         ::testing::Values(FormatCase{pf1bit}, FormatCase{pf8bit}, FormatCase{pf24bit},
                                           FormatCase{pf32bit}),
                         vxtest::TCaseNames());

TEST(PlatformDib, ResizingKeepsACustomPalette) {
  TVXPlatformBitmap bmp(2, 2, pf8bit);
  // After the 3 x 3 resize both entry 7 and pixel (1, 1), which uses it, must survive, so SetSize
  // is expected not to reset the palette.
  bmp.SetPaletteEntry(7, Rgb(10, 20, 30));
  Put(bmp, 1, 1, {}, 7);
  bmp.SetSize(3, 3);
  EXPECT_EQ(bmp.Palette()[7], Rgb(10, 20, 30));
  EXPECT_EQ(bmp.PixelColor(1, 1), Rgb(10, 20, 30));
}

TEST(PlatformDib, NegativeSizesGiveAnEmptyBitmap) {
  // The negative width becomes zero, leaving no rows to address; a negative height in SetSize
  // likewise becomes zero.
  TVXPlatformBitmap bmp(-3, 4, pf24bit);
  EXPECT_EQ(bmp.Width(), 0);
  EXPECT_EQ(bmp.ScanLine(0), nullptr);
  bmp.SetSize(2, -1);
  EXPECT_EQ(bmp.Height(), 0);
}

// ---- format conversion ------------------------------------------------------------------------

TEST(PlatformDib, TrueColourToEightBitsGivesGreyWithAGreyPalette) {
  struct Case {
    TVXDibColor in;
    uint8_t grey;
  };
  // Grey = (21 R + 71 G + 8 B) / 100.
  const Case cases[] = {{Rgb(255, 0, 0), 53}, {Rgb(0, 255, 0), 181}, {Rgb(0, 0, 255), 20},
                        {Rgb(255, 255, 255), 255}, {Rgb(100, 100, 100), 100}, {kBlack, 0}};
  // Traced with truncation: pure red gives 21 x 255 / 100 = 53.55, stored as 53; pure green 181.05
  // gives 181; pure blue 20.4 gives 20; an even grey keeps its value since the weights sum to 100.
  for (TVXDibFormat from : {pf24bit, pf32bit}) {
    TVXPlatformBitmap bmp(6, 1, from);
    for (int i = 0; i < 6; ++i) Put(bmp, i, 0, cases[i].in);
    bmp.SetPixelFormat(pf8bit);
    ASSERT_EQ(bmp.PixelFormat(), pf8bit);
    ASSERT_EQ(bmp.Palette().size(), 256u);
    // The new palette is the identity grey ramp, so each stored index equals its grey level and
    // the ScanLine bytes can be compared directly with the expected grey.
    for (int i = 0; i < 256; ++i) {
      auto v = static_cast<uint8_t>(i);
      EXPECT_EQ(bmp.Palette()[static_cast<size_t>(i)], Rgb(v, v, v));
    }
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(bmp.ScanLine(0)[i], cases[i].grey) << i;
      EXPECT_EQ(bmp.PixelColor(i, 0), Rgb(cases[i].grey, cases[i].grey, cases[i].grey));
    }
  }
}

TEST(PlatformDib, EightBitsToTrueColourGivesThePaletteColour) {
  TVXPlatformBitmap bmp(3, 2, pf8bit);
  // Entries 1 and 2 are customised; index 77 keeps the default ramp entry, grey 77, and pixel (1,
  // 0) is never written, so it holds index 0, black.
  bmp.SetPaletteEntry(1, Rgb(200, 10, 30));
  bmp.SetPaletteEntry(2, Rgb(5, 250, 90));
  Put(bmp, 0, 0, {}, 1);
  Put(bmp, 2, 1, {}, 2);
  Put(bmp, 1, 1, {}, 77);
  // Each target converts a fresh copy made with Assign, so one conversion never feeds the next;
  // reaching any true-colour format drops the palette and leaves its colours in the pixels.
  for (TVXDibFormat to : {pf24bit, pf32bit, pfDevice}) {
    TVXPlatformBitmap copy;
    copy.Assign(bmp);
    copy.SetPixelFormat(to);
    EXPECT_TRUE(copy.Palette().empty());
    EXPECT_EQ(copy.PixelColor(0, 0), Rgb(200, 10, 30));
    EXPECT_EQ(copy.PixelColor(2, 1), Rgb(5, 250, 90));
    EXPECT_EQ(copy.PixelColor(1, 1), Rgb(77, 77, 77));
    EXPECT_EQ(copy.PixelColor(1, 0), kBlack);
  }
}

TEST(PlatformDib, ToOneBitThresholdsAtMidGrey) {
  struct Case {
    TVXDibColor in;
    bool white;
  };
  const Case cases[] = {{Rgb(128, 128, 128), true},  {Rgb(127, 127, 127), false}, {kWhite, true},
                        {kBlack, false},              {Rgb(0, 255, 0), true},       {Rgb(255, 0, 0), false},
                        {Rgb(0, 0, 255), false},      {Rgb(200, 200, 200), true},   {Rgb(130, 128, 120), false}};  // 12778/100 = 127
  const int n = static_cast<int>(std::size(cases));
  TVXPlatformBitmap bmp(n, 1, pf24bit);
  for (int i = 0; i < n; ++i) Put(bmp, i, 0, cases[i].in);
  // Each colour is reduced to grey as in the eight-bit test and becomes white at 128 or above:
  // grey 128 gives white and 127 black, pure green (181) white, pure red (53) and blue (20) black.
  bmp.SetPixelFormat(pf1bit);
  ASSERT_EQ(bmp.Palette().size(), 2u);
  for (int i = 0; i < n; ++i) EXPECT_EQ(bmp.PixelColor(i, 0), cases[i].white ? kWhite : kBlack) << i;

  bmp.SetPixelFormat(pf24bit);  // and back: black and white colours
  // Converting back gives pure black or white; the original colours are gone.
  for (int i = 0; i < n; ++i) EXPECT_EQ(bmp.PixelColor(i, 0), cases[i].white ? kWhite : kBlack) << i;
}

TEST(PlatformDib, TwentyFourAndThirtyTwoBitsConvertLosslessly) {
  TVXPlatformBitmap bmp(5, 3, pf24bit);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) Put(bmp, x, y, ColourAt(x, y));
  // The test expects the round trip 24 to device to 32 to 24 bits to keep every channel exactly.
  bmp.SetPixelFormat(pfDevice);
  EXPECT_EQ(bmp.BitsPerPixel(), 32);
  bmp.SetPixelFormat(pf32bit);
  bmp.SetPixelFormat(pf24bit);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(bmp.PixelColor(x, y), ColourAt(x, y));
}

// ---- drawing ----------------------------------------------------------------------------------

TEST(PlatformDib, DrawToConvertsIntoTheDestinationFormat) {
  // The source is drawn at the destination's top-left corner and converted to its format: index 9
  // becomes (1, 2, 3) at (2, 1), while source pixels left at index 0 overwrite white with black.
  TVXPlatformBitmap src(3, 2, pf8bit);
  src.SetPaletteEntry(9, Rgb(1, 2, 3));
  Put(src, 2, 1, {}, 9);
  TVXPlatformBitmap dst(5, 4, pf24bit);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) Put(dst, x, y, kWhite);
  src.DrawTo(dst);
  EXPECT_EQ(dst.PixelColor(2, 1), Rgb(1, 2, 3));
  EXPECT_EQ(dst.PixelColor(0, 0), kBlack);
  EXPECT_EQ(dst.PixelColor(3, 0), kWhite);  // outside the source: untouched
  // Row 2 lies below the two-row source, so it stays white too.
  EXPECT_EQ(dst.PixelColor(0, 2), kWhite);
}

TEST(PlatformDib, DrawToOneBitKeepsTheBitsBesideTheSource) {
  TVXPlatformBitmap src(3, 1, pf24bit);
  Put(src, 0, 0, kWhite);
  TVXPlatformBitmap dst(10, 2, pf1bit);
  // All ten pixels of row 0 start as index 1, white; the source covers pixels 0 to 2, which share
  // byte 0 with pixels 3 to 7, so the draw must replace just those three bits.
  for (int x = 0; x < 10; ++x) Put(dst, x, 0, {}, 1);
  src.DrawTo(dst);
  EXPECT_EQ(dst.PixelColor(0, 0), kWhite);
  EXPECT_EQ(dst.PixelColor(1, 0), kBlack);
  EXPECT_EQ(dst.PixelColor(2, 0), kBlack);
  for (int x = 3; x < 10; ++x) EXPECT_EQ(dst.PixelColor(x, 0), kWhite) << x;
}

TEST(PlatformDib, DrawingAnEmptyBitmapChangesNothing) {
  TVXPlatformBitmap dst(2, 2, pf24bit);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) Put(dst, x, y, kWhite);
  // Zero-width sources of either depth and a default-constructed one must leave every destination
  // pixel alone.
  TVXPlatformBitmap(0, 3, pf24bit).DrawTo(dst);
  TVXPlatformBitmap(0, 3, pf8bit).DrawTo(dst);
  TVXPlatformBitmap().DrawTo(dst);
  EXPECT_EQ(dst.PixelColor(0, 0), kWhite);
  EXPECT_EQ(dst.PixelColor(1, 1), kWhite);
  TVXPlatformBitmap noColumns(0, 3, pf24bit);
  // Drawing into a zero-width destination must not change its height.
  TVXPlatformBitmap(0, 3, pf24bit).DrawTo(noColumns);
  EXPECT_EQ(noColumns.Height(), 3);
}

TEST(PlatformDib, DrawToASmallerPalettedSourceKeepsTheRestOfTheDestination) {
  // The destination's own palette colours its pixels outside the drawn area; drawing must not
  // change what they look like.
  TVXPlatformBitmap dst(4, 4, pf8bit);
  // Index 200 is red and 100 is blue; every destination pixel starts as red.
  dst.SetPaletteEntry(200, Rgb(250, 0, 0));
  dst.SetPaletteEntry(100, Rgb(0, 0, 250));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) Put(dst, x, y, {}, 200);
  TVXPlatformBitmap src(2, 2, pf24bit);
  Put(src, 0, 0, Rgb(0, 0, 250));
  Put(src, 1, 1, Rgb(250, 0, 0));
  // The 2 x 2 source covers columns 0 and 1 of rows 0 and 1: its blue, red and two black pixels
  // must appear there, while the twelve pixels outside keep showing red.
  src.DrawTo(dst);
  EXPECT_EQ(dst.PixelColor(3, 3), Rgb(250, 0, 0));
  EXPECT_EQ(dst.PixelColor(2, 0), Rgb(250, 0, 0));
  EXPECT_EQ(dst.PixelColor(0, 0), Rgb(0, 0, 250));
  EXPECT_EQ(dst.PixelColor(1, 1), Rgb(250, 0, 0));
  EXPECT_EQ(dst.PixelColor(1, 0), kBlack);

  // Covering the whole destination takes the source's palette as it is.
  TVXPlatformBitmap full(4, 4, pf8bit);
  full.SetPaletteEntry(3, Rgb(9, 8, 7));
  for (int x = 0; x < 4; ++x) Put(full, x, 2, {}, 3);
  TVXPlatformBitmap same(4, 4, pf8bit);
  // Covering the whole destination at the same depth, the draw leaves the destination with the
  // source's palette, so index 3 still shows (9, 8, 7).
  full.DrawTo(same);
  EXPECT_EQ(same.Palette(), full.Palette());
  EXPECT_EQ(same.PixelColor(1, 2), Rgb(9, 8, 7));
}

}  // namespace
