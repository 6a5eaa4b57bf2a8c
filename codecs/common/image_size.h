#pragma once
// The one check a reader makes before it allocates an image: every declared size passes it first.
#include <cstdint>

#include "io/reader.h"

namespace vx {
class TVXStream;
}

namespace vx {

// True when an image of Width x Height pixels of BytesPerPixel bytes each (0 for packed 1-bit
// pixels) may be allocated: both sides at least 1, at most the global settings' MaxImagePixels
// pixels, a row that fits the bitmap's 32-bit row length, and no more bytes than the load's memory
// budget has left (the check claims nothing: a reader claims what it allocates besides the image
// with VXClaimMemory). Otherwise fails the load through VXAbort with a reason naming the size, and
// answers false.
bool VXCheckImageSize(int64_t Width, int64_t Height, int BytesPerPixel, TProgressRec& Progress);

// ---- can the data describe the image? -----------------------------------------------------------
// The most bytes of decoded samples one byte of coded data can become, per coding. A reader
// refuses a declared image that its data could not fill even at that ratio, before allocating it.
constexpr int64_t kExpandNone = 1;          // stored samples
constexpr int64_t kExpandPackBits = 64;     // a 2-byte run repeats one byte 128 times
constexpr int64_t kExpandZlib = 1032;       // deflate's longest match per bit pair
constexpr int64_t kExpandLZW = 2731;        // a 12-bit code of a full table: 4096 bytes
constexpr int64_t kExpandJPEG = 256;        // an all-zero 8 x 8 block: two 1-bit codes

// The bytes from the stream's position to its end (0 when it cannot tell or is past the end).
int64_t VXBytesLeft(TVXStream& Stream);

// True when DataBytes of coded data, each byte expanding to at most MaxExpansion bytes, can fill
// Width x Height pixels of BitsPerPixel bits (rows packed to whole bytes). Otherwise fails the load
// with a reason ("the file holds 190 bytes of image data; a 12000 x 12000 image needs at least
// 16875") and answers false. A truncated file that passes keeps whatever its reader does with
// a short file (padded rows, a warning).
bool VXCheckDataCanFill(int64_t DataBytes, int64_t MaxExpansion, int64_t Width, int64_t Height, int BitsPerPixel,
                        TProgressRec& Progress);

// The same test without failing the load, for parts of a file that are dropped when too large
// (a layer, a thumbnail).
bool VXImageSizeAcceptable(int64_t Width, int64_t Height, int BytesPerPixel);

}  // namespace vx
