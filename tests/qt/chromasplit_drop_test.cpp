// Files dropped on the demo's window, as a file manager drops them: the drag is taken, as a copy,
// only when it carries a local file that is not a folder, wherever over the window it comes; the
// first such file opens as "Open..." opens it, with the same message box when it does not load;
// other drops change nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/qt/main_window.h"
#include "bitmap/bitmap.h"
#include "platform/qt/qt_application.h"

using namespace vx;

namespace {

const std::string kBlocks = VX_TEST_DATA_DIR "/chromasplit_rle8_640x400.bmp";  // 640 x 400

// A folder of small files for the drops, removed afterwards.
class ChromasplitDrop : public ::testing::Test {
protected:
  ChromasplitDrop() {
    dir = std::filesystem::path(::testing::TempDir()) /
          ("chromasplit_drop_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "folder");
    old = VXQtSetExceptionDisplay([this](const std::string& m) { shown.push_back(m); });
    window.show();
  }
  ~ChromasplitDrop() override {
    VXQtSetExceptionDisplay(old);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string Write(const std::string& Name, const std::string& Bytes) {
    const std::string path = (dir / Name).string();
    std::ofstream(path, std::ios::binary) << Bytes;
    return path;
  }
  // A W x H grey PGM.
  std::string Pgm(const std::string& Name, int W, int H) {
    return Write(Name, "P5\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n" +
                           std::string(size_t(W) * size_t(H), '\x60'));
  }
  // The widget Qt gives a drag over window point At: the one under it or, when that one does not
  // take drops, its nearest parent in the window that does; none when none does.
  QWidget* Under(const QPoint& At) {
    QWidget* w = window.childAt(At);
    if (!w) w = &window;
    while (!w->acceptDrops() && !w->isWindow()) w = w->parentWidget();
    return w->acceptDrops() ? w : nullptr;
  }
  // A drag entering at window point At: whether the window took it, and as what.
  bool Enter(const QMimeData& Data, Qt::DropActions Actions, const QPoint& At, Qt::DropAction* Taken = nullptr) {
    QWidget* target = Under(At);
    if (!target) return false;
    QDragEnterEvent e(target->mapFrom(&window, At), Actions, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
    if (Taken) *Taken = e.dropAction();
    return e.isAccepted();
  }
  // A drag that enters at window point At, moves a little and is let go there, as Qt delivers
  // it: the drop only when the drag was taken. Then the events the drop left queued.
  bool Drop(const QMimeData& Data, const QPoint& At, Qt::DropActions Actions = Qt::CopyAction | Qt::MoveAction) {
    if (!Enter(Data, Actions, At)) return false;
    QWidget* target = Under(At);
    const QPoint p = target->mapFrom(&window, At);
    QDragMoveEvent move(p + QPoint(1, 1), Actions, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted()) return false;
    QDropEvent drop(QPointF(p + QPoint(1, 1)), Actions, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QCoreApplication::processEvents();
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
  }
  TVXBitmap& Source() { return *window.Form().VantrixViewSrc->VXBitmap(); }
  TVXBitmap& Dest() { return *window.Form().VantrixViewDest->VXBitmap(); }

  std::filesystem::path dir;
  std::vector<std::string> shown;
  TVXQtExceptionDisplay old;
  TVXChromasplitWindow window;
};

QMimeData* Urls(const std::vector<QUrl>& List) {
  auto* d = new QMimeData;
  d->setUrls(QList<QUrl>(List.begin(), List.end()));
  return d;
}

QUrl File(const std::string& Path) { return QUrl::fromLocalFile(QString::fromStdString(Path)); }

// Points over the source view, a channel view, the destination view and a label.
const QPoint kOver[] = {QPoint(200, 200), QPoint(80, 480), QPoint(900, 300), QPoint(20, 15)};

TEST_F(ChromasplitDrop, TakesDragsOfFilesAsCopiesAnywhereAndNothingElse) {
  const std::string pgm = Pgm("small.pgm", 5, 4);
  std::unique_ptr<QMimeData> text(new QMimeData);
  text->setText(QString::fromStdString(pgm));
  const struct {
    const char* name;
    std::unique_ptr<QMimeData> data;
    Qt::DropActions offered;
    bool taken;
  } cases[] = {
      {"a file, copy or move offered", std::unique_ptr<QMimeData>(Urls({File(pgm)})), Qt::CopyAction | Qt::MoveAction,
       true},
      {"a folder, then a file", std::unique_ptr<QMimeData>(Urls({File((dir / "folder").string()), File(pgm)})),
       Qt::CopyAction, true},
      {"a file, only move offered", std::unique_ptr<QMimeData>(Urls({File(pgm)})), Qt::MoveAction, false},
      {"a web address", std::unique_ptr<QMimeData>(Urls({QUrl("https://example.org/photo.jpg")})), Qt::CopyAction,
       false},
      {"a folder", std::unique_ptr<QMimeData>(Urls({File((dir / "folder").string())})), Qt::CopyAction, false},
      {"text naming a file", std::move(text), Qt::CopyAction, false},
  };
  for (const auto& c : cases)
    for (const QPoint& at : kOver) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(at.x()) + "," + std::to_string(at.y()));
      Qt::DropAction taken = Qt::IgnoreAction;
      EXPECT_EQ(Enter(*c.data, c.offered, at, &taken), c.taken);
      if (c.taken) {
        EXPECT_EQ(taken, Qt::CopyAction);
      }
    }
  EXPECT_TRUE(shown.empty());
}

TEST_F(ChromasplitDrop, TheFirstDroppedFileOpensAsOpenDoes) {
  const std::string first = Pgm("first.pgm", 33, 21), second = Pgm("second.pgm", 12, 40);
  std::unique_ptr<QMimeData> data(
      Urls({QUrl("https://example.org/a.png"), File((dir / "folder").string()), File(first), File(second)}));
  ASSERT_TRUE(Drop(*data, kOver[0]));
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(Source().Width(), 33);
  EXPECT_EQ(Source().Height(), 21);
  // Split and merged: the destination shows it too.
  EXPECT_EQ(Dest().Width(), 33);
  EXPECT_EQ(window.Form().vxvG->VXBitmap()->Height(), 21);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // Onto a channel view: the same.
  std::unique_ptr<QMimeData> other(Urls({File(second)}));
  ASSERT_TRUE(Drop(*other, kOver[1]));
  EXPECT_EQ(Dest().Width(), 12);
  EXPECT_EQ(Dest().Height(), 40);
}

// A file that does not load, or cannot be opened: the message box of "Open..." with its reason.
TEST_F(ChromasplitDrop, AFileThatFailsShowsTheMessageOpenShows) {
  const std::string cases[] = {Write("truncated.ppm", "P6\n10 10\n255\nabc"), Write("notes.txt", "hello"),
                               (dir / "gone.bmp").string()};
  for (const std::string& file : cases) {
    SCOPED_TRACE(file);
    window.OpenFile(kBlocks);
    shown.clear();
    window.OpenFile(file);
    QCoreApplication::processEvents();
    const std::vector<std::string> opened = shown;
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind("Cannot open file " + file, 0), 0u) << opened[0];

    window.OpenFile(kBlocks);
    shown.clear();
    std::unique_ptr<QMimeData> data(Urls({File(file)}));
    ASSERT_TRUE(Drop(*data, kOver[2]));
    EXPECT_EQ(shown, opened);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
}

TEST_F(ChromasplitDrop, DropsWithoutAFileChangeNothing) {
  window.OpenFile(kBlocks);
  std::unique_ptr<QMimeData> web(Urls({QUrl("https://example.org/photo.jpg")}));
  std::unique_ptr<QMimeData> folder(Urls({File((dir / "folder").string())}));
  std::unique_ptr<QMimeData> text(new QMimeData);
  text->setText(QString::fromStdString(Pgm("named.pgm", 3, 3)));
  for (const QMimeData* data : {web.get(), folder.get(), text.get()}) {
    EXPECT_FALSE(Drop(*data, kOver[0]));
    EXPECT_EQ(Source().Width(), 640);
    EXPECT_EQ(Dest().Width(), 640);
  }
  // A file offered only to be moved: not taken, so the file manager keeps it where it is.
  const std::string pgm = Pgm("kept.pgm", 7, 7);
  std::unique_ptr<QMimeData> moved(Urls({File(pgm)}));
  EXPECT_FALSE(Drop(*moved, kOver[0], Qt::MoveAction));
  EXPECT_EQ(Source().Width(), 640);
  EXPECT_TRUE(std::filesystem::exists(pgm));
  EXPECT_TRUE(shown.empty());
}

}  // namespace
