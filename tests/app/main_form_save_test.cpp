// Saving from the demo's views: Ctrl+S and the context menu's "Save Image..." ask where through
// the save dialog (the writable formats, a name from the opened file), save the view's image, and
// report a save that fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/bmp/bmp_encode.h"
#include "io/vantrix_io.h"
#include "platform/headless/save_dialog_script.h"
#include "tests/app/app_test_util.h"
#include "tests/view/view_test_util.h"

namespace vx::test::app {

namespace {

class AppSave : public ::testing::Test {
protected:
  TFormRig rig;
  TForm1& form = *rig.form;
  TVXScriptedSaveDialog saveDialog;
  TVXSaveDialogInstall install{saveDialog};
  std::vector<std::string> failures;

  void SetUp() override {
    form.OnSaveFailed = [this](const std::string& m) { failures.push_back(m); };
    TVXBitmap b;
    b.Allocate(40, 24, vx24RGB);
    test::FillPattern(b);
    rig.Open(rig.Write("photo.bmp", VXEncodeBMP(b, 96, 96)));
  }
  void CtrlS(TVantrixView& v) {
    int key = 'S';
    v.HostKeyDown(key, TVXShiftState{ssCtrl});
  }
  // The file loaded back, in 24-bit colour.
  static std::unique_ptr<TVXBitmap> Load(const std::string& File) {
    auto b = std::make_unique<TVXBitmap>();
    TVantrixIO io;
    io.SetAttachedVXBitmap(b.get());
    EXPECT_TRUE(io.LoadFromFile(File, true)) << File << ": " << io.LoadError();
    b->SetPixelFormat(vx24RGB);
    return b;
  }
};

}  // namespace

TEST_F(AppSave, CtrlSSavesTheFocusedViewWhereTheUserChose) {
  const std::string merged = (rig.dir / "out.bmp").string();
  saveDialog.Choose(merged);
  CtrlS(*form.VantrixViewDest);
  ASSERT_EQ(saveDialog.Requests().size(), 1u);
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_TRUE(SameImage(*Load(merged), *form.VantrixViewDest->VXBitmap()));

  // A channel view saves its grey image; a name without extension takes the chosen entry's.
  saveDialog.Choose((rig.dir / "red").string());
  CtrlS(*form.vxvR);
  EXPECT_TRUE(SameImage(*Load((rig.dir / "red.bmp").string()), *form.vxvR->VXBitmap()));

  // A name whose extension "Other images" reads but a format of its own writes keeps it.
  saveDialog.Choose((rig.dir / "blue.jp2").string());
  CtrlS(*form.vxvB);
  EXPECT_FALSE(std::filesystem::exists(rig.dir / "blue.jp2.bmp"));
  EXPECT_TRUE(SameImage(*Load((rig.dir / "blue.jp2").string()), *form.vxvB->VXBitmap()));
}

TEST_F(AppSave, TheDialogProposesANameFromTheOpenedFileAndListsOnlyWritableFormats) {
  struct TCase {
    TVantrixView* view;
    const char* name;
  };
  const TCase cases[] = {{form.VantrixViewSrc.get(), "photo.bmp"}, {form.VantrixViewDest.get(), "photo-merged.bmp"},
                         {form.vxvR.get(), "photo-red.bmp"},       {form.vxvG.get(), "photo-green.bmp"},
                         {form.vxvB.get(), "photo-blue.bmp"}};
  for (const TCase& c : cases) {
    saveDialog.Cancel();
    EXPECT_FALSE(form.SaveFromView(*c.view));
    ASSERT_FALSE(saveDialog.Requests().empty());
    const TVXSaveDialogRequest& r = saveDialog.Requests().back();
    EXPECT_EQ(r.FileName, (rig.dir / c.name).string());
    EXPECT_EQ(r.DefaultExt, "bmp");
    EXPECT_NE(r.Filter.find("Windows Bitmap"), std::string::npos) << r.Filter;
    EXPECT_EQ(r.Filter.find("Photoshop"), std::string::npos) << "no writer, not offered: " << r.Filter;
  }
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(rig.dir), std::filesystem::directory_iterator()), 1)
      << "a cancelled dialog saves nothing";
}

TEST_F(AppSave, TheContextMenuSavesAndAFailedSaveSaysWhy) {
  const auto menu = form.ContextMenuOf(*form.vxvG);
  ASSERT_EQ(menu.size(), 1u);
  EXPECT_EQ(menu[0].Caption, "Save Image...");
  const std::string bad = (rig.dir / "missing" / "g.bmp").string();
  saveDialog.Choose(bad);
  menu[0].Choose();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].rfind("Cannot save file " + bad + ": cannot create a file in", 0), 0u) << failures[0];
  const std::string good = (rig.dir / "g.bmp").string();
  saveDialog.Choose(good);
  menu[0].Choose();
  EXPECT_TRUE(SameImage(*Load(good), *form.vxvG->VXBitmap()));
}

}  // namespace vx::test::app
