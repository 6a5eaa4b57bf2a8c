// DICOM frames in JPEG 2000: code streams made by opj_compress (tests/data/dicom/
// make_j2k_fixtures.py) wrapped here as encapsulated pixel data. Their pixels equal
// opj_decompress's, grey frames are windowed exactly as the same samples stored natively, frames
// are picked from their fragments, and damaged code streams fail with the library's message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/file_formats.h"
#include "io/vantrix_io.h"
#include "settings/global_settings.h"
#include "tests/codecs/dicom_builder.h"
#include "tests/codecs/dicom_pnm.h"
#include "tests/test_files.h"

using namespace vx;
using namespace vx::test::dicom;

namespace {

const char kJ2KLossless[] = "1.2.840.10008.1.2.4.90";
const char kJ2K[] = "1.2.840.10008.1.2.4.91";
constexpr int kW = 9, kH = 7;  // the size of every fixture picture

std::filesystem::path Data(const std::string& Name) { return std::filesystem::path(vx::test::TestDataDir()) / "dicom" / Name; }
Bytes J2K(const std::string& Name) { return vx::test::ReadFileBytes(Data(Name + ".j2k")); }

const Bytes kWindow = Cat({Str(0x0028, 0x1050, "DS", "2000"), Str(0x0028, 0x1051, "DS", "1500")});

Bytes RGBImage() {
  return Cat({US(0x0028, 0x0002, 3), Str(0x0028, 0x0004, "CS", "YBR_RCT"), US(0x0028, 0x0006, 0), US(0x0028, 0x0010, kH),
              US(0x0028, 0x0011, kW), US(0x0028, 0x0100, 8), US(0x0028, 0x0101, 8), US(0x0028, 0x0102, 7),
              US(0x0028, 0x0103, 0)});
}

struct TLoad {
  TVantrixIO io;
  bool ok = false;
  TVXBitmap& bmp() { return *io.VXBitmap(); }
};

void Load(TLoad& L, const Bytes& File, int Index = 0, TVXDicomRange Range = vxdrSetBlackWhite) {
  L.io.SetNativePixelFormat(true);
  L.io.Params().SetImageIndex(Index);
  L.io.Params().SetDICOM_Range(Range);
  L.ok = L.io.LoadFromBuffer(File.data(), int64_t(File.size()), fftDICOM);
}

}  // namespace

// Grey 8 and 12 bits (lossless and irreversible) and RGB with the reversible colour transform:
// the stored values equal opj_decompress's.
TEST(CodecDicomJ2K, FramesEqualTheLibrarysDecoder) {
  struct TCase {
    const char* Name;
    const char* Syntax;
    Bytes Image;
    const char* Expected;
    TVXPixelFormat Format;
  };
  const TCase cases[] = {
      {"j2k_u12", kJ2KLossless, GreyImage(kW, kH, 16, 12, false), "j2k_u12.opj.pgm", vx16g},
      {"j2k_u12_lossy", kJ2K, GreyImage(kW, kH, 16, 12, false), "j2k_u12_lossy.opj.pgm", vx16g},
      {"j2k_u8", kJ2KLossless, GreyImage(kW, kH, 8, 8, false), "j2k_u8.opj.pgm", vx8g},
      {"j2k_rgb", kJ2KLossless, RGBImage(), "j2k_rgb.opj.ppm", vx24RGB},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLoad l;
    Load(l, Cat({Meta(c.Syntax), c.Image, Encapsulated({}, {J2K(c.Name)})}));
    ASSERT_TRUE(l.ok) << l.io.LoadError();
    EXPECT_EQ(l.bmp().PixelFormat(), c.Format);
    EXPECT_EQ(Differences(l.bmp(), ReadPnm(Data(c.Expected)), c.Name), 0);
  }
}

// A JPEG 2000 grey frame goes through the same windowing as native pixels: with the file's
// window, and with the window taken from the pixels, 16-bit J2K frames (unsigned lossless and
// irreversible, signed lossless) equal the native frame holding the samples opj_decompress gives.
TEST(CodecDicomJ2K, GreyFramesWindowedLikeNativeOnes) {
  struct TCase {
    const char* Name;
    bool Signed;
    std::vector<uint16_t> Samples;
  };
  auto pgm = [](const char* Name) {
    const TPnm p = ReadPnm(Data(std::string(Name) + ".opj.pgm"));
    return std::vector<uint16_t>(p.Samples.begin(), p.Samples.end());
  };
  const Bytes raw = vx::test::ReadFileBytes(Data("j2k_s12.opj.rawl"));  // little-endian words
  std::vector<uint16_t> s12;
  for (size_t i = 0; i + 1 < raw.size(); i += 2) s12.push_back(uint16_t(raw[i] | raw[i + 1] << 8));
  const TCase cases[] = {{"j2k_u12", false, pgm("j2k_u12")}, {"j2k_u12_lossy", false, pgm("j2k_u12_lossy")}, {"j2k_s12", true, s12}};
  for (const TCase& c : cases) {
    ASSERT_EQ(c.Samples.size(), size_t(kW * kH)) << c.Name;
    for (const Bytes& window : {kWindow, Bytes{}}) {
      SCOPED_TRACE(std::string(c.Name) + (window.empty() ? " pixel range" : " file window"));
      const Bytes image = Cat({GreyImage(kW, kH, 16, 12, c.Signed), window});
      TLoad coded, native;
      Load(coded, Cat({Meta(kJ2KLossless), image, Encapsulated({}, {J2K(c.Name)})}), 0, vxdrAdjust);
      Load(native, Cat({Meta("1.2.840.10008.1.2.1"), image, Pixels16(c.Samples)}), 0, vxdrAdjust);
      ASSERT_TRUE(coded.ok) << coded.io.LoadError();
      ASSERT_TRUE(native.ok) << native.io.LoadError();
      ASSERT_EQ(coded.bmp().PixelFormat(), vx16g);
      ASSERT_EQ(native.bmp().PixelFormat(), vx16g);
      EXPECT_DOUBLE_EQ(coded.io.Params().DICOM_WindowCenter(), native.io.Params().DICOM_WindowCenter());
      EXPECT_DOUBLE_EQ(coded.io.Params().DICOM_WindowWidth(), native.io.Params().DICOM_WindowWidth());
      int wrong = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) wrong += coded.bmp().Pixels_vx16g(x, y) != native.bmp().Pixels_vx16g(x, y);
      EXPECT_EQ(wrong, 0);
    }
  }
}

// Each frame is its own fragment (with or without an offset table): the asked one is decoded.
TEST(CodecDicomJ2K, FramesPickedFromTheirFragments) {
  const Bytes lossy = J2K("j2k_u12_lossy"), lossless = J2K("j2k_u12");
  const Bytes head = Cat({Meta(kJ2K), Str(0x0028, 0x0008, "IS", "3"), GreyImage(kW, kH, 16, 12, false)});
  const uint32_t s0 = uint32_t(lossy.size() + 8), s1 = uint32_t(lossless.size() + 8);
  const char* expected[] = {"j2k_u12_lossy.opj.pgm", "j2k_u12.opj.pgm", "j2k_u12_lossy.opj.pgm"};
  for (const std::vector<uint32_t>& table : {std::vector<uint32_t>{}, std::vector<uint32_t>{0, s0, s0 + s1}})
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE("table of " + std::to_string(table.size()) + ", frame " + std::to_string(frame));
      TLoad l;
      Load(l, Cat({head, Encapsulated(table, {lossy, lossless, lossy})}), frame);
      ASSERT_TRUE(l.ok) << l.io.LoadError();
      EXPECT_EQ(l.io.Params().ImageCount(), 3);
      EXPECT_EQ(Differences(l.bmp(), ReadPnm(Data(expected[frame])), expected[frame]), 0);
    }
}

TEST(CodecDicomJ2K, BrokenFramesFailWithAReason) {
  const Bytes good = J2K("j2k_u12");
  const Bytes cut(good.begin(), good.begin() + 60);  // the code stream ends inside its main header
  const Bytes grey = GreyImage(kW, kH, 16, 12, false);
  struct TCase {
    const char* Name;
    Bytes File;
    const char* Reason;
  };
  const TCase cases[] = {
      {"cut code stream", Cat({Meta(kJ2KLossless), grey, Encapsulated({}, {cut})}), "libopenjp2 could not read the header: Stream too short"},
      {"frame of another size", Cat({Meta(kJ2KLossless), GreyImage(kW - 1, kH, 16, 12, false), Encapsulated({}, {good})}),
       "the JPEG 2000 frame is 9 x 7 x 1, the image 8 x 7 x 1"},
      {"grey frame for an RGB image", Cat({Meta(kJ2KLossless), RGBImage(), Encapsulated({}, {good})}),
       "the JPEG 2000 frame is 9 x 7 x 1, the image 9 x 7 x 3"},
      {"multi-component syntax", Cat({Meta("1.2.840.10008.1.2.4.92"), grey, Encapsulated({}, {good})}),
       "DICOM images in multi-component or streamed JPEG 2000 cannot be decoded"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLoad l;
    Load(l, c.File);
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.io.LoadError(), c.Reason);
  }
}

// With the platform codec service turned off, JPEG 2000 frames fail with a reason that says so.
TEST(CodecDicomJ2K, FailsWhenThePlatformCodecsAreOff) {
  const std::string saved = VXGlobalSettings().WICFileTypes();
  VXGlobalSettings().SetWICFileTypes("-");
  TLoad l;
  Load(l, Cat({Meta(kJ2KLossless), GreyImage(kW, kH, 16, 12, false), Encapsulated({}, {J2K("j2k_u12")})}));
  VXGlobalSettings().SetWICFileTypes(saved);
  EXPECT_FALSE(l.ok);
  EXPECT_EQ(l.io.LoadError(), "DICOM images in JPEG 2000 cannot be decoded: the platform codec service is off");
}
