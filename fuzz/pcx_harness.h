#pragma once
// The body of the PCX/DCX fuzzer, shared by fuzz_pcx.cpp and the test that replays its corpus.
// One input is read by the PCX and the DCX reader of the reader table, called directly (no load
// pipeline around them, so that an exception leaving a reader is seen here), in full and
// header-only; the last byte of the input chooses the DCX page. Each read must either fail with
// the abort flag set and a reason, or succeed with a bitmap of the size the parameters record
// reports, in vx1g or vx24RGB; a DCX read reports the page count and an index within it. Whether
// it fails or not, the bitmap must not hold more pixels than the input could describe (a run
// code of two bytes gives at most 63 bytes, 504 one-bit pixels). Faults (out-of-bounds access,
// leaks, undefined behaviour) are the sanitizers' to find. VXFuzzPcxCheck returns null when
// everything held, else what failed.
#include <cstddef>
#include <cstdint>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "fuzz/reader_contract.h"
#include "io/file_formats.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

constexpr int64_t kVXFuzzPcxPixelsPerByte = 256;
// The longest input the fuzzer tries: headers, palettes, page tables and run codes that cross
// lines and planes fit in a few KB.
constexpr size_t kVXFuzzPcxMaxInput = 4096;

inline const char* VXFuzzPcxReadCheck(const uint8_t* Data, size_t Size, int32_t Type, int Index, bool Preview) {
  const TVXReadImageStream reader = VXBuiltinReadFunction(Type);
  if (!reader) return "no reader for the format";
  TVXFuzzRead r(Data, Size);
  r.Params.SetImageIndex(Index);
  if (const char* broken = r.Run(reader, Preview)) return broken;
  TVXBitmap& b = r.Bitmap;
  if (!b.IsEmpty() && int64_t(b.Width()) * b.Height() > kVXFuzzPcxPixelsPerByte * (int64_t(Size) + 1))
    return "bitmap larger than the input can describe";
  if (Preview || r.Failed) return nullptr;
  if (!r.SizeMatches()) return "bitmap size differs from the parameters";
  if (b.PixelFormat() != vx1g && b.PixelFormat() != vx24RGB) return "pixel format the reader does not produce";
  if (Type == fftDCX && (r.Params.DCX_ImageIndex() < 0 || r.Params.DCX_ImageIndex() >= r.Params.ImageCount()))
    return "page index outside the page count";
  return nullptr;
}

inline const char* VXFuzzPcxCheck(const uint8_t* Data, size_t Size) {
  const int index = Size > 0 ? Data[Size - 1] & 3 : 0;
  for (int32_t type : {fftPCX, fftDCX})
    for (bool preview : {false, true})
      if (const char* f = VXFuzzPcxReadCheck(Data, Size, type, index, preview)) return f;
  return nullptr;
}

}  // namespace vx
