#pragma once
// The PC Paintbrush (PCX) reader. A 128-byte header, run-length coded or plain scan lines of one
// or more planes, and a 16-colour palette in the header or a 256-colour palette in the last 768
// bytes of the data. It fills the common fields of the parameters record (sizes, BitsPerSample,
// SamplesPerPixel, DPI, ColorMap) and the PCX_ group (version, compression).
//
// Layouts: 1 bit in 1 plane becomes vx1g (the bits as stored); 8 bits in 1 plane index the
// 256-colour palette; 8 bits in 3 planes are red, green and blue lines; 1, 2 or 4 bits in planes
// that together give at most 4 bits (1 bit in 2, 3 or 4 planes, 2 bits in 1 or 2, 4 bits in 1)
// index the header palette, the first plane giving the lowest bits. These become vx24RGB. Other
// layouts are refused.
//
// A run-length code may run past the end of a plane line; the rest of it continues on the next
// line, of the same row or the next. Bad data fails the read through VXAbort with a reason: a
// header that is not a PCX header (manufacturer, encoding, depth), bounds with the maximum below
// the minimum, a plane line shorter than the width needs, a 256-colour image too short to hold
// its palette, image data that cannot hold the declared size, data that ends before the last row
// (the rows decoded so far are kept). Declared sizes pass VXCheckImageSize before anything is
// allocated; the data is read in blocks, never whole.
#include <cstdint>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

// Reads the PCX image that starts at the stream's position and spans DataSize bytes (the rest
// of the stream for a PCX file, the page for a DCX page; cut to what the stream holds). With
// Preview only IOParams is filled, the palette included.
void VXReadPCXData(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview,
                   int64_t DataSize);

// Registry-shaped: the image spans the rest of the stream.
void VXReadPCX(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview);

}  // namespace vx
