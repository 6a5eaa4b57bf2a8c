#pragma once
// The writer of the portable bitmap, greymap and pixmap formats (PBM "P1"/"P4", PGM "P2"/"P5",
// PPM "P3"/"P6") and of the portable arbitrary map (PAM "P7"): the Portable Pixmap format's
// writer in the registry, and the one PNM encoder of the command-line tool.
//
// The kind of file: PXM_Kind when it names one; else the extension of the file being written (the
// record's FileName while a save runs: .pbm, .pgm, .ppm, .pam); else the image's own: PBM for
// vx1g, PGM for grey images (vx8g, vx16g, vx8p whose palette is all grey), PAM when the alpha
// channel holds transparency, PPM for everything else.
//
// PXM_Plain writes the text raster of PBM, PGM and PPM ("P1" to "P3", lines of at most 70
// characters); PAM has no text form and is written binary, with a warning.
//
// Samples are 16 bits (maximum value 65535) for vx16g and vx48RGB sources, 8 bits otherwise.
// What is converted, never in the caller's bitmap:
// - PGM from a colour image: each pixel to grey by the global grey weights, a pixel whose three
//   components are equal keeping its value; a warning when a pixel had colour;
// - PBM from anything but vx1g: the bitmap's own conversion to 1 bit (its DefaultDitherMethod),
//   with a warning;
// - vxCMYK, vxCIELab, vx32f and vx32RGB to 8-bit RGB (or grey) exactly as the bitmap's converting
//   pixel accessor (Pixels) gives them; vx8p through its palette; vx1g as 0 and 255.
// An alpha channel is written in PAM only (TUPLTYPE GRAYSCALE_ALPHA or RGB_ALPHA; a PAM asked for
// explicitly carries the channel whenever the image has one); the other kinds leave it out, with a
// warning when it held transparency.
// PXM_Comments are written after the magic number, one "# text" line each (a comment's line
// breaks start new comment lines); the reader gives them back without the "#" and the blank.
//
// A stream that refuses bytes fails the save (VXRunWriter); progress is reported per row and a
// set abort flag stops the writer at the next row.
#include <string>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

// Writes Bitmap at the stream's position. Registry-shaped.
void VXWritePXM(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

// The kind an extension names ("pbm", ".PGM", "ppm", "pam"; any case, dot or not), or ioPXM_AUTO.
TIOPXMKind VXPXMKindOfExtension(std::string Extension);

}  // namespace vx
