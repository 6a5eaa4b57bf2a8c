// What the window shows after scrolling. At zoom 100 % the view moves the rendered picture and
// renders only the strips a scroll uncovers; whatever path a scroll takes, the back buffer must
// hold exactly what a view freshly opened at the new position renders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/view/view_test_util.h"

using namespace vx;
using namespace vx::test;

namespace {

struct ScrollCase {
  const char* name;
  TVXPixelFormat format = vx24RGB;
  double zoom = 100;
  int contrast = 0;
  bool markOuterSelection = false;
  bool fullAlpha = false;
  bool drawHandler = false;  // draws a mark at a fixed client position over every render
};
void PrintTo(const ScrollCase& c, std::ostream* os) { *os << c.name; }

// The view as a case sets it up, showing a 500 x 420 pattern in a 160 x 130 client area (both
// scroll bars shown).
void Prepare(TViewRig& r, const ScrollCase& c) {
  TVXBitmap& b = r.Load(500, 420);
  if (c.format != vx24RGB) b.SetPixelFormat(c.format);
  b.SetContrast(c.contrast);
  if (c.fullAlpha) {
    b.AlphaChannel()->Fill(255);
    b.AlphaChannel()->SetFull(true);
  }
  if (c.drawHandler)
    r.view.OnDrawBackBuffer = [&r](TVXObject*) {
      for (int x = 40; x < 60; ++x) r.view.BackBuffer().SetPixels_vx24RGB(x, 50, CreateRGB(255, 0, 255));
    };
  if (c.markOuterSelection) {
    r.view.SetSelectionOptions(r.view.SelectionOptions() + TVXSelectionOptions{vxsoMarkOuter});
    r.view.Select(120, 90, 260, 200);
  }
  r.view.SetZoom(c.zoom);
  r.view.ImageChange(0);
  r.view.Update();
  r.Pump();
}

::testing::AssertionResult SameBackBuffer(TViewRig& got, TViewRig& want) {
  TVXBitmap &g = got.view.BackBuffer(), &w = want.view.BackBuffer();
  if (g.Width() != w.Width() || g.Height() != w.Height())
    return ::testing::AssertionFailure() << "back buffer sizes differ";
  for (int y = 0; y < g.Height(); ++y)
    for (int x = 0; x < g.Width(); ++x)
      if (!(g.Pixels_vx24RGB(x, y) == w.Pixels_vx24RGB(x, y)))
        return ::testing::AssertionFailure() << "back buffer differs at (" << x << "," << y << ")";
  return ::testing::AssertionSuccess();
}

class ViewScrollPaint : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(ViewScrollPaint, EveryScrollShowsWhatAFreshRenderShows) {
  const ScrollCase& c = GetParam();
  TViewRig r(179, 149);
  Prepare(r, c);
  ASSERT_EQ(r.host.ClientWidth(), 160);
  ASSERT_EQ(r.host.ClientHeight(), 130);
  // Single steps each way, diagonals, steps of nearly the whole area, and jumps past it (the
  // last ones are clamped at the image's end).
  const struct {
    int dx, dy;
  } steps[] = {{1, 0},  {-1, 0}, {0, 1},     {0, -1},  {7, -3},    {-5, 9},   {159, 0},
               {0, 129}, {-159, -129}, {160, 0}, {0, -130}, {-999, 999}, {2000, -2000}};
  r.view.SetViewXY(150, 120);
  for (const auto& s : steps) {
    r.view.SetViewXY(r.view.ViewX() + s.dx, r.view.ViewY() + s.dy);
    TViewRig fresh(179, 149);
    Prepare(fresh, c);
    fresh.view.SetViewXY(r.view.ViewX(), r.view.ViewY());
    ASSERT_EQ(fresh.view.ViewX(), r.view.ViewX());
    ASSERT_EQ(fresh.view.ViewY(), r.view.ViewY());
    ASSERT_TRUE(SameBackBuffer(r, fresh)) << "after a step of " << s.dx << "," << s.dy << " to "
                                          << r.view.ViewX() << "," << r.view.ViewY();
    if (!c.markOuterSelection) {
      // Without the selection's outline the screen is the back buffer.
      for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 160; ++x)
          ASSERT_TRUE(r.host.ScreenPixel(x, y) == fresh.view.BackBuffer().Pixels_vx24RGB(x, y));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewScrollPaint,
    ::testing::Values(ScrollCase{"rgb24"}, ScrollCase{"grey8", vx8g}, ScrollCase{"rgb48", vx48RGB},
                      ScrollCase{"contrast", vx24RGB, 100, 40}, ScrollCase{"outside_darkened", vx24RGB, 100, 0, true},
                      ScrollCase{"full_alpha", vx24RGB, 100, 0, false, true},
                      ScrollCase{"handler_draws_over", vx24RGB, 100, 0, false, false, true},
                      ScrollCase{"zoom_200", vx24RGB, 200}, ScrollCase{"zoom_50", vx24RGB, 50}),
    [](const auto& info) { return std::string(info.param.name); });

// The scroll reuses the picture the view rendered last; a pixel changed behind the view's back
// shows once the view is told (Update), as with any exposure.
TEST(ViewScrollPaint, MovesTheRenderedPictureAndRendersTheUncoveredStrip) {
  TViewRig r(179, 149);
  TVXBitmap& b = r.Load(500, 420);
  r.Pump();
  r.view.SetViewXY(100, 100);
  const int renders = r.view.RenderCount();
  b.SetPixels_vx24RGB(120, 110, CreateRGB(1, 2, 3));  // visible at (20, 10), now (19, 10)
  b.SetPixels_vx24RGB(260, 110, CreateRGB(4, 5, 6));  // first column scrolled into view
  r.view.SetViewX(101);
  EXPECT_EQ(r.view.RenderCount(), renders + 1);
  EXPECT_TRUE(r.host.ScreenPixel(19, 10) == PatternAt(120, 110));
  EXPECT_TRUE(r.host.ScreenPixel(159, 10) == CreateRGB(4, 5, 6));
  r.view.Update();
  r.Pump();
  EXPECT_TRUE(r.host.ScreenPixel(19, 10) == CreateRGB(1, 2, 3));
  EXPECT_TRUE(ScreenShowsMapping(r, CreateRGB(10, 20, 30)));
}

// A partial render (an invalidated rectangle) marks the outside of a selection only where it
// rendered: the rest of the back buffer keeps its single mark.
TEST(ViewScrollPaint, PartialRenderDarkensTheOutsideOfTheSelectionOnce) {
  TViewRig r(179, 149);
  r.Load(500, 420);
  r.view.SetSelectionOptions(r.view.SelectionOptions() + TVXSelectionOptions{vxsoMarkOuter});
  r.view.Select(20, 20, 60, 60);
  r.view.Update();
  r.Pump();
  const TRGB before = r.view.BackBuffer().Pixels_vx24RGB(100, 100);
  r.view.UpdateRect(TRect{0, 0, 10, 10}, true);
  r.Pump();
  EXPECT_TRUE(r.view.BackBuffer().Pixels_vx24RGB(100, 100) == before);
  const TRGB p = PatternAt(r.view.XScr2Bmp(5), r.view.YScr2Bmp(5));
  EXPECT_TRUE(r.view.BackBuffer().Pixels_vx24RGB(5, 5) == CreateRGB(p.r / 2, p.g / 2, p.b / 2));
}

}  // namespace
