// Tone operations of the processing component: negative of every format, grey, sepia, the 1-bit
// expansion; the selection frame (own rectangle, view mask) for every format; progress; undo.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bitmap/mask.h"
#include "proc/tone_rows.h"
#include "proc/vantrix_proc.h"
#include "proc_test_util.h"
#include "proc_test_view.h"
#include "settings/global_settings.h"

using namespace vx;
using vx::test::TTestProcView;

namespace {

// Float images get exact binary fractions, the others random bytes.
void FillFormat(TVXBitmap& b, uint32_t seed) {
  // Non-float formats get random bytes. vx32f gets (x + 3y + seed) mod 8 eighths, which are exact
  // in binary, so two negatives of 1 - v return the same bits. For example, x 1, y 0, seed 5 gives
  // 6/8 = 0.75, then 0.25, then 0.75 again.
  if (b.PixelFormat() != vx32f) {
    vx::test::FillRandomRows(b, seed);
    return;
  }
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) b.SetPixels_vx32f(x, y, static_cast<float>((x + y * 3 + seed) % 8) / 8.0f);
}

// Copies one pixel's raw bytes, so comparisons see the stored values with no colour conversion. n
// is bits / 8, which gives an empty vector for vx1g; this is why the 1-bit format is not among the
// mask test's parameters.
std::vector<uint8_t> Bytes(TVXBitmap& b, int x, int y) {
  const int n = BitsOf(b.PixelFormat()) / 8;
  const auto* r = static_cast<const uint8_t*>(b.ScanLine(y));
  return std::vector<uint8_t>(r + x * n, r + (x + 1) * n);
}

}  // namespace

class ProcNegativeFormat : public testing::TestWithParam<TVXPixelFormat> {};

// CMYK and L*a*b* go through RGB and are left out: their round trip is not exact.
TEST(ProcTone, NegativeTwiceLeavesTheImageUnchanged) {
  // vx1g is included here because SameImage compares whole packed rows, not per-pixel bytes.
  for (TVXPixelFormat pf : {vx1g, vx8g, vx16g, vx24RGB, vx32f, vx48RGB, vx32RGB}) {
    TVXBitmap b(13, 3, pf), orig(13, 3, pf);
    FillFormat(b, 5);
    orig.AssignEx(&b, false);
    auto p = TVantrixProc::CreateFromBitmap(&b);
    p->Negative();
    // The first negative must change the image; otherwise the second check would pass even if
    // Negative did nothing.
    EXPECT_FALSE(vx::test::SameImage(b, orig)) << VXPixelFormatName(pf);
    p->Negative();
    EXPECT_TRUE(vx::test::SameImage(b, orig)) << VXPixelFormatName(pf);
  }
}

// With the view's mask selecting a region, only the selected pixels change, in every format.
TEST_P(ProcNegativeFormat, MaskSelectionChangesOnlyTheSelectedPixels) {
  const TVXPixelFormat pf = GetParam();
  TTestProcView view;
  TVXBitmap& b = view.AddLayer(9, 5, pf);
  FillFormat(b, 9);
  TVXBitmap orig;
  orig.AssignEx(&b, false);
  view.HasSelection = true;
  view.Mask.AllocateBits(9, 5, 1);
  // Corners are inclusive, as the in test below assumes: columns 2 to 6 and rows 1 to 3, with a
  // hole at (3, 2).
  view.Mask.SetRectangle(2, 1, 6, 3, 1);
  view.Mask.SetPixel(3, 2, 0);
  TVantrixProc p(&view);
  p.SetAttachedVantrix(&view);
  p.Negative();
  ASSERT_EQ(b.PixelFormat(), pf);
  // The expected value of each selected pixel comes from negating a 1x1 copy of the original
  // through the whole-image path, not from a formula. This also covers vxCMYK and vxCIELab, whose
  // negative goes through RGB.
  TVXBitmap single(1, 1, pf);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x) {
      const bool in = x >= 2 && x <= 6 && y >= 1 && y <= 3 && !(x == 3 && y == 2);
      if (!in) {
        EXPECT_EQ(Bytes(b, x, y), Bytes(orig, x, y)) << x << "," << y;
        continue;
      }
      // The selected pixel is the negative of the original one.
      std::memcpy(single.ScanLine(0), Bytes(orig, x, y).data(), Bytes(orig, x, y).size());
      auto one = TVantrixProc::CreateFromBitmap(&single);
      one->Negative();
      EXPECT_EQ(Bytes(b, x, y), Bytes(single, 0, 0)) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ProcNegativeFormat,
                         testing::Values(vx8g, vx16g, vx24RGB, vx32f, vx48RGB, vx32RGB, vxCMYK, vxCIELab),
                         [](const testing::TestParamInfo<TVXPixelFormat>& i) { return VXPixelFormatName(i.param); });

// Expected complements: 16-bit 65535 - 1000 = 64535, float 1 - 0.25, each 48-bit channel from
// 65535, and each 24-bit channel from 255. vx32RGB complements three channels and keeps the fourth
// byte.
TEST(ProcTone, NegativeValuesPerFormat) {
  TVXBitmap g16(1, 1, vx16g), f(1, 1, vx32f), rgb48(1, 1, vx48RGB), rgba(1, 1, vx32RGB), rgb(1, 1, vx24RGB);
  g16.SetPixels_vx16g(0, 0, 1000);
  f.SetPixels_vx32f(0, 0, 0.25f);
  rgb48.SetPixels_vx48RGB(0, 0, TRGB48{0, 1, 65535});
  rgba.SetPixels_vx32RGB(0, 0, TRGBA{1, 2, 3, 77});
  rgb.SetPixels_vx24RGB(0, 0, CreateRGB(10, 20, 30));
  for (TVXBitmap* b : {&g16, &f, &rgb48, &rgba, &rgb}) TVantrixProc::CreateFromBitmap(b)->Negative();
  EXPECT_EQ(g16.Pixels_vx16g(0, 0), 64535);
  EXPECT_FLOAT_EQ(f.Pixels_vx32f(0, 0), 0.75f);
  EXPECT_EQ(rgb48.Pixels_vx48RGB(0, 0), (TRGB48{65535, 65534, 0}));
  EXPECT_EQ(rgba.Pixels_vx32RGB(0, 0), (TRGBA{254, 253, 252, 77}));  // fourth byte kept
  EXPECT_EQ(rgb.Pixels_vx24RGB(0, 0), CreateRGB(245, 235, 225));
}

TEST(ProcTone, NegativeOfOneBitRegionInvertsExactlyTheSelectedBits) {
  struct Case {
    int x1, x2;  // exclusive right
  };
  // The rectangle's right edge is exclusive. The cases include a single bit (3..4), a span
  // crossing two byte boundaries (7..17) and the whole three-byte row (0..24).
  for (const Case c : {Case{2, 6}, Case{3, 4}, Case{1, 20}, Case{0, 24}, Case{7, 17}}) {
    TVXBitmap b(24, 2, vx1g);
    b.Fill(0);
    for (int x = 0; x < 24; ++x) b.SetPixels_vx1g(x, 0, x % 3 == 0);
    auto p = TVantrixProc::CreateFromBitmap(&b);
    p->SetSelected(true);
    p->SetSelectedRect(TRect{c.x1, 0, c.x2, 1});
    p->Negative();
    for (int x = 0; x < 24; ++x) {
      const bool in = x >= c.x1 && x < c.x2;
      EXPECT_EQ(b.Pixels_vx1g(x, 0), (x % 3 == 0) != in) << c.x1 << ".." << c.x2 << " x " << x;
      // Row 1 stays zero, which shows that the rectangle's bottom of 1 is exclusive and that no
      // bit spills into the next row.
      EXPECT_FALSE(b.Pixels_vx1g(x, 1));
    }
  }
}

TEST(ProcTone, NegativeOfAPaletteImage) {
  // The whole image: the palette is complemented, the indexes stay.
  TVXBitmap b(4, 1, vx8p);
  b.SetPalette(0, CreateRGB(10, 20, 30));
  b.SetPalette(1, CreateRGB(200, 0, 0));
  for (int x = 0; x < 4; ++x) b.SetPixels_vx8(x, 0, static_cast<uint8_t>(x % 2));
  TVXBitmap whole;
  whole.AssignEx(&b, false);
  TVantrixProc::CreateFromBitmap(&whole)->Negative();
  // (10, 20, 30) complements to (245, 235, 225), while pixel 1 keeps index 1.
  EXPECT_EQ(whole.GetPalette(0), CreateRGB(245, 235, 225));
  EXPECT_EQ(whole.Pixels_vx8(1, 0), 1);

  // A partial selection (own rectangle, then a view mask): only the selected pixels change colour.
  b.SetPaletteUsed(2);
  TVXBitmap rect;
  rect.AssignEx(&b, false);
  auto p = TVantrixProc::CreateFromBitmap(&rect);
  p->SetSelected(true);
  p->SetSelectedRect(TRect{1, 0, 3, 1});
  p->Negative();
  EXPECT_EQ(rect.Pixels(0, 0), CreateRGB(10, 20, 30));
  EXPECT_EQ(rect.Pixels(1, 0), CreateRGB(55, 255, 255));
  EXPECT_EQ(rect.Pixels(2, 0), CreateRGB(245, 235, 225));
  EXPECT_EQ(rect.Pixels(3, 0), CreateRGB(200, 0, 0));
  EXPECT_EQ(rect.GetPalette(0), CreateRGB(10, 20, 30));

  TTestProcView view;
  // The view's layer is a copy of b, and the mask selects only column 0, so only pixel 0 may
  // change.
  view.Layers.push_back(std::make_unique<TVXBitmap>());
  view.Layers[0]->AssignEx(&b, false);
  view.HasSelection = true;
  view.Mask.AllocateBits(4, 1, 1);
  view.Mask.SetRectangle(0, 0, 0, 0, 1);
  TVantrixProc vp(&view);
  vp.SetAttachedVantrix(&view);
  vp.Negative();
  TVXBitmap& vb = *view.Layers[0];
  EXPECT_EQ(vb.Pixels(0, 0), CreateRGB(245, 235, 225));
  for (int x = 1; x < 4; ++x) EXPECT_EQ(vb.Pixels(x, 0), b.Pixels(x, 0)) << x;
}

TEST(ProcTone, GreyUsesTheSettingsWeightsAndClampsAt255) {
  TVXBitmap b(2, 1, vx24RGB);
  b.SetPixels_vx24RGB(0, 0, CreateRGB(100, 50, 200));
  b.SetPixels_vx24RGB(1, 0, CreateRGB(255, 255, 255));
  TVXBitmap copy;
  copy.AssignEx(&b, false);
  TVantrixProc::CreateFromBitmap(&b)->ConvertToGray();
  // (100 x 21 + 50 x 71 + 200 x 8) div 100 = 72
  EXPECT_EQ(b.Pixels_vx24RGB(0, 0), CreateRGB(72, 72, 72));
  EXPECT_EQ(b.Pixels_vx24RGB(1, 0), CreateRGB(255, 255, 255));

  // With weights 50, 50 and 50, pixel 0 gives (5000 + 2500 + 10000) div 100 = 175 and white gives
  // 382, so the result must be clamped. The global weights are put back before the checks so later
  // tests see 21, 71 and 8 again.
  auto& gs = VXGlobalSettings();
  gs.SetRedToGrayCoef(50);
  gs.SetGreenToGrayCoef(50);
  gs.SetBlueToGrayCoef(50);
  TVantrixProc::CreateFromBitmap(&copy)->ConvertToGray();
  gs.SetRedToGrayCoef(21);
  gs.SetGreenToGrayCoef(71);
  gs.SetBlueToGrayCoef(8);
  EXPECT_EQ(copy.Pixels_vx24RGB(1, 0), CreateRGB(255, 255, 255));  // 382, not its low byte 126
  EXPECT_EQ(copy.Pixels_vx24RGB(0, 0), CreateRGB(175, 175, 175));
}

TEST(ProcTone, SepiaByDepth) {
  struct Case {
    int depth;
    TRGB expected;  // of (30, 60, 120): g = 70
  };
  // With g = (30 + 60 + 120) / 3 = 70, red is g + 2 x depth and green is g + depth, each capped at
  // 255, and blue stays g. Depth 5 gives (80, 75, 70). Depth 256 acts like 0 and -1 like 255, as
  // if only the low byte of depth were used.
  const Case cases[] = {{0, CreateRGB(70, 70, 70)},     {5, CreateRGB(80, 75, 70)},
                        {128, CreateRGB(255, 198, 70)}, {256, CreateRGB(70, 70, 70)},
                        {255, CreateRGB(255, 255, 70)}, {-1, CreateRGB(255, 255, 70)}};
  for (const Case& c : cases) {
    TVXBitmap b(1, 1, vx24RGB);
    b.SetPixels_vx24RGB(0, 0, CreateRGB(30, 60, 120));
    TVantrixProc::CreateFromBitmap(&b)->ConvertToSepia(c.depth);
    EXPECT_EQ(b.Pixels_vx24RGB(0, 0), c.expected) << c.depth;
  }
}

TEST(ProcTone, GreyAndSepiaConvertOtherFormatsAtTheGate) {
  TVXBitmap b(2, 2, vx8g);
  b.Fill(40);
  // The grey value 40 is read as (40, 40, 40) after the vx24RGB conversion. Sepia with depth 10
  // then gives (60, 50, 40).
  TVantrixProc::CreateFromBitmap(&b)->ConvertToSepia(10);
  EXPECT_EQ(b.PixelFormat(), vx24RGB);
  EXPECT_EQ(b.Pixels_vx24RGB(1, 1), CreateRGB(60, 50, 40));
}

TEST(ProcTone, ConvertTo24BitExpandsBitsAndIgnoresOtherFormats) {
  // A width of 11 leaves a partial last byte. Bit x = 10 is set so the expansion of that trailing
  // bit is checked too.
  TVXBitmap b(11, 2, vx1g);
  b.Fill(0);
  for (int x = 0; x < 11; ++x) b.SetPixels_vx1g(x, 1, x % 2 == 1 || x == 10);
  auto p = TVantrixProc::CreateFromBitmap(&b);
  p->ConvertTo24Bit();
  ASSERT_EQ(b.PixelFormat(), vx24RGB);
  for (int x = 0; x < 11; ++x) {
    EXPECT_EQ(b.Pixels_vx24RGB(x, 0), CreateRGB(0, 0, 0));
    const uint8_t v = (x % 2 == 1 || x == 10) ? 255 : 0;
    EXPECT_EQ(b.Pixels_vx24RGB(x, 1), CreateRGB(v, v, v)) << x;
  }

  // A vx8g image is not a 1-bit image, so ConvertTo24Bit must leave it alone. It must also leave
  // no undo entry, even with an owner present, and fire no finish event.
  TVXBitmap g(3, 3, vx8g);
  TVXComponent owner;
  auto* q = new TVantrixProc(&owner);
  q->SetAttachedVXBitmap(&g);
  int finished = 0;
  q->OnFinishWork = [&](TVXObject*) { ++finished; };
  q->ConvertTo24Bit();
  EXPECT_EQ(g.PixelFormat(), vx8g);
  EXPECT_EQ(q->UndoCount(), 0);
  EXPECT_EQ(finished, 0);
}

TEST(ProcTone, SelectionProgressIsClampedTo100) {
  TVXBitmap b(5, 4, vx24RGB);
  auto p = TVantrixProc::CreateFromBitmap(&b);
  std::vector<int> got;
  p->OnProgress = [&](TVXObject*, int per) { got.push_back(per); };
  p->SetSelected(true);
  // Rows 2 to 3 exclusive select one row. Both reports must still be 100.
  p->SetSelectedRect(TRect{0, 2, 5, 3});  // one row: the formula gives 200
  p->Negative();
  EXPECT_EQ(got, (std::vector<int>{100, 100}));
  got.clear();
  p->SetSelected(false);
  // For rows 0 to 3 the reports are 28.57, 57.14, 85.71 and 114.29, truncated and capped to 28,
  // 57, 85 and 100. A closing 100 follows them.
  p->ConvertToGray();  // rows 0..3: Trunc((r + 1) x 100 / 3.5)
  EXPECT_EQ(got, (std::vector<int>{28, 57, 85, 100, 100}));
}

// Each operation saves its caption and code, and undo brings the image back.
TEST(ProcTone, UndoRestoresTheImageWithTheOperationsCaptionAndCode) {
  struct Case {
    std::string name;
    std::function<void(TVantrixProc&)> op;
    std::string caption;
    int code;
    TVXPixelFormat pf;
  };
  const Case cases[] = {
      {"negative", [](TVantrixProc& p) { p.Negative(); }, "Negative", 68, vx24RGB},
      {"grey", [](TVantrixProc& p) { p.ConvertToGray(); }, "Convert to Gray", 34, vx24RGB},
      {"sepia", [](TVantrixProc& p) { p.ConvertToSepia(20); }, "Sepia", 36, vx24RGB},
      {"24bit", [](TVantrixProc& p) { p.ConvertTo24Bit(); }, "Convert to 24bit", 28, vx1g},
  };
  for (const Case& c : cases) {
    // Each operation is undone from both undo locations, so the memory store and the file store
    // are both checked.
    for (TVXLocation loc : {vxMemory, vxFile}) {
      TVXBitmap b(7, 5, c.pf), orig;
      vx::test::FillRandomRows(b, 3);
      orig.AssignEx(&b, false);
      TVXComponent owner;
      auto* p = new TVantrixProc(&owner);
      p->SetAttachedVXBitmap(&b);
      p->SetUndoLocation(loc);
      c.op(*p);
      EXPECT_FALSE(vx::test::SameImage(b, orig)) << c.name;
      TVXUndoStoreInfo info;
      ASSERT_TRUE(p->GetUndoInfo(0, info)) << c.name;
      EXPECT_EQ(info.Caption, c.caption);
      EXPECT_EQ(info.Operation, c.code);
      p->Undo();
      EXPECT_TRUE(vx::test::SameImage(b, orig)) << c.name;
    }
  }
}

// A progress handler that raises mid-way leaves the image as it was, with or without undo.
TEST(ProcTone, FailingWorkLeavesTheImageAsItWas) {
  // Covers all four combinations of undo and mask. The handler throws once progress passes 40, so
  // the work stops part way through the image, and the image must still match orig.
  for (bool autoUndo : {false, true}) {
    for (bool masked : {false, true}) {
      TTestProcView view;
      TVXBitmap& b = view.AddLayer(6, 6, vx24RGB);
      vx::test::FillRandomRows(b, 11);
      TVXBitmap orig;
      orig.AssignEx(&b, false);
      if (masked) {
        view.HasSelection = true;
        view.Mask.AllocateBits(6, 6, 1);
        view.Mask.SetRectangle(1, 1, 4, 4, 1);
      }
      TVantrixProc p(&view);
      p.SetAttachedVantrix(&view);
      p.SetAutoUndo(autoUndo);
      p.OnProgress = [](TVXObject*, int per) {
        if (per > 40) throw std::runtime_error("stop");
      };
      EXPECT_THROW(p.Negative(), std::runtime_error);
      EXPECT_TRUE(vx::test::SameImage(b, orig)) << autoUndo << masked;
    }
  }
}

// The row kernels agree with the per-pixel formulas whatever the width and start column (the
// vector steps take sixteen pixels at a time).
TEST(ProcTone, RowKernelsMatchThePixelFormulasAtEveryWidth) {
  // Widths 1, 4, …, 70 cross several sixteen-pixel blocks and their tails. Start columns at or
  // past the width are skipped, and pixels before x1 must stay as they were.
  const TVXGreyWeights w;
  for (int width = 1; width <= 70; width += 3)
    for (int x1 : {0, 1, 5}) {
      if (x1 >= width) continue;
      auto src = vx::test::RandomRGB(width, 1, static_cast<uint32_t>(width));
      for (int depth : {0, 37, 200}) {
        std::vector<uint8_t> row(static_cast<size_t>(3 * width)), gray(row.size());
        std::memcpy(row.data(), src->ScanLine(0), row.size());
        std::memcpy(gray.data(), src->ScanLine(0), row.size());
        VXSepiaRow24(row.data(), x1, width, static_cast<uint8_t>(depth));
        VXGrayRow24(gray.data(), x1, width, w);
        for (int x = 0; x < width; ++x) {
          const TRGB c = src->Pixels_vx24RGB(x, 0);
          // Sepia starts from the plain mean of the three channels, while the grey kernel uses the
          // weighted w.Grey, with w's default weights.
          const int g = (c.r + c.g + c.b) / 3, grey = w.Grey(c.r, c.g, c.b);
          const uint8_t* s = &row[static_cast<size_t>(3 * x)];
          const uint8_t* q = &gray[static_cast<size_t>(3 * x)];
          if (x < x1) {
            EXPECT_EQ((TRGB{s[0], s[1], s[2]}), c);
            continue;
          }
          EXPECT_EQ(s[0], g) << width << " " << x;
          EXPECT_EQ(s[1], std::min(255, g + depth)) << width << " " << x;
          EXPECT_EQ(s[2], std::min(255, g + 2 * depth)) << width << " " << x;
          EXPECT_EQ(q[0], grey);
          EXPECT_EQ(q[2], grey);
        }
      }
    }
}
