// The demo's window on Qt: its caption, controls and geometry, the destination view growing with
// the window, focus moving in the form's tab order, a loaded file reaching the screen of the
// destination view, the busy cursor while it loads, and library exceptions shown by the
// application's display while the window stays usable.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/qt/main_window.h"
#include "bitmap/bitmap.h"
#include "io/vantrix_io.h"
#include "platform/headless/save_dialog_script.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_view_host.h"
#include "view/brush/brush_tool.h"

using namespace vx;

namespace {

const std::string kBlocks = VX_TEST_DATA_DIR "/chromasplit_rle8_640x400.bmp";

// Collects what the application's exception display would show.
class TShownMessages {
public:
  TShownMessages() { fOld = VXQtSetExceptionDisplay([this](const std::string& m) { Messages.push_back(m); }); }
  ~TShownMessages() { VXQtSetExceptionDisplay(fOld); }
  std::vector<std::string> Messages;

private:
  TVXQtExceptionDisplay fOld;
};

class ChromasplitWindow : public ::testing::Test {
protected:
  void Show() {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  TVXChromasplitWindow window;
  TForm1& form = window.Form();
};

TEST_F(ChromasplitWindow, HasItsCaptionControlsAndGeometry) {
  EXPECT_EQ(window.windowTitle(), "Chromasplit Demo");
  EXPECT_EQ(window.size(), QSize(1220, 582));

  const struct {
    const char* name;
    const char* className;
    QRect geometry;
    const char* text;
    int pixelSize;  // 0: the window's font
    bool bold;
  } controls[] = {
      {"lblOrig", "QLabel", QRect(9, 10, 127, 19), "Original Image:", 16, true},
      {"lblCropInfo", "QLabel", QRect(8, 560, 177, 13), "You can drag on the image to paint it", 0, false},
      {"Label1", "QLabel", QRect(633, 10, 149, 19), "Generated Image:", 16, true},
      {"lblRed", "QLabel", QRect(8, 392, 65, 13), "Red Channel:", 0, false},
      {"lblGreen", "QLabel", QRect(188, 392, 75, 13), "Green Channel:", 0, false},
      {"lblBlue", "QLabel", QRect(368, 392, 66, 13), "Blue Channel:", 0, false},
      {"VantrixViewDest", "vx::TVXQtViewHost", QRect(633, 39, 568, 515), "", 0, false},
      {"VantrixViewSrc", "vx::TVXQtViewHost", QRect(8, 39, 521, 338), "", 0, false},
      {"vxvR", "vx::TVXQtViewHost", QRect(8, 408, 161, 146), "", 0, false},
      {"vxvG", "vx::TVXQtViewHost", QRect(188, 408, 161, 146), "", 0, false},
      {"vxvB", "vx::TVXQtViewHost", QRect(368, 408, 161, 146), "", 0, false},
      {"btnOpen", "QPushButton", QRect(456, 8, 73, 25), "Open...", 0, false},
      {"btnUpdate", "QPushButton", QRect(545, 438, 73, 65), "Update >", 0, false},
      {"chkAddColor", "QCheckBox", QRect(465, 559, 73, 17), "Add Color", 0, false},
  };
  EXPECT_EQ(window.font().pixelSize(), 11);
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    QWidget* w = window.findChild<QWidget*>(c.name);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w, window.ControlWidget(c.name));
    EXPECT_EQ(w->parentWidget(), &window);
    if (qobject_cast<QLabel*>(w)) {
      // Labels fit their text in whatever font the platform has: never smaller than designed.
      EXPECT_EQ(w->pos(), c.geometry.topLeft());
      EXPECT_GE(w->width(), c.geometry.width());
      EXPECT_GE(w->height(), c.geometry.height());
      EXPECT_GE(w->width(), w->sizeHint().width());
    } else {
      EXPECT_EQ(w->geometry(), c.geometry);
    }
    if (auto* host = dynamic_cast<TVXQtViewHost*>(w)) {
      // The window of the form's view of that name.
      EXPECT_STREQ(c.className, "vx::TVXQtViewHost");
      TVantrixView* view = nullptr;
      for (TVXFormControl* fc : form.Controls())
        if (fc->Name() == c.name) view = fc->View();
      ASSERT_NE(view, nullptr);
      EXPECT_EQ(form.HostOf(view), static_cast<IVXControlHost*>(host));
      continue;
    }
    EXPECT_STREQ(w->metaObject()->className(), c.className);
    QString text;
    if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
    EXPECT_EQ(text.toStdString(), c.text);
    EXPECT_EQ(w->font().pixelSize(), c.pixelSize ? c.pixelSize : 11);
    EXPECT_EQ(w->font().bold(), c.bold);
  }
  auto* check = qobject_cast<QCheckBox*>(window.ControlWidget("chkAddColor"));
  ASSERT_NE(check, nullptr);
  EXPECT_TRUE(check->isChecked());
}

TEST_F(ChromasplitWindow, TheDestinationViewGrowsWithTheWindow) {
  Show();
  window.resize(1220 + 160, 582 + 90);
  QCoreApplication::processEvents();
  EXPECT_EQ(window.ControlWidget("VantrixViewDest")->geometry(), QRect(633, 39, 568 + 160, 515 + 90));
  EXPECT_EQ(window.ControlWidget("VantrixViewSrc")->geometry(), QRect(8, 39, 521, 338));
  EXPECT_EQ(window.ControlWidget("btnUpdate")->geometry(), QRect(545, 438, 73, 65));
  EXPECT_EQ(window.ControlWidget("chkAddColor")->geometry(), QRect(465, 559, 73, 17));
  // The view's window reports the new client size to the view.
  EXPECT_EQ(form.VantrixViewDest->Width(), 568 + 160);
}

TEST_F(ChromasplitWindow, FocusFollowsTheTabOrder) {
  Show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  const char* order[] = {"VantrixViewDest", "VantrixViewSrc", "vxvR", "vxvG", "vxvB", "btnOpen", "btnUpdate",
                         "chkAddColor", "VantrixViewDest"};
  window.ControlWidget(order[0])->setFocus(Qt::TabFocusReason);
  for (const char* name : order) {
    EXPECT_EQ(QApplication::focusWidget(), window.ControlWidget(name)) << name;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
}

TEST_F(ChromasplitWindow, ALoadedFileReachesTheDestinationViewOnScreen) {
  Show();
  std::vector<int> shapes;  // the override cursor after each busy signal (-1: none)
  auto busy = form.OnBusy;
  form.OnBusy = [&](bool b) {
    busy(b);
    const QCursor* c = QApplication::overrideCursor();
    shapes.push_back(c ? int(c->shape()) : -1);
  };
  TShownMessages shown;
  window.OpenFile(kBlocks);
  QCoreApplication::processEvents();
  EXPECT_EQ(shapes, (std::vector<int>{int(Qt::WaitCursor), -1}));
  EXPECT_TRUE(shown.Messages.empty());
  ASSERT_EQ(form.VantrixViewDest->VXBitmap()->Width(), 640);

  // Block (i, j) of the file has palette colour n = i + 16 j: red n, green 37 n, blue 255 - n.
  const QImage grabbed = window.grab().toImage();
  auto* host = dynamic_cast<TVXQtViewHost*>(window.ControlWidget("VantrixViewDest"));
  ASSERT_NE(host, nullptr);
  TVantrixView& dest = *form.VantrixViewDest;
  for (int j = 1; j < 16; j += 7)
    for (int i = 1; i < 16; i += 7) {
      const int n = i + 16 * j;
      const QPoint p = host->viewport()->mapTo(&window, QPoint(dest.XBmp2Scr(40 * i + 20), dest.YBmp2Scr(25 * j + 12)));
      EXPECT_EQ(grabbed.pixelColor(p), QColor(n, (n * 37) & 255, 255 - n)) << i << "," << j;
    }
}

TEST_F(ChromasplitWindow, LibraryExceptionsAreShownAndTheWindowStaysUsable) {
  Show();
  window.OpenFile(kBlocks);
  TShownMessages shown;
  form.vxvG->VXBitmap()->Allocate(10, 10, vx24RGB);
  QTest::mouseClick(window.ControlWidget("btnUpdate"), Qt::LeftButton);
  EXPECT_EQ(shown.Messages, std::vector<std::string>{"Bitmaps are not same size."});

  // A file that cannot be opened: shown the same way, and the busy cursor is gone.
  window.OpenFile(kBlocks + ".missing.bmp");
  ASSERT_EQ(shown.Messages.size(), 2u);
  EXPECT_EQ(shown.Messages[1].rfind("Cannot open file", 0), 0u) << shown.Messages[1];
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // The check box and the buttons still work.
  QTest::mouseClick(window.ControlWidget("chkAddColor"), Qt::LeftButton);
  EXPECT_FALSE(form.chkAddColor.Checked());
  EXPECT_EQ(form.vxvB->BrushTool()->BrushColor(), clBlack);
  window.OpenFile(kBlocks);
  QTest::mouseClick(window.ControlWidget("btnUpdate"), Qt::LeftButton);
  EXPECT_EQ(shown.Messages.size(), 2u);
  EXPECT_EQ(form.vxvG->VXBitmap()->Width(), 640);
}

// A file that opens but does not load: the message box says why, in the reader's words.
TEST_F(ChromasplitWindow, AFileThatDoesNotLoadIsShownWithItsReason) {
  Show();
  const std::string file = ::testing::TempDir() + "chromasplit_truncated.ppm";
  std::ofstream(file, std::ios::binary) << "P6\n10 10\n255\nabc";
  TShownMessages shown;
  window.OpenFile(file);
  QCoreApplication::processEvents();
  ASSERT_EQ(shown.Messages.size(), 1u);
  EXPECT_EQ(shown.Messages[0], "Cannot open file " + file +
                                   ": the file is too short for a 10 x 10 image: 3 bytes of image data, at least 300 needed.");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  std::remove(file.c_str());
}

// A right click on a view opens its context menu (once the view has had the click); "Save
// Image..." saves the view's image where the save dialog says.
TEST_F(ChromasplitWindow, TheContextMenuOfAViewSavesItsImage) {
  Show();
  window.OpenFile(kBlocks);
  TVXScriptedSaveDialog dialog;
  TVXSaveDialogInstall install(dialog);
  const std::string file = ::testing::TempDir() + "chromasplit_saved_red.bmp";
  std::remove(file.c_str());
  dialog.Choose(file);
  QStringList captions;
  // The menu runs its own event loop: a timer inside it reads and chooses its first entry.
  QTimer chooser;
  chooser.setInterval(10);
  QObject::connect(&chooser, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    chooser.stop();
    for (QAction* a : menu->actions()) captions << a->text();
    if (!menu->actions().isEmpty()) menu->actions().front()->trigger();
    menu->close();
  });
  chooser.start();
  auto* host = dynamic_cast<TVXQtViewHost*>(window.ControlWidget("vxvR"));
  ASSERT_NE(host, nullptr);
  QTest::mouseClick(host->viewport(), Qt::RightButton, {}, QPoint(20, 20));
  QTRY_VERIFY(!captions.isEmpty());
  EXPECT_EQ(captions, QStringList{"Save Image..."});
  ASSERT_EQ(dialog.Requests().size(), 1u);
  TVXBitmap saved;
  TVantrixIO io;
  io.SetAttachedVXBitmap(&saved);
  ASSERT_TRUE(io.LoadFromFile(file, true)) << io.LoadError();
  EXPECT_EQ(saved.Width(), 640);
  std::remove(file.c_str());
}

}  // namespace
