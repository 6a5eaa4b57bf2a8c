#pragma once
// TVXPlatformBitmap: the device-independent bitmap that stands in for the desktop toolkit's
// bitmap object. Rows are stored bottom-up in one block, each padded to 4 bytes; 1, 8, 24 or
// 32 bits per pixel; 1- and 8-bit images carry a palette. It is what the `vxTBitmap` storage
// location of TVXBitmap wraps, and the exchange format with a GUI host.
#include <cstdint>
#include <vector>

#include "base/object.h"

namespace vx {

enum TVXDibFormat : uint8_t { pfDevice, pf1bit, pf8bit, pf24bit, pf32bit };

struct TVXDibColor {
  uint8_t b = 0, g = 0, r = 0, reserved = 0;
  bool operator==(const TVXDibColor&) const = default;
};

// Anything that can draw itself into a platform bitmap (bitmaps, icons, other graphics).
class TVXPlatformGraphic : public TVXObject {
public:
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  // Draws the whole graphic at (0, 0) of Dest, which is already large enough.
  virtual void DrawTo(class TVXPlatformBitmap& Dest) const = 0;
};

class TVXPlatformBitmap : public TVXPlatformGraphic {
public:
  TVXPlatformBitmap() = default;
  TVXPlatformBitmap(int32_t w, int32_t h, TVXDibFormat f);

  int32_t Width() const override { return fWidth; }
  int32_t Height() const override { return fHeight; }
  TVXDibFormat PixelFormat() const { return fFormat; }
  int BitsPerPixel() const;
  int64_t RowBytes() const;

  // Size changes keep the pixels that stay inside; new pixels are black (index 0).
  void SetWidth(int32_t w) { SetSize(w, fHeight); }
  void SetHeight(int32_t h) { SetSize(fWidth, h); }
  void SetSize(int32_t w, int32_t h);
  // Format changes convert the pixels: to 1 bit by threshold at mid grey, to 8 bits as grey
  // with a grey palette, to 24/32 bits through each pixel's colour. pfDevice is stored as
  // 32 bits, the format of the display.
  void SetPixelFormat(TVXDibFormat f);

  // Row 0 is the top row; the block itself is bottom-up.
  uint8_t* ScanLine(int32_t row);
  const uint8_t* ScanLine(int32_t row) const;

  // Palette: 2 entries for 1 bit, 256 for 8 bits, none otherwise.
  const std::vector<TVXDibColor>& Palette() const { return fPalette; }
  void SetPalette(const std::vector<TVXDibColor>& p);
  void SetPaletteEntry(int i, TVXDibColor c);

  // Colour of one pixel (row 0 = top), whatever the format; out-of-range reads give black.
  TVXDibColor PixelColor(int32_t x, int32_t y) const;

  // Converts into Dest's format. A 1/8-bit Dest that this bitmap covers takes this bitmap's
  // (converted) palette; one only partly covered keeps its palette and gets the nearest entries.
  void DrawTo(TVXPlatformBitmap& Dest) const override;
  void Assign(const TVXPlatformBitmap& Source);

private:
  static int Bits(TVXDibFormat f);
  static int64_t RowBytesFor(int32_t w, TVXDibFormat f);
  void Reallocate(int32_t w, int32_t h, TVXDibFormat f, bool keepPixels);

  int32_t fWidth = 0, fHeight = 0;
  TVXDibFormat fFormat = pfDevice;
  std::vector<uint8_t> fBits;
  std::vector<TVXDibColor> fPalette;
};

}  // namespace vx
