#pragma once
// The reader of the portable bitmap, greymap and pixmap formats (magic numbers "P1" to "P6":
// plain and binary PBM, PGM and PPM). It fills the common fields of the parameters record and
// PXM_Comments (the text of every header comment, its bytes as stored) and PXM_Plain (the file has
// a text raster: "P1" to "P3").
//
// Pixel formats: bilevel files become vx1g (set bit = white); grey and colour files vx24RGB,
// except 16-bit binary files in native mode: vx16g (grey) and vx48RGB (colour). Grey and plain
// colour samples are scaled from the file's maximum value to the target's range (a sample above
// the maximum counts as the maximum); binary colour samples are taken as stored, 16-bit ones by
// their high byte when reduced to 8 bits.
//
// Bad data (no or an unknown magic number, a missing or invalid size or maximum value, an image
// too large, a raster shorter than the image) fails the load through VXAbort with a reason. The
// declared size is checked against the data the stream still holds before anything is allocated.
#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

// Reads the image at the stream's position (its magic number). With Preview only IOParams is
// filled and Bitmap is left untouched. Registry-shaped.
void VXReadPXM(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview);

}  // namespace vx
