// Brush strokes: where the stamps land (discs, lines, steps, snapping, paint modes), how far the
// overlay reaches, and strokes that must do nothing or little: zero-sized, huge, empty image
// brush, far outside the image, moves without a press.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "tests/view/brush_test_util.h"

using namespace vx;
using vx::test::BrushRig;

namespace {

// Pixels of the image whose red component is not 0.
std::set<std::pair<int, int>> Painted(BrushRig& r) {
  std::set<std::pair<int, int>> s;
  for (int y = 0; y < r.image.Height(); ++y)
    for (int x = 0; x < r.image.Width(); ++x)
      if (r.At(x, y)) s.insert({x, y});
  return s;
}

// A 1 x 1 square brush in white: each stamp paints exactly one pixel.
void PixelBrush(BrushRig& r) {
  r.brush.SetBrushSize(1);
  r.brush.SetBrushShape(vxcsRectangle);
  r.brush.SetBrushColor(clWhite);
}

}  // namespace

TEST(BrushStroke, PressAndReleasePaintsOneSmoothDisc) {
  const auto ref = test::DiscStamp(50);
  for (TVXPixelFormat pf : {vx24RGB, vx8g}) {
    BrushRig r(200, 150, pf);
    r.brush.SetBrushSize(50);
    r.brush.SetBrushColor(clWhite);
    const TRect painted = r.brush.Press(100, 70, false);
    EXPECT_EQ(painted, (TRect{75, 45, 125, 95}));
    EXPECT_TRUE(r.brush.HasOverlay());
    EXPECT_EQ(r.At(100, 70), 0) << "the image is written at the release only";
    EXPECT_EQ(r.brush.Release(), (TRect{75, 45, 125, 95}));
    EXPECT_FALSE(r.brush.HasOverlay());
    int full = 0;
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 200; ++x) {
        const int sx = x - 75, sy = y - 45;
        const bool in = sx >= 0 && sx < 50 && sy >= 0 && sy < 50;
        const double want = in ? ref[static_cast<size_t>(sy * 50 + sx)] : 0.0;
        if (want == 255.0) {
          ASSERT_EQ(r.At(x, y), 255) << x << "," << y;
          ++full;
        } else if (want == 0.0) {
          ASSERT_EQ(r.At(x, y), 0) << x << "," << y;
        } else {
          ASSERT_NEAR(r.At(x, y), want, 1.0) << x << "," << y;
        }
      }
    EXPECT_GT(full, 1800);
    EXPECT_EQ(r.undo, std::vector<std::string>{"Paint Brush/127"});
    EXPECT_FALSE(r.image.HasAlphaChannel());
  }
}

TEST(BrushStroke, MoveLaysDiscsAlongTheLine) {
  // Press at (40, 60), move to (140, 80), release: 101 discs, the i-th at x offset i and y offset
  // Round(i x 20 / 100). The overlay keeps the largest coverage; the image gets the stroke's
  // colour by that alpha, with no trace of the overlay's background colour.
  struct Case {
    TVXPixelFormat pf;
    TColor brush, image;
  };
  const Case cases[] = {{vx24RGB, clWhite, clBlack}, {vx8g, clWhite, clBlack}, {vx24RGB, clBlack, clWhite},
                        {vx24RGB, RGBColor(200, 30, 90), RGBColor(10, 220, 40)}};
  const auto ref = test::DiscStamp(50);
  for (const Case& c : cases) {
    BrushRig r(200, 130, c.pf, c.image);
    r.brush.SetBrushSize(50);
    r.brush.SetBrushColor(c.brush);
    r.Stroke({{40, 60}, {140, 80}});
    std::vector<double> alpha(200 * 130, 0.0);
    for (int i = 0; i <= 100; ++i) {
      const int ox = 15 + i, oy = 35 + static_cast<int>(std::nearbyint(i * 20 / 100.0));
      for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
          double& a = alpha[static_cast<size_t>((oy + y) * 200 + ox + x)];
          a = std::max(a, ref[static_cast<size_t>(y * 50 + x)]);
        }
    }
    // Red of the brush and image colours as the format holds them.
    TVXBitmap one(1, 1, c.pf), two(1, 1, c.pf);
    one.Fill(c.brush);
    two.Fill(c.image);
    const double cs = one.Pixels(0, 0).r, ds = two.Pixels(0, 0).r;
    for (int y = 0; y < 130; ++y)
      for (int x = 0; x < 200; ++x) {
        const double a = alpha[static_cast<size_t>(y * 200 + x)] / 255.0;
        const double want = cs * a + ds * (1 - a);
        if (a == 1.0 || a == 0.0) ASSERT_EQ(r.At(x, y), want) << x << "," << y;
        else ASSERT_NEAR(r.At(x, y), want, 1.5) << x << "," << y;
      }
  }
}

TEST(BrushStroke, StampsStepAlongTheLongerAxis) {
  // With one-pixel stamps the painted pixels are the stamp positions: one per pixel of the longer
  // axis, the other coordinate Round(i / long x short) with halves to even.
  struct Case {
    TPoint from, to;
    std::vector<std::pair<int, int>> some;  // a few positions to look for
  };
  const Case cases[] = {
      {{0, 0}, {100, 10}, {{5, 0}, {15, 2}, {25, 2}, {35, 4}, {100, 10}}},
      {{100, 10}, {0, 0}, {{5, 0}, {15, 2}, {25, 2}}},            // the same line drawn backwards
      {{0, 10}, {100, 0}, {{5, 10}, {15, 8}, {25, 8}, {100, 0}}}, // the right point is higher
      {{3, 0}, {13, 100}, {{3, 5}, {5, 15}, {5, 25}, {13, 100}}},  // steep
  };
  for (const Case& c : cases) {
    BrushRig r(120, 120, vx24RGB);
    PixelBrush(r);
    r.Stroke({c.from, c.to});
    const auto got = Painted(r);
    const int dx = std::abs(c.to.X - c.from.X), dy = std::abs(c.to.Y - c.from.Y);
    EXPECT_EQ(got.size(), static_cast<size_t>(std::max(dx, dy) + 1));
    for (const auto& p : c.some) EXPECT_TRUE(got.count(p)) << p.first << "," << p.second;
    for (const auto& [x, y] : got) EXPECT_EQ(r.At(x, y), 255);
  }
}

TEST(BrushStroke, OverlayCoversTheStampsAndNoMore) {
  BrushRig r(400, 300, vx24RGB);
  r.brush.SetBrushSize(50);
  r.brush.Press(100, 100, false);
  bool painted = false;
  const TRect moved = r.brush.Move(160, 130, painted);
  EXPECT_TRUE(painted);
  EXPECT_EQ(moved, (TRect{75, 75, 185, 155}));
  EXPECT_EQ(r.brush.OverlayRect(), (TRect{75, 75, 185, 155}));
  // Tiles only where stamps went: a short diagonal stroke keeps a few 64 x 64 tiles.
  EXPECT_LE(r.brush.Overlay().TileCount(), 9u);
  r.brush.Move(60, 280, painted);
  EXPECT_EQ(r.brush.OverlayRect(), (TRect{35, 75, 185, 305}));
  r.brush.Release();
}

TEST(BrushStroke, StrokesFarOutsideStayBounded) {
  // Points are held within one stamp of the image, so the overlay never runs away, and what lies
  // outside the image is not kept at all.
  BrushRig r(100, 80, vx24RGB);
  r.brush.SetBrushSize(40);
  r.brush.SetBrushColor(clWhite);
  r.brush.Press(-100000, -50000, false);
  bool painted = false;
  r.brush.Move(2000000, 3000000, painted);
  r.brush.Move(-2000000, 90, painted);
  const TRect b = r.brush.OverlayRect();
  EXPECT_GE(b.Left, -40 - 20);
  EXPECT_GE(b.Top, -40 - 20);
  EXPECT_LE(b.Right, 100 + 40 + 20);
  EXPECT_LE(b.Bottom, 80 + 40 + 20);
  EXPECT_LE(r.brush.Overlay().TileCount(), 4u);  // the 100 x 80 image spans 2 x 2 tiles
  EXPECT_EQ(r.brush.Release(), (TRect{0, 0, 100, 80}));
  EXPECT_EQ(r.At(50, 40), 255);  // the clamped diagonal crosses the image
}

TEST(BrushStroke, NothingToPaint) {
  struct Case {
    const char* name;
    int size;
    TVXBrushFill fill;
  };
  const Case cases[] = {{"zero size", 0, vxbfSolid}, {"negative size", -5, vxbfSolid}, {"empty image brush", 30, vxbfImage}};
  for (const Case& c : cases) {
    BrushRig r(60, 60, vx24RGB);
    r.brush.SetBrushSize(c.size);
    r.brush.SetBrushFill(c.fill);
    r.brush.SetBrushColor(clWhite);
    EXPECT_TRUE(r.brush.Press(30, 30, false).IsEmpty()) << c.name;
    bool painted = true;
    EXPECT_TRUE(r.brush.Move(40, 40, painted).IsEmpty()) << c.name;
    EXPECT_FALSE(painted);
    EXPECT_TRUE(r.brush.Release().IsEmpty()) << c.name;
    EXPECT_TRUE(Painted(r).empty()) << c.name;
    EXPECT_TRUE(r.undo.empty()) << c.name;
  }
}

TEST(BrushStroke, MovesWithoutAPressDoNothing) {
  BrushRig r(60, 60, vx24RGB);
  r.brush.SetBrushSize(10);
  r.brush.SetBrushColor(clWhite);
  bool painted = true;
  EXPECT_TRUE(r.brush.Move(30, 30, painted).IsEmpty());
  EXPECT_FALSE(painted);
  EXPECT_FALSE(r.brush.HasOverlay());
  EXPECT_TRUE(r.brush.Release().IsEmpty());
  EXPECT_TRUE(Painted(r).empty());
  // AddToPainting without a stroke starts one properly, undo step included.
  r.brush.AddToPainting(30, 30);
  EXPECT_EQ(r.undo.size(), 1u);
  EXPECT_FALSE(r.brush.EndPainting().IsEmpty());
  EXPECT_EQ(r.At(30, 30), 255);
}

TEST(BrushStroke, HugeBrushesCostTheImageNotTheBrush) {
  BrushRig r(300, 200, vx8g);
  r.brush.SetBrushWidth(10000);  // a 10000 x 10000 disc
  r.brush.SetBrushHeight(10000);
  r.brush.SetBrushColor(clWhite);
  r.brush.Press(150, 100, false);
  // Only the tiles over the image are kept: 5 x 4 of them.
  EXPECT_LE(r.brush.Overlay().TileCount(), 20u);
  bool moved;
  r.brush.Move(160, 104, moved);
  EXPECT_EQ(r.brush.Release(), (TRect{0, 0, 300, 200}));
  const auto painted = Painted(r);
  EXPECT_EQ(painted.size(), 300u * 200u);
  EXPECT_TRUE(std::all_of(painted.begin(), painted.end(), [&](auto p) { return r.At(p.first, p.second) == 255; }));
  // Absurd sizes are held at a limit and still paint.
  BrushRig big(50, 50, vx24RGB);
  big.brush.SetBrushWidth(2000000000);
  big.brush.SetBrushHeight(3);
  big.brush.SetBrushColor(clWhite);
  big.Stroke({{25, 25}, {30, 26}});
  EXPECT_EQ(big.At(0, 25), 255);
  EXPECT_EQ(big.At(0, 10), 0);
}

TEST(BrushStroke, BrushSizeEncodesTwoSides) {
  TVXBrushEngine b;
  b.SetBrushSize(30 * 10000 + 20);
  EXPECT_EQ(b.BrushWidth(), 30);
  EXPECT_EQ(b.BrushHeight(), 20);
  EXPECT_EQ(b.BrushSize(), 300020);
  b.SetBrushSize(50);
  EXPECT_EQ(b.BrushWidth(), 50);
  EXPECT_EQ(b.BrushHeight(), 50);
  EXPECT_EQ(b.BrushSize(), 50);
  b.SetBrushSize(9999);
  EXPECT_EQ(b.BrushHeight(), 9999);
  b.SetBrushSize(10000);  // 1 x 0: a brush that paints nothing
  EXPECT_EQ(b.BrushWidth(), 1);
  EXPECT_EQ(b.BrushHeight(), 0);
  EXPECT_EQ(b.BrushSize(), 10000);
}

TEST(BrushStroke, SnappingMovesInStepsOfTheBrushFromThePress) {
  BrushRig r(400, 300, vx24RGB);
  r.brush.SetBrushSize(50);
  r.brush.Press(107, 93, true);  // grid 50, offset (7, -7)
  bool painted = true;
  r.brush.Move(124, 99, painted);  // snaps back onto the press point
  EXPECT_FALSE(painted);
  const TRect m = r.brush.Move(131, 99, painted);  // one step right: (157, 93)
  EXPECT_TRUE(painted);
  EXPECT_EQ(m, (TRect{82, 68, 182, 118}));
  EXPECT_EQ(r.brush.Move(131, 160, painted), (TRect{132, 68, 182, 168}));  // one step down: (157, 143)
  r.brush.Release();
  // Without Shift the same moves paint at the pointer.
  BrushRig plain(400, 300, vx24RGB);
  plain.brush.SetBrushSize(50);
  plain.brush.Press(107, 93, false);
  EXPECT_EQ(plain.brush.Move(124, 99, painted), (TRect{82, 68, 149, 124}));
}

TEST(BrushStroke, CellSnappingPlacesStampsOnTheGrid) {
  // BrushStep 10 with a 5-pixel square: the top-left (x - 2) goes to its cell's middle.
  BrushRig r(60, 60, vx24RGB);
  r.brush.SetBrushSize(5);
  r.brush.SetBrushShape(vxcsRectangle);
  r.brush.SetBrushColor(clWhite);
  r.brush.SetBrushStep(10);
  EXPECT_EQ(r.brush.Press(23, 17, false), (TRect{25, 15, 30, 20}));
  bool painted;
  // A move within the same cell paints the same stamp again; the next cell gets one stamp, no line.
  r.brush.Move(27, 17, painted);
  EXPECT_EQ(r.brush.Move(44, 17, painted), (TRect{25, 15, 50, 20}));
  r.brush.Release();
  std::set<std::pair<int, int>> want;
  for (int x : {25, 26, 27, 28, 29, 45, 46, 47, 48, 49})
    for (int y = 15; y < 20; ++y) want.insert({x, y});
  EXPECT_EQ(Painted(r), want);
  // Cells left of and above the origin are as wide as the others.
  BrushRig n(60, 60, vx24RGB);
  n.brush.SetBrushSize(5);
  n.brush.SetBrushStep(10);
  EXPECT_EQ(n.brush.Press(-1, 1, false), (TRect{-5, -5, 0, 0}));
}

TEST(BrushStroke, SpacedStampsInDiscreteMode) {
  // BrushStep -20: stamps stay at the step point until the pointer is more than 20 away.
  BrushRig r(80, 30, vx24RGB);
  PixelBrush(r);
  r.brush.SetBrushStep(-20);
  r.brush.SetPaintMode(vxpmDiscrete);
  r.Stroke({{10, 10}, {15, 10}, {35, 10}, {36, 10}, {50, 12}});
  const std::set<std::pair<int, int>> want{{10, 10}, {36, 10}};
  EXPECT_EQ(Painted(r), want);
  EXPECT_EQ(r.undo.size(), 1u);
}

TEST(BrushStroke, PaintModes) {
  // Discrete: a committed stamp per position, no line between, one undo step from the press.
  BrushRig d(60, 20, vx24RGB);
  PixelBrush(d);
  d.brush.SetPaintMode(vxpmDiscrete);
  d.brush.Press(10, 10, false);
  EXPECT_EQ(d.At(10, 10), 255) << "committed at once";
  EXPECT_FALSE(d.brush.HasOverlay());
  bool painted;
  d.brush.Move(30, 10, painted);
  EXPECT_TRUE(painted);
  EXPECT_EQ(d.At(30, 10), 255);
  EXPECT_TRUE(d.brush.Release().IsEmpty());
  EXPECT_EQ(Painted(d), (std::set<std::pair<int, int>>{{10, 10}, {30, 10}}));
  EXPECT_EQ(d.undo.size(), 1u);
  // Stamp: one stamp per click, moves paint nothing.
  BrushRig s(60, 20, vx24RGB);
  PixelBrush(s);
  s.brush.SetPaintMode(vxpmStamp);
  s.brush.Press(10, 10, false);
  s.brush.Move(30, 10, painted);
  EXPECT_FALSE(painted);
  s.brush.Release();
  s.Stroke({{40, 5}});
  EXPECT_EQ(Painted(s), (std::set<std::pair<int, int>>{{10, 10}, {40, 5}}));
  EXPECT_EQ(s.undo.size(), 2u);
}

TEST(BrushStroke, CancelDropsTheStroke) {
  BrushRig r(60, 60, vx24RGB);
  r.brush.SetBrushSize(10);
  r.brush.SetBrushColor(clWhite);
  r.brush.Press(20, 20, false);
  bool painted;
  r.brush.Move(40, 20, painted);
  EXPECT_EQ(r.brush.CancelPainting(), (TRect{15, 15, 45, 25}));
  EXPECT_FALSE(r.brush.HasOverlay());
  EXPECT_TRUE(r.brush.Release().IsEmpty());
  EXPECT_TRUE(Painted(r).empty());
}
