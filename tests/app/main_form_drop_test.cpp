// Files dropped on the demo's window: the first file opens exactly as "Open..." opens a chosen one
// (the same images, busy signal, report and exception), without the dialog; drops with nothing to
// open change nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/exception.h"
#include "proc/vantrix_proc.h"
#include "tests/app/app_test_util.h"
#include "tests/codecs/bmp/bmp_builder.h"
#include "tests/test_files.h"

namespace vx::test::app {
namespace {

const std::string kBlocks = std::string(vx::test::TestDataDir()) + "/chromasplit_rle8_640x400.bmp";

std::vector<uint8_t> Bmp24(int W, int H, uint8_t Shade) {
  vxtest::TBmpSpec s;
  s.width = W;
  s.height = -H;
  s.bpp = 24;
  std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(H));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) rows[size_t(y)].insert(rows[size_t(y)].end(), {uint8_t(x * 9), Shade, uint8_t(y * 5)});
  s.pixels = vxtest::Rows(rows);
  return vxtest::MakeBmp(s);
}

// What opening a file left: every view's image, the destination's undo steps, the busy signals,
// the message of a file that did not load and the exception of one that could not be opened.
struct TOutcome {
  TImageCopy Dest, Src, R, G, B;
  int DestUndo = 0;
  std::vector<bool> Busy;
  std::vector<std::string> Reported;
  std::optional<std::string> Raised;
  bool operator==(const TOutcome&) const = default;
};

// Shows the form's state after kBlocks, then runs Act and records the outcome.
template <class F>
TOutcome OutcomeOf(TFormRig& Rig, F&& Act) {
  TForm1& f = *Rig.form;
  Rig.Open(kBlocks);
  Rig.busy.clear();
  TOutcome o;
  f.OnLoadFailed = [&](const std::string& m) { o.Reported.push_back(m); };
  try {
    Act();
  } catch (const EVXException& e) {
    o.Raised = e.what();
  }
  Rig.Pump();
  f.OnLoadFailed = nullptr;
  o.Dest = TImageCopy::Of(*f.VantrixViewDest->VXBitmap());
  o.Src = TImageCopy::Of(*f.VantrixViewSrc->VXBitmap());
  o.R = TImageCopy::Of(*f.vxvR->VXBitmap());
  o.G = TImageCopy::Of(*f.vxvG->VXBitmap());
  o.B = TImageCopy::Of(*f.vxvB->VXBitmap());
  o.DestUndo = f.VantrixViewDest->Proc()->UndoCount();
  o.Busy = Rig.busy;
  return o;
}

class AppFormDrop : public ::testing::Test {
protected:
  // A file shown before each case, so every outcome starts from the same views and undo steps.
  AppFormDrop() { rig.Open(kBlocks); }
  TFormRig rig;
  TForm1& form = *rig.form;
};

TEST_F(AppFormDrop, ADroppedFileOpensAsTheOpenDialogsChoiceDoes) {
  std::vector<uint8_t> truncated = Bmp24(50, 40, 90);
  truncated.resize(truncated.size() / 2);
  std::filesystem::create_directories(rig.dir / "folder.bmp");
  const std::string gone = (rig.dir / "gone.bmp").string();
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"loads", rig.Write("small.bmp", Bmp24(30, 20, 60))},
      {"does not load", rig.Write("truncated.bmp", truncated)},
      {"unknown format", rig.Write("notes.txt", {'h', 'i'})},
      {"missing", gone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TOutcome opened = OutcomeOf(rig, [&] { rig.Open(c.path); });
    const size_t asked = rig.dialog.Requests().size();
    bool took = false;
    const TOutcome dropped = OutcomeOf(rig, [&] { took = form.DropFiles({c.path}); });
    EXPECT_TRUE(took || dropped.Raised);
    EXPECT_TRUE(dropped == opened);
    EXPECT_EQ(dropped.Busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(dropped.Reported, opened.Reported);
    EXPECT_EQ(dropped.Raised, opened.Raised);
    // The dialog is not asked: only the "Open..." of OutcomeOf's setup used it.
    EXPECT_EQ(rig.dialog.Requests().size(), asked + 1);
  }
}

TEST_F(AppFormDrop, SeveralFilesOpenTheFirstThatIsNotAFolder) {
  const std::string first = rig.Write("first.bmp", Bmp24(21, 13, 10));
  const std::string second = rig.Write("second.bmp", Bmp24(17, 29, 200));
  std::filesystem::create_directories(rig.dir / "album");
  const std::string folder = (rig.dir / "album").string();
  const struct {
    const char* name;
    std::vector<std::string> dropped;
    std::string opens;
  } cases[] = {
      {"two files", {first, second}, first},
      {"the other order", {second, first}, second},
      {"a folder first", {folder, second, first}, second},
      {"an empty name first", {"", first}, first},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TForm1::DroppedFileToOpen(c.dropped), c.opens);
    const TOutcome opened = OutcomeOf(rig, [&] { rig.Open(c.opens); });
    const TOutcome dropped = OutcomeOf(rig, [&] { form.DropFiles(c.dropped); });
    EXPECT_TRUE(dropped == opened);
  }
}

TEST_F(AppFormDrop, DropsWithoutAFileChangeNothing) {
  std::filesystem::create_directories(rig.dir / "a" / "b");
  const struct {
    const char* name;
    std::vector<std::string> dropped;
  } cases[] = {
      {"nothing", {}},
      {"a folder", {(rig.dir / "a").string()}},
      {"folders", {(rig.dir / "a").string(), (rig.dir / "a" / "b").string()}},
      {"an empty name", {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TForm1::DroppedFileToOpen(c.dropped), "");
    const TOutcome untouched = OutcomeOf(rig, [] {});
    bool took = true;
    const TOutcome dropped = OutcomeOf(rig, [&] { took = form.DropFiles(c.dropped); });
    EXPECT_FALSE(took);
    EXPECT_TRUE(dropped == untouched);
    EXPECT_TRUE(dropped.Busy.empty());
  }
}

}  // namespace
}  // namespace vx::test::app
