#pragma once
// The PC Paintbrush (PCX) writer (the writer contract of io/writer.h). Version 5 files.
//
// What it writes, by the image:
// - vx1g: 1 bit in 1 plane (a set bit white), the header palette black and white;
// - vx8p: 8 bits in 1 plane and the 256-colour palette after the data (entries past the
//   bitmap's palette black);
// - grey images (vx8g, and vx16g and vx32f converted to it): the same with a grey palette, the
//   header's palette type saying grey;
// - every other format (vx24RGB, vx32RGB, vx48RGB, vxCMYK, vxCIELab) converted to 24-bit colour:
//   8 bits in 3 planes, a line each of red, green and blue.
// An alpha channel cannot be held: an image with transparency is written without it and the
// warning "the PCX format cannot hold an alpha channel: it was left out" is added. PCX_Compression
// ioPCX_RLE codes each plane line with run codes on its own (runs never cross lines);
// ioPCX_UNCOMPRESSED stores the lines as they are (encoding 0, which fewer readers know). Plane
// lines are padded to an even length. DpiX and DpiY go to the header (kept within 0 to 65535).
//
// Failures: an image wider than 65534 pixels (65536 for 1-bit images) or higher than 65536, a
// conversion without memory, a stream that refuses bytes.
#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

void VXWritePCX(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

}  // namespace vx
