#pragma once
// The pixel conversions between the formats, as used by TVXBitmap::CopyAndConvertFormat: which
// pairs go through vx24RGB, and the row-by-row conversion of every other pair.
#include <cstdint>

#include "bitmap/pixel_formats.h"

namespace vx {

class TVXBitmap;

// The ordered-dither matrix, looked up as kVXOrderedDither[(x mod 8) x 8 + (y mod 8)] with x the
// column and y the row.
extern const uint8_t kVXOrderedDither[64];

// Whether converting From to To first converts the source to vx24RGB (in place) and then runs
// the conversion from there. Method is the target's DefaultDitherMethod (it matters for vx48RGB
// to vx1g).
bool VXConvertsVia24(TVXPixelFormat From, TVXPixelFormat To, TVXDitherMethod Method);

// Converts every pixel of Src into Dst: both allocated at the same size, neither vxnull, and not a
// pair that goes via vx24RGB. Src and Dst are read and written one row at a time (one ScanLine
// per row of each), so both may live in temporary files. Dst's palette is set for vx8p targets;
// for vx8g and vx16g sources to vx24RGB, Dst's BlackValue/WhiteValue stretch is applied and reset.
void VXConvertPixels(TVXBitmap& Src, TVXBitmap& Dst);

// One row of grey bytes to BGR triples (each grey value repeated three times), vectorised where
// the processor allows; Rgb holds 3 x Pixels bytes and does not overlap Grey. Readers that store
// grey samples in vx24RGB bitmaps use it too.
void VXGreyRowToRGB24(const uint8_t* Grey, uint8_t* Rgb, int64_t Pixels);
// One row of BGR triples to grey bytes (R x wr + G x wg + B x wb) div 100, clamped to 0..255,
// vectorised where the processor allows and the weights cannot leave 0..255.
void VXRGB24ToGreyRow(const uint8_t* Rgb, uint8_t* Grey, int Pixels, int wr, int wg, int wb);

// The mean colour of a bitmap as the threshold conversion uses it: per row each component's sum
// div the width, those row means summed div the height (colours as RowColors reads them, vx32RGB
// from its first three bytes). Black for an empty bitmap.
TRGB VXMeanColor(TVXBitmap& Src);

// Conversion to vx1g by Dst's DefaultDitherMethod (ordered dither, mean-colour threshold, or
// error diffusion); sources vx1g, vx8p, vx8g, vx16g, vx24RGB, vx32f, vx48RGB.
void VXConvertToBilevel(TVXBitmap& Src, TVXBitmap& Dst);

}  // namespace vx
