// One helper turns a platform colour into the value a pixel format holds: the grey formats take
// the colour's grey level by the settings' weights on their own scale, palette images the nearest
// entry, system colours are resolved first. Crop, the colour Allocate and the view's Clear use it.
#include <gtest/gtest.h>

#include "bitmap/bitmap.h"
#include "bitmap/fill_value.h"
#include "tests/setting_scope.h"

using namespace vx;
using namespace vx::test;

namespace {

TEST(FillValue, ColourInEveryKindOfFormat) {
  struct {
    TVXPixelFormat Format;
    TColor Color;
    double Value;
  } const cases[] = {
      {vx8g, clBtnFace, 240},  // the button face's light grey, not the system colour's number 15
      {vx16g, clBtnFace, 240 * 257},
      {vx32f, clBtnFace, 240 / 255.0},
      {vx1g, clBtnFace, 1},
      {vx1g, RGBColor(100, 100, 100), 0},
      {vx8g, RGBColor(255, 0, 0), 53},  // 255 x 21 / 100
      {vx16g, clWhite, 65535},
      {vx24RGB, clBtnFace, double(RGBColor(0xF0, 0xF0, 0xF0))},
  };
  for (const auto& c : cases) {
    TVXBitmap b(2, 2, c.Format);
    EXPECT_DOUBLE_EQ(VXFillValueOfColor(b, c.Color), c.Value) << int(c.Format) << " " << c.Color;
  }
  // The grey level follows the weights of the settings.
  SettingScope<int32_t> red(&TVXVantrixGlobalSettings::RedToGrayCoef, &TVXVantrixGlobalSettings::SetRedToGrayCoef, 100);
  TVXBitmap g(1, 1, vx8g);
  EXPECT_EQ(VXFillValueOfColor(g, RGBColor(255, 0, 0)), 255);
  // A palette image takes its nearest entry.
  TVXBitmap p(1, 1, vx8p);
  p.SetPalette(0, CreateRGB(0, 0, 0));
  p.SetPalette(1, CreateRGB(255, 0, 0));
  p.SetPalette(2, CreateRGB(255, 255, 255));
  p.SetPaletteUsed(3);
  EXPECT_EQ(VXFillValueOfColor(p, RGBColor(250, 10, 10)), 1);
  EXPECT_EQ(VXFillValueOfColor(p, clBtnFace), 2);
}

TEST(FillValue, CropAndAllocateFillWithTheFormatsValue) {
  TVXBitmap g(4, 4, vx8g);
  g.Fill(7);
  g.Crop(-1, -1, 4, 4, clBtnFace);
  ASSERT_EQ(g.Width(), 6);
  EXPECT_EQ(g.Pixels_vx8(0, 0), 240);
  EXPECT_EQ(g.Pixels_vx8(1, 1), 7);
  TVXBitmap w(4, 4, vx16g);
  w.Crop(0, 0, 5, 3, clBtnFace);
  EXPECT_EQ(w.Pixels_vx16g(5, 0), 240 * 257);
  TVXBitmap c;
  c.Allocate(3, 3, clBtnFace);
  EXPECT_EQ(c.Pixels_vx24RGB(2, 2), CreateRGB(0xF0, 0xF0, 0xF0));
}

}  // namespace
