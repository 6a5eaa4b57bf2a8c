#pragma once
// The TIFF reader: one image of a TIFF or BigTIFF file (either byte order) into a bitmap, with the
// TIFF group of the parameters record. It walks the directory chain with the one directory
// reader (io/tiff_ifd.h), picks the directory TIFF_ImageIndex (and its sub-directory
// TIFF_SubIndex), reads the baseline tags (tiff_tags.cpp), chooses the pixel format and runs the
// strip or tile loop (tiff_strips.h) whose rows the row fetch (tiff_fetch.h) and the row
// converter (tiff_convert.h) turn into pixels.
//
// Pixel formats: 1-bit grey stays packed (vx1g); with NativePixelFormat, 8-bit palette is vx8p,
// 8-bit grey vx8g (also with an extra sample), 12- and 16-bit grey vx16g, 32-bit float grey
// vx32f, CMYK vxCMYK and 16-bit RGB vx48RGB (also with an extra sample); everything else is
// vx24RGB. Extra samples that are alpha come back as a mask.
//
// Failures go through VXAbort with a reason: a bad header, a directory index past the chain
// (ImageCount still tells the chain's length), sizes over the limit (checked before anything is
// allocated), a compression or sample layout that no code here decodes ("TIFF compression 5
// (LZW) is not supported", "TIFF images with photometric interpretation 4 ... are not
// supported"), a stripped image without strip offsets. Short or truncated strips
// are not errors: what the file lacks reads as zero.
#include <cstdint>
#include <memory>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "bitmap/mask.h"
#include "io/io_params.h"
#include "io/reader.h"
#include "io/tiff_ifd.h"

namespace vx {

// The full form. Bitmap may be null (page count, parameters only). numi receives the number of
// directories in the main chain. ProvidedHeader: a classic header already parsed (the stream is
// then after it). IsEXIFData: the stream is an Exif block (codecs/exif): with Preview, directory 0
// need not describe an image, and Exif tags stored in it count. IsExifThumb: the directory is an
// Exif thumbnail (at most 400 x 400).
// TranslateBase: offsets are relative to the stream's position (else to 0). AlphaChannel: the
// mask to fill, created when the image has alpha and none was given.
void ReadTIFF(TVXBitmap* Bitmap, TVXStream& Stream, int& numi, const TTIFFHeader* ProvidedHeader, bool IsEXIFData,
              bool IsExifThumb, bool IgnoreAlpha, bool TranslateBase, std::unique_ptr<TVXMask>& AlphaChannel,
              bool Preview, TProgressRec& Progress, TIOParams& IOParams);

// The reader of the format registry.
void VXReadTIFF(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview);

// The number of images (directories of the main chain) of the TIFF at the stream's position; 0
// when it is no TIFF file. The stream position is restored.
int VXTIFFPageCount(TVXStream& Stream);

}  // namespace vx
