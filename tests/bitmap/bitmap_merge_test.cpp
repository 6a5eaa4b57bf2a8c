// MergeWithAlpha: the compositing rule against a floating-point restatement for many pixel pairs,
// the cases at its edges, clipping, destination formats and the Full flag; and a few blend modes.
#include <gtest/gtest.h>

#include <cmath>

#include "bitmap/alpha_merge.h"
#include "bitmap/bitmap.h"
#include "bitmap/render_ops.h"

using namespace vx;

namespace {

// One-pixel vx24RGB bitmap, with an alpha channel when alpha >= 0.
void OnePixel(TVXBitmap& b, TRGB c, int alpha) {
  b.Allocate(1, 1, vx24RGB);
  b.SetPixels_vx24RGB(0, 0, c);
  if (alpha >= 0) b.AlphaChannel()->SetPixels_vx8(0, 0, static_cast<uint8_t>(alpha));
  if (alpha >= 0) b.AlphaChannel()->SetFull(alpha == 255);
}

int RefRound(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

TEST(BitmapMerge, PixelRuleForSourceAndDestinationAlphas) {
  // s over d with every combination of a few alphas, against the rule in floating point.
  const int alphas[] = {0, 1, 64, 127, 200, 255};
  const int transparencies[] = {255, 128, 30};
  const TRGB s = CreateRGB(200, 17, 99), d = CreateRGB(40, 240, 99);
  for (int sa : alphas)
    for (int da : alphas)
      for (int T : transparencies) {
        TVXBitmap src, dst;
        OnePixel(src, s, sa);
        OnePixel(dst, d, da);
        src.MergeWithAlpha(dst, 0, 0, T);
        const double G = std::min(sa, T) / 255.0, H = (1 - G) * da / 255.0, I = G + H;
        const TRGB got = dst.Pixels_vx24RGB(0, 0);
        auto check = [&](int g, int c, int dd) {
          if (I == 0) {
            EXPECT_EQ(g, c);
            return;
          }
          const double v = (c * G + dd * H) / I;
          if (std::fabs(v - std::floor(v) - 0.5) < 1e-9) return;  // a tie: checked exactly below
          EXPECT_EQ(g, RefRound(v)) << sa << " " << da << " " << T;
        };
        check(got.r, s.r, d.r);
        check(got.g, s.g, d.g);
        check(got.b, s.b, d.b);
        EXPECT_EQ(dst.AlphaChannel()->Pixels_vx8(0, 0), RefRound(I * 255)) << sa << " " << da << " " << T;
      }
}

TEST(BitmapMerge, HalvesRoundToEven) {
  // Green 17 at alpha 64 over 240 at alpha 64: (17 x 16320 + 240 x 12224) / 28544 = 112.5.
  TVXBitmap src, dst;
  OnePixel(src, CreateRGB(0, 17, 0), 64);
  OnePixel(dst, CreateRGB(0, 240, 0), 64);
  src.MergeWithAlpha(dst, 0, 0);
  EXPECT_EQ(dst.Pixels_vx24RGB(0, 0).g, 112);
  // (32 x 16320 + 255 x 12224) / 28544 = 127.5: up to the even 128.
  OnePixel(src, CreateRGB(0, 32, 0), 64);
  OnePixel(dst, CreateRGB(0, 255, 0), 64);
  src.MergeWithAlpha(dst, 0, 0);
  EXPECT_EQ(dst.Pixels_vx24RGB(0, 0).g, 128);
}

TEST(BitmapMerge, OpaqueDestinationStaysWithoutAlphaChannel) {
  // Transparency 128 over an opaque image: Round(c x 128/255 + d x 127/255), no channel made.
  TVXBitmap src, dst;
  OnePixel(src, CreateRGB(200, 0, 255), -1);
  OnePixel(dst, CreateRGB(100, 255, 0), -1);
  src.MergeWithAlpha(dst, 0, 0, 128);
  EXPECT_EQ(dst.Pixels_vx24RGB(0, 0), CreateRGB(150, 127, 128));
  EXPECT_FALSE(dst.HasAlphaChannel());
}

TEST(BitmapMerge, RenderOperationCombinesBeforeBlending) {
  TVXBitmap src, dst;
  OnePixel(src, CreateRGB(200, 100, 10), 255);
  OnePixel(dst, CreateRGB(100, 100, 100), -1);
  src.MergeWithAlpha(dst, 0, 0, 255, vxlAdd);
  EXPECT_EQ(dst.Pixels_vx24RGB(0, 0), CreateRGB(255, 200, 110));
}

TEST(BitmapMerge, ClipsToTheDestinationAndKeepsFullUpToDate) {
  // A 4 x 3 source placed at (-2, 1) on a 3 x 3 destination: its columns 2..3, rows 0..1 land.
  TVXBitmap src(4, 3, vx24RGB), dst(3, 3, vx24RGB);
  src.Fill(RGBColor(255, 255, 255));
  src.AlphaChannel()->Fill(255);
  dst.Fill(0);
  dst.AlphaChannel()->Fill(255);
  dst.AlphaChannel()->SyncFull();
  src.MergeWithAlpha(dst, -2, 1);
  std::string rows;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) rows += dst.Pixels_vx24RGB(x, y).r == 255 ? '#' : '.';
  EXPECT_EQ(rows, "...##.##.");
  EXPECT_TRUE(dst.AlphaChannel()->Full());
  // A half-transparent source leaves a non-full channel behind.
  src.AlphaChannel()->Fill(100);
  src.AlphaChannel()->SetFull(false);
  dst.AlphaChannel()->Fill(0);
  dst.AlphaChannel()->SetFull(false);
  src.MergeWithAlpha(dst, 0, 0);
  EXPECT_FALSE(dst.AlphaChannel()->Full());
  EXPECT_EQ(dst.AlphaChannel()->Pixels_vx8(1, 1), 100);
}

TEST(BitmapMerge, GreyAndOtherDestinationFormats) {
  TVXBitmap src;
  OnePixel(src, CreateRGB(255, 0, 0), 255);
  TVXBitmap grey(1, 1, vx8g);
  grey.Fill(10);
  src.MergeWithAlpha(grey, 0, 0);
  EXPECT_EQ(grey.Pixels_vx8(0, 0), 53);  // the grey of pure red with the default weights
  TVXBitmap deep(1, 1, vx48RGB);
  deep.Fill(0);
  src.MergeWithAlpha(deep, 0, 0, 255);
  EXPECT_EQ(deep.Pixels_vx48RGB(0, 0), (TRGB48{65535, 0, 0}));
}

TEST(BitmapMerge, BlendModes) {
  struct Case {
    TVXRenderOperation op;
    TRGB s, d;
    int row;
    TRGB expect;
  };
  const Case cases[] = {
      {vxlNormal, CreateRGB(1, 2, 3), CreateRGB(9, 9, 9), 0, CreateRGB(1, 2, 3)},
      {vxlSub, CreateRGB(10, 200, 0), CreateRGB(50, 20, 0), 0, CreateRGB(40, 180, 0)},
      {vxlMul, CreateRGB(128, 255, 0), CreateRGB(200, 255, 9), 0, CreateRGB(100, 254, 0)},
      {vxlScreen, CreateRGB(128, 0, 255), CreateRGB(128, 77, 3), 0, CreateRGB(191, 77, 255)},
      {vxlOverlay, CreateRGB(100, 100, 0), CreateRGB(50, 200, 0), 0, CreateRGB(39, 189, 0)},
      {vxlColorBurn, CreateRGB(0, 128, 255), CreateRGB(9, 100, 100), 0, CreateRGB(0, 0, 100)},
      {vxlStamp, CreateRGB(200, 10, 128), CreateRGB(100, 10, 0), 0, CreateRGB(244, 0, 0)},
      {vxlRed, CreateRGB(1, 2, 3), CreateRGB(7, 8, 9), 0, CreateRGB(1, 8, 9)},
      {vxlStereoEven, CreateRGB(1, 2, 3), CreateRGB(7, 8, 9), 2, CreateRGB(1, 2, 3)},
      {vxlStereoEven, CreateRGB(1, 2, 3), CreateRGB(7, 8, 9), 3, CreateRGB(7, 8, 9)},
      {vxlStereoOdd, CreateRGB(1, 2, 3), CreateRGB(7, 8, 9), 3, CreateRGB(1, 2, 3)},
      {vxlHue, CreateRGB(0, 0, 255), CreateRGB(255, 128, 128), 0, CreateRGB(128, 128, 255)},
      {vxlInterpolation, CreateRGB(255, 0, 128), CreateRGB(255, 0, 0), 0, CreateRGB(255, 0, 64)},
  };
  for (const Case& c : cases) EXPECT_EQ(VXRenderOp(c.op, c.s, c.d, c.row), c.expect) << int(c.op);
}
