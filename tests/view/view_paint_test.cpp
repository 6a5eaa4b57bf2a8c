// The view's paint pipeline: when the back buffer is rendered and when it is only copied, the
// locks, the background styles and wallpaper, image changes and bitmap-change callbacks, the
// bound components and the private messages of background loads.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include "io/file_formats.h"
#include "io/vantrix_io.h"
#include "platform/colors.h"
#include "platform/debug_log.h"
#include "proc/vantrix_proc.h"
#include "tests/codecs/bmp/bmp_builder.h"
#include "tests/param_names.h"
#include "tests/view/view_test_util.h"
#include "view/user_interaction.h"

using namespace vx;
using namespace vx::test;

namespace {

// Expected colour wherever the client area shows no image pixel. ScreenShowsMapping takes it for
// the area around the image, and the wallpaper and empty-bitmap tests compare single pixels with
// it.
const TRGB kBack = CreateRGB(10, 20, 30);

// ---- rendering and copying --------------------------------------------------------------------

TEST(ViewPaint, ExposureCopiesWithoutRenderingAgain) {
  // An outer size of 202 x 202 leaves a 200 x 200 client area, as the full-area pending paint in
  // the next test shows.
  TViewRig r(202, 202);
  r.Load(120, 90);
  r.Pump();
  ASSERT_TRUE(ScreenShowsMapping(r, kBack));
  // Taken after the first paint, so any render the exposure caused would show as an increase.
  const int renders = r.view.RenderCount();
  // Something covered part of the window and left: the window asks for that part again.
  TVXCanvas(r.host.Screen()).FillRect(TRect{10, 10, 150, 80}, clRed);
  const int presents = r.host.PresentCount();
  // The exposure must give one present of exactly the exposed rectangle and no render, so it is
  // served from the back buffer.
  r.host.Expose(TRect{10, 10, 150, 80});
  EXPECT_EQ(r.view.RenderCount(), renders);
  EXPECT_EQ(r.host.PresentCount(), presents + 1);
  EXPECT_EQ(r.host.LastPresent(), (TRect{10, 10, 150, 80}));
  EXPECT_TRUE(ScreenShowsMapping(r, kBack));
  // Focus changes repaint the same way.
  r.host.SetFocus();
  r.Pump();
  EXPECT_EQ(r.view.RenderCount(), renders);
}

TEST(ViewPaint, UpdateNoPaintLeavesTheWindowAlone) {
  TViewRig r(202, 202);
  r.Load(120, 90);
  r.Pump();
  // UpdateNoPaint leaves no pending paint on the host, while Update invalidates the whole 200 x
  // 200 client rectangle.
  r.view.UpdateNoPaint();
  EXPECT_TRUE(r.host.PendingPaint().IsEmpty());
  r.view.Update();
  EXPECT_EQ(r.host.PendingPaint(), (TRect{0, 0, 200, 200}));
}

TEST(ViewPaint, UpdateRectRendersAgain) {
  TViewRig r(202, 202);
  TVXBitmap& b = r.Load(120, 90);
  r.Pump();
  const int renders = r.view.RenderCount();
  // The pixel is changed behind the view's back. UpdateRect with true must then render once more,
  // not just copy the old back buffer.
  b.SetPixels_vx24RGB(5, 5, CreateRGB(1, 2, 3));
  r.view.UpdateRect(TRect{0, 0, 200, 200}, true);
  EXPECT_EQ(r.view.RenderCount(), renders + 1);
  EXPECT_TRUE(ScreenShowsMapping(r, kBack));
}

TEST(ViewPaint, LockPaintDefersToOneRepaint) {
  TViewRig r(202, 202);
  r.Load(300, 300);
  r.Pump();
  const int renders = r.view.RenderCount(), presents = r.host.PresentCount();
  // While locked, three zoom changes and their pumps must neither render nor present. UnlockPaint
  // returns the remaining lock count, 0 here, and the single pump after it renders once for all
  // three changes.
  r.view.LockPaint();
  for (double z : {150.0, 200.0, 250.0}) {
    r.view.SetZoom(z);
    r.Pump();
  }
  EXPECT_EQ(r.view.RenderCount(), renders);
  EXPECT_EQ(r.host.PresentCount(), presents);
  EXPECT_EQ(r.view.UnlockPaint(), 0);
  r.Pump();
  EXPECT_EQ(r.view.RenderCount(), renders + 1);
  EXPECT_TRUE(ScreenShowsMapping(r, kBack));
  // Unbalanced unlocks stay at zero.
  EXPECT_EQ(r.view.NPUnlockPaint(), 0);
}

TEST(ViewPaint, UpdateLockKeepsTheLayout) {
  TViewRig r(202, 202);
  // With auto-fit, a 100 x 100 image in the 200 x 200 client area is zoomed to 200 %.
  r.view.SetAutoFit(true);
  r.Load(100, 100);
  r.view.LockUpdate();
  // The client area becomes 400 x 400, but the lock keeps the fit from running again.
  r.host.SetOuterSize(402, 402);
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 200.0);  // fitted before the lock
  r.view.SetZoom(100);
  r.view.SetAutoFit(true);
  // UnlockUpdateEx ends the lock without laying out again, so the zoom of 100 set during the lock
  // stays, even with auto-fit switched on.
  EXPECT_EQ(r.view.UnlockUpdateEx(), 0);
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 100.0);
  r.view.LockUpdate();
  // A plain UnlockUpdate does lay out again, and auto-fit gives 400 / 100 = 400 %.
  EXPECT_EQ(r.view.UnlockUpdate(), 0);
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 400.0);
}

TEST(ViewPaint, ScrollingRendersOnceAndShowsTheNewPart) {
  TViewRig r(202, 202);
  r.Load(600, 400);
  r.Pump();
  const int renders = r.view.RenderCount();
  // At zoom 100 the 600 x 400 image is larger than the client area. A scroll of 37 renders once at
  // once, without a pump, and screen column 0 shows bitmap column 37.
  r.view.SetViewX(37);
  EXPECT_EQ(r.view.RenderCount(), renders + 1);
  EXPECT_TRUE(ScreenShowsMapping(r, kBack));
  EXPECT_TRUE(r.host.ScreenPixel(0, 0) == PatternAt(37, 0));
}

TEST(ViewPaint, NothingIsPaintedWithoutAParentUnlessOffScreen) {
  TViewRig r(102, 102);
  r.Load(50, 50);
  r.Pump();
  // Without a parent, Paint presents nothing. Adding vxdoPaintWhenOffScreen makes the same call
  // present once.
  r.host.SetHasParent(false);
  const int presents = r.host.PresentCount();
  r.view.Paint();
  EXPECT_EQ(r.host.PresentCount(), presents);
  r.view.SetDisplayOptions(r.view.DisplayOptions() + TVXDisplayOptions{vxdoPaintWhenOffScreen});
  r.view.Paint();
  EXPECT_EQ(r.host.PresentCount(), presents + 1);
}

TEST(ViewPaint, FailingPaintKeepsThePreviousPicture) {
  TViewRig r(102, 102);
  r.Load(50, 50);
  r.Pump();
  // Every back-buffer render now throws; zeroing the bitmap and calling Update forces one such
  // render.
  r.view.OnDrawBackBuffer = [](TVXObject*) { throw std::runtime_error("boom"); };
  std::vector<std::string> said;
  // The debug sink is swapped so the test can see what the view reports. It is restored before
  // said is checked and before said goes out of scope, since the lambda holds a reference to it.
  const TVXDebugSink old = VXSetDebugSink([&](std::string_view m) { said.emplace_back(m); });
  r.view.VXBitmap()->Fill(0);
  r.view.Update();
  EXPECT_NO_THROW(r.Pump());
  VXSetDebugSink(old);
  r.view.OnDrawBackBuffer = nullptr;
  // The 50 x 50 image is centred in the 100 x 100 client area from 25, so screen (50, 50) must
  // still show pattern pixel (25, 25), not the zero fill.
  EXPECT_TRUE(r.host.ScreenPixel(50, 50) == PatternAt(25, 25));
  // Swallowed for the user, reported to the developer.
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("boom"), std::string::npos);
}

TEST(ViewPaint, UpdateResetsItsStateWhenAStepThrows) {
  TViewRig r(102, 102);
  r.view.SetAutoFit(true);
  r.Load(50, 50);
  // The change notification throws inside Update. The update reason set just before must still
  // come back to vxurDefault.
  r.view.OnViewChange = [](TVXObject*, int) { throw std::runtime_error("boom"); };
  r.view.SetUpdateReason(vxurZoomed);
  r.view.ImageChange(0);  // fitting runs again and notifies
  EXPECT_THROW(r.view.Update(), std::runtime_error);
  EXPECT_EQ(r.view.UpdateReason(), vxurDefault);
  r.view.OnViewChange = nullptr;
  // After the failed update a resize is handled normally: the 200 x 200 client area fits the 50 x
  // 50 image at 200 / 50 = 400 %.
  r.host.SetOuterSize(202, 202);  // a resize is not taken for one arriving during an update
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 400.0);
}

TEST(ViewPaint, DrawToAndRenderRectangles) {
  TViewRig r(102, 102);
  r.Load(30, 20);
  // At 200 % the 30 x 20 image is drawn 60 x 40 and centred at x = (100 - 60) / 2 = 20 and y =
  // (100 - 40) / 2 = 30, with the whole source 0, 0, 30, 20 used.
  r.view.SetZoom(200);
  r.Pump();
  int xd, yd, dxd, dyd, xs, ys, dxs, dys;
  // Outputs come as destination x, y, width, height, then source x, y, width, height, in the order
  // the expected vector lists them.
  r.view.GetRenderRectangles(xd, yd, dxd, dyd, xs, ys, dxs, dys);
  EXPECT_EQ((std::vector<int>{xd, yd, dxd, dyd, xs, ys, dxs, dys}), (std::vector<int>{20, 30, 60, 40, 0, 0, 30, 20}));
  TVXBitmap out;
  // DrawTo gives the image at the view's zoom, 60 x 40, so its corners hold source pixels (0, 0)
  // and (29, 19).
  r.view.DrawTo(out);
  ASSERT_EQ(out.Width(), 60);
  ASSERT_EQ(out.Height(), 40);
  EXPECT_TRUE(out.Pixels_vx24RGB(0, 0) == PatternAt(0, 0));
  EXPECT_TRUE(out.Pixels_vx24RGB(59, 39) == PatternAt(29, 19));
}

// ---- background --------------------------------------------------------------------------------

// Counts the background drawings of one paint.
int BackgroundDrawsOfOnePaint(TViewRig& r) {
  // The handler counts calls only while installed. It is removed before returning so later paints
  // of the same rig are not counted.
  int n = 0;
  r.view.OnDrawBackground = [&n](TVXObject*, TVXCanvas&, bool&, const TRect&) { ++n; };
  r.view.Update();
  r.Pump();
  r.view.OnDrawBackground = nullptr;
  return n;
}

TEST(ViewBackground, SkippedUnderAnImageThatCoversTheView) {
  TViewRig r(202, 202);
  r.Load(400, 400);
  // A 400 x 400 opaque image covers the whole 200 x 200 client area at zoom 100, so no background
  // is drawn.
  EXPECT_EQ(BackgroundDrawsOfOnePaint(r), 0);
  // A transparent pixel lets the background through.
  r.view.VXBitmap()->SetAlpha(3, 3, 0);
  EXPECT_EQ(BackgroundDrawsOfOnePaint(r), 1);
  // With the alpha channel disabled, the transparent pixel no longer counts and the image covers
  // the view again.
  r.view.SetEnableAlphaChannel(false);
  EXPECT_EQ(BackgroundDrawsOfOnePaint(r), 0);
  // A smaller image leaves background around it.
  r.view.SetEnableAlphaChannel(true);
  r.Load(100, 100);
  // A 100 x 100 image in the 200 x 200 area leaves a border, so the background is drawn once.
  EXPECT_EQ(BackgroundDrawsOfOnePaint(r), 1);
}

TEST(ViewBackground, HandlerCanDrawItInstead) {
  TViewRig r(102, 102);
  r.Load(20, 20);
  TRect area;
  // The handler fills the area it is given and sets handled. The area must be the whole 100 x 100
  // client rectangle, and the corner must stay lime, so the view draws no background of its own
  // over it.
  r.view.OnDrawBackground = [&](TVXObject*, TVXCanvas& c, bool& handled, const TRect& a) {
    c.FillRect(a, clLime);
    area = a;
    handled = true;
  };
  r.view.Update();
  r.Pump();
  EXPECT_EQ(area, (TRect{0, 0, 100, 100}));
  EXPECT_TRUE(r.host.ScreenPixel(0, 0) == CreateRGB(0, 255, 0));
}

// A screen position in the client area and the colour expected there.
struct Probe {
  int x, y;
  TColor want;
};

// One background style and the pixels that prove it; the probes avoid the image at (40, 45) - (60,
// 55).
struct StyleCase {
  TVXBackgroundStyle style;
  std::vector<Probe> probes;
};
std::string CaseName(const StyleCase& c) {
  static const char* const kStyles[] = {"Solid",     "Horizontal", "Vertical",   "FDiagonal",  "BDiagonal",
                                        "Cross",     "DiagCross",  "Chessboard", "Diagonals",  "Cropped",
                                        "CropShadow", "Gradient",  "SoftShadow", "PhotoLike", "BlurredImage"};
  // Names follow the enum values in order; a value past the table is printed as "style" with its
  // number.
  return c.style < std::size(kStyles) ? kStyles[c.style] : "style" + std::to_string(int(c.style));
}
// Googletest calls PrintTo to show a parameter, so failures name the style.
void PrintTo(const StyleCase& c, std::ostream* os) { *os << CaseName(c); }

class ViewBackgroundStyle : public ::testing::TestWithParam<StyleCase> {};

// kInv is kBg inverted per channel: 255 - 200 = 55, 255 - 100 = 155, 255 - 50 = 205. kEnd is set
// as the gradient end colour.
const TColor kBg = RGBColor(200, 100, 50), kEnd = RGBColor(0, 0, 255), kInv = RGBColor(55, 155, 205);

// A 20 x 10 image centred in a 100 x 100 client area: it covers (40, 45) - (60, 55).
TEST_P(ViewBackgroundStyle, DrawsTheStyleAroundTheImage) {
  const StyleCase& c = GetParam();
  TViewRig r(102, 102);
  r.Load(20, 10);
  r.view.SetBackground(kBg);
  r.view.SetGradientEndColor(kEnd);
  r.view.SetBackgroundStyle(c.style);
  r.Pump();
  // Each probe must match its colour; on failure the actual red, green and blue are printed.
  for (const Probe& p : c.probes)
    EXPECT_TRUE(r.host.ScreenPixel(p.x, p.y) == RGBOf(VXColorToRGB(p.want)))
        << "at " << p.x << "," << p.y << " got " << int(r.host.ScreenPixel(p.x, p.y).r) << ","
        << int(r.host.ScreenPixel(p.x, p.y).g) << "," << int(r.host.ScreenPixel(p.x, p.y).b);
  // For every style the image's top-left pixel lands at ((100 - 20) / 2, (100 - 10) / 2) = (40,
  // 45), so no style draws over the image.
  EXPECT_TRUE(r.host.ScreenPixel(40, 45) == PatternAt(0, 0));
}

// In the hatched cases the probes separate line pixels in kBg from gaps in kEnd. The chessboard
// has 16-pixel squares starting with kInv. PhotoLike frames the image in black one pixel outside
// it, and Cropped puts the button shadow above-left and the highlight below-right, two pixels out.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewBackgroundStyle,
    ::testing::Values(
        StyleCase{vxbsSolid, {{0, 0, kBg}, {99, 99, kBg}}},
        StyleCase{vxbsHorizontal, {{0, 0, kBg}, {5, 8, kBg}, {0, 1, kEnd}, {5, 7, kEnd}}},
        StyleCase{vxbsVertical, {{0, 3, kBg}, {8, 3, kBg}, {1, 0, kEnd}}},
        StyleCase{vxbsCross, {{0, 3, kBg}, {3, 0, kBg}, {3, 3, kEnd}}},
        StyleCase{vxbsChessboard, {{0, 0, kInv}, {15, 15, kInv}, {16, 0, kBg}, {0, 16, kBg}, {16, 16, kInv}}},
        StyleCase{vxbsDiagonals, {{0, 0, kInv}, {10, 10, kInv}, {1, 0, kBg}, {99, 0, kInv}, {0, 99, kInv}}},
        StyleCase{vxbsGradient, {{0, 0, kBg}, {99, 99, kEnd}}},
        StyleCase{vxbsPhotoLike, {{0, 0, kBg}, {39, 44, clBlack}, {60, 55, clBlack}, {50, 44, clBlack}}},
        StyleCase{vxbsCropped, {{0, 0, clBtnFace}, {38, 43, clBtnShadow}, {61, 56, clBtnHighlight}}}),
    vxtest::TCaseNames());

TEST(ViewBackground, PhotoLikeUsesGreyForTheDefaultBackground) {
  TViewRig r(102, 102);
  r.Load(20, 10);
  r.view.SetBackground(clBtnFace);
  r.view.SetBackgroundStyle(vxbsPhotoLike);
  r.Pump();
  // With clBtnFace as the background, PhotoLike paints grey 0xB0 in its place.
  EXPECT_TRUE(r.host.ScreenPixel(0, 0) == CreateRGB(0xB0, 0xB0, 0xB0));
}

TEST(ViewBackground, CustomChessboard) {
  TViewRig r(102, 102);
  r.view.SetBackground(kBg);
  r.view.SetGradientEndColor(kEnd);
  // This gives 8-pixel squares starting with kEnd at the origin: (0, 0) is kEnd, (8, 0) is kBg and
  // (8, 8) is kEnd again.
  r.view.SetChessboardStyle(8, bsSolid, true);
  r.view.SetBackgroundStyle(vxbsChessboard);
  TVXBitmap under;
  under.Allocate(40, 40, vx24RGB);
  TVXCanvas c(under);
  // DrawBackgroundToCanvas draws the background into a canvas of the given size, here a 40 x 40
  // bitmap, without a host paint.
  r.view.DrawBackgroundToCanvas(c, 40, 40);
  EXPECT_TRUE(under.Pixels_vx24RGB(0, 0) == RGBOf(kEnd));
  EXPECT_TRUE(under.Pixels_vx24RGB(8, 0) == RGBOf(kBg));
  EXPECT_TRUE(under.Pixels_vx24RGB(8, 8) == RGBOf(kEnd));
  // A hatched brush draws its lines in each square's colour over the other colour.
  r.view.SetChessboardStyle(8, bsHorizontal, false);
  r.view.DrawBackgroundToCanvas(c, 40, 40);
  EXPECT_TRUE(under.Pixels_vx24RGB(1, 0) == RGBOf(kInv));
  EXPECT_TRUE(under.Pixels_vx24RGB(1, 1) == RGBOf(kBg));
}

TEST(ViewBackground, ShadowsDarkenBesideTheImage) {
  for (TVXBackgroundStyle style : {vxbsCropShadow, vxbsSoftShadow}) {
    TViewRig r(102, 102);
    r.Load(20, 10);
    r.view.SetBackground(kBg);
    r.view.SetBackgroundStyle(style);
    r.Pump();
    // far lies well away from the image, which ends at (60, 55). near touches the image's right
    // edge, and next is three pixels further out.
    const TRGB far = r.host.ScreenPixel(90, 90), near = r.host.ScreenPixel(60, 53), next = r.host.ScreenPixel(63, 53);
    EXPECT_TRUE(far == RGBOf(kBg)) << style;
    // The shadow darkens beside the image and fades outward, so near is never lighter than next.
    EXPECT_LT(near.r, far.r) << style;
    EXPECT_LE(near.r, next.r) << style;
    EXPECT_LT(r.host.ScreenPixel(50, 55).r, far.r) << style;  // below the image
  }
}

TEST(ViewBackground, BlurredImageIsBuiltFromTheImage) {
  TViewRig r(102, 102);
  r.Load(20, 10);
  r.view.SetBackground(kBg);
  r.view.SetBackgroundStyle(vxbsBlurredImage);
  r.Pump();
  // The corner comes from blurring the image, not from kBg.
  EXPECT_FALSE(r.host.ScreenPixel(0, 0) == RGBOf(kBg));
  // Smooth: neighbours differ little.
  const TRGB a = r.host.ScreenPixel(10, 10), b = r.host.ScreenPixel(11, 10);
  EXPECT_LE(std::abs(int(a.r) - int(b.r)), 8);
}

TEST(ViewBackground, WallpaperTilesAndStretches) {
  TViewRig r(102, 102);
  r.Load(20, 10);
  TVXBitmap wall(3, 3, vx24RGB);
  // The 3 x 3 wallpaper holds the test pattern, so each screen pixel can be traced to its
  // wallpaper pixel.
  FillPattern(wall);
  r.view.SetWallpaperStyle(vxwoTile);
  r.view.SetWallpaper(&wall);
  r.Pump();
  EXPECT_TRUE(r.host.ScreenPixel(0, 0) == PatternAt(0, 0));
  // Tiled, 4 mod 3 = 1, 98 mod 3 = 2 and 8 mod 3 = 2, so (4, 4) and (98, 8) show wallpaper pixels
  // (1, 1) and (2, 2).
  EXPECT_TRUE(r.host.ScreenPixel(4, 4) == PatternAt(1, 1));
  EXPECT_TRUE(r.host.ScreenPixel(98, 8) == PatternAt(2, 2));
  r.view.SetWallpaperStyle(vxwoStretch);
  r.Pump();
  // Stretched over 100 pixels, each wallpaper column is about 33 wide, so x = 70 falls in column 2
  // and y = 10 in row 0.
  EXPECT_TRUE(r.host.ScreenPixel(70, 10) == PatternAt(2, 0));
  r.view.SetWallpaperStyle(vxwoNormal);
  r.Pump();
  // Normal draws the wallpaper once at the origin: (2, 2) is its last pixel, and (4, 4) lies
  // outside it and shows kBack.
  EXPECT_TRUE(r.host.ScreenPixel(2, 2) == PatternAt(2, 2));
  EXPECT_TRUE(r.host.ScreenPixel(4, 4) == kBack);
  r.view.SetWallpaper(nullptr);
  r.Pump();
  EXPECT_TRUE(r.host.ScreenPixel(0, 0) == kBack);
}

// ---- the image and its changes -------------------------------------------------------------------

TEST(ViewImage, AlphaOfAnotherSizeIsNotDrawnAndIsReplacedOnResize) {
  TViewRig r(102, 102);
  TVXBitmap& b = r.Load(60, 40);
  // With a 10 x 10 alpha on a 60 x 40 image the image is not drawn at all. The screen centre,
  // which the centred image would cover, shows kBack.
  b.AlphaChannel()->Allocate(10, 10, vx8g);
  r.view.Update();
  r.Pump();
  EXPECT_TRUE(r.host.ScreenPixel(50, 50) == kBack);
  // The image is reallocated at 70 x 50, again with a mismatched alpha. This time Update replaces
  // the alpha with a fully opaque 70 x 50 one, and the image shows.
  b.Allocate(70, 50, vx24RGB);
  FillPattern(b);
  b.AlphaChannel()->Allocate(10, 10, vx8g);
  r.view.Update();
  ASSERT_TRUE(b.HasAlphaChannel());
  EXPECT_EQ(b.AlphaChannel()->Width(), 70);
  EXPECT_EQ(b.AlphaChannel()->Height(), 50);
  EXPECT_EQ(b.Alpha(69, 49), 255);
  EXPECT_EQ(b.Alpha(0, 0), 255);
  r.Pump();
  EXPECT_TRUE(ScreenShowsMapping(r, kBack));
}

TEST(ViewImage, EmptyBitmapShowsTheBackground) {
  TViewRig r(102, 102);
  r.Load(60, 40);
  r.Pump();
  // FreeImage(true) leaves an empty bitmap; after Update the centre shows the background.
  r.view.VXBitmap()->FreeImage(true);
  r.view.Update();
  r.Pump();
  EXPECT_TRUE(r.host.ScreenPixel(50, 50) == kBack);
}

TEST(ViewImage, ImageChangeNotifiesEveryone) {
  std::vector<std::string> log;  // outlives the view, which calls back as it goes
  TViewRig r(102, 102);
  r.view.OnImageChange = [&](TVXObject* s) { log.push_back(s == &r.view ? "change" : "?"); };
  r.view.OnImageChangeEx = [&](TVXObject*, int src) { log.push_back("ex" + std::to_string(src)); };
  // The expected order is OnImageChange, then OnImageChangeEx with the source passed to
  // ImageChange, then the bitmap-change callback, which receives 2 here.
  r.view.RegisterBitmapChangeEvent([&](TVXObject*, int c) { log.push_back("cb" + std::to_string(c)); }, nullptr);
  // Modified is cleared first so that ImageChange must set it.
  r.view.SetModified(false);
  r.view.ImageChange(1);
  EXPECT_EQ(log, (std::vector<std::string>{"change", "ex1", "cb2"}));
  EXPECT_TRUE(r.view.Modified());
}

TEST(ViewImage, ClearBlankAndIsEmpty) {
  TViewRig r(102, 102);
  TVXBitmap& b = r.Load(30, 20);
  // The alpha is present before Clear so the test shows that Clear removes it.
  b.AlphaFill(100);
  r.view.SetBackground(RGBColor(1, 2, 3));
  int changes = 0;
  r.view.OnImageChangeEx = [&](TVXObject*, int src) { changes += src == 2; };
  // Clear fills with the background colour, drops the alpha and reports once to OnImageChangeEx
  // with source 2. The size is kept, so the view is not empty.
  r.view.Clear();
  EXPECT_FALSE(b.HasAlphaChannel());
  EXPECT_TRUE(b.Pixels_vx24RGB(29, 19) == CreateRGB(1, 2, 3));
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(r.view.IsEmpty());
  // Blank shrinks the bitmap to 1 x 1, which IsEmpty counts as empty; a 2 x 1 bitmap is not.
  r.view.Blank();
  EXPECT_EQ(b.Width(), 1);
  EXPECT_EQ(b.Height(), 1);
  EXPECT_TRUE(r.view.IsEmpty());
  b.Allocate(2, 1, vx24RGB);
  EXPECT_FALSE(r.view.IsEmpty());
  // A grey image is cleared to the grey level of the colour.
  b.Allocate(4, 4, vx8g);
  r.view.SetBackground(RGBColor(100, 100, 100));
  r.view.Clear();
  EXPECT_EQ(b.Pixels_vx8(3, 3), 100);
}

TEST(ViewImage, DestroyingTheViewTellsEachCallback) {
  // calls and removed outlive the view, whose destructor still calls the callbacks.
  std::vector<int> calls;
  TVXBitmapChangeHandle removed = nullptr;
  {
    TVantrixView v;
    v.RegisterBitmapChangeEvent([&](TVXObject*, int c) { calls.push_back(10 + c); }, nullptr);
    removed = v.RegisterBitmapChangeEvent([&](TVXObject*, int c) { calls.push_back(20 + c); }, nullptr);
    v.RegisterBitmapChangeEvent([&](TVXObject*, int c) { calls.push_back(30 + c); }, nullptr);
    // Removing nullptr, or a pointer never returned by RegisterBitmapChangeEvent, is ignored, so
    // two registrations remain.
    v.RemoveBitmapChangeEvent(removed);
    v.RemoveBitmapChangeEvent(nullptr);
    v.RemoveBitmapChangeEvent(&calls);  // not a registration
    EXPECT_EQ(v.BitmapChangeEventCount(), 2);
  }
  // On destruction each remaining callback is called once with 1; the removed one never runs.
  EXPECT_EQ(calls, (std::vector<int>{11, 31}));
}

TEST(ViewImage, ComponentsBindToTheView) {
  // The host and the outside component are declared before the view so both outlive it.
  TVXHeadlessHost host(102, 102);
  TVantrixProc outside;
  {
    TVantrixView v;
    v.SetHost(&host);
    // Proc returns the same component on each call.
    TVantrixProc* p = v.Proc();
    EXPECT_EQ(p, v.Proc());
    EXPECT_EQ(p->AttachedVantrix(), static_cast<IVXProcView*>(&v));
    EXPECT_EQ(v.IO()->AttachedVantrix(), static_cast<IVXIOView*>(&v));
    outside.SetAttachedVantrix(&v);
    // After the outside component attaches, the view holds two bitmap-change registrations.
    EXPECT_EQ(v.BitmapChangeEventCount(), 2);
    // A processing operation edits the view's bitmap and repaints it.
    v.VXBitmap()->Allocate(8, 8, vx24RGB);
    v.VXBitmap()->Fill(RGBColor(0, 0, 200));
    v.Update();
    host.Pump();
    const int renders = v.RenderCount();
    // Update on the processing component leads to one more render of the view on the next pump.
    p->Update();
    host.Pump();
    EXPECT_EQ(v.RenderCount(), renders + 1);
  }
  // The view went away: the component that outlives it no longer refers to it.
  EXPECT_EQ(outside.AttachedVantrix(), nullptr);
}

// ---- interactions --------------------------------------------------------------------------------

struct TProbeInteraction : TVXUserInteraction {
  using TVXUserInteraction::TVXUserInteraction;
  // needs sets what NeedBackBufferUpdate answers. asked and resets count the calls, and
  // windowRects keeps each rectangle passed to PaintRect.
  bool needs = false;
  int asked = 0, resets = 0;
  std::vector<TRect> windowRects;
  bool NeedBackBufferUpdate() override {
    ++asked;
    return needs;
  }
  // Marks pixel (0, 0) of the parent's back buffer with (9, 9, 9), so the screen shows whether
  // this step ran before the copy.
  void PaintBackBuffer() override { GetParent()->BackBuffer().SetPixels_vx24RGB(0, 0, CreateRGB(9, 9, 9)); }
  void PaintRect(const TRect& rect) override { windowRects.push_back(rect); }
  void Reset() override { ++resets; }
};

struct TProbeView : TVantrixView {
  TProbeInteraction* probe;
  TProbeView() {
    // The view takes ownership of the interaction. probe stays a plain pointer for the test and is
    // valid while the view lives.
    auto p = std::make_unique<TProbeInteraction>(this);
    probe = p.get();
    AddInteraction(std::move(p));
  }
};

TEST(ViewInteractions, EnabledOnesAreAskedDuringPaint) {
  TVXHeadlessHost host(102, 102);
  TProbeView v;
  v.SetHost(&host);
  v.VXBitmap()->Allocate(20, 20, vx24RGB);
  v.Update();
  host.Pump();
  // A newly added interaction is disabled, and a paint does not ask it.
  EXPECT_EQ(v.probe->asked, 0);
  v.probe->SetEnabled(true);
  const int renders = v.RenderCount();
  // An enabled interaction is asked once per exposure. Answering false means no render, yet its
  // back-buffer mark reaches the screen and it receives the exposed rectangle.
  host.Expose(TRect{0, 0, 10, 10});
  EXPECT_EQ(v.RenderCount(), renders);  // asked, but it needs nothing
  EXPECT_EQ(v.probe->asked, 1);
  EXPECT_TRUE(host.ScreenPixel(0, 0) == CreateRGB(9, 9, 9));
  EXPECT_EQ(v.probe->windowRects.back(), (TRect{0, 0, 10, 10}));
  v.probe->needs = true;
  // Answering true makes the same exposure render.
  host.Expose(TRect{0, 0, 10, 10});
  EXPECT_EQ(v.RenderCount(), renders + 1);
  // ImageChange resets an enabled interaction and leaves a disabled one alone.
  v.ImageChange(1);
  EXPECT_EQ(v.probe->resets, 1);
  v.probe->SetEnabled(false);
  v.ImageChange(1);
  EXPECT_EQ(v.probe->resets, 1);
}

// ---- delayed zoom filter -----------------------------------------------------------------------

TEST(ViewZoomFilter, DelayedFilterCountsDownAndRendersAgain) {
  TViewRig r(202, 202);
  r.Load(300, 300);
  r.view.SetZoomFilter(rfFastLinear);
  r.view.SetDelayZoomFilter(true);
  // Going from zoom 100 to 200 arms nothing.
  r.view.SetZoom(200);  // from 100: no delay
  EXPECT_EQ(r.view.DelayZoomFilterCounter(), 0);
  r.view.SetZoom(300);  // armed with 4, less the setter's own paint
  EXPECT_EQ(r.view.DelayZoomFilterCounter(), 3);
  EXPECT_TRUE(r.host.TimerActive(TVantrixView::kAnimationTimer));
  EXPECT_EQ(r.host.TimerInterval(TVantrixView::kAnimationTimer), 210);
  // Each paint and each timer tick counts down once. The counter goes from 3 to 2 on the pump,
  // then to 1 and 0 after two 210 ms ticks, when the timer stops.
  r.Pump();
  EXPECT_EQ(r.view.DelayZoomFilterCounter(), 2);
  r.host.AdvanceTime(210);
  EXPECT_EQ(r.view.DelayZoomFilterCounter(), 1);
  const int renders = r.view.RenderCount();
  r.host.AdvanceTime(210);
  EXPECT_EQ(r.view.DelayZoomFilterCounter(), 0);
  EXPECT_FALSE(r.host.TimerActive(TVantrixView::kAnimationTimer));
  r.Pump();
  // After the counter reaches zero, one more render follows on the next pump.
  EXPECT_EQ(r.view.RenderCount(), renders + 1);
}

TEST(ViewZoomFilter, MouseDownDropsTheFilterUntilRelease) {
  TViewRig r(202, 202);
  r.Load(300, 300);
  r.view.SetZoomFilter(rfFastLinear);
  r.view.SetDelayZoomFilter(true);
  r.Pump();
  // While the left button is down the actual filter is rfNone. Release restores rfFastLinear, and
  // a pump renders once more.
  r.host.MouseDown(mbLeft, 5, 5);
  EXPECT_EQ(r.view.ActualZoomFilter(), rfNone);
  const int renders = r.view.RenderCount();
  r.host.MouseUp(mbLeft, 5, 5);
  EXPECT_EQ(r.view.ActualZoomFilter(), rfFastLinear);
  r.Pump();
  EXPECT_EQ(r.view.RenderCount(), renders + 1);
}

// ---- private messages of background loads ----------------------------------------------------------

TEST(ViewMessages, PrivateMessagesBecomeEvents) {
  TViewRig r(102, 102);
  std::vector<std::string> log;
  // OnProgress reports the view as sender, while OnFinishWork and OnImageLoaded report the IO
  // component.
  r.view.OnProgress = [&](TVXObject* s, int per) { log.push_back((s == &r.view ? "p" : "?") + std::to_string(per)); };
  r.view.OnFinishWork = [&](TVXObject* s) { log.push_back(s == r.view.IO() ? "finish" : "?"); };
  r.view.OnImageLoaded = [&](TVXObject* s) { log.push_back(s == r.view.IO() ? "loaded" : "?"); };
  (void)r.view.IO();
  TVXBitmap& b = r.Load(30, 30);
  r.Pump();
  b.Fill(RGBColor(7, 8, 9));  // changed without telling the view
  std::vector<std::thread> threads;
  // Four threads post 25 progress messages each, 100 in all. The queue must take posts from
  // several threads without losing any.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&r, t] {
      for (int i = 0; i < 25; ++i) r.host.PostMessage(VX_MSG_PROGRESS, t * 25 + i, 0);
    });
  for (auto& t : threads) t.join();
  r.host.PostMessage(VX_MSG_UPDATE, 0, 0);
  r.host.PostMessage(VX_MSG_IMAGELOADED, 0, 0);
  r.host.PostMessage(VX_MSG_ENDWORK, 0, 0);
  // Posting only queues: no handler runs until the pump on the test thread.
  EXPECT_TRUE(log.empty());
  r.Pump();
  // 100 progress entries plus loaded and finish. The last two keep the order they were posted in
  // after the joins.
  ASSERT_EQ(log.size(), 102u);
  EXPECT_EQ(log[100], "loaded");
  EXPECT_EQ(log[101], "finish");
  // VX_MSG_UPDATE made the view show the fill it was not told about.
  EXPECT_TRUE(r.host.ScreenPixel(50, 50) == CreateRGB(7, 8, 9));
}

TEST(ViewMessages, AsynchronousLoadReachesTheScreenThroughTheQueue) {
  // A 4 x 3 24-bit BMP, bottom-up rows of blue, green, red bytes.
  vxtest::TBmpSpec bmp;
  bmp.width = 4;
  bmp.height = 3;
  std::vector<std::vector<uint8_t>> rows;
  // BMP stores rows bottom-up, so y runs from 2 to 0 and the first row written is the image's
  // last. Bytes go blue, green, red.
  for (int y = 2; y >= 0; --y) {
    std::vector<uint8_t> row;
    for (int x = 0; x < 4; ++x) {
      const TRGB c = PatternAt(x * 10, y * 10);
      row.insert(row.end(), {c.b, c.g, c.r});
    }
    rows.push_back(row);
  }
  bmp.pixels = vxtest::Rows(rows);
  // The process id in the name keeps concurrent test processes from sharing the file.
  const auto file = std::filesystem::temp_directory_path() / ("vx_view_async_" + std::to_string(::getpid()) + ".bmp");
  {
    std::ofstream out(file, std::ios::binary);
    const auto data = vxtest::MakeBmp(bmp);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  }
  TViewRig r(102, 102);
  r.view.SetAutoFit(true);
  r.view.SetZoom(1000);  // an explicit zoom: the new image must still be fitted
  int loaded = 0, finished = 0, progress = 0;
  r.view.OnImageLoaded = [&](TVXObject*) { ++loaded; };
  r.view.OnFinishWork = [&](TVXObject*) { ++finished; };
  r.view.OnProgress = [&](TVXObject*, int) { ++progress; };
  r.view.SetAsyncLoading(true);
  TVantrixIO* io = r.view.IO();
  // With async loading the file is read on another thread. WaitThreads(false) waits for it, yet no
  // handler has run, since the events wait in the host's queue.
  io->LoadFromFile(file.string(), int32_t(fftBMP));
  io->WaitThreads(false);
  EXPECT_EQ(loaded + finished + progress, 0);  // nothing reached the view outside its thread
  // The pump delivers one loaded event, one finish event and at least one progress event.
  r.Pump();
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(finished, 1);
  EXPECT_GT(progress, 0);
  EXPECT_FALSE(io->Aborting());
  TVXBitmap* b = r.view.VXBitmap();
  ASSERT_EQ(b->Width(), 4);
  ASSERT_EQ(b->Height(), 3);
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 2500.0);  // fitted: 100 / 4
  // A second pump paints the new image. Each source pixel fills a 25 x 25 cell: 4 x 25 = 100 wide
  // from x = 0, and 3 x 25 = 75 high from OffsetY, so the cell centres are 12 pixels in.
  r.Pump();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_TRUE(r.host.ScreenPixel(x * 25 + 12, r.view.OffsetY() + y * 25 + 12) == PatternAt(x * 10, y * 10));
  std::filesystem::remove(file);
}

}  // namespace
