// The TIFF reader on the public sample files of ../shared/corpus/pillow: the uncompressed
// pictures equal their reference PNG (decoded by libpng) in every pixel; one picture stored as
// strips, tiles, planar strips, BigTIFF and classic gives the same pixels; the grey variants
// (inverted photometric, reversed fill order) agree; multi-page files count their pages; the LZW,
// Deflate and Group 4 files equal their reference or their uncompressed twin; files whose
// compression this build does not decode are refused with a reason naming it; the hostile
// files end promptly with an image or a reason.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/codec_test_util.h"
#include "codecs/png_decode.h"
#include "codecs/tiff/tiff_reader.h"
#include "io/file_formats.h"
#include "tests/test_files.h"

using namespace vx;
using namespace vxtest;
namespace fs = std::filesystem;

namespace {

using vx::test::PillowDir;

test::TLoaded Load(const fs::path& p) { return test::LoadAs(test::ReadFileBytes(p), fftTIFF); }

// How many pixels of the loaded image differ from the PNG picture.
int Differences(test::TLoaded& l, const fs::path& png) {
  const TPngRGBA ref = DecodePngRGBA(png.string());
  EXPECT_TRUE(ref.error.empty()) << ref.error;
  if (ref.width != l.bmp().Width() || ref.height != l.bmp().Height()) return -1;
  int bad = 0;
  for (int y = 0; y < l.bmp().Height(); ++y)
    for (int x = 0; x < l.bmp().Width(); ++x) {
      const uint8_t* e = ref.At(x, y);
      const TRGB c = l.bmp().Pixels(x, y);
      if (c.r != e[0] || c.g != e[1] || c.b != e[2]) ++bad;
    }
  return bad;
}

bool Same(test::TLoaded& a, test::TLoaded& b) {
  if (a.bmp().Width() != b.bmp().Width() || a.bmp().Height() != b.bmp().Height()) return false;
  for (int y = 0; y < a.bmp().Height(); ++y)
    for (int x = 0; x < a.bmp().Width(); ++x)
      if (!(a.bmp().Pixels(x, y) == b.bmp().Pixels(x, y))) return false;
  return true;
}

#define SKIP_WITHOUT_CORPUS() \
  if (!fs::exists(PillowDir())) GTEST_SKIP() << "no conformance corpus at " << PillowDir()

TEST(TiffConformance, UncompressedPicturesEqualTheirReference) {
  SKIP_WITHOUT_CORPUS();
  const char* kHopper[] = {"hopper.tif", "hopper_bigtiff.tif", "hopper_float_dpi_2.tif", "hopper_float_dpi_3.tif",
                           "hopper_float_dpi_None.tif"};
  for (const char* name : kHopper) {
    test::TLoaded l = Load(PillowDir() / name);
    ASSERT_TRUE(l.ok) << name << ": " << l.error();
    EXPECT_EQ(Differences(l, PillowDir() / "hopper.png"), 0) << name;
  }
  test::TLoaded pil = Load(PillowDir() / "pil136.tiff");
  ASSERT_TRUE(pil.ok) << pil.error();
  EXPECT_EQ(Differences(pil, PillowDir() / "pil136.png"), 0) << "pil136.tiff";
}

TEST(TiffConformance, OnePictureInEveryArrangementGivesOnePixels) {
  SKIP_WITHOUT_CORPUS();
  test::TLoaded strips = Load(PillowDir() / "tiff_strip_raw.tif");
  ASSERT_TRUE(strips.ok) << strips.error();
  for (const char* name : {"tiff_tiled_raw.tif", "tiff_strip_planar_raw.tif", "tiff_strip_planar_raw_with_overviews.tif",
                           "tiff_tiled_planar_raw.tif"}) {
    test::TLoaded l = Load(PillowDir() / name);
    ASSERT_TRUE(l.ok) << name << ": " << l.error();
    EXPECT_TRUE(Same(strips, l)) << name;
  }
  EXPECT_EQ(Differences(strips, PillowDir() / "tiff_adobe_deflate.png"), 0);
}

TEST(TiffConformance, GreyVariantsAgree) {
  SKIP_WITHOUT_CORPUS();
  for (const char* bits : {"2", "4"}) {
    const fs::path dir = PillowDir() / "tiff_gray_2_4_bpp";
    test::TLoaded base = Load(dir / (std::string("hopper") + bits + ".tif"));
    ASSERT_TRUE(base.ok) << base.error();
    for (const char* v : {"I", "R", "IR"}) {
      test::TLoaded l = Load(dir / (std::string("hopper") + bits + v + ".tif"));
      ASSERT_TRUE(l.ok) << l.error();
      EXPECT_TRUE(Same(base, l)) << bits << v;
    }
  }
}

TEST(TiffConformance, PagesAreCounted) {
  SKIP_WITHOUT_CORPUS();
  const std::pair<const char*, int> kPages[] = {{"multipage.tiff", 3}, {"multipage_single_frame_loop.tiff", 1},
                                                {"multipage_multiple_frame_loop.tiff", 2}, {"tiff_strip_planar_raw_with_overviews.tif", 5}};
  for (const auto& [name, pages] : kPages) {
    const std::vector<uint8_t> f = test::ReadFileBytes(PillowDir() / name);
    TVXMemoryStream s(f.data(), f.size());
    EXPECT_EQ(VXTIFFPageCount(s), pages) << name;
  }
}

// Compressions this build does not decode are refused by name.
TEST(TiffConformance, CompressedFilesAreRefusedByCompression) {
  SKIP_WITHOUT_CORPUS();
  const std::pair<const char*, const char*> kSkipped[] = {
      {"hopper_webp.tif", "TIFF compression 50001"},
      {"hopper_lzma.tif", "TIFF compression 34925"},
  };
  for (const auto& [name, reason] : kSkipped) {
    test::TLoaded l = Load(PillowDir() / name);
    EXPECT_FALSE(l.ok) << name;
    EXPECT_EQ(l.error().rfind(reason, 0), 0u) << name << ": " << l.error();
  }
}

// The mean difference per sample between the loaded image and the PNG picture (-1: other size).
double MeanDifference(test::TLoaded& l, const fs::path& png) {
  const TPngRGBA ref = DecodePngRGBA(png.string());
  if (ref.width != l.bmp().Width() || ref.height != l.bmp().Height()) return -1;
  double sum = 0;
  for (int y = 0; y < l.bmp().Height(); ++y)
    for (int x = 0; x < l.bmp().Width(); ++x) {
      const uint8_t* e = ref.At(x, y);
      const TRGB c = l.bmp().Pixels(x, y);
      sum += std::abs(c.r - e[0]) + std::abs(c.g - e[1]) + std::abs(c.b - e[2]);
    }
  return sum / (3.0 * l.bmp().Width() * l.bmp().Height());
}

// JPEG in TIFF against the PNG pictures (decoded by another JPEG decoder, hence not exact): new-
// style strips with JPEGTables, old-style JPEG; the YCbCr and CMYK layouts in strips and tiles
// agree with each other (closely: the blocks meet at other places, so upsampling differs there).
TEST(TiffConformance, JpegPicturesMatchTheirReference) {
  SKIP_WITHOUT_CORPUS();
  const std::pair<const char*, const char*> kReference[] = {
      {"hopper_jpg.tif", "hopper.png"},
      {"old-style-jpeg-compression.tif", "old-style-jpeg-compression.png"},
  };
  for (const auto& [name, png] : kReference) {
    test::TLoaded l = Load(PillowDir() / name);
    ASSERT_TRUE(l.ok) << name << ": " << l.error();
    const double d = MeanDifference(l, PillowDir() / png);
    EXPECT_GE(d, 0) << name;
    EXPECT_LT(d, 3.0) << name;
  }
  const std::pair<const char*, const char*> kTwins[] = {
      {"tiff_strip_ycbcr_jpeg_1x1_sampling.tif", "tiff_tiled_ycbcr_jpeg_1x1_sampling.tif"},
      {"tiff_strip_ycbcr_jpeg_2x2_sampling.tif", "tiff_tiled_ycbcr_jpeg_2x2_sampling.tif"},
      {"tiff_strip_cmyk_jpeg.tif", "tiff_tiled_cmyk_jpeg.tif"},
  };
  for (const auto& [name, twin] : kTwins) {
    test::TLoaded a = Load(PillowDir() / name), b = Load(PillowDir() / twin);
    ASSERT_TRUE(a.ok && b.ok) << name << ": " << a.error() << " / " << b.error();
    ASSERT_EQ(a.bmp().Width(), b.bmp().Width()) << name;
    ASSERT_EQ(a.bmp().Height(), b.bmp().Height()) << name;
    double sum = 0;
    for (int y = 0; y < a.bmp().Height(); ++y)
      for (int x = 0; x < a.bmp().Width(); ++x) {
        const TRGB p = a.bmp().Pixels(x, y), q = b.bmp().Pixels(x, y);
        sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
      }
    EXPECT_LT(sum / (3.0 * a.bmp().Width() * a.bmp().Height()), 1.0) << name;
  }
}

// The compressed pictures equal their reference PNG or their uncompressed twin in every pixel.
TEST(TiffConformance, CompressedPicturesEqualTheirReference) {
  SKIP_WITHOUT_CORPUS();
  const std::pair<const char*, const char*> kReference[] = {
      {"hopper_lzw.tif", "hopper.png"},                      // LZW
      {"tiff_adobe_deflate.tif", "tiff_adobe_deflate.png"},  // Deflate 8, predictor
      {"g4-fillorder-test.tif", "g4-fillorder-test.png"},    // Group 4, fill order 2
      {"hopper_g4_500.tif", "hopper_bw_500.png"},            // Group 4
  };
  for (const auto& [name, png] : kReference) {
    test::TLoaded l = Load(PillowDir() / name);
    ASSERT_TRUE(l.ok) << name << ": " << l.error();
    EXPECT_EQ(Differences(l, PillowDir() / png), 0) << name;
  }
  const std::pair<const char*, const char*> kTwins[] = {
      {"tiff_strip_planar_lzw.tiff", "tiff_strip_raw.tif"},  {"tiff_tiled_planar_lzw.tiff", "tiff_strip_raw.tif"},
      {"16bit.deflate.tif", "16bit.cropped.tif"},            {"16bit.MM.deflate.tif", "16bit.MM.cropped.tif"},
      {"tiff_strip_planar_16bit_RGB.tiff", "tiff_16bit_RGB.tiff"},
      {"tiff_tiled_planar_16bit_RGB.tiff", "tiff_16bit_RGB.tiff"},
  };
  for (const auto& [name, twin] : kTwins) {
    test::TLoaded a = Load(PillowDir() / name), b = Load(PillowDir() / twin);
    ASSERT_TRUE(a.ok && b.ok) << name << ": " << a.error() << " / " << b.error();
    EXPECT_TRUE(Same(a, b)) << name;
  }
}

TEST(TiffConformance, EveryCorpusTiffEndsCleanly) {
  SKIP_WITHOUT_CORPUS();
  int loaded = 0;
  for (const auto& e : fs::recursive_directory_iterator(PillowDir())) {
    const std::string ext = e.path().extension().string();
    if (ext != ".tif" && ext != ".tiff") continue;
    test::TLoaded l = Load(e.path());
    if (l.ok) {
      ++loaded;
      EXPECT_GT(l.bmp().Width(), 0) << e.path();
    } else {
      EXPECT_FALSE(l.error().empty()) << e.path();
    }
  }
  EXPECT_GT(loaded, 30);
}

}  // namespace
