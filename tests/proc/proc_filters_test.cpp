// Convolution and the 3 x 3 filters: results against a plain per-pixel reference and hand-worked
// values, identical bytes for any thread count and storage, the band split, progress, refused
// kernels, selections and undo.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/exception.h"
#include "proc/convolve.h"
#include "proc/vantrix_proc.h"
#include "proc_test_util.h"
#include "proc_test_view.h"

using namespace vx;
using vx::test::TTestProcView;

namespace {

// The convolution of one pixel exactly as defined: double sums in kernel order, clamped
// coordinates, Round half to even.
void ReferenceConvolve(TVXBitmap& src, TVXBitmap& dst, const std::vector<double>& k, int kw, int kh, double factor,
                       const TRect& region) {
  // Starts the result as a copy of the source, so pixels outside the region stay as they were.
  dst.AssignEx(&src, false);
  for (int y = region.Top; y < region.Bottom; ++y)
    for (int x = region.Left; x < region.Right; ++x) {
      // Sums run per channel in double, and i walks the kernel row by row, matching the order of
      // the weights in k.
      double s[3] = {0, 0, 0};
      int i = 0;
      for (int dy = -(kh / 2); dy <= kh / 2; ++dy)
        for (int dx = -(kw / 2); dx <= kw / 2; ++dx, ++i) {
          // Clamped coordinates repeat the border, e.g. at x = 0 with dx = -1 the reader takes
          // column 0 again.
          const TRGB p = src.Pixels_vx24RGB(std::clamp(x + dx, 0, src.Width() - 1), std::clamp(y + dy, 0, src.Height() - 1));
          s[0] += k[static_cast<size_t>(i)] * p.r;
          s[1] += k[static_cast<size_t>(i)] * p.g;
          s[2] += k[static_cast<size_t>(i)] * p.b;
        }
      uint8_t c[3];
      // The factor is applied once to the finished sum. nearbyint under the default rounding mode
      // sends halves to the even neighbour, and the result is then clamped into 0 to 255.
      for (int j = 0; j < 3; ++j) c[j] = static_cast<uint8_t>(std::clamp<double>(std::nearbyint(s[j] * factor), 0, 255));
      dst.SetPixels_vx24RGB(x, y, CreateRGB(c[0], c[1], c[2]));
    }
}

// One kernel under test: a name for failure messages, row-major weights, width, height and the
// factor applied to each sum.
struct KernelCase {
  std::string name;
  std::vector<double> k;
  int kw, kh;
  double factor;
};

std::vector<KernelCase> Kernels() {
  std::vector<double> random7(49);
  // Gives 49 fixed weights for a 7 x 7 kernel, all within -0.3 to 0.3, so the run repeats exactly.
  for (size_t i = 0; i < random7.size(); ++i) random7[i] = std::sin(static_cast<double>(i) * 1.7) * 0.3;
  return {
      {"sharpen", {0, -1, 0, -1, 5, -1, 0, -1, 0}, 3, 3, 1.0},
      {"blur_factor", {1, 1, 1, 1, 1, 1, 1, 1, 1}, 3, 3, 1.0 / 9},
      {"blur_weights", std::vector<double>(9, 1.0 / 9), 3, 3, 1.0},
      {"halves", {0.5, 0.25, -0.75, 1.5, 0.125}, 5, 1, 1.0},
      {"column", {1, 2, 3, 2, 1}, 1, 5, 1.0 / 9},
      {"random7", random7, 7, 7, 1.3},
      {"one", {1.0}, 1, 1, 2.0},
      // Sums on and next to rounding halves, which the fixed-point sums cannot settle alone.
      {"half", {0.5}, 1, 1, 1.0},
      {"thirds_by_one_and_a_half", {1.0 / 3, 1.0 / 3, 1.0 / 3}, 3, 1, 1.5},
  };
}

}  // namespace

TEST(ProcConvolve, MatchesThePlainDefinitionForAnyThreadCountRegionAndStorage) {
  for (const KernelCase& kc : Kernels()) {
    // Regions are right and bottom exclusive: the whole 23 x 17 image, an inner block, a single
    // row (5) and a single column (10).
    for (const TRect region : {TRect{0, 0, 23, 17}, TRect{3, 2, 19, 9}, TRect{0, 5, 23, 6}, TRect{10, 0, 11, 17}}) {
      auto src = vx::test::RandomRGB(23, 17, 42);
      TVXBitmap expected;
      // The reference is computed once per kernel and region; every thread count and storage must
      // then match it byte for byte.
      ReferenceConvolve(*src, expected, kc.k, kc.kw, kc.kh, kc.factor, region);
      // 40 threads is more than the 17 rows, so some bands would be empty.
      for (int threads : {1, 2, 3, 4, 40}) {
        for (TVXLocation loc : {vxMemory, vxFile}) {
          TVXBitmap b;
          // The minimum file size is set to 0 for the file case and to INT64_MAX for the memory
          // case, before the location is chosen.
          b.SetMinFileSize(loc == vxFile ? 0 : INT64_MAX);
          b.SetLocation(loc);
          b.AssignEx(src.get(), false);
          VXConvolve(b, TVXRegion{region.Left, region.Top, region.Right, region.Bottom}, kc.k, kc.kw, kc.kh,
                     kc.factor, {}, threads);
          EXPECT_TRUE(vx::test::SameImage(b, expected))
              << kc.name << " threads " << threads << " loc " << int(loc) << " region " << region.Left << ","
              << region.Top << "," << region.Right << "," << region.Bottom;
        }
      }
    }
  }
}

TEST(ProcConvolve, HandWorkedValues) {
  {  // 1 x 1 kernel 1.0 with factor 2 doubles, clamped at 255
    TVXBitmap b(2, 1, vx24RGB);
    b.SetPixels_vx24RGB(0, 0, CreateRGB(10, 100, 200));
    b.SetPixels_vx24RGB(1, 0, CreateRGB(127, 128, 0));
    TVantrixProc::CreateFromBitmap(&b)->Convolve({1.0}, 1, 1, 2.0);
    // 100 x 2 = 200, and 200 x 2 = 400 is clamped to 255.
    EXPECT_EQ(b.Pixels_vx24RGB(0, 0), CreateRGB(20, 200, 255));
    // 127 x 2 = 254, while 128 x 2 = 256 is clamped.
    EXPECT_EQ(b.Pixels_vx24RGB(1, 0), CreateRGB(254, 255, 0));
  }
  {  // halves go to the even neighbour: 0.5 x (1, 3, 5) = 0.5, 1.5, 2.5 -> 0, 2, 2
    TVXBitmap b(1, 1, vx24RGB);
    b.SetPixels_vx24RGB(0, 0, CreateRGB(1, 3, 5));
    TVantrixProc::CreateFromBitmap(&b)->Convolve({0.5}, 1, 1, 1.0);
    EXPECT_EQ(b.Pixels_vx24RGB(0, 0), CreateRGB(0, 2, 2));
  }
  {  // 3 x 3 blur of a 3 x 3 image: the corner reads its border pixels repeatedly
    TVXBitmap b(3, 3, vx24RGB);
    b.Fill(0);
    b.SetPixels_vx24RGB(0, 0, CreateRGB(90, 90, 90));
    b.SetPixels_vx24RGB(2, 2, CreateRGB(9, 9, 9));
    TVantrixProc::CreateFromBitmap(&b)->Convolve(std::vector<double>(9, 1.0), 3, 3, 1.0 / 9);
    EXPECT_EQ(b.Pixels_vx24RGB(0, 0).r, 40);  // 90 x 4 / 9
    EXPECT_EQ(b.Pixels_vx24RGB(1, 1).r, 11);  // (90 + 9) / 9
    EXPECT_EQ(b.Pixels_vx24RGB(2, 2).r, 4);   // 9 x 4 / 9
    // The window of (2, 0) covers rows 0 and 1 and columns 1 and 2, which reach neither the 90 nor
    // the 9, so it stays 0.
    EXPECT_EQ(b.Pixels_vx24RGB(2, 0).r, 0);
  }
}

TEST(ProcConvolve, FactorZeroChangesNoPixelButIsAnOperation) {
  vx::test::TUndoRig rig(5, 5, 1);
  auto& b = rig.b;
  TVXBitmap& orig = rig.orig;
  TVantrixProc* p = rig.p;
  int finished = 0;
  p->OnFinishWork = [&](TVXObject*) { ++finished; };
  // A factor of 0 leaves every pixel as it was rather than zeroing the sums, yet it still records
  // a Convolve undo entry and fires OnFinishWork once.
  p->Convolve({1, 2, 1, 2, 4, 2, 1, 2, 1}, 3, 3, 0.0);
  EXPECT_TRUE(vx::test::SameImage(*b, orig));
  EXPECT_EQ(p->UndoCaptions(0), "Convolve");
  EXPECT_EQ(finished, 1);
}

TEST(ProcConvolve, UnusableKernelsAreRefusedBeforeAnythingHappens) {
  struct Case {
    std::vector<double> k;
    int kw, kh;
    const char* reason;
  };
  const Case cases[] = {
      {{1}, 0, 1, "Kernel sizes must be at least 1"},
      {{1}, 1, -3, "Kernel sizes must be at least 1"},
      {{1, 1, 1, 1}, 2, 2, "Kernel sizes must be odd"},
      {{1, 1, 1}, 3, 1, ""},
      {{1, 1, 1, 1, 1, 1, 1, 1}, 3, 3, "Kernel holds fewer weights than its size"},
  };
  for (const Case& c : cases) {
    vx::test::TUndoRig rig(4, 4, 2);
    auto& b = rig.b;
    TVXBitmap& orig = rig.orig;
    TVantrixProc* p = rig.p;
    if (!*c.reason) {
      p->Convolve(c.k, c.kw, c.kh, 1.0);
      EXPECT_EQ(p->UndoCount(), 1);
      continue;
    }
    // A refused kernel must throw EVXException with the exact message, store no undo and leave
    // every pixel unchanged.
    try {
      p->Convolve(c.k, c.kw, c.kh, 1.0);
      ADD_FAILURE() << "no exception for " << c.kw << "x" << c.kh;
    } catch (const EVXException& e) {
      EXPECT_STREQ(e.what(), c.reason);
    }
    EXPECT_EQ(p->UndoCount(), 0);
    EXPECT_TRUE(vx::test::SameImage(*b, orig));
  }
}

TEST(ProcConvolve, ProgressOfTheSingleBandAndOfAOneRowBand) {
  auto b = vx::test::RandomRGB(6, 4, 3);
  auto p = TVantrixProc::CreateFromBitmap(b.get());
  std::vector<int> got;
  p->OnProgress = [&](TVXObject*, int per) { got.push_back(per); };
  p->Convolve({1}, 1, 1, 1.0);
  // The four rows report 0, 33, 66 and 100, followed by one more 100 when the work ends.
  EXPECT_EQ(got, (std::vector<int>{0, 33, 66, 100, 100}));
  got.clear();
  p->SetSelected(true);
  // A selection one row high (top 1, bottom 2) gives only the two closing 100s.
  p->SetSelectedRect(TRect{0, 1, 6, 2});
  p->Convolve({1}, 1, 1, 1.0);
  EXPECT_EQ(got, (std::vector<int>{100, 100}));
}

TEST(ProcConvolve, MaskSelectionChangesOnlyTheSelectedPixels) {
  TTestProcView view;
  TVXBitmap& b = view.AddLayer(10, 8, vx24RGB);
  vx::test::FillRandomRows(b, 8);
  TVXBitmap orig;
  orig.AssignEx(&b, false);
  view.HasSelection = true;
  view.Mask.AllocateBits(10, 8, 1);
  view.Mask.SetEllipse(5, 4, 6, 5, 1);
  TVantrixProc p(&view);
  // Attaching the view is what makes the convolution see its layer, HasSelection and mask.
  p.SetAttachedVantrix(&view);
  p.Convolve({1.0}, 1, 1, 0.5);
  int changed = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) {
      const TRGB o = orig.Pixels_vx24RGB(x, y), n = b.Pixels_vx24RGB(x, y);
      if (view.Mask.GetPixel(x, y)) {
        // Inside the ellipse the 1 x 1 kernel with factor 0.5 halves each channel, rounded by
        // nearbyint; every pixel outside the mask must stay unchanged.
        EXPECT_EQ(n.r, static_cast<uint8_t>(std::nearbyint(o.r * 0.5))) << x << "," << y;
        changed += n != o;
      } else {
        EXPECT_EQ(n, o) << x << "," << y;
      }
    }
  EXPECT_GT(changed, 0);
  p.Undo();
  EXPECT_TRUE(vx::test::SameImage(b, orig));
}

TEST(ProcFilter, PresetsOnUniformAndSmallImages) {
  struct Case {
    int preset;
    uint8_t grey, expected;
  };
  // None leaves it; Edges sums to 0; Emboss and the high passes sum to 1; the blur presets
  // divide 9 g by 9, 10 and 16.
  const Case cases[] = {{0, 77, 77}, {1, 77, 77}, {2, 77, 0}, {3, 77, 77}, {4, 77, 77},
                        {5, 77, 77}, {6, 77, 77}, {7, 77, 69}, {8, 77, 77}};
  for (const Case& c : cases) {
    TVXBitmap b(4, 3, vx24RGB);
    b.Fill(RGBColor(c.grey, c.grey, c.grey));
    auto p = TVantrixProc::CreateFromBitmap(&b);
    p->ApplyFilterPreset(c.preset);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(b.Pixels_vx24RGB(x, y).g, c.expected) << "preset " << c.preset;
  }
}

TEST(ProcFilter, AbsoluteValueOfTheSumDividedAndClamped) {
  TVXBitmap b(3, 3, vx24RGB);
  b.Fill(RGBColor(0, 0, 0));
  b.SetPixels_vx24RGB(1, 1, CreateRGB(10, 40, 200));
  // Every weight -1, divisor 3: |sum| div 3.
  TGraphFilter f;
  f.Weights.fill(-1);
  f.Divisor = 3;
  auto p = TVantrixProc::CreateFromBitmap(&b);
  p->ApplyFilter(f);
  // At (0, 0) the clamped window holds the bright centre once, so the sums are -10, -40 and -200;
  // their absolute values divided by 3 and truncated give 3, 13 and 66.
  EXPECT_EQ(b.Pixels_vx24RGB(0, 0), CreateRGB(3, 13, 66));
  // Large weights: 64-bit sums, clamped.
  TVXBitmap c(1, 1, vx24RGB);
  c.SetPixels_vx24RGB(0, 0, CreateRGB(255, 1, 0));
  TGraphFilter big;
  // On a 1 x 1 image all nine taps read the same pixel, so red sums to 9 x 2e9 x 255, about
  // 4.6e12, which is beyond 32 bits. Red and green clamp to 255 and blue stays 0.
  big.Weights.fill(2000000000);
  TVantrixProc::CreateFromBitmap(&c)->ApplyFilter(big);
  EXPECT_EQ(c.Pixels_vx24RGB(0, 0), CreateRGB(255, 255, 0));
}

TEST(ProcFilter, BlurOfAThreeByThreeImageClampsRowsAndColumns) {
  TVXBitmap b(3, 3, vx24RGB);
  b.Fill(0);
  b.SetPixels_vx24RGB(0, 0, CreateRGB(90, 90, 90));
  TVantrixProc::CreateFromBitmap(&b)->ApplyFilterPreset(1);
  EXPECT_EQ(b.Pixels_vx24RGB(0, 0).r, 40);  // the corner counts 4 times: 360 div 9
  // The window of (1, 0) covers rows 0 and 1, so the corner is read twice there: 180 div 9 = 20.
  EXPECT_EQ(b.Pixels_vx24RGB(1, 0).r, 20);  // 180 div 9
  // The centre sees the corner once: 90 div 9 = 10.
  EXPECT_EQ(b.Pixels_vx24RGB(1, 1).r, 10);
  EXPECT_EQ(b.Pixels_vx24RGB(2, 2).r, 0);
}

TEST(ProcFilter, PresetNumbersOutsideTheListChangeNothingAndSaveNothing) {
  // Out-of-range preset numbers on both sides, including far beyond, must touch neither the pixels
  // nor the undo list.
  for (int n : {-1, 9, 1000}) {
    vx::test::TUndoRig rig(4, 4, 5);
    auto& b = rig.b;
    TVXBitmap& orig = rig.orig;
    TVantrixProc* p = rig.p;
    p->ApplyFilterPreset(n);
    EXPECT_TRUE(vx::test::SameImage(*b, orig));
    EXPECT_EQ(p->UndoCount(), 0);
  }
}

TEST(ProcFilter, ProgressAndUndo) {
  vx::test::TUndoRig rig(5, 4, 6);
  auto& b = rig.b;
  TVXBitmap& orig = rig.orig;
  TVantrixProc* p = rig.p;
  std::vector<int> got;
  p->OnProgress = [&](TVXObject*, int per) { got.push_back(per); };
  p->ApplyFilterPreset(2);
  // Preset 2 on four rows must report 28, 57, 85 and 100 and then a closing 100.
  EXPECT_EQ(got, (std::vector<int>{28, 57, 85, 100, 100}));
  TVXUndoStoreInfo info;
  ASSERT_TRUE(p->GetUndoInfo(0, info));
  EXPECT_EQ(info.Caption, "Filter");
  // The undo entry carries the caption Filter and operation 9, and undoing it restores the
  // original pixels.
  EXPECT_EQ(info.Operation, 9);
  p->Undo();
  EXPECT_TRUE(vx::test::SameImage(*b, orig));
}
