// Colour adjustments of the processing component: the numeric cases of each mapping, the sound
// behaviour at the edges (offsets that would wrap, infinite amounts, hue offsets of any size),
// the fourth byte of vx32RGB, selections, undo captions and codes, progress.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/math.h"
#include "bitmap/mask.h"
#include "proc/auto_equalize.h"
#include "proc/color_rows.h"
#include "proc/vantrix_proc.h"
#include "proc_op_rig.h"
#include "proc_test_util.h"
#include "proc_test_view.h"

using namespace vx;
using vx::test::TTestProcView;

namespace {

// A one-row vx24RGB image of the given colours.
std::unique_ptr<TVXBitmap> Row(const std::vector<TRGB>& px) {
  // Pixel i of the list goes to column i of the single row.
  auto b = std::make_unique<TVXBitmap>(static_cast<int>(px.size()), 1, vx24RGB);
  for (size_t i = 0; i < px.size(); ++i) b->SetPixels_vx24RGB(static_cast<int>(i), 0, px[i]);
  return b;
}

TRGB At(TVXBitmap& b, int x, int y = 0) { return b.Pixels_vx24RGB(x, y); }

// Builds a one-row image of the colours, runs the operation through a component made from it and
// reads the row back.
std::vector<TRGB> Apply(const std::vector<TRGB>& px, const std::function<void(TVantrixProc&)>& op) {
  auto b = Row(px);
  auto p = TVantrixProc::CreateFromBitmap(b.get());
  op(*p);
  std::vector<TRGB> out;
  for (int x = 0; x < b->Width(); ++x) out.push_back(At(*b, x));
  return out;
}

constexpr TRGB C(uint8_t r, uint8_t g, uint8_t b) { return CreateRGB(r, g, b); }

}  // namespace

namespace vx {
// Declared in vx so gtest finds it by argument-dependent lookup and prints failing TRGB values as
// (r,g,b).
void PrintTo(const TRGB& c, std::ostream* os) { *os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")"; }
}  // namespace vx

// ---- the mappings' numeric cases -----------------------------------------------------------

struct TColorCase {
  const char* name;
  std::vector<TRGB> in;
  std::function<void(TVantrixProc&)> op;
  std::vector<TRGB> out;
};

// Prints only the case name in failure messages.
void PrintTo(const TColorCase& c, std::ostream* os) { *os << c.name; }

class ProcColorCases : public testing::TestWithParam<TColorCase> {};

TEST_P(ProcColorCases, GiveTheExpectedColours) {
  const TColorCase& c = GetParam();
  EXPECT_EQ(Apply(c.in, c.op), c.out);
}

// kMixV serves as both input and expected output in the cases where the operation must change
// nothing.
const TRGB kMix[] = {C(10, 200, 30), C(250, 5, 128), C(77, 77, 77)};
const std::vector<TRGB> kMixV(std::begin(kMix), std::end(kMix));

// In ThresholdDownThenUp the red byte 10 equals its lower limit 10 and becomes 1, green 100 lies
// within 50..150 and stays, and blue 200 is above 150 and becomes 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcColorCases,
    testing::Values(
        TColorCase{"IntensityClampsEachChannel", {C(0, 100, 255), C(200, 7, 1)},
                   [](TVantrixProc& p) { p.IntensityRGBAll(300, 0, -300); }, {C(255, 100, 0), C(255, 7, 0)}},
        // 255 + INT32_MAX would wrap in 32 bits.
        TColorCase{"IntensityHugeOffsetsDoNotWrap", {C(255, 1, 0)},
                   [](TVantrixProc& p) {
                     // Red 255 stays 255, green 1 with the most negative offset becomes 0 rather
                     // than wrapping, and blue 0 is unchanged.
                     p.IntensityRGBAll(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), 0);
                   },
                   {C(255, 0, 0)}},
        TColorCase{"ContrastZeroChangesNothing", kMixV, [](TVantrixProc& p) { p.Contrast(0); }, kMixV},
        // Means 110 / 20 / 200: k = 2 doubles each distance from the mean.
        TColorCase{"ContrastTenDoublesDistances", {C(100, 10, 190), C(110, 20, 200), C(120, 30, 210)},
                   [](TVantrixProc& p) { p.Contrast(10); }, {C(90, 0, 180), C(110, 20, 200), C(130, 40, 220)}},
        TColorCase{"ContrastMinus100GivesTheMean", {C(100, 10, 190), C(110, 20, 200), C(120, 30, 210)},
                   [](TVantrixProc& p) { p.Contrast(-100); }, {C(110, 20, 200), C(110, 20, 200), C(110, 20, 200)}},
        TColorCase{"ContrastInfinitySaturates", {C(100, 10, 190), C(110, 20, 200), C(120, 30, 210)},
                   [](TVantrixProc& p) { p.Contrast(std::numeric_limits<double>::infinity()); },
                   {C(0, 0, 0), C(110, 20, 200), C(255, 255, 255)}},
        TColorCase{"ContrastMinusInfinitySaturatesReversed", {C(100, 10, 190), C(110, 20, 200), C(120, 30, 210)},
                   [](TVantrixProc& p) { p.Contrast(-std::numeric_limits<double>::infinity()); },
                   {C(255, 255, 255), C(110, 20, 200), C(0, 0, 0)}},
        TColorCase{"ContrastNaNSaturates", {C(100, 10, 190), C(110, 20, 200), C(120, 30, 210)},
                   [](TVantrixProc& p) { p.Contrast(std::nan("")); }, {C(0, 0, 0), C(110, 20, 200), C(255, 255, 255)}},
        TColorCase{"HSVZeroPassesThe99Scale", {C(1, 1, 1), C(255, 0, 0)}, [](TVantrixProc& p) { p.HSVvar(0, 0, 0); },
                   {C(0, 0, 0), C(255, 0, 0)}},
        // Grey stays grey (through the 0..99 scale: 200 -> 78 -> 201).
        TColorCase{"HSVSaturationKeepsGrey", {C(77, 77, 77), C(200, 200, 200)},
                   [](TVantrixProc& p) { p.HSVvar(0, 50, 0); }, {C(77, 77, 77), C(201, 201, 201)}},
        // Red shifted by 120 degrees is green; by 240 blue.
        TColorCase{"HSVHueTurnsRedToGreen", {C(255, 0, 0)}, [](TVantrixProc& p) { p.HSVvar(120, 0, 0); },
                   {C(0, 255, 0)}},
        TColorCase{"HSVValueOffsetClamps", {C(255, 0, 0), C(20, 20, 20)}, [](TVantrixProc& p) { p.HSVvar(0, 0, -1000); },
                   {C(0, 0, 0), C(0, 0, 0)}},
        TColorCase{"HSLSaturationKeepsGrey", {C(77, 77, 77), C(200, 200, 200)},
                   [](TVantrixProc& p) { p.HSLvar(0, 50, 0); }, {C(77, 77, 77), C(200, 200, 200)}},
        TColorCase{"HSLHueTurnsRedToBlue", {C(255, 0, 0)}, [](TVantrixProc& p) { p.HSLvar(240, 0, 0); },
                   {C(0, 0, 255)}},
        TColorCase{"HSLLightnessToWhite", {C(255, 0, 0), C(3, 90, 7)}, [](TVantrixProc& p) { p.HSLvar(0, 0, 100); },
                   {C(255, 255, 255), C(255, 255, 255)}},
        TColorCase{"ThresholdFullRangeChangesNothing", kMixV,
                   [](TVantrixProc& p) { p.Threshold(C(0, 0, 0), C(255, 255, 255), C(9, 9, 9), C(1, 1, 1)); }, kMixV},
        // Down first, then up on the replaced value.
        TColorCase{"ThresholdDownThenUp", {C(10, 100, 200)},
                   [](TVantrixProc& p) { p.Threshold(C(10, 50, 50), C(250, 150, 150), C(1, 2, 3), C(4, 5, 6)); },
                   {C(1, 100, 6)}},
        TColorCase{"Threshold2ZeroAnd255IsTheIdentity", {C(0, 1, 2), C(128, 254, 255)},
                   [](TVantrixProc& p) { p.Threshold2(0, 255, true, true, true); }, {C(0, 1, 2), C(128, 254, 255)}},
        TColorCase{"Threshold2BothZero", {C(0, 1, 254), C(255, 128, 0)},
                   [](TVantrixProc& p) { p.Threshold2(0, 0, true, true, true); }, {C(0, 0, 0), C(1, 0, 0)}},
        // 255 / 1000 as k2 would give 1000 (low byte 232): clamped to 255.
        TColorCase{"Threshold2ClampsInsteadOfWrapping", {C(200, 200, 200)},
                   [](TVantrixProc& p) { p.Threshold2(0, 1000, true, false, true); }, {C(255, 200, 255)}},
        TColorCase{"HistEqualizeFullRangeChangesNothing", kMixV,
                   [](TVantrixProc& p) { p.HistEqualize(C(0, 0, 0), C(255, 255, 255)); }, kMixV},
        TColorCase{"HistEqualizeEqualLimitsChangeNothing", kMixV,
                   [](TVantrixProc& p) { p.HistEqualize(C(1, 40, 1), C(0, 40, 1)); }, kMixV},
        // Lo 100: 100 -> 0, 255 stays 255; Hi 128 then doubles.
        TColorCase{"HistEqualizeStretches", {C(100, 64, 255)},
                   [](TVantrixProc& p) { p.HistEqualize(C(100, 0, 0), C(255, 128, 255)); }, {C(0, 128, 255)}},
        TColorCase{"GammaOneChangesNothing", kMixV,
                   [](TVantrixProc& p) { p.GammaCorrect(1.0, TVXChannels{vxcRed, vxcGreen, vxcBlue}); }, kMixV},
        // (64/255)^(1/2) x 255 = 127.75 -> 128; green is not chosen.
        TColorCase{"GammaOnlyTheChosenChannels", {C(64, 64, 64)},
                   [](TVantrixProc& p) { p.GammaCorrect(2.0, TVXChannels{vxcRed, vxcBlue}); }, {C(128, 64, 128)}}),
    [](const testing::TestParamInfo<TColorCase>& i) { return std::string(i.param.name); });

// ---- hue offsets of any size wrap fully ------------------------------------------------------

TEST(ProcColor, HueOffsetsWrapFully) {
  // Pure red plus three mixed colours, so every hue sector is reached.
  const std::vector<TRGB> px = {C(255, 0, 0), C(30, 200, 90), C(12, 34, 250), C(250, 240, 3)};
  for (int o : {0, 50, 200, 359}) {
    for (int k : {-3, -2, -1, 1, 2, 7}) {
      // For o = 50 and k = -3, big is 50 - 1080 = -1030, which must act like 50.
      const int big = o + 360 * k;
      EXPECT_EQ(Apply(px, [&](TVantrixProc& p) { p.HSVvar(big, 0, 0); }), Apply(px, [&](TVantrixProc& p) { p.HSVvar(o, 0, 0); }))
          << "HSV " << big;
      EXPECT_EQ(Apply(px, [&](TVantrixProc& p) { p.HSLvar(big, 0, 0); }), Apply(px, [&](TVantrixProc& p) { p.HSLvar(o, 0, 0); }))
          << "HSL " << big;
    }
  }
  // The extremes of the offset's type.
  for (int32_t o : {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
    // Reduces the offset into 0..359 in 64 bits: INT32_MAX gives 127 and INT32_MIN gives -128 +
    // 360 = 232.
    const int same = static_cast<int>(((int64_t{o} % 360) + 360) % 360);
    EXPECT_EQ(Apply(px, [&](TVantrixProc& p) { p.HSVvar(o, 0, 0); }), Apply(px, [&](TVantrixProc& p) { p.HSVvar(same, 0, 0); }));
  }
  // 360 leaves the hue as it is.
  EXPECT_EQ(Apply(px, [](TVantrixProc& p) { p.HSVvar(360, 0, 0); }), Apply(px, [](TVantrixProc& p) { p.HSVvar(0, 0, 0); }));
}

// ---- gamma -----------------------------------------------------------------------------------

TEST(ProcColor, GammaWithoutAGammaChangesAndRecordsNothing) {
  // A gamma of zero, a negative one or NaN must leave the image as it was and record no undo
  // entry.
  for (double g : {0.0, -1.5, std::nan("")}) {
    vx::test::TOpRig rig(5, 4, 3);
    rig->GammaCorrect(g, TVXChannels{vxcRed, vxcGreen, vxcBlue});
    EXPECT_TRUE(rig.Untouched()) << g;
  }
}

TEST(ProcColor, Gamma48BitUsesTheWordTable) {
  TVXBitmap b(2, 1, vx48RGB);
  b.SetPixels_vx48RGB(0, 0, TRGB48{16384, 16384, 65535});
  b.SetPixels_vx48RGB(1, 0, TRGB48{0, 1000, 30000});
  auto p = TVantrixProc::CreateFromBitmap(&b);
  // Only red and blue are corrected: green 16384 stays, and 0 and 65535 map to themselves.
  p->GammaCorrect(2.0, TVXChannels{vxcRed, vxcBlue});
  ASSERT_EQ(b.PixelFormat(), vx48RGB);
  // Round(sqrt(16384 / 65535) x 65535) = 32767.75 -> 32768.
  EXPECT_EQ(b.Pixels_vx48RGB(0, 0), (TRGB48{32768, 16384, 65535}));
  // Blue 30000 must be the rounded value of the same square-root formula.
  EXPECT_EQ(b.Pixels_vx48RGB(1, 0), (TRGB48{0, 1000, static_cast<uint16_t>(Round(std::sqrt(30000 / 65535.0) * 65535))}));
}

// ---- vx32RGB keeps its fourth byte; other formats go through the gate -----------------------

TEST(ProcColor, FourthByteOfVx32RGBIsNeverTouched) {
  // Index 1 is Contrast, which the loop below treats differently.
  const std::vector<std::function<void(TVantrixProc&)>> ops = {
      [](TVantrixProc& p) { p.IntensityRGBAll(40, -40, 9); },
      [](TVantrixProc& p) { p.Contrast(30); },
      [](TVantrixProc& p) { p.HSVvar(77, 10, 5); },
      [](TVantrixProc& p) { p.HSLvar(-77, 10, 5); },
      [](TVantrixProc& p) { p.GammaCorrect(0.4, TVXChannels{vxcRed, vxcGreen, vxcBlue}); },
      [](TVantrixProc& p) { p.Threshold(C(50, 50, 50), C(200, 200, 200), C(0, 0, 0), C(255, 255, 255)); },
      [](TVantrixProc& p) { p.HistEqualize(C(30, 30, 30), C(200, 200, 200)); },
  };
  for (size_t i = 0; i < ops.size(); ++i) {
    TVXBitmap b(31, 3, vx32RGB), orig;
    vx::test::FillRandomRows(b, static_cast<uint32_t>(i));
    // orig keeps the starting pixels, fourth bytes included.
    orig.AssignEx(&b, false);
    auto p = TVantrixProc::CreateFromBitmap(&b);
    ops[i](*p);
    ASSERT_EQ(b.PixelFormat(), vx32RGB) << i;
    bool changed = false;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 31; ++x) {
        const TRGBA a = b.Pixels_vx32RGB(x, y), o = orig.Pixels_vx32RGB(x, y);
        // The fourth byte of every pixel must come out as it went in.
        ASSERT_EQ(a.a, o.a) << i;
        changed |= a != o;
        // The same as the colour run through the 24-bit path.
        auto one = Row({TRGB{o.b, o.g, o.r}});
        auto q = TVantrixProc::CreateFromBitmap(one.get());
        // Contrast depends on the whole image's mean: checked through the tables instead.
        if (i == 1) continue;
        ops[i](*q);
        EXPECT_EQ((TRGB{a.b, a.g, a.r}), At(*one, 0)) << i;
      }
    // At least one pixel changed, so the fourth-byte checks did not pass on an unchanged image.
    EXPECT_TRUE(changed) << i;
  }
}

TEST(ProcColor, GreyImagesAreConvertedByTheGate) {
  TVXBitmap b(4, 2, vx8g);
  b.Fill(100);
  auto p = TVantrixProc::CreateFromBitmap(&b);
  p->IntensityRGBAll(10, 20, 30);
  ASSERT_EQ(b.PixelFormat(), vx24RGB);
  // Grey 100 becomes (100, 100, 100) in vx24RGB and the offsets give (110, 120, 130).
  EXPECT_EQ(At(b, 3, 1), C(110, 120, 130));
  // Without automatic conversion nothing happens.
  TVXBitmap g(4, 2, vx8g);
  g.Fill(100);
  auto q = TVantrixProc::CreateFromBitmap(&g);
  q->SetAutoConvertFormat(false);
  q->IntensityRGBAll(10, 20, 30);
  EXPECT_EQ(g.PixelFormat(), vx8g);
  EXPECT_EQ(g.Pixels_vx8(0, 0), 100);
}

// ---- automatic equalisation -----------------------------------------------------------------

TEST(ProcColor, AutoEqualizeLeavesASingleColourUnchanged) {
  auto b = vx::test::Filled(9, 7, 0);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) b->SetPixels_vx24RGB(x, y, C(90, 140, 30));
  auto p = TVantrixProc::CreateFromBitmap(b.get());
  // With one colour there is nothing to spread, so every pixel must stay (90, 140, 30).
  p->HistAutoEqualize();
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) ASSERT_EQ(At(*b, x, y), C(90, 140, 30));
}

TEST(ProcColor, AutoEqualizeSpansSpreadTheHistogram) {
  // Two equally frequent levels: the first spans 0..128, the second 128..255.
  std::array<int64_t, 256> h{};
  h[10] = 50;
  h[200] = 50;
  // The second argument is the total count, 50 + 50 here; level 10 gets the lower half of the
  // range and level 200 the upper, sharing 127.
  const TVXEqualizeSpans s = VXEqualizeSpans(h, 100);
  EXPECT_EQ(s.Lo[10], 0);
  EXPECT_EQ(s.Hi[10], 127);
  EXPECT_EQ(s.Lo[200], 127);
  EXPECT_EQ(s.Hi[200], 255);
  EXPECT_EQ(s.Lo[0], 0);
  // The ends of the range stay at 0 and 255.
  EXPECT_EQ(s.Hi[255], 255);
}

// The neighbourhood rule on a small image, checked against a direct reading of the rule; and the
// same result from a file-backed bitmap.
TEST(ProcColor, AutoEqualizeFollowsTheNeighbourhoodRule) {
  auto src = vx::test::RandomRGB(13, 6, 21);
  // Some flat patches so every branch of the rule is taken.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) src->SetPixels_vx24RGB(x, y, C(200, 200, 200));
  TVXBitmap mem, file;
  mem.AssignEx(src.get(), false);
  // The second copy is forced into file storage before the pixels are assigned.
  file.SetMinFileSize(0);
  file.SetLocation(vxFile);
  file.AssignEx(src.get(), false);
  ASSERT_EQ(file.Location(), vxFile);

  // The histogram is built from the same grey weights the component reads from the settings.
  const TVXGreyWeights w = VXSettingsGreyWeights();
  std::array<int64_t, 256> hist{};
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 13; ++x) {
      const TRGB c = At(*src, x, y);
      ++hist[w.Grey(c.r, c.g, c.b)];
    }
  // 13 x 6 = 78 is the pixel count of the image.
  const TVXEqualizeSpans s = VXEqualizeSpans(hist, 13.0 * 6);
  auto p = TVantrixProc::CreateFromBitmap(&mem);
  p->HistAutoEqualize();
  auto q = TVantrixProc::CreateFromBitmap(&file);
  q->HistAutoEqualize();
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 13; ++x) {
      int sr = 0, sg = 0, sb = 0;
      // A 3 x 3 neighbourhood with coordinates held at the edges, so it always has nine samples;
      // at x = 0 the columns are 0, 0 and 1.
      for (int yy : {std::max(y - 1, 0), y, std::min(y + 1, 5)})
        for (int xx : {std::max(x - 1, 0), x, std::min(x + 1, 12)}) {
          const TRGB c = At(*src, xx, yy);
          sr += c.r, sg += c.g, sb += c.b;
        }
      // m is the truncated mean of the nine samples; px is the pixel itself.
      const TRGB m = C(uint8_t(sr / 9), uint8_t(sg / 9), uint8_t(sb / 9)), px = At(*src, x, y);
      const uint8_t g = w.Grey(px.r, px.g, px.b), V = w.Grey(m.r, m.g, m.b);
      TRGB want;
      // If the pixel's grey level has a one-value span, or the neighbourhood's grey lies below it,
      // each channel goes through Lo; above it, through Hi; inside it, the pixel becomes the
      // neighbourhood mean.
      if (s.Lo[g] == s.Hi[g] || V < s.Lo[g]) want = C(s.Lo[px.r], s.Lo[px.g], s.Lo[px.b]);
      else if (V > s.Hi[g]) want = C(s.Hi[px.r], s.Hi[px.g], s.Hi[px.b]);
      else want = m;
      ASSERT_EQ(At(mem, x, y), want) << x << "," << y;
      // The file-backed image must give the same result as the one in memory.
      ASSERT_EQ(At(file, x, y), want) << x << "," << y;
    }
}

// ---- frame: selection, undo, progress ------------------------------------------------------

struct TFrameCase {
  const char* name;
  std::function<void(TVantrixProc&)> op;
  const char* caption;
  int code;
};

void PrintTo(const TFrameCase& c, std::ostream* os) { *os << c.name; }

class ProcColorFrame : public testing::TestWithParam<TFrameCase> {};

TEST_P(ProcColorFrame, UndoEntryAndProgress) {
  vx::test::TOpRig rig(20, 9, 8);
  // Runs the operation through the rig's component.
  GetParam().op(*rig.Proc);
  ASSERT_EQ(rig->UndoCount(), 1);
  TVXUndoStoreInfo info;
  ASSERT_TRUE(rig->GetUndoInfo(0, info));
  EXPECT_EQ(info.Caption, GetParam().caption);
  EXPECT_EQ(info.Operation, GetParam().code);
  ASSERT_FALSE(rig.Progress.empty());
  // No report may exceed 100, and the last one must be exactly 100.
  for (int r : rig.Progress) EXPECT_LE(r, 100);
  EXPECT_EQ(rig.Progress.back(), 100);
  // The operation must change the image, and one Undo must bring it back.
  EXPECT_FALSE(rig.Unchanged());
  rig->Undo();
  EXPECT_TRUE(rig.Unchanged());
}

// Threshold and Threshold2 share the caption "Threshold" but record different codes, 94 and 95.
INSTANTIATE_TEST_SUITE_P(
    Ops, ProcColorFrame,
    testing::Values(TFrameCase{"IntensityRGBAll", [](TVantrixProc& p) { p.IntensityRGBAll(5, 5, 5); }, "Adjust RGB", 57},
                    TFrameCase{"Contrast", [](TVantrixProc& p) { p.Contrast(20); }, "Contrast", 23},
                    TFrameCase{"HSVvar", [](TVantrixProc& p) { p.HSVvar(30, 0, 0); }, "Adjust HSV", 55},
                    TFrameCase{"HSLvar", [](TVantrixProc& p) { p.HSLvar(30, 0, 0); }, "Adjust HSL", 54},
                    TFrameCase{"GammaCorrect",
                               [](TVantrixProc& p) { p.GammaCorrect(1.8, TVXChannels{vxcRed, vxcGreen, vxcBlue}); },
                               "Gamma correction", 51},
                    TFrameCase{"Threshold",
                               [](TVantrixProc& p) { p.Threshold(C(100, 100, 100), C(200, 200, 200), C(0, 0, 0), C(255, 255, 255)); },
                               "Threshold", 94},
                    TFrameCase{"Threshold2", [](TVantrixProc& p) { p.Threshold2(50, 200, true, true, true); }, "Threshold", 95},
                    TFrameCase{"HistEqualize", [](TVantrixProc& p) { p.HistEqualize(C(20, 20, 20), C(220, 220, 220)); },
                               "Equalization", 53},
                    TFrameCase{"HistAutoEqualize", [](TVantrixProc& p) { p.HistAutoEqualize(); }, "Auto-Equalization", 52}),
    [](const testing::TestParamInfo<TFrameCase>& i) { return std::string(i.param.name); });

// With the view's mask selecting some pixels, only those change (also with the one-row region
// that would report 200 %).
TEST_P(ProcColorFrame, MaskSelectionChangesOnlySelectedPixels) {
  TTestProcView view;
  TVXBitmap& b = view.AddLayer(12, 6, vx24RGB);
  vx::test::FillRandomRows(b, 17);
  TVXBitmap orig;
  orig.AssignEx(&b, false);
  view.HasSelection = true;
  view.Mask.AllocateBits(12, 6, 1);
  // Selects the rectangle from (3, 2) to (8, 4), both corners included, then clears pixel (5, 3)
  // inside it.
  view.Mask.SetRectangle(3, 2, 8, 4, 1);
  view.Mask.SetPixel(5, 3, 0);
  TVantrixProc p(&view);
  p.SetAttachedVantrix(&view);
  GetParam().op(p);
  bool changed = false;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 12; ++x) {
      // The same selection written as a plain test, with the cleared pixel left out.
      const bool in = x >= 3 && x <= 8 && y >= 2 && y <= 4 && !(x == 5 && y == 3);
      if (!in) ASSERT_EQ(At(b, x, y), At(orig, x, y)) << x << "," << y;
      else changed |= At(b, x, y) != At(orig, x, y);
    }
  // At least one selected pixel changed, so the unchanged outside pixels are not from an operation
  // that did nothing.
  EXPECT_TRUE(changed);
  // Working on a selection still records one undo entry.
  EXPECT_EQ(p.UndoCount(), 1);
}

// The colour cache of large images gives what the direct conversion gives, grey pixels included.
TEST(ProcColor, HSVCacheMatchesTheDirectShift) {
  auto a = vx::test::RandomRGB(300, 40, 31);
  // Row 3 gets grey pixels every seventh column.
  for (int x = 0; x < 300; x += 7) a->SetPixels_vx24RGB(x, 3, C(uint8_t(x), uint8_t(x), uint8_t(x)));
  // The offset -725 wraps by two full turns to -5.
  for (const std::array<int32_t, 3>& o : {std::array<int32_t, 3>{0, 30, -10}, {200, -50, 20}, {-725, 0, 0}}) {
    // The last argument chooses the colour cache.
    const TVXHSVShift direct(o[0], o[1], o[2], false), cached(o[0], o[1], o[2], true);
    for (int y = 0; y < 40; ++y) {
      std::vector<uint8_t> r1(900), r2(900);
      std::memcpy(r1.data(), a->ScanLine(y), 900);
      r2 = r1;
      // Each row is shifted over columns 0 to 300 at 3 bytes per pixel, directly and through the
      // cache.
      direct.Row(r1.data(), 0, 300, 3);
      cached.Row(r2.data(), 0, 300, 3);
      ASSERT_EQ(r1, r2) << y;
      // Again: now every colour comes from the cache.
      std::memcpy(r2.data(), a->ScanLine(y), 900);
      cached.Row(r2.data(), 0, 300, 3);
      ASSERT_EQ(r1, r2) << y;
    }
  }
}

// The saturating row adder gives what the tables give, for every offset size and both pixel
// sizes, over rows long enough for its 48-byte stretches and their tails.
TEST(ProcColor, SaturatingAdderMatchesTheTables) {
  auto a = vx::test::RandomRGB(101, 1, 41);
  std::vector<uint8_t> src(404);
  // The 303 bytes of the row and then its first 101 bytes again give 404 bytes, enough for 101
  // four-byte pixels.
  std::memcpy(src.data(), a->ScanLine(0), 303);
  std::memcpy(src.data() + 303, src.data(), 101);
  for (int bytes : {3, 4})
    for (const std::array<int32_t, 3>& o : {std::array<int32_t, 3>{300, 0, -300}, {-17, 45, 1},
                                            {std::numeric_limits<int32_t>::min(), 255, -255}}) {
      const int n = 101;
      // t and s start as the same n*bytes bytes; one is mapped through tables and the other
      // through the adder.
      std::vector<uint8_t> t(src.begin(), src.begin() + n * bytes), s = t;
      // Columns 3 up to 99 are changed, so the first and last pixels test that the bytes outside
      // the range stay as they were.
      VXMapRow(t.data(), 3, n - 2, bytes, VXIntensityTables(o[0], o[1], o[2]));
      VXAddSaturateRow(s.data(), 3, n - 2, bytes, o[0], o[1], o[2]);
      ASSERT_EQ(t, s) << bytes << " " << o[0];
    }
}

TEST(ProcColor, ThresholdRowMatchesTheTables) {
  auto a = vx::test::RandomRGB(101, 1, 43);
  std::vector<uint8_t> src(404);
  std::memcpy(src.data(), a->ScanLine(0), 303);
  std::memcpy(src.data() + 303, src.data(), 101);
  // The third set has its lower limit above its upper limit for red and blue.
  const TRGB lims[][4] = {{C(10, 50, 50), C(250, 150, 150), C(1, 2, 3), C(4, 5, 6)},
                          {C(0, 0, 0), C(128, 255, 3), C(200, 200, 200), C(7, 0, 255)},
                          {C(255, 100, 0), C(0, 100, 255), C(9, 8, 7), C(6, 5, 4)}};
  for (int bytes : {3, 4})
    for (const auto& l : lims) {
      std::vector<uint8_t> t(src.begin(), src.begin() + 101 * bytes), s = t;
      // Columns 2 up to 99, leaving the pixels at both ends alone.
      VXMapRow(t.data(), 2, 99, bytes, VXThresholdTables(l[0], l[1], l[2], l[3]));
      VXThresholdRow(s.data(), 2, 99, bytes, l[0], l[1], l[2], l[3]);
      ASSERT_EQ(t, s) << bytes;
    }
}

// Mapping a row through tables gives each channel's table entry and leaves the fourth byte and
// the bytes outside the columns alone: distinct and equal tables, rows long enough for several
// 192-byte stretches and their tails, from several start columns.
TEST(ProcColor, MapRowGivesTheTableEntries) {
  auto a = vx::test::RandomRGB(400, 4, 47);
  TVXRGBTables distinct, equal;
  for (int i = 0; i < 256; ++i) {
    // Each channel gets a different table, so a byte sent through the wrong channel's table shows
    // up.
    distinct.B[size_t(i)] = uint8_t(255 - i);
    distinct.G[size_t(i)] = uint8_t(i * 7 + 3);
    distinct.R[size_t(i)] = uint8_t((i * i) >> 8);
  }
  // All three tables equal, the case where one table may serve every byte.
  equal.R = equal.G = equal.B = distinct.G;
  for (int bytes : {3, 4})
    for (const TVXRGBTables* t : {&distinct, &equal})
      for (auto [x1, x2] : {std::pair{0, 400}, std::pair{1, 129}, std::pair{5, 64}, std::pair{3, 390}}) {
        std::vector<uint8_t> row(size_t(400) * bytes);
        for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<const uint8_t*>(a->ScanLine(int(i / 1200)))[i % 1200];
        std::vector<uint8_t> want = row;
        for (int x = x1; x < x2; ++x) {
          uint8_t* p = &want[size_t(x) * bytes];
          // Byte 0 goes through B, byte 1 through G and byte 2 through R; the fourth byte and the
          // pixels outside x1..x2 stay as they were.
          p[0] = t->B[p[0]], p[1] = t->G[p[1]], p[2] = t->R[p[2]];
        }
        VXMapRow(row.data(), x1, x2, bytes, *t);
        ASSERT_EQ(row, want) << bytes << " bytes, columns " << x1 << ".." << x2 << (t == &equal ? " equal" : " distinct");
      }
}
