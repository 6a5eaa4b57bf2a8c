// The DICOM reader against the files of tests/data/dicom, made with dcmtk (make_fixtures.py
// there): native 8, 12 and 16 bits signed and unsigned, MONOCHROME1 and 2, RGB planar and
// interleaved, palette colour, frames, RLE, lossless and baseline JPEG; each frame's pixels equal dcmtk's
// rendering of it with the same window. The transfer syntaxes not decoded fail with their reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "io/file_formats.h"
#include "io/vantrix_io.h"
#include "settings/global_settings.h"
#include "tests/codecs/dicom_pnm.h"
#include "tests/test_files.h"

using namespace vx;
using vx::test::dicom::Differences;
using vx::test::dicom::ReadPnm;
using vx::test::dicom::TPnm;
namespace fs = std::filesystem;

namespace {

// Both the .dcm inputs and the expected .pgm and .ppm renderings are read from this one directory.
fs::path Dir() { return fs::path(vx::test::TestDataDir()) / "dicom"; }

// The reader is kept alongside the result so each test can inspect the bitmap, the params and
// LoadError after Load returns.
struct TLoad {
  TVantrixIO io;
  // This starts false because an ASSERT inside Load only returns from Load; a missing fixture then
  // leaves ok false, and the caller's ASSERT_TRUE reports it.
  bool ok = false;
};

void Load(TLoad& L, const std::string& File, int Index = 0) {
  // The decoded pixel format is kept rather than converted, which is what lets the Format column
  // check vx8g, vx16g or vx24RGB.
  L.io.SetNativePixelFormat(true);
  L.io.Params().SetImageIndex(Index);
  const std::vector<uint8_t> bytes = vx::test::ReadFileBytes(Dir() / File);
  ASSERT_FALSE(bytes.empty()) << File;
  L.ok = L.io.LoadFromBuffer(bytes.data(), int64_t(bytes.size()), fftDICOM);
}

}  // namespace

TEST(CodecDicomConformance, FramesEqualDcmtkRendering) {
  struct TCase {
    const char* File;
    int Index;  // ImageIndex asked for
    const char* Expected;
    TVXPixelFormat Format;
  };
  // Index is the frame asked for. The expected file's suffix names the frame that must result, so
  // index 7 of a three-frame file must give frame 3.
  const TCase cases[] = {
      {"u8_mono2.dcm", 0, "u8_mono2.pgm", vx8g},
      {"s8_mono2.dcm", 0, "s8_mono2.pgm", vx8g},
      {"u12_mono2.dcm", 0, "u12_mono2.pgm", vx16g},
      {"s12_mono2.dcm", 0, "s12_mono2.pgm", vx16g},
      {"u16_window.dcm", 0, "u16_window.pgm", vx16g},
      {"s16_ct.dcm", 0, "s16_ct.pgm", vx16g},
      {"u12_mono1.dcm", 0, "u12_mono1.pgm", vx16g},
      {"u12_implicit_bare.dcm", 0, "u12_implicit_bare.pgm", vx16g},
      {"u12_big.dcm", 0, "u12_big.pgm", vx16g},
      {"u12_voi_seq.dcm", 0, "u12_voi_seq.pgm", vx16g},
      {"u12_frames.dcm", 1, "u12_frames_f2.pgm", vx16g},
      {"u12_frames.dcm", 7, "u12_frames_f3.pgm", vx16g},  // beyond the last frame: the last
      {"rgb_interleaved.dcm", 0, "rgb_interleaved.ppm", vx24RGB},
      {"rgb_planar.dcm", 0, "rgb_planar.ppm", vx24RGB},
      {"palette.dcm", 0, "palette.ppm", vx24RGB},
      {"rle_u12.dcm", 0, "rle_u12.pgm", vx16g},
      {"rle_rgb.dcm", 0, "rle_rgb.ppm", vx24RGB},
      {"rle_frames.dcm", 1, "rle_frames_f2.pgm", vx16g},
      {"ljpeg_s16.dcm", 0, "ljpeg_s16.pgm", vx16g},
      {"ljpeg_sv6_u12.dcm", 0, "ljpeg_sv6_u12.pgm", vx16g},
      {"ljpeg_u8.dcm", 0, "ljpeg_u8.pgm", vx8g},
      {"ljpeg_rgb.dcm", 0, "ljpeg_rgb.ppm", vx24RGB},
      {"ljpeg_frames_no_table.dcm", 1, "ljpeg_frames_no_table_f2.pgm", vx16g},
      {"jpeg_u8.dcm", 0, "jpeg_u8.pgm", vx8g},
      {"jpeg_rgb.dcm", 0, "jpeg_rgb.ppm", vx24RGB},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    TLoad l;
    Load(l, c.File, c.Index);
    ASSERT_TRUE(l.ok) << l.io.LoadError();
    EXPECT_EQ(l.io.VXBitmap()->PixelFormat(), c.Format);
    // The loaded bitmap must show no differing pixels against dcmtk's rendering; the file name
    // labels any mismatch report.
    EXPECT_EQ(Differences(*l.io.VXBitmap(), ReadPnm(Dir() / c.Expected), c.File), 0);
  }
}

TEST(CodecDicomConformance, FramesAndImageCount) {
  TLoad l;
  // Asking for index 9 of a three-frame file must clamp to the last frame: the count stays 3 and
  // the stored index becomes 2.
  Load(l, "u12_frames.dcm", 9);
  ASSERT_TRUE(l.ok) << l.io.LoadError();
  EXPECT_EQ(l.io.Params().ImageCount(), 3);
  EXPECT_EQ(l.io.Params().ImageIndex(), 2);
}

TEST(CodecDicomConformance, UndecodedSyntaxesFailWithTheirReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"jpeg12_u12.dcm", "DICOM images in 12-bit extended JPEG cannot be decoded"},
      {"jls_u12.dcm", "DICOM images in JPEG-LS cannot be decoded"},
  };
  for (const auto& [file, reason] : cases) {
    TLoad l;
    Load(l, file);
    EXPECT_FALSE(l.ok) << file;
    // The error must match the whole message exactly, not just contain the reason as the
    // hostile-file tests check.
    EXPECT_EQ(l.io.LoadError(), reason) << file;
  }
}
