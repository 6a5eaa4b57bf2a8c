// The built-in row colour conversion (the default ConvertColorFunction): every input colour space
// against hand-computed values, the CIE L*a*b* lookup table against the plain formula, the
// conversions out of BGR, output rows never written past their colour space, and colour
// management through real ICC profiles (the built-in CMYK profile, the HP sRGB profile of the
// corpus, profiles made by Little CMS), including the transform kept in the profile, its release,
// and use from several threads.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "bitmap/cms.h"
#include "bitmap/color_convert.h"
#include "codecs/common/convert_color.h"
#include "io/io_params.h"
#include "settings/global_settings.h"
#include "tests/setting_scope.h"
#include "tests/test_files.h"

using namespace vx;
using vx::test::SettingScope;

namespace {

using TSettings = TVXVantrixGlobalSettings;
using Bytes = std::vector<uint8_t>;

// Converts through the global setting, as readers do; the output row has room for Width pixels
// of OutSpace plus a guard of 16 bytes that must stay 0xEE.
Bytes Convert(const Bytes& In, int InSpace, int Width, int OutSpace = vxcmsBGR, TIOParams* Params = nullptr) {
  const size_t size = static_cast<size_t>(std::max(Width, 0)) * static_cast<size_t>(VXCMSBytesPerPixel(OutSpace));
  Bytes out(size + 16, 0xEE);
  VXGlobalSettings().ConvertColorFunction()(In.data(), InSpace, out.data(), OutSpace, Width, Params);
  for (size_t i = size; i < out.size(); ++i) EXPECT_EQ(out[i], 0xEE) << "written past the row at " << i;
  out.resize(size);
  return out;
}

// Blue, green, red of one red, green, blue triple (the expected rows are written as RGB).
Bytes BGR(std::initializer_list<int> rgb) {
  Bytes v;
  const std::vector<int> c(rgb);
  for (size_t i = 0; i + 2 < c.size(); i += 3) {
    v.push_back(uint8_t(c[i + 2]));
    v.push_back(uint8_t(c[i + 1]));
    v.push_back(uint8_t(c[i]));
  }
  return v;
}

Bytes Native16(std::initializer_list<uint16_t> samples) {
  Bytes v(samples.size() * 2);
  std::memcpy(v.data(), std::data(samples), v.size());
  return v;
}

int MaxDiff(const Bytes& a, const Bytes& b) {
  int d = a.size() == b.size() ? 0 : 999;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
  return d;
}

TEST(ConvertColor, BuiltInConversionIsInstalledByDefault) {
  EXPECT_EQ(VXGlobalSettings().ConvertColorFunction(), &VXConvertColorRow);
  DestroySingletonInstance();  // a fresh settings object starts with it too
  EXPECT_EQ(VXGlobalSettings().ConvertColorFunction(), &VXConvertColorRow);
}

// ---- formulas into BGR ------------------------------------------------------------------------------

TEST(ConvertColor, EveryInputSpaceToBGR) {
  SettingScope<bool> plain(&TSettings::UseCMYKProfile, &TSettings::SetUseCMYKProfile, false);
  struct Case {
    const char* name;
    int space;
    Bytes in;
    Bytes bgr;
  };
  const Case cases[] = {
      {"RGB exchanges red and blue", vxcmsRGB, {10, 20, 30, 200, 100, 0}, BGR({10, 20, 30, 200, 100, 0})},
      {"BGR copied", vxcmsBGR, {1, 2, 3}, {1, 2, 3}},
      // C x K / 255 on the stored (complemented) bytes: 255 is no ink.
      {"CMYK no ink is white, full ink black", vxcmsCMYK, {255, 255, 255, 255, 0, 0, 0, 0}, BGR({255, 255, 255, 0, 0, 0})},
      {"CMYK formula truncates", vxcmsCMYK, {200, 100, 50, 128}, BGR({100, 50, 25})},
      // Stored like vxCMYK (complemented once): the two bytes after the inks are skipped.
      {"CMYK6 steps six bytes", vxcmsCMYK6, {255, 255, 255, 255, 9, 9, 200, 100, 50, 128, 9, 9},
       BGR({255, 255, 255, 100, 50, 25})},
      {"Gray8 repeated", vxcmsGray8, {0, 77, 255}, BGR({0, 0, 0, 77, 77, 77, 255, 255, 255})},
      {"Gray16 high byte", vxcmsGray16, Native16({0xABCD, 0x00FF}), BGR({0xAB, 0xAB, 0xAB, 0, 0, 0})},
      {"RGB48 native high bytes", vxcmsRGB48, Native16({0x1234, 0x5678, 0x9ABC}), BGR({0x12, 0x56, 0x9A})},
      {"RGB48_SE first bytes", vxcmsRGB48_SE, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, BGR({0x12, 0x56, 0x9A})},
      // Y + 1.402 (Cr - 128) ...: neutral stays neutral; the rest truncated, then clamped.
      {"YCbCr neutral", vxcmsYCBCR, {128, 128, 128}, BGR({128, 128, 128})},
      {"YCbCr clamped per component", vxcmsYCBCR, {255, 0, 255}, BGR({255, 208, 28})},
      {"YCbCr other corner", vxcmsYCBCR, {0, 255, 0}, BGR({0, 47, 225})},
      {"YCbCr truncates", vxcmsYCBCR, {100, 140, 110}, BGR({74, 108, 121})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int width = static_cast<int>(c.in.size()) / VXCMSBytesPerPixel(c.space);
    EXPECT_EQ(Convert(c.in, c.space, width), c.bgr);
  }
}

// YCbCr (100, 140, 110): R = 100 + 1.402 x -18 = 74.76, G = 100 - 0.34414 x 12 - 0.71414 x -18 =
// 108.73, B = 100 + 1.772 x 12 = 121.26 -- the values of the last case above, truncated.

TEST(ConvertColor, CMYKThroughTheBuiltInProfile) {
  SettingScope<bool> on(&TSettings::UseCMYKProfile, &TSettings::SetUseCMYKProfile, true);
  ASSERT_TRUE(VXCMYKProfileActive());
  const Bytes cmyk = {255, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 255};  // no ink, all inks, magenta
  const Bytes bgr = Convert(cmyk, vxcmsCMYK, 3);
  EXPECT_GE(std::min({bgr[0], bgr[1], bgr[2]}), 250);     // paper white
  EXPECT_LE(std::max({bgr[3], bgr[4], bgr[5]}), 40);      // four inks: near black
  EXPECT_GT(bgr[8], bgr[7] + 100);                        // magenta: red well above green
  // Six-byte pixels give the same colours.
  const Bytes cmyk6 = {255, 255, 255, 255, 1, 2, 0, 0, 0, 0, 3, 4, 255, 0, 255, 255, 5, 6};
  EXPECT_EQ(Convert(cmyk6, vxcmsCMYK6, 3), bgr);
}

// ---- CIE L*a*b* ---------------------------------------------------------------------------------------

// The conversion written out plainly, with pow for the transfer curve (the library uses a table).
Bytes LabReference(int l, int a, int b) {
  const double L = l * 100.0 / 255;
  const double fy = (L + 16) / 116, fx = fy + a / 500.0, fz = fy - b / 200.0;
  const auto inv = [](double f) { return f * f * f > 0.008856 ? f * f * f : (f - 16.0 / 116) / 7.787; };
  const double X = inv(fx) * 0.95047, Y = inv(fy), Z = inv(fz) * 1.08883;
  const double lin[3] = {3.2406 * X - 1.5372 * Y - 0.4986 * Z, -0.9689 * X + 1.8758 * Y + 0.0415 * Z,
                         0.0557 * X - 0.204 * Y + 1.057 * Z};
  int rgb[3];
  for (int i = 0; i < 3; ++i) {
    const double v = lin[i] > 0.0031308 ? 1.055 * std::pow(lin[i], 1 / 2.4) - 0.055 : 12.92 * lin[i];
    rgb[i] = static_cast<int>(std::clamp(std::nearbyint(v * 255), 0.0, 255.0));
  }
  return BGR({rgb[0], rgb[1], rgb[2]});
}

Bytes Lab(int l, int a, int b) { return {uint8_t(l), uint8_t(int8_t(a)), uint8_t(int8_t(b))}; }

TEST(ConvertColor, LabHandComputedValues) {
  struct Case {
    const char* name;
    Bytes lab, bgr;
  };
  const Case cases[] = {
      {"white", Lab(255, 0, 0), BGR({255, 255, 255})},
      {"black", Lab(0, 0, 0), BGR({0, 0, 0})},
      // L = 50.2: Y = ((50.2 + 16) / 116)^3 = 0.1858, encoded 1.055 x 0.1858^(1/2.4) - 0.055 = 0.4683.
      {"mid grey", Lab(128, 0, 0), BGR({119, 119, 119})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Convert(c.lab, vxcmsCIELab, 1), c.bgr);
  }
}

TEST(ConvertColor, LabPrimariesComeOutAsTheSRGBPrimaries) {
  // The sRGB primaries and secondaries in L*a*b* (D65), L stored as L x 2.55.
  struct Case {
    const char* name;
    double L;
    int a, b;
    Bytes bgr;
  };
  const Case cases[] = {
      {"red", 53.24, 80, 67, BGR({255, 0, 0})},     {"green", 87.73, -86, 83, BGR({0, 255, 0})},
      {"blue", 32.30, 79, -108, BGR({0, 0, 255})},  {"yellow", 97.14, -22, 94, BGR({255, 255, 0})},
      {"cyan", 91.11, -48, -14, BGR({0, 255, 255})}, {"magenta", 60.32, 98, -61, BGR({255, 0, 255})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int l = static_cast<int>(std::nearbyint(c.L * 2.55));
    EXPECT_LE(MaxDiff(Convert(Lab(l, c.a, c.b), vxcmsCIELab, 1), c.bgr), 12);
  }
}

TEST(ConvertColor, LabTableMatchesTheFormula) {
  Bytes row;
  std::vector<Bytes> expected;
  for (int l = 0; l < 256; l += 3)
    for (int a = -128; a < 128; a += 7)
      for (int b = -128; b < 128; b += 11) {
        const Bytes px = Lab(l, a, b);
        row.insert(row.end(), px.begin(), px.end());
        expected.push_back(LabReference(l, a, b));
      }
  const int n = static_cast<int>(expected.size());
  const Bytes got = Convert(row, vxcmsCIELab, n);
  int mismatches = 0;
  for (int i = 0; i < n; ++i)
    if (!std::equal(expected[size_t(i)].begin(), expected[size_t(i)].end(), got.begin() + i * 3)) ++mismatches;
  EXPECT_EQ(mismatches, 0) << "of " << n;
}

// ---- out of BGR -------------------------------------------------------------------------------------

TEST(ConvertColor, FromBGR) {
  SettingScope<bool> plain(&TSettings::UseCMYKProfile, &TSettings::SetUseCMYKProfile, false);
  const Bytes bgr = BGR({100, 200, 50, 0, 0, 0});
  EXPECT_EQ(Convert(bgr, vxcmsBGR, 2, vxcmsRGB), (Bytes{100, 200, 50, 0, 0, 0}));
  // (100 x 21 + 200 x 71 + 50 x 8) / 100 = 167.
  EXPECT_EQ(Convert(bgr, vxcmsBGR, 2, vxcmsGray8), (Bytes{167, 0}));
  EXPECT_EQ(Convert(bgr, vxcmsBGR, 2, vxcmsGray16), Native16({167 << 8, 0}));
  {
    SettingScope<int32_t> red(&TSettings::RedToGrayCoef, &TSettings::SetRedToGrayCoef, 100);
    SettingScope<int32_t> green(&TSettings::GreenToGrayCoef, &TSettings::SetGreenToGrayCoef, 0);
    SettingScope<int32_t> blue(&TSettings::BlueToGrayCoef, &TSettings::SetBlueToGrayCoef, 0);
    EXPECT_EQ(Convert(bgr, vxcmsBGR, 2, vxcmsGray8), (Bytes{100, 0}));
  }
  // K = max = 200; C = 100 x 255 / 200 ...; black is no ink with K = 0.
  EXPECT_EQ(Convert(bgr, vxcmsBGR, 2, vxcmsCMYK), (Bytes{127, 255, 63, 200, 255, 255, 255, 0}));
  // White is L* = 100, stored Trunc(100 x 2.55) = 254 as the pixel-format conversion stores it.
  EXPECT_EQ(Convert(BGR({255, 255, 255}), vxcmsBGR, 1, vxcmsCIELab), Lab(254, 0, 0));
  // Back and forth through CMYK and Lab.
  EXPECT_LE(MaxDiff(Convert(Convert(bgr, vxcmsBGR, 2, vxcmsCMYK), vxcmsCMYK, 2), bgr), 1);
  EXPECT_LE(MaxDiff(Convert(Convert(bgr, vxcmsBGR, 2, vxcmsCIELab), vxcmsCIELab, 2), bgr), 3);
}

TEST(ConvertColor, OtherTargetsGoThroughBGRAndNeverOverrunTheRow) {
  // YCbCr neutral to grey: one byte a pixel, not three (the guard bytes are checked by Convert).
  EXPECT_EQ(Convert({128, 128, 128, 0, 128, 128}, vxcmsYCBCR, 2, vxcmsGray8), (Bytes{128, 0}));
  EXPECT_EQ(Convert(Native16({0xFF00, 0x1200, 0x3400}), vxcmsRGB48, 1, vxcmsRGB), (Bytes{0xFF, 0x12, 0x34}));
  // Wider than the conversion's internal step.
  Bytes grey(1000);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(i * 13);
  // Gray8 -> Gray16 keeps the value in the high byte (the weights sum to 100).
  const Bytes g16 = Convert(grey, vxcmsGray8, 1000, vxcmsGray16);
  for (size_t i = 0; i < grey.size(); ++i) ASSERT_EQ(g16[i * 2 + 1], grey[i]) << i;
}

TEST(ConvertColor, NothingWrittenForUnknownSpacesOrEmptyRows) {
  const Bytes in = {1, 2, 3};
  EXPECT_EQ(Convert(in, 42, 1), Bytes(3, 0xEE));           // unknown input space
  EXPECT_EQ(Convert(in, vxcmsRGB, 1, vxcmsYCBCR), Bytes(3, 0xEE));  // no conversion into YCbCr
  EXPECT_EQ(Convert(in, vxcmsRGB, 0), Bytes());
  EXPECT_EQ(Convert(in, vxcmsRGB, -5), Bytes());
  VXConvertColorRow(nullptr, vxcmsRGB, nullptr, vxcmsBGR, 10, nullptr);  // no crash
}

// ---- colour management ------------------------------------------------------------------------------

Bytes SaveProfile(cmsHPROFILE p) {
  cmsUInt32Number n = 0;
  cmsSaveProfileToMem(p, nullptr, &n);
  Bytes v(n);
  cmsSaveProfileToMem(p, v.data(), &n);
  cmsCloseProfile(p);
  return v;
}

// A grey profile with a linear tone curve: grey g stands for luminance g / 255.
Bytes LinearGreyProfile() {
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), linear);
  cmsFreeToneCurve(linear);
  return SaveProfile(p);
}

// The sRGB profile that Hewlett-Packard and Microsoft published, as the corpus's PNG carries it.
Bytes HPSRGBProfile() {
  const Bytes png = vx::test::ReadFileBytes(std::string(vx::test::CorpusDir()) + "/pillow/icc_profile.png");
  const auto at = std::search(png.begin(), png.end(), std::begin("iCCP"), std::end("iCCP") - 1);
  if (at == png.end() || at - png.begin() < 4) return {};
  const size_t pos = static_cast<size_t>(at - png.begin());
  const uint32_t len = uint32_t(png[pos - 4]) << 24 | uint32_t(png[pos - 3]) << 16 | uint32_t(png[pos - 2]) << 8 | png[pos - 1];
  const uint8_t* chunk = png.data() + pos + 4;
  const size_t name = std::strlen(reinterpret_cast<const char*>(chunk));
  Bytes icc(1 << 16);
  uLongf out = icc.size();
  if (uncompress(icc.data(), &out, chunk + name + 2, len - name - 2) != Z_OK) return {};
  icc.resize(out);
  return icc;
}

class CMSScope {
public:
  explicit CMSScope(bool on) : fCMS(&TSettings::EnableCMS, &TSettings::SetEnableCMS, on) {}

private:
  SettingScope<bool> fCMS;
};

// L = 0.502 linear is 1.055 x 0.502^(1/2.4) - 0.055 = 0.7367 in sRGB: 188.
TEST(ConvertColorCMS, RowsGoThroughTheFileProfile) {
  CMSScope cms(true);
  TIOParams params;
  const Bytes icc = LinearGreyProfile();
  ASSERT_TRUE(params.InputICCProfile()->LoadFromBuffer(icc.data(), icc.size()));
  const Bytes bgr = Convert({128, 0, 255}, vxcmsGray8, 3, vxcmsBGR, &params);
  EXPECT_LE(MaxDiff(bgr, BGR({188, 188, 188, 0, 0, 0, 255, 255, 255})), 1);
  // The transform stays in the profile for the next rows.
  EXPECT_TRUE(params.InputICCProfile()->HasTransform());
  const auto kept = params.InputICCProfile()->Transform();
  EXPECT_EQ(Convert({128}, vxcmsGray8, 1, vxcmsBGR, &params), Bytes(bgr.begin(), bgr.begin() + 3));
  EXPECT_EQ(params.InputICCProfile()->Transform(), kept);
  // Released by the reader at the end: the profile counts as applied, later rows use the formula.
  EXPECT_FALSE(params.InputICCProfile()->IsApplied());
  EXPECT_TRUE(params.InputICCProfile()->FreeTransform());
  EXPECT_TRUE(params.InputICCProfile()->IsApplied());
  EXPECT_FALSE(params.InputICCProfile()->FreeTransform());
  EXPECT_EQ(Convert({128}, vxcmsGray8, 1, vxcmsBGR, &params), BGR({128, 128, 128}));
}

TEST(ConvertColorCMS, FormulasWhenColourManagementDoesNotApply) {
  const Bytes icc = LinearGreyProfile();
  const Bytes formula = BGR({128, 128, 128});
  {
    SCOPED_TRACE("EnableCMS off, the file has a profile");
    CMSScope cms(false);
    TIOParams params;
    params.InputICCProfile()->LoadFromBuffer(icc.data(), icc.size());
    EXPECT_EQ(Convert({128}, vxcmsGray8, 1, vxcmsBGR, &params), formula);
    EXPECT_FALSE(params.InputICCProfile()->HasTransform());
  }
  CMSScope cms(true);
  {
    SCOPED_TRACE("no parameters");
    EXPECT_EQ(Convert({128}, vxcmsGray8, 1), formula);
  }
  {
    SCOPED_TRACE("no profile");
    TIOParams params;
    EXPECT_EQ(Convert({128}, vxcmsGray8, 1, vxcmsBGR, &params), formula);
  }
  {
    SCOPED_TRACE("a grey profile for RGB rows: the engine cannot, and is not asked again");
    TIOParams params;
    params.InputICCProfile()->LoadFromBuffer(icc.data(), icc.size());
    EXPECT_EQ(Convert({1, 2, 3}, vxcmsRGB, 1, vxcmsBGR, &params), (Bytes{3, 2, 1}));
    EXPECT_FALSE(params.InputICCProfile()->HasTransform());
    const auto failed = params.InputICCProfile()->Transform();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(Convert({1, 2, 3}, vxcmsRGB, 1, vxcmsBGR, &params), (Bytes{3, 2, 1}));
    EXPECT_EQ(params.InputICCProfile()->Transform(), failed);
    EXPECT_FALSE(params.InputICCProfile()->FreeTransform());
    EXPECT_FALSE(params.InputICCProfile()->IsApplied());
  }
  {
    SCOPED_TRACE("profile bytes that are no profile");
    TIOParams params;
    Bytes junk(200, 0x41);
    std::memcpy(junk.data() + 36, "acsp", 4);
    junk[0] = 0, junk[1] = 0, junk[2] = 0, junk[3] = 200;
    ASSERT_TRUE(params.InputICCProfile()->LoadFromBuffer(junk.data(), junk.size()));  // passes the header test
    EXPECT_EQ(Convert({128}, vxcmsGray8, 1, vxcmsBGR, &params), formula);
  }
  {
    SCOPED_TRACE("output profile invalid");
    TIOParams params;
    params.InputICCProfile()->LoadFromBuffer(icc.data(), icc.size());
    params.OutputICCProfile()->Clear();
    EXPECT_EQ(Convert({128}, vxcmsGray8, 1, vxcmsBGR, &params), formula);
  }
}

TEST(ConvertColorCMS, DefaultProfileStandsInForAMissingOne) {
  CMSScope cms(true);
  const Bytes icc = LinearGreyProfile();
  TIOParams params;
  params.DefaultICCProfile()->LoadFromBuffer(icc.data(), icc.size());
  EXPECT_LE(MaxDiff(Convert({128}, vxcmsGray8, 1, vxcmsBGR, &params), BGR({188, 188, 188})), 1);
  EXPECT_TRUE(params.DefaultICCProfile()->HasTransform());
  // A valid input profile of its own wins.
  TIOParams own;
  own.DefaultICCProfile()->LoadFromBuffer(icc.data(), icc.size());
  own.InputICCProfile()->LoadSRGB();
  EXPECT_EQ(Convert({128}, vxcmsGray8, 1, vxcmsBGR, &own), BGR({128, 128, 128}));  // sRGB is no grey profile
  EXPECT_FALSE(own.DefaultICCProfile()->HasTransform());
}

TEST(ConvertColorCMS, BuiltInCMYKProfileAsTheFileProfile) {
  CMSScope cms(true);
  SettingScope<bool> profile(&TSettings::UseCMYKProfile, &TSettings::SetUseCMYKProfile, true);
  const std::vector<uint8_t>& icc = VXBuiltInCMYKProfile();
  ASSERT_FALSE(icc.empty());
  TIOParams params;
  ASSERT_TRUE(params.InputICCProfile()->LoadFromBuffer(icc.data(), icc.size()));
  Bytes cmyk;
  for (int i = 0; i < 300; ++i)
    cmyk.insert(cmyk.end(), {uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 31), uint8_t(128 + i / 3)});
  const Bytes managed = Convert(cmyk, vxcmsCMYK, 300, vxcmsBGR, &params);
  ASSERT_TRUE(params.InputICCProfile()->HasTransform());
  // The same profile as the 16-bit CMYK conversion of the pixel formats: within rounding.
  std::vector<TCMYK> px(300);
  std::vector<TRGB> ref(300);
  std::memcpy(px.data(), cmyk.data(), cmyk.size());
  ASSERT_TRUE(VXCMSCMYKToRGB(px.data(), ref.data(), 300));
  Bytes refBytes(900);
  std::memcpy(refBytes.data(), ref.data(), refBytes.size());
  EXPECT_LE(MaxDiff(managed, refBytes), 3);
}

TEST(ConvertColorCMS, RealSRGBProfileOfTheCorpus) {
  const Bytes icc = HPSRGBProfile();
  if (icc.empty()) GTEST_SKIP() << "corpus not present: " << vx::test::CorpusDir();
  CMSScope cms(true);
  Bytes rgb;
  for (int i = 0; i < 256; ++i) rgb.insert(rgb.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 5)});
  struct Case {
    const char* name;
    int space;
    Bytes in;
  };
  Bytes ycc;
  for (int i = 0; i < 256; ++i) ycc.insert(ycc.end(), {uint8_t(i), uint8_t(128 + (i % 40) - 20), uint8_t(100 + i % 50)});
  const Case cases[] = {{"RGB", vxcmsRGB, rgb}, {"BGR", vxcmsBGR, rgb}, {"YCbCr", vxcmsYCBCR, ycc}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TIOParams params;
    ASSERT_TRUE(params.InputICCProfile()->LoadFromBuffer(icc.data(), icc.size()));
    // sRGB into sRGB: the formula's result within the engine's rounding.
    const Bytes managed = Convert(c.in, c.space, 256, vxcmsBGR, &params);
    EXPECT_TRUE(params.InputICCProfile()->HasTransform());
    EXPECT_LE(MaxDiff(managed, Convert(c.in, c.space, 256)), 2);
  }
}

TEST(ConvertColorCMS, LabRowsThroughALabProfile) {
  CMSScope cms(true);
  const Bytes icc = SaveProfile(cmsCreateLab4Profile(nullptr));
  TIOParams params;
  ASSERT_TRUE(params.InputICCProfile()->LoadFromBuffer(icc.data(), icc.size()));
  Bytes row = Lab(255, 0, 0);
  for (const Bytes& px : {Lab(140, 60, 0), Lab(140, -60, 0), Lab(140, 0, 60), Lab(140, 0, -60)})
    row.insert(row.end(), px.begin(), px.end());
  const Bytes bgr = Convert(row, vxcmsCIELab, 5, vxcmsBGR, &params);
  ASSERT_TRUE(params.InputICCProfile()->HasTransform());
  EXPECT_GE(std::min({bgr[0], bgr[1], bgr[2]}), 250);  // white
  EXPECT_GT(bgr[5], bgr[4] + 50);   // a > 0: red above green
  EXPECT_GT(bgr[7], bgr[8] + 50);   // a < 0: green above red
  EXPECT_GT(bgr[11], bgr[9] + 50);  // b > 0: red above blue (yellowish)
  EXPECT_GT(bgr[12], bgr[14]);      // b < 0: blue above red
}

TEST(ConvertColorCMS, WorkerThreadsShareProfilesAndTransforms) {
  CMSScope cms(true);
  const Bytes icc = LinearGreyProfile();
  Bytes row(2000);
  for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i * 7);
  TIOParams single;
  single.InputICCProfile()->LoadFromBuffer(icc.data(), icc.size());
  const Bytes expected = Convert(row, vxcmsGray8, 2000, vxcmsBGR, &single);
  // Each load its own parameters (as asynchronous loads have), plus one record all threads share.
  constexpr int kThreads = 4;
  TIOParams shared;
  shared.InputICCProfile()->LoadFromBuffer(icc.data(), icc.size());
  std::array<TIOParams, kThreads> own;
  for (TIOParams& p : own) p.InputICCProfile()->LoadFromBuffer(icc.data(), icc.size());
  std::array<int, kThreads> wrong{};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      Bytes out(row.size() * 3);
      for (int i = 0; i < 50; ++i) {
        TIOParams* p = i % 2 ? &shared : &own[size_t(t)];
        VXGlobalSettings().ConvertColorFunction()(row.data(), vxcmsGray8, out.data(), vxcmsBGR, 2000, p);
        if (out != expected) ++wrong[size_t(t)];
      }
    });
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t;
  EXPECT_TRUE(shared.InputICCProfile()->HasTransform());
}

}  // namespace
