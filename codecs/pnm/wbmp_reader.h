#pragma once
// The reader of wireless bitmaps (WBMP, type 0: one bit per pixel, uncompressed). The header is
// four multi-byte integers (type, fixed header, width, height), each at most four bytes of seven
// bits, most significant first; the rows follow, a set bit being white as in vx1g. Width and
// height are read at their full value, so images wider or taller than 255 pixels load at their
// real size. Any other type, a fixed header other than 0 (extension headers follow), a zero or too large
// size, or a raster shorter than the image fails the load through VXAbort with a reason.
#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

// Reads the image at the stream's position (its type field). With Preview only IOParams is
// filled and Bitmap is left untouched. Registry-shaped.
void VXReadWBMP(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview);

}  // namespace vx
