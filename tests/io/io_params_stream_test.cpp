// The record's own stream form: a full round trip, the file form, and the refusal of anything
// else (image files, damaged streams) without touching the record.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/exception.h"
#include "base/stream.h"
#include "io/io_params.h"
#include "io/io_params_test_util.h"

using namespace vx;
using namespace vx::testing_params;

namespace {

// The exact text every refused load must raise; the loop below compares it with EXPECT_STREQ.
constexpr const char* kInvalid =
    "Invalid TIOParams stream. You cannot use TIOParams.LoadFromStream or LoadFromFile to load "
    "parameters from image files.";

// Compares every property through the snapshots, then each holder; the ICC profiles are
// dereferenced so that their contents, not their addresses, are compared.
void ExpectSameRecord(TIOParams& a, TIOParams& b) {
  EXPECT_EQ(ChangedKeys(Snapshot(a), Snapshot(b)), std::vector<std::string>{});
  EXPECT_EQ(a.ColorMap(), b.ColorMap());
  EXPECT_EQ(a.Dict(), b.Dict());
  EXPECT_EQ(a.IPTC_Info(), b.IPTC_Info());
  EXPECT_EQ(a.JPEG_MarkerList(), b.JPEG_MarkerList());
  EXPECT_EQ(a.DICOM_Tags(), b.DICOM_Tags());
  EXPECT_EQ(a.EXIF_MakerNote(), b.EXIF_MakerNote());
  EXPECT_EQ(a.VantrixAnnot(), b.VantrixAnnot());
  EXPECT_EQ(a.TIFF_PhotoshopImageResources(), b.TIFF_PhotoshopImageResources());
  EXPECT_EQ(a.TIFF_PhotoshopImageSourceData(), b.TIFF_PhotoshopImageSourceData());
  EXPECT_EQ(a.ContainsInfo(), b.ContainsInfo());
  EXPECT_EQ(a.HasImagingAnnot(), b.HasImagingAnnot());
  EXPECT_EQ(*a.InputICCProfile(), *b.InputICCProfile());
  EXPECT_EQ(*a.OutputICCProfile(), *b.OutputICCProfile());
  EXPECT_EQ(*a.DefaultICCProfile(), *b.DefaultICCProfile());
  EXPECT_EQ(a.HasEXIF_Bitmap(), b.HasEXIF_Bitmap());
}

// The record is filled with MutateAll and FillMeta and its Exif resolution is made to differ from
// DpiX; the load must consume the stream to the end and restore the 3 by 2 RGB thumbnail pixel by
// pixel.
TEST(IoParamsStream, RoundTripKeepsEverything) {
  TIOParams src;
  MutateAll(src, 1);
  FillMeta(src);
  src.SetEXIF_XResolution(11.5);  // independent of DpiX
  TVXMemoryStream s;
  src.SaveToStream(s);
  s.SetPosition(0);
  TIOParams dst;
  dst.LoadFromStream(s);
  EXPECT_EQ(s.Position(), s.Size());
  ExpectSameRecord(src, dst);
  ASSERT_TRUE(dst.HasEXIF_Bitmap());
  EXPECT_EQ(dst.EXIF_Bitmap()->Width(), 3);
  EXPECT_EQ(dst.EXIF_Bitmap()->Height(), 2);
  EXPECT_EQ(dst.EXIF_Bitmap()->PixelFormat(), vx24RGB);
  EXPECT_EQ(dst.EXIF_Bitmap()->Pixels_vx24RGB(1, 1), CreateRGB(10, 20, 30));
}

// Only a 5 by 1 paletted thumbnail is set. The target is filled first, so the checks show that
// loading replaces its dictionary, profiles and meta groups instead of merging them.
TEST(IoParamsStream, DefaultRecordAndPalettedThumbnailRoundTrip) {
  TIOParams src;
  src.EXIF_Bitmap()->Allocate(5, 1, vx8p);
  src.EXIF_Bitmap()->SetPalette(3, CreateRGB(1, 2, 3));
  src.EXIF_Bitmap()->SetPixels_vx8(4, 0, 3);
  TVXMemoryStream s;
  src.SaveToStream(s);
  s.SetPosition(0);
  TIOParams dst;
  FillMeta(dst);  // replaced by what the stream holds
  dst.LoadFromStream(s);
  EXPECT_EQ(dst.ContainsInfo(), TVXMetaInfoItems{});
  EXPECT_TRUE(dst.Dict().IsEmpty());
  EXPECT_FALSE(dst.HasInputICCProfile());
  ASSERT_TRUE(dst.HasEXIF_Bitmap());
  EXPECT_EQ(dst.EXIF_Bitmap()->Pixels_vx8(4, 0), 3);
  EXPECT_EQ(dst.EXIF_Bitmap()->GetPalette(3), CreateRGB(1, 2, 3));
}

// Same round trip through a file in the temporary directory, which is removed right after loading.
TEST(IoParamsStream, FileForm) {
  const auto path = std::filesystem::temp_directory_path() / "vx_io_params_test.vxp";
  TIOParams src;
  FillMeta(src);
  src.SetFileName("photo.jpg");
  src.SaveToFile(path.string());
  TIOParams dst;
  dst.LoadFromFile(path.string());
  std::filesystem::remove(path);
  ExpectSameRecord(src, dst);
}

TEST(IoParamsStream, AnythingElseIsRefusedAndLeavesTheRecordAlone) {
  TIOParams good;
  FillMeta(good);
  TVXMemoryStream whole;
  good.SaveToStream(whole);
  // The saved bytes, from which the damaged variants below are cut.
  const std::string saved(reinterpret_cast<const char*>(whole.Memory()), size_t(whole.Size()));

  std::vector<std::string> bad = {
      "",
      std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),     // an image file
      saved.substr(0, 10),                                 // magic only
      saved.substr(0, saved.size() / 2),                   // truncated
      saved.substr(0, saved.size() - 1),
  };
  // Byte 10 follows the ten bytes the magic-only case keeps.
  std::string version = saved;
  version[10] = 2;  // a version this code does not know
  bad.push_back(version);
  // A known property whose text does not parse: Width's "0" becomes "x".
  std::string badValue = saved;
  // The pattern is a four-byte length 5, the name, then a four-byte length 1, so at + 13 is the
  // single character of Width's value.
  const size_t at = badValue.find(std::string("\x05\0\0\0Width\x01\0\0\0", 13));
  ASSERT_NE(at, std::string::npos);
  badValue[at + 13] = 'x';
  bad.push_back(badValue);
  // Each target starts with the name "keep" and FillMeta's two IPTC items; finding both unchanged
  // after the throw shows that a refused stream leaves the record alone.
  for (const std::string& b : bad) {
    TIOParams p;
    p.SetFileName("keep");
    FillMeta(p);
    TVXMemoryStream s(b.data(), b.size());
    try {
      p.LoadFromStream(s);
      ADD_FAILURE() << "accepted " << b.size() << " bytes";
    } catch (const EVXException& e) {
      EXPECT_STREQ(e.what(), kInvalid);
    }
    EXPECT_EQ(p.FileName(), "keep");
    EXPECT_EQ(p.IPTC_Info().Count(), 2);
  }
  // A path that cannot be opened also ends in EVXException.
  TIOParams p;
  EXPECT_THROW(p.LoadFromFile("/nonexistent/vx_params.vxp"), EVXException);
}

}  // namespace
