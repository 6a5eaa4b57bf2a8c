#pragma once
// The image a writers' round-trip fuzzer saves: its rows and its alpha channel filled from the
// input's bytes, one Take() a byte (a float pixel takes one byte, as value / 255).
#include <cstdint>

#include "bitmap/bitmap.h"

namespace vx {

template <class TTake>
void VXFuzzFillRows(TVXBitmap& Image, TTake&& Take) {
  for (int y = 0; y < Image.Height(); ++y) {
    auto* row = static_cast<uint8_t*>(Image.ScanLine(y));
    if (Image.PixelFormat() == vx32f)
      for (int x = 0; x < Image.Width(); ++x) reinterpret_cast<float*>(row)[x] = float(Take()) / 255.0f;
    else
      for (int64_t i = 0; i < Image.Rowlen(); ++i) row[i] = Take();
  }
}

// An alpha channel of the image's size, marked as holding values of its own.
template <class TTake>
void VXFuzzFillAlpha(TVXBitmap& Image, TTake&& Take) {
  TVXBitmap* a = Image.AlphaChannel();
  for (int y = 0; y < Image.Height(); ++y)
    for (int x = 0; x < Image.Width(); ++x) static_cast<uint8_t*>(a->ScanLine(y))[x] = Take();
  a->SetFull(false);
}

}  // namespace vx
