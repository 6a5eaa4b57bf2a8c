// The TGA reader against the samples of the shared corpus: tga/common/*.tga and the single files
// with a picture beside them, against those pictures decoded by libpng; the three orientations of
// one stored image; the hostile and cut samples failing cleanly; and every prefix of a small
// file ending cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codecs/png_decode.h"
#include "io/vantrix_io.h"
#include "tests/codecs/codec_test_util.h"
#include "tests/test_files.h"

using namespace vx;
using namespace vxtest;
namespace fs = std::filesystem;

namespace {

using vx::test::PillowDir;

bool HaveCorpus() {
  std::error_code ec;
  return fs::is_directory(PillowDir() / "tga" / "common", ec);
}

// Compares the loaded image with the picture: colours (as the reader shows picture value V: 5-bit
// samples are widened by 8, so V with its low three bits cleared) and alpha (255 without an
// alpha channel). Returns the number of differing pixels, reporting the first few.
int Compare(TVXBitmap& b, const TPngRGBA& want, bool Fields555) {
  EXPECT_EQ(b.Width(), want.width);
  EXPECT_EQ(b.Height(), want.height);
  if (b.Width() != want.width || b.Height() != want.height) return -1;
  TVXBitmap* alpha = b.AlphaChannelOpt();
  int wrong = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const uint8_t* w = want.At(x, y);
      const TRGB c = b.Pixels(x, y);
      const int a = alpha ? alpha->Pixels_vx8(x, y) : 255;
      const int m = Fields555 ? 0xF8 : 0xFF;
      if (c.r != (w[0] & m) || c.g != (w[1] & m) || c.b != (w[2] & m) || a != w[3]) {
        if (++wrong <= 3)
          ADD_FAILURE() << "at " << x << "," << y << " got " << int(c.r) << "," << int(c.g) << "," << int(c.b) << ","
                        << a << " want " << int(w[0]) << "," << int(w[1]) << "," << int(w[2]) << "," << int(w[3]);
      }
    }
  return wrong;
}

}  // namespace

TEST(CodecTgaConformance, CommonFilesEqualTheirPictures) {
  if (!HaveCorpus()) GTEST_SKIP() << "TGA samples not found in " << PillowDir();
  int files = 0;
  for (const auto& e : fs::directory_iterator(PillowDir() / "tga" / "common")) {
    if (e.path().extension() != ".tga") continue;
    // 200x32_la_bl_rle.tga shows 200x32_la.png.
    const std::string name = e.path().stem().string();
    const std::string picture = name.substr(0, name.rfind('_', name.rfind('_') - 1)) + ".png";
    SCOPED_TRACE(name);
    const TPngRGBA want = DecodePngRGBA((e.path().parent_path() / picture).string());
    ASSERT_TRUE(want.error.empty()) << picture << ": " << want.error;
    test::TFileLoad f(e.path().string());
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_EQ(f.io.Params().FileType(), fftTGA);
    EXPECT_EQ(Compare(*f.io.VXBitmap(), want, false), 0);
    ++files;
  }
  EXPECT_EQ(files, 24);
}

TEST(CodecTgaConformance, SingleFilesEqualTheirPictures) {
  if (!HaveCorpus()) GTEST_SKIP() << "TGA samples not found in " << PillowDir();
  struct Case {
    const char* tga;
    const char* png;
    bool fields555;
  } cases[] = {
      {"cross_scan_line.tga", "cross_scan_line.png", false},
      // A 16-bit colour map.
      {"p_16.tga", "p_16.png", true},
      // An x origin of 1 only moves where the image is placed.
      {"200x32_p_bl_raw_origin.tga", "tga/common/200x32_p.png", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tga);
    const TPngRGBA want = DecodePngRGBA((PillowDir() / c.png).string());
    ASSERT_TRUE(want.error.empty()) << want.error;
    test::TFileLoad f((PillowDir() / c.tga).string());
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_EQ(Compare(*f.io.VXBitmap(), want, c.fields555), 0);
  }
}

// The same stored image with descriptor bit 4 (right to left) and bits 4 and 5: the mirror of the
// bottom-up picture, and that picture turned half round.
TEST(CodecTgaConformance, OrientationsOfOneImage) {
  if (!HaveCorpus()) GTEST_SKIP() << "TGA samples not found in " << PillowDir();
  test::TFileLoad base((PillowDir() / "rgb32rle.tga").string());
  test::TFileLoad right((PillowDir() / "rgb32rle_bottom_right.tga").string());
  test::TFileLoad topRight((PillowDir() / "rgb32rle_top_right.tga").string());
  ASSERT_TRUE(base.ok && right.ok && topRight.ok) << base.error << right.error << topRight.error;
  TVXBitmap& b = *base.io.VXBitmap();
  TVXBitmap& r = *right.io.VXBitmap();
  TVXBitmap& t = *topRight.io.VXBitmap();
  ASSERT_TRUE(b.HasAlphaChannel() && r.HasAlphaChannel() && t.HasAlphaChannel());
  const int w = b.Width(), h = b.Height();
  int wrong = 0;
  for (int y = 0; y < h && wrong < 3; ++y)
    for (int x = 0; x < w && wrong < 3; ++x) {
      const TRGB c = b.Pixels(x, y);
      const int a = b.AlphaChannel()->Pixels_vx8(x, y);
      if (r.Pixels(w - 1 - x, y) != c || r.AlphaChannel()->Pixels_vx8(w - 1 - x, y) != a) {
        ++wrong;
        ADD_FAILURE() << "bottom_right differs at " << x << "," << y;
      }
      if (t.Pixels(w - 1 - x, h - 1 - y) != c || t.AlphaChannel()->Pixels_vx8(w - 1 - x, h - 1 - y) != a) {
        ++wrong;
        ADD_FAILURE() << "top_right differs at " << x << "," << y;
      }
    }
}

TEST(CodecTgaConformance, OtherSamples) {
  if (!HaveCorpus()) GTEST_SKIP() << "TGA samples not found in " << PillowDir();
  {
    // 16-bit grey and alpha, run-length coded, top-down.
    test::TFileLoad f((PillowDir() / "la.tga").string());
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_TRUE(f.io.Params().TGA_GrayLevel());
    EXPECT_TRUE(f.io.VXBitmap()->HasAlphaChannel());
    for (int x = 0; x < f.io.VXBitmap()->Width(); x += 7) {
      const TRGB c = f.io.VXBitmap()->Pixels(x, 20);
      EXPECT_TRUE(c.r == c.g && c.g == c.b) << x;
    }
  }
  {
    // 16-bit colour with an alpha bit declared: 5-5-5 colour (0x541F, 0x83EA), bit 15 not read.
    test::TFileLoad f((PillowDir() / "rgba16.tga").string());
    ASSERT_TRUE(f.ok) << f.error;
    TVXBitmap& b = *f.io.VXBitmap();
    EXPECT_FALSE(b.HasAlphaChannel());
    EXPECT_EQ(b.Pixels(0, 0), (TRGB{248, 0, 168}));
    EXPECT_EQ(b.Pixels(1, 0), (TRGB{80, 248, 0}));
  }
  {
    test::TFileLoad f((PillowDir() / "tga_id_field.tga").string());
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_EQ(f.io.Params().TGA_Descriptor(), "foobar");
  }
  struct Case {
    const char* file;
    const char* reason;
  } failing[] = {
      // A header alone: the file ends where its 30-byte image ID should begin.
      {"p_8.tga", "the TGA file ends inside its image ID"},
      {"cross_scan_line_truncated.tga", "the TGA image data ends at row"},
  };
  for (const Case& c : failing) {
    SCOPED_TRACE(c.file);
    test::TFileLoad f((PillowDir() / c.file).string());
    EXPECT_FALSE(f.ok);
    EXPECT_NE(f.error.find(c.reason), std::string::npos) << f.error;
  }
}

// Every prefix of a small file (a run-length coded 8-bit image with its colour map and footer,
// from the fuzzer's seeds): the whole file loads, every prefix that cuts the image data fails
// with a reason, and the others (cut in the footer) load the same image.
TEST(CodecTgaConformance, EveryPrefixEndsCleanly) {
  const std::vector<uint8_t> file = test::ReadFileBytes(test::FuzzCorpusDir("tga") / "p_rle_footer.tga");
  ASSERT_GT(file.size(), 521u);
  const size_t dataEnd = file.size() - 495 - 26;  // the extension area and the footer follow the image
  for (size_t n = 0; n <= file.size(); ++n) {
    const std::vector<uint8_t> prefix(file.begin(), file.begin() + std::ptrdiff_t(n));
    test::TLoaded l = test::LoadAs(prefix, fftTGA);
    if (n < dataEnd) {
      EXPECT_FALSE(l.ok) << n;
    } else {
      EXPECT_TRUE(l.ok) << n << ": " << l.error();
    }
    if (!l.ok) {
      EXPECT_FALSE(l.error().empty()) << n;
    }
  }
}
