#pragma once
// The writers' view of an image in 24-bit colour: the bitmap itself when it is vx24RGB, else a
// converted copy (the caller's bitmap is never changed).
#include <memory>

#include "bitmap/bitmap.h"

namespace vx {

// Bitmap, or a vx24RGB copy of it held in Holder; null when the copy cannot be made.
inline TVXBitmap* VXRGB24Source(TVXBitmap& Bitmap, std::unique_ptr<TVXBitmap>& Holder) {
  if (Bitmap.PixelFormat() == vx24RGB) return &Bitmap;
  Holder = std::make_unique<TVXBitmap>();
  Holder->SetLocation(vxMemory);
  Holder->AssignEx(&Bitmap, false);
  Holder->FreeAlphaChannel();
  Holder->SetPixelFormat(vx24RGB);
  if (Holder->PixelFormat() != vx24RGB || Holder->Width() != Bitmap.Width() || Holder->Height() != Bitmap.Height())
    return nullptr;
  return Holder.get();
}

// Pixels per metre of a resolution in dots per inch (0 when not positive).
inline uint32_t VXDpiToPixelsPerMetre(int Dpi) { return Dpi > 0 ? uint32_t(Dpi * 10000 / 254.0 + 0.5) : 0; }

}  // namespace vx
