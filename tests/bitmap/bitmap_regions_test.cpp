// Rectangle copy, alpha merge, fills, crop, canvas resize and mirroring: clipping at every edge,
// the format pairs that copy, and where the pixels end up.
#include <gtest/gtest.h>

#include <string>

#include "bitmap/bitmap.h"

using namespace vx;

namespace {

// A vx8g image whose pixel (x, y) holds 10 * y + x (a distinct value per pixel for small sizes).
void Number(TVXBitmap& b, int w, int h) {
  // With w at most 10 and 10 * y + x below 256, each pixel holds its own value.
  b.Allocate(w, h, vx8g);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixels_vx8(x, y, static_cast<uint8_t>(10 * y + x));
}

// Grey levels of a vx8g image, rows separated by '|'.
std::string Rows(TVXBitmap& b) {
  std::string s;
  for (int y = 0; y < b.Height(); ++y) {
    if (y) s += '|';
    // A 2 x 2 numbered image gives "0,1|10,11".
    for (int x = 0; x < b.Width(); ++x) s += (x ? "," : "") + std::to_string(b.Pixels_vx8(x, y));
  }
  return s;
}

}  // namespace

TEST(BitmapRegions, CopyClipsAtEveryEdge) {
  struct Case {
    int sx, sy, dx, dy, w, h;
    const char* expected;  // destination (4 x 3, initially 0)
  };
  // In the second case, a DstX of -3 with width 5 skips source columns 0 to 2, so columns 3 and 4
  // land at 0 and 1. In the clamped case, source (1, 1), value 11, lands at the last pixel (3, 2),
  // and clipping keeps only that pixel.
  const Case cases[] = {
      {0, 0, 0, 0, 2, 2, "0,1,0,0|10,11,0,0|0,0,0,0"},
      {0, 0, -3, 0, 5, 1, "3,4,0,0|0,0,0,0|0,0,0,0"},       // negative DstX moves the source start
      {0, 0, 0, -2, 1, 4, "20,0,0,0|30,0,0,0|0,0,0,0"},      // negative DstY likewise
      {3, 3, 2, 1, 9, 9, "0,0,0,0|0,0,33,34|0,0,43,44"},     // cut at the destination's right and bottom
      {4, 4, 0, 0, 9, 9, "44,0,0,0|0,0,0,0|0,0,0,0"},        // cut at the source's right and bottom
      {1, 1, 9, 9, 2, 2, "0,0,0,0|0,0,0,0|0,0,0,11"},        // DstX, DstY clamped to the last pixel
      {0, 0, 0, 0, 0, 5, "0,0,0,0|0,0,0,0|0,0,0,0"},         // empty rectangle
  };
  for (const Case& c : cases) {
    TVXBitmap src, dst(4, 3, vx8g);
    Number(src, 5, 5);
    dst.Fill(0);
    src.CopyRectTo(dst, c.sx, c.sy, c.dx, c.dy, c.w, c.h, false);
    EXPECT_EQ(Rows(dst), c.expected) << c.sx << "," << c.sy << " -> " << c.dx << "," << c.dy;
  }
}

TEST(BitmapRegions, CopyFormatPairs) {
  TVXBitmap grey, colour(2, 1, vx24RGB);
  Number(grey, 2, 1);
  colour.Fill(RGBColor(7, 7, 7));
  bool changed = false;
  colour.OnChanged = [&](TVXObject*) { changed = true; };
  // OnChanged fires on the destination even though this pair of formats copies nothing.
  grey.CopyRectTo(colour, 0, 0, 0, 0, 2, 1, false);  // vx8g into vx24RGB: nothing copied
  EXPECT_TRUE(changed);
  EXPECT_EQ(colour.Pixels_vx24RGB(1, 0), CreateRGB(7, 7, 7));

  TVXBitmap bits(10, 1, vx1g);
  bits.Fill(0);
  bits.SetPixels_vx1g(2, 0, true);
  TVXBitmap rgb(3, 1, vx24RGB), bits2(12, 1, vx1g);
  bits2.Fill(0);
  // Source columns 1 to 3 hold the bits 0, 1, 0, which become black, white, black.
  bits.CopyRectTo(rgb, 1, 0, 0, 0, 3, 1, false);  // bits expand to black and white
  EXPECT_EQ(rgb.Pixels_vx24RGB(0, 0), CreateRGB(0, 0, 0));
  EXPECT_EQ(rgb.Pixels_vx24RGB(1, 0), CreateRGB(255, 255, 255));
  // Source column 2, the set bit, lands at destination column 9. Column 10 gets source column 3,
  // which is clear, and column 2 is never written.
  bits.CopyRectTo(bits2, 2, 0, 9, 0, 3, 1, false);  // bits keep their offsets
  EXPECT_TRUE(bits2.Pixels_vx1g(9, 0));
  EXPECT_FALSE(bits2.Pixels_vx1g(10, 0));
  EXPECT_FALSE(bits2.Pixels_vx1g(2, 0));
}

TEST(BitmapRegions, EllipticalCopyKeepsTheMiddleOfEachRow) {
  TVXBitmap src(10, 10, vx8g), dst(10, 10, vx8g);
  src.Fill(200);
  dst.Fill(0);
  // With the final flag true, each row keeps only a centred run whose width follows the ellipse.
  src.CopyToEx(dst, 0, 0, 0, 0, 10, 10, false, true);
  // Row 0: t = Round(10 * sqrt(1 - 81/121)) = 6 pixels from column 2.
  EXPECT_EQ(Rows(dst).substr(0, Rows(dst).find('|')), "0,0,200,200,200,200,200,200,0,0");
  // Column 1 lies outside the ellipse on rows 0 and 9 and stays 0, while column 4 is inside on
  // every other row.
  for (int y = 0; y < 10; ++y) EXPECT_EQ(dst.Pixels_vx8(y == 0 || y == 9 ? 1 : 4, y) != 0, y != 0 && y != 9);
}

TEST(BitmapRegions, CopyCarriesTheAlphaChannel) {
  TVXBitmap src(3, 3, vx24RGB), dst(3, 3, vx24RGB);
  src.AlphaChannel()->Fill(40);
  // Copies the 2 x 2 block from (1, 1) with alpha: the new channel gets 40 over (0, 0) to (1, 1)
  // and keeps 255 elsewhere.
  src.CopyRectTo(dst, 1, 1, 0, 0, 2, 2, true);
  ASSERT_TRUE(dst.HasAlphaChannel());
  EXPECT_EQ(dst.AlphaChannel()->Pixels_vx8(1, 1), 40);
  EXPECT_EQ(dst.AlphaChannel()->Pixels_vx8(2, 2), 255);  // outside the copy: the new channel's 255
  EXPECT_FALSE(dst.AlphaChannel()->Full());
}

TEST(BitmapRegions, AlphaMergeMethods) {
  struct Case {
    TVXMergeMethod method;
    double percent;
    uint8_t s, d, expected;
  };
  // Add at 0.5 gives 200 + 100 * 0.5 = 250, and at 1 gives 300, clamped to 255. Subtract at 1
  // gives 60 - 100, clamped to 0. ReplaceWithSrc at 0.5 gives 100 * 0.5 = 50, and with a source of
  // 0 it leaves the destination's 9.
  const Case cases[] = {
      {vxmmMax, 1, 100, 200, 200},          {vxmmMin, 1, 100, 200, 100},
      {vxmmAdd, 0.5, 100, 200, 250},        {vxmmAdd, 1, 100, 200, 255},
      {vxmmSubtract, 1, 100, 60, 0},        {vxmmSubtract, 0.5, 100, 200, 150},
      {vxmmReplaceWithSrc, 0.5, 100, 9, 50}, {vxmmReplaceWithSrc, 1, 0, 9, 9},
  };
  for (const Case& c : cases) {
    TVXBitmap src(1, 1, vx24RGB), dst(1, 1, vx24RGB);
    src.AlphaChannel()->Fill(c.s);
    dst.AlphaChannel()->Fill(c.d);
    src.MergeAlphaRectTo(dst, 0, 0, 0, 0, 1, 1, c.method, c.percent);
    EXPECT_EQ(dst.AlphaChannel()->Pixels_vx8(0, 0), c.expected) << int(c.method) << " " << c.percent;
  }
}

TEST(BitmapRegions, FillRectClampsAndWritesAsFill) {
  TVXBitmap b;
  Number(b, 4, 3);
  // An x1 of -5 clamps to 0 and a y2 of 99 clamps to row 2; both ends are inclusive, so columns 0
  // and 1 of rows 1 and 2 become 7.
  b.FillRect(-5, 1, 1, 99, 7);
  EXPECT_EQ(Rows(b), "0,1,2,3|7,7,12,13|7,7,22,23");
  b.FillRect(3, 0, 2, 0, 9);  // empty range
  EXPECT_EQ(b.Pixels_vx8(2, 0), 2);

  TVXBitmap colour(2, 2, vx24RGB);
  colour.Fill(clBlack);
  colour.FillRect(1, 1, 1, 1, RGBColor(10, 20, 30));
  EXPECT_EQ(colour.Pixels_vx24RGB(1, 1), CreateRGB(10, 20, 30));
  EXPECT_EQ(colour.Pixels_vx24RGB(0, 1), CreateRGB(0, 0, 0));

  TVXBitmap bits(9, 1, vx1g);
  bits.Fill(0);
  // Bits 7 and 8 lie in different bytes, so the fill must cross a byte boundary and leave bit 6
  // clear.
  bits.FillRect(7, 0, 8, 0, 1);
  EXPECT_FALSE(bits.Pixels_vx1g(6, 0));
  EXPECT_TRUE(bits.Pixels_vx1g(7, 0));
  EXPECT_TRUE(bits.Pixels_vx1g(8, 0));
}

TEST(BitmapRegions, GradientsRunFromStartToEnd) {
  TVXBitmap g(5, 2, vx8g);
  // Five columns from 0 to 100 step by 100 / 4 = 25, with the end value landing on the last
  // column.
  g.GradientFill(0, 100, gdHorizontal);
  EXPECT_EQ(Rows(g), "0,25,50,75,100|0,25,50,75,100");
  g.GradientFillRect(0, 0, 0, 1, 10, 20, gdVertical);
  EXPECT_EQ(g.Pixels_vx8(0, 0), 10);
  EXPECT_EQ(g.Pixels_vx8(0, 1), 20);
  g.GradientFillRect(2, 0, 2, 1, 30, 90, gdHorizontal);  // a single column takes the start value
  EXPECT_EQ(g.Pixels_vx8(2, 1), 30);

  TVXBitmap c(3, 1, vx24RGB);
  c.GradientFill(RGBColor(0, 100, 200), RGBColor(100, 100, 0), gdHorizontal);
  // The middle of three columns takes each channel's midpoint: (0 + 100) / 2 = 50, 100, and (200 +
  // 0) / 2 = 100.
  EXPECT_EQ(c.Pixels_vx24RGB(1, 0), CreateRGB(50, 100, 100));
  EXPECT_EQ(c.Pixels_vx24RGB(2, 0), CreateRGB(100, 100, 0));
}

TEST(BitmapRegions, MoveRegionFillsWhatItLeaves) {
  TVXBitmap b;
  Number(b, 4, 2);
  // Columns 0 and 1 of both rows move two to the right, and the columns they leave are filled with
  // 99.
  b.MoveRegion(0, 0, 1, 1, 2, 0, 99, true);
  EXPECT_EQ(Rows(b), "99,99,0,1|99,99,10,11");
  TVXBitmap k;
  Number(k, 4, 1);
  // Moving columns 0 and 1 one step right, over themselves, puts 0 and 1 at columns 1 and 2
  // without smearing; column 0 keeps its 0 and column 3 keeps its 3.
  k.MoveRegion(0, 0, 1, 0, 1, 0, 99, false);
  EXPECT_EQ(Rows(k), "0,0,1,3");
}

TEST(BitmapRegions, CropBeyondTheImageFillsTheBorder) {
  TVXBitmap b(8, 8, vx24RGB);
  b.Fill(RGBColor(1, 2, 3));
  // Inclusive bounds from -2 to 9 give 12 columns and 12 rows; the old pixels move to 2..9 and the
  // border takes 0xFFFFFF.
  b.Crop(-2, -2, 9, 9, 0xFFFFFF);
  ASSERT_EQ(b.Width(), 12);
  ASSERT_EQ(b.Height(), 12);
  EXPECT_EQ(b.Pixels_vx24RGB(1, 5), CreateRGB(255, 255, 255));
  EXPECT_EQ(b.Pixels_vx24RGB(5, 1), CreateRGB(255, 255, 255));
  EXPECT_EQ(b.Pixels_vx24RGB(2, 2), CreateRGB(1, 2, 3));
  EXPECT_EQ(b.Pixels_vx24RGB(9, 9), CreateRGB(1, 2, 3));
  EXPECT_EQ(b.Pixels_vx24RGB(10, 10), CreateRGB(255, 255, 255));

  TVXBitmap n;
  Number(n, 4, 4);
  n.AlphaChannel()->SetPixels_vx8(2, 1, 7);
  // Columns and rows 1 and 2 remain, and the alpha pixel at (2, 1) moves to (1, 0).
  n.Crop(TRect{1, 1, 2, 2}, clNone);  // right and bottom inclusive
  EXPECT_EQ(Rows(n), "11,12|21,22");
  EXPECT_EQ(n.AlphaChannel()->Width(), 2);
  EXPECT_EQ(n.AlphaChannel()->Pixels_vx8(1, 0), 7);
  n.Crop(0, 0, 1, 1, clNone);  // the whole image: nothing happens
  EXPECT_EQ(Rows(n), "11,12|21,22");
  n.Crop(1, 0, 0, 1, clNone);  // inverted: nothing happens
  EXPECT_EQ(n.Width(), 2);
}

TEST(BitmapRegions, CropAlphaKeepsWhatIsVisible) {
  TVXBitmap b;
  Number(b, 4, 4);
  b.AlphaChannel()->Fill(0);
  // An all-zero alpha channel leaves nothing visible, so CropAlpha returns false and keeps the
  // image.
  EXPECT_FALSE(b.CropAlpha());
  EXPECT_EQ(b.Width(), 4);
  b.AlphaChannel()->SetPixels_vx8(1, 2, 5);
  b.AlphaChannel()->SetPixels_vx8(2, 3, 5);
  // Nonzero alpha at (1, 2) and (2, 3) bounds columns 1 to 2 and rows 2 to 3.
  EXPECT_TRUE(b.CropAlpha());
  EXPECT_EQ(Rows(b), "21,22|31,32");
}

TEST(BitmapRegions, CanvasResizeByAlignment) {
  struct Case {
    int w, h;
    TVXHAlign ha;
    TVXVAlign va;
    const char* expected;
  };
  // From the row 0,1,2,3: centring at width 8 adds 2 columns on each side, and right alignment at
  // 6 adds 2 on the left. Shrinking to 2 drops one column from each side when centred, or the
  // first two when right-aligned.
  const Case cases[] = {
      {8, 1, vxhCenter, vxvTop, "9,9,0,1,2,3,9,9"},
      {6, 1, vxhRight, vxvTop, "9,9,0,1,2,3"},
      {2, 1, vxhCenter, vxvTop, "1,2"},
      {2, 1, vxhRight, vxvTop, "2,3"},
      {4, 3, vxhLeft, vxvBottom, "9,9,9,9|9,9,9,9|0,1,2,3"},
  };
  for (const Case& c : cases) {
    TVXBitmap b;
  Number(b, 4, 1);
    b.AlphaChannel()->Fill(200);
    // 9 fills the new pixels and 17 their alpha; no numbered value equals 9, so the check below
    // can find the background by its value.
    b.Resize(c.w, c.h, 9, 17, c.ha, c.va);
    EXPECT_EQ(Rows(b), c.expected) << c.w << "x" << c.h;
    ASSERT_EQ(b.AlphaChannel()->Width(), c.w);
    ASSERT_EQ(b.AlphaChannel()->Height(), c.h);
    // The alpha channel moves with the pixels: FillAlpha exactly where the background went.
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        EXPECT_EQ(b.AlphaChannel()->Pixels_vx8(x, y), b.Pixels_vx8(x, y) == 9 ? 17 : 200) << x << "," << y;
  }
  TVXBitmap grow;
  Number(grow, 2, 2);
  // Read from the result, one column is added on the left and one row at the bottom, both filled
  // with 9.
  grow.ResizeBy(1, 0, 0, 1, 9, 255);
  EXPECT_EQ(Rows(grow), "9,0,1|9,10,11|9,9,9");
  TVXBitmap gone;
  Number(gone, 2, 2);
  // The new width is 2 - 3 + 4 = 3, and cutting 3 columns from a 2-wide image leaves no original
  // pixel.
  gone.ResizeBy(-3, 0, 4, 0, 9, 255);  // the cut removes everything: background only
  EXPECT_EQ(Rows(gone), "9,9,9|9,9,9");
}

TEST(BitmapRegions, FlipMirrors) {
  TVXBitmap b;
  Number(b, 3, 2);
  b.Flip(fdHorizontal);
  EXPECT_EQ(Rows(b), "2,1,0|12,11,10");
  b.Flip(fdVertical);
  EXPECT_EQ(Rows(b), "12,11,10|2,1,0");
  b.Flip(fdNone);
  EXPECT_EQ(Rows(b), "12,11,10|2,1,0");
  TVXBitmap bits(10, 1, vx1g);
  bits.Fill(0);
  bits.SetPixels_vx1g(0, 0, true);
  // Only the 10 pixel bits are mirrored, so bit 0 goes to 9 and the row's padding bits play no
  // part.
  bits.Flip(fdHorizontal);
  EXPECT_TRUE(bits.Pixels_vx1g(9, 0));
  EXPECT_FALSE(bits.Pixels_vx1g(0, 0));
}

TEST(BitmapRegions, WorksOnDiskStorage) {
  TVXBitmap b;
  // A threshold of 0 puts even this 12-byte image into a temporary file.
  b.SetMinFileSize(0);
  b.Allocate(4, 3, vx8g);
  ASSERT_EQ(b.Location(), vxFile);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) b.SetPixels_vx8(x, y, static_cast<uint8_t>(10 * y + x));
  // The same move as on memory runs over three rows, reading and writing them through the file.
  b.MoveRegion(0, 0, 1, 2, 2, 0, 99, true);
  EXPECT_EQ(Rows(b), "99,99,0,1|99,99,10,11|99,99,20,21");
  b.Flip(fdVertical);
  EXPECT_EQ(Rows(b), "99,99,20,21|99,99,10,11|99,99,0,1");
}
