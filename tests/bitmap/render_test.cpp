// RenderToTVXBitmap: clipping and the rounded source shift, coordinate tables given, built and
// handed back, the update rectangle, the choice of path, row duplication over a solid background,
// and the filtered path (clipped source area, alpha, 1-bit and 16-bit sources).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/memory.h"
#include "tests/bitmap/render_test_util.h"

using namespace vx;
using namespace vx::test;

namespace {

// Renders the 8-pixel row 10, 20, ..., 80 into a 6 x 1 destination filled with 7.
std::string RenderRow(int xDst, int dxDst, int xSrc, int dxSrc, TResampleFilter f = rfNone, const TRect* upd = nullptr,
                      TVXPixelFormat pf = vx24RGB) {
  TVXBitmap src, dst;
  GreyRows24(src, {{10, 20, 30, 40, 50, 60, 70, 80}});
  if (pf != vx24RGB) src.SetPixelFormat(pf);
  Solid24(dst, 6, 1, TRGB{7, 7, 7});
  src.RenderToTVXBitmap(dst, nullptr, nullptr, upd, xDst, 0, dxDst, 1, xSrc, 0, dxSrc, 1, true, false, 255, f, true,
                        vxlNormal, 1.0);
  return Channel(dst);
}

}  // namespace

TEST(BitmapRenderClip, SourceMovesByTheRoundedAmount) {
  struct Case {
    int xDst, dxDst, xSrc, dxSrc;
    const char* expected;
  };
  const Case cases[] = {
      {0, 6, 0, 6, "10,20,30,40,50,60"},
      // Left clip of 3 at ratio 0.5: the source start moves by Round(1.5) = 2 (not by 1.5).
      {-3, 8, 0, 4, "30,30,40,40,50,7"},
      // Left clip of 5: Round(2.5) = 2, ties to even.
      {-5, 10, 0, 5, "30,30,40,40,50,7"},
      // Left clip at ratio 2: the table keeps the original ratio.
      {-1, 4, 0, 8, "30,50,70,7,7,7"},
      // Right clip of 2 at ratio 0.5: the source shrinks by Trunc(1.0).
      {2, 6, 1, 3, "7,7,20,20,30,30"},
      // A source rectangle reaching past the source: columns are kept inside it.
      {0, 4, 6, 4, "70,80,80,80,7,7"},
      {6, 3, 0, 3, "7,7,7,7,7,7"},   // starts beyond the destination
      {0, 6, 0, 0, "7,7,7,7,7,7"},   // empty source
      {0, 0, 0, 6, "7,7,7,7,7,7"},   // empty destination
      {0, -4, 0, 6, "7,7,7,7,7,7"},  // negative size
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RenderRow(c.xDst, c.dxDst, c.xSrc, c.dxSrc), c.expected) << c.xDst << " " << c.dxDst;
    // Any source format takes the same geometry.
    EXPECT_EQ(RenderRow(c.xDst, c.dxDst, c.xSrc, c.dxSrc, rfNone, nullptr, vx8g), c.expected) << c.xDst << " vx8g";
  }
}

TEST(BitmapRenderClip, TopAndBottomAsLeftAndRight) {
  TVXBitmap src, dst;
  GreyRows24(src, {{10}, {20}, {30}, {40}});
  Solid24(dst, 1, 3, TRGB{7, 7, 7});
  src.RenderToTVXBitmapEx(dst, 0, -1, 1, 4, 0, 0, 1, 4);
  EXPECT_EQ(Channel(dst), "20|30|40");
  Solid24(dst, 1, 3, TRGB{7, 7, 7});
  src.RenderToTVXBitmapEx(dst, 0, 1, 1, 6, 0, 0, 1, 3);  // ratio 0.5, bottom cut
  EXPECT_EQ(Channel(dst), "7|10|10");
}

TEST(BitmapRenderClip, UpdateRectangleIsInclusive) {
  const TRect upd{1, 0, 3, 0};
  EXPECT_EQ(RenderRow(0, 6, 0, 6, rfNone, &upd), "7,20,30,40,7,7");                  // 1:1 row copy
  EXPECT_EQ(RenderRow(0, 6, 0, 6, rfNone, &upd, vx8g), "7,20,30,40,7,7");            // table path
  EXPECT_EQ(RenderRow(0, 6, 0, 3, rfNone, &upd), "7,10,20,20,7,7");                  // scaled
  // Filtered: 10, 15, 20, 30, 30, 30 (position 1.5 starts at Round(1.5) = 2).
  EXPECT_EQ(RenderRow(0, 6, 0, 3, rfFastLinear, &upd), "7,15,20,30,7,7");
}

TEST(BitmapRenderTables, GivenTablesAreUsedAsIs) {
  TVXBitmap src, dst;
  GreyRows24(src, {{10, 20, 30, 40, 50, 60}, {70, 80, 90, 100, 110, 120}});
  auto render = [&](std::vector<int32_t> xs, std::vector<int32_t> ys, int dx, int dy) {
    Solid24(dst, 4, 4, TRGB{7, 7, 7});
    TVXCoordTable xt{xs.data(), static_cast<int32_t>(xs.size()), {}};
    TVXCoordTable yt{ys.data(), static_cast<int32_t>(ys.size()), {}};
    src.RenderToTVXBitmap(dst, &xt, &yt, nullptr, 0, 0, dx, dy, 0, 0, 6, 2, false, false, 255, rfNone, true, vxlNormal, 1);
    return Channel(dst);
  };
  EXPECT_EQ(render({5, 0, 3, 3}, {1, 0, 1, 1}, 4, 4), "120,70,100,100|60,10,40,40|120,70,100,100|120,70,100,100");
  // Trailing rows pointing past the source are not drawn; a short table limits the columns.
  EXPECT_EQ(render({0, 1}, {0, 1, 2, 9}, 4, 4), "10,20,7,7|70,80,7,7|7,7,7,7|7,7,7,7");
  // An entry past the source inside the table is taken to the source's edge.
  EXPECT_EQ(render({0, 99, -5, 1}, {1, 7, 0}, 4, 3), "70,120,70,80|70,120,70,80|10,60,10,20|7,7,7,7");
}

TEST(BitmapRenderTables, BuiltTablesHandedBackUnlessFreed) {
  TVXBitmap src, dst;
  GreyRows24(src, {{10, 20, 30}});
  Solid24(dst, 8, 2, TRGB{0, 0, 0});
  const TRect upd{2, 0, 3, 1};
  TVXCoordTable xt, yt;
  src.RenderToTVXBitmap(dst, &xt, &yt, &upd, 1, 0, 6, 2, 0, 0, 3, 1, false, false, 255, rfNone, false, vxlNormal, 1);
  // The whole rectangle, whatever the update rectangle: Trunc(i x 0.5).
  ASSERT_NE(xt.Data, nullptr);
  EXPECT_EQ(std::vector<int32_t>(xt.Data, xt.Data + xt.Length), (std::vector<int32_t>{0, 0, 1, 1, 2, 2}));
  EXPECT_EQ(std::vector<int32_t>(yt.Data, yt.Data + yt.Length), (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(Channel(dst), "0,0,10,20,0,0,0,0|0,0,10,20,0,0,0,0");
  // Reused on the next call as given.
  const TRect all{0, 0, 7, 1};
  src.RenderToTVXBitmap(dst, &xt, &yt, &all, 1, 0, 6, 2, 0, 0, 3, 1, false, false, 255, rfNone, false, vxlNormal, 1);
  EXPECT_EQ(Channel(dst), "0,10,10,20,20,30,30,0|0,10,10,20,20,30,30,0");

  TVXCoordTable freed;
  src.RenderToTVXBitmap(dst, &freed, nullptr, nullptr, 0, 0, 6, 1, 0, 0, 3, 1, false, false, 255, rfNone, true, vxlNormal, 1);
  EXPECT_EQ(freed.Data, nullptr);
  EXPECT_TRUE(freed.Built.empty());
}

TEST(BitmapRenderPaths, EqualSizesTakeTheDirectPathWithAnyFilter) {
  // rfBell would smooth even at 1:1; the direct path copies.
  for (TResampleFilter f : {rfBell, rfFastLinear, rfLanczos3, rfBicubic})
    EXPECT_EQ(RenderRow(0, 6, 2, 6, f), "30,40,50,60,70,80") << int(f);
}

TEST(BitmapRenderPaths, NearestWithoutFilter) {
  EXPECT_EQ(RenderRow(0, 6, 0, 3, rfNone), "10,10,20,20,30,30");
  EXPECT_EQ(RenderRow(0, 3, 0, 6, rfNone), "10,30,50,7,7,7");
}

TEST(BitmapRenderPaths, SolidBackgroundCopiesTheRowAbove) {
  // One source row over two destination rows of different backgrounds, half transparent.
  auto render = [](bool solid, TVXRenderOperation op, TRGB colour, int transparency) {
    TVXBitmap src, dst;
    Solid24(src, 1, 1, colour);
    GreyRows24(dst, {{0}, {100}});
    src.RenderToTVXBitmap(dst, nullptr, nullptr, nullptr, 0, 0, 1, 2, 0, 0, 1, 1, false, solid, transparency, rfNone,
                          true, op, 1.0);
    return Channel(dst);
  };
  EXPECT_EQ(render(false, vxlNormal, TRGB{200, 200, 200}, 128), "100|150");
  EXPECT_EQ(render(true, vxlNormal, TRGB{200, 200, 200}, 128), "100|100");  // the caller vouched for equal rows
  // Operations that look at the row number are never copied.
  EXPECT_EQ(render(true, vxlStereoEven, TRGB{255, 255, 255}, 255), "255|100");
  EXPECT_EQ(render(true, vxlStereoOdd, TRGB{255, 255, 255}, 255), "0|255");
}

TEST(BitmapRenderFiltered, SourceAreaFromTheDestinationRectangle) {
  // Shrinking 6 -> 2: the area is columns 0 .. Trunc(1 x 3) = 3, resampled 4 -> 2, which leaves
  // the last source columns out (a resample of all six would give 97, 240).
  TVXBitmap src, dst;
  GreyRows24(src, {{0, 60, 90, 240, 30, 30}});
  Solid24(dst, 2, 1, TRGB{7, 7, 7});
  src.RenderToTVXBitmapEx(dst, 0, 0, 2, 1, 0, 0, 6, 1, true, 255, rfFastLinear);
  EXPECT_EQ(Channel(dst), "50,90");
}

TEST(BitmapRenderFiltered, AlphaIsResampledToo) {
  TVXBitmap src, dst;
  Solid24(src, 2, 1, TRGB{255, 255, 255});
  src.SetAlpha(0, 0, 0);
  src.SetAlpha(1, 0, 255);
  ASSERT_FALSE(src.AlphaChannel()->Full());
  Solid24(dst, 4, 1, TRGB{0, 0, 0});
  src.RenderToTVXBitmapEx(dst, 0, 0, 4, 1, 0, 0, 2, 1, true, 255, rfFastLinear);
  // Alpha 0, 128, 255, 255; white over black moves by floor(255 a / 256).
  EXPECT_EQ(Channel(dst), "0,127,254,254");
}

TEST(BitmapRenderFiltered, OneBitSourcesReduceByArea) {
  TVXBitmap board(4, 4, vx1g), dst;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) board.SetPixels_vx1g(x, y, (x + y) % 2 == 0);
  Solid24(dst, 2, 2, TRGB{7, 7, 7});
  board.RenderToTVXBitmapEx(dst, 0, 0, 2, 2, 0, 0, 4, 4, true, 255, rfFastLinear);
  // The area is 3 x 3 (columns and rows 0 .. Trunc(1 x 2)): destination pixel (0, 0) covers
  // source pixel (0, 0) only, the others one or two white of two or four.
  EXPECT_EQ(Channel(dst), "255,128|128,128");
  // Black wins when projecting.
  Solid24(dst, 2, 2, TRGB{7, 7, 7});
  board.RenderToTVXBitmapEx(dst, 0, 0, 2, 2, 0, 0, 4, 4, true, 255, rfProjectBW);
  EXPECT_EQ(Channel(dst), "255,0|0,0");
}

TEST(BitmapRenderFiltered, SixteenBitGreyKeepsItsBlackAndWhiteLevels) {
  TVXBitmap g(2, 1, vx16g), dst;
  g.SetPixels_vx16g(0, 0, 1000);
  g.SetPixels_vx16g(1, 0, 3000);
  g.SetBlackValue(1000);
  g.SetWhiteValue(3000);
  Solid24(dst, 4, 1, TRGB{7, 7, 7});
  g.RenderToTVXBitmapEx(dst, 0, 0, 4, 1, 0, 0, 2, 1, true, 255, rfFastLinear);
  // Resampled as 16 bits (1000, 2000, 3000, 3000), then stretched from 1000..3000.
  EXPECT_EQ(Channel(dst), "0,127,255,255");
}

TEST(BitmapRenderFiltered, UpdateRectangleLimitsTheDestination) {
  TVXBitmap src, dst;
  GreyRows24(src, {{0, 255}, {255, 0}});
  Solid24(dst, 6, 4, TRGB{7, 7, 7});
  const TRect upd{2, 1, 3, 2};
  src.RenderToTVXBitmap(dst, nullptr, nullptr, &upd, 1, 0, 4, 4, 0, 0, 2, 2, true, false, 255, rfFastLinear, true,
                        vxlNormal, 1.0);
  // The full 4 x 4 result is 0,128,255,255|128,128,128,128|255,128,0,0|255,128,0,0 at x = 1.
  EXPECT_EQ(Channel(dst), "7,7,7,7,7,7|7,7,128,128,7,7|7,7,128,0,7,7|7,7,7,7,7,7");
}

TEST(BitmapRender, OnlyTwentyFourBitDestinations) {
  TVXBitmap src, grey(3, 1, vx8g);
  GreyRows24(src, {{10, 20, 30}});
  grey.Fill(7);
  src.RenderToTVXBitmapEx(grey, 0, 0, 3, 1, 0, 0, 3, 1);
  EXPECT_EQ(Channel(grey), "7,7,7");
  TVXBitmap empty;
  src.RenderToTVXBitmapEx(empty, 0, 0, 3, 1, 0, 0, 3, 1);  // nothing, no crash
  EXPECT_TRUE(empty.IsEmpty());
}

// The 1:1 copy reads and writes rows through whatever storage the bitmaps have: each layout gives
// the source pixels at the shifted place and leaves the rest of the destination alone.
TEST(BitmapRenderPaths, OneToOneCopyWithEveryRowLayout) {
  struct Case {
    const char* name;
    TVXBitmapOrigin srcOrigin, dstOrigin;
    uint64_t limit;  // forces a fragmented source when not 0
  };
  const Case cases[] = {{"bottom-up", vxboBOTTOMLEFT, vxboBOTTOMLEFT, 0},
                        {"top-down source", vxboTOPLEFT, vxboBOTTOMLEFT, 0},
                        {"top-down destination", vxboBOTTOMLEFT, vxboTOPLEFT, 0},
                        {"fragmented source", vxboBOTTOMLEFT, vxboBOTTOMLEFT, 100}};
  constexpr int Ws = 9, Hs = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVXBitmap src, dst;
    VXSetAllocationLimit(c.limit);
    const bool allocated = src.Allocate(Ws, Hs, vx24RGB);
    VXSetAllocationLimit(0);
    ASSERT_TRUE(allocated);
    ASSERT_EQ(src.FragmentsCount() > 0, c.limit != 0);
    src.SetOrigin(c.srcOrigin);
    for (int y = 0; y < Hs; ++y)
      for (int x = 0; x < Ws; ++x)
        src.SetPixels_vx24RGB(x, y, CreateRGB(PatternAt(x, y, 0), PatternAt(x, y, 1), PatternAt(x, y, 2)));
    Solid24(dst, 6, 5, TRGB{7, 7, 7});
    dst.SetOrigin(c.dstOrigin);
    // Source (2, 1) .. (6, 4) to destination (1, 1) .. (5, 4), cut to rows 1..3 by the update rectangle.
    const TRect upd{0, 0, 5, 3};
    src.RenderToTVXBitmap(dst, nullptr, nullptr, &upd, 1, 1, 5, 4, 2, 1, 5, 4, true, true, 255, rfNone, true,
                          vxlNormal, 1.0);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x) {
        const bool drawn = x >= 1 && y >= 1 && y <= 3;
        const TRGB want = drawn ? CreateRGB(PatternAt(x + 1, y, 0), PatternAt(x + 1, y, 1), PatternAt(x + 1, y, 2))
                                : TRGB{7, 7, 7};
        EXPECT_TRUE(dst.Pixels_vx24RGB(x, y) == want) << x << "," << y;
      }
  }
}
