// Black-and-white conversions and colour reduction: hand-worked small images, the local
// threshold against a plain window-by-window definition, the reduction regimes, captions, undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bitmap/convert_rows.h"
#include "proc/monochrome.h"
#include "proc/vantrix_proc.h"
#include "proc_test_util.h"
#include "settings/global_settings.h"

using namespace vx;

namespace {

// Builds a 24-bit image with r, g and b all equal to levels read row by row; levels must hold at
// least w x h values.
std::unique_ptr<TVXBitmap> GreyImage(int w, int h, const std::vector<uint8_t>& levels) {
  auto b = std::make_unique<TVXBitmap>(w, h, vx24RGB);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t v = levels[static_cast<size_t>(y * w + x)];
      b->SetPixels_vx24RGB(x, y, CreateRGB(v, v, v));
    }
  return b;
}

std::unique_ptr<TVXBitmap> Uniform(int w, int h, uint8_t v) {
  auto b = std::make_unique<TVXBitmap>(w, h, vx24RGB);
  b->Fill(RGBColor(v, v, v));
  return b;
}

// Renders a 1-bit image as W for a set pixel and B for a clear one, rows joined by '/', so 4x2
// gives e.g. "BBWW/WWWB"; the bitmap must be vx1g.
std::string Bits(TVXBitmap& b) {
  std::string s;
  for (int y = 0; y < b.Height(); ++y) {
    if (y) s += '/';
    for (int x = 0; x < b.Width(); ++x) s += b.Pixels_vx1g(x, y) ? 'W' : 'B';
  }
  return s;
}

// Distinct colours are counted by packing each pixel with TRGBToInt into a set.
int CountColours(TVXBitmap& b) {
  std::set<uint32_t> c;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) c.insert(TRGBToInt(b.Pixels(x, y)));
  return static_cast<int>(c.size());
}

// The local threshold of one pixel as defined, window gathered and sorted.
bool LocalWhite(const std::vector<uint8_t>& g, int w, int h, int x, int y, int win, TVXThreshMode mode, int offset) {
  // The window spans half-1 pixels before and half after, clipped to the image: win 2 gives a 0, b
  // 1, the pixel plus its right, lower and lower-right neighbours; win 5 gives 4x4; win 0 or 1 the
  // pixel alone.
  const int half = win / 2;
  const int a = half > 0 ? half - 1 : 0, b = half;
  std::vector<int> v;
  for (int yy = std::max(y - a, 0); yy <= std::min(y + b, h - 1); ++yy)
    for (int xx = std::max(x - a, 0); xx <= std::min(x + b, w - 1); ++xx) v.push_back(g[static_cast<size_t>(yy * w + xx)]);
  // Sorting gives the median at v[size/2], the upper middle for an even count, and the minimum and
  // maximum at the ends.
  std::sort(v.begin(), v.end());
  int64_t stat = 0;
  if (mode == vxtMean) {
    // Mean and min-max midpoint both use integer division, so 55.5 becomes 55.
    int64_t sum = 0;
    for (int i : v) sum += i;
    stat = sum / static_cast<int64_t>(v.size());
  } else if (mode == vxtMedian) {
    stat = v[v.size() / 2];
  } else {
    stat = (v.front() + v.back()) / 2;
  }
  // White when the level is at least the statistic minus offset, so a positive offset whitens more
  // pixels; with a one-pixel window and offset 0 every pixel is white.
  return g[static_cast<size_t>(y * w + x)] >= stat - offset;
}

}  // namespace

TEST(ProcMonochrome, OrderedDitherOfUniformImages) {
  auto b = Uniform(16, 16, 250);  // grey 250 div 4 = 62: matrix cells 62 and 63 stay black
  TVantrixProc::CreateFromBitmap(b.get())->ConvertToBWOrdered();
  ASSERT_EQ(b->PixelFormat(), vx1g);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // x picks the group of eight entries and y the entry within it; the pattern repeats every 8
      // pixels both ways.
      const int m = kVXOrderedDither[(x % 8) * 8 + (y % 8)];
      EXPECT_EQ(b->Pixels_vx1g(x, y), m < 62) << x << "," << y;
    }
  auto w = Uniform(9, 9, 251);  // all components from 251: e = 64, all white
  TVantrixProc::CreateFromBitmap(w.get())->ConvertToBWOrdered();
  EXPECT_EQ(Bits(*w).find('B'), std::string::npos);
}

// A pixel turns white when its level is at least the threshold: with 100, 99 is black and 100
// white; 0 whitens all, 256 blackens all, and negative values take the threshold from the image.
TEST(ProcMonochrome, ThresholdLevels) {
  struct Case {
    int threshold;
    const char* expected;  // of levels 0 99 100 200 / 255 100 101 5
  };
  const Case cases[] = {{0, "WWWW/WWWW"}, {256, "BBBB/BBBB"}, {100, "BBWW/WWWB"},
                        {-1, "BBBW/WBBB"},   // mean colour: row means 99 and 115 -> 107
                        {-2, "BBWW/WWWB"}};  // maximum entropy: 100
  for (const Case& c : cases) {
    auto b = GreyImage(4, 2, {0, 99, 100, 200, 255, 100, 101, 5});
    TVantrixProc::CreateFromBitmap(b.get())->ConvertToBWThreshold(c.threshold);
    EXPECT_EQ(Bits(*b), c.expected) << c.threshold;
  }
}

TEST(ProcMonochrome, MaximumEntropyOfOneAndTwoGreyLevels) {
  const TVXGreyWeights w;
  auto one = Uniform(5, 3, 77);
  // For a single grey level the function returns -2 itself, and converting with -2 then makes the
  // whole image white.
  EXPECT_EQ(VXMaxEntropyThreshold(*one, w), -2);
  TVantrixProc::CreateFromBitmap(one.get())->ConvertToBWThreshold(-2);
  EXPECT_EQ(Bits(*one), "WWWWW/WWWWW/WWWWW");
  // A binary scan: every split between the two levels scores the same; the first wins.
  auto two = GreyImage(4, 2, {30, 220, 220, 30, 30, 30, 220, 30});
  // 31 is one above the lower level, so every 30 turns black and every 220 white.
  EXPECT_EQ(VXMaxEntropyThreshold(*two, w), 31);
  TVantrixProc::CreateFromBitmap(two.get())->ConvertToBWThreshold(-2);
  EXPECT_EQ(Bits(*two), "BWWB/BBWB");
}

TEST(ProcMonochrome, GreyWeightsPast100ClampToWhite) {
  // Each weight at 60 totals 180, so white computes to 459 (255 x 180 / 100), beyond 8 bits; all
  // three conversions must clamp to 255 instead of wrapping.
  auto& gs = VXGlobalSettings();
  gs.SetRedToGrayCoef(60);
  gs.SetGreenToGrayCoef(60);
  gs.SetBlueToGrayCoef(60);
  auto t = Uniform(2, 1, 255), o = Uniform(8, 8, 255), f = Uniform(3, 1, 255);
  TVantrixProc::CreateFromBitmap(t.get())->ConvertToBWThreshold(200);
  TVantrixProc::CreateFromBitmap(f.get())->ConvertToBW_FloydSteinberg();
  auto g = Uniform(8, 8, 250);  // 450 would cut to 194 (e = 48); clamped: 255 (e = 63)
  TVantrixProc::CreateFromBitmap(g.get())->ConvertToBWOrdered();
  // The shared global weights are set back to 21, 71 and 8 before any check runs, so other tests
  // see them unchanged.
  gs.SetRedToGrayCoef(21);
  gs.SetGreenToGrayCoef(71);
  gs.SetBlueToGrayCoef(8);
  EXPECT_EQ(Bits(*t), "WW");
  EXPECT_EQ(Bits(*f), "WWW");
  int black = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) black += !g->Pixels_vx1g(x, y);
  EXPECT_EQ(black, 1);  // only the cell with matrix value 63
}

TEST(ProcMonochrome, FloydSteinbergWorkedByHand) {
  // Grey 100 everywhere, 3 x 2: row 0 left to right gives B W B with errors 100, -111.25,
  // 51.33; row 1 right to left starts from 9.09 (B), then 128.83 (W), then 55.2 (B).
  auto b = Uniform(3, 2, 100);
  // The alpha channel is filled so the test can check that the conversion removes it.
  b->AlphaChannel()->Fill(128);
  auto p = TVantrixProc::CreateFromBitmap(b.get());
  std::vector<int> got;
  p->OnProgress = [&](TVXObject*, int per) { got.push_back(per); };
  p->ConvertToBW_FloydSteinberg();
  EXPECT_EQ(Bits(*b), "BWB/BWB");
  // A two-row image reports exactly 0, 50 and 100, each once.
  EXPECT_EQ(got, (std::vector<int>{0, 50, 100}));
  EXPECT_FALSE(b->HasAlphaChannel());
}

// Grid 10 200 50 / 90 30 60 / 0 0 0. At (2,0) the window clips to 50 and 60, mean 55, so 50 is
// black; offset 10 lowers the bar to 45 and whitens it; offset -1 blackens the zero row since 0 >=
// 1 fails.
TEST(ProcMonochrome, LocalThresholdWorkedByHand) {
  const std::vector<uint8_t> levels{10, 200, 50, 90, 30, 60, 0, 0, 0};
  struct Case {
    TVXThreshMode mode;
    int offset;
    const char* expected;
  };
  // WinSize 2: the pixel with its right, lower and lower-right neighbours.
  const Case cases[] = {{vxtMean, 0, "BWB/WWW/WWW"},
                        {vxtMedian, 0, "BWB/WWW/WWW"},
                        {vxtMeanMinMax, 0, "BWB/WWW/WWW"},
                        {vxtMean, 10, "BWW/WWW/WWW"},
                        {vxtMean, -1, "BWB/WWW/BBB"}};
  for (const Case& c : cases) {
    auto b = GreyImage(3, 3, levels);
    TVantrixProc::CreateFromBitmap(b.get())->ConvertToBWLocalThreshold(2, c.mode, c.offset);
    EXPECT_EQ(Bits(*b), c.expected) << int(c.mode) << " offset " << c.offset;
  }
}

// Every mode is checked against LocalWhite for window sizes from 0 up to 100000, far past the
// 37x23 image, with offsets 0 and 7.
TEST(ProcMonochrome, LocalThresholdMatchesTheWindowDefinition) {
  auto src = vx::test::RandomRGB(37, 23, 4);
  // Fewer distinct levels make equal statistics (and the ">=" edge) common.
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) {
      const uint8_t v = static_cast<uint8_t>((src->Pixels_vx24RGB(x, y).r / 32) * 32);
      src->SetPixels_vx24RGB(x, y, CreateRGB(v, v, v));
    }
  std::vector<uint8_t> g(37 * 23);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) g[static_cast<size_t>(y * 37 + x)] = src->Pixels_vx24RGB(x, y).r;
  for (TVXThreshMode mode : {vxtMean, vxtMedian, vxtMeanMinMax})
    for (int win : {0, 1, 2, 3, 5, 8, 15, 51, 100000})
      for (int offset : {0, 7}) {
        // Each combination starts a new b from src, since the conversion turns the bitmap it works
        // on into 1-bit.
        TVXBitmap b;
        b.AssignEx(src.get(), false);
        TVantrixProc::CreateFromBitmap(&b)->ConvertToBWLocalThreshold(win, mode, offset);
        ASSERT_EQ(b.PixelFormat(), vx1g);
        int wrong = 0;
        for (int y = 0; y < 23; ++y)
          for (int x = 0; x < 37; ++x) wrong += b.Pixels_vx1g(x, y) != LocalWhite(g, 37, 23, x, y, win, mode, offset);
        EXPECT_EQ(wrong, 0) << "mode " << int(mode) << " window " << win << " offset " << offset;
      }
}

TEST(ProcMonochrome, LocalThresholdProgressReportsChangesOnly) {
  auto b = Uniform(2, 3, 10);
  auto p = TVantrixProc::CreateFromBitmap(b.get());
  std::vector<int> got;
  p->OnProgress = [&](TVXObject*, int per) { got.push_back(per); };
  p->ConvertToBWLocalThreshold(5, vxtMedian, 0);
  // Three rows give 100 x k / 3 truncated: 0, 33, 66, then 100.
  EXPECT_EQ(got, (std::vector<int>{0, 33, 66, 100}));
}

TEST(ProcMonochrome, ConvertToByColourCount) {
  {  // fewer than 3 colours: black and white
    auto b = vx::test::RandomRGB(9, 9, 1);
    TVantrixProc::CreateFromBitmap(b.get())->ConvertTo(2, vxOrdered);
    EXPECT_EQ(b->PixelFormat(), vx1g);
  }
  {  // dithering with at most 256 colours: a palette image
    auto b = vx::test::RandomRGB(20, 20, 2);
    TVantrixProc::CreateFromBitmap(b.get())->ConvertTo(16, vxDithering);
    EXPECT_EQ(b->PixelFormat(), vx8p);
    EXPECT_EQ(b->PaletteUsed(), 16);
    EXPECT_LE(CountColours(*b), 16);
  }
  for (int n : {8, 300, 1024}) {  // in place, up to 1024 colours; the image stays 24-bit
    for (TVXDitherMethod m : {vxThreshold, vxDithering}) {
      auto b = vx::test::RandomRGB(64, 64, 3);
      TVantrixProc::CreateFromBitmap(b.get())->ConvertTo(n, m);
      // Dithering to 256 colours or fewer gives a palette image, as in the 16-colour block, so the
      // 24-bit checks run there only for 300 and 1024.
      if (m == vxDithering && n <= 256) continue;
      EXPECT_EQ(b->PixelFormat(), vx24RGB);
      EXPECT_LE(CountColours(*b), n) << n;
      // The lower bound n/4 makes sure the 4096 random pixels keep many colours instead of
      // collapsing to a few.
      EXPECT_GT(CountColours(*b), n / 4) << n;
    }
  }
  {  // above 1024: pixels unchanged, yet an operation with its caption
    // The rig gives the bitmap b, its starting copy orig and the component p used on it.
    vx::test::TUndoRig rig(6, 6, 4);
    auto& b = rig.b;
    TVXBitmap& orig = rig.orig;
    TVantrixProc* p = rig.p;
    p->ConvertTo(2000, vxDithering);
    EXPECT_TRUE(vx::test::SameImage(*b, orig));
    EXPECT_EQ(p->UndoCaptions(0), "Convert to 2000 colors");
  }
}

// Four colours fit within 8, so the dithered reduction must reproduce every pixel exactly; height
// 1 checks that a single-row image works.
TEST(ProcMonochrome, DitheredReductionOfFewColoursIsExactAndOneRowWorks) {
  const std::vector<TRGB> colours{CreateRGB(200, 10, 10), CreateRGB(10, 200, 10), CreateRGB(1, 2, 3),
                                  CreateRGB(250, 250, 0)};
  for (int h : {1, 5}) {
    TVXBitmap b(7, h, vx24RGB);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 7; ++x) b.SetPixels_vx24RGB(x, y, colours[static_cast<size_t>((x + 2 * y) % 4)]);
    auto p = TVantrixProc::CreateFromBitmap(&b);
    std::vector<int> got;
    p->OnProgress = [&](TVXObject*, int per) { got.push_back(per); };
    p->ConvertTo(8, vxDithering);
    ASSERT_EQ(b.PixelFormat(), vx8p);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 7; ++x) EXPECT_EQ(b.Pixels(x, y), colours[static_cast<size_t>((x + 2 * y) % 4)]) << x << "," << y;
    EXPECT_EQ(got, std::vector<int>{100});  // the dithered reduction reports nothing itself
  }
}

TEST(ProcMonochrome, ConvertToPaletteWritesThePalette) {
  TVantrixProc unbound;
  unbound.SetAttachedVXBitmap(nullptr);
  // Without a bitmap, a request for 0 colours with a null palette must return without throwing.
  EXPECT_NO_THROW(unbound.ConvertToPalette(0, nullptr, vxOrdered));

  TRGB pal[16];
  std::fill(std::begin(pal), std::end(pal), CreateRGB(7, 7, 7));
  auto bw = vx::test::RandomRGB(5, 5, 6);
  // Two colours give a 1-bit image, and pal receives black in entry 0 and white in entry 1.
  TVantrixProc::CreateFromBitmap(bw.get())->ConvertToPalette(2, pal, vxThreshold);
  EXPECT_EQ(bw->PixelFormat(), vx1g);
  EXPECT_EQ(pal[0], CreateRGB(0, 0, 0));
  EXPECT_EQ(pal[1], CreateRGB(255, 255, 255));

  std::fill(std::begin(pal), std::end(pal), CreateRGB(7, 7, 7));
  TVXBitmap few(3, 1, vx24RGB);
  few.SetPixels_vx24RGB(0, 0, CreateRGB(1, 2, 3));
  few.SetPixels_vx24RGB(1, 0, CreateRGB(9, 9, 0));
  few.SetPixels_vx24RGB(2, 0, CreateRGB(1, 2, 3));
  // Two distinct colours with dithering to 16 leave the image 24-bit, unlike ConvertTo, and pal
  // gets the colours here in the order they first appear.
  TVantrixProc::CreateFromBitmap(&few)->ConvertToPalette(16, pal, vxDithering);
  EXPECT_EQ(few.PixelFormat(), vx24RGB);
  EXPECT_EQ(pal[0], CreateRGB(1, 2, 3));
  EXPECT_EQ(pal[1], CreateRGB(9, 9, 0));
  EXPECT_EQ(pal[2], CreateRGB(7, 7, 7));  // only the colours found are written
  EXPECT_EQ(few.Pixels_vx24RGB(1, 0), CreateRGB(9, 9, 0));
}

// Each operation must change the image, record its caption and operation code, and be reversed
// exactly by Undo.
TEST(ProcMonochrome, UndoRestoresWithCaptionAndCode) {
  struct Case {
    std::string name;
    std::function<void(TVantrixProc&)> op;
    std::string caption;
    int code;
  };
  TRGB pal[8];
  const Case cases[] = {
      {"ordered", [](TVantrixProc& p) { p.ConvertToBWOrdered(); }, "Monochrome", 32},
      {"threshold", [](TVantrixProc& p) { p.ConvertToBWThreshold(-1); }, "Monochrome", 33},
      {"floyd", [](TVantrixProc& p) { p.ConvertToBW_FloydSteinberg(); }, "Monochrome", 30},
      {"local", [](TVantrixProc& p) { p.ConvertToBWLocalThreshold(7, vxtMedian, 0); }, "Monochrome", 31},
      {"colours", [](TVantrixProc& p) { p.ConvertTo(5, vxDithering); }, "Convert to 5 colors", 26},
      {"palette", [&pal](TVantrixProc& p) { p.ConvertToPalette(8, pal, vxOrdered); }, "Convert to Palette", 35},
  };
  for (const Case& c : cases) {
    vx::test::TUndoRig rig(9, 7, 8);
    auto& b = rig.b;
    TVXBitmap& orig = rig.orig;
    TVantrixProc* p = rig.p;
    p->SetSelected(true);  // ignored: these work on the whole image
    p->SetSelectedRect(TRect{0, 0, 2, 2});
    c.op(*p);
    EXPECT_FALSE(vx::test::SameImage(*b, orig)) << c.name;
    TVXUndoStoreInfo info;
    ASSERT_TRUE(p->GetUndoInfo(0, info)) << c.name;
    EXPECT_EQ(info.Caption, c.caption);
    EXPECT_EQ(info.Operation, c.code);
    p->Undo();
    EXPECT_TRUE(vx::test::SameImage(*b, orig)) << c.name;
  }
}
