// The other drawing forms: platform bitmaps as destinations, unscaled and scaled copies, the
// fixed-point stretching copy, and canvases (clip, gamma, proportions, background).
#include <gtest/gtest.h>

#include "bitmap/bitmap.h"
#include "bitmap/canvas.h"
#include "platform/dib.h"
#include "tests/bitmap/render_test_util.h"

using namespace vx;
using namespace vx::test;

TEST(BitmapRenderDraw, IntoPlatformBitmaps) {
  TVXBitmap src;
  GreyRows24(src, {{10, 20, 30}});
  for (TVXDibFormat f : {pf24bit, pf8bit, pf32bit}) {
    TVXPlatformBitmap pb(4, 1, f);
    src.RenderToTBitmapEx(pb, 1, 0, 3, 1, 0, 0, 3, 1);
    ASSERT_EQ(pb.PixelFormat(), f);
    EXPECT_EQ(pb.PixelColor(0, 0).g, 0) << int(f);
    EXPECT_EQ(pb.PixelColor(1, 0).g, 10) << int(f);
    EXPECT_EQ(pb.PixelColor(3, 0).g, 30) << int(f);
  }
  // The long form keeps its tables and update rectangle.
  TVXPlatformBitmap pb(4, 1, pf24bit);
  TVXCoordTable xt;
  const TRect upd{0, 0, 1, 0};
  src.RenderToTBitmap(pb, &xt, nullptr, &upd, 0, 0, 4, 1, 0, 0, 3, 1, false, false, 255, rfNone, false, vxlNormal, 1);
  EXPECT_EQ(xt.Length, 4);
  EXPECT_EQ(pb.PixelColor(1, 0).r, 10);
  EXPECT_EQ(pb.PixelColor(2, 0).r, 0);
}

TEST(BitmapRenderDraw, DrawToForms) {
  TVXBitmap src, dst;
  GreyRows24(src, {{10, 20, 30}, {40, 50, 60}});
  Solid24(dst, 4, 2, TRGB{7, 7, 7});
  src.DrawToTVXBitmap(dst, 1, 0);
  EXPECT_EQ(Channel(dst), "7,10,20,30|7,40,50,60");

  Solid24(dst, 4, 2, TRGB{7, 7, 7});
  src.DrawToTVXBitmap(dst, 0, 1, TRect{1, 0, 9, 1});  // cut to the bitmap: columns 1..2 of row 0
  EXPECT_EQ(Channel(dst), "7,7,7,7|20,30,7,7");
  src.DrawToTVXBitmap(dst, 0, 0, TRect{1, 1, 1, 2});  // empty
  EXPECT_EQ(Channel(dst), "7,7,7,7|20,30,7,7");

  Solid24(dst, 4, 2, TRGB{7, 7, 7});
  src.DrawToTVXBitmap(dst, TRect{0, 0, 4, 1}, TRect{0, 0, 2, 1}, rfFastLinear);  // 10, 20 -> 4
  EXPECT_EQ(Channel(dst), "10,15,20,20|7,7,7,7");

  // Always with the alpha channel: alpha 255 of a channel not known to be full leaves 1/256.
  src.SetAlpha(2, 1, 0);
  Solid24(dst, 4, 2, TRGB{7, 7, 7});
  src.DrawToTVXBitmap(dst, 1, 0);
  EXPECT_EQ(Channel(dst), "7,9,19,29|7,39,49,7");
}

TEST(BitmapRenderDraw, StretchRectToStepsInFixedPoint) {
  TVXBitmap src, dst;
  GreyRows24(src, {{10, 20, 30}});
  // 3 -> 9: the step (3 << 14) div 9 = 5461 falls short of a third, so column 3 still reads
  // source column 0 (exactly Trunc(3 / 3) = 1 when computed in floating point).
  Solid24(dst, 9, 1, TRGB{7, 7, 7});
  src.StretchRectTo(dst, TRect{0, 0, 9, 1}, TRect{0, 0, 3, 1});
  EXPECT_EQ(Channel(dst), "10,10,10,10,20,20,20,30,30");
  Solid24(dst, 9, 1, TRGB{7, 7, 7});
  src.RenderToTVXBitmapEx(dst, 0, 0, 9, 1, 0, 0, 3, 1);
  EXPECT_EQ(Channel(dst), "10,10,10,20,20,20,30,30,30");
  // Partly left of the destination: the steps count from the rectangle's own origin.
  Solid24(dst, 9, 1, TRGB{7, 7, 7});
  src.StretchRectTo(dst, TRect{-2, 0, 7, 1}, TRect{0, 0, 3, 1});
  EXPECT_EQ(Channel(dst), "10,10,20,20,20,30,30,7,7");
  // Blended and filtered forms.
  Solid24(dst, 9, 1, TRGB{0, 0, 0});
  src.StretchRectTo(dst, TRect{0, 0, 3, 1}, TRect{0, 0, 3, 1}, rfNone, 128);
  EXPECT_EQ(Channel(dst), "5,10,15,0,0,0,0,0,0");
  Solid24(dst, 9, 1, TRGB{0, 0, 0});
  src.StretchRectTo(dst, TRect{0, 0, 6, 1}, TRect{0, 0, 3, 1}, rfFastLinear);
  EXPECT_EQ(Channel(dst), "10,15,20,30,30,30,0,0,0");
}

TEST(BitmapRenderDraw, CanvasWithAlphaKeepsToTheClip) {
  TVXBitmap src, back;
  Solid24(src, 4, 1, TRGB{200, 200, 200});
  src.SetAlpha(3, 0, 0);
  Solid24(back, 6, 1, TRGB{10, 10, 10});
  TVXCanvas canvas(back);
  canvas.SetClipRect(TRect{0, 0, 3, 1});
  src.DrawToCanvasWithAlpha(canvas, 1, 0);
  EXPECT_EQ(Channel(back), "10,199,199,10,10,10");  // 10 + floor(190 x 255 / 256)
  canvas.ClearClip();
  src.DrawToCanvasWithAlpha(canvas, 1, 0, 128);
  EXPECT_EQ(Channel(back), "10,199,199,105,10,10");  // 10 + floor(190 x 128 / 256); alpha 0 at the end

  // A canvas on a grey bitmap is drawn through a 24-bit copy of the area.
  TVXBitmap grey;
  GreyRows8(grey, {{10, 10, 10, 10}});
  TVXCanvas gc(grey);
  src.RenderToCanvasWithAlpha(gc, 0, 0, 4, 1, 0, 0, 4, 1);
  EXPECT_EQ(grey.PixelFormat(), vx8g);
  EXPECT_EQ(Channel(grey), "199,199,199,10");
}

TEST(BitmapRenderDraw, CanvasForPrinting) {
  TVXBitmap src, back;
  GreyRows24(src, {{64, 64}});
  Solid24(back, 4, 4, TRGB{9, 9, 9});
  TVXCanvas canvas(back);
  // Gamma 2: Round(sqrt(64 / 255) x 255) = 128; proportions kept, centred, red around it.
  src.RenderToCanvas(canvas, 0, 0, 4, 4, rfNone, 2.0, clRed, true);
  EXPECT_EQ(Channel(back, 'r'), "255,255,255,255|128,128,128,128|128,128,128,128|255,255,255,255");
  EXPECT_EQ(Channel(back, 'g'), "0,0,0,0|128,128,128,128|128,128,128,128|0,0,0,0");

  // At natural size over white: a transparent pixel shows the background.
  src.SetAlpha(1, 0, 0);
  Solid24(back, 4, 4, TRGB{9, 9, 9});
  src.DrawToCanvas(canvas, 2, 3);
  EXPECT_EQ(Channel(back), "9,9,9,9|9,9,9,9|9,9,9,9|9,9,64,255");
}
