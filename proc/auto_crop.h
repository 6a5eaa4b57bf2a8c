#pragma once
// Finding the part of an image that differs from a background colour. A pixel matches when each
// of its red, green and blue (as the converting pixel accessor reads them, in every format)
// differs from the background's by at most Tolerance. Only the rows and columns needed are read:
// the rows from the top and from the bottom up to the first that holds a differing pixel, and in
// the rows between, the pixels from each end up to the bounds found so far.
#include "base/types.h"
#include "bitmap/bitmap.h"

namespace vx {

// The content rectangle, corners inclusive: top row y1 (the first row with a differing pixel),
// x1 the leftmost differing column of rows y1.., x2 the rightmost (at least x1), y2 the last row
// with a differing pixel. When every pixel matches: (0, 0, 0, height - 1) and AllBackground.
struct TVXContent {
  TRect Rect;
  bool AllBackground = false;
};
TVXContent VXFindContent(TVXBitmap& Bitmap, TRGB Background, int Tolerance);

}  // namespace vx
