// Ctrl+C and Ctrl+V on the demo's views: the source image copied and pasted into the destination
// exactly and into a channel view as a grey image, a selection copied alone, and a clipboard of
// damaged data that changes nothing and is reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/bmp/bmp_encode.h"
#include "platform/clipboard.h"
#include "platform/headless/memory_clipboard.h"
#include "proc/vantrix_proc.h"
#include "tests/app/app_test_util.h"
#include "tests/view/view_test_util.h"

namespace vx::test::app {

namespace {

void Press(TVantrixView& v, char Letter, TVXShiftState Shift = TVXShiftState{ssCtrl}) {
  int key = Letter;
  v.HostKeyDown(key, Shift);
  key = Letter;
  v.HostKeyUp(key, Shift);
}

class AppClipboard : public ::testing::Test {
protected:
  TVXMemoryClipboardScope clip;
  TFormRig rig;
  TForm1& form = *rig.form;

  void OpenPattern(int W, int H) {
    TVXBitmap b;
    b.Allocate(W, H, vx24RGB);
    test::FillPattern(b);
    rig.Open(rig.Write("pattern.bmp", VXEncodeBMP(b, 96, 96)));
  }
};

}  // namespace

TEST_F(AppClipboard, CtrlCThenCtrlVCopiesTheSourceIntoOtherViews) {
  OpenPattern(50, 30);
  TVXBitmap& src = *form.VantrixViewSrc->VXBitmap();
  Press(*form.VantrixViewSrc, 'C');
  ASSERT_EQ(clip.Clipboard.Content().count(kVXClipboardRawFormat), 1u);
  EXPECT_EQ(clip.Clipboard.Content().count(kVXClipboardBMPFormat), 1u);

  // Another key, or C without Ctrl, copies nothing.
  clip.Clipboard.Clear();
  Press(*form.VantrixViewSrc, 'C', TVXShiftState{});
  Press(*form.VantrixViewSrc, 'X');
  EXPECT_TRUE(clip.Clipboard.Content().empty());
  Press(*form.VantrixViewSrc, 'C');

  // A blank destination takes the image as it is.
  form.VantrixViewDest->VXBitmap()->Allocate(10, 10, clWhite);
  Press(*form.VantrixViewDest, 'V');
  rig.Pump();
  EXPECT_TRUE(SameImage(*form.VantrixViewDest->VXBitmap(), src));

  // A channel view takes it as a grey image in the channel's format.
  Press(*form.vxvR, 'V');
  TVXBitmap& red = *form.vxvR->VXBitmap();
  TVXBitmap grey(&src);
  grey.SetPixelFormat(vx8g);
  grey.SetPixelFormat(vx24RGB);
  EXPECT_TRUE(SameImage(red, grey));
  EXPECT_EQ(form.vxvR->Proc()->UndoCount(), 1) << "the paste can be undone";
}

TEST_F(AppClipboard, ASelectionIsCopiedAlone) {
  OpenPattern(60, 40);
  TVantrixView& sv = *form.VantrixViewSrc;
  sv.SetSelectionBase(vxsbBitmap);
  sv.Select(10, 5, 30, 25);
  Press(sv, 'C');
  Press(*form.VantrixViewDest, 'V');
  TVXBitmap& dest = *form.VantrixViewDest->VXBitmap();
  ASSERT_EQ(dest.Width(), 20);
  ASSERT_EQ(dest.Height(), 20);
  EXPECT_EQ(dest.Pixels_vx24RGB(0, 0), form.VantrixViewSrc->VXBitmap()->Pixels_vx24RGB(10, 5));
}

TEST_F(AppClipboard, DamagedClipboardChangesNothingAndSaysSo) {
  OpenPattern(20, 20);
  std::vector<std::string> messages;
  form.OnPasteFailed = [&](const std::string& m) { messages.push_back(m); };
  const std::vector<uint8_t> noise{'T', 'V', 'X', 'B', 'I', 'T', 'M', 'A', 'P', 'R', 'A', 'W', 0, 0, 0, 0, 9, 9, 9, 9};
  for (const char* format : {kVXClipboardRawFormat, kVXClipboardPNGFormat, kVXClipboardBMPFormat})
    clip.Clipboard.Publish(format, noise);
  const TImageCopy before = TImageCopy::Of(*form.VantrixViewDest->VXBitmap());
  EXPECT_NO_THROW(Press(*form.VantrixViewDest, 'V'));
  EXPECT_EQ(TImageCopy::Of(*form.VantrixViewDest->VXBitmap()), before);
  EXPECT_EQ(form.VantrixViewDest->Proc()->UndoCount(), 0);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Cannot paste: ", 0), 0u) << messages[0];

  clip.Clipboard.Clear();
  EXPECT_FALSE(form.PasteIntoView(*form.vxvG));
  EXPECT_EQ(messages.back(), "Cannot paste: the clipboard holds no image");
}

}  // namespace vx::test::app
