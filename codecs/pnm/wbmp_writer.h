#pragma once
// The writer of wireless bitmaps (WBMP type 0): the header's four multi-byte integers (type 0,
// fixed header 0, width, height: seven bits a byte, most significant first, bit 7 set while
// another byte follows) and rows of ceil(width / 8) bytes, the leftmost pixel in the most
// significant bit, a set bit white as in vx1g, the bits past the last pixel 0.
//
// The format holds black and white only: any other pixel format is converted to 1 bit by the
// bitmap's own conversion (its DefaultDitherMethod) with a warning, and an alpha channel that holds
// transparency is left out with a warning. A stream that refuses bytes fails the save; progress is
// reported per row.
#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

// Writes Bitmap at the stream's position. Registry-shaped.
void VXWriteWBMP(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

}  // namespace vx
