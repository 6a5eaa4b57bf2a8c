#pragma once
// What the adapters of the platform codec service share: the parameters every adapter records,
// the reduced-resolution request, the bitmap allocation behind the size check, and the stores of
// a library's interleaved rows (grey, grey and alpha, RGB, RGBA; 8 or 16 bits) into the bitmap
// and its alpha channel.
#include <cstdint>

#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/reader.h"
#include "platform/codecs/platform_codecs.h"

namespace vx {

// Width, Height, BitsPerSample, SamplesPerPixel (colour samples, alpha excluded), and the name,
// author and version of the adapter's library.
void VXCodecSetParams(const TVXPlatformCodec& Codec, TIOParams& IOParams, int64_t Width, int64_t Height,
                      int BitsPerSample, int SamplesPerPixel);

// The reduced-resolution decode asked for through JPEG_Scale, for an image of ImageWidth x
// ImageHeight: 1 for half size, 2 for a quarter, 3 for an eighth, 0 for full size. With
// ioJPEG_AUTOCALC, Width and Height of the record (read before the adapter sets them) are the
// wanted size: the smallest of an eighth, a quarter and a half that still covers it.
int VXCodecReduceFactor(const TIOParams& IOParams, int64_t ImageWidth, int64_t ImageHeight);

// The pixel format a decoded image goes into: vx24RGB, or with the native pixel format vx8g for
// 8-bit grey, vx16g and vx48RGB for deeper grey and colour.
TVXPixelFormat VXCodecPixelFormat(bool Grey, int BitsPerSample, bool Native);

// Checks the size, then allocates the bitmap and, when Alpha, its alpha channel. False (and the
// load failed) when the size is refused or the memory is missing.
bool VXCodecAllocate(TVXBitmap& Bitmap, int Width, int Height, TVXPixelFormat Format, bool Alpha,
                     TProgressRec& Progress);

// Makes the memory of the bitmap's rows writable in one call, before a store of the whole image:
// one system call instead of a page fault per page, where the pages are new, or shared with a
// child process forked while they were in place (each then becomes this process's own again).
// Only for contiguous memory storage; nothing happens otherwise or where the system cannot.
void VXCodecPrefaultRows(TVXBitmap& Bitmap);

// Stores Count pixels (the rest of the row when negative) of row Y from column X on from Src: Channels interleaved components per pixel in the library's order (grey;
// grey, alpha; R, G, B; R, G, B, A). The 16-bit form takes values of Bits significant bits and
// brings them to the bitmap's depth. The alpha component goes into the alpha channel.
void VXCodecStoreRow8(TVXBitmap& Bitmap, int Y, const uint8_t* Src, int Channels, int X = 0, int Count = -1);
void VXCodecStoreRow16(TVXBitmap& Bitmap, int Y, const uint16_t* Src, int Channels, int Bits, int X = 0,
                       int Count = -1);

}  // namespace vx
