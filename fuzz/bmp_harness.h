#pragma once
// The body of the BMP/ICO/CUR fuzzer, shared by fuzz_bmp.cpp and the test that replays its
// corpus. One input is loaded through the IO component as BMP, ICO and CUR (with and without
// alpha handling and native pixel formats, chosen by the first byte), and also read header-only.
// Each load must either fail with the abort flag set, or succeed with a bitmap whose size is the
// one the parameters record reports (before any resolution change) and whose alpha channel, when
// there is one, has the bitmap's size. Faults (out-of-bounds access, leaks) are the sanitizers'
// to find. VXFuzzBmpCheck returns null when everything held, else what failed.
#include <cstddef>
#include <cstdint>

#include "base/exception.h"
#include "io/vantrix_io.h"

namespace vx {

inline const char* VXFuzzBmpCheck(const uint8_t* Data, size_t Size) {
  const uint8_t flags = Size > 0 ? Data[0] : 0;
  for (int32_t type : {fftBMP, fftICO, fftCUR}) {
    TVantrixIO io;
    io.Params().BMP_HandleTransparency = (flags & 1) != 0;
    io.SetNativePixelFormat((flags & 2) != 0);
    bool ok = false;
    try {
      ok = io.LoadFromBuffer(Data, static_cast<int64_t>(Size), type);
    } catch (const EVXException&) {
      continue;  // the icon reader's documented exceptions
    }
    if (ok == io.Aborting()) return "load result disagrees with the abort flag";
    if (ok) {
      TVXBitmap& b = *io.VXBitmap();
      if (b.Width() != io.Params().Width || b.Height() != io.Params().Height)
        if (io.Params().ICO_Format != vxifPNG) return "bitmap size differs from the parameters";
      if (b.HasAlphaChannel() &&
          (b.AlphaChannelOpt()->Width() != b.Width() || b.AlphaChannelOpt()->Height() != b.Height()))
        return "alpha channel size differs from the bitmap";
    }
    TVantrixIO params;
    try {
      params.ParamsFromBuffer(Data, static_cast<int64_t>(Size), type);
    } catch (const EVXException&) {
    }
    if (!params.VXBitmap()->IsEmpty()) return "header-only read touched the bitmap";
  }
  return nullptr;
}

}  // namespace vx
