#pragma once
// The body of the BMP/ICO/CUR fuzzer, shared by fuzz_bmp.cpp and the tests that replay its corpus
// and sweep mutations of the sample files. One input is read by the BMP, ICO and CUR readers of
// the reader table, called directly (no load pipeline around them, so that an exception leaving a
// reader is seen here instead of being turned into a failure), and also read header-only. Each
// read must either fail with the abort flag set and a reason, or succeed with a bitmap whose size
// is the one the parameters record reports and whose transparency (a returned mask, or the
// bitmap's own alpha channel) has the bitmap's size. Whether it fails or not, the bitmap must not
// hold more pixels than the input could describe: a huge size declared by a small file is refused
// before allocating. A header-only read leaves the bitmap empty. Faults (out-of-bounds access,
// leaks, undefined behaviour) are the sanitizers' to find. The checks return null when everything
// held, else what failed.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "bitmap/mask.h"
#include "fuzz/reader_contract.h"
#include "io/file_formats.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

// The most pixels any of these readers may allocate per byte of input (the densest encoding,
// RLE, describes far fewer).
constexpr int64_t kVXFuzzBmpPixelsPerByte = 8192;
// The longest input the fuzzer tries: every structure of these formats (headers, palettes, masks,
// RLE codes, icon directories) fits in a few KB; longer inputs only cost time.
constexpr size_t kVXFuzzBmpMaxInput = 4096;

// One read of Data by the reader of Type. HandleAlpha: BMP_HandleTransparency; Native:
// NativePixelFormat; Index: the icon or cursor image to read.
inline const char* VXFuzzBmpReadCheck(const uint8_t* Data, size_t Size, int32_t Type, bool HandleAlpha, bool Native,
                                      int Index, bool Preview) {
  const TVXReadImageStream reader = VXBuiltinReadFunction(Type);
  if (!reader) return "no reader for the format";
  TVXFuzzRead r(Data, Size);
  r.Params.SetBMP_HandleTransparency(HandleAlpha);
  r.Params.SetNativePixelFormat(Native);
  r.Params.SetICO_ImageIndex(Index);
  r.Params.SetCUR_ImageIndex(Index);
  if (const char* broken = r.Run(reader, Preview)) return broken;
  TVXBitmap& b = r.Bitmap;
  if (!b.IsEmpty() && int64_t(b.Width()) * b.Height() > kVXFuzzBmpPixelsPerByte * int64_t(Size))
    return "bitmap larger than the input can describe";
  if (Preview || r.Failed) return nullptr;
  if (!r.SizeMatches() && r.Params.ICO_Format() != vxifPNG) return "bitmap size differs from the parameters";
  const TVXMask* mask = r.Progress.AlphaMask.get();
  if (mask && (mask->Width() != b.Width() || mask->Height() != b.Height())) return "mask size differs from the bitmap";
  if (b.HasAlphaChannel() &&
      (b.AlphaChannelOpt()->Width() != b.Width() || b.AlphaChannelOpt()->Height() != b.Height()))
    return "alpha channel size differs from the bitmap";
  return nullptr;
}

// Every reader on the input, in full and header-only. Data that begins with "BM" goes from the
// icon and the cursor reader to the same bitmap read, which the icon reader covers.
inline const char* VXFuzzBmpCheckWith(const uint8_t* Data, size_t Size, bool HandleAlpha, bool Native, int Index) {
  const bool bitmap = Size >= 2 && Data[0] == 'B' && Data[1] == 'M';
  for (int32_t type : {fftBMP, fftICO, fftCUR})
    for (bool preview : {false, true})
      if (!(bitmap && type == fftCUR))
      if (const char* f = VXFuzzBmpReadCheck(Data, Size, type, HandleAlpha, Native, Index, preview)) return f;
  return nullptr;
}

// The fuzzer's form: the last byte chooses alpha handling (bit 0), native pixel formats (bit 1)
// and the icon image (bits 2 and 3). (The first bytes are signatures; the last one is pixel data
// the mutations change freely.)
inline const char* VXFuzzBmpCheck(const uint8_t* Data, size_t Size) {
  const uint8_t flags = Size > 0 ? Data[Size - 1] : 0;
  return VXFuzzBmpCheckWith(Data, Size, (flags & 1) != 0, (flags & 2) != 0, (flags >> 2) & 3);
}

}  // namespace vx
