// Hostile files of each format the platform codec service reads, made by hand for every size,
// count and length the formats declare: each either loads or fails with its reason, and its load
// costs no more memory than the budget, measured as the peak memory of a child process that
// loads it alone. A file refused before its library decodes anything costs next to nothing. The
// same files are seeds of the fuzzers (fuzz/corpus/<format>/, named as the cases).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/platform/codecs/hostile_load.h"
#include "tests/platform/codecs/platform_codec_util.h"
#include "tests/platform/codecs/webp_builder.h"

using namespace vx;
using namespace vx::test;

namespace {

// The load memory budget (the default setting), and what a load refused before its library
// decodes may cost (the process's own bookkeeping of a load).
constexpr int64_t kBudgetMB = 1024;
constexpr int64_t kRefusedMB = 16;

struct THostileCase {
  const char* Name;           // the seed's name in the format's corpus
  std::vector<uint8_t> File;
  const char* Reason;         // the start of the reason; null: the file loads
  int64_t MaxPeakMB = kRefusedMB;
  int Index = 0;              // the picture asked for
};

class PlatformCodecHostileFiles : public PlatformCodecTest {
protected:
  void Run(const std::vector<THostileCase>& Cases) {
    for (const THostileCase& c : Cases) {
      SCOPED_TRACE(testing::Message() << c.Name << " (" << c.File.size() << " bytes)");
      const THostileLoad l = LoadHostile(c.File, fftUnknown, c.Index);
      ASSERT_EQ(l.Failure, "");
      ASSERT_EQ(VXGlobalSettings().MaxLoadMemory(), kBudgetMB << 20);
      if (c.Reason) {
        EXPECT_FALSE(l.Ok);
        EXPECT_EQ(l.Error.rfind(c.Reason, 0), 0u) << l.Error;
      } else {
        EXPECT_TRUE(l.Ok) << l.Error;
      }
      EXPECT_LE(l.PeakMB, c.MaxPeakMB);
      EXPECT_LE(l.AddressMB, kBudgetMB);
    }
  }
};

// ---- WebP ----------------------------------------------------------------------------------------

std::vector<THostileCase> WebPCases() {
  const TWebPBytes still1 = WebPChunk("VP8L", VP8LFlat(1, 1));
  return {
      // A still's own size: a flat lossless picture costs no bit per pixel.
      {"hostile_vp8l_16384x16384.webp", WebPFile({WebPChunk("VP8L", VP8LFlat(16384, 16384))}),
       "the file holds 34 bytes of image data; a 16384 x 16384 image needs at least 98304"},
      {"hostile_vp8l_flat_2000x2000.webp", WebPFile({WebPChunk("VP8L", VP8LFlat(2000, 2000))}), nullptr, 64},
      {"hostile_vp8_16383x16383.webp", WebPFile({WebPChunk("VP8 ", VP8KeyFrame(16383, 16383))}),
       "the file holds 46 bytes of image data; a 16383 x 16383 image needs at least 98293"},
      {"hostile_vp8_2000x2000.webp", WebPFile({WebPChunk("VP8 ", VP8KeyFrame(2000, 2000))}),
       "libwebp could not decode the image: ", 64},
      // The extended format's canvas, against the picture and against the data.
      {"hostile_vp8x_canvas_16384.webp", WebPFile({VP8XChunk(0, 16384, 16384), still1}),
       "libwebp could not decode the image: bitstream error"},
      {"hostile_anim_canvas_16384.webp", WebPAnimation(16384, 16384, 1),
       "the file holds 90 bytes of image data; a 16384 x 16384 image needs at least 131072"},
      {"hostile_anim_canvas_8000.webp", WebPAnimation(8000, 8000, 1),
       "the file holds 90 bytes of image data; a 8000 x 8000 image needs at least 31250"},
      // Frames: their rectangles against the canvas and their pictures, their number against the
      // canvases composed to reach the one asked for.
      {"hostile_anim_frame_outside.webp",
       WebPFile({VP8XChunk(0x12, 64, 64), ANIMChunk(), ANMFChunk(64, 0, 1, 1, still1)}),
       "libwebp could not read the animation"},
      {"hostile_anim_frame_larger.webp",
       WebPFile({VP8XChunk(0x12, 64, 64), ANIMChunk(), ANMFChunk(0, 0, 16384, 16384, still1)}), nullptr},
      {"hostile_anim_frame_size_mismatch.webp",
       WebPFile({VP8XChunk(0x12, 64, 64), ANIMChunk(), ANMFChunk(0, 0, 2, 2, still1)}), nullptr},
      {"hostile_anim_100_frames_2048.webp", WebPAnimation(2048, 2048, 100),
       "the file holds 4644 bytes of image data; composing 100 frames on a 2048 x 2048 canvas needs at least 25600",
       kRefusedMB, 99},
      {"hostile_anim_100_frames_2048.webp", WebPAnimation(2048, 2048, 100), nullptr, 64, 0},
      // Lengths: of the RIFF container, of a chunk.
      {"hostile_riff_length.webp", WebPFile({still1}, 0xFFFFFFF0), "libwebp could not decode the image: not enough data"},
      {"hostile_chunk_length.webp", WebPFile({WebPChunk("VP8L", VP8LFlat(1, 1), 0x7FFFFFF0)}),
       "libwebp could not decode the image: bitstream error"},
  };
}

TEST_F(PlatformCodecHostileFiles, WebP) { Run(WebPCases()); }

}  // namespace
