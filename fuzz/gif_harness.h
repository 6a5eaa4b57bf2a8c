#pragma once
// The body of the GIF fuzzer, shared by fuzz_gif.cpp and the test that replays its corpus. One
// input is read by the GIF reader of the reader table four ways: header-only (which also counts
// the frames), frame 0 as loaded (a single frame, or the first of an animation on its canvas),
// the last frame composed over all the frames before it (one pass over the input, however many
// frames it holds), and the last frame alone (GIF_RAWLoad), that last read in the native pixel
// mode. Each read must fail with the abort flag
// and a reason, or give a bitmap of the size the parameters report, in one of the reader's pixel
// formats, with a transparency mask of the bitmap's size when there is one. Memory faults and
// leaks are the sanitizers' to find. VXFuzzGifCheck returns null when everything held.
#include <cstddef>
#include <cstdint>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "fuzz/reader_contract.h"
#include "io/file_formats.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

constexpr size_t kVXFuzzGifMaxInput = 4096;

inline const char* VXFuzzGifRead(const uint8_t* Data, size_t Size, int Index, bool Raw, bool Native, bool Preview,
                                 int* Count) {
  const TVXReadImageStream reader = VXBuiltinReadFunction(fftGIF);
  if (!reader) return "no reader for the format";
  TVXFuzzRead r(Data, Size);
  r.Params.SetGIF_ImageIndex(Index);
  r.Params.SetGIF_RAWLoad(Raw);
  r.Params.SetNativePixelFormat(Native);
  if (const char* broken = r.Run(reader, Preview)) return broken;
  TVXBitmap& b = r.Bitmap;
  if (Count) *Count = r.Params.ImageCount();
  if (Preview || r.Failed) return nullptr;
  if (!r.SizeMatches()) return "bitmap size differs from the parameters";
  const TVXPixelFormat pf = b.PixelFormat();
  if (pf != vx24RGB && pf != vx1g && !(Native && pf == vx8p)) return "pixel format the reader does not produce";
  if (const TVXMask* m = r.Progress.AlphaMask.get(); m && (m->Width() != b.Width() || m->Height() != b.Height()))
    return "mask size differs from the bitmap";
  return nullptr;
}

inline const char* VXFuzzGifCheck(const uint8_t* Data, size_t Size) {
  int count = 0;
  if (const char* f = VXFuzzGifRead(Data, Size, 0, false, false, true, &count)) return f;
  if (const char* f = VXFuzzGifRead(Data, Size, 0, false, false, false, nullptr)) return f;
  if (count < 2) return nullptr;
  if (const char* f = VXFuzzGifRead(Data, Size, count - 1, false, false, false, nullptr)) return f;
  return VXFuzzGifRead(Data, Size, count - 1, true, true, false, nullptr);
}

}  // namespace vx
