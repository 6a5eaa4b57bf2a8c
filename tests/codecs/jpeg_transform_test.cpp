// Lossless JPEG transforms: each rotation and flip shows the decoded picture turned (within the
// rounding of the inverse DCT, as the blocks are transposed, not decoded); the Exif orientation
// becomes 1 and the Exif size the new one; Upright follows the file's own orientation; partial
// MCUs are trimmed or refused; damaged and hostile files fail with a reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/jpeg/jpeg_transform.h"
#include "tests/codecs/jpeg_writer_test_util.h"

using namespace vx;

namespace {

using TBytes = std::vector<uint8_t>;
using Op = TVXJpegTransformOp;

// A W x H JPEG file of the photo-like picture with Exif orientation Orientation and the Exif size.
TBytes Photo(int W, int H, int Orientation, TIOJPEGCromaSubsampling Sampling = ioJPEG_MEDIUM) {
  TVXBitmap src;
  test::FillPhotoLike(src, vx24RGB, W, H);
  const test::TSaved s = test::SaveAs(src, fftJPEG, [&](TIOParams& p) {
    p.SetJPEG_Quality(92);
    p.SetJPEG_CromaSubsampling(Sampling);
    p.SetEXIF_Orientation(Orientation);
    p.SetEXIF_Make("camera");
  });
  EXPECT_TRUE(s.ok) << s.error;
  return s.bytes;
}

// The Exif orientation the transform for it undoes, by operation.
int OrientationOf(Op o) {
  switch (o) {
    case Op::FlipHorizontal: return 2;
    case Op::Rotate180: return 3;
    case Op::FlipVertical: return 4;
    case Op::Transpose: return 5;
    case Op::Rotate90: return 6;
    case Op::Transverse: return 7;
    case Op::Rotate270: return 8;
    default: return 1;
  }
}

TEST(JpegTransform, EachOperationTurnsThePictureAndResetsTheOrientation) {
  const Op ops[] = {Op::Rotate90, Op::Rotate180, Op::Rotate270, Op::FlipHorizontal, Op::FlipVertical, Op::Transpose,
                    Op::Transverse};
  for (TIOJPEGCromaSubsampling sampling : {ioJPEG_MEDIUM, ioJPEG_NONE}) {
    const TBytes in = Photo(64, 32, 3, sampling);  // whole MCUs: nothing trimmed
    auto original = test::LoadJpeg(in);
    ASSERT_TRUE(original->ok);
    for (Op op : ops) {
      SCOPED_TRACE("orientation " + std::to_string(OrientationOf(op)) + (sampling == ioJPEG_NONE ? " 4:4:4" : " 4:2:0"));
      TBytes out;
      std::string reason;
      ASSERT_TRUE(VXJpegLosslessTransform(in, TVXJpegTransform{op, true}, out, reason)) << reason;
      auto got = test::LoadJpeg(out);
      ASSERT_TRUE(got->ok) << got->error;
      // The transform is the display transform of the orientation it stands for.
      TVXBitmap want;
      want.Assign(&original->Bitmap());
      want.AdjustOrientation(OrientationOf(op));
      const test::TError e = test::SampleError(got->Bitmap(), want);
      EXPECT_LE(e.Max, 3);
      EXPECT_EQ(got->Params().EXIF_Orientation(), 1);
      EXPECT_EQ(got->Params().EXIF_ExifImageWidth(), want.Width());
      EXPECT_EQ(got->Params().EXIF_ExifImageHeight(), want.Height());
      EXPECT_EQ(got->Params().EXIF_Make(), "camera");
    }
  }
}

// Upright applies the file's own orientation; a file already upright comes back as it was.
TEST(JpegTransform, UprightFollowsTheFilesOrientation) {
  for (int orientation : {1, 2, 3, 6, 8}) {
    SCOPED_TRACE(orientation);
    const TBytes in = Photo(48, 32, orientation);
    TBytes out;
    std::string reason;
    ASSERT_TRUE(VXJpegLosslessTransform(in, TVXJpegTransform{Op::Upright, false}, out, reason)) << reason;
    if (orientation == 1) {
      EXPECT_EQ(out, in);
      continue;
    }
    // What a reader that turns by the orientation showed before is what a plain read shows now.
    auto turned = test::LoadJpeg(in, false, [](TIOParams& p) { p.SetJPEG_EnableAdjustOrientation(true); });
    auto got = test::LoadJpeg(out);
    ASSERT_TRUE(got->ok);
    EXPECT_LE(test::SampleError(got->Bitmap(), turned->Bitmap()).Max, 3);
    EXPECT_EQ(got->Params().EXIF_Orientation(), 1);
  }
}

// A partial MCU on an edge the transform moves is trimmed, or refused when asked to be perfect;
// an edge that stays put keeps its partial MCU.
TEST(JpegTransform, PartialMcusAreTrimmedOrRefused) {
  const TBytes in = Photo(50, 37, 1);  // 4:2:0: MCUs of 16 x 16
  struct TCase {
    Op op;
    int w, h;  // the result's size when trimmed
  };
  const TCase cases[] = {{Op::Rotate90, 32, 50}, {Op::Rotate180, 48, 32}, {Op::FlipHorizontal, 48, 37},
                         {Op::FlipVertical, 50, 32}, {Op::Transpose, 37, 50}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(OrientationOf(c.op));
    TBytes out;
    std::string reason;
    ASSERT_TRUE(VXJpegLosslessTransform(in, TVXJpegTransform{c.op, false}, out, reason)) << reason;
    auto got = test::LoadJpeg(out);
    EXPECT_EQ(got->Bitmap().Width(), c.w);
    EXPECT_EQ(got->Bitmap().Height(), c.h);
    const bool moved = c.op != Op::Transpose;
    EXPECT_EQ(VXJpegLosslessTransform(in, TVXJpegTransform{c.op, true}, out, reason), !moved);
    if (moved) {
      EXPECT_EQ(reason, "the image's size is not a whole number of MCUs on an edge the transform moves");
      EXPECT_TRUE(out.empty());
    }
  }
}

// Damaged and hostile files: each fails with a reason, nothing is produced.
TEST(JpegTransform, DamagedAndHostileFilesFailWithAReason) {
  const TBytes good = Photo(32, 32, 1);
  size_t sos = 0;  // the data cut 20 bytes into the scan
  while (sos + 1 < good.size() && !(good[sos] == 0xFF && good[sos + 1] == 0xDA)) ++sos;
  TBytes truncated(good.begin(), good.begin() + std::ptrdiff_t(sos + 20));
  TBytes bigHeader = good;  // the frame header states 60000 x 60000
  for (size_t i = 0; i + 8 < bigHeader.size(); ++i)
    if (bigHeader[i] == 0xFF && bigHeader[i + 1] == 0xC0) {
      bigHeader[i + 5] = 0xEA, bigHeader[i + 6] = 0x60, bigHeader[i + 7] = 0xEA, bigHeader[i + 8] = 0x60;
      break;
    }
  bigHeader.resize(bigHeader.size() - 2);  // and little data
  struct TCase {
    const char* name;
    TBytes file;
    std::string reasonStart;
  };
  const TCase cases[] = {
      {"empty", {}, "not a JPEG file that can be transformed: no data"},
      {"not a JPEG", TBytes{'P', 'N', 'G', 0, 1, 2, 3}, "not a JPEG file that can be transformed: "},
      {"truncated", truncated, "the JPEG data is damaged: "},
      {"60000 x 60000", bigHeader, "image size 60000 x 60000 exceeds"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TBytes out = {1, 2, 3};
    std::string reason;
    EXPECT_FALSE(VXJpegLosslessTransform(c.file, TVXJpegTransform{Op::Rotate90, false}, out, reason));
    EXPECT_EQ(reason.rfind(c.reasonStart, 0), 0u) << reason;
    EXPECT_TRUE(out.empty());
  }
}

// The file form writes through a temporary file: the original stays when the transform fails.
TEST(JpegTransform, TheFileFormReplacesTheFileOnlyOnSuccess) {
  test::TTempDir dir;
  const std::string file = dir.File("photo.jpg");
  const TBytes in = Photo(32, 16, 6);
  test::WriteBytes(file, in);
  std::string reason;
  ASSERT_TRUE(VXJpegLosslessTransformFile(file, file, TVXJpegTransform{Op::Upright, false}, reason)) << reason;
  auto got = test::LoadJpeg(test::ReadBytes(file));
  EXPECT_EQ(got->Bitmap().Width(), 16);
  EXPECT_EQ(got->Params().EXIF_Orientation(), 1);
  const std::string bad = dir.File("bad.jpg");
  test::WriteBytes(bad, {'x', 'y'});
  EXPECT_FALSE(VXJpegLosslessTransformFile(bad, bad, TVXJpegTransform{}, reason));
  EXPECT_EQ(test::ReadBytes(bad), (TBytes{'x', 'y'}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 2);
}

}  // namespace
