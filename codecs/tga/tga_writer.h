#pragma once
// The Truevision Targa (TGA) writer (the writer contract of io/writer.h).
//
// What it writes, by the image:
// - grey images (vx8g, and vx1g, vx16g and vx32f converted to it): type 3, 8 bits a pixel; with
//   transparency (VXHasTransparency) 16 bits, grey and alpha;
// - vx8p: type 1, 8-bit indexes into a colour map of 24-bit entries as long as the image needs
//   (VXPaletteEntriesNeeded);
// - every other format (vx24RGB, vx32RGB, vx48RGB, vxCMYK, vxCIELab) converted to 24-bit colour:
//   type 2, 24 bits; an image with transparency, vx8p included, 32 bits (blue, green, red, alpha).
// TGA_Compressed gives the run-length coded types (9, 10, 11), packets never crossing a row. Rows
// are stored bottom-up. The header takes the origin (TGA_XPos, TGA_YPos, kept within 0 to 65535)
// and the image ID (TGA_Descriptor, at most 255 bytes); a TGA 2.0 extension area and footer follow
// the pixels with the author (TGA_Author) and job name (TGA_ImageName, 40 bytes each), the date
// (TGA_Date, when it is a valid date), the key colour (TGA_Background), the pixel aspect ratio
// (TGA_AspectRatio) and the gamma (TGA_Gamma) as the fractions of 16-bit terms nearest them. A
// text or origin that does not fit is cut and a warning says so.
//
// Failures: an image wider or higher than 65535 pixels, a conversion without memory, a stream
// that refuses bytes.
#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

void VXWriteTGA(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

}  // namespace vx
