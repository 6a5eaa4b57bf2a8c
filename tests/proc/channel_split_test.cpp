// Channel split and merge: values, progress, errors, and agreement of the vector row kernels
// with the per-pixel formulas whatever the width and storage.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/exception.h"
#include "bitmap/bitmap.h"
#include "proc/channel_rows.h"
#include "proc/channel_split.h"
#include "settings/global_settings.h"

using namespace vx;

namespace {

TRGB Px(TVXBitmap& b, int x, int y) { return b.Pixels_vx24RGB(x, y); }

void FillRandom(TVXBitmap& b, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int y = 0; y < b.Height(); ++y) {
    auto* p = static_cast<uint8_t*>(b.ScanLine(y));
    // Only the Width*3 pixel bytes of each row are written, so this suits 24-bit images; the fixed
    // seed makes every run give the same pixels.
    for (int i = 0; i < b.Width() * 3; ++i) p[i] = static_cast<uint8_t>(rng());
  }
}

// The merge formula of one pixel, written out plainly.
TRGB MergedPixel(TRGB r, TRGB g, TRGB b) {
  // Red is the mean of all three bytes of the red image, and green and blue weigh their own byte
  // twice and the other once; integer division truncates, so a grey input v gives (3v)/3 = v and
  // (2v+v)/3 = v.
  return CreateRGB(static_cast<uint8_t>((r.r + r.g + r.b) / 3), static_cast<uint8_t>((2 * g.g + g.b) / 3),
                   static_cast<uint8_t>((2 * b.b + b.g) / 3));
}

struct ProgressLog {
  // Collects each percentage in the order it is reported.
  std::vector<int> values;
  TVXProgressSink Sink() {
    // The sink captures this, so the log must outlive the operation that reports through it.
    return TVXProgressSink{[this](TVXObject*, int per) { values.push_back(per); }, nullptr};
  }
};

}  // namespace

TEST(ProcChannelSplit, SplitGivesGreyImagesOfEachComponentAndMergeRestoresThem) {
  TVXBitmap src(1, 1, vx24RGB), r, g, b, merged;
  src.SetPixels_vx24RGB(0, 0, CreateRGB(30, 20, 10));
  // Each target becomes a grey image holding one component of the source in all three bytes.
  SplitChannelsRGB(src, r, g, b);
  EXPECT_EQ(Px(r, 0, 0), CreateRGB(30, 30, 30));
  EXPECT_EQ(Px(g, 0, 0), CreateRGB(20, 20, 20));
  EXPECT_EQ(Px(b, 0, 0), CreateRGB(10, 10, 10));
  // Merging the three grey images gives back the source, since each formula returns v for a grey
  // value v.
  MergeChannelsRGB(merged, r, g, b);
  EXPECT_EQ(merged.PixelFormat(), vx24RGB);
  EXPECT_EQ(Px(merged, 0, 0), CreateRGB(30, 20, 10));
}

TEST(ProcChannelSplit, MergeReadsOnlyTheBytesOfItsFormula) {
  // Red averages all three bytes of the red image; green and blue weigh their own byte twice and
  // never read byte 2.
  TVXBitmap r(1, 1, vx24RGB), g(1, 1, vx24RGB), b(1, 1, vx24RGB), merged;
  // The braces list the stored bytes, so this red image holds 255 only in its red byte.
  r.SetPixels_vx24RGB(0, 0, TRGB{0, 0, 255});
  g.SetPixels_vx24RGB(0, 0, TRGB{255, 0, 0});
  b.SetPixels_vx24RGB(0, 0, TRGB{0, 255, 0});
  MergeChannelsRGB(merged, r, g, b);
  // Red 255/3 = 85; green (2*0 + 255)/3 = 85 from the green image's blue byte; blue (2*0 + 255)/3
  // = 85 from the blue image's green byte.
  EXPECT_EQ(Px(merged, 0, 0), CreateRGB(85, 85, 85));
}

// The splits and extractions refuse a source that is not vx24RGB by their result, with the
// targets as they were.
TEST(ProcChannelSplit, NonColourSourceLeavesTargetsUntouchedAndSaysSo) {
  TVXBitmap grey(4, 4, vx8g), r(2, 2, vx24RGB), g, b;
  r.SetPixels_vx24RGB(1, 1, CreateRGB(1, 2, 3));
  // Both splits return false for a vx8g source.
  EXPECT_FALSE(SplitChannelsRGB(grey, r, g, b));
  EXPECT_FALSE(SplitChannelsHSV(grey, r, g, b));
  EXPECT_EQ(r.Width(), 2);
  EXPECT_EQ(Px(r, 1, 1), CreateRGB(1, 2, 3));
  // An empty target stays empty after the refusal.
  EXPECT_TRUE(g.IsEmpty());
  EXPECT_EQ(ExtractChannel(grey, vxcRed), nullptr);
  EXPECT_EQ(ExtractChannelRGB(grey, 0), nullptr);
  EXPECT_EQ(ExtractChannelHSV(grey, 0), nullptr);
  // The same targets are accepted once the source is vx24RGB.
  TVXBitmap colour(1, 1, vx24RGB);
  EXPECT_TRUE(SplitChannelsRGB(colour, r, g, b));
  EXPECT_TRUE(SplitChannelsHSV(colour, r, g, b));
}

TEST(ProcChannelSplit, MergeErrorsComeBeforeTouchingTheTarget) {
  struct Case {
    TVXPixelFormat fr, fg, fb;
    int hg;
    const char* message;
  };
  // The third case breaks both rules at once and expects the format message, so the format test
  // must stay ahead of the size test.
  const Case cases[] = {
      {vx24RGB, vx24RGB, vx24RGB, 11, "Bitmaps are not same size"},
      {vx24RGB, vx8g, vx24RGB, 10, "Bitmaps are not 24bit"},
      {vx8g, vx24RGB, vx24RGB, 11, "Bitmaps are not 24bit"},  // the format test comes first
  };
  for (const Case& c : cases) {
    // The target starts 3 x 3 with one marked pixel, so any change of size or content before the
    // throw would be seen.
    TVXBitmap r(10, 10, c.fr), g(10, c.hg, c.fg), b(10, 10, c.fb), target(3, 3, vx24RGB);
    target.SetPixels_vx24RGB(0, 0, CreateRGB(7, 8, 9));
    try {
      MergeChannelsRGB(target, r, g, b);
      // Reached only when MergeChannelsRGB returns instead of throwing.
      ADD_FAILURE() << "no exception for " << c.message;
    } catch (const EVXException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(target.Width(), 3);
    EXPECT_EQ(Px(target, 0, 0), CreateRGB(7, 8, 9));
  }
}

// A channel is a TVXChannel (red 0); a byte position (red 2) goes through the form named for it.
template <class C>
concept ExtractTakesAsChannel = requires(TVXBitmap& b, C c) { ExtractChannel(b, c); };
// ExtractChannel accepts a TVXChannel but not a plain int, so a byte position cannot be passed as
// a channel by mistake.
static_assert(ExtractTakesAsChannel<TVXChannel> && !ExtractTakesAsChannel<int>);

TEST(ProcChannelSplit, ExtractByChannelAndByBytePosition) {
  TVXBitmap src(2, 1, vx24RGB);
  src.SetPixels_vx24RGB(1, 0, CreateRGB(30, 20, 10));
  struct Case {
    const char* name;
    std::unique_ptr<TVXBitmap> (*extract)(TVXBitmap&);
    // Grey value expected at the set pixel.
    int expected;  // -1: none
  };
  // Byte positions count from the stored blue byte: 0 is blue (10) and 2 is red (30); positions
  // above 2 read as 2 and below 0 read as 0.
  const Case cases[] = {
      {"red", [](TVXBitmap& s) { return ExtractChannel(s, vxcRed); }, 30},
      {"green", [](TVXBitmap& s) { return ExtractChannel(s, vxcGreen); }, 20},
      {"blue", [](TVXBitmap& s) { return ExtractChannel(s, vxcBlue); }, 10},
      {"no channel", [](TVXBitmap& s) { return ExtractChannel(s, static_cast<TVXChannel>(3)); }, -1},
      {"byte 0", [](TVXBitmap& s) { return ExtractChannelRGB(s, 0); }, 10},
      {"byte 1", [](TVXBitmap& s) { return ExtractChannelRGB(s, 1); }, 20},
      {"byte 2", [](TVXBitmap& s) { return ExtractChannelRGB(s, 2); }, 30},
      {"byte 7 reads as 2", [](TVXBitmap& s) { return ExtractChannelRGB(s, 7); }, 30},
      {"byte -5 reads as 0", [](TVXBitmap& s) { return ExtractChannelRGB(s, -5); }, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = c.extract(src);
    if (c.expected < 0) {
      EXPECT_EQ(out, nullptr);
      continue;
    }
    ASSERT_NE(out, nullptr);
    const auto v = static_cast<uint8_t>(c.expected);
    // Only pixel (1, 0) was set, so it is the one compared.
    EXPECT_EQ(Px(*out, 1, 0), CreateRGB(v, v, v));
  }
}

TEST(ProcChannelSplit, ProgressIsReportedPerRowAndNeverReaches100) {
  struct Case {
    int height;
    std::vector<int> expected;
  };
  // Each row y reports y*100/height, so the last row of 3 reports 2*100/3 = 66 and 100 is never
  // reached.
  const Case cases[] = {{1, {0}}, {3, {0, 33, 66}}, {4, {0, 25, 50, 75}}};
  for (const Case& c : cases) {
    TVXBitmap src(5, c.height, vx24RGB), r, g, b, merged;
    ProgressLog split, merge;
    SplitChannelsRGB(src, r, g, b, split.Sink());
    MergeChannelsRGB(merged, r, g, b, merge.Sink());
    EXPECT_EQ(split.values, c.expected);
    EXPECT_EQ(merge.values, c.expected);
  }
}

TEST(ProcChannelSplit, ProgressStaysInRowOrderWhenRowsRunOnSeveralThreads) {
  // 300 x 300 pixels is above the size from which operations may use several threads.
  VXGlobalSettings().SetImageProcMaxThreads(4);
  VXGlobalSettings().SetDefaultCoresCount(4);
  TVXBitmap src(300, 300, vx24RGB), r, g, b, merged;
  FillRandom(src, 7);
  ProgressLog log;
  SplitChannelsRGB(src, r, g, b);
  MergeChannelsRGB(merged, r, g, b, log.Sink());
  // One report per row even though the rows ran on several threads.
  ASSERT_EQ(log.values.size(), 300u);
  // Row y must report y*100/300; row 150 gives 50.
  for (int y = 0; y < 300; ++y) EXPECT_EQ(log.values[static_cast<size_t>(y)], y * 100 / 300);
  // A sampled grid (every 37th row, every 13th column) checks the split-then-merge round trip.
  for (int y = 0; y < 300; y += 37)
    for (int x = 0; x < 300; x += 13) EXPECT_EQ(Px(merged, x, y), Px(src, x, y));
  DestroySingletonInstance();
}

TEST(ProcChannelSplit, RowKernelsMatchThePixelFormulasAtEveryWidth) {
  // Widths around the vector block sizes exercise the head, the blocks and the tail.
  for (int n : {1, 2, 15, 16, 17, 31, 32, 33, 34, 47, 64, 65, 97, 200}) {
    std::mt19937 rng(static_cast<uint32_t>(n));
    // d receives the merged row and s is the source of the split; sizes are 3 bytes per pixel.
    std::vector<uint8_t> r(3 * n), g(3 * n), b(3 * n), d(3 * n), s(3 * n);
    for (auto* v : {&r, &g, &b, &s})
      for (auto& byte : *v) byte = static_cast<uint8_t>(rng());
    MergeRowRGB(r.data(), g.data(), b.data(), d.data(), n);
    for (int x = 0; x < n; ++x) {
      auto at = [x](const std::vector<uint8_t>& v) { return TRGB{v[3 * x], v[3 * x + 1], v[3 * x + 2]}; };
      ASSERT_EQ(at(d), MergedPixel(at(r), at(g), at(b))) << "width " << n << " pixel " << x;
    }
    std::vector<uint8_t> sr(3 * n), sg(3 * n), sb(3 * n);
    SplitRowRGB(s.data(), sr.data(), sg.data(), sb.data(), n);
    for (int i = 0; i < 3 * n; ++i) {
      // p is the first byte of the pixel that holds byte i; for i = 7, p = 6.
      int p = i - i % 3;
      // Every byte of the red output equals the source's byte 2, every green byte byte 1 and every
      // blue byte byte 0, so each output pixel is grey.
      ASSERT_EQ(sr[i], s[p + 2]);
      ASSERT_EQ(sg[i], s[p + 1]);
      ASSERT_EQ(sb[i], s[p]);
    }
  }
}

TEST(ProcChannelSplit, MergeIntoOneOfItsOwnChannelImages) {
  TVXBitmap src(40, 3, vx24RGB), r, g, b, expected;
  FillRandom(src, 3);
  SplitChannelsRGB(src, r, g, b);
  FillRandom(g, 4);  // non-grey channel images make every byte of the formula count
  // The expected result is made into a separate bitmap first.
  MergeChannelsRGB(expected, r, g, b);
  // g is both the target and the green input; the result must match the one from the separate
  // target.
  MergeChannelsRGB(g, r, g, b);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(Px(g, x, y), Px(expected, x, y));
}

TEST(ProcChannelSplit, WorksWhateverTheStorage) {
  // Channel images in a temporary file: each bitmap keeps its own current row.
  TVXBitmap src(70, 9, vx24RGB), r, g, b, merged;
  FillRandom(src, 11);
  // A minimum file size of zero makes each target use file storage, as the Location checks
  // confirm.
  for (TVXBitmap* t : {&r, &g, &b, &merged}) t->SetMinFileSize(0);
  SplitChannelsRGB(src, r, g, b);
  EXPECT_EQ(r.Location(), vxFile);
  MergeChannelsRGB(merged, r, g, b);
  EXPECT_EQ(merged.Location(), vxFile);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 70; ++x) ASSERT_EQ(Px(merged, x, y), Px(src, x, y));
}

TEST(ProcChannelSplit, HueSaturationValue) {
  struct Case {
    TRGB colour;
    uint8_t h, s, v;
  };
  const Case cases[] = {
      {CreateRGB(255, 0, 0), 0, 255, 255},
      {CreateRGB(0, 255, 0), 85, 255, 255},   // hue 120
      {CreateRGB(0, 0, 255), 170, 255, 255},  // hue 240
      {CreateRGB(0, 0, 0), 0, 0, 0},
      {CreateRGB(128, 128, 128), 0, 0, 128},  // value Round(128 / 255 * 99) = 50
      {CreateRGB(255, 0, 128), 234, 255, 255},  // hue (0 - 50) * 60 / 99 + 360 = 330
  };
  for (const Case& c : cases) {
    TVXBitmap src(1, 1, vx24RGB), h, s, v;
    src.SetPixels_vx24RGB(0, 0, c.colour);
    // Hue, saturation and value come out as grey images on a 0..255 scale: 120 degrees gives 85
    // and 240 degrees gives 170.
    SplitChannelsHSV(src, h, s, v);
    EXPECT_EQ(Px(h, 0, 0), CreateRGB(c.h, c.h, c.h));
    EXPECT_EQ(Px(s, 0, 0), CreateRGB(c.s, c.s, c.s));
    EXPECT_EQ(Px(v, 0, 0), CreateRGB(c.v, c.v, c.v));
    for (int ch = 0; ch < 3; ++ch) {
      // Extracting one channel must give the same grey image as the full split.
      auto one = ExtractChannelHSV(src, ch);
      EXPECT_EQ(Px(*one, 0, 0), Px(ch == 0 ? h : ch == 1 ? s : v, 0, 0));
    }
    EXPECT_EQ(Px(*ExtractChannelHSV(src, 9), 0, 0), Px(h, 0, 0));  // other values select hue
  }
}
