// The Exif mapping on the public sample files of ../shared/corpus/pillow: the Exif blocks of
// camera and editor JPEG files (taken from their APP1 segment) and a TIFF file with Exif and GPS
// directories give the values the files hold (as Pillow's getexif() reads them); every Exif
// block of the corpus loads without harm.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codecs/codec_test_util.h"
#include "codecs/exif/exif_block.h"
#include "codecs/exif_builder.h"
#include "io/file_formats.h"
#include "tests/test_files.h"

using namespace vx;
using namespace vxtest;
namespace fs = std::filesystem;

namespace {

using vx::test::PillowDir;

#define SKIP_WITHOUT_CORPUS() \
  if (!fs::exists(PillowDir())) GTEST_SKIP() << "no conformance corpus at " << PillowDir()

// Loads the Exif block of a corpus JPEG file into P.
void LoadJpegExif(const char* Name, TIOParams& P) {
  const std::vector<uint8_t> app1 = JpegExifPayload(test::ReadFileBytes(PillowDir() / Name));
  ASSERT_FALSE(app1.empty()) << Name << " has no Exif segment";
  ASSERT_TRUE(VXLoadExifBlock(app1.data(), app1.size(), true, P)) << Name;
  EXPECT_TRUE(P.EXIF_HasEXIFData()) << Name;
}

TEST(ExifConformance, PhoneBlockWithGpsAndInterop) {
  SKIP_WITHOUT_CORPUS();
  TIOParams p;
  LoadJpegExif("ultrahdr.jpg", p);
  EXPECT_EQ(p.EXIF_Make(), "Google");
  EXPECT_EQ(p.EXIF_Model(), "Pixel 6");
  EXPECT_EQ(p.EXIF_Software(), "HDR+ 1.0.621982163zd");
  EXPECT_EQ(p.EXIF_DateTime(), "2024:05:07 09:33:04");
  EXPECT_EQ(p.EXIF_Orientation(), 1);
  EXPECT_EQ(p.EXIF_XResolution(), 72);
  EXPECT_DOUBLE_EQ(p.EXIF_ExposureTime(), 0.04);
  EXPECT_DOUBLE_EQ(p.EXIF_FNumber(), 1.85);
  EXPECT_DOUBLE_EQ(p.EXIF_BrightnessValue(), 1.59);
  EXPECT_DOUBLE_EQ(p.EXIF_SubjectDistance(), 0.123);
  EXPECT_DOUBLE_EQ(p.EXIF_DigitalZoomRatio(), 0);
  EXPECT_EQ(p.EXIF_ISOSpeedRatings()[0], 89);
  EXPECT_EQ(p.EXIF_ExifImageWidth(), 1512);
  EXPECT_EQ(p.EXIF_ExifImageHeight(), 2688);
  EXPECT_EQ(p.EXIF_FocalLengthIn35mmFilm(), 24);
  EXPECT_EQ(p.EXIF_SubjectDistanceRange(), 1);
  EXPECT_EQ(p.EXIF_ExifVersion(), "0232");
  EXPECT_EQ(p.EXIF_SubsecTimeOriginal(), "046");
  EXPECT_EQ(p.EXIF_LensModel(), "Pixel 6 back camera 6.81mm f/1.85");
  EXPECT_EQ(p.EXIF_InteropIndex(), "R98");
  EXPECT_EQ(p.EXIF_InteropVersion(), "0100");
  EXPECT_EQ(p.EXIF_GPSVersionID(), "2.2.0.0");
  EXPECT_EQ(p.EXIF_GPSLatitudeRef(), "N");
  EXPECT_DOUBLE_EQ(p.EXIF_GPSLatitudeDegrees(), 30);
  EXPECT_DOUBLE_EQ(p.EXIF_GPSLatitudeMinutes(), 37);
  EXPECT_NEAR(p.EXIF_GPSLatitudeSeconds(), 39.54, 1e-9);
  EXPECT_EQ(p.EXIF_GPSLongitudeRef(), "E");
  EXPECT_DOUBLE_EQ(p.EXIF_GPSLongitudeDegrees(), 119);
  EXPECT_DOUBLE_EQ(p.EXIF_GPSLongitudeMinutes(), 44);
  EXPECT_NEAR(p.EXIF_GPSLongitudeSeconds(), 19.56, 1e-9);
  EXPECT_EQ(p.EXIF_GPSAltitudeRef(), "0");
  EXPECT_DOUBLE_EQ(p.EXIF_GPSAltitude(), 98.9);
  EXPECT_DOUBLE_EQ(p.EXIF_GPSTimeStampHour(), 1);
  EXPECT_DOUBLE_EQ(p.EXIF_GPSTimeStampMinute(), 32);
  EXPECT_DOUBLE_EQ(p.EXIF_GPSTimeStampSecond(), 9);
  EXPECT_EQ(p.EXIF_GPSImgDirectionRef(), "M");
  EXPECT_DOUBLE_EQ(p.EXIF_GPSImgDirection(), 99);
  EXPECT_EQ(p.EXIF_GPSDateStamp(), "2024:05:07");
}

TEST(ExifConformance, CameraBlockWithMakerNoteAndUserComment) {
  SKIP_WITHOUT_CORPUS();
  TIOParams p;
  LoadJpegExif("flower.jpg", p);
  EXPECT_EQ(p.EXIF_Make(), "Canon");
  EXPECT_EQ(p.EXIF_Model(), "Canon PowerShot S40");
  EXPECT_EQ(p.EXIF_XResolution(), 180);
  EXPECT_DOUBLE_EQ(p.EXIF_CompressedBitsPerPixel(), 5);
  EXPECT_DOUBLE_EQ(p.EXIF_ShutterSpeedValue(), 8.96875);
  EXPECT_DOUBLE_EQ(p.EXIF_MaxApertureValue(), 2.970855712890625);
  EXPECT_NEAR(p.EXIF_FocalPlaneXResolution(), 8114.285714285715, 1e-9);
  EXPECT_EQ(p.EXIF_FocalPlaneResolutionUnit(), 2);
  EXPECT_EQ(p.EXIF_FileSource(), 3);
  EXPECT_EQ(p.EXIF_Flash(), 24);
  EXPECT_EQ(p.EXIF_InteropIndex(), "R98");
  // A Canon maker note of 450 bytes in the block's byte order; a user comment of 264 NULs, whose
  // code is "undefined" (eight NULs).
  EXPECT_EQ(p.EXIF_MakerNote().Data.size(), 450u);
  EXPECT_TRUE(p.EXIF_MakerNote().LittleEndian);
  EXPECT_EQ(p.EXIF_UserCommentCode(), std::string(8, '\0'));
  EXPECT_EQ(p.EXIF_UserComment(), std::string(256, '\0'));
  EXPECT_EQ(p.EXIF_GPSVersionID(), "");
}

// Resolutions per centimetre become per inch once: 200 per centimetre is 508 per inch.
TEST(ExifConformance, ResolutionPerCentimetre) {
  SKIP_WITHOUT_CORPUS();
  for (const char* name : {"exif-200dpcm.jpg", "exif-ifd-offset.jpg"}) {
    TIOParams p;
    LoadJpegExif(name, p);
    EXPECT_EQ(p.EXIF_ResolutionUnit(), 3) << name;
    EXPECT_DOUBLE_EQ(p.EXIF_XResolution(), 508) << name;
    EXPECT_DOUBLE_EQ(p.EXIF_YResolution(), 508) << name;
    EXPECT_EQ(p.EXIF_ColorSpace(), 65535) << name;
    EXPECT_EQ(p.EXIF_ExifImageWidth(), 200) << name;
  }
}

// A big-endian block with an empty GPS directory: no GPS fields.
TEST(ExifConformance, EmptyGpsDirectory) {
  SKIP_WITHOUT_CORPUS();
  TIOParams p;
  LoadJpegExif("empty_gps_ifd.jpg", p);
  EXPECT_EQ(p.EXIF_Make(), "Xiaomi");
  EXPECT_EQ(p.EXIF_Orientation(), 6);
  EXPECT_DOUBLE_EQ(p.EXIF_BrightnessValue(), -5.39);
  EXPECT_EQ(p.EXIF_ISOSpeedRatings()[0], 25600);
  EXPECT_EQ(p.EXIF_SubsecTime(), "780685");
  EXPECT_EQ(p.EXIF_InteropIndex(), "R98");
  EXPECT_EQ(p.EXIF_GPSVersionID(), "");
  EXPECT_EQ(p.EXIF_GPSLatitudeRef(), "");
}

TEST(ExifConformance, OrientationOnlyBlocks) {
  SKIP_WITHOUT_CORPUS();
  for (int o = 2; o <= 8; ++o) {
    const std::string name = "hopper_orientation_" + std::to_string(o) + ".jpg";
    TIOParams p;
    LoadJpegExif(name.c_str(), p);
    EXPECT_EQ(p.EXIF_Orientation(), o) << name;
  }
}

// A TIFF file: Exif and GPS directories of the main image.
TEST(ExifConformance, TiffFileWithExifAndGps) {
  SKIP_WITHOUT_CORPUS();
  test::TLoaded l = test::LoadAs(test::ReadFileBytes(PillowDir() / "ifd_tag_type.tiff"), fftTIFF);
  ASSERT_TRUE(l.ok) << l.error();
  TIOParams& p = l.params();
  EXPECT_TRUE(p.EXIF_HasEXIFData());
  EXPECT_EQ(p.EXIF_Make(), "FLIR");
  EXPECT_EQ(p.EXIF_Model(), "Duo Pro R");
  EXPECT_EQ(p.EXIF_Software(), "V01.02.05");
  EXPECT_EQ(p.EXIF_DateTimeOriginal(), "2019:10:02 15:12:43");
  EXPECT_DOUBLE_EQ(p.EXIF_FocalLength(), 13);
  EXPECT_DOUBLE_EQ(p.EXIF_FNumber(), 1.25);
  EXPECT_DOUBLE_EQ(p.EXIF_FocalPlaneXResolution(), 10.88);
  EXPECT_EQ(p.EXIF_FocalPlaneResolutionUnit(), 4);
  EXPECT_EQ(p.EXIF_SensingMethod(), 15);
  EXPECT_EQ(p.EXIF_SubsecTimeOriginal(), "27");
  EXPECT_EQ(p.EXIF_GPSVersionID(), "3.2.0.0");
  EXPECT_EQ(p.EXIF_GPSLatitudeRef(), "N");
  EXPECT_DOUBLE_EQ(p.EXIF_GPSLatitudeDegrees(), 35);
  EXPECT_DOUBLE_EQ(p.EXIF_GPSLatitudeMinutes(), 35);
  EXPECT_NEAR(p.EXIF_GPSLatitudeSeconds(), 59.995, 1e-9);
  EXPECT_EQ(p.EXIF_GPSLongitudeRef(), "W");
  EXPECT_NEAR(p.EXIF_GPSLongitudeSeconds(), 42.578, 1e-9);
  EXPECT_DOUBLE_EQ(p.EXIF_GPSAltitude(), 1845.656);
  EXPECT_EQ(p.EXIF_GPSMapDatum(), "WGS-84");
}

// Every Exif block of the corpus, damaged ones included, loads without harm and reports a
// thumbnail of at most 400 x 400 pixels.
TEST(ExifConformance, EveryCorpusBlockLoads) {
  SKIP_WITHOUT_CORPUS();
  int blocks = 0;
  for (const auto& entry : fs::directory_iterator(PillowDir())) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".jpg" && ext != ".jpeg" && ext != ".JPG") continue;
    const std::vector<uint8_t> app1 = JpegExifPayload(test::ReadFileBytes(entry.path()));
    if (app1.empty()) continue;
    TIOParams p;
    EXPECT_TRUE(VXLoadExifBlock(app1.data(), app1.size(), true, p)) << entry.path();
    EXPECT_LE(p.EXIF_Bitmap()->Width(), 400) << entry.path();
    EXPECT_LE(p.EXIF_Bitmap()->Height(), 400) << entry.path();
    ++blocks;
  }
  EXPECT_GT(blocks, 30);
}

}  // namespace
