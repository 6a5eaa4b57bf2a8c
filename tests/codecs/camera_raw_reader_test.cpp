// The camera-raw reader over LibRaw, on tiny DNG files: the developed pictures equal those of
// LibRaw's own dcraw_emu for each mapping of the RAW_ switches; 16-bit output in vx48RGB; the
// parameters record (size, RAW_Camera, Exif fields) with and without pixels; the embedded
// previews and when they replace the raw image; files LibRaw refuses, with LibRaw's reason;
// sizes over the limit refused before decoding; a cancelled load; detection of raw files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codecs/camera_raw/raw_options.h"
#include "codecs/camera_raw/raw_reader.h"
#include "codecs/camera_raw_test_util.h"
#include "codecs/codec_test_util.h"
#include "io/detect.h"
#include "io/file_formats.h"
#include "tests/codecs/adapters/hostile_load.h"

using namespace vx;

namespace {

// The fixture is read once, on the first call, and kept in a function-local static that every test
// shares; tests that alter the bytes work on a copy (`b = Dng()`, `Cut`, the shifted buffer) and
// never on this vector.
const std::vector<uint8_t>& Dng() {
  static const std::vector<uint8_t> bytes = test::RawFixture("rggb_32x24.dng");
  return bytes;
}

using TSetup = std::function<void(TIOParams&)>;

// Each call builds a fresh `TVantrixIO`, so no switch leaks between loads. `native` is applied
// before `setup` runs, so a setup lambda that calls `SetNativePixelFormat` has the last word.
test::TLoaded LoadRaw(const std::vector<uint8_t>& file, const TSetup& setup = {}, bool native = false) {
  test::TLoaded r;
  r.io = std::make_unique<TVantrixIO>();
  r.io->SetNativePixelFormat(native);
  if (setup) setup(r.io->Params());
  // A load counts as good only when `LoadFromBuffer` returns true and the object is not left
  // aborting, so a reader that flags an abort but still returns true is reported as a failure.
  r.ok = r.io->LoadFromBuffer(file.data(), int64_t(file.size()), fftRAW) && !r.io->Aborting();
  return r;
}

// The number of samples of the loaded bitmap that differ from the dcraw_emu picture (-1: sizes).
int Differences(test::TLoaded& l, const test::TPpm& ppm) {
  // Every pixel is compared channel by channel, 16-bit values for `vx48RGB` and 8-bit values
  // widened otherwise. A missing PPM or any size mismatch returns -1, so a wrong size can never
  // pass as zero differences.
  TVXBitmap& b = l.bmp();
  if (ppm.Samples.empty() || b.Width() != ppm.Width || b.Height() != ppm.Height) return -1;
  int bad = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      uint16_t got[3];
      if (b.PixelFormat() == vx48RGB) {
        const TRGB48 c = b.Pixels_vx48RGB(x, y);
        got[0] = c.r, got[1] = c.g, got[2] = c.b;
      } else {
        const TRGB c = b.Pixels_vx24RGB(x, y);
        got[0] = c.r, got[1] = c.g, got[2] = c.b;
      }
      // Each unequal sample adds one, so a 32 x 24 picture scores between 0 and 32 * 24 * 3 =
      // 2304.
      for (int c = 0; c < 3; ++c) bad += got[c] != ppm.At(x, y, c);
    }
  return bad;
}

// One row of the conformance table: a setup for the switches, the reference picture it must
// reproduce, whether native output is asked for, and the pixel format the bitmap must then have.
struct TConformanceCase {
  const char* Name;
  const char* Picture;  // dcraw_emu's picture of rggb_32x24.dng
  TSetup Setup;
  bool Native;
  TVXPixelFormat Format;
};

class CameraRawConformance : public testing::TestWithParam<TConformanceCase> {};

// Besides matching the reference sample for sample, the parameters record must report the bitmap's
// own size, and 16 bits per sample exactly when native output was requested.
TEST_P(CameraRawConformance, PicturesEqualLibRawsOwnTool) {
  const TConformanceCase& c = GetParam();
  test::TLoaded l = LoadRaw(Dng(), c.Setup, c.Native);
  ASSERT_TRUE(l.ok) << l.error();
  EXPECT_EQ(l.bmp().PixelFormat(), c.Format);
  EXPECT_EQ(Differences(l, test::ReadPpm(c.Picture)), 0);
  EXPECT_EQ(l.params().Width(), l.bmp().Width());
  EXPECT_EQ(l.params().Height(), l.bmp().Height());
  EXPECT_EQ(l.params().BitsPerSample(), c.Native ? 16 : 8);
}

// The last lambda turns each case's `Name` into the test's suffix, so names must stay unique and
// be valid test identifiers.
INSTANTIATE_TEST_SUITE_P(
    Switches, CameraRawConformance,
    testing::Values(
        TConformanceCase{"Defaults", "rggb_32x24.q0.ppm", {}, false, vx24RGB},
        TConformanceCase{"Native16Bit", "rggb_32x24.q0.16.ppm", {}, true, vx48RGB},
        TConformanceCase{"AHD", "rggb_32x24.ahd.ppm",
                         [](TIOParams& p) {
                           // Quick interpolation must be switched off for the algorithm to count;
                           // the options test below shows it overriding PPG.
                           p.SetRAW_QuickInterpolate(false);
                           p.SetRAW_Interpolation(vxRAWInterpolationAHD);
                         },
                         false, vx24RGB},
        TConformanceCase{"HalfSize", "rggb_32x24.half.ppm", [](TIOParams& p) { p.SetRAW_HalfSize(true); }, false, vx24RGB},
        TConformanceCase{"CameraWB", "rggb_32x24.wb.ppm", [](TIOParams& p) { p.SetRAW_UseCameraWB(true); }, false, vx24RGB},
        TConformanceCase{"AutoWBAndColors", "rggb_32x24.auto.ppm",
                         [](TIOParams& p) {
                           // Auto white balance and automatic colour adjustment are set together,
                           // so this case checks only their combined effect against one reference
                           // picture.
                           p.SetRAW_UseAutoWB(true);
                           p.SetRAW_AutoAdjustColors(true);
                         },
                         false, vx24RGB}),
    [](const testing::TestParamInfo<TConformanceCase>& i) { return std::string(i.param.Name); });

// The switches change the picture: each differs from the defaults' (so no case above passes by
// ignoring its switch).
TEST(CameraRawReader, EachSwitchChangesThePicture) {
  // `HalfSize` is left out because its picture is 16 x 12, and the size assertion would fail
  // before the comparison. The size check keeps `EXPECT_NE` from passing merely because the
  // lengths differ.
  const test::TPpm defaults = test::ReadPpm("rggb_32x24.q0.ppm");
  for (const char* other : {"rggb_32x24.ahd.ppm", "rggb_32x24.wb.ppm", "rggb_32x24.auto.ppm"}) {
    const test::TPpm p = test::ReadPpm(other);
    ASSERT_EQ(p.Samples.size(), defaults.Samples.size()) << other;
    EXPECT_NE(p.Samples, defaults.Samples) << other;
  }
}

// Expected values are those written into the fixture. Exposure, aperture and focal length are
// compared with a tolerance because they come back as floating-point numbers.
TEST(CameraRawReader, FillsCameraAndExifFields) {
  test::TLoaded l = LoadRaw(Dng());
  ASSERT_TRUE(l.ok) << l.error();
  TIOParams& p = l.params();
  EXPECT_EQ(p.FileType(), fftRAW);
  EXPECT_EQ(p.RAW_Camera(), "Vantrix TestCam 16");
  EXPECT_EQ(p.FileTypeStr(), "Camera Raw Image (CRW)");  // the camera name is over 15 characters
  EXPECT_TRUE(p.EXIF_HasEXIFData());
  EXPECT_EQ(p.EXIF_Make(), "Vantrix");
  EXPECT_EQ(p.EXIF_Model(), "TestCam 16");
  EXPECT_EQ(p.EXIF_Software(), "make_fixtures");
  EXPECT_EQ(p.EXIF_DateTimeOriginal(), "2024:05:06 07:08:09");
  EXPECT_NEAR(p.EXIF_ExposureTime(), 1.0 / 125, 1e-6);
  EXPECT_NEAR(p.EXIF_FNumber(), 5.6, 1e-5);
  EXPECT_NEAR(p.EXIF_FocalLength(), 50, 1e-5);
  // ISO is stored as a list, and the fixture's value is its first entry.
  EXPECT_EQ(p.EXIF_ISOSpeedRatings()[0], 400);
  EXPECT_EQ(p.EXIF_Orientation(), 1);
  EXPECT_EQ(p.SamplesPerPixel(), 3);
  EXPECT_EQ(p.OriginalWidth(), 32);
  EXPECT_EQ(p.OriginalHeight(), 24);
}

// Turning metadata off clears the Exif fields, but the camera name is still filled from LibRaw's
// own identification.
TEST(CameraRawReader, WithoutMetaDataOnlyTheCameraIsKept) {
  test::TLoaded l = LoadRaw(Dng(), [](TIOParams& p) { p.SetGetMetaData(false); });
  ASSERT_TRUE(l.ok) << l.error();
  EXPECT_EQ(l.params().RAW_Camera(), "Vantrix TestCam 16");
  EXPECT_FALSE(l.params().EXIF_HasEXIFData());
  EXPECT_EQ(l.params().EXIF_Make(), "");
}

// The read function is taken from the format registry and must be `VXReadRAW` itself. It is then
// run directly for both half-size settings, so the record's size follows the half-size switch (32
// x 24 becomes 16 x 12) without any pixels being decoded.
TEST(CameraRawReader, HeaderOnlyReadFillsTheRecordAndLeavesTheBitmap) {
  const TVXReadImageStream read = VXFileFormatByType(fftRAW)->ReadFunction();
  ASSERT_EQ(read, &VXReadRAW);
  for (bool half : {false, true}) {
    TVXMemoryStream s(Dng().data(), Dng().size());
    TVXBitmap b;
    TIOParams p;
    p.SetRAW_HalfSize(half);
    p.SetNativePixelFormat(true);
    bool aborting = false;
    TProgressRec rec;
    rec.Aborting = &aborting;
    // The final `true` asks for the header only. Failure shows up only through the `aborting` flag
    // that `rec.Aborting` points at.
    read(s, b, p, rec, true);
    EXPECT_FALSE(aborting) << rec.AbortReason;
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(p.Width(), half ? 16 : 32);
    EXPECT_EQ(p.Height(), half ? 12 : 24);
    EXPECT_EQ(p.BitsPerSample(), 16);
    EXPECT_EQ(p.RAW_Camera(), "Vantrix TestCam 16");
  }
}

// ---- embedded previews ---------------------------------------------------------------------------

// The 16 x 12 preview of rggb_thumb.dng and rggb_jpeg.dng: red 16 x, green 20 y, blue 200.
TRGB PreviewPixel(int x, int y) { return TRGB{200, uint8_t(20 * y), uint8_t(16 * x)}; }
// Exact match with the 16 x 12 preview pattern. A different size returns false before any pixel is
// read, so a larger bitmap cannot be indexed out of range.
bool IsThePreview(test::TLoaded& l) {
  if (l.bmp().Width() != 16 || l.bmp().Height() != 12) return false;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x)
      if (!(l.bmp().Pixels_vx24RGB(x, y) == PreviewPixel(x, y))) return false;
  return true;
}

// `Preview` true means the 16 x 12 preview must come back; false means the raw image's 32 x 24.
struct TEmbeddedCase {
  const char* Name;
  TSetup Setup;
  bool Preview;  // the preview replaces the raw image
};

class CameraRawEmbedded : public testing::TestWithParam<TEmbeddedCase> {};

// When the preview wins, the record's `Width` follows the preview (16) while `OriginalWidth` keeps
// the raw size (32). Either way the camera name is taken from the raw file.
TEST_P(CameraRawEmbedded, PreviewReplacesTheRawImageWhenAskedAndLargeEnough) {
  test::TLoaded l = LoadRaw(test::RawFixture("rggb_thumb.dng"), GetParam().Setup);
  ASSERT_TRUE(l.ok) << l.error();
  if (GetParam().Preview) {
    EXPECT_TRUE(IsThePreview(l));
    EXPECT_EQ(l.params().Width(), 16);
    EXPECT_EQ(l.params().OriginalWidth(), 32);
  } else {
    EXPECT_EQ(l.bmp().Width(), 32);
    EXPECT_EQ(l.bmp().Height(), 24);
  }
  EXPECT_EQ(l.params().RAW_Camera(), "Vantrix TestCam 16");
}

// Returns a lambda that captures its arguments by value, so it stays valid inside the case table
// long after this call returns. It sets all four preview switches.
auto Embedded(bool get, int minW, int minH, TVXRAWEmbeddedJpegLoading mode) {
  return [=](TIOParams& p) {
    p.SetRAW_GetEmbeddedJpeg(get);
    p.SetRAW_EmbeddedJpegMinWidth(minW);
    p.SetRAW_EmbeddedJpegMinHeight(minH);
    p.SetRAW_EmbeddedJpegLoading(mode);
  };
}

// The preview is 16 x 12, so minima of 16 x 12 accept it (the bounds are inclusive) and 17 or 13
// refuse it. With only the switch set, the default minimum turns it down. `vxrlAlways` takes it
// even when not asked and with minima of 800, while `vxrlNever` refuses it even when asked and
// large enough.
INSTANTIATE_TEST_SUITE_P(
    Rules, CameraRawEmbedded,
    testing::Values(TEmbeddedCase{"NotAsked", Embedded(false, 16, 12, vxrlDefault), false},
                    TEmbeddedCase{"AskedAndLargeEnough", Embedded(true, 16, 12, vxrlDefault), true},
                    TEmbeddedCase{"AskedButTooNarrow", Embedded(true, 17, 12, vxrlDefault), false},
                    TEmbeddedCase{"AskedButTooLow", Embedded(true, 16, 13, vxrlDefault), false},
                    TEmbeddedCase{"DefaultMinimumOf800", [](TIOParams& p) { p.SetRAW_GetEmbeddedJpeg(true); }, false},
                    TEmbeddedCase{"AlwaysWhateverTheSize", Embedded(false, 800, 800, vxrlAlways), true},
                    TEmbeddedCase{"Never", Embedded(true, 16, 12, vxrlNever), false}),
    [](const testing::TestParamInfo<TEmbeddedCase>& i) { return std::string(i.param.Name); });

// A JPEG preview goes to whatever reader the registry has for JPEG: here one that makes the
// preview's picture from exactly the preview's bytes and refuses anything else.
std::vector<uint8_t> gJpegSeen;
// Reads from the stream's current position to its end, so it sees exactly the preview's bytes only
// if the raw reader hands over a stream holding just the preview. Any other content aborts with
// "damaged JPEG", which the damaged-preview test relies on.
void FakeJpegReader(TVXStream& s, TVXBitmap& b, TIOParams& p, TProgressRec& rec, bool) {
  gJpegSeen.assign(size_t(s.Size() - s.Position()), 0);
  s.Read(gJpegSeen.data(), int64_t(gJpegSeen.size()));
  // `return void(...)` calls `VXAbort` and leaves this void function in one statement.
  if (gJpegSeen != test::RawFixture("rggb_jpeg.preview.jpg")) return void(VXAbort(rec, "damaged JPEG"));
  b.Allocate(16, 12, vx24RGB);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) b.SetPixels_vx24RGB(x, y, PreviewPixel(x, y));
  p.SetWidth(16);
  p.SetHeight(12);
}

// Swaps the JPEG reader in the process-wide format registry and puts the old one back in the
// destructor. The destructor also runs when an ASSERT leaves the test body early, so later tests
// see the real reader.
class TScopedJpegReader {
public:
  explicit TScopedJpegReader(TVXReadImageStream r) : fOld(VXFileFormatByType(fftJPEG)->ReadFunction()) {
    VXFileFormatByType(fftJPEG)->SetReadFunction(r);
  }
  ~TScopedJpegReader() { VXFileFormatByType(fftJPEG)->SetReadFunction(fOld); }

private:
  TVXReadImageStream fOld;
};

// `gJpegSeen` is a global, so it is cleared first; bytes captured by an earlier test cannot then
// satisfy the equality below.
TEST(CameraRawReader, JpegPreviewIsReadByTheRegistrysJpegReader) {
  TScopedJpegReader fake(&FakeJpegReader);
  gJpegSeen.clear();
  test::TLoaded l = LoadRaw(test::RawFixture("rggb_jpeg.dng"), Embedded(true, 16, 12, vxrlDefault));
  ASSERT_TRUE(l.ok) << l.error();
  EXPECT_EQ(gJpegSeen, test::RawFixture("rggb_jpeg.preview.jpg"));
  EXPECT_TRUE(IsThePreview(l));
  EXPECT_EQ(l.params().RAW_Camera(), "Vantrix TestCam 16");
  EXPECT_EQ(l.params().EXIF_ISOSpeedRatings()[0], 0);  // the preview's directory has no Exif block
}

// With the library's own JPEG reader registered, the preview equals libjpeg's djpeg picture of it.
TEST(CameraRawReader, JpegPreviewEqualsTheJpegDecodersPicture) {
  // The comparison needs a real JPEG decoder, so builds without one skip this test instead of
  // failing it.
  if (!VXHasReader(VXFileFormatByType(fftJPEG))) GTEST_SKIP() << "this build has no JPEG reader";
  test::TLoaded l = LoadRaw(test::RawFixture("rggb_jpeg.dng"), Embedded(true, 16, 12, vxrlDefault));
  ASSERT_TRUE(l.ok) << l.error();
  EXPECT_EQ(Differences(l, test::ReadPpm("rggb_jpeg.preview.ppm")), 0);
  EXPECT_EQ(l.params().RAW_Camera(), "Vantrix TestCam 16");
}

// With no JPEG reader registered, even `vxrlAlways` cannot use the preview: the load still
// succeeds and returns the raw 32 x 24 image.
TEST(CameraRawReader, JpegPreviewWithoutAJpegReaderFallsBackToTheRawImage) {
  TScopedJpegReader none(nullptr);
  test::TLoaded l = LoadRaw(test::RawFixture("rggb_jpeg.dng"), Embedded(true, 16, 12, vxrlAlways));
  ASSERT_TRUE(l.ok) << l.error();
  EXPECT_EQ(l.bmp().Width(), 32);
  EXPECT_EQ(l.bmp().Height(), 24);
}

TEST(CameraRawReader, DamagedJpegPreviewFallsBackToTheRawImage) {
  TScopedJpegReader fake(&FakeJpegReader);
  std::vector<uint8_t> file = test::RawFixture("rggb_jpeg.dng");
  const std::vector<uint8_t> jpeg = test::RawFixture("rggb_jpeg.preview.jpg");
  // The first place the preview's first four bytes occur in the file is taken as the preview's
  // start. The byte 20 bytes further on is inverted, so `FakeJpegReader`'s byte comparison fails
  // and it aborts.
  auto at = std::search(file.begin(), file.end(), jpeg.begin(), jpeg.begin() + 4);
  ASSERT_NE(at, file.end());
  at[20] ^= 0xFF;  // a damaged preview: the JPEG reader refuses it
  test::TLoaded l = LoadRaw(file, Embedded(true, 16, 12, vxrlDefault));
  ASSERT_TRUE(l.ok) << l.error();
  EXPECT_EQ(l.bmp().Width(), 32);
}

// ---- failures -------------------------------------------------------------------------------------

struct TBrokenCase {
  const char* Name;
  std::function<std::vector<uint8_t>()> File;
  const char* Reason;
};

class CameraRawBroken : public testing::TestWithParam<TBrokenCase> {};

// A refused file must fail with LibRaw's exact reason text and leave no picture: the bitmap is
// either empty or has zero width.
TEST_P(CameraRawBroken, FailsWithLibRawsReason) {
  test::TLoaded l = LoadRaw(GetParam().File());
  EXPECT_FALSE(l.ok);
  EXPECT_EQ(l.error(), GetParam().Reason);
  EXPECT_TRUE(l.bmp().IsEmpty() || l.bmp().Width() == 0);
}

// Returns the fixture's first `n` bytes; `n` must not exceed the fixture's length.
std::vector<uint8_t> Cut(size_t n) { return std::vector<uint8_t>(Dng().begin(), Dng().begin() + std::ptrdiff_t(n)); }

INSTANTIATE_TEST_SUITE_P(
    Files, CameraRawBroken,
    testing::Values(
        TBrokenCase{"NotARawFile", [] { return std::vector<uint8_t>(4096, 'x'); },
                    "Unsupported file format or not RAW file"},
        TBrokenCase{"OnlyTheHeader", [] { return Cut(16); }, "Input/output error"},
        // The sensor data ends half-way: LibRaw's data error fails the load instead of a picture
        // of zeros.
        TBrokenCase{"SensorDataCut", [] { return Cut(8 + 32 * 24); }, "Unsupported file format or not RAW file"}),
    [](const testing::TestParamInfo<TBrokenCase>& i) { return std::string(i.param.Name); });

TEST(CameraRawReader, SizesOverTheLimitAreRefusedBeforeDecoding) {
  // The limit is one pixel under the fixture's 32 * 24 = 768, so the smallest possible excess is
  // refused, and the message quotes 767.
  test::TScopedPixelLimit limit(32 * 24 - 1);
  test::TLoaded l = LoadRaw(Dng());
  EXPECT_FALSE(l.ok);
  EXPECT_EQ(l.error(), "image size 32 x 24 exceeds the limit of 767 pixels");
}

// LibRaw holds the sensor data (2 bytes a sample) and the developed image (8 bytes a pixel) at
// once, and the bitmap beside them: together they count against the load's memory budget. The
// fixture's raw directory rewritten to 2048 x 2048 samples appended to the file: 8 MB and 32 MB,
// each within a budget of 36 MB, both not.
TEST(CameraRawReader, LibRawsBuffersCountTogetherAgainstTheBudget) {
  // `set` patches the first TIFF directory in place, reading little-endian offsets. The directory
  // offset is at bytes 4 to 7, followed by a 2-byte entry count and 12-byte entries whose value
  // field is bytes 8 to 11. A tag missing from that directory is silently left as it was.
  std::vector<uint8_t> b = Dng();
  const uint32_t at = uint32_t(b.size()), side = 2048;
  auto set = [&](uint16_t Tag, uint32_t Value) {
    const uint32_t dir = b[4] | b[5] << 8 | b[6] << 16 | uint32_t(b[7]) << 24;
    const uint32_t count = b[dir] | b[dir + 1] << 8;
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t* e = b.data() + dir + 2 + 12 * i;
      if ((e[0] | e[1] << 8) == Tag)
        for (int k = 0; k < 4; ++k) e[8 + k] = uint8_t(Value >> (8 * k));
    }
  };
  set(256, side), set(257, side), set(278, side), set(273, at), set(279, side * side * 2);
  // Appends the 8 MB of sample data at the offset just written, filled with the constant 0x10.
  b.resize(b.size() + size_t(side) * side * 2, 0x10);
  // 36 << 20 bytes is 36 MB. The developed image is 2048 * 2048 * 8 = 32 MB, and with the 8 MB of
  // sensor data that makes 40 MB, over budget, although each buffer alone would fit.
  test::TScopedMemoryBudget budget(36 << 20);
  test::TLoaded l = LoadRaw(b);
  EXPECT_FALSE(l.ok);
  EXPECT_EQ(l.error(), "LibRaw's developed image needs 32 MB, more than the memory budget of 36 MB per image allows");
}

// Cancelling at LibRaw's first stage stops it there: the developed image never reaches the bitmap.
TEST(CameraRawReader, CancelledLoadStops) {
  // The progress handler sets the abort flag on its very first report, so the load is cancelled at
  // the earliest stage that reports progress.
  TVantrixIO io;
  std::vector<int> reported;
  io.OnProgress = [&](TVXObject*, int per) {
    reported.push_back(per);
    io.SetAborting(true);
  };
  io.LoadFromBuffer(Dng().data(), int64_t(Dng().size()), fftRAW);
  EXPECT_TRUE(io.Aborting());
  ASSERT_FALSE(reported.empty());
  // The first report must come before the 90 percent mark, showing the cancel happened inside
  // LibRaw's stages.
  EXPECT_LT(reported.front(), 90);
  // Either no bitmap was produced or it is not the 32-pixel-wide developed image.
  EXPECT_TRUE(io.VXBitmap()->IsEmpty() || io.VXBitmap()->Width() != 32);
}

// ---- options ------------------------------------------------------------------------------------

TEST(CameraRawOptions, SwitchesBecomeLibRawOptions) {
  // A default `TIOParams` must map to LibRaw's defaults: quick interpolation, a gamma of 1/2.222
  // with toe slope 4.5, output colour 1 and 8 bits per sample.
  TIOParams p;
  // `o` is zero-initialised once and reused for all three calls, so every field checked later must
  // be written by each call rather than left over.
  libraw_output_params_t o{};
  VXRawApplyOptions(p, o);
  EXPECT_EQ(o.user_qual, 0);
  EXPECT_EQ(o.half_size, 0);
  EXPECT_EQ(o.no_auto_bright, 0);
  EXPECT_NEAR(o.gamm[0], 1 / 2.222, 1e-9);
  EXPECT_NEAR(o.gamm[1], 4.5, 1e-9);
  EXPECT_EQ(o.highlight, 0);
  EXPECT_EQ(o.output_color, 1);
  EXPECT_EQ(o.output_bps, 8);
  EXPECT_EQ(o.user_flip, 0);
  EXPECT_EQ(o.adjust_maximum_thr, 0.0f);

  // Quick interpolation is still on by default here, so choosing PPG must leave `user_qual` at 0.
  p.SetRAW_Interpolation(vxRAWInterpolationPPG);
  VXRawApplyOptions(p, o);
  EXPECT_EQ(o.user_qual, 0) << "quick interpolation overrides the algorithm";
  p.SetRAW_QuickInterpolate(false);
  p.SetRAW_AutoBright(false);
  p.SetRAW_Bright(2.5);
  p.SetRAW_Gamma(1.0);
  p.SetRAW_GammaToeSlope(0);
  p.SetRAW_Highlight(vxRAWHighlightRebuild);
  p.SetRAW_OutputColorSpace(vxrcsProPhoto);
  p.SetNativePixelFormat(true);
  p.SetEnableAdjustOrientation(true);
  VXRawApplyOptions(p, o);
  // With quick interpolation off, PPG becomes quality 2. Turning AutoBright off sets
  // `no_auto_bright`, Rebuild gives highlight mode 5, ProPhoto gives output colour 4, native
  // output gives 16 bits, and orientation adjustment gives `user_flip` -1.
  EXPECT_EQ(o.user_qual, 2);
  EXPECT_EQ(o.no_auto_bright, 1);
  EXPECT_EQ(o.bright, 2.5f);
  EXPECT_EQ(o.gamm[0], 1.0);
  EXPECT_EQ(o.gamm[1], 0.0);
  EXPECT_EQ(o.highlight, 5);
  EXPECT_EQ(o.output_color, 4);
  EXPECT_EQ(o.output_bps, 16);
  EXPECT_EQ(o.user_flip, -1);

  p.SetRAW_Gamma(0);  // no division by zero: the linear curve
  VXRawApplyOptions(p, o);
  EXPECT_EQ(o.gamm[0], 1.0);
}

// ---- detection ----------------------------------------------------------------------------------

TEST(CameraRawDetect, DngIsCameraRawByContent) {
  // The DNG sits 7 bytes into the stream with the position at 7. Both detectors must read from the
  // current position and put it back, not seek to the stream's start.
  std::vector<uint8_t> shifted(7, 0);
  shifted.insert(shifted.end(), Dng().begin(), Dng().end());
  TVXMemoryStream s(shifted.data(), shifted.size());
  s.Seek(7, soBeginning);
  EXPECT_EQ(VXDetectStreamFormat(s), fftRAW);
  EXPECT_EQ(s.Position(), 7);
  EXPECT_TRUE(VXRawEngineAccepts(s));
  EXPECT_EQ(s.Position(), 7);
}

TEST(CameraRawDetect, ProbeRefusesWhatLibRawCannotOpen) {
  // An empty buffer, zeros, a container header with nothing after it, and a bare signature. Each
  // must be refused by the LibRaw probe and come out as `fftUnknown` from detection on the same
  // stream.
  const std::vector<std::vector<uint8_t>> others = {
      {},
      std::vector<uint8_t>(100, 0),
      Cut(16),                                         // a raw container's signature, nothing after it
      {'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 0, 0},  // another signature, nothing after it
  };
  for (const auto& bytes : others) {
    TVXMemoryStream s(bytes.data(), bytes.size());
    EXPECT_FALSE(VXRawEngineAccepts(s)) << bytes.size();
    EXPECT_EQ(VXDetectStreamFormat(s), fftUnknown);
  }
}

TEST(CameraRawDetect, DngFileOpensByExtensionAndByContent) {
  // The same DNG bytes are saved as `.dng`, as an unrelated `.bin` and as a mismatched `.nef`.
  // Content-only detection and a full file load must treat all three as camera raw and decode the
  // 32-wide image.
  test::TRawScratchDir disc;
  for (const char* name : {"shot.dng", "shot.bin", "shot.nef"}) {
    const std::string path = disc.Write(name, Dng());
    EXPECT_EQ(VXDetectFileFormat(path, dmContentOnly), fftRAW) << name;
    test::TFileLoad load(path);
    EXPECT_TRUE(load.ok) << name << ": " << load.error;
    EXPECT_EQ(load.io.VXBitmap()->Width(), 32) << name;
  }
}

}  // namespace
