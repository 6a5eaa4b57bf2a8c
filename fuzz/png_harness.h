#pragma once
// The body of the PNG fuzzer, shared by fuzz_png.cpp and the test that replays its corpus. One
// input is read by the PNG reader of the reader table three times: as given, and with every
// chunk's CRC recomputed (so that mutations reach past the checksums into the chunk and image
// data) in the converting and in the native pixel mode; the CRC-fixed input is also read
// header-only. The CRC-fixed input is also read both ways the reader decodes a non-interlaced
// image, in one piece and row by row through libpng (the whole-image setting at 0), which must
// agree: both fail with the same reason, or both give the same pixels. The reader is called directly (no load pipeline around it, so that an exception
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
#include "settings/global_settings.h"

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

// The bytes of a row's pixels, the bits of a partial last byte past the image cleared.
inline std::vector<uint8_t> VXFuzzPngRowPixels(TVXBitmap& b, int y) {
  const int64_t bits = int64_t(b.Width()) * b.BitCount();
  const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
  std::vector<uint8_t> v(row, row + (bits + 7) / 8);
  if (bits % 8) v.back() &= uint8_t(0xFF << (8 - bits % 8));
  return v;
}

// The file decoded in one piece where it can be, and row by row: the same outcome.
inline const char* VXFuzzPngBothWays(const std::vector<uint8_t>& File, bool Native) {
  const TVXReadImageStream reader = VXBuiltinReadFunction(fftPNG);
  if (!reader) return "no reader for the format";
  TVXFuzzRead whole(File.data(), File.size()), rows(File.data(), File.size());
  whole.Params.SetNativePixelFormat(Native);
  rows.Params.SetNativePixelFormat(Native);
  if (const char* broken = whole.Run(reader, false)) return broken;
  const int64_t saved = VXGlobalSettings().PNGWholeImageMemory();
  VXGlobalSettings().SetPNGWholeImageMemory(0);
  const char* broken = rows.Run(reader, false);
  VXGlobalSettings().SetPNGWholeImageMemory(saved);
  if (broken) return broken;
  if (whole.Failed != rows.Failed) return "one piece and row by row: one failed, the other did not";
  if (whole.Progress.AbortReason != rows.Progress.AbortReason) return "one piece and row by row: different reasons";
  if (whole.Failed) return nullptr;
  TVXBitmap& a = whole.Bitmap;
  TVXBitmap& b = rows.Bitmap;
  if (a.PixelFormat() != b.PixelFormat() || a.Width() != b.Width() || a.Height() != b.Height())
    return "one piece and row by row: different bitmaps";
  TVXBitmap* aa = a.AlphaChannelOpt();
  TVXBitmap* ab = b.AlphaChannelOpt();
  if ((aa == nullptr) != (ab == nullptr)) return "one piece and row by row: alpha in one only";
  for (int y = 0; y < a.Height(); ++y) {
    if (VXFuzzPngRowPixels(a, y) != VXFuzzPngRowPixels(b, y)) return "one piece and row by row: different pixels";
    if (aa && VXFuzzPngRowPixels(*aa, y) != VXFuzzPngRowPixels(*ab, y)) return "one piece and row by row: different alpha";
  }
  return nullptr;
}

inline const char* VXFuzzPngCheck(const uint8_t* Data, size_t Size) {
  const std::vector<uint8_t> given(Data, Data + Size);
  const std::vector<uint8_t> fixed = VXFuzzPngFixCRCs(Data, Size);
  if (const char* f = VXFuzzPngReadCheck(given, false, false)) return f;
  if (const char* f = VXFuzzPngReadCheck(fixed, false, false)) return f;
  if (const char* f = VXFuzzPngReadCheck(fixed, true, false)) return f;
  if (const char* f = VXFuzzPngBothWays(fixed, false)) return f;
  if (const char* f = VXFuzzPngBothWays(fixed, true)) return f;
  return VXFuzzPngReadCheck(fixed, false, true);
}

}  // namespace vx
