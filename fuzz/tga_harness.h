#pragma once
// The body of the TGA fuzzer, shared by fuzz_tga.cpp and the test that replays its corpus. One
// input is read by the TGA reader of the reader table, called directly (no load pipeline around
// it, so that an exception leaving it is seen here), in full and header-only, and by the reader
// with alpha ignored. Each read must either fail with the abort flag set and a reason, or succeed
// with a bitmap of the size the parameters record reports, in vx1g or vx24RGB, with an alpha
// channel of the bitmap's size when there is one (none when alpha is ignored). Whether it fails or
// not, the bitmap must not hold more pixels than the input could describe (a repeat packet of two
// bytes gives 128 values, 1024 one-bit pixels). Faults (out-of-bounds access, leaks, undefined
// behaviour) are the sanitizers' to find. VXFuzzTgaCheck returns null when everything held, else
// what failed.
#include <cstddef>
#include <cstdint>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "codecs/tga/tga_reader.h"
#include "fuzz/reader_contract.h"
#include "io/file_formats.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

constexpr int64_t kVXFuzzTgaPixelsPerByte = 1024;
// The longest input the fuzzer tries: headers, colour maps, packets across rows and the footer
// with its extension area fit in a few KB.
constexpr size_t kVXFuzzTgaMaxInput = 4096;

// IgnoreAlpha reads through VXReadTGAStream; otherwise through the reader table's entry.
inline const char* VXFuzzTgaReadCheck(const uint8_t* Data, size_t Size, bool Preview, bool IgnoreAlpha) {
  const TVXReadImageStream tableReader = VXBuiltinReadFunction(fftTGA);
  if (!tableReader) return "no reader for the format";
  const TVXReadImageStream reader =
      IgnoreAlpha ? +[](TVXStream& S, TVXBitmap& B, TIOParams& P, TProgressRec& R, bool Pre) {
        VXReadTGAStream(S, B, P, R, Pre, true);
      } : tableReader;
  TVXFuzzRead r(Data, Size);
  if (const char* broken = r.Run(reader, Preview)) return broken;
  TVXBitmap& b = r.Bitmap;
  if (!b.IsEmpty() && int64_t(b.Width()) * b.Height() > kVXFuzzTgaPixelsPerByte * (int64_t(Size) + 1))
    return "bitmap larger than the input can describe";
  if (Preview || r.Failed) return nullptr;
  if (!r.SizeMatches()) return "bitmap size differs from the parameters";
  if (b.PixelFormat() != vx1g && b.PixelFormat() != vx24RGB) return "pixel format the reader does not produce";
  if (b.HasAlphaChannel()) {
    if (IgnoreAlpha) return "alpha channel although alpha is ignored";
    if (b.AlphaChannelOpt()->Width() != b.Width() || b.AlphaChannelOpt()->Height() != b.Height())
      return "alpha channel size differs from the bitmap";
  }
  return nullptr;
}

inline const char* VXFuzzTgaCheck(const uint8_t* Data, size_t Size) {
  if (const char* f = VXFuzzTgaReadCheck(Data, Size, false, false)) return f;
  if (const char* f = VXFuzzTgaReadCheck(Data, Size, true, false)) return f;
  return VXFuzzTgaReadCheck(Data, Size, false, true);
}

}  // namespace vx
