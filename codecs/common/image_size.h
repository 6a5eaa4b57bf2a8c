#pragma once
// The one check a reader makes before it allocates an image: every declared size passes it first.
#include <cstdint>

#include "io/reader.h"

namespace vx {

// True when an image of Width x Height pixels of BytesPerPixel bytes each (0 for packed 1-bit
// pixels) may be allocated: both sides at least 1, at most the global settings' MaxImagePixels
// pixels, and a row that fits the bitmap's 32-bit row length. Otherwise fails the load through
// VXAbort with a reason naming the size, and answers false.
bool VXCheckImageSize(int64_t Width, int64_t Height, int BytesPerPixel, TProgressRec& Progress);

// The same test without failing the load, for parts of a file that are dropped when too large
// (a layer, a thumbnail).
bool VXImageSizeAcceptable(int64_t Width, int64_t Height, int BytesPerPixel);

}  // namespace vx
