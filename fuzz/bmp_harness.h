#pragma once
// The body of the BMP/ICO/CUR fuzzer, shared by fuzz_bmp.cpp and the tests that replay its corpus
// and sweep mutations of the sample files. One input is loaded through the IO component as BMP,
// ICO and CUR, and also read header-only. Each load must either fail with the abort flag set, or
// succeed with a bitmap whose size is the one the parameters record reports (before any
// resolution change) and whose alpha channel, when there is one, has the bitmap's size. Whether
// it fails or not, the bitmap must not hold more pixels than the input could describe: a huge
// size declared by a small file is refused before allocating. Faults (out-of-bounds access,
// leaks) are the sanitizers' to find. The checks return null when everything held, else what
// failed.
#include <cstddef>
#include <cstdint>

#include "base/exception.h"
#include "io/vantrix_io.h"

namespace vx {

// The most pixels any of these readers may allocate per byte of input (the densest encoding,
// RLE, describes far fewer).
constexpr int64_t kVXFuzzBmpPixelsPerByte = 8192;

// HandleAlpha: BMP_HandleTransparency; Native: NativePixelFormat; Index: the icon or cursor
// image to load.
inline const char* VXFuzzBmpCheckWith(const uint8_t* Data, size_t Size, bool HandleAlpha, bool Native,
                                      int Index) {
  for (int32_t type : {fftBMP, fftICO, fftCUR}) {
    TVantrixIO io;
    io.Params().BMP_HandleTransparency = HandleAlpha;
    io.SetNativePixelFormat(Native);
    io.Params().ICO_ImageIndex = Index;
    io.Params().CUR_ImageIndex = Index;
    bool ok = false;
    bool raised = false;
    try {
      ok = io.LoadFromBuffer(Data, static_cast<int64_t>(Size), type);
    } catch (const EVXException&) {
      raised = true;  // the icon reader's documented exceptions
    }
    TVXBitmap& b = *io.VXBitmap();
    if (!b.IsEmpty() && int64_t(b.Width()) * b.Height() > kVXFuzzBmpPixelsPerByte * int64_t(Size))
      return "bitmap larger than the input can describe";
    if (raised) continue;
    if (ok == io.Aborting()) return "load result disagrees with the abort flag";
    if (ok) {
      if (b.Width() != io.Params().Width || b.Height() != io.Params().Height)
        if (io.Params().ICO_Format != vxifPNG) return "bitmap size differs from the parameters";
      if (b.HasAlphaChannel() &&
          (b.AlphaChannelOpt()->Width() != b.Width() || b.AlphaChannelOpt()->Height() != b.Height()))
        return "alpha channel size differs from the bitmap";
    }
    TVantrixIO params;
    params.Params().ICO_ImageIndex = Index;
    params.Params().CUR_ImageIndex = Index;
    try {
      params.ParamsFromBuffer(Data, static_cast<int64_t>(Size), type);
    } catch (const EVXException&) {
    }
    if (!params.VXBitmap()->IsEmpty()) return "header-only read touched the bitmap";
  }
  return nullptr;
}

// The fuzzer's form: the first byte chooses alpha handling (bit 0), native pixel formats (bit 1)
// and the icon image (bits 2 and 3).
inline const char* VXFuzzBmpCheck(const uint8_t* Data, size_t Size) {
  const uint8_t flags = Size > 0 ? Data[0] : 0;
  return VXFuzzBmpCheckWith(Data, Size, (flags & 1) != 0, (flags & 2) != 0, (flags >> 2) & 3);
}

}  // namespace vx
