// Each adapter's pixels against the library's own decoder tool (dwebp, heif-convert,
// opj_decompress, djxl, JxrDecApp), whose output make_fixtures.py kept beside each file.
#include <gtest/gtest.h>

#include "tests/codecs/codec_test_util.h"
#include "tests/codecs/adapters/platform_codec_util.h"

using namespace vx;
using namespace vx::test;

namespace {

class PlatformCodecConformance : public PlatformCodecTest {};

struct TConformanceCase {
  const char* File;
  const char* Expected;
  bool Native;                 // asks for the native pixel format
  TVXPixelFormat Format;       // the pixel format it gives
  int32_t FileType;            // what the load records
};

const TConformanceCase kCases[] = {
    {"still_lossy.webp", "still_lossy.dwebp.pam", false, vx24RGB, fftWEBP},
    {"still_alpha_lossy.webp", "still_alpha_lossy.dwebp.pam", false, vx24RGB, fftWEBP},
    {"still_alpha_lossless.webp", "still_alpha_lossless.dwebp.pam", false, vx24RGB, fftWEBP},
    {"rgb.heic", "rgb.heic.heifconvert.pam", false, vx24RGB, fftHEIF},
    {"alpha.heic", "alpha.heic.heifconvert.pam", false, vx24RGB, fftHEIF},
    {"alpha.avif", "alpha.avif.heifconvert.pam", false, vx24RGB, fftHEIF},
    {"meta_rot90.heic", "meta_rot90.heic.heifconvert.pam", false, vx24RGB, fftHEIF},
    {"deep12.heic", "deep12.heic.heifconvert.pam", true, vx48RGB, fftHEIF},
    {"rgb.j2k", "rgb.j2k.opj.pam", false, vx24RGB, fftJ2K},
    {"rgba.jp2", "rgba.jp2.opj.pam", false, vx24RGB, fftJP2},
    {"rgb16.jp2", "rgb16.jp2.opj.pam", true, vx48RGB, fftJP2},
    {"grey.jp2", "grey.jp2.opj.pam", true, vx8g, fftJP2},
    {"grey.jp2", "grey.jp2.opj.pam", false, vx24RGB, fftJP2},
    {"tiled_lossy.jp2", "tiled_lossy.jp2.opj.pam", false, vx24RGB, fftJP2},
    {"rgba_lossless.jxl", "rgba_lossless.jxl.djxl.pam", false, vx24RGB, fftOtherWIC},
    {"rgb_lossy.jxl", "rgb_lossy.jxl.djxl.pam", false, vx24RGB, fftOtherWIC},
    {"rgb16.jxl", "rgb16.jxl.djxl.pam", true, vx48RGB, fftOtherWIC},
    {"grey_odd.jxl", "grey_odd.jxl.djxl.pam", true, vx8g, fftOtherWIC},
    {"grey_odd.jxl", "grey_odd.jxl.djxl.pam", false, vx24RGB, fftOtherWIC},
    {"wide_alpha.jxl", "wide_alpha.jxl.djxl.pam", false, vx24RGB, fftOtherWIC},
    {"rgb.jxr", "rgb.jxr.jxrdec.pam", false, vx24RGB, fftHDP},
};

}  // namespace

// Loaded by content, as a user opening the file from memory would.
TEST_F(PlatformCodecConformance, PixelsEqualTheLibraryToolOutput) {
  for (const TConformanceCase& c : kCases) {
    SCOPED_TRACE(c.File);
    TLoaded l = LoadAs(CodecBytes(c.File), fftUnknown, c.Native);
    ASSERT_TRUE(l.ok) << l.error();
    EXPECT_EQ(l.params().FileType(), c.FileType);
    EXPECT_EQ(l.bmp().PixelFormat(), c.Format);
    ExpectPixelsEqual(l.bmp(), ReadPam(c.Expected));
  }
}

// JPEG_Scale asks for the code stream's lower resolution levels: half size is the picture
// opj_decompress -r 1 gives; the parameters keep the full size and tell the scale used.
TEST_F(PlatformCodecConformance, JPEG2000ReducedResolutionEqualsTheLibraryTool) {
  auto io = std::make_unique<TVantrixIO>();
  io->Params().SetJPEG_Scale(ioJPEG_HALF);
  io->SetNativePixelFormat(true);
  const std::vector<uint8_t> file = CodecBytes("grey.jp2");
  ASSERT_TRUE(io->LoadFromBuffer(file.data(), int64_t(file.size()), fftUnknown)) << io->LoadError();
  ExpectPixelsEqual(*io->VXBitmap(), ReadPam("grey.jp2.r1.opj.pam"));
  EXPECT_EQ(io->Params().Width(), 24);
  EXPECT_EQ(io->Params().JPEG_Scale_Used(), 2);
  // An eighth is more than three resolution levels give: the smallest level, a quarter, is used.
  io->Params().SetJPEG_Scale(ioJPEG_EIGHTH);
  ASSERT_TRUE(io->LoadFromBuffer(file.data(), int64_t(file.size()), fftUnknown)) << io->LoadError();
  EXPECT_EQ(io->VXBitmap()->Width(), 6);
  EXPECT_EQ(io->Params().JPEG_Scale_Used(), 4);
  // The automatic scale keeps the smallest level that still covers the wanted size: 10 x 5 wanted
  // of 24 x 16 is half size (a quarter, 6 x 4, would be too small).
  io->Params().SetJPEG_Scale(ioJPEG_AUTOCALC);
  io->Params().SetWidth(10);
  io->Params().SetHeight(5);
  ASSERT_TRUE(io->LoadFromBuffer(file.data(), int64_t(file.size()), fftUnknown)) << io->LoadError();
  ExpectPixelsEqual(*io->VXBitmap(), ReadPam("grey.jp2.r1.opj.pam"));
}
