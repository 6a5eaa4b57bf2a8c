// Drawing into bitmaps: clipping, brushes, lines and outlines, gradients, colour scaling and
// bitmap copies, in 24-bit and other pixel formats.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/canvas.h"
#include "platform/colors.h"
#include "tests/param_names.h"

using namespace vx;

namespace {

// The bitmap as text, one character per pixel: '#' for Ink, '.' for anything else.
std::string Picture(TVXBitmap& b, TRGB ink) {
  std::string s;
  for (int y = 0; y < b.Height(); ++y) {
    // Each pixel is read through the 24-bit accessor and compared whole against ink, and each row
    // ends with '\n', so an expected picture is one text line per bitmap row.
    for (int x = 0; x < b.Width(); ++x) s += b.Pixels_vx24RGB(x, y) == ink ? '#' : '.';
    s += '\n';
  }
  return s;
}

// Every test bitmap here is 24-bit and cleared to 0, so before drawing no pixel equals kInk and
// the whole picture is '.'.
std::unique_ptr<TVXBitmap> Blank(int w, int h) {
  auto b = std::make_unique<TVXBitmap>(w, h, vx24RGB);
  b->Fill(0);
  return b;
}

// Pure red, the stored 24-bit value that drawing with clRed is expected to leave; Picture marks
// exactly these pixels '#'.
const TRGB kInk = CreateRGB(255, 0, 0);

TEST(BitmapCanvas, FillIsClippedToTargetAndClipRect) {
  auto bp = Blank(6, 4);
  TVXBitmap& b = *bp;
  TVXCanvas c(b);
  // TRect is left, top, right, bottom with right and bottom exclusive: the clip keeps rows 1..2
  // from column 1, and the fill stops after column 3, so only the overlap of fill, clip and bitmap
  // is painted.
  c.SetClipRect(TRect{1, 1, 10, 3});
  c.FillRect(TRect{-5, -5, 4, 100}, clRed);
  EXPECT_EQ(Picture(b, kInk), "......\n.###..\n.###..\n......\n");
  // With the clip gone only the bitmap bounds limit drawing; the unchanged picture shows that an
  // inverted rectangle draws nothing rather than being swapped into {2, 0, 4, 4}.
  c.ClearClip();
  c.FillRect(TRect{4, 0, 2, 4}, clRed);  // empty: right before left
  EXPECT_EQ(Picture(b, kInk), "......\n.###..\n.###..\n......\n");
}

// One table row: a brush style and the 9 x 9 picture it must leave.
struct HatchCase {
  TVXBrushStyle style;
  const char* picture;
};
// Names are picked by the style's numeric value, so kNames must follow the enum's order; a value
// past the table is named "style" plus its number.
std::string CaseName(const HatchCase& c) {
  static const char* const kNames[] = {"solid",     "clear",     "horizontal", "vertical",
                                       "fdiagonal", "bdiagonal", "cross",      "diagcross"};
  return c.style < std::size(kNames) ? kNames[c.style] : "style" + std::to_string(int(c.style));
}
// Lets googletest print a case by its name in failure messages.
void PrintTo(const HatchCase& c, std::ostream* os) { *os << CaseName(c); }

class BitmapCanvasHatch : public ::testing::TestWithParam<HatchCase> {};

// The bitmap is 9 x 9 so that row 8 and column 8 show the pattern starting over after 8 pixels,
// matching row 0 and column 0.
TEST_P(BitmapCanvasHatch, PatternRepeatsEveryEightPixels) {
  auto bp = Blank(9, 9);
  TVXBitmap& b = *bp;
  TVXCanvas c(b);
  c.Brush.Color = clRed;
  c.Brush.Style = GetParam().style;
  // FillRect with no colour paints with the canvas brush; the gaps between hatch lines are not
  // painted red, so they show as '.'.
  c.FillRect(TRect{0, 0, 9, 9});
  EXPECT_EQ(Picture(b, kInk), GetParam().picture);
}

// The patterns are anchored at the bitmap origin: horizontal lines where y mod 8 is 0, vertical
// where x mod 8 is 0, forward diagonal where x equals y mod 8, backward where x + y is 7 mod 8
// (e.g. row 8 has its pixel at column 7, since 8 + 7 is 15).
INSTANTIATE_TEST_SUITE_P(
    Table, BitmapCanvasHatch,
    ::testing::Values(
        HatchCase{bsHorizontal, "#########\n.........\n.........\n.........\n.........\n.........\n.........\n.........\n#########\n"},
        HatchCase{bsVertical, "#.......#\n#.......#\n#.......#\n#.......#\n#.......#\n#.......#\n#.......#\n#.......#\n#.......#\n"},
        HatchCase{bsFDiagonal, "#.......#\n.#.......\n..#......\n...#.....\n....#....\n.....#...\n......#..\n.......#.\n#.......#\n"},
        HatchCase{bsBDiagonal, ".......#.\n......#..\n.....#...\n....#....\n...#.....\n..#......\n.#.......\n#.......#\n.......#.\n"},
        HatchCase{bsClear, ".........\n.........\n.........\n.........\n.........\n.........\n.........\n.........\n.........\n"}),
    vxtest::TCaseNames());

// The third brush field colours the gaps: with horizontal hatching row 0 is a line and takes red,
// row 1 is a gap and takes blue.
TEST(BitmapCanvas, HatchGapsTakeTheirOwnColourWhenGiven) {
  auto bp = Blank(4, 2);
  TVXBitmap& b = *bp;
  TVXCanvas c(b);
  c.Brush = TVXBrush{clRed, bsHorizontal, clBlue};
  c.FillRect(TRect{0, 0, 4, 2});
  EXPECT_TRUE(b.Pixels_vx24RGB(3, 0) == kInk);
  EXPECT_TRUE(b.Pixels_vx24RGB(3, 1) == CreateRGB(0, 0, 255));
}

TEST(BitmapCanvas, LinesAndFrames) {
  auto bp = Blank(5, 4);
  TVXBitmap& b = *bp;
  TVXCanvas c(b);
  c.Pen.Color = clRed;
  // Both end points are drawn; x moves 4 steps while y moves 3, so five pixels share four rows and
  // row 2 takes two of them.
  c.Line(0, 0, 4, 3);
  EXPECT_EQ(Picture(b, kInk), "#....\n.#...\n..##.\n....#\n");
  b.Fill(0);
  // The outline lies on the outermost pixels of the rectangle; with the exclusive right and
  // bottom, {0, 0, 5, 4} traces the bitmap's own border.
  c.FrameRect(TRect{0, 0, 5, 4});
  EXPECT_EQ(Picture(b, kInk), "#####\n#...#\n#...#\n#####\n");
  b.Fill(0);
  // Far outside the target: only the part inside is drawn, nothing overflows.
  c.Line(-2000000000, 1, 2000000000, 1);
  EXPECT_EQ(Picture(b, kInk), ".....\n#####\n.....\n.....\n");
}

TEST(BitmapCanvas, GradientRunsFromFirstToLastLine) {
  auto bp = Blank(3, 5);
  TVXBitmap& b = *bp;
  TVXCanvas c(b);
  // With true the gradient runs down the rows: row 0 has the first colour, row 4 the last, and row
  // 2, halfway through four steps, has (200, 100, 40) x 2 / 4 = (100, 50, 20); every column of a
  // row is equal.
  c.GradientFill(TRect{0, 0, 3, 5}, RGBColor(0, 0, 0), RGBColor(200, 100, 40), true);
  EXPECT_TRUE(b.Pixels_vx24RGB(2, 0) == CreateRGB(0, 0, 0));
  EXPECT_TRUE(b.Pixels_vx24RGB(1, 2) == CreateRGB(100, 50, 20));
  EXPECT_TRUE(b.Pixels_vx24RGB(0, 4) == CreateRGB(200, 100, 40));
  // With false it runs across the columns instead; clBtnFace is resolved to its 0xF0 grey before
  // interpolating, so column 0 is that grey and column 2 white.
  c.GradientFill(TRect{0, 0, 3, 5}, clBtnFace, clWhite, false);
  EXPECT_TRUE(b.Pixels_vx24RGB(0, 3) == CreateRGB(0xF0, 0xF0, 0xF0));
  EXPECT_TRUE(b.Pixels_vx24RGB(2, 3) == CreateRGB(255, 255, 255));
}

TEST(BitmapCanvas, ScaleColorsAndEdges) {
  auto bp = Blank(6, 6);
  TVXBitmap& b = *bp;
  TVXCanvas c(b);
  c.FillRect(TRect{0, 0, 6, 6}, RGBColor(200, 100, 50));
  // Only columns 0..2 are halved, (200, 100, 50) becoming (100, 50, 25); column 3 lies at the
  // exclusive right edge and keeps its colour.
  c.ScaleColors(TRect{0, 0, 3, 6}, 0.5);
  EXPECT_TRUE(b.Pixels_vx24RGB(2, 5) == CreateRGB(100, 50, 25));
  EXPECT_TRUE(b.Pixels_vx24RGB(3, 5) == CreateRGB(200, 100, 50));
  // With true the top-left corner takes the button shadow and the bottom-right the highlight;
  // system colours go through VXColorToRGB before comparing, and the inner pixel (3, 3) is left
  // alone.
  c.DrawEdge(TRect{0, 0, 6, 6}, true);
  const TColor shadow = VXColorToRGB(clBtnShadow), light = VXColorToRGB(clBtnHighlight);
  EXPECT_TRUE(b.Pixels_vx24RGB(0, 0) == CreateRGB(GetRValue(shadow), GetGValue(shadow), GetBValue(shadow)));
  EXPECT_TRUE(b.Pixels_vx24RGB(5, 5) == CreateRGB(GetRValue(light), GetGValue(light), GetBValue(light)));
  EXPECT_TRUE(b.Pixels_vx24RGB(3, 3) == CreateRGB(200, 100, 50));
}

TEST(BitmapCanvas, DrawAndStretchDraw) {
  TVXBitmap src(2, 2, vx24RGB);
  src.SetPixels_vx24RGB(0, 0, CreateRGB(1, 1, 1));
  src.SetPixels_vx24RGB(1, 0, CreateRGB(2, 2, 2));
  src.SetPixels_vx24RGB(0, 1, CreateRGB(3, 3, 3));
  src.SetPixels_vx24RGB(1, 1, CreateRGB(4, 4, 4));
  auto bp = Blank(5, 5);
  TVXBitmap& b = *bp;
  TVXCanvas c(b);
  // The source's top-left lands on (4, 4) of the 5 x 5 target; its other three pixels fall outside
  // and are clipped.
  c.Draw(4, 4, src);  // only the top-left source pixel lands inside
  EXPECT_TRUE(b.Pixels_vx24RGB(4, 4) == CreateRGB(1, 1, 1));
  // Stretching 2 x 2 onto 4 x 4 gives each source pixel a 2 x 2 block: (1, 1) comes from source
  // (0, 0), (2, 1) from (1, 0), (3, 3) from (1, 1).
  c.StretchDraw(TRect{0, 0, 4, 4}, src);
  EXPECT_TRUE(b.Pixels_vx24RGB(1, 1) == CreateRGB(1, 1, 1));
  EXPECT_TRUE(b.Pixels_vx24RGB(2, 1) == CreateRGB(2, 2, 2));
  EXPECT_TRUE(b.Pixels_vx24RGB(3, 3) == CreateRGB(4, 4, 4));
  // Into another format through the converting accessors.
  TVXBitmap g(4, 4, vx8g);
  TVXCanvas cg(g);
  cg.StretchDraw(TRect{0, 0, 4, 4}, src);
  // Column 3 of row 0 maps to source (1, 0), whose grey (2, 2, 2) is stored as level 2 in the
  // 8-bit grey target.
  EXPECT_EQ(g.Pixels_vx8(3, 0), 2);
}

// Between bitmaps of one format the stored pixels are copied as they are: 16-bit levels keep
// their low byte, and palette indexes stay when the palettes agree even where two entries share a
// colour. Differing palettes go through the colours.
TEST(BitmapCanvas, StretchDrawCopiesStoredPixelsBetweenEqualFormats) {
  TVXBitmap g16(2, 1, vx16g);
  g16.SetPixels_vx16g(0, 0, 0x1234);
  g16.SetPixels_vx16g(1, 0, 0xFEDC);
  TVXBitmap g16out(4, 2, vx16g);
  // Doubling the width maps columns 0..1 to source column 0 and 2..3 to column 1; the single
  // source row fills both target rows, and the full 16-bit values must arrive.
  TVXCanvas(g16out).StretchDraw(TRect{0, 0, 4, 2}, g16);
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(g16out.Pixels_vx16g(1, y), 0x1234);
    EXPECT_EQ(g16out.Pixels_vx16g(2, y), 0xFEDC);
  }

  TVXBitmap p(2, 1, vx8p);
  // Entries 2k and 2k + 1 share a colour.
  for (int i = 0; i < p.GetPaletteLength(); ++i) p.SetPalette(i, CreateRGB(uint8_t(i / 2), 0, 0));
  p.SetPixels_vx8(0, 0, 7);
  // Index 7 has colour 3, like index 6, and index 9 has colour 4, like index 8; a copy through
  // colours could return the other index of the pair.
  p.SetPixels_vx8(1, 0, 9);
  TVXBitmap same(3, 1, vx8p);
  for (int i = 0; i < same.GetPaletteLength(); ++i) same.SetPalette(i, p.GetPalette(i));
  // Two source columns over three: column 0 takes source 0 and column 2 source 1.
  TVXCanvas(same).StretchDraw(TRect{0, 0, 3, 1}, p);
  EXPECT_EQ(same.Pixels_vx8(0, 0), 7);
  EXPECT_EQ(same.Pixels_vx8(2, 0), 9);

  TVXBitmap other(2, 1, vx8p);
  // Entry i holds red 255 - i, so source colour 3 is found at entry 252 and colour 4 at entry 251.
  for (int i = 0; i < other.GetPaletteLength(); ++i) other.SetPalette(i, CreateRGB(uint8_t(255 - i), 0, 0));
  TVXCanvas(other).StretchDraw(TRect{0, 0, 2, 1}, p);
  EXPECT_EQ(other.Pixels_vx8(0, 0), 255 - 3);  // colour 3 of the source's palette
  EXPECT_EQ(other.Pixels_vx8(1, 0), 255 - 4);

  TVXBitmap one(3, 1, vx1g), oneOut(10, 1, vx1g);
  // Only the middle source pixel is set.
  for (int x = 0; x < 3; ++x) one.SetPixels_vx1g(x, 0, x == 1);
  TVXCanvas(oneOut).StretchDraw(TRect{1, 0, 10, 1}, one);  // columns 1..9 take 0 0 0 1 1 1 2 2 2
  for (int x = 1; x < 10; ++x) EXPECT_EQ(oneOut.Pixels_vx1g(x, 0), x >= 4 && x <= 6) << x;
}

TEST(BitmapCanvas, OtherFormatsTakeGreyOrNearestColour) {
  TVXBitmap g(3, 1, vx8g);
  TVXCanvas(g).FillRect(TRect{0, 0, 3, 1}, RGBColor(100, 200, 0));
  // The grey level uses red weight 21 and green 71 with integer division: (2100 + 14200) / 100 =
  // 163.
  EXPECT_EQ(g.Pixels_vx8(1, 0), (100 * 21 + 200 * 71) / 100);
  TVXBitmap p(3, 1, vx8p);
  // Entry i is red i, so the nearest entry to (77, 3, 0) is 77, three green steps away.
  for (int i = 0; i < 256; ++i) p.SetPalette(i, CreateRGB(uint8_t(i), 0, 0));
  TVXCanvas(p).FillRect(TRect{0, 0, 3, 1}, RGBColor(77, 3, 0));
  EXPECT_EQ(p.Pixels_vx8(2, 0), 77);
  TVXBitmap one(9, 1, vx1g);
  TVXCanvas(one).FillRect(TRect{0, 0, 9, 1}, clWhite);
  // Column 8 is the ninth pixel, past the first eight of the row, and must still be filled.
  EXPECT_TRUE(one.Pixels_vx1g(8, 0));
}

}  // namespace
