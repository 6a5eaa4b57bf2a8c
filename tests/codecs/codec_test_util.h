#pragma once
// A file loaded from memory through a fresh IO component, kept together with that component so a
// test can look at the bitmap, its alpha channel and the parameters the reader filled.
#include <cstdint>
#include <memory>
#include <vector>

#include "io/vantrix_io.h"

namespace vx::test {

struct TLoaded {
  bool ok = false;
  std::unique_ptr<TVantrixIO> io;
  TVXBitmap& bmp() { return *io->VXBitmap(); }
  TIOParams& params() { return io->Params(); }
  // The alpha value at (x, y), or -1 when the image has no alpha channel.
  int alpha(int x, int y) {
    TVXBitmap* a = bmp().AlphaChannelOpt();
    return a ? a->Pixels_vx8(x, y) : -1;
  }
};

// Loads `file` as `type`, in the reader's native pixel format when asked; `bmpHandleAlpha` is the
// BMP reader's transparency option.
inline TLoaded LoadAs(const std::vector<uint8_t>& file, int32_t type, bool native = false,
                      bool bmpHandleAlpha = false) {
  TLoaded r;
  r.io = std::make_unique<TVantrixIO>();
  r.io->Params().BMP_HandleTransparency = bmpHandleAlpha;
  r.io->SetNativePixelFormat(native);
  r.ok = r.io->LoadFromBuffer(file.data(), int64_t(file.size()), type);
  return r;
}

}  // namespace vx::test
