#pragma once
// The Truevision Targa (TGA) reader: colour-mapped, true-colour and grey images (types 1, 2, 3),
// plain or run-length coded (9, 10, 11), with the TGA 2.0 footer and extension area when present.
// It fills the common fields of the parameters record and the TGA_ group (origin, image ID,
// compression, grey level, and from the extension area author, job name, date, key colour,
// aspect ratio and gamma).
//
// Depth 1 becomes vx1g (the bits as stored); every other depth vx24RGB: 8-bit indexes through
// the colour map (or, without one, a grey ramp), 16-bit 5-5-5 colour, 16-bit grey and alpha
// (types 3 and 11), 24-bit and 32-bit colour. Alpha comes from 32-bit pixels, 32-bit colour-map
// entries and grey and alpha pairs (bit 15 of 16-bit colour is not read); it is written into the
// bitmap's alpha channel, which is dropped when every alpha is 0. Descriptor bit 5 sets rows stored from the top, bit 4 pixels stored right to left.
//
// Bad data fails the read through VXAbort with a reason: an unknown image type or depth, a
// colour-mapped image not of 8 bits, a file that ends inside its header, image ID or colour map,
// image data that cannot hold the declared size, or data that ends before the last row (the rows
// decoded so far are kept). Colour-map entries past the 256 the reader keeps are read and
// dropped; a map of an entry size it does not decode is skipped. Declared sizes pass
// VXCheckImageSize before anything is allocated; the data is read in blocks, never whole.
#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

// Reads the TGA image at the stream's position (its footer is looked for at the stream's end).
// With Preview only IOParams is filled; with IgnoreAlpha no alpha channel is made.
void VXReadTGAStream(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview,
                     bool IgnoreAlpha);

// Registry-shaped: alpha is kept.
void VXReadTGA(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview);

}  // namespace vx
