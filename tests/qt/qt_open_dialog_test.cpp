// The Qt open dialog: the filter entries as Qt shows them, the entry chosen at start and when the
// user picks one, the preview pane beside the file list with its named controls, and the answer.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "codecs/bmp/bmp_builder.h"
#include "io/open_dialog_preview.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_open_dialog.h"
#include "platform/qt/qt_view_host.h"
#include "settings/global_settings.h"
#include "tests/codecs/gif_builder.h"
#include "view/vantrix_view.h"

using namespace vx;
namespace fs = std::filesystem;

namespace {

// The filter is a flat list of description|mask pairs, so these six parts make three entries.
// FilterIndex counts entries from 1, while the combo counts from 0: FilterIndex 3 is "Windows
// Bitmap", which is combo index 2.
const std::string kFilter = "All Pictures (*.bmp;*.dib...)|*.bmp;*.dib;*.ico|All Files (*.*)|*.*|"
                            "Windows Bitmap (*.bmp;*.dib)|*.bmp;*.dib";

// Each test gets its own directory and request. The request's callbacks write plain strings into
// log, and tests compare the whole log, so both the order and the exact text of each entry matter.
class QtOpenDialog : public ::testing::Test {
protected:
  QtOpenDialog() {
    // Adding the process id and the test's name keeps the directories of concurrent runs and of
    // different tests apart.
    dir = fs::temp_directory_path() / ("vx_qtopen_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    request.Filter = kFilter;
    request.FilterIndex = 3;
    request.Preview = &preview;
    // Only the file name is logged, so the expected strings do not depend on where the temporary
    // directory is.
    request.SelectionChanged = [this](const std::string& f) { log.push_back("select " + fs::path(f).filename().string()); };
    request.TypeChanged = [this](int i) { log.push_back("type " + std::to_string(i)); };
  }
  // Removes the directory together with every file the test wrote into it.
  ~QtOpenDialog() override { fs::remove_all(dir); }

  // A W x H bitmap of one colour (blue, green, red bytes).
  std::string Bmp(const std::string& name, int w, int h, uint8_t b, uint8_t g, uint8_t r) {
    vxtest::TBmpSpec s;
    s.width = w;
    s.height = h;
    // Each row holds w triples in blue, green, red order. For example, Bmp(..., 30, 140, 220)
    // later reads back as QColor(220, 140, 30).
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(h), std::vector<uint8_t>{});
    for (auto& row : rows)
      for (int x = 0; x < w; ++x) row.insert(row.end(), {b, g, r});
    s.pixels = vxtest::Rows(rows);
    const auto data = vxtest::MakeBmp(s);
    const fs::path p = dir / name;
    // The stream is a temporary, so it is flushed and closed before the path is returned and the
    // dialog reads the file.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return p.string();
  }
  template <class T>
  T* Child(QWidget& w, const char* name) {
    return w.findChild<T*>(name);
  }

  fs::path dir;
  // The preview logic lives in the fixture so tests can read its state after the dialog has driven
  // it. request.Preview points at it, and every dialog is a local of the test body, so the dialog
  // is destroyed first.
  TVXOpenDialogPreviewLogic preview;
  TVXOpenDialogRequest request;
  std::vector<std::string> log;
};

TEST(QtOpenDialogFilters, PairsBecomeQtNameFiltersWithTheirMasks) {
  // Each pair becomes "description (masks)", with the ';' between masks turned into spaces. An
  // empty filter gives no entries.
  EXPECT_EQ(VXQtNameFilters("JPEG Image (*.jpeg;*.jpg)|*.jpeg;*.jpg|All Files (*.*)|*.*"),
            (QStringList{"JPEG Image (*.jpeg;*.jpg) (*.jpeg *.jpg)", "All Files (*.*) (*.*)"}));
  EXPECT_TRUE(VXQtNameFilters("").isEmpty());
}

TEST_F(QtOpenDialog, ShowsTheFilterTextsAndReportsTheChosenEntry) {
  TVXQtOpenFileDialog d(request);
  auto* combo = Child<QComboBox>(d, "fileTypeCombo");
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->itemText(0), "All Pictures (*.bmp;*.dib...)");
  EXPECT_EQ(combo->itemText(2), "Windows Bitmap (*.bmp;*.dib)");
  EXPECT_EQ(combo->currentIndex(), 2);  // FilterIndex 3
  EXPECT_EQ(d.Answer().FilterIndex, 3);
  combo->setCurrentIndex(1);
  // Setting the index alone is not taken as the user's choice. Emitting both signals is, and
  // TypeChanged then reports the 1-based index 2 exactly once.
  combo->activated(1);  // as a user's pick: both signals of the combo
  combo->textActivated(combo->itemText(1));
  EXPECT_EQ(d.Answer().FilterIndex, 2);
  EXPECT_EQ(log, std::vector<std::string>{"type 2"});
  EXPECT_FALSE(d.Answer().Accepted);

  // An index outside the filter starts at the first entry.
  request.FilterIndex = 9;
  TVXQtOpenFileDialog other(request);
  EXPECT_EQ(other.Answer().FilterIndex, 1);
}

TEST_F(QtOpenDialog, PreviewPaneSitsBesideTheListWithItsNamedControls) {
  TVXQtOpenFileDialog d(request);
  ASSERT_NE(d.PreviewPane(), nullptr);
  const char* names[] = {"InfoPanel",  "InfoLabel1", "InfoLabel2", "AdvancedButton", "PreviewCheck",
                         "PicturePanel", "PicLabel1", "PicLabel2", "PicLabel3",     "ZoomCombo",
                         "PreviewButton", "PlayButton", "VantrixView", "VantrixMView", "ProgressBar"};
  // The names are checked one by one, so a failure names the missing control.
  for (const char* n : names) EXPECT_NE(d.findChild<QWidget*>(n), nullptr) << n;
  auto* zoom = Child<QComboBox>(d, "ZoomCombo");
  QStringList entries;
  for (int i = 0; i < zoom->count(); ++i) entries << zoom->itemText(i);
  // Ten levels; index 3 is the 100% entry used by the fitting test.
  EXPECT_EQ(entries, (QStringList{"25%", "50%", "75%", "100%", "125%", "150%", "175%", "200%", "300%", "400%"}));
  EXPECT_EQ(zoom->toolTip(), "Zoom");

  // The layout only places the pane and the list once the dialog is shown and exposed. Only then
  // can their left edges in dialog coordinates be compared.
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  auto* list = Child<QWidget>(d, "listView");
  ASSERT_NE(list, nullptr);
  EXPECT_GT(d.PreviewPane()->mapTo(&d, QPoint(0, 0)).x(), list->mapTo(&d, QPoint(0, 0)).x());

  // A plain dialog has no pane.
  request.Kind = odkPlain;
  TVXQtOpenFileDialog plain(request);
  EXPECT_EQ(plain.PreviewPane(), nullptr);
  EXPECT_EQ(plain.findChild<QWidget*>("ZoomCombo"), nullptr);
}

TEST_F(QtOpenDialog, SelectingAFileFillsTheInfoLabelsAndShowsTheImageFitted) {
  // The bitmap is 400 pixels wide, more than the preview view at this dialog size, so fitting has
  // to reduce it.
  const std::string file = Bmp("wide.bmp", 400, 100, 30, 140, 220);
  TVXQtOpenFileDialog d(request);
  d.resize(900, 500);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  // Calling the slot directly stands in for the file list reporting a selection, and it triggers
  // SelectionChanged.
  d.currentChanged(QString::fromStdString(file));  // as the file list reports a selection
  EXPECT_EQ(log, std::vector<std::string>{"select wide.bmp"});
  EXPECT_TRUE(Child<QLabel>(d, "InfoLabel1")->text().startsWith("Windows Bitmap"));
  EXPECT_EQ(Child<QLabel>(d, "InfoLabel2")->text(), "400 x 100 pixels");
  EXPECT_EQ(Child<QLabel>(d, "PicLabel1")->text(), "Colour (24 bit)");
  // The expected text comes from the library's own formatter applied to the real file size, so the
  // test does not depend on the exact byte count of the BMP.
  EXPECT_EQ(Child<QLabel>(d, "PicLabel2")->text().toStdString(), VXFileSizeText(int64_t(fs::file_size(file))));
  EXPECT_TRUE(Child<QPushButton>(d, "PreviewButton")->isEnabled());
  EXPECT_TRUE(Child<QComboBox>(d, "ZoomCombo")->isEnabled());

  // Reduced to the view's width, centred, in the file's colour.
  TVantrixView& view = *d.PreviewPane()->View();
  TVXQtViewHost& host = *d.PreviewPane()->ViewHost();
  // Lets pending resize and layout events reach the view before the fit is checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(view.VXBitmap()->Width(), 400);
  EXPECT_EQ(view.AxisX().Zoomed, host.ClientWidth());
  EXPECT_LT(view.Zoom(), 100.0);
  // Fitting to width: if the client is 200 wide, the zoom is 200 / 400 × 100 = 50, and the 100
  // rows show as 50, the zoom rounded.
  EXPECT_EQ(view.AxisY().Zoomed, int(std::lround(view.Zoom())));  // 100 rows at that zoom
  const QImage shown = host.viewport()->grab().toImage();
  const QPoint centre(host.ClientWidth() / 2, host.ClientHeight() / 2);
  EXPECT_EQ(shown.pixelColor(centre), QColor(220, 140, 30));
  // Two rows above the image's vertical offset lie outside the image, so the colour there differs.
  // This shows the image is centred with space above it.
  EXPECT_NE(shown.pixelColor(centre.x(), view.OffsetY() - 2), QColor(220, 140, 30));

  // 100% shows it at its own size; the next file starts fitted again.
  Child<QComboBox>(d, "ZoomCombo")->setCurrentIndex(3);
  EXPECT_DOUBLE_EQ(view.Zoom(), 100.0);
  EXPECT_EQ(view.AxisX().Zoomed, 400);
  d.currentChanged(QString::fromStdString(file));
  // A new selection clears the zoom choice (index -1) and fits the image again, even when the file
  // is the same.
  EXPECT_EQ(Child<QComboBox>(d, "ZoomCombo")->currentIndex(), -1);
  EXPECT_EQ(view.AxisX().Zoomed, host.ClientWidth());

  // Preview off: the file is still checked, but not read.
  Child<QCheckBox>(d, "PreviewCheck")->setChecked(false);
  EXPECT_EQ(Child<QLabel>(d, "InfoLabel2")->text(), "");
  EXPECT_EQ(Child<QLabel>(d, "PicLabel2")->text().toStdString(), VXFileSizeText(int64_t(fs::file_size(file))));
  EXPECT_TRUE(view.IsEmpty());
  EXPECT_FALSE(preview.PreviewEnabled());
}

TEST_F(QtOpenDialog, MultiFrameFilesFillTheFrameView) {
  // Global settings are shared by all tests. "mov" is added only around this one selection, so a
  // BMP named .mov counts as multi-frame. The list is set again before any check, so a failing
  // expectation cannot leave it changed.
  VXGlobalSettings().SetPreviewAdditionalMultipageExts("mov");
  const std::string file = Bmp("clip.mov", 8, 8, 1, 2, 3);
  TVXQtOpenFileDialog d(request);
  d.currentChanged(QString::fromStdString(file));
  VXGlobalSettings().SetPreviewAdditionalMultipageExts("mpg,mpeg,wmv,avi");
  // A multi-frame file fills the frame list: zoom is disabled, the single view is hidden and
  // empty.
  EXPECT_TRUE(preview.Info().MultiFrame);
  EXPECT_FALSE(Child<QComboBox>(d, "ZoomCombo")->isEnabled());
  EXPECT_FALSE(Child<QWidget>(d, "VantrixMView")->isHidden());
  EXPECT_TRUE(Child<QWidget>(d, "VantrixView")->isHidden());
  EXPECT_TRUE(d.PreviewPane()->View()->IsEmpty());
}

// An animated GIF shows one thumbnail per frame; Play steps through them, each frame for the time
// the file gives it.
TEST_F(QtOpenDialog, AnimatedGifShowsThumbnailsAndPlaysAtTheFramesTimes) {
  // A 4 × 4 GIF with three frames. Frame i is filled with palette index i + 1 and delayed 10 × (i
  // + 1) hundredths: 10, 20, 30.
  vx::test::TGifFile f;
  f.W = f.H = 4;
  f.Global = vx::test::GifTestTable(4);
  f.Frames.resize(3);
  for (int i = 0; i < 3; ++i) {
    f.Frames[size_t(i)].W = f.Frames[size_t(i)].H = 4;
    f.Frames[size_t(i)].Index.assign(16, uint8_t(i + 1));
    f.Frames[size_t(i)].Delay = 10 * (i + 1);
  }
  const std::vector<uint8_t> bytes = f.Bytes();
  const fs::path file = dir / "anim.gif";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  TVXQtOpenFileDialog d(request);
  d.currentChanged(QString::fromStdString(file.string()));
  EXPECT_TRUE(preview.Info().MultiFrame);
  auto* frames = Child<QListWidget>(d, "VantrixMView");
  ASSERT_EQ(frames->count(), 3);
  EXPECT_EQ(Child<QLabel>(d, "PicLabel3")->text(), "3 frames");
  auto* play = Child<QPushButton>(d, "PlayButton");
  auto* timer = Child<QTimer>(d, "PlayTimer");
  ASSERT_TRUE(play->isEnabled());
  play->setChecked(true);
  EXPECT_TRUE(timer->isActive());
  // The delay is converted from hundredths to milliseconds: 10 becomes 100.
  EXPECT_EQ(timer->interval(), 100);  // frame 0: 10 hundredths
  // Waits up to 5 s for the timer to move to frame 1. The interval is then that frame's 20
  // hundredths, that is 200 ms.
  ASSERT_TRUE(QTest::qWaitFor([&] { return frames->currentRow() == 1; }, 5000));
  EXPECT_EQ(timer->interval(), 200);
  // The preview logic follows the row the playback selected.
  EXPECT_EQ(preview.SelectedFrame(), 1);
  play->setChecked(false);
  EXPECT_FALSE(timer->isActive());
}

TEST_F(QtOpenDialog, AcceptAsksCanCloseAndAnswersTheChosenFile) {
  const std::string file = Bmp("pick.bmp", 2, 2, 0, 0, 0);
  int asked = 0;
  bool allow = false;
  // Counts the calls, checks the file handed over and answers with allow, so one dialog can be
  // refused and then accepted.
  request.CanClose = [&](const std::string& f) {
    ++asked;
    EXPECT_EQ(fs::path(f).filename(), "pick.bmp");
    return allow;
  };
  TVXQtOpenFileDialog d(request);
  d.selectFile(QString::fromStdString(file));
  // A refused accept keeps the dialog open and unanswered after exactly one CanClose call.
  d.accept();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(d.Answer().Accepted);
  allow = true;
  d.accept();
  const TVXOpenDialogAnswer a = d.Answer();
  EXPECT_TRUE(a.Accepted);
  ASSERT_EQ(a.Files.size(), 1u);
  // Comparing canonical forms makes the check independent of how the returned path is spelled.
  EXPECT_EQ(fs::canonical(a.Files[0]), fs::canonical(file));
}

// An exception that reaches the event loop outside the view host is shown by the application.
TEST(QtApplication, NotifyShowsExceptionsOfEventHandlers) {
  // The handler throws for User events only; every other event goes to QObject as usual.
  struct TThrower : QObject {
    bool event(QEvent* e) override {
      if (e->type() == QEvent::User) throw std::runtime_error("Active layer does not contain bitmap");
      return QObject::event(e);
    }
  } thrower;
  std::vector<std::string> shown;
  TVXQtExceptionDisplay old = VXQtSetExceptionDisplay([&](const std::string& m) { shown.push_back(m); });
  QEvent e(QEvent::User);
  // The application catches the exception on its way through the event loop, shows its message
  // with a full stop added, and delivery reports false.
  EXPECT_FALSE(QCoreApplication::sendEvent(&thrower, &e));
  EXPECT_TRUE(VXQtGuard([] {}));
  // VXQtGuard gives true when the function returns and false when it throws. A thrown
  // non-exception value such as 42 is shown as "Unknown exception."
  EXPECT_FALSE(VXQtGuard([] { throw 42; }));
  // The old display is restored before checking, so a failing check cannot leave the hook pointing
  // at this test's local vector.
  VXQtSetExceptionDisplay(old);
  EXPECT_EQ(shown, (std::vector<std::string>{"Active layer does not contain bitmap.", "Unknown exception."}));
}

}  // namespace
