#pragma once
// Conversion of an image into another pixel format by the library's own means: vx1g and vx8p
// through a palette (fixed, built by the quantiser, or the caller's) and a dither; the other
// formats by the bitmap's own format conversion.
#include <cstdint>
#include <vector>

#include "bitmap/bitmap.h"

namespace vx {

enum TVXPaletteType : uint8_t {
  vxptMedianCut, vxptFixedBW, vxptFixedHalftone8, vxptFixedHalftone27, vxptFixedHalftone64, vxptFixedHalftone125,
  vxptFixedWebPalette, vxptFixedHalftone252, vxptFixedHalftone256, vxptFixedGray4, vxptFixedGray16, vxptFixedGray256
};

// Solid: the nearest entry; ordered: a Bayer matrix of that size; spiral: cells ordered outward
// from the cell's centre (dual: from two centres); error diffusion: Floyd-Steinberg.
enum TVXDitherType : uint8_t {
  vxdtSolid, vxdtOrdered4x4, vxdtOrdered8x8, vxdtOrdered16x16, vxdtSpiral4x4, vxdtSpiral8x8, vxdtDualSpiral4x4,
  vxdtDualSpiral8x8, vxdtErrorDiffusion
};

// The entries of a fixed palette (halftones: evenly spaced levels per component, 252 = 6 red x
// 7 green x 6 blue, 256 = 8 x 8 x 4; the web palette 6 levels each); empty for vxptMedianCut.
std::vector<TRGB> VXFixedPalette(TVXPaletteType Type);

// Whether VXConvertPixels converts into PixelFormat.
bool VXConvertsPixelsTo(TVXPixelFormat PixelFormat);

// Makes Dst an image of Src's pixels in PixelFormat. For vx8p the palette is Palette when given
// (1 .. 256 entries) or that of Type (vxptMedianCut: the quantiser's 256 colours); vx1g is
// black and white by Dither. False when the format or palette cannot be used.
bool VXConvertPixels(TVXBitmap& Src, TVXBitmap& Dst, TVXPixelFormat PixelFormat, const std::vector<TRGB>* Palette,
                     TVXPaletteType Type, TVXDitherType Dither);

}  // namespace vx
