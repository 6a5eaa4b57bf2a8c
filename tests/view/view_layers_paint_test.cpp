// Image layers drawn at their own position and size, with transparency, opacity and render
// operation; the view's geometry following the layers' rectangle; the layer coordinate mapping.
#include <gtest/gtest.h>

#include "base/math.h"
#include "tests/view/view_test_util.h"
#include "view/layers/image_layer.h"

using namespace vx;
using namespace vx::test;

namespace {

const TRGB kBack = CreateRGB(10, 20, 30);

struct TPaintRig : TViewRig {
  TPaintRig() : TViewRig(600, 400) {
    view.SetBorderStyle(bsNone);
    Load(300, 200);
  }
  // Adds a W x H image layer holding a second pattern (its colours offset by 100) at (x, y).
  TVXLayer& AddPattern(int W, int H, int x, int y) {
    auto b = std::make_unique<TVXBitmap>(W, H, vx24RGB);
    for (int j = 0; j < H; ++j)
      for (int i = 0; i < W; ++i) b->SetPixels_vx24RGB(i, j, LayerColour(i, j));
    const int n = view.LayersAdd(std::move(b), x, y);
    return *view.Layers(n);
  }
  static TRGB LayerColour(int i, int j) { return CreateRGB(uint8_t(100 + i), uint8_t(100 + j), 7); }
};

// Every screen pixel of the layer's place shows the layer pixel its conversion names; every
// other pixel of the image shows layer 0.
::testing::AssertionResult LayerDrawnWhereItLies(TPaintRig& r, TVXLayer& l) {
  TVantrixView& v = r.view;
  TVXBitmap* l0 = v.Layers(0)->GetBitmap();
  const int x1 = v.XBmp2Scr(l.PosX()), x2 = v.XBmp2Scr(l.PosX() + l.Width());
  const int y1 = v.YBmp2Scr(l.PosY()), y2 = v.YBmp2Scr(l.PosY() + l.Height());
  for (int y = 0; y < r.host.ClientHeight(); ++y)
    for (int x = 0; x < r.host.ClientWidth(); ++x) {
      const int bx = v.XScr2Bmp(x), by = v.YScr2Bmp(y);
      TRGB want = kBack;
      if (x >= x1 && x < x2 && y >= y1 && y < y2) want = TPaintRig::LayerColour(l.ConvXScr2Bmp(x), l.ConvYScr2Bmp(y));
      else if (bx >= 0 && bx < l0->Width() && by >= 0 && by < l0->Height() && x >= v.AxisX().Start && y >= v.AxisY().Start)
        want = PatternAt(bx, by);
      else continue;  // beside layer 0 inside the layers' rectangle: background
      const TRGB got = r.host.ScreenPixel(x, y);
      if (!(got == want))
        return ::testing::AssertionFailure() << "screen (" << x << "," << y << ") shows " << int(got.r) << ","
                                             << int(got.g) << "," << int(got.b) << " instead of " << int(want.r) << ","
                                             << int(want.g) << "," << int(want.b);
    }
  return ::testing::AssertionSuccess();
}

TEST(LayersPaint, ImageLayersAtTheirPositionAndSize) {
  struct {
    int W, H, X, Y;
    double Width, Height, Zoom;
  } const cases[] = {
      {20, 10, 40, 30, 0, 0, 100},      // original size
      {10, 10, 100, 50, 40, 20, 100},   // stretched
      {60, 40, 10, 20, 30, 20, 100},    // shrunk
      {10, 10, 100, 50, 40, 20, 200},   // stretched, zoomed in
      {20, 10, 250, 150, 0, 0, 250},    // zoomed in, partly beyond the window
  };
  for (const auto& c : cases) {
    TPaintRig r;
    TVXLayer& l = r.AddPattern(c.W, c.H, c.X, c.Y);
    if (c.Width > 0) l.SetWidth(c.Width);
    if (c.Height > 0) l.SetHeight(c.Height);
    r.view.SetZoomFilter(rfNone);
    r.view.SetZoom(c.Zoom);
    r.view.Update();
    r.Pump();
    EXPECT_TRUE(LayerDrawnWhereItLies(r, l)) << c.W << "x" << c.H << " at zoom " << c.Zoom;
  }
}

TEST(LayersPaint, TransparencyOpacityOperationAndVisibility) {
  TPaintRig r;
  auto solid = std::make_unique<TVXBitmap>(20, 20, vx24RGB);
  solid->Fill(static_cast<double>(RGBColor(200, 100, 0)));
  const int n = r.view.LayersAdd(std::move(solid), 50, 50);
  TVXLayer& l = *r.view.Layers(n);
  auto shown = [&] {
    r.view.Update();
    r.Pump();
    return r.host.ScreenPixel(r.view.XBmp2Scr(60), r.view.YBmp2Scr(60));
  };
  const TRGB under = PatternAt(60, 60);
  EXPECT_EQ(shown(), CreateRGB(200, 100, 0));
  l.SetTransparency(0);
  EXPECT_EQ(shown(), under);
  l.SetTransparency(255);
  l.SetOpacity(0.5);
  const TRGB half = shown();
  EXPECT_NEAR(half.r, (200 + under.r) / 2, 2);
  EXPECT_NEAR(half.g, (100 + under.g) / 2, 2);
  l.SetOpacity(1);
  l.SetOperation(vxlMAX);
  const TRGB mx = shown();
  EXPECT_EQ(mx.r, std::max<int>(200, under.r));
  EXPECT_EQ(mx.b, std::max<int>(0, under.b));
  l.SetOperation(vxlNormal);
  l.SetVisible(false);
  EXPECT_EQ(shown(), under);
  // A cropped layer stops at layer 0's edge.
  l.SetVisible(true);
  l.SetCropped(true);
  l.SetPosX(290);
  r.view.Update();
  r.Pump();
  const int edge = r.view.XBmp2Scr(300);
  EXPECT_EQ(r.host.ScreenPixel(edge - 1, r.view.YBmp2Scr(60)), CreateRGB(200, 100, 0));
  EXPECT_EQ(r.host.ScreenPixel(edge + 2, r.view.YBmp2Scr(60)), kBack);
}

TEST(LayersPaint, GeometryFollowsTheLayersRectangle) {
  for (const double zoom : {100.0, 200.0, 50.0}) {
    TPaintRig r;
    r.view.SetZoomFilter(rfNone);
    TVXLayer& l = r.AddPattern(20, 20, -50, -10);
    r.view.SetZoom(zoom);
    r.view.Update();
    r.Pump();
    EXPECT_EQ(r.view.LayersRect(), (TRect{-50, -10, 300, 200}));
    // The offset counts the layers' left edge in screen pixels at the current zoom.
    const int zw = Round(350 * zoom / 100), zh = Round(210 * zoom / 100);
    if (zw < 600) EXPECT_EQ(r.view.OffsetX(), (600 - zw) / 2 + Round(50 * zoom / 100)) << zoom;
    if (zh < 400) EXPECT_EQ(r.view.OffsetY(), (400 - zh) / 2 + Round(10 * zoom / 100)) << zoom;
    // Layer-0 pixel 0 is where the mapping says, and shows layer 0's first pixel.
    if (zoom == 100.0) {
      EXPECT_EQ(r.view.XBmp2Scr(0), r.view.OffsetX());
      EXPECT_EQ(r.view.XScr2Bmp(r.view.OffsetX()), 0);
    }
    EXPECT_TRUE(LayerDrawnWhereItLies(r, l)) << zoom;
  }
}

TEST(LayersPaint, LayerCoordinateConversions) {
  TPaintRig r;
  TVantrixView& v = r.view;
  TVXLayer& l = r.AddPattern(100, 20, 10, 0);
  l.SetWidth(200);
  v.Update();
  EXPECT_EQ(l.ConvXBmp2Scr(50), v.XBmp2Scr(100) + 10);
  EXPECT_EQ(l.ConvXScr2Bmp(v.XBmp2Scr(110)), 50);
  EXPECT_EQ(v.XBmp2Scr(50, true), l.ConvXBmp2Scr(50));
  // Layer 0 at the origin and its own size maps as the view does.
  for (int x : {0, 17, 299}) EXPECT_EQ(v.Layers(0)->ConvXBmp2Scr(x), v.XBmp2Scr(x));
  TVXImageLayer orphan(nullptr, 10, 10);
  EXPECT_EQ(orphan.ConvXBmp2Scr(5), 0);
  EXPECT_EQ(orphan.ConvYScr2Bmp(5), 0);
}

}  // namespace
