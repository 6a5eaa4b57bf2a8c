// The view's geometry: zoom and its steps, fitting, scroll position and bars, the mapping between
// client and bitmap coordinates, the lookup tables, the wheel and the smooth tasks.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "tests/param_names.h"
#include "tests/view/view_test_util.h"

using namespace vx;
using namespace vx::test;

namespace {

// The background colour that ScreenShowsMapping expects wherever no image pixel is drawn.
const TRGB kBack = CreateRGB(10, 20, 30);

// ---- zoom ------------------------------------------------------------------------------------

struct StepCase {
  // from is the zoom before the step, in picks ZoomIn over ZoomOut, and want is the expected zoom
  // afterwards.
  double from;
  bool in;
  double want;
};
// Builds the parameter name, for example "in_from_" followed by NumberName(100), so each case has
// a readable test name.
std::string CaseName(const StepCase& c) { return (c.in ? "in_from_" : "out_from_") + vxtest::NumberName(c.from); }
void PrintTo(const StepCase& c, std::ostream* os) { *os << CaseName(c); }

class ViewZoomSteps : public ::testing::TestWithParam<StepCase> {};

// A 10 x 10 image in a 200 x 200 view: the fit zoom (1980) lies outside every step below.
TEST_P(ViewZoomSteps, StepsFromTheCurrentZoom) {
  const StepCase& c = GetParam();
  TViewRig r(200, 200);
  r.Load(10, 10);
  r.view.SetZoom(c.from);
  if (c.in) r.view.ZoomIn();
  else r.view.ZoomOut();
  EXPECT_DOUBLE_EQ(r.view.Zoom(), c.want);
}

// The steps are not symmetric: from 300, zooming in gives 400 but zooming out gives 275. From 25,
// zooming in gives 50, while from 24 it gives 30. At 0.5, zooming out leaves the zoom unchanged.
INSTANTIATE_TEST_SUITE_P(Table, ViewZoomSteps,
                         ::testing::Values(StepCase{100, true, 125}, StepCase{100, false, 75}, StepCase{10, true, 15},
                                           StepCase{10, false, 5}, StepCase{300, true, 400},
                                           StepCase{300, false, 275}, StepCase{5, false, 1},
                                           StepCase{25, true, 50}, StepCase{24, true, 30},
                                           StepCase{0.5, false, 0.5}, StepCase{1000, false, 900}),
                         vxtest::TCaseNames());

// Per the table, stepping in from 100 would give 125 and stepping out from 125 would give 100;
// here both steps land on 110 instead.
TEST(ViewZoom, StepsStopAtTheFitZoom) {
  // 100 x 100 image, outer 112 x 112 with a 1-pixel border: the fit zoom is 110.
  TViewRig r(112, 112);
  r.Load(100, 100);
  ASSERT_DOUBLE_EQ(r.view.GetIdealZoom(), 110.0);
  r.view.SetZoom(100);
  r.view.ZoomIn();
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 110.0);
  r.view.SetZoom(125);
  r.view.ZoomOut();
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 110.0);
}

// The changing handler runs for all three calls, including the zero, the negative value and the
// unchanged 100. The changed handler runs only when the value really changes.
TEST(ViewZoom, NonPositiveAndUnchangedZoomsAreIgnored) {
  TViewRig r(200, 200);
  r.Load(50, 50);
  int changing = 0, changed = 0;
  r.view.OnViewChanging = [&](TVXObject*, int, double&) { ++changing; };
  r.view.OnViewChange = [&](TVXObject*, int) { ++changed; };
  for (double z : {0.0, -50.0, 100.0}) r.view.SetZoom(z);
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 100.0);
  EXPECT_EQ(changing, 3);
  EXPECT_EQ(changed, 0);
  r.view.SetZoom(200);
  EXPECT_EQ(changed, 1);
}

// With cx = 100, the bitmap point at the centre is 200 at 100 %, which becomes 400 at 200 %. ViewX
// is therefore 400 - 100 = 300, and ViewY works out the same way.
TEST(ViewZoom, ZoomKeepsTheCentrePointAndChangingHandlerMayAlterIt) {
  TViewRig r(202, 202);  // client 200 x 200
  r.Load(400, 400);
  r.view.SetZoom(100);
  r.view.SetViewXY(100, 100);
  const int cx = r.view.ViewWidth() / 2, cy = r.view.ViewHeight() / 2;
  r.view.SetZoom(200);
  EXPECT_EQ(r.view.ViewX(), (100 + cx) * 2 - cx);
  EXPECT_EQ(r.view.ViewY(), (100 + cy) * 2 - cy);
  // The handler gets the new value by reference. It rewrites it whenever the change code is 2, so
  // SetZoom(400) ends at 50, which shows the value is read back after the handler runs.
  r.view.OnViewChanging = [](TVXObject*, int change, double& v) {
    if (change == 2) v = 50;
  };
  r.view.SetZoom(400);
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 50.0);
}

// Only the X zoom changes. After a pump each axis is built from its own zoom, and the screen check
// confirms that the unequal scaling is drawn.
TEST(ViewZoom, SingleAxisZoom) {
  TViewRig r(202, 202);
  r.Load(100, 100);
  r.view.SetZoomX(200);
  EXPECT_DOUBLE_EQ(r.view.ZoomX(), 200.0);
  EXPECT_DOUBLE_EQ(r.view.ZoomY(), 100.0);
  r.Pump();
  EXPECT_EQ(r.view.AxisX().R, 200);
  EXPECT_EQ(r.view.AxisY().R, 100);
  EXPECT_TRUE(ScreenShowsMapping(r, kBack));
}

// ---- mapping ---------------------------------------------------------------------------------

TEST(ViewMapping, FourHundredPercentMapsFourColumnsPerPixel) {
  TViewRig r(202, 202);
  r.Load(100, 100);
  r.view.SetZoom(400);
  // At 400 % the scroll positions snap down to the nearest multiple of 4: 41 becomes 40 and 83
  // becomes 80. Those are the bitmap coordinates 10 and 20 checked below.
  r.view.SetViewXY(41, 83);  // both in the middle of a zoomed pixel
  r.Pump();
  const TVantrixView& v = r.view;
  // Drawn from the start of the pixel under the scroll position.
  EXPECT_EQ(v.AxisX().Snapped, 40);
  EXPECT_EQ(v.AxisY().Snapped, 80);
  EXPECT_EQ(v.AxisX().O1, 10);
  EXPECT_EQ(v.AxisY().O1, 20);
  // The loop checks every drawn screen column. XBmp2Scr returns the first screen column of a
  // bitmap column, and the column just before it must map to the previous bitmap column.
  for (int x = v.OffsetX(); x < v.OffsetX() + v.AxisX().R; ++x) {
    const int col = r.view.XScr2Bmp(x);
    ASSERT_EQ(col, (x - v.OffsetX()) / 4 + v.AxisX().O1) << x;
    const int first = r.view.XBmp2Scr(col);
    ASSERT_EQ(r.view.XScr2Bmp(first), col);
    ASSERT_EQ(r.view.XScr2Bmp(first - 1), col - 1);
  }
  EXPECT_TRUE(ScreenShowsMapping(r, kBack));
  // Screen pixels 0 to 3 on each axis show bitmap pixel (10,20), and screen column 4 begins bitmap
  // column 11.
  EXPECT_TRUE(r.host.ScreenPixel(0, 0) == PatternAt(10, 20));
  EXPECT_TRUE(r.host.ScreenPixel(3, 3) == PatternAt(10, 20));
  EXPECT_TRUE(r.host.ScreenPixel(4, 0) == PatternAt(11, 20));
}

TEST(ViewMapping, PositionsOutsideTheImageAreNotClamped) {
  TViewRig r(202, 202);
  // The 200-pixel client centres the 50-pixel image at (200 - 50) / 2 = 75. Screen column 0
  // therefore maps to -75 and column 199 to 124, with no clamping.
  r.Load(50, 50);  // centred: offset 75
  r.Pump();
  EXPECT_EQ(r.view.OffsetX(), 75);
  EXPECT_EQ(r.view.XScr2Bmp(0), -75);
  EXPECT_EQ(r.view.XScr2Bmp(199), 124);
  EXPECT_EQ(r.view.XBmp2Scr(0), 75);
  EXPECT_EQ(r.view.XBmp2Scr(-10), 65);
  // Unlike the coordinate mapping, the visible rectangle is limited to the image, using inclusive
  // corners 0..49.
  const TRect vis = r.view.VisibleBitmapRect();
  EXPECT_EQ(vis, (TRect{0, 0, 49, 49}));
}

struct ZoomScreenCase {
  int w, h;
  double zoom;
  int viewX, viewY;
};
std::string CaseName(const ZoomScreenCase& c) {
  return std::to_string(c.w) + "x" + std::to_string(c.h) + "_zoom" + vxtest::NumberName(c.zoom) + "_at" +
         std::to_string(c.viewX) + "_" + std::to_string(c.viewY);
}
void PrintTo(const ZoomScreenCase& c, std::ostream* os) { *os << CaseName(c); }

class ViewScreen : public ::testing::TestWithParam<ZoomScreenCase> {};

// What reaches the screen is exactly the image through the view's mapping, over the background.
TEST_P(ViewScreen, ScreenShowsTheMappedImage) {
  const ZoomScreenCase& c = GetParam();
  TViewRig r(150, 120);
  r.Load(c.w, c.h);
  r.view.SetZoom(c.zoom);
  r.view.SetViewXY(c.viewX, c.viewY);
  r.Pump();
  EXPECT_TRUE(ScreenShowsMapping(r, kBack));
}

// The cases cover 100 %, reduced zooms (including the uneven 33 %), enlarged zooms, and a 3 x 2
// image at 3000 % with a scroll request far past the end.
INSTANTIATE_TEST_SUITE_P(Table, ViewScreen,
                         ::testing::Values(ZoomScreenCase{60, 40, 100, 0, 0}, ZoomScreenCase{300, 200, 100, 13, 7},
                                           ZoomScreenCase{300, 200, 50, 9, 3}, ZoomScreenCase{300, 200, 33, 0, 0},
                                           ZoomScreenCase{40, 30, 250, 17, 23}, ZoomScreenCase{90, 70, 175, 55, 31},
                                           ZoomScreenCase{3, 2, 3000, 5000, 5000}),
                         vxtest::TCaseNames());

// ---- scroll position -------------------------------------------------------------------------

TEST(ViewScroll, PositionIsClampedToTheMaximum) {
  // Positions beyond the maximum are clamped down to it, and negative positions are clamped up to
  // 0.
  TViewRig r(202, 202);
  r.Load(400, 300);
  int mx, my;
  r.view.GetMaxViewXY(mx, my);
  EXPECT_GT(mx, 0);
  EXPECT_GT(my, 0);
  r.view.SetViewXY(100000, 100000);
  EXPECT_EQ(r.view.ViewX(), mx);
  EXPECT_EQ(r.view.ViewY(), my);
  r.view.SetViewXY(-5, -5);
  EXPECT_EQ(r.view.ViewX(), 0);
  EXPECT_EQ(r.view.ViewY(), 0);
  // With both bars shown the client is 200 - 17 wide: the image scrolls by 400 - 183 (+1 pixel
  // of margin: one more bitmap column can be scrolled in once the image is clearly larger).
  EXPECT_EQ(r.host.ClientWidth(), 183);
  EXPECT_EQ(mx, 401 - 183);
}

TEST(ViewScroll, OneUpdateAfterANewImageLaysItOut) {
  TViewRig r(202, 202);
  // The bitmap is allocated directly rather than loaded, and a single Update must show both bars
  // and set the ranges: 1001 - 183 = 818 and 801 - 183 = 618.
  r.view.VXBitmap()->Allocate(1000, 800, vx24RGB);
  r.view.Update();
  EXPECT_TRUE(r.host.ScrollBarVisible(sbHorizontal));
  EXPECT_TRUE(r.host.ScrollBarVisible(sbVertical));
  int mx, my;
  r.view.GetMaxViewXY(mx, my);
  EXPECT_EQ(mx, 1001 - 183);
  EXPECT_EQ(my, 801 - 183);
}

TEST(ViewScroll, ImageThatFitsWithoutBarsDoesNotScroll) {
  TViewRig r(202, 202);
  // Although 201 is larger than the 200-pixel client, the test expects no bar on either side and
  // no scroll range.
  r.Load(201, 201);  // fits the outer size, not the client area
  int mx, my;
  r.view.GetMaxViewXY(mx, my);
  EXPECT_EQ(mx, 0);
  EXPECT_EQ(my, 0);
  EXPECT_FALSE(r.host.ScrollBarVisible(sbHorizontal));
  EXPECT_FALSE(r.host.ScrollBarVisible(sbVertical));
}

TEST(ViewScroll, BarsFollowTheImage) {
  TViewRig r(202, 202);
  // The horizontal bar takes 17 pixels of height, leaving a 183-pixel client. The always-visible
  // option then shows the vertical bar but leaves it disabled, and ssNone hides both bars.
  r.Load(400, 100);  // only wider than the view
  EXPECT_TRUE(r.host.ScrollBarVisible(sbHorizontal));
  EXPECT_FALSE(r.host.ScrollBarVisible(sbVertical));
  EXPECT_EQ(r.host.ClientHeight(), 200 - 17);
  r.view.SetScrollBarsAlwaysVisible(true);
  EXPECT_TRUE(r.host.ScrollBarVisible(sbVertical));
  EXPECT_FALSE(r.host.ScrollBarEnabled(sbVertical));
  r.view.SetScrollBars(ssNone);
  EXPECT_FALSE(r.host.ScrollBarVisible(sbHorizontal));
  EXPECT_FALSE(r.host.ScrollBarVisible(sbVertical));
}

// The bar works in 65536 units. Dragging the thumb to its last position must come back to within
// ceil(ratio) pixels of the maximum. For this image the ratio is (183 + 4818) / 65536, about
// 0.076, so the result must be within 1 pixel.
TEST(ViewScroll, ThumbAtItsEndMapsBackToTheMaximum) {
  TViewRig r(202, 202);
  r.Load(5000, 3000);
  int mx, my;
  r.view.GetMaxViewXY(mx, my);
  const int page = r.host.ScrollBarPage(sbHorizontal);
  r.host.Scroll(sbHorizontal, scPosition, 65535 - page + 1);
  const double ratio = (r.view.ViewWidth() + mx) / 65536.0;
  EXPECT_LE(std::abs(r.view.ViewX() - mx), std::ceil(ratio));
  // The bar position must equal ViewX divided by the ratio, truncated.
  EXPECT_EQ(r.host.ScrollBarPosition(sbHorizontal), int(r.view.ViewX() / ratio));
}

struct BarCase {
  TVXScrollCode code;
  int lineStep, pageStep;
  double zoom;
  // lineStep and pageStep are written into the bar params as given; the cases use -1 to mean not
  // set, and the name leaves such values out.
  int want;  // ViewX after the event, starting from 100
};
std::string CaseName(const BarCase& c) {
  static const char* const kCodes[] = {"LineUp", "LineDown", "PageUp",  "PageDown", "Position",
                                       "Track",  "Top",      "Bottom", "EndScroll"};
  // Names are looked up by the code's numeric value, so this list must stay in the enum's order;
  // any other value is shown as "code" followed by its number.
  std::string n = c.code < std::size(kCodes) ? kCodes[c.code] : "code" + std::to_string(int(c.code));
  if (c.lineStep >= 0) n += "_line" + std::to_string(c.lineStep);
  if (c.pageStep >= 0) n += "_page" + std::to_string(c.pageStep);
  return n + "_zoom" + vxtest::NumberName(c.zoom);
}
void PrintTo(const BarCase& c, std::ostream* os) { *os << CaseName(c); }

class ViewScrollBar : public ::testing::TestWithParam<BarCase> {};

TEST_P(ViewScrollBar, MessagesMoveThePosition) {
  const BarCase& c = GetParam();
  TViewRig r(202, 202);
  r.Load(2000, 2000);
  r.view.HScrollBarParams().LineStep = c.lineStep;
  r.view.HScrollBarParams().PageStep = c.pageStep;
  r.view.SetZoom(c.zoom);
  r.view.SetViewX(100);
  ASSERT_EQ(r.view.ViewX(), 100);
  r.host.Scroll(sbHorizontal, c.code);
  EXPECT_EQ(r.view.ViewX(), c.want);
}

// LineDown with step 5 at 300 % moves 5 x 3 = 15 pixels. The default PageDown moves one client
// width, 183. PageUp with step 3 at 200 % moves 3 x 2 = 6, giving 94. EndScroll leaves the
// position as it was.
INSTANTIATE_TEST_SUITE_P(Table, ViewScrollBar,
                         ::testing::Values(BarCase{scLineDown, -1, -1, 100, 101}, BarCase{scLineUp, -1, -1, 100, 99},
                                           BarCase{scLineDown, 5, -1, 300, 115}, BarCase{scPageDown, -1, -1, 100, 283},
                                           BarCase{scPageUp, -1, 3, 200, 94}, BarCase{scTop, -1, -1, 100, 0},
                                           BarCase{scEndScroll, -1, -1, 100, 100}),
                         vxtest::TCaseNames());

TEST(ViewScroll, TrackingOffIgnoresTheDraggedThumb) {
  TViewRig r(202, 202);
  r.Load(2000, 2000);
  // With tracking off, scTrack messages are ignored, but the final scPosition message still moves
  // the view.
  r.view.HScrollBarParams().Tracking = false;
  r.host.Scroll(sbHorizontal, scTrack, 1000);
  EXPECT_EQ(r.view.ViewX(), 0);
  r.host.Scroll(sbHorizontal, scPosition, 1000);
  EXPECT_GT(r.view.ViewX(), 0);
}

TEST(ViewScroll, CenterImage) {
  TViewRig r(202, 202);
  r.Load(1000, 800);
  r.view.CenterImage();
  // Both bars are shown, so the client is 183 x 183, and ViewX is (1000 - 183) / 2 = 408.
  EXPECT_EQ(r.view.ViewX(), (1000 - r.view.ViewWidth()) / 2);
  EXPECT_EQ(r.view.ViewY(), (800 - r.host.ClientHeight()) / 2);
}

// ---- automatic fit -----------------------------------------------------------------------------

struct FitCase {
  int outerW, outerH, w, h;
  bool shrink, stretch;
  double want;
};
std::string CaseName(const FitCase& c) {
  return std::to_string(c.w) + "x" + std::to_string(c.h) + "_in_" + std::to_string(c.outerW) + "x" +
         std::to_string(c.outerH) + (c.shrink ? "_shrink" : "") + (c.stretch ? "_stretch" : "");
}
void PrintTo(const FitCase& c, std::ostream* os) { *os << CaseName(c); }

class ViewAutoFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(ViewAutoFit, UpdateFitsTheImage) {
  const FitCase& c = GetParam();
  TViewRig r(c.outerW, c.outerH);
  r.view.SetAutoShrink(c.shrink);
  r.view.SetAutoStretch(c.stretch);
  r.Load(c.w, c.h);
  EXPECT_NEAR(r.view.Zoom(), c.want, 1e-9);
  r.Pump();
  EXPECT_TRUE(ScreenShowsMapping(r, kBack));
}

// In the large case the client is 519 x 336. The width allows 519 / 4000 = 12.975 % and the height
// allows 336 / 3000 = 11.2 %, so the smaller value wins. The stretched case fills 200 / 100 = 200
// %.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewAutoFit,
    ::testing::Values(FitCase{200, 200, 40, 30, true, false, 100},          // small: shown as is
                      FitCase{521, 338, 4000, 3000, true, false, 11.2},      // large: the ideal zoom
                      FitCase{202, 202, 100, 50, false, true, 200},          // small, stretched
                      FitCase{202, 202, 1, 500, true, true, 100},            // one pixel wide
                      FitCase{102, 102, 100000, 20, true, false, 1}),  // never below 1 %
    vxtest::TCaseNames());

TEST(ViewAutoFit, SmallImageIsCentred) {
  TViewRig r(200, 200);
  r.view.SetAutoShrink(true);
  r.Load(40, 30);
  // The client here is 198 x 198, so the offsets are (198 - 40) / 2 = 79 and (198 - 30) / 2 = 84.
  EXPECT_EQ(r.view.OffsetX(), (198 - 40) / 2);
  EXPECT_EQ(r.view.OffsetY(), (198 - 30) / 2);
}

TEST(ViewAutoFit, ExplicitZoomStopsFittingUntilAskedAgain) {
  TViewRig r(202, 202);
  r.view.SetAutoShrink(true);
  r.Load(1000, 1000);
  // A 1000-pixel image in a 200-pixel client fits at 20 %. After an explicit zoom, a resize keeps
  // 50 % until auto-shrink is set again; the next Update then fits 400 / 1000 = 40 %.
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 20.0);
  r.view.SetZoom(50);
  r.host.SetOuterSize(402, 402);
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 50.0);
  r.view.SetAutoShrink(true);
  r.view.Update();
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 40.0);
  // A newly loaded image is fitted again.
  r.view.SetZoom(70);
  r.Load(2000, 2000);
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 20.0);
}

TEST(ViewAutoFit, ResizingRefits) {
  TViewRig r(202, 202);
  r.view.SetAutoFit(true);
  r.Load(400, 400);
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 50.0);
  // The client becomes 300 x 400 and the 400 x 400 image is refitted to min(300, 400) / 400 = 75
  // %.
  r.host.SetOuterSize(302, 402);
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 75.0);
  r.Pump();
  EXPECT_TRUE(ScreenShowsMapping(r, kBack));
}

TEST(ViewFit, Commands) {
  TViewRig r(202, 202);
  r.Load(400, 100);
  // At 50 % the 400-pixel image is 200 wide. The ideal component width is the outer width plus the
  // image width minus the client width plus 1: 202 + 200 - 200 + 1 = 203. The height works the
  // same way and gives 53.
  r.view.Fit();
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 50.0);
  EXPECT_EQ(r.view.IdealImageWidth(), 200);
  EXPECT_EQ(r.view.IdealComponentWidth(), 202 + 200 - 200 + 1);
  EXPECT_EQ(r.view.IdealComponentHeight(), 202 + 50 - 200 + 1);
  r.view.SetScrollBars(ssNone);
  EXPECT_EQ(r.view.IdealComponentWidth(), 200 + 1);
  r.view.SetScrollBars(ssBoth);
  // Stretch scales each axis on its own: 400 to 200 gives 50 % in X, and 100 to 200 gives 200 % in
  // Y.
  r.view.Stretch();
  EXPECT_DOUBLE_EQ(r.view.ZoomX(), 50.0);
  EXPECT_DOUBLE_EQ(r.view.ZoomY(), 200.0);
  r.view.FitToWidth();
  EXPECT_DOUBLE_EQ(r.view.ZoomX(), 50.0);
  EXPECT_DOUBLE_EQ(r.view.ZoomY(), 50.0);
  // The first step shows the horizontal bar; the second fits the height left beside it.
  r.view.FitToHeight();
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 183.0);
  EXPECT_TRUE(r.host.ScrollBarVisible(sbHorizontal));
  // A small image is not enlarged by Fit(false).
  r.Load(50, 50);
  r.view.Fit(false);
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 100.0);
}

TEST(ViewFit, SetVisibleBitmapRectShowsTheRectangle) {
  TViewRig r(202, 202);
  r.Load(1000, 1000);
  // Both bars are shown, so f is 183 / 100 = 1.83. The zoom becomes 183 %, and the position is
  // round(183) = 183 horizontally and round(366) = 366 vertically.
  const double f = r.host.ClientHeight() / 100.0;
  r.view.SetVisibleBitmapRect(TRect{100, 200, 200, 300});
  EXPECT_DOUBLE_EQ(r.view.Zoom(), f * 100);
  EXPECT_EQ(r.view.ViewX(), std::lround(100 * f));
  EXPECT_EQ(r.view.ViewY(), std::lround(200 * f));
  EXPECT_NEAR(r.view.XScr2Bmp(0), 100, 1);
  EXPECT_NEAR(r.view.YScr2Bmp(0), 200, 1);
}

TEST(ViewFit, ZoomAtKeepsThePointUnderTheCursor) {
  TViewRig r(202, 202);
  r.Load(1000, 1000);
  r.view.SetViewXY(300, 300);
  // bx and by are the bitmap point under screen pixel (50,70). After ZoomAt it must still be
  // there, within one pixel. With the extra true argument it must instead move to the horizontal
  // centre of the view.
  const int bx = r.view.XScr2Bmp(50), by = r.view.YScr2Bmp(70);
  r.view.ZoomAt(50, 70, 400);
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 400.0);
  EXPECT_NEAR(r.view.XScr2Bmp(50), bx, 1);
  EXPECT_NEAR(r.view.YScr2Bmp(70), by, 1);
  r.view.ZoomAt(50, 70, 100, true);
  EXPECT_NEAR(r.view.XScr2Bmp(r.view.ViewWidth() / 2), bx, 1);
}

// ---- tables and extremes -----------------------------------------------------------------------

TEST(ViewTables, RebuiltOnlyWhenTheirKeyChanges) {
  TViewRig r(202, 202);
  r.Load(1000, 1000);
  r.Pump();
  // Scrolling and exposing must not rebuild the tables. SetZoom rebuilds them at once, and the
  // pump that follows adds no further build.
  const int builds = r.view.TablesBuildCount();
  for (int i = 1; i <= 5; ++i) {
    r.view.SetViewXY(i * 7, i * 3);
    r.Pump();
  }
  r.host.Expose(TRect{0, 0, 50, 50});
  EXPECT_EQ(r.view.TablesBuildCount(), builds);
  r.view.SetZoom(150);
  EXPECT_EQ(r.view.TablesBuildCount(), builds + 1);
  r.Pump();
  EXPECT_EQ(r.view.TablesBuildCount(), builds + 1);
}

struct ExtremeCase {
  int w, h;
  double zoom;
};
std::string CaseName(const ExtremeCase& c) {
  return std::to_string(c.w) + "x" + std::to_string(c.h) + "_zoom" + vxtest::NumberName(c.zoom);
}
void PrintTo(const ExtremeCase& c, std::ostream* os) { *os << CaseName(c); }

class ViewExtremes : public ::testing::TestWithParam<ExtremeCase> {};

// Any zoom on any image size: no division by zero, tables bounded by the image and the view,
// and the screen still shows the mapping at both ends of the scroll range.
TEST_P(ViewExtremes, ZoomAndScrollStaySound) {
  const ExtremeCase& c = GetParam();
  TViewRig r(120, 90);
  r.Load(c.w, c.h);
  r.view.SetZoom(c.zoom);
  int mx, my;
  for (int end = 0; end < 2; ++end) {
    r.view.GetMaxViewXY(mx, my);
    r.view.SetViewXY(end ? mx : 0, end ? my : 0);
    r.Pump();
    const TVXViewAxis& ax = r.view.AxisX();
    const TVXViewAxis& ay = r.view.AxisY();
    // The two tables on one axis may together hold at most 6 entries per image pixel, plus 4 per
    // outer pixel, plus 8. For a 65535-wide image that is 393210 + 480 + 8 = 393698.
    const size_t boundX = 6 * size_t(c.w) + 4 * 120 + 8, boundY = 6 * size_t(c.h) + 4 * 90 + 8;
    EXPECT_LE(ax.S2B.size() + ax.B2S.size(), boundX);
    EXPECT_LE(ay.S2B.size() + ay.B2S.size(), boundY);
    EXPECT_TRUE(ScreenShowsMapping(r, kBack));
  }
  // The last row can be scrolled onto the screen: at the end of the range, or one zoomed pixel
  // before it (the range may reach one zoomed pixel past the image).
  if (my > 0) {
    bool seen = false;
    // back is either 0 or one zoomed pixel: at 100000 % that is ceil(1000) = 1000 pixels before
    // the end of the range.
    for (int back : {0, int(std::ceil(c.zoom / 100))}) {
      r.view.SetViewXY(0, my - back);
      // Only the rows that are drawn and inside the view are scanned, starting at the image offset
      // or at 0 if the offset is negative.
      const int drawn = std::min(r.view.OffsetY() + r.view.AxisY().R, r.view.ViewHeight());
      for (int y = std::max(r.view.OffsetY(), 0); y < drawn; ++y) seen = seen || r.view.YScr2Bmp(y) == c.h - 1;
    }
    EXPECT_TRUE(seen);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ViewExtremes,
                         ::testing::Values(ExtremeCase{1, 1, 0.01}, ExtremeCase{1, 1, 100000},
                                           ExtremeCase{1, 65535, 0.01}, ExtremeCase{1, 65535, 100},
                                           ExtremeCase{1, 65535, 100000}, ExtremeCase{65535, 1, 100000},
                                           ExtremeCase{300, 200, 0.01}, ExtremeCase{300, 200, 100000},
                                           ExtremeCase{7, 5, 33333.3}),
                         vxtest::TCaseNames());

TEST(ViewExtremes, ZeroClientArea) {
  // A 2 x 2 outer size leaves a 0 x 0 client. Every call below runs against that empty area and
  // must leave a finite, positive zoom.
  TViewRig r(2, 2);  // the border takes everything
  ASSERT_EQ(r.host.ClientWidth(), 0);
  r.view.SetAutoFit(true);
  r.Load(100, 100);
  r.view.SetZoom(300);
  r.view.ZoomIn();
  r.view.Fit();
  r.view.SetViewXY(10, 10);
  r.view.SetZoomSmooth(50);
  r.host.AdvanceTime(1000);
  r.Pump();
  EXPECT_TRUE(std::isfinite(r.view.Zoom()));
  EXPECT_GT(r.view.Zoom(), 0);
  // Once the window is enlarged again, the mapping must draw correctly.
  r.host.SetOuterSize(102, 102);
  r.view.SetZoom(100);
  r.Pump();
  EXPECT_TRUE(ScreenShowsMapping(r, kBack));
}

TEST(ViewExtremes, WithoutAWindowTheViewAreaIs50) {
  TVantrixView v;
  EXPECT_EQ(v.ViewWidth(), 50);
  EXPECT_EQ(v.ViewHeight(), 50);
  v.VXBitmap()->Allocate(200, 100, vx24RGB);
  v.SetZoom(50);
  v.Paint();
  EXPECT_EQ(v.ExtentX(), 50);
  // The 200-pixel image is wider than the 50-pixel area, so screen column 10 at 50 % maps to
  // bitmap column 20.
  EXPECT_EQ(v.XScr2Bmp(10), 20);
}

// ---- wheel -------------------------------------------------------------------------------------

TEST(ViewWheel, ZoomsByAPercentageOfTheZoom) {
  TViewRig r(202, 202);
  r.Load(1000, 1000);
  // One notch away from the user takes 100 to 92, and one notch back takes 92 to 99. An OnZoomIn
  // handler can replace the target, here with 300. With the action set to none, MouseWheel reports
  // the event as not handled.
  r.host.MouseWheel(120, 10, 10);  // away from the user: back
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 92.0);
  r.host.MouseWheel(-120, 10, 10);
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 92.0 + 7.0);
  r.view.OnZoomIn = [](TVXObject*, double& z) { z = 300; };
  r.host.MouseWheel(-120, 10, 10);
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 300.0);
  r.view.MouseWheelParams().Action = vxmwNone;
  EXPECT_FALSE(r.host.MouseWheel(-120, 10, 10));
}

struct WheelCase {
  TVXMouseWheelVariation variation;
  int value;
  TVXShiftState shift;
  int delta;
  int wantDX, wantDY;
};
std::string CaseName(const WheelCase& c) {
  return std::string(c.variation == vxmwAbsolute ? "absolute" : "percentage") + std::to_string(c.value) +
         (c.shift.contains(ssAlt) ? "_alt" : "") + (c.delta < 0 ? "_down" : "_up");
}
void PrintTo(const WheelCase& c, std::ostream* os) { *os << CaseName(c); }

class ViewWheelScroll : public ::testing::TestWithParam<WheelCase> {};

// Starting at (1000,1000) at 200 % leaves room to scroll either way, so only the change on each
// axis is compared.
TEST_P(ViewWheelScroll, ScrollsOneAxis) {
  const WheelCase& c = GetParam();
  TViewRig r(202, 202);
  r.Load(2000, 2000);
  r.view.SetZoom(200);
  r.view.SetViewXY(1000, 1000);
  r.view.MouseWheelParams().Action = vxmwVScroll;
  r.view.MouseWheelParams().Variation = c.variation;
  r.view.MouseWheelParams().Value = c.value;
  r.host.MouseWheel(c.delta, 5, 5, c.shift);
  EXPECT_EQ(r.view.ViewX() - 1000, c.wantDX);
  EXPECT_EQ(r.view.ViewY() - 1000, c.wantDY);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ViewWheelScroll,
    ::testing::Values(WheelCase{vxmwAbsolute, 8, {}, -120, 0, 16},      // 8 x 2 zoomed pixels down
                      WheelCase{vxmwAbsolute, 8, {}, 120, 0, -16},
                      WheelCase{vxmwPercentage, 10, {}, -120, 0, 18},   // 10 % of 183
                      WheelCase{vxmwAbsolute, 8, {ssAlt}, -120, 16, 0}),  // Alt: horizontal
    vxtest::TCaseNames());

// ---- smooth tasks ------------------------------------------------------------------------------

TEST(ViewSmooth, ScrollReachesItsTargetOnTimerTicks) {
  TViewRig r(202, 202);
  r.Load(2000, 2000);
  std::vector<TVXSmoothTask> finished;
  r.view.OnFinishSmoothTask = [&](TVXObject*, TVXSmoothTask t) { finished.push_back(t); };
  r.view.SetViewXYSmooth(800, 403);
  // The first step is taken at once, before any timer tick. After that each 30 ms tick must never
  // move ViewX backwards, and 200 ticks is the limit for reaching the target.
  EXPECT_EQ(r.view.ViewX(), 100);  // the first step at once: 1/8 of the way
  EXPECT_TRUE(r.host.TimerActive(TVantrixView::kSmoothScrollTimer));
  EXPECT_EQ(r.host.TimerInterval(TVantrixView::kSmoothScrollTimer), 30);
  int previous = r.view.ViewX();
  for (int i = 0; i < 200 && r.host.TimerActive(TVantrixView::kSmoothScrollTimer); ++i) {
    r.host.AdvanceTime(30);
    EXPECT_GE(r.view.ViewX(), previous);
    previous = r.view.ViewX();
  }
  EXPECT_EQ(r.view.ViewX(), 800);
  EXPECT_EQ(r.view.ViewY(), 403);
  EXPECT_FALSE(r.host.TimerActive(TVantrixView::kSmoothScrollTimer));
  // Reaching the target stops the timer and reports vxstScroll exactly once.
  EXPECT_EQ(finished, std::vector<TVXSmoothTask>{vxstScroll});
}

TEST(ViewSmooth, PressedButtonEndsTheScroll) {
  TViewRig r(202, 202);
  r.Load(2000, 2000);
  int finished = 0;
  r.view.OnFinishSmoothTask = [&](TVXObject*, TVXSmoothTask) { ++finished; };
  r.view.SetViewXYSmooth(800, 0);
  // A pressed left button ends the scroll at the next tick. Only the first step of 100 remains,
  // the timer stops and the finish handler still runs once.
  r.host.SetKeyState(vkLButton, true);
  r.host.AdvanceTime(300);
  EXPECT_EQ(r.view.ViewX(), 100);
  EXPECT_FALSE(r.host.TimerActive(TVantrixView::kSmoothScrollTimer));
  EXPECT_EQ(finished, 1);
}

TEST(ViewSmooth, ZoomEndsExactlyOnItsTarget) {
  TViewRig r(202, 202);
  r.Load(500, 500);
  std::vector<TVXSmoothTask> finished;
  r.view.OnFinishSmoothTask = [&](TVXObject*, TVXSmoothTask t) { finished.push_back(t); };
  r.view.SetZoomSmooth(300);
  // From 100 the first step covers 1/8 of the 200 to go, giving 125. After enough ticks the zoom
  // lands exactly on 300 and only vxstZoom is reported.
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 125.0);
  r.host.AdvanceTime(30 * 200);
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 300.0);
  EXPECT_FALSE(r.host.TimerActive(TVantrixView::kSmoothZoomTimer));
  EXPECT_EQ(finished, std::vector<TVXSmoothTask>{vxstZoom});
}

TEST(ViewSmooth, ExplicitZoomCancelsASmoothScroll) {
  TViewRig r(202, 202);
  r.Load(2000, 2000);
  std::vector<TVXSmoothTask> finished;
  r.view.OnFinishSmoothTask = [&](TVXObject*, TVXSmoothTask t) { finished.push_back(t); };
  r.view.SetViewXYSmooth(800, 0);
  // An explicit zoom stops the scroll timer, and the scroll is still reported as finished.
  r.view.SetZoom(150);
  EXPECT_FALSE(r.host.TimerActive(TVantrixView::kSmoothScrollTimer));
  EXPECT_EQ(finished, std::vector<TVXSmoothTask>{vxstScroll});
}

}  // namespace
