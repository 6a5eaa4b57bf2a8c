// Channel operations of the processing component: the demo's split and merge through the frame,
// the gate's conversion, channel mapping, progress, and failures that leave the image as it was.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/exception.h"
#include "proc/vantrix_proc.h"
#include "proc_test_util.h"
#include "proc_test_view.h"

using namespace vx;
using vx::test::TTestProcView;

namespace {

struct Counters {
  // Every percentage in the order reported.
  std::vector<int> progress;
  // Number of OnFinishWork calls.
  int finished = 0;
  void Attach(TVantrixProc& p) {
    // Both handlers capture this, so the Counters must outlive the component's use of them.
    p.OnProgress = [this](TVXObject*, int per) { progress.push_back(per); };
    p.OnFinishWork = [this](TVXObject*) { ++finished; };
  }
};

// Source and destination as the demo has them: each with the component of its view.
struct ProcChannels : ::testing::Test {
  TTestProcView srcView, dstView;
  TVantrixProc* src = new TVantrixProc(&srcView);
  TVantrixProc* dst = new TVantrixProc(&dstView);
  // Each view holds one vx24RGB layer, 7 x 5 for the source and 3 x 3 for the destination.
  TVXBitmap* srcBmp = &srcView.AddLayer(7, 5, vx24RGB);
  TVXBitmap* dstBmp = &dstView.AddLayer(3, 3, vx24RGB);
  TVXBitmap r, g, b;
  ProcChannels() {
    // The source gets seeded random rows; the destination a single colour, so a restored image is
    // easy to tell from a merged one.
    test::FillRandomRows(*srcBmp, 11);
    dstBmp->Fill(0x123456);
    // Both components are attached to their views in the constructor, before any test body runs.
    src->SetAttachedVantrix(&srcView);
    dst->SetAttachedVantrix(&dstView);
  }
};

}  // namespace

TEST_F(ProcChannels, DemoSplitsIntoGreyImagesAndMergesBackWithOneUndoStep) {
  // Copy of the destination before the merge, for the undo check.
  TVXBitmap dstBefore(dstBmp);
  src->GetRGBChannelAll(r, g, b);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      const TRGB s = srcBmp->Pixels_vx24RGB(x, y);
      EXPECT_EQ(r.Pixels_vx24RGB(x, y), CreateRGB(s.r, s.r, s.r));
      EXPECT_EQ(g.Pixels_vx24RGB(x, y), CreateRGB(s.g, s.g, s.g));
      EXPECT_EQ(b.Pixels_vx24RGB(x, y), CreateRGB(s.b, s.b, s.b));
    }
  EXPECT_EQ(src->UndoCount(), 0);  // a split only reads
  EXPECT_EQ(srcView.Updates, 0);

  // Merging 7 x 5 channel images into the 3 x 3 destination must give an image equal to the 7 x 5
  // source.
  dst->SetFromRGBChannels(r, g, b);
  EXPECT_TRUE(test::SameImage(*dstBmp, *srcBmp));
  // Exactly one view update, and at least one image change notice.
  EXPECT_EQ(dstView.Updates, 1);
  EXPECT_GE(dstView.ImageChanges, 1);
  ASSERT_EQ(dst->UndoCount(), 1);
  TVXUndoStoreInfo info;
  ASSERT_TRUE(dst->GetUndoInfo(0, info));
  EXPECT_EQ(info.Caption, "Adjust RGB");
  // The merge records undo code 133 with the image as its source.
  EXPECT_EQ(info.Operation, 133);
  EXPECT_EQ(info.Source, vxuImage);

  // Undo restores the 3 x 3 destination and Redo brings the merged image back.
  dst->Undo(true);
  EXPECT_TRUE(test::SameImage(*dstBmp, dstBefore));
  dst->Redo(true);
  EXPECT_TRUE(test::SameImage(*dstBmp, *srcBmp));
}

TEST_F(ProcChannels, DemoWorksOnStandaloneBitmaps) {
  TVXBitmap source(9, 4, vx24RGB), target;
  test::FillRandomRows(source, 3);
  auto split = TVantrixProc::CreateFromBitmap(&source);
  auto merge = TVantrixProc::CreateFromBitmap(&target);
  // Undo recording is on only for the merging component.
  merge->SetAutoUndo(true);
  split->GetRGBChannelAll(r, g, b);
  merge->SetFromRGBChannels(r, g, b);
  EXPECT_TRUE(test::SameImage(target, source));
  EXPECT_EQ(merge->UndoCount(), 0);  // the empty target was too small for a snapshot
  // The second merge lands on a target that now has pixels, so one snapshot is recorded.
  merge->SetFromRGBChannels(r, g, b);
  ASSERT_EQ(merge->UndoCount(), 1);
  EXPECT_EQ(merge->UndoCaptions(0), "Adjust RGB");
}

TEST_F(ProcChannels, PaletteSourceIsConvertedTo24BitFirst) {
  // A second layer (index 1) with palette entry 5 set to (200, 100, 50) and every pixel set to
  // that entry.
  TVXBitmap& pal = srcView.AddLayer(4, 2, vx8p);
  pal.SetPalette(5, CreateRGB(200, 100, 50));
  pal.Fill(5);
  // Makes the new layer the current one and reports the change so the component works on it.
  srcView.Current = 1;
  srcView.FireBitmapChange(0);
  src->GetRGBChannelAll(r, g, b);
  // The split turns the layer itself into vx24RGB before reading the components.
  EXPECT_EQ(pal.PixelFormat(), vx24RGB);
  EXPECT_EQ(r.Pixels_vx24RGB(3, 1), CreateRGB(200, 200, 200));
  EXPECT_EQ(b.Pixels_vx24RGB(0, 0), CreateRGB(50, 50, 50));
}

TEST_F(ProcChannels, SplitsOfARefusedFormatDoNothingWithoutAutomaticConversion) {
  struct Op {
    const char* name;
    // The split forms report through the target's fill, the single-channel forms through a
    // non-null result.
    std::function<bool(TVantrixProc&, TVXBitmap&)> run;  // true when a bitmap came back or was filled
  };
  const Op ops[] = {
      {"GetRGBChannelAll", [](TVantrixProc& p, TVXBitmap& t) { TVXBitmap x, y; p.GetRGBChannelAll(t, x, y); return !t.IsEmpty(); }},
      {"GetRGBChannel(ch)", [](TVantrixProc& p, TVXBitmap&) { return p.GetRGBChannel(vxcGreen) != nullptr; }},
      {"GetRGBChannelByIndex", [](TVantrixProc& p, TVXBitmap&) { return p.GetRGBChannelByIndex(0) != nullptr; }},
      {"GetHSVChannelAll", [](TVantrixProc& p, TVXBitmap& t) { TVXBitmap x, y; p.GetHSVChannelAll(t, x, y); return !t.IsEmpty(); }},
      {"GetHSVChannel", [](TVantrixProc& p, TVXBitmap&) { return p.GetHSVChannel(1) != nullptr; }},
  };
  for (const Op& op : ops) {
    for (bool autoConvert : {true, false}) {
      SCOPED_TRACE(std::string(op.name) + (autoConvert ? " auto" : " no auto"));
      TVXBitmap grey(5, 3, vx8g);
      grey.Fill(90);
      auto p = TVantrixProc::CreateFromBitmap(&grey);
      p->SetAutoConvertFormat(autoConvert);
      Counters c;
      c.Attach(*p);
      TVXBitmap target;
      // With automatic conversion the grey image becomes vx24RGB, the split runs, progress is
      // reported and the finish event fires once; without it nothing runs, the format stays vx8g
      // and neither event fires.
      EXPECT_EQ(op.run(*p, target), autoConvert);
      EXPECT_EQ(grey.PixelFormat(), autoConvert ? vx24RGB : vx8g);
      EXPECT_EQ(c.finished, autoConvert ? 1 : 0);
      EXPECT_EQ(c.progress.empty(), !autoConvert);
    }
  }
}

// A channel number is a TVXChannel; a plain int (a byte position, in the reverse order) must go
// through GetRGBChannelByIndex instead of being taken silently.
template <class P>
concept TakesIntAsChannel = requires(P& p) { p.GetRGBChannel(0); };
// GetRGBChannel must not accept a literal int; byte positions go through GetRGBChannelByIndex.
static_assert(!TakesIntAsChannel<TVantrixProc>);

TEST_F(ProcChannels, ChannelChoiceMapsToTheComponentBytes) {
  srcBmp->SetPixels_vx24RGB(0, 0, CreateRGB(30, 20, 10));
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TVXBitmap>()> get;
    uint8_t grey;
  };
  // Byte positions are in the reverse order of the channels: 0 is blue (10), 2 is red (30); 7
  // reads as red and -4 as blue.
  const Case cases[] = {
      {"red", [&] { return src->GetRGBChannel(vxcRed); }, 30},
      {"green", [&] { return src->GetRGBChannel(vxcGreen); }, 20},
      {"blue", [&] { return src->GetRGBChannel(vxcBlue); }, 10},
      {"byte 0", [&] { return src->GetRGBChannelByIndex(0); }, 10},
      {"byte 2", [&] { return src->GetRGBChannelByIndex(2); }, 30},
      {"byte 7 reads as red", [&] { return src->GetRGBChannelByIndex(7); }, 30},
      {"negative byte reads as blue", [&] { return src->GetRGBChannelByIndex(-4); }, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bmp = c.get();
    ASSERT_NE(bmp, nullptr);
    // Each channel image has the source's width of 7.
    EXPECT_EQ(bmp->Width(), 7);
    EXPECT_EQ(bmp->Pixels_vx24RGB(0, 0), CreateRGB(c.grey, c.grey, c.grey));
  }
  Counters c;
  c.Attach(*src);
  // A channel outside red, green and blue gives no bitmap but still fires the finish event once.
  EXPECT_EQ(src->GetRGBChannel(static_cast<TVXChannel>(3)), nullptr);
  EXPECT_EQ(c.finished, 1);
}

TEST_F(ProcChannels, HSVChannelsOfPureColours) {
  srcBmp->SetPixels_vx24RGB(0, 0, CreateRGB(0, 255, 0));
  srcBmp->SetPixels_vx24RGB(1, 0, CreateRGB(0, 0, 255));
  // Hue on the 0..255 scale: pure green gives 85 and pure blue 170.
  auto hue = src->GetHSVChannel(0);
  ASSERT_NE(hue, nullptr);
  EXPECT_EQ(hue->Pixels_vx24RGB(0, 0).r, 85);
  EXPECT_EQ(hue->Pixels_vx24RGB(1, 0).r, 170);
  TVXBitmap h, s, v;
  src->GetHSVChannelAll(h, s, v);
  EXPECT_EQ(s.Pixels_vx24RGB(0, 0).r, 255);
  EXPECT_EQ(v.Pixels_vx24RGB(1, 0).r, 255);
  EXPECT_EQ(h.Pixels_vx24RGB(1, 0).r, 170);
}

TEST_F(ProcChannels, OneRowImageReportsZeroOnceThenHundred) {
  TVXBitmap row(6, 1, vx24RGB);
  row.Fill(0x808080);
  auto p = TVantrixProc::CreateFromBitmap(&row);
  Counters c;
  c.Attach(*p);
  p->GetRGBChannelAll(r, g, b);
  // A one-row image reports 0 for its row, then 100 on finishing.
  EXPECT_EQ(c.progress, (std::vector<int>{0, 100}));
  c.progress.clear();
  p->SetFromRGBChannels(r, g, b);
  EXPECT_EQ(c.progress, (std::vector<int>{0, 100}));
  // One finish event per operation, the split and the merge.
  EXPECT_EQ(c.finished, 2);
}

TEST_F(ProcChannels, BadChannelImagesLeaveTheImageAndTheUndoEntry) {
  struct Case {
    const char* name;
    int gw, gh;
    TVXPixelFormat bf;
    const char* message;
  };
  const Case cases[] = {
      {"sizes", 10, 11, vx24RGB, "Bitmaps are not same size"},
      {"format", 10, 10, vx8g, "Bitmaps are not 24bit"},
      {"format before sizes", 10, 11, vx8g, "Bitmaps are not 24bit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The undo list is cleared each time so its count after the failure can be checked.
    dst->ClearAllUndo();
    TVXBitmap before(dstBmp);
    const int updatesBefore = dstView.Updates;
    Counters counters;
    counters.Attach(*dst);
    int changed = 0;
    // Counts change notices from the destination bitmap, which must stay at zero.
    dstBmp->OnChanged = [&](TVXObject*) { ++changed; };
    TVXBitmap cr(10, 10, vx24RGB), cg(c.gw, c.gh, vx24RGB), cb(10, 10, c.bf);
    try {
      dst->SetFromRGBChannels(cr, cg, cb);
      ADD_FAILURE() << "no exception";
    } catch (const EVXException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // Cleared before changed goes out of scope at the end of the iteration, since the handler
    // holds a reference to it.
    dstBmp->OnChanged = nullptr;
    EXPECT_TRUE(test::SameImage(*dstBmp, before));
    EXPECT_EQ(changed, 0);
    // The failed merge leaves one "Adjust RGB" entry while the image, the change notices, the view
    // updates, the finish event and the progress all stay as they were.
    EXPECT_EQ(dst->UndoCount(), 1);
    EXPECT_EQ(dst->UndoCaptions(0), "Adjust RGB");
    EXPECT_EQ(dstView.Updates, updatesBefore);
    EXPECT_EQ(counters.finished, 0);
    EXPECT_TRUE(counters.progress.empty());
  }
}

// A progress handler that raises stops the merge part-way; the image is put back as it was
// before, from the operation's undo snapshot or, without one, from a private copy. The image is
// large enough for the rows to run in bands on several threads.
TEST_F(ProcChannels, MergeStoppedByItsProgressHandlerLeavesTheImageAsItWas) {
  // 400 x 300 channel images, split once and reused by every case.
  auto source = test::RandomRGB(400, 300, 21);
  TVXBitmap cr, cg, cb;
  auto split = TVantrixProc::CreateFromBitmap(source.get());
  split->GetRGBChannelAll(cr, cg, cb);
  struct Case {
    const char* name;
    bool autoUndo;
    // Width 400 matches the channel images; 50 makes the merge change the target's size.
    int width;  // of the image merged into: the same size rewrites rows in place
  };
  for (const Case& c : {Case{"undo, same size", true, 400}, Case{"undo, other size", true, 50},
                        Case{"no undo, same size", false, 400}, Case{"no undo, other size", false, 50}}) {
    SCOPED_TRACE(c.name);
    auto target = test::RandomRGB(c.width, 300, 5);
    // An alpha channel of 128 shows whether restoration also brings back the alpha values.
    target->AlphaFill(128);
    // Copy of the target before the interrupted merge.
    TVXBitmap before(target.get());
    auto p = TVantrixProc::CreateFromBitmap(target.get());
    p->SetAutoUndo(c.autoUndo);
    int finished = 0;
    p->OnFinishWork = [&](TVXObject*) { ++finished; };
    // Throws as soon as a report reaches 10 %, part-way through the rows.
    p->OnProgress = [](TVXObject*, int per) {
      if (per >= 10) throw std::runtime_error("stop");
    };
    EXPECT_THROW(p->SetFromRGBChannels(cr, cg, cb), std::runtime_error);
    EXPECT_TRUE(test::SameImage(*target, before));
    ASSERT_TRUE(target->HasAlphaChannel());
    EXPECT_EQ(target->Alpha(3, 3), 128);
    // The undo entry is kept only when automatic undo is on.
    EXPECT_EQ(p->UndoCount(), c.autoUndo ? 1 : 0);
    // The finish event never fires for the interrupted merge.
    EXPECT_EQ(finished, 0);
  }
}
