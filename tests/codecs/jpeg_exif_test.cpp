// The Exif block of JPEG files: the resolution it gives when JFIF gives none, orientation
// adjustment, the thumbnail request (the Exif thumbnail, or a reduced decode), and files whose
// JPEG data starts inside a longer stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/codecs/exif_builder.h"
#include "tests/codecs/jpeg_test_util.h"
#include "tests/test_files.h"

using namespace vx;
using namespace vx::test;
using namespace vxtest;

namespace {

// An APP1 Exif segment: the identifier, then a little-endian classic TIFF block.
TJpegMarker ExifMarker(const TExifDir& IFD0, const TExifDir* Thumb = nullptr) {
  std::vector<uint8_t> tiff = TExifWriter(false, true).Build(IFD0, Thumb);
  TJpegMarker m{0xE1, {'E', 'x', 'i', 'f', 0, 0}};
  m.Data.insert(m.Data.end(), tiff.begin(), tiff.end());
  return m;
}

// A 3 x 2 uncompressed RGB thumbnail directory.
TExifDir Thumbnail() {
  TExifDir t;
  t.Num(256, xSHORT, {3}).Num(257, xSHORT, {2}).Num(258, xSHORT, {8, 8, 8}).Num(277, xSHORT, {3});
  t.Num(262, xSHORT, {2}).Num(259, xSHORT, {1}).Num(278, xSHORT, {2});
  for (int i = 0; i < 18; ++i) t.Strip.push_back(uint8_t(i * 10));
  return t;
}

TJpegSpec ExifJpeg(const TExifDir& IFD0, bool jfif, const TExifDir* Thumb = nullptr) {
  TJpegSpec s;
  s.Width = 45;
  s.Height = 37;
  s.WriteJFIF = jfif;
  s.DensityUnit = 1;
  s.XDensity = s.YDensity = 72;
  s.Markers = {ExifMarker(IFD0, Thumb)};
  return s;
}

TEST(CodecJpegExif, ResolutionFromExifOnlyWithoutAJFIFResolution) {
  struct {
    const char* Name;
    bool Jfif;
    int64_t Unit;
    int Dpi;
  } cases[] = {{"ExifPerInch", false, 2, 300}, {"ExifPerCentimetre", false, 3, 762}, {"JFIFWins", true, 2, 72}};
  for (const auto& c : cases) {
    TExifDir d;
    d.Num(282, xRATIONAL, {300, 1}).Num(283, xRATIONAL, {300, 1}).Num(296, xSHORT, {c.Unit});
    TJpegRead r;
    ReadJpegFile(r, EncodeJpeg(ExifJpeg(d, c.Jfif)), {}, true);
    ASSERT_FALSE(r.Aborting) << c.Name << ": " << r.Reason();
    EXPECT_TRUE(r.Params.EXIF_HasEXIFData()) << c.Name;
    EXPECT_EQ(r.Params.DpiX(), c.Dpi) << c.Name;
    EXPECT_EQ(r.Params.DpiY(), c.Dpi) << c.Name;
  }
}

TEST(CodecJpegExif, MetadataOffLeavesTheExifFields) {
  TExifDir d;
  d.Text(271, std::string("Maker\0", 6));
  TJpegRead r;
  ReadJpegFile(r, EncodeJpeg(ExifJpeg(d, true)), [](TIOParams& p) { p.SetGetMetaData(false); });
  ASSERT_FALSE(r.Aborting) << r.Reason();
  EXPECT_FALSE(r.Params.EXIF_HasEXIFData());
  EXPECT_EQ(r.Params.EXIF_Make(), "");
}

TEST(CodecJpegExif, OrientationAdjustedWhenAsked) {
  TExifDir d;
  d.Num(274, xSHORT, {6});
  const std::vector<uint8_t> file = EncodeJpeg(ExifJpeg(d, true));
  TJpegRead plain;
  ReadJpegFile(plain, file);
  ASSERT_FALSE(plain.Aborting) << plain.Reason();
  EXPECT_EQ(plain.Bitmap.Width(), 45);
  EXPECT_EQ(plain.Params.EXIF_Orientation(), 6);

  TJpegRead upright;
  ReadJpegFile(upright, file, [](TIOParams& p) { p.SetJPEG_EnableAdjustOrientation(true); });
  ASSERT_FALSE(upright.Aborting) << upright.Reason();
  EXPECT_EQ(upright.Params.EXIF_Orientation(), 1);
  EXPECT_EQ(upright.Params.Width(), 37);
  EXPECT_EQ(upright.Params.Height(), 45);
  plain.Bitmap.Rotate90();
  for (int y = 0; y < 45; ++y)
    ASSERT_EQ(0, std::memcmp(upright.Bitmap.ScanLine(y), plain.Bitmap.ScanLine(y), 37 * 3)) << "row " << y;
}

TEST(CodecJpegExif, ThumbnailRequestGivesTheExifThumbnail) {
  TExifDir d;
  d.Num(274, xSHORT, {6});  // the thumbnail is turned by its own block
  const TExifDir thumb = Thumbnail();
  TJpegRead r;
  ReadJpegFile(r, EncodeJpeg(ExifJpeg(d, true, &thumb)), [](TIOParams& p) { p.SetJPEG_GetExifThumbnail(true); });
  ASSERT_FALSE(r.Aborting) << r.Reason();
  EXPECT_EQ(r.Bitmap.Width(), 2);
  EXPECT_EQ(r.Bitmap.Height(), 3);
  EXPECT_EQ(r.Bitmap.Pixels(1, 0), CreateRGB(0, 10, 20));  // pixel (0, 0) of the stored thumbnail
  EXPECT_TRUE(r.Params.JPEG_GetExifThumbnail());

  TJpegRead off;  // without the request the thumbnail stays in EXIF_Bitmap
  ReadJpegFile(off, EncodeJpeg(ExifJpeg(d, true, &thumb)));
  EXPECT_EQ(off.Bitmap.Width(), 45);
  EXPECT_EQ(off.Params.EXIF_Bitmap()->Width(), 2);
}

// The thumbnail request reads the file twice: the second read starts where the JPEG data began,
// not at the start of the stream.
TEST(CodecJpegExif, ThumbnailRequestRewindsToTheStartOfTheJpegData) {
  const std::vector<uint8_t> jpeg = EncodeJpeg(ExifJpeg(TExifDir{}, true));
  std::vector<uint8_t> container(1000, 0x55);
  container.insert(container.end(), jpeg.begin(), jpeg.end());
  for (TIOJPEGScale scale : {ioJPEG_FULLSIZE, ioJPEG_HALF}) {
    TJpegRead r;
    r.Params.SetJPEG_GetExifThumbnail(true);
    r.Params.SetJPEG_Scale(scale);
    TVXMemoryStream s(container.data(), container.size());
    s.Seek(1000, soBeginning);
    VXReadJPEG(s, r.Bitmap, r.Params, r.Progress, false);
    ASSERT_FALSE(r.Aborting) << r.Reason();
    EXPECT_EQ(r.Bitmap.Width(), scale == ioJPEG_HALF ? 23 : 45);  // too small to reduce to 300
  }
}

TEST(CodecJpegExif, CorpusFiles) {
  const std::filesystem::path dir = vx::test::PillowDir();
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no conformance corpus at " << dir;
  // 200 pixels per centimetre: the Exif block loader gives it per inch; converted once, 508.
  TJpegRead cm;
  ReadJpegFile(cm, ReadFileBytes(dir / "exif-200dpcm.jpg"), {}, true);
  EXPECT_EQ(cm.Params.DpiX(), 508);
  EXPECT_EQ(cm.Params.DpiY(), 508);

  TJpegRead rect;
  ReadJpegFile(rect, ReadFileBytes(dir / "orientation_rectangle.jpg"),
               [](TIOParams& p) { p.SetJPEG_EnableAdjustOrientation(true); });
  ASSERT_FALSE(rect.Aborting) << rect.Reason();
  EXPECT_EQ(rect.Bitmap.Width(), 1);  // 2 x 1 stored, orientation 8
  EXPECT_EQ(rect.Bitmap.Height(), 2);
}

}  // namespace
