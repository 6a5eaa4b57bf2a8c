// Resample and canvas resize of the processing component: the target-size rules, the events of
// a resample, transparency kept, the canvas fill in every format, refused requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "proc/resample_size.h"
#include "test_files.h"
#include "proc/vantrix_proc.h"
#include "proc_op_rig.h"
#include "proc_test_util.h"
#include "proc_test_view.h"
#include "tests/test_files.h"

using namespace vx;
using vx::test::TTestProcView;

// ---- target size -----------------------------------------------------------------------------

struct TSizeCase {
  const char* name;
  int W, H, w, h;
  bool aspect;
  int ew, eh;
};

void PrintTo(const TSizeCase& c, std::ostream* os) { *os << c.name; }

class ProcResampleSize : public testing::TestWithParam<TSizeCase> {};

TEST_P(ProcResampleSize, Rules) {
  const TSizeCase& c = GetParam();
  int w = c.w, h = c.h;
  ASSERT_TRUE(VXResampleTargetSize(c.W, c.H, w, h, c.aspect));
  EXPECT_EQ(w, c.ew);
  EXPECT_EQ(h, c.eh);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcResampleSize,
    testing::Values(TSizeCase{"WidthFromHeight", 400, 200, -1, 100, false, 200, 100},
                    TSizeCase{"HeightFromWidth", 400, 200, 100, -1, false, 100, 50},
                    TSizeCase{"AspectWidthDecides", 400, 200, 300, 300, true, 300, 150},
                    TSizeCase{"AspectHeightDecides", 400, 200, 1000, 100, true, 200, 100},
                    TSizeCase{"ZeroKeepsWidth", 400, 200, 0, 50, false, 400, 50},
                    // The width rule uses the resolved height: -1 x 0 keeps the size (not 1 x 200).
                    TSizeCase{"MinusOneByZeroKeepsTheSize", 400, 200, -1, 0, false, 400, 200},
                    TSizeCase{"ZeroByMinusOneKeepsTheSize", 400, 200, 0, -1, false, 400, 200},
                    TSizeCase{"NegativeIsAbsolute", 400, 200, -30, 20, false, 30, 20},
                    TSizeCase{"AtLeastOnePixel", 400, 200, -1, 1, false, 2, 1},
                    TSizeCase{"TinyDerivedSideIsOne", 4000, 2, 1, -1, false, 1, 1},
                    // 64-bit products: 100000 x 100000 overflows 32 bits.
                    TSizeCase{"ProductsIn64Bits", 100000, 100000, -1, 50000, false, 50000, 50000},
                    TSizeCase{"AspectOffWithANonPositiveSide", 400, 200, -1, 100, true, 200, 100},
                    TSizeCase{"AspectZeroSourceGivesOne", 0, 200, 50, 50, true, 1, 1}),
    [](const testing::TestParamInfo<TSizeCase>& i) { return std::string(i.param.name); });

TEST(ProcResample, BothSidesNegativeAreRefused) {
  int w = -1, h = -1;
  EXPECT_FALSE(VXResampleTargetSize(400, 200, w, h, false));
  auto b = vx::test::RandomRGB(40, 20, 1);
  auto p = TVantrixProc::CreateFromBitmap(b.get());
  p->Resample(-1, -1, rfFastLinear, false);
  EXPECT_EQ(b->Width(), 40);
  EXPECT_EQ(b->Height(), 20);
}

// ---- Resample through the component ---------------------------------------------------------

TEST(ProcResample, ResizesWithUndoAndTwoFinishEvents) {
  vx::test::TOpRig rig(400, 200, 2);
  rig->Resample(-1, 100, rfFastLinear, false);
  EXPECT_EQ(rig.Image->Width(), 200);
  EXPECT_EQ(rig.Image->Height(), 100);
  EXPECT_EQ(rig.Finished, 2);
  for (int per : rig.Progress) EXPECT_LE(per, 100);
  EXPECT_GE(std::count(rig.Progress.begin(), rig.Progress.end(), 100), 2);
  TVXUndoStoreInfo info;
  ASSERT_TRUE(rig->GetUndoInfo(0, info));
  EXPECT_EQ(info.Caption, "Resize Image");
  EXPECT_EQ(info.Operation, 82);
  rig->Undo();
  EXPECT_TRUE(rig.Unchanged());
}

TEST(ProcResample, SameSizeDoesNothing) {
  vx::test::TOpRig rig(400, 200, 3);
  rig->Resample(400, 200, rfFastLinear, false);
  rig->Resample(0, 0, rfLanczos3, false);
  EXPECT_TRUE(rig.Untouched());
}

TEST(ProcResample, ScaleBy) {
  auto b = vx::test::RandomRGB(401, 201, 4);
  auto p = TVantrixProc::CreateFromBitmap(b.get());
  p->Resample(0.5, rfFastLinear);  // Round(200.5) x Round(100.5), halves to even
  EXPECT_EQ(b->Width(), 200);
  EXPECT_EQ(b->Height(), 100);
  // Nothing for 0, negative factors and NaN; a tiny factor gives one pixel, never none.
  for (double f : {0.0, -2.0, std::nan("")}) {
    p->Resample(f, rfFastLinear);
    EXPECT_EQ(b->Width(), 200) << f;
  }
  p->Resample(1e-9, rfLanczos3);
  EXPECT_EQ(b->Width(), 1);
  EXPECT_EQ(b->Height(), 1);
}

// The alpha channel is resampled with the image: a transparent right half stays transparent.
TEST(ProcResample, KeepsTransparency) {
  for (TResampleFilter f : {rfFastLinear, rfLanczos3, rfBilinear, rfBicubic, rfNone}) {
    auto b = vx::test::RandomRGB(80, 40, 5);
    TVXBitmap* a = b->AlphaChannel();
    a->Fill(255);
    a->FillRect(40, 0, 79, 39, 0);
    auto p = TVantrixProc::CreateFromBitmap(b.get());
    p->Resample(40, 20, f, false);
    ASSERT_EQ(b->Width(), 40);
    ASSERT_TRUE(b->HasAlphaChannel()) << f;
    TVXBitmap* ra = b->AlphaChannelOpt();
    ASSERT_EQ(ra->Width(), 40);
    ASSERT_EQ(ra->Height(), 20);
    EXPECT_EQ(ra->Pixels_vx8(2, 10), 255) << f;
    EXPECT_EQ(ra->Pixels_vx8(37, 10), 0) << f;
  }
}

TEST(ProcResample, ResampleToLeavesTheBoundImageAlone) {
  vx::test::TOpRig rig(60, 30, 6);
  TVXBitmap t;
  rig->ResampleTo(t, 30, 30, rfTriangle, true);
  EXPECT_EQ(t.Width(), 30);
  EXPECT_EQ(t.Height(), 15);
  EXPECT_EQ(t.PixelFormat(), vx24RGB);
  EXPECT_TRUE(rig.Unchanged());
  EXPECT_EQ(rig->UndoCount(), 0);
  EXPECT_EQ(rig.Finished, 1);
  // Into the bound bitmap itself.
  rig->ResampleTo(*rig, 20, 10, rfTriangle, false);
  EXPECT_EQ(rig.Image->Width(), 20);
}

TEST(ProcResample, KeepsGreyAndDeepFormats) {
  for (TVXPixelFormat pf : {vx8g, vx16g, vx48RGB, vx32RGB}) {
    TVXBitmap b(30, 20, pf);
    vx::test::FillRandomRows(b, 7);
    auto p = TVantrixProc::CreateFromBitmap(&b);
    p->Resample(15, 10, rfBilinear, false);
    EXPECT_EQ(b.Width(), 15);
    EXPECT_EQ(b.PixelFormat(), pf);
  }
}

// ---- canvas ----------------------------------------------------------------------------------

TEST(ProcImageResize, CaptionAndPlacement) {
  auto b = vx::test::Filled(400, 200, 0);
  auto p = TVantrixProc::CreateFromBitmap(b.get());
  p->SetAutoUndo(true);
  p->ImageResize(600, 300, vxhCenter, vxvBottom);
  EXPECT_EQ(b->Width(), 600);
  EXPECT_EQ(b->Height(), 300);
  TVXUndoStoreInfo info;
  ASSERT_TRUE(p->GetUndoInfo(0, info));
  EXPECT_EQ(info.Caption, "Resize Canvas to 600x300");
  EXPECT_EQ(info.Operation, 83);
  // Old pixels at columns 100..499, rows 100..299; white canvas around them.
  EXPECT_EQ(b->Pixels_vx24RGB(100, 100), (TRGB{0, 0, 0}));
  EXPECT_EQ(b->Pixels_vx24RGB(99, 100), (TRGB{255, 255, 255}));
  EXPECT_EQ(b->Pixels_vx24RGB(300, 99), (TRGB{255, 255, 255}));
  EXPECT_EQ(b->Pixels_vx24RGB(500, 299), (TRGB{255, 255, 255}));
  EXPECT_FALSE(b->HasAlphaChannel());

  p->ImageResizeBy(-10, 0, 5, -20, 0);
  EXPECT_EQ(b->Width(), 595);
  EXPECT_EQ(b->Height(), 280);
  ASSERT_TRUE(p->GetUndoInfo(0, info));
  EXPECT_EQ(info.Caption, "Resize Canvas to 595x280");
  // FillAlpha below 255: the added canvas is transparent, the rest opaque.
  ASSERT_TRUE(b->HasAlphaChannel());
  EXPECT_EQ(b->Alpha(594, 10), 0);
  EXPECT_EQ(b->Alpha(300, 200), 255);
}

TEST(ProcImageResize, BackgroundFromTheComponentOrTheView) {
  auto b = vx::test::Filled(4, 4, 0);
  auto p = TVantrixProc::CreateFromBitmap(b.get());
  p->SetBackground(RGBColor(10, 20, 30));
  p->ImageResize(6, 4, vxhLeft, vxvTop);
  EXPECT_EQ(b->Pixels_vx24RGB(5, 0), CreateRGB(10, 20, 30));

  struct TBgView : TTestProcView {
    TColor ViewBackground() override { return RGBColor(200, 100, 50); }
  } view;
  TVXBitmap& vb = view.AddLayer(4, 4, vx24RGB);
  vb.Fill(0);
  TVantrixProc q(&view);
  q.SetAttachedVantrix(&view);
  q.ImageResize(4, 6, vxhLeft, vxvTop);
  EXPECT_EQ(vb.Pixels_vx24RGB(0, 5), CreateRGB(200, 100, 50));
}

// The background colour reaches every format as that colour: white is the format's white, a
// system colour its grey.
TEST(ProcImageResize, CanvasColourInEveryFormat) {
  struct TCase {
    TVXPixelFormat pf;
    TColor colour;
  };
  for (const TCase& c : {TCase{vx8g, clWhite}, TCase{vx16g, clWhite}, TCase{vx32f, clWhite}, TCase{vx1g, clWhite},
                         TCase{vx48RGB, clWhite}, TCase{vxCMYK, clWhite}, TCase{vx8g, clBtnFace}, TCase{vx32f, clBtnFace},
                         TCase{vx24RGB, clBtnFace}}) {
    TVXBitmap b(3, 3, c.pf);
    b.Fill(0);
    const TRGB black = b.Pixels(0, 0);  // vxCMYK reads its black back through the colour transform
    auto p = TVantrixProc::CreateFromBitmap(&b);
    p->SetBackground(c.colour);
    p->ImageResize(5, 3, vxhLeft, vxvTop);
    ASSERT_EQ(b.PixelFormat(), c.pf);
    const TRGB got = b.Pixels(4, 1);
    if (c.colour == clWhite) {
      EXPECT_EQ(got, (TRGB{255, 255, 255})) << int(c.pf);
      if (c.pf == vx32f) {
        EXPECT_EQ(b.Pixels_vx32f(4, 1), 1.0f);
      }
    } else {
      // clBtnFace is a light grey, not the system colour's index 15.
      EXPECT_GT(got.g, 150) << int(c.pf);
      EXPECT_EQ(got.r, got.g);
    }
    EXPECT_EQ(b.Pixels(0, 0), black);
  }
}

TEST(ProcImageResize, AmountsThatLeaveNoPixelAreRefused) {
  vx::test::TOpRig rig(10, 8, 9);
  rig->ImageResizeBy(-5, 0, -5, 0);
  rig->ImageResizeBy(0, -9, 0, 0);
  rig->ImageResizeBy(std::numeric_limits<int>::max(), 0, std::numeric_limits<int>::max(), 0);
  rig->ImageResizeBy(0, 0, 0, 0);
  rig->ImageResize(0, 5, vxhLeft, vxvTop);
  rig->ImageResize(10, 8, vxhLeft, vxvTop);
  // Beyond the MaxImagePixels setting: refused before anything is allocated.
  rig->ImageResize(100000, 100000, vxhLeft, vxvTop);
  rig->Resample(100000, 100000, rfLanczos3, false);
  rig->Crop(0, 0, 99999, 99999);
  EXPECT_TRUE(rig.Untouched());
}

TEST(ProcImageResize, OnePixelImageIsClearedFirst) {
  TVXBitmap b(1, 1, vx24RGB);
  b.SetPixels_vx24RGB(0, 0, CreateRGB(1, 2, 3));
  auto p = TVantrixProc::CreateFromBitmap(&b);
  p->SetBackground(RGBColor(9, 9, 9));
  p->ImageResizeBy(0, 0, 2, 1);
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(b.Height(), 2);
  EXPECT_EQ(b.Pixels_vx24RGB(0, 0), CreateRGB(9, 9, 9));
}

// Enlarging with rfBilinear samples at the same positions with the same kernel as Pillow's
// BILINEAR resize: every sample is within 1 of Pillow's (references written by
// scripts/make_resample_refs.py). Reductions and the other filters differ by design: Pillow widens
// its kernels when reducing, our kernel filters map corner to corner, and our bicubic keeps full
// precision between its passes where Pillow rounds and clips.
TEST(ProcResample, BilinearEnlargementMatchesPillow) {
  const std::vector<uint8_t> ref =
      vx::test::ReadFileBytes(std::filesystem::path(vx::test::TestDataDir()) / "resample" / "pillow_bilinear_16x12_to_40x30.rgb");
  ASSERT_EQ(ref.size(), 40u * 30 * 3);
  TVXBitmap b(16, 12, vx24RGB);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      auto v = [&](int c) { return static_cast<uint8_t>((x * 53 + y * 97 + c * 31 + (x * y % 7) * 19) % 256); };
      b.SetPixels_vx24RGB(x, y, CreateRGB(v(0), v(1), v(2)));
    }
  auto p = TVantrixProc::CreateFromBitmap(&b);
  p->Resample(40, 30, rfBilinear, false);
  ASSERT_EQ(b.Width(), 40);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const TRGB c = b.Pixels_vx24RGB(x, y);
      const uint8_t* r = &ref[static_cast<size_t>((y * 40 + x) * 3)];
      EXPECT_NEAR(c.r, r[0], 1) << x << "," << y;
      EXPECT_NEAR(c.g, r[1], 1) << x << "," << y;
      EXPECT_NEAR(c.b, r[2], 1) << x << "," << y;
    }
}
