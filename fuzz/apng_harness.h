#pragma once
// The body of the animated PNG fuzzer, shared by fuzz_apng.cpp and the test that replays its
// corpus. One input, as given and with every chunk's CRC recomputed (png_harness.h), is read
// header-only for its frame count, then frame by frame, each frame composed from the start of
// the animation, up to kVXFuzzApngMaxFrames frames, and one frame past the count. Each read must
// keep the reader contract (reader_contract.h); a composed frame has the size the parameters
// report, 24-bit colour or 1-bit grey, an alpha channel of its size when it has one, and the
// frame count of the header-only read; the frame past the count fails with a reason. Faults
// (out-of-bounds access, leaks) are the sanitizers' to find. VXFuzzApngCheck returns null when
// everything held, else what failed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/png_harness.h"
#include "fuzz/reader_contract.h"
#include "io/file_formats.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

// Frames composed per input: each composes every frame before it, so the work grows with the
// square of this.
constexpr int kVXFuzzApngMaxFrames = 6;
constexpr size_t kVXFuzzApngMaxInput = 4096;

inline const char* VXFuzzApngFrames(const std::vector<uint8_t>& File) {
  const TVXReadImageStream reader = VXBuiltinReadFunction(fftPNG);
  if (!reader) return "no reader for the format";
  int count = 0;
  {
    TVXFuzzRead head(File.data(), File.size());
    if (const char* broken = head.Run(reader, true)) return broken;
    if (head.Failed) return nullptr;
    count = head.Params.ImageCount();
  }
  for (int k = 0; k <= std::min(count, kVXFuzzApngMaxFrames); ++k) {
    TVXFuzzRead r(File.data(), File.size());
    r.Params.SetImageIndex(k);
    if (const char* broken = r.Run(reader, false)) return broken;
    if (k == count) {
      // A still image gives its picture whatever the index; an animation has no such frame.
      if (count > 1 && !r.Failed) return "a frame past the frame count was read";
      break;
    }
    if (r.Failed) continue;
    if (r.Params.ImageCount() != count) return "the frame count differs between reads";
    TVXBitmap& b = r.Bitmap;
    if (!r.SizeMatches()) return "bitmap size differs from the parameters";
    if (b.PixelFormat() != vx24RGB && b.PixelFormat() != vx1g) return "pixel format the reader does not produce";
    if (b.HasAlphaChannel() && (b.AlphaChannelOpt()->Width() != b.Width() || b.AlphaChannelOpt()->Height() != b.Height()))
      return "alpha channel size differs from the bitmap";
  }
  return nullptr;
}

inline const char* VXFuzzApngCheck(const uint8_t* Data, size_t Size) {
  const std::vector<uint8_t> given(Data, Data + Size);
  if (const char* f = VXFuzzApngFrames(given)) return f;
  return VXFuzzApngFrames(VXFuzzPngFixCRCs(Data, Size));
}

}  // namespace vx
