// What rendering does to each pixel: every render operation against its formula, the blending
// rule with alpha, transparency and opacity, the display adjustments and their mask.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "settings/global_settings.h"
#include "tests/bitmap/render_test_util.h"

using namespace vx;
using namespace vx::test;

namespace {

using RGB = std::array<int, 3>;  // red, green, blue

// Convert between the red, green, blue array and TRGB, truncating each value to a byte.
TRGB Of(RGB c) { return CreateRGB(uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2])); }
RGB Of(TRGB c) { return {c.r, c.g, c.b}; }

// Source and destination pixel pairs every operation is checked on.
const RGB kSrc[3] = {{200, 100, 30}, {255, 0, 128}, {10, 240, 77}};
// Paired by index with kSrc. The second pair sets 0 and 255 against each other in every channel.
const RGB kDst[3] = {{50, 180, 255}, {0, 255, 128}, {140, 3, 250}};

// Renders the three source pixels over the three destination pixels with Op, 1:1 and opaque.
std::vector<RGB> Operate(TVXRenderOperation op) {
  TVXBitmap src(3, 1, vx24RGB), dst(3, 1, vx24RGB);
  for (int i = 0; i < 3; ++i) {
    src.SetPixels_vx24RGB(i, 0, Of(kSrc[i]));
    dst.SetPixels_vx24RGB(i, 0, Of(kDst[i]));
  }
  // Alpha is off, transparency is 255 and there is no filter, so the operation's result is written
  // unblended.
  src.RenderToTVXBitmapEx(dst, 0, 0, 3, 1, 0, 0, 3, 1, false, 255, rfNone, op);
  return {Of(dst.Pixels_vx24RGB(0, 0)), Of(dst.Pixels_vx24RGB(1, 0)), Of(dst.Pixels_vx24RGB(2, 0))};
}

}  // namespace

TEST(BitmapRenderOps, EveryOperationAgainstItsFormula) {
  struct Case {
    TVXRenderOperation op;
    std::vector<RGB> expected;
  };
  // Worked out from the formulas of each operation (source s, destination d per channel).
  const Case cases[] = {
      {vxlNormal, {{200, 100, 30}, {255, 0, 128}, {10, 240, 77}}},
      {vxlAdd, {{250, 255, 255}, {255, 255, 255}, {150, 243, 255}}},
      {vxlSub, {{150, 80, 225}, {255, 255, 0}, {130, 237, 173}}},
      {vxlDiv, {{0, 1, 8}, {0, 255, 1}, {14, 0, 3}}},
      {vxlMul, {{39, 70, 29}, {0, 0, 64}, {5, 2, 75}}},
      {vxlOR, {{250, 244, 255}, {255, 255, 128}, {142, 243, 255}}},
      {vxlAND, {{0, 36, 30}, {0, 0, 128}, {8, 0, 72}}},
      {vxlXOR, {{250, 208, 225}, {255, 255, 0}, {134, 243, 183}}},
      {vxlMAX, {{200, 180, 255}, {255, 255, 128}, {140, 240, 250}}},
      {vxlMIN, {{50, 100, 30}, {0, 0, 128}, {10, 3, 77}}},
      {vxlAverage, {{125, 140, 142}, {127, 127, 128}, {75, 121, 163}}},
      {vxlScreen, {{210, 209, 255}, {255, 255, 191}, {144, 240, 251}}},
      {vxlNegation, {{250, 230, 225}, {255, 255, 254}, {150, 243, 183}}},
      {vxlExclusion, {{172, 140, 226}, {255, 255, 128}, {140, 238, 177}}},
      {vxlOverlay, {{78, 165, 255}, {0, 255, 129}, {35, 5, 249}}},
      {vxlHardLight, {{167, 140, 59}, {255, 0, 129}, {10, 226, 150}}},
      {vxlSoftLight, {{85, 168, 255}, {0, 255, 128}, {81, 24, 248}}},
      {vxlXFader, {{72, 168, 254}, {0, 254, 128}, {81, 4, 247}}},
      {vxlColorEdge, {{232, 255, 255}, {255, 255, 255}, {146, 51, 255}}},
      {vxlColorBurn, {{0, 63, 255}, {0, 0, 1}, {0, 0, 239}}},
      {vxlInverseColorDodge, {{249, 255, 255}, {255, 255, 255}, {22, 243, 255}}},
      {vxlInverseColorBurn, {{0, 35, 30}, {0, 0, 1}, {0, 0, 73}}},
      {vxlSoftDodge, {{116, 145, 143}, {255, 128, 128}, {73, 25, 164}}},
      {vxlSoftBurn, {{124, 159, 255}, {128, 255, 128}, {11, 121, 247}}},
      {vxlReflect, {{45, 209, 255}, {255, 255, 129}, {80, 0, 255}}},
      {vxlGlow, {{195, 133, 255}, {255, 255, 129}, {0, 228, 255}}},
      {vxlFreeze, {{45, 199, 255}, {0, 0, 129}, {0, 0, 255}}},
      {vxlEat, {{195, 122, 57}, {0, 0, 129}, {0, 180, 129}}},
      {vxlSubtractive, {{0, 24, 29}, {0, 0, 0}, {0, 0, 71}}},
      {vxlInterpolation, {{126, 146, 132}, {128, 128, 128}, {74, 127, 155}}},
      {vxlStamp, {{194, 124, 59}, {254, 0, 128}, {0, 227, 148}}},
      {vxlRed, {{200, 180, 255}, {255, 255, 128}, {10, 3, 250}}},
      {vxlGreen, {{50, 100, 255}, {0, 0, 128}, {140, 240, 250}}},
      {vxlBlue, {{50, 180, 30}, {0, 255, 128}, {140, 3, 77}}},
      {vxlHue, {{255, 134, 50}, {255, 0, 128}, {3, 250, 75}}},
      {vxlSaturation, {{77, 173, 228}, {0, 255, 128}, {139, 10, 243}}},
      {vxlColor, {{228, 139, 77}, {255, 0, 128}, {10, 243, 78}}},
      {vxlLuminosity, {{0, 146, 230}, {0, 255, 128}, {138, 3, 247}}},
      {vxlStereoBW, {{158, 115, 115}, {191, 63, 63}, {51, 178, 178}}},
      {vxlStereoColor, {{200, 100, 30}, {255, 0, 128}, {10, 240, 77}}},
      {vxlStereoColorDubois, {{140, 136, 5}, {139, 82, 133}, {88, 169, 63}}},
      {vxlLuminosity2, {{20, 152, 225}, {0, 181, 52}, {219, 83, 255}}},
  };
  // Worked cases: Add sums and clips, 200 + 50 = 250 and 100 + 180 = 280 to 255. Sub is the
  // absolute difference, so 30 against 255 gives 225. Mul is s d / 256 truncated, 200 x 50 / 256 =
  // 39. Average is (s + d) / 2 truncated, (30 + 255) / 2 = 142.
  for (const Case& c : cases) EXPECT_EQ(Operate(c.op), c.expected) << "operation " << int(c.op);
}

TEST(BitmapRenderOps, StereoRowsByDestinationRowParity) {
  for (auto [op, even, odd] : {std::tuple{vxlStereoEven, 255, 9}, std::tuple{vxlStereoOdd, 9, 255}}) {
    TVXBitmap src, dst;
    Solid24(src, 1, 4, TRGB{255, 255, 255});
    Solid24(dst, 1, 5, TRGB{9, 9, 9});
    // Source rows 0 to 3 are drawn at destination rows 1 to 4, so parity follows the destination
    // rows. Row 0 is never drawn and keeps 9.
    src.RenderToTVXBitmapEx(dst, 0, 1, 1, 4, 0, 0, 1, 4, false, 255, rfNone, op);
    // Rows 1..4 drawn: parity of the destination row, not of the source row.
    const std::string o = std::to_string(odd), e = std::to_string(even);
    EXPECT_EQ(Channel(dst), "9|" + o + "|" + e + "|" + o + "|" + e) << int(op);
  }
}

TEST(BitmapRenderOps, StereoGreyUsesTheSettingsWeights) {
  TVXVantrixGlobalSettings& s = VXGlobalSettings();
  // The weights are global settings, read first and put back at the end. EXPECT_EQ does not stop
  // the test on failure, so the restoring steps still run when the check fails.
  const int r = s.RedToGrayCoef(), g = s.GreenToGrayCoef(), b = s.BlueToGrayCoef();
  s.SetRedToGrayCoef(100);
  s.SetGreenToGrayCoef(0);
  s.SetBlueToGrayCoef(0);
  EXPECT_EQ(Operate(vxlStereoBW)[0], (RGB{50, 200, 200}));  // red = grey(d) = 50, green = blue = grey(s) = 200
  s.SetRedToGrayCoef(r);
  s.SetGreenToGrayCoef(g);
  s.SetBlueToGrayCoef(b);
}

TEST(BitmapRenderBlend, WeightsFromAlphaTransparencyAndOpacity) {
  struct Case {
    int alpha;  // -1: no alpha channel
    int transparency;
    double opacity;
    int s, d, expected;
  };
  const Case cases[] = {
      {255, 255, 1.0, 255, 0, 254},  // full alpha leaves 1/256 of the destination
      {-1, 255, 1.0, 255, 0, 255},   // no alpha, opaque: a copy
      {-1, 128, 1.0, 200, 0, 100},   // constant weight 128
      {-1, 255, 0.5, 200, 0, 99},    // weight Trunc(255 x 0.5) = 127, opacity counted once
      {-1, 100, 0.5, 200, 0, 39},    // Trunc(100 x 0.5) = 50
      {100, 50, 1.0, 200, 0, 39},    // min(transparency, alpha) = 50
      {200, 255, 0.5, 200, 0, 78},   // Trunc(0.5 x 200) = 100
      {0, 255, 1.0, 200, 60, 60},    // transparent
      {-1, 1, 1.0, 0, 200, 199},     // floor(-200 / 256) = -1: moving down floors
      {-1, 128, 1.0, 0, 200, 100},
      {-1, 0, 1.0, 255, 30, 30},
  };
  // Each case fits d + floor((s - d) w / 256), with weight w from alpha, transparency and opacity.
  // For the row with s 0, d 200 and transparency 128, that is 200 + floor(-200 x 128 / 256) = 100.
  for (const Case& c : cases) {
    TVXBitmap src, dst;
    Solid24(src, 1, 1, TRGB{uint8_t(c.s), uint8_t(c.s), uint8_t(c.s)});
    if (c.alpha >= 0) src.SetAlpha(0, 0, uint8_t(c.alpha));
    // Clearing the Full flag sends alpha 255 through blending, which is what leaves the 1/256.
    if (c.alpha == 255) src.AlphaChannel()->SetFull(false);
    Solid24(dst, 1, 1, TRGB{uint8_t(c.d), uint8_t(c.d), uint8_t(c.d)});
    // true enables the alpha channel; opacity is the last argument.
    src.RenderToTVXBitmapEx(dst, 0, 0, 1, 1, 0, 0, 1, 1, true, c.transparency, rfNone, vxlNormal, c.opacity);
    EXPECT_EQ(dst.Pixels_vx24RGB(0, 0).g, c.expected) << c.alpha << " " << c.transparency << " " << c.opacity;
  }
}

TEST(BitmapRenderBlend, FullOrDisabledAlphaDrawsOpaque) {
  TVXBitmap grey(1, 1, vx8g), dst;
  grey.Fill(255);
  grey.AlphaChannel()->Fill(255);
  // A channel filled with 255 is marked full, so the pixel is copied rather than blended.
  ASSERT_TRUE(grey.AlphaChannel()->Full());
  Solid24(dst, 1, 1, TRGB{0, 0, 0});
  grey.RenderToTVXBitmapEx(dst, 0, 0, 1, 1, 0, 0, 1, 1, true);
  EXPECT_EQ(dst.Pixels_vx24RGB(0, 0).r, 255);  // not 254

  grey.SetAlpha(0, 0, 0);
  Solid24(dst, 1, 1, TRGB{0, 0, 0});
  grey.RenderToTVXBitmapEx(dst, 0, 0, 1, 1, 0, 0, 1, 1, false);
  EXPECT_EQ(dst.Pixels_vx24RGB(0, 0).r, 255);  // alpha not enabled
}

TEST(BitmapRenderBlend, OperationBeforeBlending) {
  TVXBitmap src, dst;
  Solid24(src, 1, 1, TRGB{100, 100, 100});
  src.SetAlpha(0, 0, 128);
  Solid24(dst, 1, 1, TRGB{100, 100, 100});
  // The add runs on the colours first, 100 + 100 = 200, and only that result is blended in with
  // alpha 128.
  src.RenderToTVXBitmapEx(dst, 0, 0, 1, 1, 0, 0, 1, 1, true, 255, rfNone, vxlAdd);
  EXPECT_EQ(dst.Pixels_vx24RGB(0, 0).r, 150);  // 100 + floor((200 - 100) x 128 / 256)
}

TEST(BitmapRenderAdjust, ContrastOffsetsAndBlackWhite) {
  struct Case {
    int contrast;
    bool offsets;
    RGB offset;
    double black, white;
    RGB in, expected;
  };
  const Case cases[] = {
      {10, false, {0, 0, 0}, 0, 0, {100, 200, 128}, {72, 255, 128}},     // factor 2
      {-25, false, {0, 0, 0}, 0, 0, {100, 200, 0}, {114, 164, 64}},      // factor 0.5
      // Factor Trunc((1 - sqrt(30)/10) 65536) = 29640; the division truncates toward zero.
      {-30, false, {0, 0, 0}, 0, 0, {0, 255, 100}, {71, 185, 116}},
      {0, true, {10, -20, 300}, 0, 0, {100, 100, 100}, {110, 80, 255}},
      {0, false, {10, -20, 300}, 0, 0, {100, 100, 100}, {100, 100, 100}},  // offsets not enabled
      {0, false, {0, 0, 0}, 50, 150, {100, 40, 200}, {127, 0, 255}},
      {0, false, {0, 0, 0}, 50.7, 150.2, {100, 50, 150}, {128, 0, 255}},  // Trunc(50 / 99.5 x 255)
      // Offsets, then contrast, then the black/white stretch.
      {10, true, {28, 0, -100}, 0, 128, {100, 100, 100}, {255, 143, 0}},
  };
  // Contrast pivots on 128. Factor 2 takes 100 to 128 - 56 = 72 and 200 to 272, clipped to 255;
  // factor 0.5 takes 0 to 64; with 29640 / 65536, 0 gives 128 - 57 = 71. The stretch maps black to
  // 0 and white to 255: (100 - 50) x 255 / 100 = 127. In the last case, the offsets give 128, 100,
  // 0, contrast gives 128, 72, 0, and the stretch to 128 gives 255, 143, 0.
  for (const Case& c : cases) {
    TVXBitmap src, dst;
    Solid24(src, 1, 1, Of(c.in));
    src.SetContrast(c.contrast);
    src.SetEnableChannelOffset(c.offsets);
    for (int i = 0; i < 3; ++i) src.SetChannelOffset(i, c.offset[static_cast<size_t>(i)]);
    src.SetBlackValue(c.black);
    src.SetWhiteValue(c.white);
    Solid24(dst, 2, 1, TRGB{0, 0, 0});
    src.RenderToTVXBitmapEx(dst, 0, 0, 1, 1, 0, 0, 1, 1);
    EXPECT_EQ(Of(dst.Pixels_vx24RGB(0, 0)), c.expected) << c.contrast << " " << c.black;
    // Scaled through the tables and blended, the same adjusted colour is mixed in.
    Solid24(dst, 2, 1, TRGB{0, 0, 0});
    // The 1 x 1 source is stretched over two pixels and mixed at weight 128 over black: floor(e x
    // 128 / 256) = e / 2.
    src.RenderToTVXBitmapEx(dst, 0, 0, 2, 1, 0, 0, 1, 1, false, 128);
    const RGB half{c.expected[0] / 2, c.expected[1] / 2, c.expected[2] / 2};
    EXPECT_EQ(Of(dst.Pixels_vx24RGB(1, 0)), half) << c.contrast << " " << c.black;
  }
}

TEST(BitmapRenderAdjust, SixteenBitGreyStretchesItsOwnLevels) {
  TVXBitmap g(3, 1, vx16g), dst;
  g.SetPixels_vx16g(0, 0, 500);
  g.SetPixels_vx16g(1, 0, 2000);
  g.SetPixels_vx16g(2, 0, 9000);
  g.SetBlackValue(1000);
  g.SetWhiteValue(3000);
  Solid24(dst, 3, 1, TRGB{7, 7, 7});
  // The 16-bit stretch runs on its own values: (2000 - 1000) x 255 / 2000 = 127, while 500 clips
  // to 0 and 9000 to 255.
  g.RenderToTVXBitmapEx(dst, 0, 0, 3, 1, 0, 0, 3, 1);
  EXPECT_EQ(Channel(dst), "0,127,255");
}

TEST(BitmapRenderAdjust, MaskLimitsAdjustmentsAndOperation) {
  TVXBitmap src, dst;
  Solid24(src, 3, 1, TRGB{100, 100, 100});
  src.SetContrast(10);
  src.SetAdjustmentsMask(std::make_unique<TVXMask>());
  src.AdjustmentsMask()->AllocateBits(3, 1, 8);
  src.AdjustmentsMask()->SetPixel(1, 0, 255);
  for (bool blended : {false, true}) {
    Solid24(dst, 3, 1, TRGB{50, 50, 50});
    // Pixel 1 is inside the mask, so contrast turns 100 into 72 and the add makes 122. Pixels 0
    // and 2 get the plain source 100, with no add.
    src.RenderToTVXBitmapEx(dst, 0, 0, 3, 1, 0, 0, 3, 1, false, blended ? 128 : 255, rfNone, vxlAdd);
    // Inside: contrast gives 72, plus the destination's 50; outside: the plain source.
    if (blended)
      EXPECT_EQ(Channel(dst), "75,86,75");  // 50 + floor(50 x 128 / 256), 50 + floor(72 x 128 / 256)
    else
      EXPECT_EQ(Channel(dst), "100,122,100");
  }
  src.AdjustmentsMask()->Empty();  // an empty mask limits nothing
  Solid24(dst, 3, 1, TRGB{50, 50, 50});
  src.RenderToTVXBitmapEx(dst, 0, 0, 3, 1, 0, 0, 3, 1, false, 255, rfNone, vxlAdd);
  // The empty mask lets every pixel take both contrast and the add: 72 + 50 = 122.
  EXPECT_EQ(Channel(dst), "122,122,122");
}

TEST(BitmapRenderAdjust, StretchValuesChangesThePixels) {
  TVXBitmap g;
  GreyRows8(g, {{40, 100, 200}});
  g.SetBlackValue(50);
  g.SetWhiteValue(150);
  // Stretching writes into the pixels: (100 - 50) x 255 / 100 = 127, 40 clips to 0 and 200 to 255.
  // Black and white then read 0.
  g.StretchValues();
  EXPECT_EQ(Channel(g), "0,127,255");
  EXPECT_EQ(g.BlackValue(), 0);
  EXPECT_EQ(g.WhiteValue(), 0);
  g.StretchValues();  // equal values: nothing
  EXPECT_EQ(Channel(g), "0,127,255");

  TVXBitmap g16(2, 1, vx16g);
  g16.SetPixels_vx16g(0, 0, 2000);
  g16.SetPixels_vx16g(1, 0, 5000);
  g16.SetBlackValue(1000);
  g16.SetWhiteValue(3000);
  // (2000 - 1000) / 2000 = 0.5 of 65535, and 5000 lies above white.
  g16.StretchValues();
  EXPECT_EQ(g16.Pixels_vx16g(0, 0), 32767);  // Trunc(0.5 x 65535)
  EXPECT_EQ(g16.Pixels_vx16g(1, 0), 65535);

  TVXBitmap rgb;
  Solid24(rgb, 1, 1, CreateRGB(100, 40, 150));
  rgb.SetBlackValue(50);
  rgb.SetWhiteValue(150);
  rgb.StretchValues();
  // Each component stretches alike: 100 gives 127, 40 clips to 0, and 150 is white, 255.
  EXPECT_EQ(Of(rgb.Pixels_vx24RGB(0, 0)), (RGB{127, 0, 255}));
}
