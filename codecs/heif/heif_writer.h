#pragma once
// The HEIF writer: one image coded by libheif's encoders in this process, as a HEIC file (HEVC,
// through x265) or an AVIF file (AV1, through aom).
//
// The coding: HEIF_Codec; ioHEIF_Auto takes AV1 when the record's FileName (the name of the file
// being saved, which the IO component sets for a save to a file and clears for a save to a stream
// or a buffer) ends in ".avif", else HEVC. A libheif without an encoder for the coding fails the
// save with a reason naming the Debian package that provides one.
//
// From the record: HEIF_Quality (0-100, libheif's quality scale; outside that range the save
// fails), HEIF_Lossless (lossless coding with full-resolution chroma and the colour planes coded
// as green, blue and red instead of luma and chroma, so that the pixels come back exactly; the
// quality is then not used), HEIF_BitDepth (8 or 10 bits a sample; any other value fails the
// save). libheif 1.15's AV1 encoder breaks on 10-bit images (its aom plugin asks aom for a
// profile that does not hold them, and aom aborts the process): AVIF files asked for 10 bits are
// written with 12 bits there, with a warning.
//
// Pixels: vx1g, vx8g, vx16g and vx32f as a monochrome image (AV1 codes it so; libheif 1.15's
// HEVC encoder codes it as colour with neutral chroma); vx24RGB and vx48RGB as colour;
// vx8p (its palette's colours), vx32RGB (its fourth byte is not alpha), vxCMYK and vxCIELab
// through the library's conversion to 24-bit colour. At 8 bits a 16-bit or float source goes
// through the library's conversion to 8 bits; at 10 (or 12) bits 16-bit and 48-bit sources keep
// their top bits (rounded) and 8-bit samples are spread over the range (v << 2 | v >> 6), so that
// a reader taking the top bits gets them back. An alpha channel that is not all opaque is written
// as the image's alpha plane, at the image's bit depth.
//
// Metadata: the Exif fields (an "Exif" item built from the EXIF_ fields when there are any), the
// XMP packet (XMP_Info) and the input ICC profile (unless its transform was applied to the pixels
// on loading). The matrix the planes are coded with travels in the coded stream, so that a file
// whose colour box holds the ICC profile still decodes to the colours it was made from.
#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

// The writer of the format table: Bitmap as a HEIC or AVIF file of one image.
void VXWriteHEIF(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

}  // namespace vx
