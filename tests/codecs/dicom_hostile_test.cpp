// The DICOM reader against files that declare more than they hold: the hand-made hostile files
// (dicom_hostile.h) fail with their reasons or load, in little memory, windowed by finite numbers;
// the tag tree kept under its cap while the attributes after the cap still count; and the frame
// buffers of RLE and lossless JPEG frames claimed from the load's budget.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "codecs/dicom/dicom_reader.h"
#include "tests/codecs/dicom_hostile.h"
#include "tests/resident_peak.h"

using namespace vx;
using namespace vx::test;
using namespace vx::test::dicom;

namespace {

// More than any of the hostile files may cost: the tag tree at its cap takes some 20 MB.
constexpr int64_t kLittleMemory = int64_t(64) << 20;

struct TDicomRead {
  TVXBitmap Bitmap;
  TIOParams Params;
  bool Aborting = false;
  TProgressRec Progress;
  TDicomRead() { Progress.Aborting = &Aborting; }
  void Run(const Bytes& File, int Index = 0) {
    Params.SetImageIndex(Index);
    TVXMemoryStream s(File.data(), File.size());
    VXReadDICOM(s, Bitmap, Params, Progress, false);
  }
};

TEST(CodecDicomHostile, EachFileFailsWithItsReasonOrLoadsInLittleMemory) {
  for (const THostileDicom& h : HostileDicoms()) {
    SCOPED_TRACE(h.Name);
    TDicomRead r;
    const int64_t grown = PeakMemoryGrowth([&] { r.Run(h.File, h.Index); });
    if (h.Reason.empty()) {
      ASSERT_FALSE(r.Aborting) << r.Progress.AbortReason;
      EXPECT_EQ(r.Bitmap.Width(), r.Params.Width());
      EXPECT_TRUE(std::isfinite(r.Params.DICOM_WindowCenter()));
      EXPECT_TRUE(std::isfinite(r.Params.DICOM_WindowWidth()));
      EXPECT_TRUE(std::isfinite(r.Params.DICOM_RescaleSlope()));
      EXPECT_TRUE(std::isfinite(r.Params.DICOM_RescaleIntercept()));
    } else {
      EXPECT_TRUE(r.Aborting);
      EXPECT_NE(r.Progress.AbortReason.find(h.Reason), std::string::npos) << r.Progress.AbortReason;
      EXPECT_TRUE(r.Bitmap.IsEmpty());
    }
    EXPECT_LE(r.Progress.MemoryUsed, kLittleMemory);
    if (grown >= 0) {
      EXPECT_LT(grown, kLittleMemory * test::kResidentSlack);
    }
  }
}

// Past the cap elements are read for the image's attributes and dropped: the image after them
// loads at the size they give, and the tree holds the cap's worth.
TEST(CodecDicomHostile, TagTreeStopsAtItsCapAndTheAttributesAfterItCount) {
  const Bytes file = Cat({Meta("1.2.840.10008.1.2.1"), TinyElements(vx::dicom::kMaxKeptElements + 10),
                          GreyImage(4, 2, 16, 16, false), Pixels16({1, 2, 3, 4, 5, 6, 7, 8})});
  TDicomRead r;
  r.Run(file);
  ASSERT_FALSE(r.Aborting) << r.Progress.AbortReason;
  EXPECT_EQ(r.Bitmap.Width(), 4);
  EXPECT_EQ(r.Bitmap.Height(), 2);
  // The meta group's transfer syntax and the tiny elements up to the cap; the pixel data besides.
  EXPECT_EQ(r.Params.DICOM_Tags().Count(), vx::dicom::kMaxKeptElements + 1);
  EXPECT_GE(r.Params.DICOM_Tags().IndexOf(0x7FE0, 0x0010), 0);

  TDicomRead under;
  under.Run(Cat({Meta("1.2.840.10008.1.2.1"), TinyElements(100), GreyImage(4, 2, 16, 16, false), Pixels16({1, 2, 3, 4, 5, 6, 7, 8})}));
  ASSERT_FALSE(under.Aborting) << under.Progress.AbortReason;
  EXPECT_EQ(under.Params.DICOM_Tags().Count(), 1 + 100 + 8 + 1);
}

// An RLE frame holds its planes whole and a lossless JPEG frame its samples (two bytes each)
// besides the image: both are claimed, and a budget without room for them refuses the frame.
TEST(CodecDicomHostile, FrameBuffersAreClaimedFromTheBudget) {
  Bytes pixels(64 * 64);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
  std::vector<uint16_t> samples(pixels.begin(), pixels.end());
  struct {
    const char* Name;
    Bytes File;
    int64_t Claimed;  // the frame's buffers: RLE frame and plane; lossless samples and native frame
  } cases[] = {
      {"RLE", Cat({Meta("1.2.840.10008.1.2.5"), GreyImage(64, 64, 8, 8, false), Encapsulated({}, {RleFrame8(pixels)})}),
       64 * 64 * 2},
      {"lossless", Cat({Meta("1.2.840.10008.1.2.4.70"), GreyImage(64, 64, 8, 8, false),
                        Encapsulated({}, {LosslessJPEG(64, 64, 8, 1, 0, samples)})}),
       64 * 64 * 2 + 64 * 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TDicomRead r;
    r.Run(c.File);
    ASSERT_FALSE(r.Aborting) << r.Progress.AbortReason;
    // The coded bytes of the frame are claimed too: at most the file.
    EXPECT_GE(r.Progress.MemoryUsed, c.Claimed);
    EXPECT_LE(r.Progress.MemoryUsed, c.Claimed + int64_t(c.File.size()));

    TDicomRead tight;
    tight.Progress.MemoryLimit = c.Claimed;
    tight.Run(c.File);
    EXPECT_TRUE(tight.Aborting);
    EXPECT_NE(tight.Progress.AbortReason.find("more than the memory budget"), std::string::npos) << tight.Progress.AbortReason;
  }
}

}  // namespace
