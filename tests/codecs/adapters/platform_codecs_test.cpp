// The platform codec service as the rest of the library sees it: its registry rows, the default of
// WICFileTypes, detection through each library's signature check, the rows' reader, and "-".
#include <gtest/gtest.h>

#include "base/stream.h"
#include "io/detect.h"
#include "io/open_dialog.h"
#include "platform/open_dialog.h"
#include "io/file_formats.h"
#include "codecs/adapters/platform_codecs.h"
#include "settings/global_settings.h"
#include "tests/codecs/codec_test_util.h"
#include "tests/codecs/adapters/platform_codec_util.h"

using namespace vx;
using namespace vx::test;

namespace {

// The registry as the library starts it; put back to that afterwards.
class PlatformCodecService : public ::testing::Test {
protected:
  void SetUp() override { UseDefaultPlatformCodecs(); }
  void TearDown() override { UseDefaultPlatformCodecs(); }
  static void Rebuild(const std::string& WICFileTypes) {
    VXFinalizeFileFormats();
    VXGlobalSettings().SetWICFileTypes(WICFileTypes);
    VXInitializeFileFormats();
  }
  static int32_t Detect(const std::string& Name) {
    const std::vector<uint8_t> b = CodecBytes(Name);
    TVXMemoryStream s(b.data(), b.size());
    return VXDetectStreamFormat(s);
  }
};

}  // namespace

TEST_F(PlatformCodecService, RowsAreRegisteredWithTheirReaders) {
  EXPECT_TRUE(VXPlatformCodecsAvailable());
  EXPECT_EQ(VXFileFormatCount(), 31);
  for (int32_t id : {fftHDP, fftHEIF, fftWEBP, fftOtherWIC}) {
    const TVXFileFormatInfo* e = VXFileFormatByType(id);
    ASSERT_NE(e, nullptr) << id;
    EXPECT_TRUE(VXHasReader(e)) << id;
  }
  ASSERT_NE(VXFileFormatByType(fftDDS), nullptr);
  EXPECT_FALSE(VXHasReader(VXFileFormatByType(fftDDS)));  // no library reads it here
  // The JPEG 2000 rows have no reader of their own: the service reads them.
  EXPECT_TRUE(VXHasReader(VXFileFormatByType(fftJP2)));
  EXPECT_TRUE(VXHasReader(VXFileFormatByType(fftJ2K)));
}

TEST_F(PlatformCodecService, SettingListsTheOtherImagesExtensionsByDefault) {
  EXPECT_EQ(VXPlatformCodecFileTypes(), "*.avif;*.jp2;*.j2k;*.j2c;*.jpc;*.jpx;*.jpf;*.jxl");
  EXPECT_EQ(VXFileFormatByType(fftOtherWIC)->Extensions(), "AVIF;JP2;J2K;J2C;JPC;JPX;JPF;JXL");
  // Listed extensions go to "Other Windows Images"; the rows of their own keep theirs.
  for (const char* ext : {"jxl", ".JP2", "avif", "jpx"})
    EXPECT_EQ(VXFileTypeFromExtension(ext), fftOtherWIC) << ext;
  EXPECT_EQ(VXFileTypeFromExtension("webp"), fftWEBP);
  EXPECT_EQ(VXFileTypeFromExtension("heic"), fftHEIF);
  EXPECT_EQ(VXFileTypeFromExtension("jxr"), fftHDP);
}

TEST_F(PlatformCodecService, DetectionProbesEachLibrarysSignature) {
  const std::pair<const char*, int32_t> cases[] = {
      {"still_lossy.webp", fftWEBP}, {"anim.webp", fftWEBP},       {"rgb.heic", fftHEIF},
      {"alpha.avif", fftHEIF},       {"rgb_lossy.jxl", fftOtherWIC}, {"rgb16.jxl", fftOtherWIC},
      {"rgba.jp2", fftJP2},          {"rgb.j2k", fftJ2K},  // the built-in JPEG 2000 tests come first
      {"rgb.jxr", fftHDP},  // the built-in HD Photo test
  };
  for (const auto& [name, id] : cases) EXPECT_EQ(Detect(name), id) << name;
}

TEST_F(PlatformCodecService, DashTurnsTheServiceOff) {
  Rebuild("-");
  EXPECT_FALSE(VXPlatformCodecsAvailable());
  EXPECT_EQ(VXFileFormatCount(), 26);
  EXPECT_EQ(Detect("still_lossy.webp"), fftUnknown);
  EXPECT_EQ(Detect("rgb.heic"), fftUnknown);
  EXPECT_EQ(VXFileFormatByType(fftWEBP), nullptr);
}

TEST_F(PlatformCodecService, ProbesAnswerOnlyForTheirOwnSignature) {
  // A RIFF file that is no WebP, an ISO media file of another brand, a PNG, too few bytes.
  const std::vector<std::vector<uint8_t>> others = {
      {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' ', 0, 0, 0, 0},
      {0, 0, 0, 20, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 0, 0, 'm', 'p', '4', '1'},
      {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13},
      {'R', 'I', 'F', 'F'},
  };
  for (const auto& b : others) {
    EXPECT_EQ(VXPlatformCodecFor(b.data(), b.size()), nullptr);
    for (int32_t id : {fftDDS, fftHEIF, fftWEBP, fftOtherWIC}) {
      TVXMemoryStream s(b.data(), b.size());
      EXPECT_FALSE(VXPlatformCodecProbe(s, id));
    }
  }
  // DirectDraw Surface has no library: its probe never answers, its row fails a load.
  const std::vector<uint8_t> dds = {'D', 'D', 'S', ' ', 124, 0, 0, 0};
  TVXMemoryStream s(dds.data(), dds.size());
  EXPECT_FALSE(VXPlatformCodecProbe(s, fftDDS));
  TLoaded l = LoadAs(dds, fftDDS);
  EXPECT_FALSE(l.ok);
  EXPECT_EQ(l.error(), "this build cannot read DirectDraw Surface files");
}

TEST_F(PlatformCodecService, FilesOpenByNameAndRecordTheirCodec) {
  for (const char* name : {"rgb.heic", "still_lossy.webp", "rgba.jp2", "rgb_lossy.jxl"}) {
    TFileLoad l(CodecFile(name).string());
    ASSERT_TRUE(l.ok) << name << ": " << l.error;
    EXPECT_FALSE(l.io.Params().WIC_CodecName().empty()) << name;
    EXPECT_FALSE(l.io.Params().WIC_CodecVersion().empty()) << name;
  }
  TFileLoad jp2(CodecFile("rgba.jp2").string());
  EXPECT_EQ(jp2.io.Params().WIC_CodecName(), "libopenjp2");
  EXPECT_EQ(jp2.io.Params().FileType(), fftOtherWIC);  // by its extension, listed in WICFileTypes
}

// Other readers decode what they meet in their own files (a JPEG 2000 code stream in DICOM)
// through the same adapters.
TEST_F(PlatformCodecService, DecodesFromMemoryForOtherReaders) {
  const std::vector<uint8_t> j2k = CodecBytes("rgb.j2k");
  TVXBitmap b;
  TIOParams p;
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  VXPlatformCodecDecode(j2k.data(), j2k.size(), b, p, pr, false);
  ASSERT_FALSE(aborting) << pr.AbortReason;
  ExpectPixelsEqual(b, ReadPam("rgb.j2k.opj.pam"));
  const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
  VXPlatformCodecDecode(junk, sizeof(junk), b, p, pr, false);
  EXPECT_TRUE(aborting);
  EXPECT_EQ(pr.AbortReason, "no codec of this system reads the image");
}

// The open dialog's filter offers the formats the service reads, each under its own entry and all
// among the image files.
TEST_F(PlatformCodecService, OpenDialogFilterListsTheFormats) {
  const std::vector<TVXFilterEntry> entries = VXSplitFilter(VXBuildFileFilter(false, vxsfImagesOnly, -1, "", false));
  ASSERT_GE(entries.size(), 3u);
  auto masksOf = [&](const std::string& name) {
    for (const TVXFilterEntry& e : entries)
      if (e.Text.rfind(name + " (", 0) == 0) return e.Masks;
    return std::string("(missing)");
  };
  EXPECT_EQ(masksOf("WebP"), "*.webp");
  EXPECT_EQ(masksOf("High Efficiency Image File"), "*.heic;*.heif;*.heics;*.avcs;*.heifs");
  EXPECT_EQ(masksOf("Microsoft HD Photo"), "*.wdp;*.hdp;*.jxr");
  EXPECT_EQ(masksOf("Other Windows Images"), "*.avif;*.jp2;*.j2k;*.j2c;*.jpc;*.jpx;*.jpf;*.jxl");
  for (const char* mask : {"*.webp;", "*.heic;", "*.jxr;", "*.avif;", "*.jxl"})
    EXPECT_NE(entries[0].Masks.find(mask), std::string::npos) << mask;
}
