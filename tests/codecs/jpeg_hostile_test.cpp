// The JPEG reader against files that declare more than they hold: the hand-made hostile files
// (jpeg_hostile.h) fail with their reasons or load, in little memory; the least data a datastream
// may hold for its blocks, to the byte; and the image, coefficients and buffers of a decode held
// to the load's memory budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/codecs/jpeg_hostile.h"
#include "tests/codecs/jpeg_test_util.h"
#include "tests/resident_peak.h"

using namespace vx;
using namespace vx::test;

namespace {

// More than any of the hostile files may cost (the largest image among them is 512 x 512).
constexpr int64_t kLittleMemory = int64_t(48) << 20;

TEST(CodecJpegHostile, EachFileFailsWithItsReasonOrLoadsInLittleMemory) {
  for (const THostileJpeg& h : HostileJpegs()) {
    SCOPED_TRACE(h.Name);
    for (bool thumbnail : {false, true}) {
      TJpegRead r;
      const int64_t grown = PeakMemoryGrowth([&] {
        ReadJpegFile(r, h.File, [&](TIOParams& p) { p.SetJPEG_GetExifThumbnail(thumbnail); });
      });
      if (h.Reason.empty()) {
        EXPECT_FALSE(r.Aborting) << r.Reason();
      } else {
        EXPECT_TRUE(r.Aborting);
        EXPECT_NE(r.Reason().find(h.Reason), std::string::npos) << r.Reason();
      }
      if (h.DropsThumbnail) {
        EXPECT_TRUE(r.Params.EXIF_HasEXIFData());
        EXPECT_TRUE(r.Params.EXIF_Bitmap()->IsEmpty());
      }
      EXPECT_LE(r.Progress.MemoryUsed, kLittleMemory);
      if (grown >= 0) {
        EXPECT_LT(grown, kLittleMemory) << (thumbnail ? "thumbnail asked for" : "image");
      }
    }
  }
}

// Where the first scan's data starts (after its header); the file's size when it has no scan.
size_t FirstScanData(const std::vector<uint8_t>& File) {
  for (size_t i = 2; i + 3 < File.size(); ++i)
    if (File[i] == 0xFF && File[i + 1] == 0xDA) return i + 2 + (size_t(File[i + 2]) << 8 | File[i + 3]);
  return File.size();
}

// The file cut so that at most Left bytes follow the first scan header (no EOI).
std::vector<uint8_t> WithDataLeft(const std::vector<uint8_t>& File, size_t Left) {
  return std::vector<uint8_t>(File.begin(), File.begin() + long(std::min(File.size(), FirstScanData(File) + Left)));
}

// A 256 x 256 grey image has 1024 blocks: sequential Huffman data needs 2 bits a block (256
// bytes), progressive 1 (128 bytes). One byte short is refused before anything is allocated;
// the least that passes loads with the missing rows padded and libjpeg's warning.
TEST(CodecJpegHostile, DataLeftMustCodeEveryBlockToTheByte) {
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "sequential");
    TJpegSpec s;
    s.Width = s.Height = 256;
    s.Components = 1;
    s.Input = JCS_GRAYSCALE;
    s.Progressive = progressive;
    const std::vector<uint8_t> file = EncodeJpeg(s);
    const size_t least = progressive ? 128 : 256;
    ASSERT_GT(file.size() - FirstScanData(file), least);  // the whole file holds more

    TJpegRead shortOne;
    ReadJpegFile(shortOne, WithDataLeft(file, least - 1));
    EXPECT_TRUE(shortOne.Aborting);
    EXPECT_EQ(shortOne.Reason(), "the file holds " + std::to_string(least - 1) +
                                     " bytes of image data; a 256 x 256 image needs at least " + std::to_string(least));
    EXPECT_TRUE(shortOne.Bitmap.IsEmpty());
    EXPECT_EQ(shortOne.Progress.MemoryUsed, 0);

    const std::vector<uint8_t> enough = WithDataLeft(file, least);
    TJpegRead padded;
    ReadJpegFile(padded, enough);
    ASSERT_FALSE(padded.Aborting) << padded.Reason();
    EXPECT_EQ(padded.Bitmap.Width(), 256);
    EXPECT_GT(padded.Params.JPEG_WarningTot(), 0);
    EXPECT_TRUE(SameRows(padded.Bitmap, DecodeJpegPlain(enough, JCS_EXT_BGR)));
  }
}

// A strip of an old-style JPEG TIFF holds the data of its own rows only, under a header
// declaring the whole image: the rows wanted are what the data must code.
TEST(CodecJpegHostile, RowLimitBoundsTheDataNeeded) {
  TJpegSpec s;
  s.Width = s.Height = 256;
  s.Components = 1;
  s.Input = JCS_GRAYSCALE;
  const std::vector<uint8_t> strip = WithDataLeft(EncodeJpeg(s), 32);  // 32 rows x 32 blocks x 2 bits
  TJpegRead rows;
  ReadJpegInto(rows, strip, TVXJPEGReadOptions::OldStyleTIFF(32, false));
  EXPECT_FALSE(rows.Aborting) << rows.Reason();
  EXPECT_EQ(rows.Rows, 32);
  TJpegRead whole;
  ReadJpegInto(whole, strip, TVXJPEGReadOptions::OldStyleTIFF(-1, false));
  EXPECT_TRUE(whole.Aborting);
  EXPECT_NE(whole.Reason().find("a 256 x 256 image needs at least 256"), std::string::npos) << whole.Reason();
}

// A decode claims its image from the budget and keeps the claim; a progressive one claims the
// coefficients of every block besides, for the decode only. 1024 x 1024 colour: a 3 MB image,
// 3 MB of coefficients at 4:2:0.
TEST(CodecJpegHostile, ImageAndCoefficientsAreClaimedFromTheBudget) {
  const int64_t image = int64_t(1024) * 1024 * 3;
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    TJpegSpec s;
    s.Width = s.Height = 1024;
    s.Progressive = progressive;
    const std::vector<uint8_t> file = EncodeJpeg(s);

    TJpegRead tight;
    tight.Progress.MemoryLimit = image - 1;
    ReadJpegFile(tight, file);
    EXPECT_TRUE(tight.Aborting);
    EXPECT_TRUE(tight.Bitmap.IsEmpty());

    TJpegRead r;
    r.Progress.MemoryLimit = image + (int64_t(1) << 20);
    ReadJpegFile(r, file);
    if (progressive) {
      EXPECT_TRUE(r.Aborting);
      EXPECT_NE(r.Reason().find("the coefficients of the JPEG image needs 3 MB"), std::string::npos) << r.Reason();
    } else {
      ASSERT_FALSE(r.Aborting) << r.Reason();
      EXPECT_EQ(r.Progress.MemoryUsed, image);
    }

    TJpegRead roomy;
    roomy.Progress.MemoryLimit = 2 * image + (int64_t(1) << 20);
    ReadJpegFile(roomy, file);
    ASSERT_FALSE(roomy.Aborting) << roomy.Reason();
    EXPECT_EQ(roomy.Progress.MemoryUsed, image);
  }
}

}  // namespace
