// Undo and redo of the processing component: limits, captions and records, restoring with and
// without moving entries to the other store, multi-step undo, the application's own restore,
// layers, the non-image sources, where snapshots are kept and that their files go away.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/exception.h"
#include "platform/dib.h"
#include "proc/undo_image.h"
#include "proc/undo_store.h"
#include "proc/vantrix_proc.h"
#include "proc_test_util.h"
#include "proc_test_view.h"

using namespace vx;
using vx::test::TTestProcView;

namespace {

// Red value of pixel (0, 0): the tests mark each state of the image with it.
int Mark(TVXBitmap& b) { return b.Pixels_vx24RGB(0, 0).r; }
// SetMark fills the whole image with v. On the 24-bit RGB images used with it, Mark then reads v
// back.
void SetMark(TVXBitmap& b, uint8_t v) { b.Fill(v); }

// Each test gets a new owner, a 6 x 4 RGB image and a processing component made with new on that
// owner.
struct ProcUndo : ::testing::Test {
  TVXComponent owner;
  TVXBitmap bmp{6, 4, vx24RGB};
  TVantrixProc* p = new TVantrixProc(&owner);
  // Every Edit snapshots bmp unless the test attaches another image first.
  ProcUndo() { p->SetAttachedVXBitmap(&bmp); }

  // An edit as operations make it: snapshot, then the change.
  void Edit(uint8_t to, const std::string& caption = "") {
    // The snapshot is taken before the change, so each undo entry holds the state that the edit
    // replaces. The last argument is read back as the entry's Operation record.
    p->SaveUndo(caption, vxuImage, true, 0);
    SetMark(bmp, to);
  }
};

// Lists /proc/self/fd, so it works only where that directory exists. The descriptor the listing
// itself holds is counted in every call, so comparing two counts cancels it out.
int OpenDescriptors() {
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

}  // namespace

// Trace: Edit(20) snapshots 10, then Edit(30) snapshots 20 and the limit of one drops the 10. Undo
// therefore gives 20.
TEST_F(ProcUndo, LimitKeepsTheNewestSnapshots) {
  SetMark(bmp, 10);
  Edit(20);
  Edit(30);
  ASSERT_EQ(p->UndoCount(), 1);  // default limit 1: the snapshot before the second edit
  p->Undo();
  EXPECT_EQ(Mark(bmp), 20);

  // With limit 2, the snapshots of 20, 40 and 50 leave only 50 at position 0 and 40 at position 1.
  // Positions count from the newest, so UndoAt(1) gives 40.
  p->ClearAllUndo();
  p->SetUndoLimit(2);
  Edit(40);
  Edit(50);
  Edit(60);
  EXPECT_EQ(p->UndoCount(), 2);
  p->UndoAt(1);
  EXPECT_EQ(Mark(bmp), 40);
}

// A limit of zero also suppresses OnSaveUndo, unlike the small-image case below, where the event
// still fires.
TEST_F(ProcUndo, NothingIsSavedWithLimitZero) {
  int events = 0;
  p->OnSaveUndo = [&](TVXObject*, TVXUndoSource) { ++events; };
  p->SetUndoLimit(0);
  Edit(20);
  p->SaveRedo();
  EXPECT_EQ(p->UndoCount(), 0);
  EXPECT_EQ(p->RedoCount(), 0);
  EXPECT_EQ(events, 0);
}

// An image with a side of 1 gets no entry while 2 x 2 gets one. In every case OnSaveUndo fires
// exactly once, with the component as sender and vxuImage as source.
TEST_F(ProcUndo, SmallImagesGetNoSnapshotButTheEvent) {
  struct Case {
    int w, h, entries;
  };
  for (const Case& c : {Case{1, 100, 0}, Case{100, 1, 0}, Case{1, 1, 0}, Case{2, 2, 1}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    TVXBitmap small(c.w, c.h, vx24RGB);
    p->ClearAllUndo();
    p->SetAttachedVXBitmap(&small);
    std::vector<TVXUndoSource> events;
    p->OnSaveUndo = [&](TVXObject* s, TVXUndoSource src) {
      EXPECT_EQ(s, p);
      events.push_back(src);
    };
    p->SaveUndo();
    EXPECT_EQ(p->UndoCount(), c.entries);
    EXPECT_EQ(events, std::vector<TVXUndoSource>{vxuImage});
  }
}

// Undo(false) copies the snapshot back but leaves it in the undo store. It can be applied again
// over later changes, and the redo store stays empty.
TEST_F(ProcUndo, WithoutAutoRedoRestoresAndKeepsTheEntry) {
  SetMark(bmp, 10);
  Edit(20);
  p->Undo(false);
  EXPECT_EQ(Mark(bmp), 10);
  SetMark(bmp, 30);
  p->Undo(false);  // the same snapshot again
  EXPECT_EQ(Mark(bmp), 10);
  EXPECT_EQ(p->UndoCount(), 1);
  EXPECT_FALSE(p->CanRedo());
}

// Undo(true) moves the step into the redo store, which then restores the image as it was before
// the undo (20). The caption moves with the step both ways.
TEST_F(ProcUndo, WithAutoRedoMovesTheStepToRedoAndBack) {
  SetMark(bmp, 10);
  Edit(20, "Paint");
  p->Undo(true);
  EXPECT_EQ(Mark(bmp), 10);
  EXPECT_FALSE(p->CanUndo());
  ASSERT_TRUE(p->CanRedo());
  EXPECT_EQ(p->RedoCaptions(0), "Paint");
  p->Redo(true);
  EXPECT_EQ(Mark(bmp), 20);
  EXPECT_FALSE(p->CanRedo());
  ASSERT_TRUE(p->CanUndo());
  EXPECT_EQ(p->UndoCaptions(0), "Paint");
  p->Undo(true);
  EXPECT_EQ(Mark(bmp), 10);
}

// With limit 5 all three snapshots stay. Position 0 holds 30, 1 holds 20 and 2 holds 10. UndoAt(1,
// true) restores 20 and moves the two newer steps to redo, where position 0 is "b", the next step
// forward.
TEST_F(ProcUndo, SeveralStepsAtOnceCanBeRedoneStepByStep) {
  p->SetUndoLimit(5);
  SetMark(bmp, 10);
  Edit(20, "a");
  Edit(30, "b");
  Edit(40, "c");
  p->UndoAt(1, true);  // back over c and b
  EXPECT_EQ(Mark(bmp), 20);
  EXPECT_EQ(p->UndoCount(), 1);
  EXPECT_EQ(p->UndoCaptions(0), "a");
  ASSERT_EQ(p->RedoCount(), 2);
  EXPECT_EQ(p->RedoCaptions(0), "b");
  EXPECT_EQ(p->RedoCaptions(1), "c");
  p->Redo(true);
  EXPECT_EQ(Mark(bmp), 30);
  EXPECT_EQ(p->UndoCaptions(0), "b");
  p->Redo(true);
  EXPECT_EQ(Mark(bmp), 40);
  EXPECT_EQ(p->RedoCount(), 0);
  EXPECT_EQ(p->UndoCount(), 3);
  p->UndoAt(2, true);
  EXPECT_EQ(Mark(bmp), 10);
}

TEST_F(ProcUndo, PositionsOutsideTheStoreDoNothing) {
  SetMark(bmp, 10);
  Edit(20);
  // With one entry, position 1 is already one past the end. Each call here must leave the image
  // and the store unchanged.
  for (int pos : {-1, 1, 5}) {
    p->UndoAt(pos, true);
    p->RedoAt(pos, true);
    p->ClearUndoAt(pos);
    EXPECT_EQ(Mark(bmp), 20);
    EXPECT_EQ(p->UndoCount(), 1);
    TVXUndoStoreInfo info;
    EXPECT_FALSE(p->GetUndoInfo(pos, info));
    EXPECT_EQ(p->UndoCaptions(pos), "");
  }
  p->ClearAllUndo();
  // Undo and Redo on empty stores do nothing.
  p->Undo(true);  // an empty store
  p->Redo(true);
  EXPECT_EQ(Mark(bmp), 20);
}

// Only the plain SaveUndo() empties the redo store. SaveUndoCaptioned and SaveUndo(vxuImage,
// false) add entries but leave redo alone. The limit of 3 keeps all three new entries.
TEST_F(ProcUndo, SavingANewEditEmptiesTheRedoStore) {
  p->SetUndoLimit(3);
  Edit(20);
  p->Undo(true);
  ASSERT_EQ(p->RedoCount(), 1);
  p->SaveUndoCaptioned("keeps redo");
  EXPECT_EQ(p->RedoCount(), 1);
  p->SaveUndo(vxuImage, false);
  EXPECT_EQ(p->RedoCount(), 1);
  p->SaveUndo();
  EXPECT_EQ(p->RedoCount(), 0);
}

TEST_F(ProcUndo, EntriesRecordCaptionOperationViewAndLayer) {
  // The view index set beforehand is stored in the entry. With only a bitmap attached, the layer
  // index stays -1.
  p->SetMViewIndex(3);
  p->SaveUndo("Adjust", vxuImage, true, 42);
  TVXUndoStoreInfo info;
  ASSERT_TRUE(p->GetUndoInfo(0, info));
  EXPECT_EQ(info.Caption, "Adjust");
  EXPECT_EQ(info.Source, vxuImage);
  EXPECT_EQ(info.Operation, 42);
  EXPECT_EQ(info.MViewIndex, 3);
  EXPECT_EQ(info.LayerIndex, -1);  // no view bound
  std::string caption;
  TVXUndoSource source = vxuUnknown;
  // This overload answers only the caption and the source.
  ASSERT_TRUE(p->GetUndoInfo(0, caption, source));
  EXPECT_EQ(caption, "Adjust");
  EXPECT_EQ(source, vxuImage);

  // The redo entry takes the undo entry's records.
  p->Undo(true);
  ASSERT_TRUE(p->GetRedoInfo(0, info));
  EXPECT_EQ(info.Caption, "Adjust");
  EXPECT_EQ(info.Operation, 42);
  EXPECT_EQ(info.MViewIndex, 3);
}

// Setting handled stops the library's own restore, but the step still moves to the other store, as
// UndoCount shows. The handler gets the stored bitmap and the entry's view index, 7.
TEST_F(ProcUndo, ApplicationCanRestoreEntriesItself) {
  SetMark(bmp, 10);
  p->SetMViewIndex(7);
  Edit(20);
  struct Call {
    bool isUndo;
    TVXUndoSource source;
    bool objIsBitmap;
    int index;
  };
  std::vector<Call> calls;
  p->OnUndoRedoEvent = [&](TVXObject*, bool isUndo, TVXUndoSource src, TVXObject* obj, int idx, bool& handled) {
    calls.push_back({isUndo, src, dynamic_cast<TVXBitmap*>(obj) != nullptr, idx});
    handled = true;
  };
  p->Undo(true);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].isUndo);
  EXPECT_EQ(calls[0].source, vxuImage);
  EXPECT_EQ(calls[0].index, 7);
  EXPECT_TRUE(calls[0].objIsBitmap);
  EXPECT_EQ(Mark(bmp), 20);  // handled: the library restored nothing
  EXPECT_EQ(p->UndoCount(), 0);
  p->Redo(true);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_FALSE(calls[1].isUndo);
  // This handler leaves handled false, so the library restores the image itself.
  p->OnUndoRedoEvent = [](TVXObject*, bool, TVXUndoSource, TVXObject*, int, bool&) {};  // not handled
  SetMark(bmp, 30);
  // The handled Redo left bmp at 20, and the step returned to undo restores that 20 over the 30.
  p->Undo(true);
  EXPECT_EQ(Mark(bmp), 20);
}

// Covers a palette entry, one pixel, the alpha channel and a reallocation to 8 x 8. All of them
// must come back.
TEST_F(ProcUndo, RestoresPaletteAlphaAndSize) {
  TVXBitmap pal(5, 3, vx8p);
  pal.SetPalette(1, CreateRGB(1, 2, 3));
  pal.SetPixels_vx8(2, 2, 1);
  pal.SetAlpha(1, 1, 99);
  p->SetAttachedVXBitmap(&pal);
  p->SaveUndo();
  pal.SetPalette(1, CreateRGB(9, 9, 9));
  pal.FreeAlphaChannel();
  pal.Allocate(8, 8, vx8p);  // another size: restored by reassignment
  p->Undo();
  EXPECT_EQ(pal.Width(), 5);
  EXPECT_EQ(pal.PixelFormat(), vx8p);
  EXPECT_EQ(pal.Pixels_vx8(2, 2), 1);
  EXPECT_EQ(pal.GetPalette(1), CreateRGB(1, 2, 3));
  ASSERT_TRUE(pal.HasAlphaChannel());
  EXPECT_EQ(pal.Alpha(1, 1), 99);

  // Same size: the rows are copied in place, and an alpha channel added since is dropped.
  TVXBitmap rgb(4, 4, vx24RGB);
  test::FillRandomRows(rgb, 5);
  TVXBitmap before(&rgb);
  p->SetAttachedVXBitmap(&rgb);
  p->SaveUndo();
  rgb.Fill(0);
  rgb.AlphaFill(3);
  p->Undo();
  EXPECT_TRUE(test::SameImage(rgb, before));
  EXPECT_FALSE(rgb.HasAlphaChannel());
}

// Each of the two snapshots keeps one open descriptor on a file whose name contains "/UND-" and
// which stat cannot find. ClearUndo closes one of them, and deleting the component closes the
// other.
TEST_F(ProcUndo, SnapshotsLiveInUnlinkedTemporaryFilesThatGoWithTheirEntries) {
  const int fdsBefore = OpenDescriptors();
  p->SetUndoLimit(3);
  Edit(20);
  Edit(30);
  auto* snap = dynamic_cast<TVXUndoImage*>(p->UndoList().Objects(0));
  ASSERT_NE(snap, nullptr);
  const std::string name = snap->FileName();
  EXPECT_NE(name.find("/UND-"), std::string::npos) << name;
  struct stat st {};
  EXPECT_NE(::stat(name.c_str(), &st), 0) << "the file is unlinked at creation";
  EXPECT_EQ(OpenDescriptors(), fdsBefore + 2);
  p->ClearUndo();
  EXPECT_EQ(OpenDescriptors(), fdsBefore + 1);
  delete p;  // the component frees the rest
  p = nullptr;
  EXPECT_EQ(OpenDescriptors(), fdsBefore);
}

// Each case saves, blanks and undoes. The image must come back whatever the location. vxFile
// snapshots are TVXUndoImage objects, and the other locations are checked through Location().
TEST_F(ProcUndo, LocationChoosesWhereSnapshotsAreKept) {
  struct Case {
    TVXLocation location;
    TVXPixelFormat format;
    TVXLocation expected;
  };
  const Case cases[] = {
      {vxFile, vx24RGB, vxFile},
      {vxMemory, vx24RGB, vxMemory},
      {vxTBitmap, vx24RGB, vxTBitmap},
      {vxTBitmap, vx48RGB, vxMemory},  // a platform bitmap cannot hold it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.location));
    TVXBitmap img(4, 3, c.format);
    test::FillRandomRows(img, 9);
    TVXBitmap before(&img);
    p->SetAttachedVXBitmap(&img);
    p->SetUndoLocation(c.location);
    p->SaveUndo();
    auto* snap = dynamic_cast<TVXBitmap*>(p->UndoList().Objects(0));
    ASSERT_NE(snap, nullptr);
    if (c.expected == vxFile)
      EXPECT_NE(dynamic_cast<TVXUndoImage*>(snap), nullptr);
    else
      EXPECT_EQ(snap->Location(), c.expected);
    img.Fill(0);
    p->Undo();
    EXPECT_TRUE(test::SameImage(img, before));
    p->ClearAllUndo();
  }
}

// The default location is vxFile, so setting it again keeps both entries. Switching to memory
// removes the newest entry, "b".
TEST_F(ProcUndo, ChangingTheLocationDropsTheNewestEntry) {
  p->SetUndoLimit(3);
  Edit(20, "a");
  Edit(30, "b");
  p->SetUndoLocation(vxFile);  // unchanged: nothing dropped
  EXPECT_EQ(p->UndoCount(), 2);
  p->SetUndoLocation(vxMemory);
  ASSERT_EQ(p->UndoCount(), 1);
  EXPECT_EQ(p->UndoCaptions(0), "a");
}

// The entry records layer 1, the current one at save time. After the view switches to layer 0 and
// reports a bitmap change, Undo still writes to layer 1 and leaves layer 0 alone.
TEST(ProcUndoView, ImageSnapshotGoesBackToTheLayerItWasTakenFrom) {
  TTestProcView view;
  TVXBitmap& l0 = view.AddLayer(4, 4, vx24RGB);
  TVXBitmap& l1 = view.AddLayer(4, 4, vx24RGB);
  l0.Fill(1);
  l1.Fill(2);
  view.Current = 1;
  TVantrixProc p(&view);
  p.SetAttachedVantrix(&view);
  p.SaveUndo();
  TVXUndoStoreInfo info;
  ASSERT_TRUE(p.GetUndoInfo(0, info));
  EXPECT_EQ(info.LayerIndex, 1);
  l1.Fill(20);
  view.Current = 0;
  view.FireBitmapChange(0);
  p.Undo(true);
  EXPECT_EQ(Mark(l1), 2);
  EXPECT_EQ(Mark(l0), 1);
  EXPECT_GE(view.ImageChanges, 2);  // from Update and from the store change
  EXPECT_EQ(view.Updates, 1);
}

// Each non-image source stores the bytes the view wrote. A selection goes to a memory stream and a
// full layer to a temporary file stream. Undo(true) takes the newest first and hands the view back
// the matching source and bytes.
TEST(ProcUndoView, OtherSourcesAreStreamsTheViewWritesAndReads) {
  TTestProcView view;
  view.AddLayer(4, 4, vx24RGB);
  TVantrixProc p(&view);
  p.SetAttachedVantrix(&view);
  p.SetUndoLimit(4);
  view.SavedData = "selection bytes";
  p.SaveUndo(vxuSelection);
  view.SavedData = "layer bytes";
  p.SaveUndo(vxuFullLayer);
  ASSERT_EQ(p.UndoCount(), 2);
  EXPECT_NE(dynamic_cast<TVXMemoryStream*>(p.UndoList().Objects(0)), nullptr);
  auto* file = dynamic_cast<TVXUndoFileStream*>(p.UndoList().Objects(1));
  ASSERT_NE(file, nullptr);  // full layers go to a temporary file with vxFile
  EXPECT_NE(file->FileName().find("/UND-"), std::string::npos);

  p.Undo(true);
  EXPECT_EQ(view.LoadedSource, vxuFullLayer);
  EXPECT_EQ(view.LoadedData, "layer bytes");
  p.Undo(true);
  EXPECT_EQ(view.LoadedSource, vxuSelection);
  EXPECT_EQ(view.LoadedData, "selection bytes");

  // Nothing the view can write, or no view: nothing is stored.
  view.SavedData.clear();
  // The store is already empty, because both earlier steps moved to redo. An empty write from the
  // view adds nothing.
  p.SaveUndo(vxuObject);
  EXPECT_EQ(p.UndoCount(), 0);
  TVXBitmap bmp(4, 4, vx24RGB);
  // With a plain bitmap and no view attached, non-image sources store nothing.
  p.SetAttachedVXBitmap(&bmp);
  p.SaveUndo(vxuSelection);
  EXPECT_EQ(p.UndoCount(), 0);
}

// Out-of-range reads answer "", vxuUnknown, 0, -1, -1 and nullptr, and out-of-range setters are
// ignored.
TEST(ProcUndoStore, IndexedRecordsIgnoreOrAnswerDefaultsOutOfRange) {
  TVXUndoStore s;
  EXPECT_EQ(s.Captions(0), "");
  EXPECT_EQ(s.Sources(-1), vxuUnknown);
  EXPECT_EQ(s.Operations(3), 0);
  EXPECT_EQ(s.MViewIndexes(0), -1);
  EXPECT_EQ(s.LayerIndexes(0), -1);
  EXPECT_EQ(s.Objects(0), nullptr);
  s.SetCaptions(0, "x");  // ignored
  EXPECT_EQ(s.Count(), 0);

  // The last argument does not set the layer index: it still reads -1 below, until SetLayerIndexes
  // sets it.
  s.Add(std::make_unique<TVXMemoryStream>(), vxuSelection, 2, 9);
  s.Add(std::make_unique<TVXBitmap>(), vxuImage, -1, 0);
  EXPECT_EQ(s.Info(0).Caption, "");
  EXPECT_EQ(s.Info(0).LayerIndex, -1);
  s.SetCaptions(0, "first");
  s.SetLayerIndexes(0, 4);
  s.SetOperations(1, 5);
  EXPECT_EQ(s.Captions(0), "first");
  EXPECT_EQ(s.Sources(0), vxuSelection);
  EXPECT_EQ(s.MViewIndexes(0), 2);
  EXPECT_EQ(s.LayerIndexes(0), 4);
  EXPECT_EQ(s.Operations(1), 5);

  TVXObject* second = s.Objects(1);
  // With false the entry's object is handed to the caller. With true it is freed and nullptr comes
  // back, as it also does once the store is empty.
  std::unique_ptr<TVXObject> kept = s.ClearAt(1, false);  // handed over, not freed
  EXPECT_EQ(kept.get(), second);
  EXPECT_EQ(s.ClearAt(0, true), nullptr);
  EXPECT_EQ(s.Count(), 0);
  EXPECT_EQ(s.ClearAt(0, true), nullptr);
}

// "hello world" is 11 bytes. Reading 8 from position 6 yields only the 5 bytes left.
TEST(ProcUndoStore, TemporaryFileStreamReadsBackWhatWasWritten) {
  TVXUndoFileStream st;
  struct stat info {};
  EXPECT_NE(::stat(st.FileName().c_str(), &info), 0);  // unlinked at once
  st.WriteBuffer("hello world", 11);
  EXPECT_EQ(st.Size(), 11);
  st.SetPosition(6);
  char buf[8] = {};
  EXPECT_EQ(st.Read(buf, 8), 5);
  EXPECT_EQ(std::string(buf, 5), "world");
  st.SetSize(2);  // shrink, then grow: the grown bytes read as zero, not the old content
  st.SetSize(5);
  st.SetPosition(0);
  char back[5];
  st.ReadBuffer(back, 5);
  EXPECT_EQ(std::string(back, 5), std::string("he\0\0\0", 5));
  // At the end of the stream Read returns 0 rather than failing.
  EXPECT_EQ(st.Read(back, 1), 0);
}

// Widths 7, 13 and 5 give rows of 21 bytes, 2 bytes and 30 bytes, none a multiple of four. Each
// storage setting is checked three ways: the snapshot reads as the original, Undo() restores in
// place, and Undo() restores again after a reshape.
TEST(ProcUndoImage, SnapshotRoundTripsWhateverTheImageStorage) {
  struct Case {
    const char* name;
    std::function<void(TVXBitmap&)> setup;  // before allocation
    TVXPixelFormat format;
    int width;
  };
  TVXPlatformBitmap platform;
  const Case cases[] = {
      {"memory", [](TVXBitmap&) {}, vx24RGB, 7},
      {"temporary file", [](TVXBitmap& b) { b.SetMinFileSize(0); }, vx24RGB, 7},
      {"top-left origin", [](TVXBitmap& b) { b.SetOrigin(vxboTOPLEFT); }, vx24RGB, 7},
      {"byte alignment", [](TVXBitmap& b) { b.SetBitAlignment(8); }, vx24RGB, 7},
      {"platform bitmap", [&](TVXBitmap& b) { b.EncapsulateTBitmap(&platform, true); }, vx24RGB, 7},
      {"1 bit", [](TVXBitmap&) {}, vx1g, 13},
      {"48 bit", [](TVXBitmap&) {}, vx48RGB, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVXBitmap img;
    c.setup(img);
    ASSERT_TRUE(img.Allocate(c.width, 6, c.format));
    test::FillRandomRows(img, 17);
    TVXBitmap before(&img);
    auto p = TVantrixProc::CreateFromBitmap(&img);
    p->SaveUndo();
    auto* snap = dynamic_cast<TVXUndoImage*>(p->UndoList().Objects(0));
    ASSERT_NE(snap, nullptr);
    EXPECT_TRUE(test::SameImage(*snap, before));  // readable as a bitmap, e.g. by an undo handler
    img.Fill(0);
    p->Undo();
    EXPECT_TRUE(test::SameImage(img, before));
    img.Allocate(3, 3, c.format);  // another shape: restored by reassignment
    // Undo() without moving to redo kept the entry, so the same snapshot can be applied a second
    // time.
    p->Undo();
    EXPECT_TRUE(test::SameImage(img, before));
  }
}
