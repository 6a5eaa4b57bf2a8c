#pragma once
// Reducing a vx24RGB image to a number of colours: in place (each pixel takes the colour of the
// palette entry the quantiser gives it; up to VXMaxQuantizeColors colours), or by error diffusion
// into a vx8p image (up to 256 colours).
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/progress.h"

namespace vx {

// Builds the palette of NumColors (clamped to 1 .. VXMaxQuantizeColors) colours for Bitmap and
// replaces every pixel by its entry's colour. Palette receives the entries built; returns their
// number (only the colours found for an image of at most NumColors colours). Progress
// Trunc((r + 1) x (100 / (H + 0.5))) after each row. Nothing for a Bitmap that is not vx24RGB.
int VXReduceColorsInPlace(TVXBitmap& Bitmap, int NumColors, std::vector<TRGB>& Palette,
                          const TVXProgressSink& Progress = {});

// Fills Dst (allocated here as vx8p of Src's size, PaletteUsed NumColors) by error diffusion over
// the palette of NumColors (3 .. 256) colours the quantiser builds for Src: rows left to right,
// each pixel the palette entry nearest by squared distance (the first of equals), the integer
// error of each component spread 7/16 ahead and 3/16, 5/16, 1/16 to the next row (divisions
// truncating, working values clamped to 0 .. 255). A one-row image reads no second row.
// False when Src is not vx24RGB or Dst cannot be allocated.
bool VXDitherToPalette(TVXBitmap& Src, TVXBitmap& Dst, int NumColors);
// The same over the caller's palette (1 .. 256 entries; PaletteUsed its size).
bool VXDitherToPalette(TVXBitmap& Src, TVXBitmap& Dst, const std::vector<TRGB>& Palette);

}  // namespace vx
