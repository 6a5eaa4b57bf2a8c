// TVXMask: bounding box bookkeeping, spans in both depths, shapes, whole-mask operations and
// copying bitmaps through the mask.
#include <gtest/gtest.h>

#include <climits>

#include "bitmap/bitmap.h"
#include "bitmap/mask.h"

using namespace vx;

namespace {

// Holds a bounding box as four corners, so a test can compare a whole box in one expectation
// through the defaulted equality.
struct Box {
  int32_t x1, y1, x2, y2;
  bool operator==(const Box&) const = default;
};
// Reads the mask's corners in the order left, top, right, bottom, which is the order of the Box
// fields.
Box BoxOf(const TVXMask& m) { return Box{m.X1(), m.Y1(), m.X2(), m.Y2()}; }
// This is the box a mask reports while nothing is set: left and top at INT32_MAX, right and bottom
// at 0. The first pixel written therefore becomes both corners, as in {3, 4, 3, 4} below.
constexpr Box kEmptyBox{INT32_MAX, INT32_MAX, 0, 0};

// The mask as rows of '#' (non-zero) and '.'.
std::string Picture(const TVXMask& m) {
  std::string s;
  // Rows go top to bottom as GetPixel numbers them, whatever the storage order. Any non-zero value
  // of an 8-bit mask prints as '#'.
  for (int y = 0; y < m.Height(); ++y) {
    for (int x = 0; x < m.Width(); ++x) s += m.GetPixel(x, y) ? '#' : '.';
    s += '\n';
  }
  return s;
}

}  // namespace

TEST(BitmapMask, NewMaskIsEmptyAndPixelsGrowTheBox) {
  for (int bpp : {1, 8}) {
    TVXMask m;
    m.AllocateBits(10, 10, bpp);
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(BoxOf(m), kEmptyBox);
    // Rows are padded to whole 32-bit words. At 1 bit, 10 pixels are 10 bits, so (10 + 31) / 32 =
    // 1 word, or 4 bytes. At 8 bits they are 80 bits, so 3 words, or 12 bytes.
    EXPECT_EQ(m.Rowlen(), 4 * ((10 * bpp + 31) / 32));
    m.SetPixel(3, 4, 255);
    EXPECT_EQ(BoxOf(m), (Box{3, 4, 3, 4}));
    m.SetPixel(7, 1, 9);
    // The box grows to the smallest and largest x and y seen: x 3 and 7 with y 4 and 1 give {3, 1,
    // 7, 4}.
    EXPECT_EQ(BoxOf(m), (Box{3, 1, 7, 4}));
    EXPECT_NE(m.GetPixel(3, 4), 0);
    m.SetPixel(-1, 2, 255);  // outside: ignored
    // x 10 equals the width, so this pixel is outside as well; neither write moves the box.
    m.SetPixel(10, 2, 255);
    EXPECT_EQ(BoxOf(m), (Box{3, 1, 7, 4}));
    // Reads outside the mask, whether left of it or below the last row, give 0.
    EXPECT_EQ(m.GetPixel(-1, 2), 0);
    EXPECT_EQ(m.GetPixel(3, 40), 0);
  }
}

TEST(BitmapMask, RowsAreStoredBottomUpWithTheLeftmostPixelInTheTopBit) {
  TVXMask m;
  m.AllocateBits(9, 3, 1);
  m.SetPixel(0, 0, 1);
  m.SetPixel(8, 2, 1);
  // With three rows, the bottom-up layout puts row 0 at offset 2 * Rowlen and row 2 at offset 0.
  // Pixel 8 lies past the eight pixels of the first byte.
  const uint8_t* bits = m.GetBits();
  EXPECT_EQ(bits[2 * m.Rowlen()], 0x80);  // row 0 is the last row of the block
  EXPECT_EQ(bits[1], 0x80);               // row 2, pixel 8: second byte, top bit
}

TEST(BitmapMask, OneBitRectanglesSetOnlyForAlphaOne) {
  TVXMask m;
  m.AllocateBits(8, 4, 1);
  m.SetRectangle(1, 1, 3, 2, 1);
  // Both corners are inclusive: x 1 to 3 and y 1 to 2 give three '#' in each of two rows.
  EXPECT_EQ(Picture(m), "........\n.###....\n.###....\n........\n");
  m.SetRectangle(2, 0, 2, 3, 255);  // any value but 1 clears
  EXPECT_EQ(Picture(m), "........\n.#.#....\n.#.#....\n........\n");
}

TEST(BitmapMask, RectanglesAreClippedAndThoseOutsideDoNothing) {
  TVXMask m;
  m.AllocateBits(6, 4, 8);
  // x -3 to 1 is cut to 0 to 1, and y 2 to 9 is cut to 2 to 3; the box is the cut rectangle.
  m.SetRectangle(-3, 2, 1, 9, 200);
  EXPECT_EQ(Picture(m), "......\n......\n##....\n##....\n");
  EXPECT_EQ(BoxOf(m), (Box{0, 2, 1, 3}));
  m.SetRectangle(7, 0, 9, 3, 200);   // right of the mask
  m.SetRectangle(0, -5, 5, -1, 200);  // above it
  // Rectangles wholly outside write nothing and leave the box as it was.
  EXPECT_EQ(Picture(m), "......\n......\n##....\n##....\n");
  EXPECT_EQ(BoxOf(m), (Box{0, 2, 1, 3}));
}

TEST(BitmapMask, EllipseIsSymmetricAndBoxed) {
  TVXMask m;
  m.AllocateBits(11, 7, 8);
  m.SetEllipse(5, 3, 10, 6, 255);
  // The ellipse fills the 11 x 7 mask edge to edge. Each row is symmetric about column 5 and the
  // rows are symmetric about row 3, so the box is the whole mask.
  EXPECT_EQ(Picture(m),
            "...#####...\n"
            ".#########.\n"
            "###########\n"
            "###########\n"
            "###########\n"
            ".#########.\n"
            "...#####...\n");
  EXPECT_EQ(BoxOf(m), (Box{0, 0, 10, 6}));
  TVXMask far;
  far.AllocateBits(4, 4, 8);
  far.SetEllipse(100, 100, 20, 20, 255);  // wholly outside
  far.SetEllipse(2, 2, 2000000000, 2, 255);  // huge, crossing the mask
  // The far ellipse writes nothing. The huge one covers every column of rows 1 to 3 and leaves row
  // 0 clear.
  EXPECT_EQ(Picture(far), "....\n####\n####\n####\n");
}

TEST(BitmapMask, PolygonFillsPixelCentresInside) {
  TVXMask m;
  m.AllocateBits(6, 5, 1);
  const TPoint square[] = {{1, 1}, {5, 1}, {5, 4}, {1, 4}};
  m.DrawPolygon(1, square, 4);
  // Pixel x is filled when its centre x + 0.5 lies between 1 and 5, which gives x 1 to 4; in the
  // same way, 1 and 4 give y 1 to 3.
  EXPECT_EQ(Picture(m), "......\n.####.\n.####.\n.####.\n......\n");
  EXPECT_EQ(BoxOf(m), (Box{1, 1, 4, 3}));
}

TEST(BitmapMask, FillSetsFullButNotTheBox) {
  TVXMask m;
  m.AllocateBits(4, 4, 8);
  // Fill sets the Full flag but not the box, so IsEmpty still holds until SyncRect rebuilds the
  // box from the pixels.
  m.Fill(255);
  EXPECT_TRUE(m.Full());
  EXPECT_TRUE(m.IsEmpty());
  m.SyncRect();
  EXPECT_EQ(BoxOf(m), (Box{0, 0, 3, 3}));
  // Any pixel write clears Full. Only SyncFull sets it again, after checking the pixels.
  m.SetPixel(1, 1, 100);
  EXPECT_FALSE(m.Full());
  m.SetPixel(1, 1, 255);
  EXPECT_FALSE(m.Full());  // writes never set it
  m.SyncFull();
  EXPECT_TRUE(m.Full());
  m.Empty();
  EXPECT_TRUE(m.IsEmpty());
  EXPECT_EQ(m.GetPixel(1, 1), 0);
}

TEST(BitmapMask, NegativeAndIntersect) {
  TVXMask m;
  m.AllocateBits(4, 3, 8);
  m.Negative(255);  // empty: nothing happens
  EXPECT_EQ(Picture(m), "....\n....\n....\n");
  m.SetRectangle(0, 0, 1, 2, 7);
  // Pixels that were 0 become 200 and pixels that were set become 0. Columns 0 and 1 clear,
  // columns 2 and 3 take 200, and the box follows the new pixels.
  m.Negative(200);
  EXPECT_EQ(Picture(m), "..##\n..##\n..##\n");
  EXPECT_EQ(m.GetPixel(3, 1), 200);
  EXPECT_EQ(BoxOf(m), (Box{2, 0, 3, 2}));
  // Only pixels inside x 0 to 2 on row 1 survive. Of the set columns 2 and 3, that leaves (2, 1),
  // and the box shrinks to it.
  m.Intersect(0, 1, 2, 1);
  EXPECT_EQ(Picture(m), "....\n..#.\n....\n");
  EXPECT_EQ(BoxOf(m), (Box{2, 1, 2, 1}));
}

TEST(BitmapMask, ResizeKeepsTheTopLeftAndResampleScales) {
  TVXMask m;
  m.AllocateBits(4, 4, 1);
  m.SetRectangle(2, 2, 3, 3, 1);
  m.SetPixel(0, 0, 1);
  // Each pixel keeps its coordinates: (0, 0) stays, the square at 2..3 is cut to column 2, and the
  // new row 4 is empty.
  m.Resize(3, 5);
  EXPECT_EQ(Picture(m), "#..\n...\n..#\n..#\n...\n");
  EXPECT_EQ(BoxOf(m), (Box{0, 0, 2, 3}));

  TVXMask src;
  src.AllocateBits(2, 2, 8);
  src.SetPixel(1, 1, 90);
  // Doubling turns each source pixel into a 2 x 2 block, so the 90 at (1, 1) covers columns and
  // rows 2 and 3 and keeps its value.
  auto big = src.CreateResampledMask(4, 4);
  EXPECT_EQ(Picture(*big), "....\n....\n..##\n..##\n");
  EXPECT_EQ(big->GetPixel(3, 3), 90);
  EXPECT_EQ(BoxOf(*big), (Box{2, 2, 2, 2}));  // the box is scaled, not recomputed
}

TEST(BitmapMask, CombineWithAlphaLimitsTheMask) {
  TVXBitmap alpha(2, 2, vx8g);
  alpha.Fill(100);
  alpha.SetPixels_vx8(0, 0, 0);
  for (int bpp : {1, 8}) {
    TVXMask m;
    m.AllocateBits(4, 4, bpp);
    m.SetRectangle(0, 0, 3, 3, bpp == 1 ? 1 : 255);
    // The 2 x 2 alpha placed at (1, 1) covers mask pixels 1 to 2. Its alpha 0 at (0, 0) clears
    // mask pixel (1, 1), and alpha 100 limits the 8-bit value 255 to 100.
    m.CombineWithAlpha(alpha, 1, 1, true);
    EXPECT_EQ(m.GetPixel(1, 1), 0);
    EXPECT_NE(m.GetPixel(2, 2), 0);
    if (bpp == 8) {
      EXPECT_EQ(m.GetPixel(2, 2), 100);
    }
    EXPECT_NE(m.GetPixel(0, 0), 0);  // outside the placed image: unchanged
    // The write clears Full, so afterwards the mask is not taken as fully set.
    EXPECT_FALSE(m.Full());
  }
}

TEST(BitmapMask, CopyThroughAOneBitMask) {
  TVXBitmap src(4, 2, vx24RGB), dst(4, 2, vx24RGB);
  src.Fill(RGBColor(200, 100, 50));
  dst.Fill(clBlack);
  TVXMask m;
  m.AllocateBits(4, 2, 1);
  m.SetPixel(1, 0, 1);
  m.SetPixel(3, 1, 1);
  // Only pixels whose mask bit is set take the source colour; every other destination pixel stays
  // black.
  m.CopyVXBitmap(dst, src, false, false, false);
  EXPECT_EQ(dst.Pixels_vx24RGB(1, 0), CreateRGB(200, 100, 50));
  EXPECT_EQ(dst.Pixels_vx24RGB(3, 1), CreateRGB(200, 100, 50));
  EXPECT_EQ(dst.Pixels_vx24RGB(2, 0), CreateRGB(0, 0, 0));  // inside the box, bit clear
}

TEST(BitmapMask, CopyThroughAnEightBitMaskBlends) {
  struct Case {
    int m;
    uint8_t d, s, expected;
  };
  // d + floor(m (s - d) / 256)
  const Case cases[] = {{0, 10, 250, 10}, {128, 10, 250, 130}, {255, 0, 255, 254}, {128, 250, 10, 130}, {64, 9, 0, 6}};
  // Worked cases: 10 + floor(128 x 240 / 256) = 130; 0 + floor(255 x 255 / 256) = 254; 250 +
  // floor(128 x -240 / 256) = 130; 9 + floor(64 x -9 / 256) = 9 + floor(-2.25) = 6. The division
  // therefore floors toward minus infinity.
  for (const Case& c : cases) {
    TVXBitmap src(1, 1, vx8g), dst(1, 1, vx8g);
    src.Fill(c.s);
    dst.Fill(c.d);
    TVXMask m;
    m.AllocateBits(1, 1, 8);
    m.SetPixel(0, 0, c.m);
    // With weight 0 the formula leaves d unchanged: 10 + floor(0) = 10.
    if (c.m == 0) m.SetRectangle(0, 0, 0, 0, 0);  // box set, value 0
    m.CopyVXBitmap(dst, src, false, false, false);
    EXPECT_EQ(dst.Pixels_vx8(0, 0), c.expected) << "m " << c.m << " d " << int(c.d) << " s " << int(c.s);
  }
}

TEST(BitmapMask, CopyWithBoxOnlyBitmapsAndUnsupportedPairs) {
  TVXMask m;
  m.AllocateBits(6, 6, 1);
  m.SetRectangle(2, 3, 3, 4, 1);
  TVXBitmap boxOnly(2, 2, vx24RGB), full(6, 6, vx24RGB);
  boxOnly.Fill(RGBColor(1, 2, 3));
  full.Fill(clWhite);
  m.CopyVXBitmap(full, boxOnly, false, true, false);  // source holds only the box
  // The mask's box runs from (2, 3) to (3, 4), the same size as the 2 x 2 source, so the source
  // lands there. (1, 3) lies outside the box and stays white.
  EXPECT_EQ(full.Pixels_vx24RGB(2, 3), CreateRGB(1, 2, 3));
  EXPECT_EQ(full.Pixels_vx24RGB(3, 4), CreateRGB(1, 2, 3));
  EXPECT_EQ(full.Pixels_vx24RGB(1, 3), CreateRGB(255, 255, 255));

  TVXBitmap back(2, 2, vx24RGB);
  full.Fill(RGBColor(9, 9, 9));
  m.CopyVXBitmap(back, full, true, false, false);  // destination holds only the box
  // Pixel (1, 1) of the box-sized destination stands for (3, 4) of the full bitmap, the box's
  // bottom-right corner.
  EXPECT_EQ(back.Pixels_vx24RGB(1, 1), CreateRGB(9, 9, 9));

  TVXBitmap grey(6, 6, vx8g);
  grey.Fill(0);
  m.CopyVXBitmap(grey, full, false, false, false);  // 24-bit into 8-bit: not a supported pair
  EXPECT_EQ(grey.Pixels_vx8(2, 3), 0);
}

TEST(BitmapMask, CopyCarriesTheAlphaChannelWhenAsked) {
  TVXMask m;
  m.AllocateBits(2, 1, 1);
  m.SetPixel(0, 0, 1);
  TVXBitmap src(2, 1, vx24RGB), dst(2, 1, vx24RGB);
  dst.AlphaChannel()->Fill(0);
  m.CopyVXBitmap(dst, src, false, false, true);  // a source without alpha counts as opaque
  // The set pixel gets full alpha; the pixel whose bit is clear keeps the destination's 0.
  EXPECT_EQ(dst.AlphaChannel()->Pixels_vx8(0, 0), 255);
  EXPECT_EQ(dst.AlphaChannel()->Pixels_vx8(1, 0), 0);
}

TEST(BitmapMask, BitmapConversions) {
  TVXBitmap colour(2, 1, vx24RGB);
  colour.SetPixels_vx24RGB(0, 0, CreateRGB(255, 0, 0));
  TVXMask m;
  // A 24-bit bitmap becomes an 8-bit mask of its grey level.
  VXCopyToTVXMask(colour, m);
  EXPECT_EQ(m.Bitsperpixel(), 8);
  EXPECT_EQ(m.GetPixel(0, 0), 53);  // (255 * 21) div 100

  TVXBitmap bits(10, 2, vx1g);
  bits.Fill(0);
  bits.SetPixels_vx1g(9, 1, true);
  // Ten pixels run past the first byte, so pixel 9 sits in the second byte of the row.
  VXCopyToTVXMask(bits, m);
  EXPECT_EQ(m.Bitsperpixel(), 1);
  EXPECT_NE(m.GetPixel(9, 1), 0);
  EXPECT_EQ(m.GetPixel(8, 1), 0);

  TVXBitmap back;
  VXCopyFromTVXMask(back, &m);
  EXPECT_EQ(back.PixelFormat(), vx1g);
  EXPECT_TRUE(back.Pixels_vx1g(9, 1));
  EXPECT_FALSE(back.Pixels_vx1g(0, 0));

  TVXBitmap noMask(3, 1, vx8g);
  // With no mask, the bitmap becomes fully set, with every pixel at 255.
  VXCopyFromTVXMask(noMask, nullptr);
  EXPECT_EQ(noMask.Pixels_vx8(2, 0), 255);

  TVXMask fromBitmap;
  fromBitmap.Assign(colour, false);
  // The box covers both pixels of the 2 x 1 bitmap.
  EXPECT_EQ(BoxOf(fromBitmap), (Box{0, 0, 1, 0}));
}

TEST(BitmapMask, TranslateMovesTheContent) {
  TVXMask m;
  m.AllocateBits(4, 3, 8);
  m.SetPixel(0, 0, 50);
  m.SetPixel(3, 2, 60);
  // Moving by (1, 1) takes (0, 0) to (1, 1) and pushes (3, 2) past the mask. That pixel is lost,
  // and the box shrinks to the one pixel left.
  m.TranslateBitmap(1, 1, true);
  EXPECT_EQ(Picture(m), "....\n.#..\n....\n");
  EXPECT_EQ(m.GetPixel(1, 1), 50);
  EXPECT_EQ(BoxOf(m), (Box{1, 1, 1, 1}));
  // A point is inside wherever the mask pixel is set.
  EXPECT_TRUE(m.IsPointInside(1, 1));
  EXPECT_FALSE(m.IsPointInside(0, 0));
}
