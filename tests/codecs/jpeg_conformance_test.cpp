// The JPEG reader against the JPEG files of the shared corpus: every file loads or fails cleanly
// with a reason, and every file that loads has libjpeg-turbo's own pixels, byte for byte: those
// of `djpeg -dct int` for grey and colour files (truncated files padded as djpeg pads them), those
// of libjpeg's CMYK output for CMYK files read natively. The metadata of a few files is checked
// against what their markers hold.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bitmap/color_space.h"
#include "settings/global_settings.h"
#include "tests/codecs/jpeg_test_util.h"
#include "tests/setting_scope.h"
#include "tests/test_files.h"

using namespace vx;
using namespace vx::test;
namespace fs = std::filesystem;

namespace {

using vx::test::PillowDir;

bool HaveDjpeg() { return std::system("djpeg -version >/dev/null 2>&1") == 0; }

// djpeg's PNM output of a file (P5 grey or P6 colour) as BGR rows, grey repeated in the three bytes
// as the reader's 24-bit rows hold it. Empty when djpeg fails.
TPlainDecode Djpeg(const fs::path& file) {
  TPlainDecode r;
  const std::string cmd = "djpeg -dct int -pnm '" + file.string() + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  if (!p) return r;
  std::vector<uint8_t> out;
  uint8_t buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p.get())) > 0;) out.insert(out.end(), buf, buf + n);
  // "P5|P6 W H 255" and one whitespace byte.
  size_t i = 2;
  int fields[3] = {};
  for (int& f : fields) {
    while (i < out.size() && std::isspace(out[i])) ++i;
    while (i < out.size() && std::isdigit(out[i])) f = f * 10 + (out[i++] - '0');
  }
  ++i;
  if (out.size() < 2 || out[0] != 'P' || (out[1] != '5' && out[1] != '6')) return r;
  const int comps = out[1] == '5' ? 1 : 3;
  const size_t bytes = size_t(fields[0]) * fields[1] * comps;
  if (out.size() < i + bytes) return r;
  r.Width = fields[0];
  r.Height = fields[1];
  r.Components = 3;
  r.Pixels.resize(size_t(r.Width) * r.Height * 3);
  for (size_t px = 0; px < size_t(r.Width) * r.Height; ++px) {
    const uint8_t* s = &out[i + px * comps];
    r.Pixels[px * 3 + 0] = s[comps == 1 ? 0 : 2];
    r.Pixels[px * 3 + 1] = s[comps == 1 ? 0 : 1];
    r.Pixels[px * 3 + 2] = s[0];
  }
  return r;
}

std::vector<fs::path> JpegFiles() {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(PillowDir(), ec)) {
    if (!e.is_regular_file()) continue;
    const std::vector<uint8_t> b = ReadFileBytes(e.path());
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(CodecJpegConformance, EveryCorpusJpegHasLibjpegTurbosPixels) {
  if (!fs::is_directory(PillowDir())) GTEST_SKIP() << "no conformance corpus at " << PillowDir();
  if (!HaveDjpeg()) GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
  const std::vector<fs::path> files = JpegFiles();
  ASSERT_GE(files.size(), 50u);
  int compared = 0;
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.filename().string());
    const std::vector<uint8_t> bytes = ReadFileBytes(f);
    TJpegRead r;
    ReadJpegFile(r, bytes);
    if (r.Aborting) {
      EXPECT_FALSE(r.Reason().empty());
      // A file cut before its scan data declares an image it holds nothing of: djpeg pads it all
      // grey, the reader refuses it rather than allocate for it.
      if (r.Reason().find(" bytes of image data; a ") != std::string::npos) {
        EXPECT_EQ(f.filename(), "ultrahdr.jpg") << r.Reason();
        continue;
      }
      EXPECT_TRUE(Djpeg(f).Pixels.empty()) << "djpeg decodes what the reader refused: " << r.Reason();
      continue;
    }
    if (r.Params.SamplesPerPixel() == 4) {
      TJpegRead native;
      ReadJpegFile(native, bytes, [](TIOParams& p) { p.SetNativePixelFormat(true); });
      ASSERT_FALSE(native.Aborting) << native.Reason();
      EXPECT_TRUE(SameRows(native.Bitmap, DecodeJpegPlain(bytes, JCS_CMYK)));
    } else {
      EXPECT_TRUE(SameRows(r.Bitmap, Djpeg(f)));
    }
    ++compared;
  }
  EXPECT_GE(compared, 50);
}

TEST(CodecJpegConformance, MetadataOfCorpusFiles) {
  if (!fs::is_directory(PillowDir())) GTEST_SKIP() << "no conformance corpus at " << PillowDir();
  auto read = [](const char* name) {
    auto r = std::make_unique<TJpegRead>();
    ReadJpegFile(*r, ReadFileBytes(PillowDir() / name), {}, true);
    EXPECT_FALSE(r->Aborting) << name << ": " << r->Reason();
    return r;
  };
  // Seven APP2 chunks, the last shorter, joined: the profile's own declared size.
  auto big = read("icc_profile_big.jpg");
  ASSERT_TRUE(big->Params.HasInputICCProfile());
  EXPECT_EQ(big->Params.InputICCProfile()->Raw().size(), 6u * (65535 - 16) + (6690 - 16));
  EXPECT_TRUE(big->Params.JPEG_Progressive());

  auto xmp = read("xmp_test.jpg");
  EXPECT_EQ(xmp->Params.XMP_Info().size(), size_t(15336 - 2 - 29));
  EXPECT_EQ(xmp->Params.XMP_Info().rfind("<?xpacket begin", 0), 0u);
  EXPECT_EQ(xmp->Params.JPEG_ColorSpace(), ioJPEG_YCbCr);
  EXPECT_TRUE(xmp->Params.HasInputICCProfile());

  auto iptc = read("iptc.jpg");
  EXPECT_GT(iptc->Params.IPTC_Info().Count(), 0);

  auto grey = read("hopper_gray.jpg");
  ASSERT_EQ(grey->Params.JPEG_MarkerList().Count(), 1);  // the COM; the first APP0 is left out
  EXPECT_EQ(grey->Params.JPEG_MarkerList().MarkerType(0), 0xFE);
  EXPECT_EQ(grey->Params.DpiX(), 96);
  EXPECT_EQ(grey->Params.JPEG_ColorSpace(), ioJPEG_GRAYLEV);

  auto cmyk = read("pil_sample_cmyk.jpg");
  EXPECT_EQ(cmyk->Params.JPEG_ColorSpace(), ioJPEG_YCbCrK);
  EXPECT_EQ(cmyk->Params.SamplesPerPixel(), 4);
}

// With colour management on, the rows of a file with an ICC profile go through the row colour
// conversion from blue-green-red, the transform is released at the end (the profile then counts
// as applied) and the APP2 markers leave the marker list; a TIFF strip keeps the transform for
// the strips that follow.
TEST(CodecJpegConformance, ColourManagedRowsThroughTheProfile) {
  const fs::path file = PillowDir() / "pil_sample_rgb.jpg";
  if (!fs::is_regular_file(file)) GTEST_SKIP() << "no conformance corpus at " << PillowDir();
  SettingScope<bool> cms(&TVXVantrixGlobalSettings::EnableCMS, &TVXVantrixGlobalSettings::SetEnableCMS, true);
  const std::vector<uint8_t> bytes = ReadFileBytes(file);
  TJpegRead r;
  ReadJpegFile(r, bytes);
  ASSERT_FALSE(r.Aborting) << r.Reason();
  EXPECT_TRUE(r.Params.InputICCProfile()->IsApplied());
  EXPECT_EQ(r.Params.JPEG_MarkerList().IndexOf(0xE2), -1);

  TIOParams expectParams;
  const TPlainDecode plain = DecodeJpegPlain(bytes, JCS_EXT_BGR);
  ASSERT_TRUE(expectParams.InputICCProfile()->LoadFromBuffer(r.Params.InputICCProfile()->Raw().data(),
                                                               r.Params.InputICCProfile()->Raw().size()));
  TPlainDecode want = plain;
  for (int y = 0; y < plain.Height; ++y) {
    const size_t at = size_t(y) * plain.Width * 3;
    VXGlobalSettings().ConvertColorFunction()(plain.Pixels.data() + at, vxcmsBGR, want.Pixels.data() + at, vxcmsBGR,
                                              plain.Width, &expectParams);
  }
  EXPECT_TRUE(SameRows(r.Bitmap, want));

  TJpegRead strip;
  ReadJpegInto(strip, bytes, TVXJPEGReadOptions::TIFFStrip(nullptr, false, false));
  ASSERT_FALSE(strip.Aborting) << strip.Reason();
  EXPECT_TRUE(strip.Params.InputICCProfile()->HasTransform());
  EXPECT_NE(strip.Params.JPEG_MarkerList().IndexOf(0xE2), -1);
}

}  // namespace
