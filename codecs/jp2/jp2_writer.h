#pragma once
// The JPEG 2000 writer, through libopenjp2: VXWriteJP2 writes a JP2 file (the code stream in the
// container, with its header boxes), VXWriteJ2K a bare code stream.
//
// Coding: reversible (the 5/3 wavelet, lossless) when J2000_Rate is 1 or more or J2000_Quality is
// 100 (the record's default), else irreversible (the 9/7 wavelet) at J2000_Rate, the fraction of
// the uncompressed size the code stream is given (0.1: a tenth), in one quality layer.
// J2000_ScalableBy orders the packets: by quality layer (LRCP), by resolution (RLCP) or by
// position (PCRL). J2000_ColorSpace: ioJ2000_GRAYLEV writes a colour image as grey; for colour
// images ioJ2000_RGB codes the red, green and blue components as they are and ioJ2000_YCbCr
// through the code stream's multiple component transform (reversible or irreversible with the
// wavelet), which a decoder undoes: the file holds RGB either way. Grey images stay grey whatever
// the colour space. J2000_SubSamplingH/V (1 to 4) other than 1 subsample the chroma of a colour
// image in the YCbCr colour space of a JP2 file: the writer turns RGB into YCbCr itself (the
// irreversible transform's matrix; the component transform needs components of one size), each
// chroma sample the mean of its block, and the colour box names sYCC (readers turn it back into
// RGB; even reversible coding then keeps the colours only as closely as the transform's rounding
// and the subsampling do). Elsewhere (grey, RGB, a bare code stream, which cannot name YCbCr)
// they are not applied and a warning says so. Out of range (a failure with the reason): J2000_Rate not above 0, J2000_Quality outside 1 to
// 100, J2000_SubSamplingH/V outside 1 to 4, an unknown colour space or order.
//
// Pixels: vx8g and vx16g as 8 and 16-bit grey, vx24RGB and vx48RGB as 8 and 16-bit RGB; vx1g as
// 8-bit grey, vx32f as 16-bit grey; vx8p, vx32RGB, CMYK and L*a*b* as 8-bit RGB (CMYK through the
// image's colour profile when it has one, see write_color.h). An alpha channel holding other than
// full opacity becomes one more component of the same precision (in a JP2 file named by a channel
// definition box as the opacity of the whole image).
//
// JP2 only: the resolution (DpiX, DpiY) as the capture resolution box; the image's ICC profile
// (InputICCProfile, or the output profile once the image's profile was applied to the pixels) as
// the colour box's restricted ICC method when it describes the pixels written (else sRGB or grey
// is named and a warning says the profile was left out); the Exif fields as a "uuid" box. A bare
// code stream holds none of these: the profile and the Exif data left out are named in Warnings
// (the resolution is not: every record has one).
//
// The code stream goes to the stream through libopenjp2's stream callbacks (no temporary file);
// the library encodes code-blocks on the threads the thread budget gives (ThreadsFor).
#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

void VXWriteJP2(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);
void VXWriteJ2K(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

}  // namespace vx
