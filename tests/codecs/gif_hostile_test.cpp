// GIF files declaring counts, lengths and sizes far beyond what their bytes hold
// (tests/codecs/gif_builder.h): each fails with its reason or loads, within a small memory
// budget, decoding no more than its data can describe and reading the file once; the same files
// are seeds of the GIF fuzzer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "codecs/common/image_size.h"
#include "codecs/gif/gif_lzw.h"
#include "io/file_formats.h"
#include "tests/codecs/gif_builder.h"
#include "tests/codecs/hostile_test_util.h"

using namespace vx;
using namespace vx::test;

namespace {

// The budget every hostile file must load or fail within. The largest canvas among them is
// 2048 x 2048 (16 MB, with 16 MB more for the image and its transparency); a copy of the whole
// canvas per "restore previous" frame would not fit beside them.
constexpr int64_t kBudget = int64_t(40) << 20;

// The reader's buffer: a file read once costs its size plus at most this.
constexpr int64_t kStreamBuffer = int64_t(64) << 10;

int gDecodes = 0;
int64_t gDecodedPixels = 0;
void CountingDecoder(TVXStream& Stream, int Height, int Width, bool Interlaced, uint8_t* FData) {
  ++gDecodes;
  gDecodedPixels += int64_t(Width) * Height;
  VXGIFLZWDecompress(Stream, Height, Width, Interlaced, FData);
}

}  // namespace

TEST(CodecGifHostile, EachFailsWithItsReasonOrLoadsWithinTheBudget) {
  for (const TGifHostile& c : GifHostileFiles()) {
    SCOPED_TRACE(c.Name);
    TBudgetedRead r(c.File, kBudget);
    r.Params.SetGIF_ImageIndex(c.Frame);
    r.Params.SetGIF_LZWDecompFunc(&CountingDecoder);
    gDecodedPixels = 0;
    const bool ok = r.Run(fftGIF);
    if (c.Reason.empty()) {
      ASSERT_TRUE(ok) << r.Reason();
      EXPECT_EQ(r.Bitmap.Width(), c.Width);
      EXPECT_EQ(r.Bitmap.Height(), c.Height);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(r.Reason(), c.Reason);
    }
    // No frame is decoded beyond what its data can describe, and the file is read once.
    EXPECT_LE(gDecodedPixels, kExpandLZW * int64_t(c.File.size()));
    EXPECT_LE(r.Stream.BytesRead, int64_t(c.File.size()) + kStreamBuffer);
  }
}

// The extensions before a frame: their comments are kept, the rest is skipped in step.
TEST(CodecGifHostile, ExtensionsAreWalkedInStep) {
  for (const TGifHostile& c : GifHostileFiles()) {
    if (c.Name != "extensions") continue;
    TBudgetedRead r(c.File, kBudget);
    ASSERT_TRUE(r.Run(fftGIF)) << r.Reason();
    EXPECT_EQ(r.Params.GIF_Comments(), TVXStringList(300, "c"));
    EXPECT_EQ(r.Params.ImageCount(), 1);
  }
}

// Asking for the last of 20,000 frames decodes each frame once and reads the file once, whether
// composed, alone or only counted.
TEST(CodecGifHostile, TheLastOfManyFramesCostsOneReadOfTheFile) {
  TGifFile f;
  f.Global = GifTestTable(4);
  f.Frames.assign(20000, GifPixelFrame(0, 0));
  const std::vector<uint8_t> bytes = f.Bytes();
  const struct {
    const char* name;
    bool raw, preview;
    int decodes;
  } modes[] = {{"composed", false, false, 20000}, {"alone", true, false, 1}, {"header only", false, true, 0}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.name);
    TBudgetedRead r(bytes, kBudget);
    r.Params.SetGIF_ImageIndex(19999);
    r.Params.SetGIF_RAWLoad(m.raw);
    r.Params.SetGIF_LZWDecompFunc(&CountingDecoder);
    gDecodes = 0;
    ASSERT_TRUE(r.Run(fftGIF, m.preview)) << r.Reason();
    EXPECT_EQ(r.Params.ImageCount(), 20000);
    EXPECT_EQ(gDecodes, m.decodes);
    EXPECT_LE(r.Stream.BytesRead, int64_t(bytes.size()) + kStreamBuffer);
  }
}

TEST(CodecGifHostile, EveryHostileFileIsAFuzzSeed) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (const TGifHostile& c : GifHostileFiles()) files.emplace_back(c.Name, c.File);
  ExpectHostileSeeds("gif", ".gif", files);
}
