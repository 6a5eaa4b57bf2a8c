// CMYK and CIE L*a*b* conversions of single colours and rows: the plain formulas, the built-in
// CMYK profile through colour management, and round trips.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/cms.h"
#include "bitmap/color_convert.h"
#include "settings/global_settings.h"

using namespace vx;

namespace {

class ProfileScope {
public:
  explicit ProfileScope(bool on) : fOld(VXGlobalSettings().UseCMYKProfile()) { VXGlobalSettings().SetUseCMYKProfile(on); }
  ~ProfileScope() { VXGlobalSettings().SetUseCMYKProfile(fOld); }

private:
  bool fOld;
};

int MaxDiff(TRGB a, TRGB b) { return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}); }

TEST(BitmapConvertCMYK, PlainFormulas) {
  ProfileScope plain(false);
  EXPECT_FALSE(VXCMYKProfileActive());
  struct Case {
    TRGB rgb;
    TCMYK cmyk;  // complemented: 255 = no ink
  };
  const Case cases[] = {
      {CreateRGB(0, 0, 0), TCMYK{255, 255, 255, 0}},
      {CreateRGB(255, 255, 255), TCMYK{255, 255, 255, 255}},
      {CreateRGB(255, 0, 0), TCMYK{255, 0, 0, 255}},
      {CreateRGB(100, 50, 25), TCMYK{255, 127, 63, 100}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VXRGB2CMYK(c.rgb), c.cmyk);
    EXPECT_EQ(VXRGB2CMYKPlain(c.rgb), c.cmyk);
  }
  EXPECT_EQ(VXCMYK2RGB(TCMYK{255, 127, 63, 100}), CreateRGB(100, 49, 24));  // C x K div 255
  // Round trips lose at most the truncations.
  for (int r = 0; r < 256; r += 17)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 17) {
        TRGB c = CreateRGB(uint8_t(r), uint8_t(g), uint8_t(b));
        ASSERT_LE(MaxDiff(VXCMYK2RGB(VXRGB2CMYK(c)), c), 1) << r << "," << g << "," << b;
      }
}

TEST(BitmapConvertCMYK, BuiltInProfile) {
  const std::vector<uint8_t>& icc = VXBuiltInCMYKProfile();
  ASSERT_EQ(icc.size(), kVXCMYKProfileSize);
  EXPECT_EQ(std::memcmp(icc.data() + 16, "CMYK", 4), 0);  // colour space
  EXPECT_EQ(std::memcmp(icc.data() + 36, "acsp", 4), 0);  // profile signature
  const uint32_t declared = uint32_t(icc[0]) << 24 | uint32_t(icc[1]) << 16 | uint32_t(icc[2]) << 8 | icc[3];
  EXPECT_EQ(declared, icc.size());

  ProfileScope managed(true);
  ASSERT_TRUE(VXCMYKProfileActive());
  // White is paper (no ink); black is a rich black with much black ink.
  EXPECT_EQ(VXRGB2CMYK(CreateRGB(255, 255, 255)), (TCMYK{255, 255, 255, 255}));
  const TCMYK black = VXRGB2CMYK(CreateRGB(0, 0, 0));
  EXPECT_LT(black.k, 60);
  EXPECT_LT(black.c, 128);
  EXPECT_NE(black, VXRGB2CMYKPlain(CreateRGB(0, 0, 0)));
  // A pure-yellow ink gives a yellow; no ink gives white.
  const TRGB yellow = VXCMYK2RGB(TCMYK{255, 255, 0, 255});
  EXPECT_GT(yellow.r, 200);
  EXPECT_GT(yellow.g, 200);
  EXPECT_LT(yellow.b, 80);
  EXPECT_GE(VXCMYK2RGB(TCMYK{255, 255, 255, 255}).r, 250);
  // Colours inside the printing gamut come back close (the tables are not exact inverses).
  for (TRGB c : {CreateRGB(128, 128, 128), CreateRGB(200, 150, 120), CreateRGB(90, 120, 160), CreateRGB(230, 220, 200)})
    EXPECT_LE(MaxDiff(VXCMYK2RGB(VXRGB2CMYK(c)), c), 12) << int(c.r) << "," << int(c.g) << "," << int(c.b);

  // Rows and single pixels agree; so do the bitmap's conversion and its converting accessor.
  std::vector<TRGB> row;
  for (int i = 0; i < 1500; ++i) row.push_back(CreateRGB(uint8_t(i), uint8_t(i * 3), uint8_t(255 - i)));
  std::vector<TCMYK> cmyk(row.size());
  VXRGB2CMYKRow(row.data(), cmyk.data(), row.size());
  for (size_t i = 0; i < row.size(); i += 97) EXPECT_EQ(cmyk[i], VXRGB2CMYK(row[i])) << i;
  TVXBitmap b(static_cast<int>(row.size()), 1, vx24RGB);
  std::memcpy(b.ScanLine(0), row.data(), row.size() * 3);
  b.SetPixelFormat(vxCMYK);
  for (int i = 0; i < 1500; i += 97) {
    EXPECT_EQ(b.Pixels_vxCMYK(i, 0), cmyk[static_cast<size_t>(i)]);
    EXPECT_EQ(b.Pixels(i, 0), VXCMYK2RGB(cmyk[static_cast<size_t>(i)]));
  }
  b.SetPixelFormat(vx32RGB);
  TRGB back = VXCMYK2RGB(cmyk[500]);
  EXPECT_EQ(b.Pixels_vx32RGB(500, 0), (TRGBA{back.b, back.g, back.r, 255}));

  // Switching the setting off goes back to the formulas at once.
  VXGlobalSettings().SetUseCMYKProfile(false);
  EXPECT_EQ(VXRGB2CMYK(CreateRGB(0, 0, 0)), (TCMYK{255, 255, 255, 0}));
}

TEST(BitmapConvertLab, KnownValuesAndRoundTrips) {
  struct Case {
    TRGB rgb;
    TCIELab lab;
  };
  const Case cases[] = {
      {CreateRGB(0, 0, 0), TCIELab{0, 0, 0}},          {CreateRGB(255, 255, 255), TCIELab{254, 0, 0}},
      {CreateRGB(255, 0, 0), TCIELab{135, 80, 67}},    {CreateRGB(0, 255, 0), TCIELab{223, -86, 83}},
      {CreateRGB(0, 0, 255), TCIELab{82, 79, -107}},   {CreateRGB(128, 128, 128), TCIELab{136, 0, 0}},
      {CreateRGB(200, 150, 100), TCIELab{167, 12, 33}}, {CreateRGB(10, 20, 30), TCIELab{15, 0, -8}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VXRGB2CIELab(c.rgb), c.lab) << int(c.rgb.r) << "," << int(c.rgb.g) << "," << int(c.rgb.b);
    EXPECT_LE(MaxDiff(VXCIELab2RGB(c.lab), c.rgb), 16);  // (stored values are truncated)
  }
  // The inverse is the inverse: a stored value taken to RGB and back changes by at most a step or
  // two of the stored scale (the RGB result is rounded to bytes).
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 15)
      for (int b = 0; b < 256; b += 15) {
        const TCIELab lab = VXRGB2CIELab(CreateRGB(uint8_t(r), uint8_t(g), uint8_t(b)));
        const TCIELab again = VXRGB2CIELab(VXCIELab2RGB(lab));
        ASSERT_LE(std::abs(again.l - lab.l), 3) << r << "," << g << "," << b;
        ASSERT_LE(std::abs(again.a - lab.a), 3) << r << "," << g << "," << b;
        ASSERT_LE(std::abs(again.b - lab.b), 3) << r << "," << g << "," << b;
      }
  // Values outside what RGB can show are clamped, not wrapped.
  const TRGB extreme = VXCIELab2RGB(TCIELab{255, 127, -128});
  EXPECT_EQ(extreme.r, 255);
  EXPECT_EQ(extreme.b, 255);
}

}  // namespace
