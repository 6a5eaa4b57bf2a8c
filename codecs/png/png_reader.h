#pragma once
// The PNG reader, over the system libpng. libpng parses the chunks, checks the CRCs, inflates,
// unfilters, de-interlaces and applies the pixel transformations chosen here; this reader feeds
// it the stream, turns its errors into the abort flag, picks the pixel format and copies rows,
// palette and transparency into the bitmap.
//
// A non-interlaced image whose inflated rows fit the PNGWholeImageMemory setting (and the load's
// budget), in a layout whose conversion is direct (all but 16-bit colour and colour-key
// transparency), is decoded faster in one piece (png_whole_read.h): libpng still reads the chunks
// before the image data and checks those after it, with the same results, reasons and pixels as
// libpng's own decoding; a file whose image data is not whole and clean is read again from its
// start by libpng alone. It fills the common fields of the parameters record,
// its PNG_ group (interlacing, bKGD background, text chunks) and the input colour profile (the
// iCCP chunk's, or the standard sRGB profile for an sRGB chunk; the pixels are not converted).
//
// Pixel formats: 1-bit grey stays packed (vx1g); with NativePixelFormat, 8-bit grey is vx8g,
// 16-bit grey vx16g and 8-bit palette vx8p; everything else becomes vx24RGB, 16-bit samples
// reduced to their high byte. Transparency (an alpha channel, or tRNS on images of more than one
// bit) is written into the bitmap's own alpha channel, which is marked not fully opaque.
//
// Bad data (no PNG signature, CRC errors in critical chunks, broken or short compressed data, a
// short stream) fails the read through VXAbort, with libpng's own message as the reason ("PNG
// error: IHDR: CRC error"); nothing escapes as an exception or a crash. Trailing compressed data
// after the image is ignored. Declared sizes are checked before anything is allocated: each side
// at most kVXPngMaxSide (the widest row libpng is given), the size check of every reader
// (VXCheckImageSize), and no more image data than the file's IDAT chunks can inflate to. The
// memory libpng itself takes (text chunks, row buffers, inflate state) is capped, and so is the
// number of text chunks it keeps. Interlaced images are decoded pass by pass into the bitmap's
// own rows: no copy of the whole image is held.
//
// An animated PNG (acTL before the image data: apng_reader.h) gives the frame ImageIndex names,
// composed as a viewer shows it, with ImageCount the animation's frames, PNG_DelayTime that
// frame's delay and PNG_LoopCount the animation's; frame 0 of an animation that begins with the
// default image is read as the still image is. A file that is not an animation gives its image
// whatever ImageIndex says.
#include <cstdint>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "io/file_formats.h"
#include "io/io_params.h"

namespace vx {

constexpr uint32_t kVXPngMaxSide = 1000000;

// Reads the PNG image at the stream's position. With Preview only IOParams is filled and Bitmap
// is left untouched. Registry-shaped: the IO component's PNG loads and the icon reader call it.
void VXReadPNG(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
               bool Preview);

}  // namespace vx
