#pragma once
// The BMP writer (the writer contract of io/writer.h).
//
// What it writes, by the image:
// - vx1g: 1 bit per pixel, a black and white palette;
// - vx8p: 1, 4 or 8 bits per pixel, the fewest that index every palette entry the image needs
//   (VXPaletteEntriesNeeded), the palette as long as that;
// - vx8g, and the other grey formats vx16g and vx32f converted to it: 8 bits per pixel with a
//   grey palette;
// - every other format (vx24RGB, vx32RGB, vx48RGB, vxCMYK, vxCIELab) converted to 24-bit colour;
// - an image whose alpha channel holds transparency (VXHasTransparency), whatever its format: 32
//   bits per pixel (blue, green, red, alpha) with bit-field masks in a version 4 info header, the
//   alpha mask included, so that readers keep the transparency (ours does with
//   BMP_HandleTransparency).
// BMP_Compression ioBMP_RLE codes palette and grey images as RLE4 (at most 16 entries) or RLE8;
// other images (black and white, colour, alpha) are written uncompressed and a warning says so. BMP_Version ioBMP_V4 or ioBMP_V5 asks
// for that info header on every image (the version 5 header is kept for alpha images too);
// otherwise images without alpha get the 40-byte header. DpiX and DpiY are written as pixels per
// metre. Rows are stored bottom-up, each padded to 4 bytes.
//
// Failures: an image whose file would pass 4 GB (the header's sizes are 32-bit), a conversion
// without memory, a stream that refuses bytes.
#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

void VXWriteBMP(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

}  // namespace vx
