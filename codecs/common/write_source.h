#pragma once
// The writers' view of an image: the bitmap itself when it is in the pixel format a writer
// encodes, else a converted copy (the caller's bitmap is never changed by a save).
#include <cstdint>
#include <memory>

#include "bitmap/bitmap.h"

namespace vx {

// Bitmap, or a copy of it in pixel format Target held in Holder, with its alpha channel when
// KeepAlpha; null when the copy cannot be made (no memory).
inline TVXBitmap* VXSourceAs(TVXBitmap& Bitmap, TVXPixelFormat Target, std::unique_ptr<TVXBitmap>& Holder,
                             bool KeepAlpha = true) {
  if (Bitmap.PixelFormat() == Target) return &Bitmap;
  Holder = std::make_unique<TVXBitmap>();
  Holder->SetLocation(vxMemory);
  Holder->AssignEx(&Bitmap, false);
  if (!KeepAlpha) Holder->FreeAlphaChannel();
  Holder->SetPixelFormat(Target);
  if (Holder->PixelFormat() != Target || Holder->Width() != Bitmap.Width() || Holder->Height() != Bitmap.Height())
    return nullptr;
  return Holder.get();
}

// The same in 24-bit colour, without the alpha channel.
inline TVXBitmap* VXRGB24Source(TVXBitmap& Bitmap, std::unique_ptr<TVXBitmap>& Holder) {
  return VXSourceAs(Bitmap, vx24RGB, Holder, false);
}

// The palette entries a vx8p image's indexes need: its PaletteUsed (at least 1, at most 256), or
// more when a pixel uses a higher index, so that a written palette covers every pixel.
inline int VXPaletteEntriesNeeded(TVXBitmap& Bitmap) {
  int top = 0;
  for (int y = 0; y < Bitmap.Height() && top < 255; ++y) {
    const auto* row = static_cast<const uint8_t*>(Bitmap.ScanLine(y));
    if (!row) continue;
    for (int x = 0; x < Bitmap.Width(); ++x) top = row[x] > top ? row[x] : top;
  }
  const int used = Bitmap.PaletteUsed() < 1 ? 1 : Bitmap.PaletteUsed() > 256 ? 256 : Bitmap.PaletteUsed();
  return used > top + 1 ? used : top + 1;
}

// The kinds of image the palette-era formats (BMP, PCX, TGA) store, and the pixel format each is
// written from: 1-bit as 1-bit, a palette as a palette, the grey formats (8 and 16-bit grey, float)
// as 8-bit grey, every other format as 24-bit colour.
enum class TVXStoredKind { Mono, Index, Grey, RGB };

constexpr TVXStoredKind VXStoredKind(TVXPixelFormat pf) {
  return pf == vx1g                                ? TVXStoredKind::Mono
         : pf == vx8p                              ? TVXStoredKind::Index
         : pf == vx8g || pf == vx16g || pf == vx32f ? TVXStoredKind::Grey
                                                   : TVXStoredKind::RGB;
}

constexpr TVXPixelFormat VXStoredFormat(TVXStoredKind Kind) {
  return Kind == TVXStoredKind::Mono ? vx1g : Kind == TVXStoredKind::Index ? vx8p : Kind == TVXStoredKind::Grey ? vx8g : vx24RGB;
}

// Pixels per metre of a resolution in dots per inch (0 when not positive).
inline uint32_t VXDpiToPixelsPerMetre(int Dpi) { return Dpi > 0 ? uint32_t(Dpi * 10000 / 254.0 + 0.5) : 0; }

// True when the image's alpha channel holds something other than full opacity, so that a writer
// that can keep it should (an all-opaque channel is only the default the bitmap made).
inline bool VXHasTransparency(TVXBitmap& Bitmap) {
  TVXBitmap* a = Bitmap.AlphaChannelOpt();
  if (!a || a->IsEmpty()) return false;
  for (int y = 0; y < a->Height(); ++y) {
    const auto* row = static_cast<const uint8_t*>(a->ScanLine(y));
    for (int x = 0; x < a->Width(); ++x)
      if (row[x] != 255) return true;
  }
  return false;
}

}  // namespace vx
