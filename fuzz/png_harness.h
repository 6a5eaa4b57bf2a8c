#pragma once
// The body of the PNG fuzzer, shared by fuzz_png.cpp and the test that replays its corpus. One
// input is read by the PNG reader of the reader table three times: as given, and with every
// chunk's CRC recomputed (so that mutations reach past the checksums into the chunk and image
// data) in the converting and in the native pixel mode; the CRC-fixed input is also read
// header-only. The reader is called directly (no load pipeline around it, so that an exception
// leaving it is seen here). Each read must either fail with the abort flag set and a reason, or
// succeed with a bitmap of the size the parameters record reports, in one of the reader's pixel
// formats, with an alpha channel of the bitmap's size when there is one; a header-only read
// leaves the bitmap empty. Faults (out-of-bounds access, leaks, a libpng error escaping) are the
// sanitizers' to find. VXFuzzPngCheck returns null when everything held, else what failed.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "fuzz/reader_contract.h"
#include "io/file_formats.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

// A copy of Data whose chunks, as far as they lie within the data, carry their correct CRC.
inline std::vector<uint8_t> VXFuzzPngFixCRCs(const uint8_t* Data, size_t Size) {
  std::vector<uint8_t> f(Data, Data + Size);
  size_t p = 8;
  while (p + 12 <= f.size()) {
    const uint32_t len = uint32_t(f[p]) << 24 | uint32_t(f[p + 1]) << 16 | uint32_t(f[p + 2]) << 8 | f[p + 3];
    if (len > f.size() - p - 12) break;
    const uLong crc = crc32(0, &f[p + 4], uInt(len + 4));
    for (int i = 0; i < 4; ++i) f[p + 8 + len + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
    p += 12 + size_t(len);
  }
  return f;
}

// The longest input the fuzzer tries: the chunk structures that matter (interlacing with alpha,
// split image data, palettes and transparency, texts) fit in a few KB.
constexpr size_t kVXFuzzPngMaxInput = 4096;

inline const char* VXFuzzPngReadCheck(const std::vector<uint8_t>& File, bool Native, bool Preview) {
  const TVXReadImageStream reader = VXBuiltinReadFunction(fftPNG);
  if (!reader) return "no reader for the format";
  TVXFuzzRead r(File.data(), File.size());
  r.Params.SetNativePixelFormat(Native);
  if (const char* broken = r.Run(reader, Preview)) return broken;
  TVXBitmap& b = r.Bitmap;
  if (Preview || r.Failed) return nullptr;
  if (!r.SizeMatches()) return "bitmap size differs from the parameters";
  const TVXPixelFormat pf = b.PixelFormat();
  if (pf != vx24RGB && pf != vx1g && !(Native && (pf == vx8g || pf == vx16g || pf == vx8p)))
    return "pixel format the reader does not produce";
  if (b.HasAlphaChannel() && (b.AlphaChannelOpt()->Width() != b.Width() || b.AlphaChannelOpt()->Height() != b.Height()))
    return "alpha channel size differs from the bitmap";
  return nullptr;
}

inline const char* VXFuzzPngCheck(const uint8_t* Data, size_t Size) {
  const std::vector<uint8_t> given(Data, Data + Size);
  const std::vector<uint8_t> fixed = VXFuzzPngFixCRCs(Data, Size);
  if (const char* f = VXFuzzPngReadCheck(given, false, false)) return f;
  if (const char* f = VXFuzzPngReadCheck(fixed, false, false)) return f;
  if (const char* f = VXFuzzPngReadCheck(fixed, true, false)) return f;
  return VXFuzzPngReadCheck(fixed, false, true);
}

}  // namespace vx
