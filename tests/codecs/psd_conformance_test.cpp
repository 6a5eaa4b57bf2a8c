// The PSD reader against the Photoshop samples of the shared corpus: merged images equal to the
// reference decodes kept in tests/data/psd (colour and alpha), the layers of a layered sample,
// and the hostile samples ending with an image or a clean failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "codecs/png_decode.h"
#include "codecs/psd/psd_reader.h"
#include "io/vantrix_io.h"
#include "tests/codecs/psd_test_util.h"
#include "tests/test_files.h"

using namespace vx;
using namespace vxtest;
namespace fs = std::filesystem;

namespace {

using vx::test::PillowDir;
// The whole corpus counts as present or absent by this one sample alone; each test skips when it
// is missing.
bool HaveCorpus() {
  std::error_code ec;
  return fs::exists(PillowDir() / "hopper.psd", ec);
}

// The parameter is a sample's base name: the PSD comes from the corpus directory and its reference
// from TestDataDir()/psd/<name>_merged.png.
class PsdCorpus : public testing::TestWithParam<const char*> {};

TEST_P(PsdCorpus, MergedImageEqualsTheReference) {
  if (!HaveCorpus()) GTEST_SKIP() << "PSD samples not found in " << PillowDir();
  const std::string name = GetParam();
  TVantrixIO io;
  ASSERT_TRUE(io.LoadFromFile((PillowDir() / (name + ".psd")).string(), fftPSD)) << io.LoadError();
  const TPngRGBA want = DecodePngRGBA((fs::path(vx::test::TestDataDir()) / "psd" / (name + "_merged.png")).string());
  TVXBitmap& b = *io.VXBitmap();
  ASSERT_EQ(b.Width(), want.width);
  ASSERT_EQ(b.Height(), want.height);
  // Without an alpha channel every pixel counts as 255, so a reference holding any other alpha
  // value fails the comparison.
  TVXBitmap* alpha = b.AlphaChannelOpt();
  int wrong = 0;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const uint8_t* w = want.At(x, y);
      const TRGB c = b.Pixels(x, y);
      const int a = alpha ? alpha->Pixels_vx8(x, y) : 255;
      // Every differing pixel is counted, but the short-circuit only bumps the count on a
      // mismatch, and only the first three are reported, keeping output short when a whole decode
      // is wrong.
      if ((c.r != w[0] || c.g != w[1] || c.b != w[2] || a != w[3]) && ++wrong <= 3)
        ADD_FAILURE() << name << " at " << x << "," << y;
    }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Samples, PsdCorpus,
                         testing::Values("hopper", "hopper_merged", "negative_layer_count", "rgba"));

TEST(PsdConformance, LayersOfTheLayeredSample) {
  if (!HaveCorpus()) GTEST_SKIP() << "PSD samples not found in " << PillowDir();
  // The layers are read straight from the stream by PsdReadLayers rather than through TVantrixIO;
  // a failed read adds its own test failure.
  TVXFileStream stream((PillowDir() / "hopper.psd").string(), fmOpenRead);
  TIOParams p;
  const TVXPSDLayerList layers = vx::test::PsdReadLayers(stream, p);
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(layers[0].Name, "Background");
  EXPECT_EQ(layers[1].Name, "Background copy");
  for (const TVXPSDLayer& l : layers) {
    EXPECT_EQ(l.Bitmap->Width(), 128);
    EXPECT_EQ(l.Bitmap->Height(), 128);
    EXPECT_EQ(l.PosX, 0);
  }
  // Both layers cover the whole 128 x 128 canvas at x 0; only the copy carries an alpha channel.
  EXPECT_FALSE(layers[0].Bitmap->HasAlphaChannel());
  EXPECT_TRUE(layers[1].Bitmap->HasAlphaChannel());
}

TEST(PsdConformance, HostileSamplesEndCleanly) {
  if (!HaveCorpus()) GTEST_SKIP() << "PSD samples not found in " << PillowDir();
  int files = 0;
  // Every .psd in the directory, not only the listed samples, is loaded twice, without and with
  // layers: a load must give a nonzero width, a failure a nonempty reason.
  for (const auto& e : fs::directory_iterator(PillowDir())) {
    if (e.path().extension() != ".psd") continue;
    ++files;
    for (bool layers : {false, true}) {
      TVantrixIO io;
      io.Params().SetPSD_LoadLayers(layers);
      const bool ok = io.LoadFromFile(e.path().string(), fftPSD);
      if (ok) {
        EXPECT_GT(io.VXBitmap()->Width(), 0) << e.path();
      } else {
        EXPECT_FALSE(io.LoadError().empty()) << e.path();
      }
    }
  }
  // Keeps an empty directory from letting the loop pass with nothing checked.
  EXPECT_GT(files, 0);
}

}  // namespace
