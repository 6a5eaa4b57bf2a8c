// The general resampler: rfFastLinear bit for bit, the kernel filters on ramps and constant
// images, the dedicated interpolators, the 1-bit paths, format dispatch, update rectangles,
// progress, and equal results whatever the thread count or storage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/math.h"
#include "bitmap/resample.h"
#include "bitmap/resample_internal.h"
#include "settings/global_settings.h"
#include "tests/bitmap/render_test_util.h"

using namespace vx;
using namespace vx::test;

namespace {

// Builds a vx24RGB grey source from the rows, resamples it into a destination allocated at w x h,
// so VXResample takes the target size from the destination, and returns the red channel as text;
// for grey input all three channels are equal.
std::string Resampled(const std::vector<std::vector<int>>& rows, int w, int h, TResampleFilter f) {
  TVXBitmap src, dst(w, h, vx24RGB);
  GreyRows24(src, rows);
  VXResample(src, dst, f);
  return Channel(dst);
}

// The 7 x 5 pattern (x * 37 + y * 91) mod 256.
std::vector<std::vector<int>> Pattern75() {
  // Five rows of seven. Values step by 37 across and 91 down modulo 256, so wraps such as (6, 4) =
  // 586 mod 256 = 74 put sharp jumps between neighbours.
  std::vector<std::vector<int>> rows(5, std::vector<int>(7));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = (x * 37 + y * 91) % 256;
  return rows;
}

// Restores the thread budget the tests change.
struct ThreadBudget {
  // Each field reads its setting when the guard is constructed. The destructor writes all three
  // back, so a test that changes the thread settings leaves them as it found them, even when an
  // ASSERT returns early.
  int32_t max = VXGlobalSettings().ImageProcMaxThreads();
  int64_t min = VXGlobalSettings().ImageProcThreadsMinSize();
  int32_t cores = VXGlobalSettings().DefaultCoresCount();
  ~ThreadBudget() {
    VXGlobalSettings().SetImageProcMaxThreads(max);
    VXGlobalSettings().SetImageProcThreadsMinSize(min);
    VXGlobalSettings().SetDefaultCoresCount(cores);
  }
};

}  // namespace

TEST(BitmapResampleFastLinear, HandComputedCases) {
  struct Case {
    std::vector<std::vector<int>> src;
    int w, h;
    const char* expected;
  };
  const Case cases[] = {
      // Source positions 0, 0.5, 1, 1.5: the last start index is clamped to the last pixel.
      {{{0, 255}}, 4, 1, "0,128,255,255"},
      // The first pixel averages source pixels 0..2, the last one only pixel 2.
      {{{0, 100, 200, 255}}, 2, 1, "100,200"},
      // The interpolated 357 (fraction -0.4) stays unclamped until the vertical pass, which
      // halves it to 178 (clamping first would give 128).
      {{{0, 255, 0}, {0, 0, 0}}, 5, 4, "0,255,204,0,0|0,178,102,0,0|0,0,0,0,0|0,0,0,0,0"},
      // Only the width changes: each pixel is averaged with the next row, except the last row.
      {{{10, 20}, {30, 40}, {50, 60}, {70, 80}}, 4, 4, "20,25,30,30|40,45,50,50|60,65,70,70|70,75,80,80"},
      // Only the height changes: each pixel is averaged with its right neighbour.
      {{{10, 20}, {30, 40}, {50, 60}, {90, 80}}, 2, 2, "35,40|55,60"},
      {Pattern75(), 3, 2, "99,113,105|133,55,111"},
      {Pattern75(), 11, 8,
       "0,24,47,71,94,118,141,165,188,222,222|57,81,104,128,151,175,227,149,85,119,119|"
       "114,161,143,121,144,168,226,127,46,80,80|171,255,156,18,41,65,94,97,103,137,137|"
       "100,170,112,42,66,90,112,136,160,194,194|28,52,75,99,137,140,137,161,184,218,218|"
       "85,109,132,156,255,168,34,58,81,115,115|108,132,155,179,255,179,0,17,40,74,74"},
  };
  // The cases carry no names, so the expected string doubles as the failure label.
  for (const Case& c : cases) EXPECT_EQ(Resampled(c.src, c.w, c.h, rfFastLinear), c.expected) << c.expected;
}

TEST(BitmapResampleFastLinear, EqualSizesCopyExactly) {
  TVXBitmap src(9, 4, vx24RGB), dst(9, 4, vx24RGB);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) src.SetPixels_vx24RGB(x, y, TRGB{PatternAt(x, y, 0), PatternAt(x, y, 1), PatternAt(x, y, 2)});
  // The pattern's values change with pixel and channel, so an exact 9 x 4 -> 9 x 4 match also
  // rules out shifted columns or swapped channels.
  VXResample(src, dst, rfFastLinear);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(dst.Pixels_vx24RGB(x, y), src.Pixels_vx24RGB(x, y));
}

TEST(BitmapResampleFastLinear, SingleChannelFormatsFollowTheSameRules) {
  TVXBitmap g8, d8(4, 1, vx8g);
  GreyRows8(g8, {{0, 255}});
  VXResample(g8, d8, rfFastLinear);
  EXPECT_EQ(d8.PixelFormat(), vx8g);
  EXPECT_EQ(Channel(d8), "0,128,255,255");

  // The destination stays vx16g and the midpoint is 32768. An 8-bit round trip could only give
  // multiples of 257, so it could not produce that value.
  TVXBitmap g16(2, 1, vx16g), d16(4, 1, vx16g);
  g16.SetPixels_vx16g(0, 0, 0);
  g16.SetPixels_vx16g(1, 0, 65535);
  VXResample(g16, d16, rfFastLinear);
  ASSERT_EQ(d16.PixelFormat(), vx16g);
  const uint16_t expected[] = {0, 32768, 65535, 65535};  // Round(32767.5) = 32768
  for (int x = 0; x < 4; ++x) EXPECT_EQ(d16.Pixels_vx16g(x, 0), expected[x]) << x;
}

TEST(BitmapResampleFastLinear, OnlyTheDestinationRectangleIsComputed) {
  TVXBitmap src, dst;
  GreyRows24(src, Pattern75());
  Solid24(dst, 11, 8, TRGB{7, 7, 7});
  // Columns 2..4 of rows 1..2 hold the same values as those positions of the full 11 x 8 result in
  // HandComputedCases (104, 128, 151 and 143, 121, 144); everything else keeps the fill 7.
  const TRect r{2, 1, 4, 2};  // inclusive
  VXResample(src, dst, rfFastLinear, &r);
  EXPECT_EQ(Channel(dst),
            "7,7,7,7,7,7,7,7,7,7,7|7,7,104,128,151,7,7,7,7,7,7|7,7,143,121,144,7,7,7,7,7,7|"
            "7,7,7,7,7,7,7,7,7,7,7|7,7,7,7,7,7,7,7,7,7,7|7,7,7,7,7,7,7,7,7,7,7|"
            "7,7,7,7,7,7,7,7,7,7,7|7,7,7,7,7,7,7,7,7,7,7");
}

TEST(BitmapResampleFastLinear, ProgressPerRowOfBothPasses) {
  TVXBitmap src, dst(4, 4, vx24RGB);
  GreyRows24(src, {{0, 255}, {255, 0}});
  // Every reported percentage is recorded in order. The list shows one call per row of each pass
  // and no closing 100.
  std::vector<int> seen;
  TVXProgressSink sink;
  sink.OnProgress = [&](TVXObject*, int p) { seen.push_back(p); };
  VXResample(src, dst, rfFastLinear, nullptr, &sink);
  // Trunc(100 / (2 + 4 + 0.5) x row): horizontal rows 0, 1, then vertical rows 2 + 0 .. 2 + 3.
  EXPECT_EQ(seen, (std::vector<int>{0, 15, 30, 46, 61, 76}));
}

TEST(BitmapResampleKernel, HandComputedRamps) {
  struct Case {
    TResampleFilter f;
    std::vector<std::vector<int>> src;
    int w;
    const char* expected;
  };
  const std::vector<std::vector<int>> ramp25{{0, 25, 50, 75, 100, 125, 150, 175, 200, 225}};
  const std::vector<std::vector<int>> short4{{0, 60, 120, 250}};
  // For rfTriangle 3 -> 5 the scale is (5 - 1) / (3 - 1) = 2. Destination pixel 1 therefore sits
  // at source 0.5 and takes 0 and 100 at half weight each: 50.
  const Case cases[] = {
      {rfTriangle, {{0, 100, 200}}, 5, "0,50,100,150,200"},
      // Reducing 10 -> 4: weights Round(k((c - j) s) 256 s); the ends are mirrored.
      {rfTriangle, {{0, 10, 20, 30, 40, 50, 60, 70, 80, 90}}, 4, "8,30,60,84"},
      {rfTriangle, ramp25, 4, "22,75,150,211"},     {rfHermite, ramp25, 4, "20,75,150,212"},
      {rfBell, ramp25, 4, "29,75,149,204"},         {rfBSpline, ramp25, 4, "34,76,149,200"},
      {rfLanczos3, ramp25, 4, "14,72,151,218"},     {rfMitchell, ramp25, 4, "21,73,150,211"},
      {rfNearest, ramp25, 4, "16,75,150,216"},      {rfLinear, ramp25, 4, "22,75,150,211"},
      {rfTriangle, short4, 7, "0,30,60,90,120,185,250"}, {rfHermite, short4, 7, "0,30,60,90,120,185,250"},
      {rfBell, short4, 7, "15,30,60,90,128,185,233"},    {rfBSpline, short4, 7, "20,32,60,91,131,183,228"},
      {rfLanczos3, short4, 7, "0,20,60,83,120,187,250"}, {rfMitchell, short4, 7, "6,25,60,87,123,187,242"},
      {rfNearest, short4, 7, "0,0,60,60,120,120,250"},   {rfLinear, short4, 7, "0,30,60,90,120,185,250"},
  };
  // Each ramp is a single row and the destination height is 1, so only the horizontal pass changes
  // values.
  for (const Case& c : cases)
    EXPECT_EQ(Resampled(c.src, c.w, 1, c.f), c.expected) << int(c.f) << " to " << c.w;
}

TEST(BitmapResampleKernel, TwoDimensionalCases) {
  EXPECT_EQ(Resampled(Pattern75(), 3, 9, rfBell),
            "65,123,164|88,135,136|123,143,98|138,119,99|130,94,124|101,103,163|81,121,178|104,125,133|137,122,76");
  EXPECT_EQ(Resampled(Pattern75(), 3, 9, rfLanczos3),
            "19,108,214|49,151,144|118,186,49|175,122,56|169,54,139|91,71,221|36,125,231|78,139,145|160,131,34");
  EXPECT_EQ(Resampled(Pattern75(), 3, 9, rfMitchell),
            "42,116,187|75,142,136|123,162,76|148,119,87|148,76,127|99,93,180|60,123,204|95,129,137|144,127,58");
}

TEST(BitmapResampleKernel, KernelValues) {
  struct Case {
    TResampleFilter f;
    double x, k;
  };
  // Triangle is 1 - |x| (0.7 at 0.3) and Hermite is 2|x|^3 - 3|x|^2 + 1 (0.784 at 0.3). The zero
  // cases at 1.0 and 2.0 check that a kernel reaches 0 at its support edge, and rfNearest counts
  // +0.5 as inside but -0.5 as outside.
  const Case cases[] = {
      {rfTriangle, 0.3, 0.7},        {rfHermite, 0.3, 0.784},        {rfBell, 0.3, 0.66},
      {rfBell, 1.25, 0.03125},       {rfBSpline, 0.3, 0.590167},     {rfBSpline, -1.7, 0.0045},
      {rfLanczos3, 0.3, 0.844343},   {rfLanczos3, 1.25, -0.132871},  {rfLanczos3, 2.5, 0.024317},
      {rfMitchell, 0, 0.888889},     {rfMitchell, 1.25, -0.023438},  {rfMitchell, -1.7, -0.0195},
      {rfNearest, 0.5, 1},           {rfNearest, -0.5, 0},           {rfLinear, -1, 0},
      {rfLinear, 0.5, 0.5},          {rfHermite, 1.0, 0},            {rfBSpline, 2.0, 0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(resample::VXFilterKernel(c.f, c.x), c.k, 1e-6) << int(c.f) << " at " << c.x;
}

TEST(BitmapResampleKernel, ConstantImagesStayConstant) {
  for (int f = rfTriangle; f <= rfLinear; ++f)
    for (auto [w, h] : {std::pair{3, 2}, std::pair{23, 17}}) {
      TVXBitmap src, dst(w, h, vx24RGB);
      Solid24(src, 9, 7, TRGB{100, 150, 200});
      VXResample(src, dst, static_cast<TResampleFilter>(f));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(dst.Pixels_vx24RGB(x, y), (TRGB{100, 150, 200})) << f << " " << x << "," << y;
    }
}

// The kernel resampler written out plainly (contributor lists, a horizontal pass into 8-bit
// values, a vertical pass), channel by channel: the reference the fast rows must equal.
std::vector<uint8_t> KernelReference(const std::vector<uint8_t>& src, int Ws, int Hs, int C, int Wd, int Hd,
                                     TResampleFilter f) {
  // One contribution: a source index already mirrored and clamped into range, and an integer
  // weight in 1/256 units.
  struct Tap {
    int index, weight;
  };
  auto taps = [f](int Ns, int Nd) {
    const double support = resample::VXFilterSupport(f);
    // With more than one pixel on each side, ends map to ends: destination 0 and Nd - 1 fall on
    // source 0 and Ns - 1. A single pixel on either side uses the plain ratio Nd / Ns instead.
    const double s = (Ns == 1 || Nd == 1) ? double(Nd) / Ns : double(Nd - 1) / (Ns - 1);
    std::vector<std::vector<Tap>> list(static_cast<size_t>(Nd));
    for (int i = 0; i < Nd; ++i) {
      // c is the source position of destination pixel i. On a reduction (s < 1) the kernel is
      // widened by 1 / s and each weight is scaled by s, so the weights still add up to about 256.
      const double c = i / s, width = s >= 1 ? support : support / s;
      for (int64_t j = int64_t(std::floor(c - width)); j <= int64_t(std::ceil(c + width)); ++j) {
        const int64_t w = s >= 1 ? Round(resample::VXFilterKernel(f, c - j) * 256)
                                 : Round(resample::VXFilterKernel(f, (c - j) * s) * 256 * s);
        // Weights that round to 0 are dropped, so a list can end up empty.
        if (w == 0) continue;
        // Positions outside the source are mirrored about the edge: with Ns = 4, j = -2 reads
        // pixel 2 and j = 5 reads 2 x 4 - 1 - 5 = 2. The clamp keeps far overshoots inside, such
        // as j = 5 with Ns = 2, which mirrors to -2.
        const int64_t m = j < 0 ? -j : j >= Ns ? 2 * int64_t(Ns) - 1 - j : j;
        list[size_t(i)].push_back({int(std::clamp<int64_t>(m, 0, Ns - 1)), int(w)});
      }
      // An empty list falls back to the nearest source pixel at full weight;
      // ExtremeReductionIsNotBlack relies on this.
      if (list[size_t(i)].empty()) list[size_t(i)].push_back({int(std::clamp<int64_t>(Round(c), 0, Ns - 1)), 256});
    }
    return list;
  };
  // Divides the weighted sum by the weight sum, truncating, and clamps the result to 0..255. When
  // positive and negative lobes cancel to a sum of 0, it divides by 256 instead of by zero.
  auto apply = [](const std::vector<Tap>& t, auto value) {
    int64_t sum = 0, acc = 0;
    for (const Tap& k : t) sum += k.weight, acc += int64_t(k.weight) * value(k.index);
    return uint8_t(std::clamp<int64_t>(acc / (sum != 0 ? sum : 256), 0, 255));
  };
  const auto tx = taps(Ws, Wd), ty = taps(Hs, Hd);
  // work holds the horizontal pass: Hs rows at destination width, already clamped to 8 bits.
  // rfFastLinear instead keeps its intermediate unclamped, as HandComputedCases shows.
  std::vector<uint8_t> work(size_t(Wd) * Hs * C), out(size_t(Wd) * Hd * C);
  for (int y = 0; y < Hs; ++y)
    for (int x = 0; x < Wd; ++x)
      for (int c = 0; c < C; ++c)
        work[(size_t(y) * Wd + x) * C + c] = apply(tx[size_t(x)], [&](int j) { return src[(size_t(y) * Ws + j) * C + c]; });
  for (int y = 0; y < Hd; ++y)
    for (int x = 0; x < Wd; ++x)
      for (int c = 0; c < C; ++c)
        out[(size_t(y) * Wd + x) * C + c] = apply(ty[size_t(y)], [&](int j) { return work[(size_t(j) * Wd + x) * C + c]; });
  return out;
}

TEST(BitmapResampleKernel, EqualsThePlainComputation) {
  // Noise with hard edges, so that negative lobes drive sums below 0 and above 255.
  uint32_t noise = 12345;
  // A 32-bit xorshift with a fixed seed, so every run draws the same bytes.
  auto next = [&noise] {
    noise ^= noise << 13, noise ^= noise >> 17, noise ^= noise << 5;
    return noise;
  };
  struct Case {
    int ws, hs, wd, hd;
  };
  // The sizes mix reductions, enlargements, a reduction one way with an enlargement the other (9 x
  // 7 -> 3 x 20), and strongly uneven shapes such as 5 x 300 and 301 x 3.
  const Case sizes[] = {{120, 80, 30, 20}, {97, 61, 23, 17}, {64, 50, 32, 25}, {40, 33, 97, 71},
                        {9, 7, 3, 20},     {5, 300, 2, 7},   {301, 3, 64, 9}};
  for (TVXPixelFormat pf : {vx24RGB, vx8g})
    for (const Case& z : sizes)
      for (int f = rfTriangle; f <= rfLinear; ++f) {
        const int C = pf == vx24RGB ? 3 : 1;
        TVXBitmap src(z.ws, z.hs, pf), dst(z.wd, z.hd, pf);
        std::vector<uint8_t> bytes(size_t(z.ws) * z.hs * C);
        // About one byte in four is random and the rest are 0 or 255; a further next() call
        // supplies the random value itself.
        for (uint8_t& b : bytes) b = (next() & 3) == 0 ? uint8_t(next()) : uint8_t((next() & 1) * 255);
        // Channel order does not matter here. The reference treats each byte position on its own,
        // and the result is compared at the same offsets.
        for (int y = 0; y < z.hs; ++y) std::memcpy(src.ScanLine(y), &bytes[size_t(y) * z.ws * C], size_t(z.ws) * C);
        VXResample(src, dst, static_cast<TResampleFilter>(f));
        const std::vector<uint8_t> want = KernelReference(bytes, z.ws, z.hs, C, z.wd, z.hd, static_cast<TResampleFilter>(f));
        // Only Wd x C bytes per row are compared, so any row padding is ignored.
        for (int y = 0; y < z.hd; ++y)
          ASSERT_EQ(std::memcmp(dst.ScanLine(y), &want[size_t(y) * z.wd * C], size_t(z.wd) * C), 0)
              << "filter " << f << " format " << int(pf) << " " << z.ws << "x" << z.hs << " to " << z.wd << "x" << z.hd
              << " row " << y;
      }
}

TEST(BitmapResampleKernel, ExtremeReductionIsNotBlack) {
  // At 1000:1 every 8-bit weight rounds to 0: the centre pixel stands in for the list.
  TVXBitmap src, dst(1, 1, vx24RGB);
  // Across 2000 -> 1 the scale is 1 / 2000, so a triangle weight is at most 256 / 2000 = 0.128 and
  // rounds to 0. Without the fallback pixel the list would be empty and the result 0.
  Solid24(src, 2000, 2, TRGB{90, 90, 90});
  VXResample(src, dst, rfTriangle);
  EXPECT_EQ(dst.Pixels_vx24RGB(0, 0), (TRGB{90, 90, 90}));
}

TEST(BitmapResampleKernel, ProgressOnlyWhenThePercentageChanges) {
  TVXBitmap src(40, 30, vx24RGB), dst(13, 50, vx24RGB);
  std::vector<int> seen;
  TVXProgressSink sink;
  sink.OnProgress = [&](TVXObject*, int p) { seen.push_back(p); };
  // 40 x 30 -> 13 x 50 with rfBell runs the kernel path in both directions. Strict increase shows
  // that no percentage is reported twice.
  VXResample(src, dst, rfBell, nullptr, &sink);
  ASSERT_FALSE(seen.empty());
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
  // The last step is source height + destination width on the scale 100 / (30 + 13 + 0.5).
  EXPECT_EQ(seen.back(), 98);
}

TEST(BitmapResample, ThreadsAndStorageGiveTheSameResult) {
  ThreadBudget restore;
  TVXBitmap src(700, 300, vx24RGB);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 700; ++x) src.SetPixels_vx24RGB(x, y, TRGB{PatternAt(x, y, 0), PatternAt(x, y, 1), PatternAt(x, y, 2)});
  TVXBitmap fileSrc;
  // A minimum file size of 0 sends the copy below to file storage, which the ASSERT confirms, so
  // the same pixels are also read through a second kind of storage.
  fileSrc.SetMinFileSize(0);
  fileSrc.Assign(&src);
  ASSERT_EQ(fileSrc.Location(), vxFile);
  // Fast linear, a kernel filter, the two interpolators and rfNone are each run on a reduction (97
  // x 41) and an enlargement (1500 x 333).
  for (TResampleFilter f : {rfFastLinear, rfLanczos3, rfBilinear, rfBicubic, rfNone}) {
    for (auto [w, h] : {std::pair{97, 41}, std::pair{1500, 333}}) {
      // The single-thread result is the reference. The settings that follow allow four threads
      // with a minimum size of 1, so size does not keep the small target on one thread.
      VXGlobalSettings().SetImageProcMaxThreads(1);
      TVXBitmap one(w, h, vx24RGB);
      VXResample(src, one, f);
      VXGlobalSettings().SetImageProcMaxThreads(4);
      VXGlobalSettings().SetDefaultCoresCount(4);
      VXGlobalSettings().SetImageProcThreadsMinSize(1);
      TVXBitmap many(w, h, vx24RGB), fromFile(w, h, vx24RGB), reported(w, h, vx24RGB);
      VXResample(src, many, f);
      VXResample(fileSrc, fromFile, f);
      // With a progress sink the passes run one after the other instead of interleaved.
      TVXProgressSink sink;
      sink.OnProgress = [](TVXObject*, int) {};
      VXResample(src, reported, f, nullptr, &sink);
      // Plain copies: clang 14 cannot capture structured bindings in a lambda.
      const int rows = h, bytes = w * 3;
      // Only the w x 3 pixel bytes of each row are compared, leaving any row padding out.
      auto same = [&](TVXBitmap& b) {
        for (int y = 0; y < rows; ++y)
          if (std::memcmp(one.ScanLine(y), b.ScanLine(y), static_cast<size_t>(bytes)) != 0) return false;
        return true;
      };
      EXPECT_TRUE(same(many)) << int(f) << " to " << w << "x" << h;
      EXPECT_TRUE(same(fromFile)) << int(f) << " to " << w << "x" << h;
      EXPECT_TRUE(same(reported)) << int(f) << " to " << w << "x" << h;
    }
  }
}

TEST(BitmapResampleInterp, DedicatedForEqualFormatsOnly) {
  // Equal formats keep theirs; the interpolation keeps the ends and rises monotonically.
  for (TResampleFilter f : {rfBilinear, rfBicubic}) {
    TVXBitmap g8, d8(8, 1, vx8g);
    GreyRows8(g8, {{0, 255}});
    VXResample(g8, d8, f);
    ASSERT_EQ(d8.PixelFormat(), vx8g);
    EXPECT_EQ(d8.Pixels_vx8(0, 0), 0);
    EXPECT_EQ(d8.Pixels_vx8(7, 0), 255);
    for (int x = 1; x < 8; ++x) EXPECT_LE(d8.Pixels_vx8(x - 1, 0), d8.Pixels_vx8(x, 0)) << int(f);

    // Two equal pixels are enlarged 2 -> 3, and the middle one must come back exactly. A value
    // such as 1000 is not a multiple of 257, so it would not survive an 8-bit path.
    TVXBitmap w48(2, 1, vx48RGB), d48(3, 1, vx48RGB);
    w48.SetPixels_vx48RGB(0, 0, TRGB48{0, 1000, 65535});
    w48.SetPixels_vx48RGB(1, 0, TRGB48{0, 1000, 65535});
    VXResample(w48, d48, f);
    ASSERT_EQ(d48.PixelFormat(), vx48RGB);
    EXPECT_EQ(d48.Pixels_vx48RGB(1, 0), (TRGB48{0, 1000, 65535}));  // 16 bits kept
  }
  // A vx8g source into a vx24RGB destination: the default filter (rfFastLinear) instead.
  TVXBitmap g8, viaDefault(4, 1, vx24RGB);
  GreyRows8(g8, {{0, 255}});
  // rfBilinear here gives the same 0,128,255,255 as rfFastLinear does in HandComputedCases.
  VXResample(g8, viaDefault, rfBilinear);
  EXPECT_EQ(Channel(viaDefault), "0,128,255,255");
}

TEST(BitmapResample, PlatformScalerFiltersFallBackToTheDefaultFilter) {
  // The default filter is a global setting, so it is saved here and written back after the loop.
  const TResampleFilter saved = VXGlobalSettings().DefaultResampleFilter();
  for (TResampleFilter def : {rfFastLinear, rfTriangle, rfBicubic}) {
    VXGlobalSettings().SetDefaultResampleFilter(def);
    const TResampleFilter used = def == rfBicubic ? rfFastLinear : def;  // a default that cannot serve either
    // Each platform scaler filter must give the same 4 x 3 result as the filter used in its place.
    for (TResampleFilter wic : {rfWICNearestNeighbor, rfWICLinear, rfWICCubic, rfWICFant})
      EXPECT_EQ(Resampled(Pattern75(), 4, 3, wic), Resampled(Pattern75(), 4, 3, used)) << int(def) << " " << int(wic);
  }
  VXGlobalSettings().SetDefaultResampleFilter(saved);
}

TEST(BitmapResample, FormatsAreTakenTo24Bit) {
  // A palette image is resampled through its colours; the destination becomes vx24RGB.
  TVXBitmap pal(2, 1, vx8p), dst(4, 1, vx8p);
  pal.SetPalette(1, CreateRGB(255, 10, 0));
  pal.SetPixels_vx8(0, 0, 0);
  pal.SetPixels_vx8(1, 0, 1);
  VXResample(pal, dst, rfFastLinear);
  EXPECT_EQ(dst.PixelFormat(), vx24RGB);
  EXPECT_EQ(Channel(dst, 'r'), "0,128,255,255");
  EXPECT_EQ(Channel(dst, 'g'), "0,5,10,10");  // Round(5) from 0 + 0.5 x 10
}

TEST(BitmapResample, OnePixelSourceFillsTheDestination) {
  TVXBitmap one(1, 1, vx24RGB), dst(3, 2, vx24RGB);
  one.SetPixels_vx24RGB(0, 0, TRGB{1, 2, 3});
  VXResample(one, dst, rfLanczos3);
  // Every destination pixel takes the one source pixel. The first value given to TRGB reads back
  // as the accessor's 'b' and the third as 'r', so the two checks also cover channel order.
  EXPECT_EQ(Channel(dst, 'b'), "1,1,1|1,1,1");
  EXPECT_EQ(Channel(dst, 'r'), "3,3,3|3,3,3");
}

TEST(BitmapResample, ProjectionsLetBlackOrWhiteWin) {
  // A 4 x 2 checkerboard reduced to 2 x 1: every destination pixel covers black and white.
  TVXBitmap board(4, 2, vx1g);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) board.SetPixels_vx1g(x, y, (x + y) % 2 == 0);
  TVXBitmap bw(2, 1, vx1g), wb(2, 1, vx1g);
  // Both projections keep vx1g; Channel reads black as 0 and white as 255.
  VXResample(board, bw, rfProjectBW);
  VXResample(board, wb, rfProjectWB);
  ASSERT_EQ(bw.PixelFormat(), vx1g);
  EXPECT_EQ(Channel(bw), "0,0");
  EXPECT_EQ(Channel(wb), "255,255");
  // On 24-bit images the projections take the minimum or maximum per channel.
  EXPECT_EQ(Resampled({{10, 200, 30, 40}}, 2, 1, rfProjectBW), "10,30");
  EXPECT_EQ(Resampled({{10, 200, 30, 40}}, 2, 1, rfProjectWB), "200,40");
}

TEST(BitmapResample1Bit, AreaAveragingReducer) {
  TVXBitmap board(4, 4, vx1g), dst(2, 2, vx24RGB);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) board.SetPixels_vx1g(x, y, (x + y) % 2 == 0 || (x < 2 && y < 2));
  VXReduce1Bit(board, 0, 0, 4, 4, dst);
  // Top left all white; the other quarters two of four white: Round(127.5) = 128.
  EXPECT_EQ(Channel(dst), "255,128|128,128");
  // An area starting inside a byte: columns 1..3 of row 0 (white, white, black).
  TVXBitmap row(1, 1, vx24RGB);
  // In row 0, column 1 is white from the block, column 2 is white because 2 is even, and column 3
  // is black; two thirds of 255 is 170.
  VXReduce1Bit(board, 1, 0, 3, 1, row);
  EXPECT_EQ(Channel(row), "170");  // two of three white
}

TEST(BitmapResample1Bit, OtherFiltersResampleAsGrey) {
  TVXBitmap bits(2, 1, vx1g), dst(4, 1, vx24RGB);
  bits.SetPixels_vx1g(0, 0, true);
  bits.SetPixels_vx1g(1, 0, false);
  // A white and a black pixel enlarged 2 -> 4 follow the rfFastLinear positions 0, 0.5, 1 and 1.5.
  // That gives 255, Round(127.5) = 128, 0, and 0 again at the clamped end.
  VXResample1Bit(bits, 0, 0, 2, 1, dst, rfFastLinear);
  EXPECT_EQ(dst.PixelFormat(), vx24RGB);
  EXPECT_EQ(Channel(dst), "255,128,0,0");
}
