// Crop, auto-crop and clear of the processing component: rectangles, margins beyond the image in
// every format, requests that change nothing, auto-crop in every format and with tolerance.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/vantrix_io.h"
#include "proc/auto_crop.h"
#include "proc/vantrix_proc.h"
#include "proc_op_rig.h"
#include "proc_test_util.h"
#include "proc_test_view.h"
#include "tests/test_files.h"

using namespace vx;

TEST(ProcCrop, KeepsTheRectangleWithUndo) {
  vx::test::TOpRig rig(100, 50, 1);
  TVXBitmap& b = *rig;
  rig->Crop(10, 5, 29, 14);
  ASSERT_EQ(b.Width(), 20);
  ASSERT_EQ(b.Height(), 10);
  EXPECT_EQ(b.Pixels_vx24RGB(0, 0), rig.Before.Pixels_vx24RGB(10, 5));
  EXPECT_EQ(b.Pixels_vx24RGB(19, 9), rig.Before.Pixels_vx24RGB(29, 14));
  TVXUndoStoreInfo info;
  ASSERT_TRUE(rig->GetUndoInfo(0, info));
  EXPECT_EQ(info.Caption, "Crop Image");
  EXPECT_EQ(info.Operation, 38);
  rig->Crop(TRect{1, 1, 2, 3});
  EXPECT_EQ(b.Width(), 2);
  EXPECT_EQ(b.Height(), 3);
}

TEST(ProcCrop, WholeImageOrInvertedDoesNothing) {
  vx::test::TOpRig rig(100, 50, 2);
  rig->Crop(0, 0, 99, 49);
  rig->Crop(10, 10, 9, 20);
  rig->Crop(10, 10, 20, 9);
  EXPECT_TRUE(rig.Untouched());
}

// Beyond the edges the new pixels are white in the image's own format.
TEST(ProcCrop, MarginsAreWhiteInEveryFormat) {
  for (TVXPixelFormat pf : {vx24RGB, vx8g, vx16g, vx32f, vx1g, vx48RGB, vx32RGB, vxCMYK}) {
    TVXBitmap b(6, 4, pf);
    b.Fill(0);
    const TRGB black = b.Pixels(0, 0);  // vxCMYK reads its black back through the colour transform
    auto p = TVantrixProc::CreateFromBitmap(&b);
    p->Crop(-2, -1, 7, 5);
    ASSERT_EQ(b.Width(), 10) << int(pf);
    ASSERT_EQ(b.Height(), 7);
    ASSERT_EQ(b.PixelFormat(), pf);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 10; ++x) {
        const bool inside = x >= 2 && x < 8 && y >= 1 && y < 5;
        EXPECT_EQ(b.Pixels(x, y), (inside ? black : TRGB{255, 255, 255})) << int(pf) << " " << x << "," << y;
      }
    if (pf == vx32f) {
      EXPECT_EQ(b.Pixels_vx32f(0, 0), 1.0f);
    }
  }
}

TEST(ProcCrop, EntirelyOutsideIsAllWhite) {
  TVXBitmap b(6, 4, vx8g);
  b.Fill(0);
  auto p = TVantrixProc::CreateFromBitmap(&b);
  p->Crop(10, 10, 12, 11);
  ASSERT_EQ(b.Width(), 3);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(b.Pixels_vx8(x, 1), 255);
}

// ---- auto-crop -------------------------------------------------------------------------------

namespace {

std::unique_ptr<TVXBitmap> White(int W, int H) {
  auto b = std::make_unique<TVXBitmap>(W, H, vx24RGB);
  b->Fill(static_cast<double>(clWhite));
  return b;
}

// A white W x H image in format pf with a black square of size S at (X, Y).
std::unique_ptr<TVXBitmap> Square(TVXPixelFormat pf, int W, int H, int X, int Y, int S) {
  auto b = std::make_unique<TVXBitmap>(W, H, pf);
  b->Fill(0);
  auto white = TVantrixProc::CreateFromBitmap(b.get());
  white->Clear();  // white in the format, through the component's default background
  for (int y = Y; y < Y + S; ++y)
    for (int x = X; x < X + S; ++x) b->SetPixels(x, y, TRGB{0, 0, 0});
  return b;
}

}  // namespace

TEST(ProcAutoCrop, FindsTheSquareInEveryFormat) {
  for (TVXPixelFormat pf : {vx24RGB, vx32RGB, vx8g, vx16g, vx1g, vx48RGB, vx32f, vxCMYK}) {
    auto b = Square(pf, 60, 50, 20, 30, 10);
    auto p = TVantrixProc::CreateFromBitmap(b.get());
    const TRect r = p->AutoCrop(0, clWhite, false);
    EXPECT_EQ(r, (TRect{20, 30, 29, 39})) << int(pf);
    EXPECT_EQ(b->Width(), 60);
    p->SetAutoUndo(true);
    p->AutoCrop(0, clWhite, true);
    EXPECT_EQ(b->Width(), 10) << int(pf);
    EXPECT_EQ(b->Height(), 10);
    EXPECT_EQ(p->UndoCount(), 1);
  }
}

TEST(ProcAutoCrop, PaletteImage) {
  TVXBitmap b(30, 20, vx8p);
  b.SetPalette(0, TRGB{255, 255, 255});
  b.SetPalette(1, TRGB{0, 0, 200});
  b.Fill(0);
  b.SetPixels_vx8(7, 3, 1);
  b.SetPixels_vx8(12, 15, 1);
  auto p = TVantrixProc::CreateFromBitmap(&b);
  EXPECT_EQ(p->AutoCrop(0, clWhite, false), (TRect{7, 3, 12, 15}));
}

// Irregular content: left and right bounds come from different rows.
TEST(ProcAutoCrop, BoundsFromDifferentRows) {
  auto b = White(40, 30);
  b->SetPixels_vx24RGB(15, 4, TRGB{0, 0, 0});
  b->SetPixels_vx24RGB(3, 10, TRGB{0, 0, 0});
  b->SetPixels_vx24RGB(33, 20, TRGB{0, 0, 0});
  b->SetPixels_vx24RGB(20, 25, TRGB{0, 0, 0});
  auto p = TVantrixProc::CreateFromBitmap(b.get());
  EXPECT_EQ(p->AutoCrop(0, clWhite, false), (TRect{3, 4, 33, 25}));
}

TEST(ProcAutoCrop, ToleranceAndBackgroundColour) {
  auto b = vx::test::Filled(20, 10, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) b->SetPixels_vx24RGB(x, y, CreateRGB(100, 150, 200));
  b->SetPixels_vx24RGB(5, 5, CreateRGB(104, 150, 197));  // within 4
  b->SetPixels_vx24RGB(9, 2, CreateRGB(100, 156, 200));  // 6 away in green
  auto p = TVantrixProc::CreateFromBitmap(b.get());
  EXPECT_EQ(p->AutoCrop(4, RGBColor(100, 150, 200), false), (TRect{9, 2, 9, 2}));
  EXPECT_EQ(p->AutoCrop(0, CreateRGB(100, 150, 200), false), (TRect{5, 2, 9, 5}));
  EXPECT_EQ(p->AutoCrop(6, RGBColor(100, 150, 200), false), (TRect{0, 0, 0, 9}));
}

// Shapes drawn by another tool (scripts/make_proc_refs.py) on white, saved as colour, palette,
// grey and 1-bit PNG: the box is the one that tool's own bounding box gives (5, 7)-(42, 36),
// right and bottom exclusive.
TEST(ProcAutoCrop, ImagesMadeByAnotherTool) {
  for (const char* mode : {"rgb", "p", "l", "1"}) {
    const auto file = std::filesystem::path(vx::test::TestDataDir()) / "autocrop" / (std::string("pillow_shapes_") + mode + ".png");
    TVantrixIO io;
    ASSERT_TRUE(io.LoadFromFile(file.string(), true)) << file << ": " << io.LoadError();
    auto p = TVantrixProc::CreateFromBitmap(io.VXBitmap());
    EXPECT_EQ(p->AutoCrop(0, clWhite, true), (TRect{5, 7, 41, 35})) << mode;
    EXPECT_EQ(io.VXBitmap()->Width(), 37) << mode;
    EXPECT_EQ(io.VXBitmap()->Height(), 29) << mode;
  }
}

// An image that is all background reports (0, 0, 0, height - 1) and is not cropped to a column.
TEST(ProcAutoCrop, AllBackgroundIsNotCropped) {
  auto b = White(40, 30);
  auto p = TVantrixProc::CreateFromBitmap(b.get());
  p->SetAutoUndo(true);
  EXPECT_EQ(p->AutoCrop(0, clWhite, true), (TRect{0, 0, 0, 29}));
  EXPECT_EQ(b->Width(), 40);
  EXPECT_EQ(b->Height(), 30);
  EXPECT_EQ(p->UndoCount(), 0);
}

// ---- clear -----------------------------------------------------------------------------------

TEST(ProcClear, FillsWithTheBackgroundInTheImagesFormat) {
  TVXBitmap g(5, 3, vx8g);
  g.Fill(7);
  auto p = TVantrixProc::CreateFromBitmap(&g);
  p->SetAutoUndo(true);
  p->SetBackground(clBtnFace);
  p->Clear();
  // A light grey, the grey of the resolved colour, not the system colour's index 15.
  const uint8_t v = g.Pixels_vx8(4, 2);
  EXPECT_GT(v, 150);
  EXPECT_EQ(g.Pixels_vx8(0, 0), v);
  TVXUndoStoreInfo info;
  ASSERT_TRUE(p->GetUndoInfo(0, info));
  EXPECT_EQ(info.Caption, "Clear");
  EXPECT_EQ(info.Operation, 19);

  TVXBitmap f(3, 3, vx32f);
  f.Fill(0);
  auto q = TVantrixProc::CreateFromBitmap(&f);
  q->Clear();
  EXPECT_EQ(f.Pixels_vx32f(1, 1), 1.0f);
}
