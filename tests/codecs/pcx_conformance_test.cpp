// The PCX and DCX readers against the samples of the shared corpus: hopper.dcx against hopper.ppm,
// the planar and offset samples, and the broken ones failing with their reason; and every
// prefix of small PCX and DCX files ending cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/vantrix_io.h"
#include "tests/codecs/codec_test_util.h"
#include "tests/test_files.h"

using namespace vx;
namespace fs = std::filesystem;

namespace {

using vx::test::PillowDir;

bool HaveCorpus() {
  std::error_code ec;
  return fs::exists(PillowDir() / "hopper.dcx", ec);
}

}  // namespace

// hopper.dcx holds the picture of hopper.ppm (an earlier state of hopper.png, whose pixels differ
// slightly), read here by the PPM reader.
TEST(CodecPcxConformance, HopperPageEqualsItsPicture) {
  if (!HaveCorpus()) GTEST_SKIP() << "PCX samples not found in " << PillowDir();
  test::TFileLoad want((PillowDir() / "hopper.ppm").string());
  ASSERT_TRUE(want.ok) << want.error;
  test::TFileLoad f((PillowDir() / "hopper.dcx").string());
  ASSERT_TRUE(f.ok) << f.error;
  EXPECT_EQ(f.io.Params().FileType(), fftDCX);
  EXPECT_EQ(f.io.Params().ImageCount(), 1);
  TVXBitmap& b = *f.io.VXBitmap();
  TVXBitmap& w = *want.io.VXBitmap();
  ASSERT_EQ(b.Width(), w.Width());
  ASSERT_EQ(b.Height(), w.Height());
  int wrong = 0;
  for (int y = 0; y < b.Height() && wrong < 5; ++y)
    for (int x = 0; x < b.Width() && wrong < 5; ++x)
      if (b.Pixels(x, y) != w.Pixels(x, y)) {
        ++wrong;
        ADD_FAILURE() << "at " << x << "," << y;
      }
}

TEST(CodecPcxConformance, SamplesLoadWithTheirLayout) {
  if (!HaveCorpus()) GTEST_SKIP() << "PCX samples not found in " << PillowDir();
  {
    // One pixel in four 1-bit planes of two bytes each: planes 0 and 1 set, index 3, red.
    test::TFileLoad f((PillowDir() / "p_4_planes.pcx").string());
    ASSERT_TRUE(f.ok) << f.error;
    const TRGB c = f.io.VXBitmap()->Pixels(0, 0);
    EXPECT_EQ(c, (TRGB{0, 0, 255}));
  }
  {
    // Bounds that start at 1,1; a 1-bit picture.
    test::TFileLoad f((PillowDir() / "pil184.pcx").string());
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_EQ(f.io.VXBitmap()->Width(), 447);
    EXPECT_EQ(f.io.VXBitmap()->Height(), 144);
    EXPECT_EQ(f.io.VXBitmap()->PixelFormat(), vx1g);
  }
  {
    // Plane lines of an odd length (371 bytes).
    test::TFileLoad f((PillowDir() / "odd_stride.pcx").string());
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_EQ(f.io.VXBitmap()->Width(), 371);
    EXPECT_EQ(f.io.VXBitmap()->Height(), 150);
    EXPECT_EQ(f.io.Params().ColorMapCount(), 256);
  }
}

TEST(CodecPcxConformance, HostileSamplesFailWithTheirReason) {
  if (!HaveCorpus()) GTEST_SKIP() << "PCX samples not found in " << PillowDir();
  struct Case {
    const char* file;
    const char* reason;
  } cases[] = {
      // 88 pixels of 8 bits in lines of 12 bytes.
      {"01r_00.pcx", "PCX plane lines of 12 bytes are too short for a width of 88 pixels"},
      {"ossfuzz-4836216264589312.pcx", "unsupported PCX encoding 32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    test::TFileLoad f((PillowDir() / c.file).string());
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.error, c.reason);
  }
}

// Every prefix of a small file: the whole file loads, every shorter one fails with a reason (a
// 24-bit PCX and a DCX of three pages from the fuzzer's seeds).
TEST(CodecPcxConformance, EveryPrefixEndsCleanly) {
  struct Case {
    const char* seed;
    int32_t type;
  } cases[] = {{"rgb_rle.pcx", fftPCX}, {"rgb_plain.pcx", fftPCX}, {"three_pages.dcx", fftDCX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    const std::vector<uint8_t> file = test::ReadFileBytes(test::FuzzCorpusDir("pcx") / c.seed);
    ASSERT_FALSE(file.empty());
    for (size_t n = 0; n <= file.size(); ++n) {
      const std::vector<uint8_t> prefix(file.begin(), file.begin() + std::ptrdiff_t(n));
      test::TLoaded l = test::LoadAs(prefix, c.type);
      if (n == file.size()) {
        EXPECT_TRUE(l.ok) << l.error();
      } else if (c.type == fftPCX) {
        EXPECT_FALSE(l.ok) << n;
        EXPECT_FALSE(l.error().empty()) << n;
      } else if (!l.ok) {
        // A DCX prefix still holding its first page whole loads that page.
        EXPECT_FALSE(l.error().empty()) << n;
      }
    }
  }
}
