// The PBM/PGM/PPM reader against the samples of the shared corpus: the same picture in binary and
// plain form, in 8 and 16 bits, and the colour files against hopper.png read by the PNG reader.
// Odd and hostile files must load or fail cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "io/vantrix_io.h"
#include "tests/test_files.h"

using namespace vx;
namespace fs = std::filesystem;

namespace {

using vx::test::PillowDir;

bool HaveCorpus() {
  std::error_code ec;
  return fs::exists(PillowDir() / "hopper_8bit.ppm", ec);
}

struct TFile {
  bool ok = false;
  std::string error;
  TVantrixIO io;
};

// Loads as a user opening the file would: by extension, by content when the extension is unknown.
void Load(TFile& f, const std::string& name, bool native = false) {
  f.io.SetNativePixelFormat(native);
  f.ok = f.io.LoadFromFile((PillowDir() / name).string(), true);
  f.error = f.io.LoadError();
}

// Counts the pixels whose converted colours differ between two loaded images of the same size.
int64_t DifferingPixels(TVXBitmap& a, TVXBitmap& b) {
  int64_t n = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) n += a.Pixels(x, y) == b.Pixels(x, y) ? 0 : 1;
  return n;
}

}  // namespace

TEST(CodecPnmConformance, PlainAndBinaryFormsAgree) {
  if (!HaveCorpus()) GTEST_SKIP() << "PBM/PGM/PPM samples not found in " << PillowDir();
  struct Case {
    const char* plain;
    const char* binary;
    bool native;
    TVXPixelFormat format;
  } cases[] = {
      {"hopper_1bit_plain.pbm", "hopper_1bit.pbm", false, vx1g},
      {"hopper_8bit_plain.pgm", "hopper_8bit.pgm", false, vx24RGB},
      {"hopper_8bit_plain.ppm", "hopper_8bit.ppm", false, vx24RGB},
      {"hopper_16bit_plain.pgm", "hopper_16bit.pgm", false, vx24RGB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.binary);
    TFile plain, binary;
    Load(plain, c.plain, c.native);
    Load(binary, c.binary, c.native);
    ASSERT_TRUE(plain.ok) << plain.error;
    ASSERT_TRUE(binary.ok) << binary.error;
    TVXBitmap& p = *plain.io.VXBitmap();
    TVXBitmap& b = *binary.io.VXBitmap();
    EXPECT_EQ(b.PixelFormat(), c.format);
    EXPECT_EQ(p.PixelFormat(), c.format);
    ASSERT_EQ(p.Width(), 128);
    ASSERT_EQ(p.Height(), 128);
    ASSERT_EQ(b.Width(), p.Width());
    ASSERT_EQ(b.Height(), p.Height());
    EXPECT_EQ(DifferingPixels(p, b), 0);
  }
}

TEST(CodecPnmConformance, SixteenBitGreyNativeKeepsEveryBit) {
  if (!HaveCorpus()) GTEST_SKIP() << "PBM/PGM/PPM samples not found in " << PillowDir();
  TFile native, reduced;
  Load(native, "hopper_16bit.pgm", true);
  Load(reduced, "hopper_16bit.pgm", false);
  ASSERT_TRUE(native.ok) << native.error;
  ASSERT_TRUE(reduced.ok) << reduced.error;
  TVXBitmap& n = *native.io.VXBitmap();
  TVXBitmap& r = *reduced.io.VXBitmap();
  ASSERT_EQ(n.PixelFormat(), vx16g);
  EXPECT_EQ(native.io.Params().BitsPerSample(), 16);
  // With a maximum of 65535 the native samples are the stored ones, and the reduced image is
  // v / 65535 x 255 of them.
  for (int y = 0; y < n.Height(); ++y)
    for (int x = 0; x < n.Width(); ++x) {
      const uint16_t v = n.Pixels_vx16g(x, y);
      ASSERT_EQ(r.Pixels(x, y).r, v * 255 / 65535) << x << ", " << y;
    }
}

TEST(CodecPnmConformance, ColourFilesMatchThePngPicture) {
  if (!HaveCorpus()) GTEST_SKIP() << "PBM/PGM/PPM samples not found in " << PillowDir();
  TFile png;
  Load(png, "hopper.png");
  ASSERT_TRUE(png.ok) << png.error;
  for (const char* name : {"hopper_8bit.ppm", "hopper_8bit_plain.ppm"}) {
    SCOPED_TRACE(name);
    TFile f;
    Load(f, name);
    ASSERT_TRUE(f.ok) << f.error;
    ASSERT_EQ(f.io.VXBitmap()->Width(), png.io.VXBitmap()->Width());
    ASSERT_EQ(f.io.VXBitmap()->Height(), png.io.VXBitmap()->Height());
    EXPECT_EQ(DifferingPixels(*f.io.VXBitmap(), *png.io.VXBitmap()), 0);
  }
}

TEST(CodecPnmConformance, HeaderCommentsOfOtherWriters) {
  // Two files of another rendering of the picture, each with its writer's comment (hopper.pnm
  // has an extension the registry does not know: it is found by content).
  if (!HaveCorpus()) GTEST_SKIP() << "PBM/PGM/PPM samples not found in " << PillowDir();
  struct Case {
    const char* name;
    const char* comment;
  } cases[] = {{"hopper.ppm", "File written by Adobe Photoshop\xA8 4.0"},  // bytes as stored
               {"hopper.pnm", "Created by GIMP version 2.10.8 PNM plug-in"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFile f;
    Load(f, c.name);
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_EQ(f.io.Params().FileType(), fftPXM);
    EXPECT_EQ(f.io.Params().PXM_Comments(), TVXStringList{c.comment});
    EXPECT_EQ(f.io.VXBitmap()->Width(), 128);
  }
}

TEST(CodecPnmConformance, OddAndHostileFilesEndCleanly) {
  if (!HaveCorpus()) GTEST_SKIP() << "PBM/PGM/PPM samples not found in " << PillowDir();
  // negative_size.ppm: a header whose magic runs into its numbers.
  TVantrixIO bad;
  EXPECT_FALSE(bad.LoadFromFile((PillowDir() / "negative_size.ppm").string(), false));
  EXPECT_EQ(bad.LoadError(), "not a PBM/PGM/PPM file: unknown magic number");
  // courB08.pbm holds a PNG picture: loaded by extension it is refused with a reason, found by
  // content it loads as what it is.
  TVantrixIO byName;
  EXPECT_FALSE(byName.LoadFromFile((PillowDir() / "courB08.pbm").string(), false));
  EXPECT_FALSE(byName.LoadError().empty());
  TVantrixIO io;
  EXPECT_TRUE(io.LoadFromFile((PillowDir() / "courB08.pbm").string(), true)) << io.LoadError();
  EXPECT_EQ(io.Params().FileType(), fftPNG);
}
