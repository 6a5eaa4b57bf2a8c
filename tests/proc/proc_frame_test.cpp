// The processing component's frame: construction defaults, binding to bitmaps, platform bitmaps
// and views (free notification and the bitmap-change callback), the gate, Update, the end of an
// operation, the selected region and the selection frame.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/exception.h"
#include "bitmap/mask.h"
#include "platform/dib.h"
#include "proc/vantrix_proc.h"
#include "proc_test_util.h"
#include "proc_test_view.h"

using namespace vx;
using vx::test::TTestProcView;

namespace {

// Runs op and passes only if it throws EVXException with exactly the no-bitmap message; a normal
// return is recorded as a failure, and an exception of any other type leaves the test uncaught.
void ExpectNoBitmapError(const std::function<void()>& op) {
  try {
    op();
    ADD_FAILURE() << "no exception";
  } catch (const EVXException& e) {
    EXPECT_STREQ(e.what(), "Active layer does not contain bitmap");
  }
}

}  // namespace

// Auto-undo and whether the component created its own bitmap depend on how it is made; undo limit
// 1, file undo location, view index -1 and automatic conversion must hold for all four ways.
TEST(ProcFrame, DefaultsDependOnHowTheComponentIsMade) {
  TVXComponent owner;
  TVXBitmap bmp(4, 4, vx24RGB);
  TVXPlatformBitmap pb(4, 4, pf24bit);
  struct Case {
    const char* name;
    std::function<TVantrixProc*()> make;
    bool autoUndo, created;
  };
  // keep holds the ownerless components so they are freed when the test ends; the one made with an
  // owner is created with new and not stored here.
  std::vector<std::unique_ptr<TVantrixProc>> keep;
  const Case cases[] = {
      {"with owner", [&] { return new TVantrixProc(&owner); }, true, true},
      {"without owner", [&] { keep.push_back(std::make_unique<TVantrixProc>()); return keep.back().get(); }, false, true},
      {"from bitmap", [&] { keep.push_back(TVantrixProc::CreateFromBitmap(&bmp)); return keep.back().get(); }, false, false},
      {"from platform bitmap", [&] { keep.push_back(TVantrixProc::CreateFromBitmap(&pb)); return keep.back().get(); }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVantrixProc* p = c.make();
    EXPECT_EQ(p->AutoUndo(), c.autoUndo);
    // A VX bitmap is used as given (created false), while a platform bitmap gets a wrapper the
    // component makes itself, so created is true for it as for the ownerless case.
    EXPECT_EQ(p->VXBitmapCreated(), c.created);
    ASSERT_NE(p->AttachedVXBitmap(), nullptr);
    EXPECT_EQ(p->UndoLimit(), 1);
    EXPECT_EQ(p->UndoLocation(), vxFile);
    EXPECT_EQ(p->MViewIndex(), -1);
    EXPECT_TRUE(p->AutoConvertFormat());
  }
  // The returned unique_ptr is a temporary destroyed at the end of this statement; the check is
  // only that the given bitmap itself is bound, not a copy.
  EXPECT_EQ(TVantrixProc::CreateFromBitmap(&bmp)->AttachedVXBitmap(), &bmp);
}

// A default component starts with a bitmap of its own, so operations work before anything is
// bound.
TEST(ProcFrame, UnboundComponentWorksOnItsOwnBitmapUntilTheBitmapIsUnbound) {
  TVantrixProc p;
  EXPECT_TRUE(p.PrepareOperation({vx24RGB}, true));
  TVXBitmap r, g, b;
  EXPECT_NO_THROW(p.GetRGBChannelAll(r, g, b));

  // With no view bound, binding null leaves no bitmap at all; SetAttachedVantrix(nullptr) instead
  // gives a fresh empty bitmap, as the view test shows.
  p.SetAttachedVXBitmap(nullptr);
  EXPECT_EQ(p.AttachedVXBitmap(), nullptr);
  EXPECT_FALSE(p.PrepareOperation({}, false));  // the undo paths: no bitmap, no error
  // grey is valid channel input, so the failure below comes from the missing target bitmap and not
  // from the arguments.
  auto grey = test::Filled(2, 2, 7);
  ExpectNoBitmapError([&] { p.RequireBitmap(); });
  ExpectNoBitmapError([&] { p.GetRGBChannelAll(r, g, b); });
  ExpectNoBitmapError([&] { p.GetRGBChannel(vxcRed); });
  ExpectNoBitmapError([&] { p.GetRGBChannelByIndex(1); });
  ExpectNoBitmapError([&] { p.GetHSVChannelAll(r, g, b); });
  ExpectNoBitmapError([&] { p.GetHSVChannel(2); });
  ExpectNoBitmapError([&] { p.SetFromRGBChannels(*grey, *grey, *grey); });
}

// Cases on a 3x2 vx8g bitmap: a refused format is converted only with automatic conversion; an
// empty allowed set accepts any format untouched; a set already holding vx8g keeps it even with
// conversion on.
TEST(ProcFrame, GateConvertsARefusedFormatOnlyWithAutomaticConversion) {
  struct Case {
    TVXPixelFormatSet allowed;
    bool autoConvert, result;
    TVXPixelFormat after;
  };
  const Case cases[] = {
      {{vx24RGB}, true, true, vx24RGB},
      {{vx24RGB}, false, false, vx8g},
      {{}, false, true, vx8g},
      {{vx8g, vx24RGB}, true, true, vx8g},
  };
  for (const Case& c : cases) {
    // A fresh bitmap per case, since a conversion in one case would change the starting format of
    // the next.
    TVXBitmap bmp(3, 2, vx8g);
    auto p = TVantrixProc::CreateFromBitmap(&bmp);
    p->SetAutoConvertFormat(c.autoConvert);
    EXPECT_EQ(p->PrepareOperation(c.allowed, true), c.result);
    EXPECT_EQ(bmp.PixelFormat(), c.after);
  }
}

TEST(ProcFrame, PlatformBitmapIsWrappedAndChangesFromOutsideAreSeen) {
  TVXPlatformBitmap pb(4, 3, pfDevice);
  auto p = TVantrixProc::CreateFromBitmap(&pb);
  EXPECT_EQ(pb.PixelFormat(), pf24bit);  // a device-format bitmap is switched to 24 bits
  EXPECT_EQ(p->AttachedBitmap(), &pb);
  // The platform bitmap is resized after binding; PrepareOperation must re-read it, so the wrapper
  // reports 9x5 instead of the 4x3 it was made from.
  pb.SetSize(9, 5);
  ASSERT_TRUE(p->PrepareOperation({vx24RGB}, true));
  EXPECT_EQ(p->AttachedVXBitmap()->Width(), 9);
  EXPECT_EQ(p->AttachedVXBitmap()->Height(), 5);

  // Update drops the wrapper's alpha channel: a platform bitmap holds none.
  p->AttachedVXBitmap()->AlphaChannel();
  p->Update();
  EXPECT_FALSE(p->AttachedVXBitmap()->HasAlphaChannel());

  // Binding none with nothing else bound leaves no bitmap.
  p->SetAttachedBitmap(nullptr);
  EXPECT_EQ(p->AttachedBitmap(), nullptr);
  EXPECT_EQ(p->AttachedVXBitmap(), nullptr);
}

// Binding a view picks its current layer, layer 0 at first, and registers exactly one callback
// with the view, counted by CallbackCount.
TEST(ProcFrame, ViewBindingFollowsTheViewsBitmapAndUnbindsCleanly) {
  TTestProcView view;
  TVXBitmap& layer0 = view.AddLayer(4, 4, vx24RGB);
  TVXBitmap& layer1 = view.AddLayer(5, 5, vx24RGB);
  TVantrixProc p;
  p.SetAttachedVantrix(&view);
  EXPECT_EQ(p.AttachedVXBitmap(), &layer0);
  EXPECT_FALSE(p.VXBitmapCreated());
  EXPECT_EQ(view.CallbackCount(), 1);

  // Reason 0: the view's bitmap object changed.
  view.Current = 1;
  // Reason 0 makes the component re-read the view's current layer, now layer 1.
  view.FireBitmapChange(0);
  EXPECT_EQ(p.AttachedVXBitmap(), &layer1);
  view.FireBitmapChange(2);  // an image change keeps the binding
  EXPECT_EQ(p.AttachedVXBitmap(), &layer1);

  // None while a view is bound changes nothing; a bitmap drops the view and its callback.
  p.SetAttachedVXBitmap(nullptr);
  EXPECT_EQ(p.AttachedVantrix(), &view);
  TVXBitmap other(2, 2, vx24RGB);
  p.SetAttachedVXBitmap(&other);
  EXPECT_EQ(p.AttachedVantrix(), nullptr);
  EXPECT_EQ(view.CallbackCount(), 0);
  EXPECT_EQ(p.AttachedVXBitmap(), &other);

  // Binding none gives an empty bitmap of its own.
  p.SetAttachedVantrix(&view);
  // Unbinding the view removes its callback and, unlike SetAttachedVXBitmap(nullptr) on an unbound
  // component, leaves an empty bitmap the component created.
  p.SetAttachedVantrix(nullptr);
  EXPECT_EQ(view.CallbackCount(), 0);
  ASSERT_NE(p.AttachedVXBitmap(), nullptr);
  EXPECT_TRUE(p.VXBitmapCreated());
  EXPECT_TRUE(p.AttachedVXBitmap()->IsEmpty());
}

// A view exposing only a platform bitmap through Legacy gets it wrapped (created true); on reason
// 0 the new one is wrapped, seen by the width going from 3 to 7.
TEST(ProcFrame, LegacyViewBitmapIsWrappedAndReReadWhenItChanges) {
  TVXPlatformBitmap first(3, 3, pf24bit), second(7, 2, pf24bit);
  TTestProcView view;
  view.Legacy = &first;
  TVantrixProc p;
  p.SetAttachedVantrix(&view);
  EXPECT_TRUE(p.VXBitmapCreated());
  EXPECT_EQ(p.AttachedBitmap(), &first);
  EXPECT_EQ(p.AttachedVXBitmap()->Width(), 3);
  view.Legacy = &second;
  view.FireBitmapChange(0);
  EXPECT_EQ(p.AttachedBitmap(), &second);
  EXPECT_EQ(p.AttachedVXBitmap()->Width(), 7);
}

// Whether or not the view sends a destroy notification, leaving the scope must unbind it and fall
// back to a bitmap the component created, so the second run shows the unbinding does not rest on
// that notification.
TEST(ProcFrame, DestroyedViewIsUnboundWhetherOrNotItCallsBack) {
  for (bool callsBack : {true, false}) {
    SCOPED_TRACE(callsBack);
    TVantrixProc p;
    {
      TTestProcView view;
      view.NotifyOnDestroy = callsBack;
      view.AddLayer(4, 4, vx24RGB);
      p.SetAttachedVantrix(&view);
    }
    EXPECT_EQ(p.AttachedVantrix(), nullptr);
    ASSERT_NE(p.AttachedVXBitmap(), nullptr);
    EXPECT_TRUE(p.VXBitmapCreated());
    TVXBitmap r, g, b;
    EXPECT_NO_THROW(p.GetRGBChannelAll(r, g, b));  // works on its own bitmap, not the view's
  }
  // A legacy view: the wrapper of its platform bitmap goes with it.
  TVantrixProc p;
  {
    // pb is declared before view, so the view is destroyed first and pb after; the component must
    // then hold no platform bitmap yet still prepare a 24-bit operation on a bitmap of its own.
    TVXPlatformBitmap pb(3, 3, pf24bit);
    TTestProcView view;
    view.Legacy = &pb;
    p.SetAttachedVantrix(&view);
  }
  EXPECT_EQ(p.AttachedBitmap(), nullptr);
  EXPECT_TRUE(p.PrepareOperation({vx24RGB}, true));
}

// The view is both owner and bound view, and an undo entry is saved so the component has state to
// free; destroying the view must free it, shown here only by the test not crashing.
TEST(ProcFrame, ComponentOwnedByItsViewGoesWithIt) {
  auto view = std::make_unique<TTestProcView>();
  view->AddLayer(4, 4, vx24RGB);
  auto* p = new TVantrixProc(view.get());
  p->SetAttachedVantrix(view.get());
  p->SaveUndo();
  EXPECT_EQ(p->UndoCount(), 1);
  view.reset();  // frees the component, which must not call the half-destroyed view
}

// Destroying a bound component must take its callback off the view, dropping the count from 1 to
// 0.
TEST(ProcFrame, DestroyedComponentUnregistersFromTheView) {
  TTestProcView view;
  view.AddLayer(4, 4, vx24RGB);
  {
    TVantrixProc p;
    p.SetAttachedVantrix(&view);
    EXPECT_EQ(view.CallbackCount(), 1);
  }
  EXPECT_EQ(view.CallbackCount(), 0);
}

// RequireBitmap first waits on the view, seen by Waits rising; once the view reports its layer
// invalid, both RequireBitmap and a channel read throw the no-bitmap error, and r is left empty.
TEST(ProcFrame, RequireBitmapWaitsForTheViewAndChecksItsCurrentLayer) {
  TTestProcView view;
  view.AddLayer(4, 4, vx24RGB);
  TVantrixProc p;
  p.SetAttachedVantrix(&view);
  EXPECT_NO_THROW(p.RequireBitmap());
  EXPECT_GT(view.Waits, 0);
  view.Valid = false;
  ExpectNoBitmapError([&] { p.RequireBitmap(); });
  TVXBitmap r, g, b;
  ExpectNoBitmapError([&] { p.GetRGBChannelAll(r, g, b); });
  EXPECT_TRUE(r.IsEmpty());
}

// One Update fires the bitmap's OnChanged once and raises the view's update and image-change
// counters once each.
TEST(ProcFrame, UpdateSignalsTheBitmapAndTheView) {
  TTestProcView view;
  TVXBitmap& bmp = view.AddLayer(4, 4, vx24RGB);
  int changed = 0;
  bmp.OnChanged = [&](TVXObject*) { ++changed; };
  TVantrixProc p;
  p.SetAttachedVantrix(&view);
  p.Update();
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(view.Updates, 1);
  EXPECT_EQ(view.ImageChanges, 1);
}

// The log fixes the order: progress 100 strictly before the finish event, both sent with the
// component as sender.
TEST(ProcFrame, FinishOperationReportsHundredThenFinishes) {
  TVantrixProc p;
  std::vector<std::string> log;
  p.OnProgress = [&](TVXObject* s, int per) {
    EXPECT_EQ(s, &p);
    log.push_back("progress " + std::to_string(per));
  };
  p.OnFinishWork = [&](TVXObject* s) {
    EXPECT_EQ(s, &p);
    log.push_back("finish");
  };
  p.FinishOperation();
  EXPECT_EQ(log, (std::vector<std::string>{"progress 100", "finish"}));
}

// Unbound cases on a 10x8 bitmap: without a selection the result is false and the whole image; a
// rect inside is returned as is; one past the edges is clamped to 0..10 by 0..8; right edge 0
// gives false and the whole image.
TEST(ProcFrame, SelectedRegionComesFromTheViewOrTheComponentsOwnSelection) {
  TVXBitmap bmp(10, 8, vx24RGB);
  struct Case {
    const char* name;
    bool selected;
    TRect rect;
    bool result;
    TRect region;
  };
  const Case cases[] = {
      {"no selection", false, {2, 2, 5, 5}, false, {0, 0, 10, 8}},
      {"inside", true, {2, 1, 5, 4}, true, {2, 1, 5, 4}},
      {"clamped", true, {-3, -2, 20, 30}, true, {0, 0, 10, 8}},
      {"right not positive", true, {-5, 0, 0, 4}, false, {0, 0, 10, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = TVantrixProc::CreateFromBitmap(&bmp);
    p->SetSelected(c.selected);
    p->SetSelectedRect(c.rect);
    int x1, y1, x2, y2, n;
    const TPoint* poly;
    TVXMask* mask;
    EXPECT_EQ(p->GetReSel(x1, y1, x2, y2, poly, n, mask), c.result);
    EXPECT_EQ((TRect{x1, y1, x2, y2}), c.region);
    // The component's own selection is a plain rectangle, so no mask and no polygon points are
    // ever returned for it.
    EXPECT_EQ(mask, nullptr);
    EXPECT_EQ(n, 0);
  }

  TTestProcView view;
  view.AddLayer(10, 8, vx24RGB);
  TVantrixProc p;
  p.SetAttachedVantrix(&view);
  p.SetSelected(true);  // the component's own selection is not used with a view
  p.SetSelectedRect({1, 1, 3, 3});
  int x1, y1, x2, y2, n;
  const TPoint* poly;
  TVXMask* mask;
  // The view has no selection yet, so false even though the component's own flag is set.
  EXPECT_FALSE(p.GetReSel(x1, y1, x2, y2, poly, n, mask));
  view.HasSelection = true;
  view.Mask.AllocateBits(10, 8, 1);
  EXPECT_TRUE(p.GetReSel(x1, y1, x2, y2, poly, n, mask));  // an empty mask: the whole image
  EXPECT_EQ((TRect{x1, y1, x2, y2}), (TRect{0, 0, 10, 8}));
  // Marking columns 2..6 and rows 3..5 yields the region 2,3,7,6: right and bottom are one past
  // the last marked pixel.
  view.Mask.SetRectangle(2, 3, 6, 5, 1);
  view.Polygon = {{2, 3}, {6, 3}, {6, 5}};
  EXPECT_TRUE(p.GetReSel(x1, y1, x2, y2, poly, n, mask));
  EXPECT_EQ((TRect{x1, y1, x2, y2}), (TRect{2, 3, 7, 6}));
  // Mask and polygon come back as pointers to the view's own objects, and n is the polygon's point
  // count.
  EXPECT_EQ(mask, &view.Mask);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(poly, view.Polygon.data());
}

TEST(ProcFrame, SelectionFrameWorksOnTheMaskedRegionOnly) {
  TTestProcView view;
  TVXBitmap& bmp = view.AddLayer(8, 6, vx24RGB);
  bmp.Fill(0);
  view.HasSelection = true;
  view.Mask.AllocateBits(8, 6, 1);
  view.Mask.SetRectangle(2, 1, 4, 3, 1);
  view.Mask.SetPixel(4, 3, 0);  // a hole inside the bounding box stays untouched
  TVantrixProc p(&view);
  p.SetAttachedVantrix(&view);

  int x1, y1, x2, y2;
  TVXBitmap* work;
  TVXMask* mask;
  ASSERT_TRUE(p.BeginImageProcessing({vx24RGB}, x1, y1, x2, y2, "Op", work, mask, 77, true));
  ASSERT_NE(work, &bmp);
  EXPECT_EQ((TRect{x1, y1, x2, y2}), (TRect{0, 0, 3, 3}));
  EXPECT_EQ(work->Width(), 3);
  work->Fill(static_cast<double>(clWhite));
  // Writing back puts the white work pixels into the layer only where the mask is set, then
  // updates the view once and leaves the undo entry described by the caption and code given to
  // BeginImageProcessing.
  p.EndImageProcessing(work, mask);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      // Inside means the marked rectangle minus the hole at (4,3); green reads 255 where white was
      // written and 0 elsewhere, since the layer was filled with 0.
      const bool inside = x >= 2 && x <= 4 && y >= 1 && y <= 3 && !(x == 4 && y == 3);
      EXPECT_EQ(bmp.Pixels_vx24RGB(x, y).g, inside ? 255 : 0) << x << "," << y;
    }
  EXPECT_EQ(view.Updates, 1);
  TVXUndoStoreInfo info;
  ASSERT_TRUE(p.GetUndoInfo(0, info));
  EXPECT_EQ(info.Caption, "Op");
  EXPECT_EQ(info.Operation, 77);
}

// With automatic conversion off, vx8g is refused and BeginImageProcessing returns false, yet its
// undo entry with the caption is already saved and the bitmap keeps its format.
TEST(ProcFrame, RefusedSelectionFrameStillLeavesItsUndoEntry) {
  TVXBitmap bmp(4, 4, vx8g);
  TVXComponent owner;
  auto* p = new TVantrixProc(&owner);
  p->SetAttachedVXBitmap(&bmp);
  p->SetAutoConvertFormat(false);
  int x1, y1, x2, y2;
  TVXBitmap* work;
  TVXMask* mask;
  EXPECT_FALSE(p->BeginImageProcessing({vx24RGB}, x1, y1, x2, y2, "Refused", work, mask));
  EXPECT_EQ(p->UndoCount(), 1);
  EXPECT_EQ(p->UndoCaptions(0), "Refused");
  EXPECT_EQ(bmp.PixelFormat(), vx8g);
}
