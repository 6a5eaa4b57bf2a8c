// Exif thumbnails stored as old-style JPEG (a datastream named by tags 513 and 514, as cameras
// write them): decoded into EXIF_Bitmap equal to libjpeg's own decode, turned upright by the
// block's orientation, refused beyond 400 x 400 pixels; and the thumbnail of a camera's file of
// the corpus.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "codecs/exif/exif_block.h"
#include "codecs/exif_builder.h"
#include "codecs/jpeg_test_util.h"
#include "tests/test_files.h"

using namespace vx;
using namespace vxtest;
namespace fs = std::filesystem;

namespace {

using vx::test::PillowDir;

std::vector<uint8_t> BlockWithJpegThumb(int Orientation, const std::vector<uint8_t>& Jpeg) {
  TExifDir d, thumb;
  d.Num(274, xSHORT, {Orientation});
  thumb.Num(259, xSHORT, {6});
  thumb.Strip = Jpeg;
  thumb.Interchange = true;
  return WithAPP1Identifier(TExifWriter(false, true).Build(d, &thumb));
}

// Pixel (x, y) of the picture turned by Orientation, taken from the stored picture S (BGR rows).
const uint8_t* Turned(const test::TPlainDecode& S, int Orientation, int x, int y) {
  int sx = x, sy = y;
  switch (Orientation) {
    case 3: sx = S.Width - 1 - x; sy = S.Height - 1 - y; break;
    case 6: sx = y; sy = S.Height - 1 - x; break;
    case 8: sx = S.Width - 1 - y; sy = x; break;
    default: break;
  }
  return S.Pixels.data() + (size_t(sy) * S.Width + sx) * 3;
}

::testing::AssertionResult SameAsTurned(TVXBitmap& B, const test::TPlainDecode& S, int Orientation) {
  const bool swap = Orientation >= 5;
  if (B.Width() != (swap ? S.Height : S.Width) || B.Height() != (swap ? S.Width : S.Height) || B.PixelFormat() != vx24RGB)
    return ::testing::AssertionFailure() << "bitmap " << B.Width() << "x" << B.Height();
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x) {
      const TRGB c = B.Pixels(x, y);
      const uint8_t* e = Turned(S, Orientation, x, y);
      if (c.b != e[0] || c.g != e[1] || c.r != e[2]) return ::testing::AssertionFailure() << "pixel " << x << "," << y;
    }
  return ::testing::AssertionSuccess();
}

TEST(ExifJpegThumbnail, DecodedAndTurnedByTheBlocksOrientation) {
  test::TJpegSpec s;
  s.Width = 40;
  s.Height = 24;
  const std::vector<uint8_t> jpeg = test::EncodeJpeg(s);
  const test::TPlainDecode plain = test::DecodeJpegPlain(jpeg, JCS_EXT_BGR);
  ASSERT_EQ(plain.Width, 40);
  for (int orientation : {1, 3, 6, 8}) {
    TIOParams p;
    p.SetTIFF_Orientation(8);  // left from an earlier load
    const std::vector<uint8_t> block = BlockWithJpegThumb(orientation, jpeg);
    ASSERT_TRUE(VXLoadExifBlock(block.data(), block.size(), true, p));
    EXPECT_TRUE(SameAsTurned(*p.EXIF_Bitmap(), plain, orientation)) << "orientation " << orientation;
  }
}

TEST(ExifJpegThumbnail, LargerThan400IsRefused) {
  for (const auto& [w, h, kept] : {std::tuple{400, 16, true}, std::tuple{401, 16, false}, std::tuple{16, 401, false}}) {
    test::TJpegSpec s;
    s.Width = w;
    s.Height = h;
    const std::vector<uint8_t> block = BlockWithJpegThumb(1, test::EncodeJpeg(s));
    TIOParams p;
    ASSERT_TRUE(VXLoadExifBlock(block.data(), block.size(), true, p));
    EXPECT_EQ(p.EXIF_Bitmap()->IsEmpty(), !kept) << w << "x" << h;
    EXPECT_EQ(p.EXIF_Orientation(), 1);
  }
}

TEST(ExifJpegThumbnail, CameraFileThumbnail) {
  if (!fs::exists(PillowDir())) GTEST_SKIP() << "no conformance corpus at " << PillowDir();
  const std::vector<uint8_t> app1 = JpegExifPayload(test::ReadFileBytes(PillowDir() / "flower.jpg"));
  ASSERT_GT(app1.size(), 6u);
  // Directory 1 names the thumbnail's datastream: 5448 bytes at 2036 (after the identifier).
  const std::vector<uint8_t> thumb(app1.begin() + 6 + 2036, app1.begin() + 6 + 2036 + 5448);
  const test::TPlainDecode plain = test::DecodeJpegPlain(thumb, JCS_EXT_BGR);
  ASSERT_EQ(plain.Width, 160);
  ASSERT_EQ(plain.Height, 120);
  TIOParams p;
  ASSERT_TRUE(VXLoadExifBlock(app1.data(), app1.size(), true, p));
  EXPECT_TRUE(SameAsTurned(*p.EXIF_Bitmap(), plain, 1));
}

}  // namespace
