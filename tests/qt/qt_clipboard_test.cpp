// The Qt clipboard on the offscreen platform: a bitmap copied through the library reaches
// QClipboard as MIME data that Qt reads as an image, pastes back exactly, and an image another
// program put on the clipboard as a QImage (no PNG bytes) pastes as the same pixels.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "bitmap/bitmap.h"
#include "platform/clipboard.h"
#include "platform/qt/qt_clipboard.h"

using namespace vx;

namespace {

struct TInstall {
  TVXQtClipboard clipboard;
  IVXClipboard* previous = VXSetClipboard(&clipboard);
  ~TInstall() { VXSetClipboard(previous); }
};

void Pattern(TVXBitmap& b) {
  b.Allocate(7, 5, vx24RGB);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) b.SetPixels_vx24RGB(x, y, TRGB{uint8_t(30 * x), uint8_t(40 * y), 77});
}

}  // namespace

TEST(QtClipboard, CopiedBitmapIsMimeDataQtReadsAndPastesBackExactly) {
  TInstall install;
  TVXBitmap src;
  Pattern(src);
  src.SetContrast(3);
  ASSERT_TRUE(src.CopyToClipboard());
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  EXPECT_TRUE(mime->hasFormat(kVXClipboardRawFormat));
  EXPECT_TRUE(mime->hasFormat(kVXClipboardBMPFormat));
  const QImage image = QImage::fromData(mime->data(kVXClipboardPNGFormat), "PNG");
  ASSERT_EQ(image.size(), QSize(7, 5));
  EXPECT_EQ(image.pixelColor(3, 2), QColor(77, 80, 90));

  TVXBitmap dst;
  ASSERT_TRUE(dst.PasteFromClipboard());
  EXPECT_EQ(dst.Contrast(), 3) << "the raw record, not the image files";
  EXPECT_EQ(dst.Pixels_vx24RGB(3, 2), src.Pixels_vx24RGB(3, 2));
}

TEST(QtClipboard, AnotherProgramsImagePastes) {
  TInstall install;
  QImage image(4, 3, QImage::Format_RGB32);
  image.fill(QColor(10, 20, 30));
  image.setPixelColor(1, 2, QColor(200, 100, 50));
  QGuiApplication::clipboard()->setImage(image);
  TVXBitmap dst;
  ASSERT_TRUE(dst.PasteFromClipboard());
  ASSERT_EQ(dst.Width(), 4);
  ASSERT_EQ(dst.Height(), 3);
  EXPECT_EQ(dst.Pixels(1, 2), (TRGB{50, 100, 200}));
  EXPECT_EQ(dst.Pixels(0, 0), (TRGB{30, 20, 10}));
}
