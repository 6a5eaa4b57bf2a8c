#pragma once
// The bytes one pixel receives when a fill value is written into a format: a grey level for the
// grey formats, a platform colour value (red in the low byte, system colours resolved) for the
// colour formats, the top byte of the value as the fourth byte of vx32RGB. Fill, FillRect and
// the gradient fills all write pixels this way.
#include <cstdint>

#include "base/types.h"
#include "bitmap/pixel_formats.h"

namespace vx {

class TVXBitmap;

struct TVXFillPixel {
  uint8_t Bytes[8] = {};  // the pixel's bytes (vx1g: Bytes[0] is 0xFF for a set bit, else 0)
  bool Full = false;      // the value is the format's maximum
};

TVXFillPixel VXEncodeFillValue(TVXPixelFormat Format, double Value);
// The same for a colour given by its components (colour formats) or grey level (grey formats).
TVXFillPixel VXEncodeFillColor(TVXPixelFormat Format, TColor Color);

// The fill value (for Fill, FillRect, Resize, ResizeBy) that paints Color in Target's format:
// grey formats take the colour's grey level (the global weights) on their own scale (vx1g white
// from grey 128, vx16g times 257, vx32f divided by 255), palette images the nearest used palette
// entry, colour formats the colour; system colours are resolved first. So white is 255, 65535
// or 1.0, and clBtnFace on a grey image is its light grey.
double VXFillValueOfColor(TVXBitmap& Target, TColor Color);

// Writes Count pixels of Pixel into a row from pixel X on (bits for vx1g).
void VXWriteFillPixels(uint8_t* Row, TVXPixelFormat Format, int X, int Count, const TVXFillPixel& Pixel);

}  // namespace vx
