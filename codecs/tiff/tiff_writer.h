#pragma once
// The TIFF writer (the writer contract of io/writer.h): a classic or BigTIFF file of one page, or
// a page added to or put in place of a page of an existing TIFF file.
//
// Pixels: every pixel format as tiff_write_layout.h stores it. Strips of about 64 KB, or tiles of
// TIFF_TileWidth x TIFF_TileHeight (multiples of 16; edge tiles padded) when both are set.
// Compression (TIFF_Compression):
//   ioTIFF_UNCOMPRESSED, ioTIFF_PACKBITS (each row coded on its own),
//   ioTIFF_LZW (through the TIFF_LZWCompFunc hook, else the global DefTIFF_LZWCOMPFUNC, else the
//     built-in encoder), ioTIFF_DEFLATE (8) and ioTIFF_ZIP (32946) through libdeflate at
//     TIFF_ZIPCompression 0 fast, 1 normal, 2 best (levels 1, 6, 9; 3 to 12 taken as the level);
//     both with horizontal differencing (predictor 2) for 8 and 16-bit samples other than
//     palette indexes;
//   ioTIFF_CCITT1D (2), ioTIFF_G3FAX1D and ioTIFF_G3FAX2D (3), ioTIFF_G4FAX (4) for 1-bit images
//     only, stored WhiteIsZero;
//   ioTIFF_JPEG (7, new style with JPEGTables; ioTIFF_OLDJPEG is written so too, with a warning)
//     for 8-bit grey and colour: grey as one component, colour (RGB, a palette looked up) as
//     YCbCr with the chroma halved both ways, at TIFF_JPEGQuality 1 to 100.
// A compression the image cannot take, a quality outside its range or an unknown compression
// fails the save with a reason before anything is written.
// Byte order from TIFF_ByteOrder; BigTIFF when TIFF_BigTIFF is set or when the image's raw data
// come near 4 GB. TIFF_FillOrder 2 is kept for bilevel pages, uncompressed or fax-coded (every
// stored byte bit-reversed); other pages are stored in fill order 1. Pages are always chunky
// (TIFF_PlanarConf is not taken), in the photometric interpretation their pixel format gets.
//
// Tags: the image structure; the resolution (DpiX, DpiY; per centimetre when
// EXIF_ResolutionUnit is 3, EXIF_XResolution/EXIF_YResolution kept when they round to the dpi);
// TIFF_Orientation (else EXIF_Orientation); TIFF_XPos and TIFF_YPos (XPosition and YPosition in the
// resolution's unit, when either is above 0); TIFF_DocumentName, TIFF_ImageDescription (else
// EXIF_ImageDescription), TIFF_PageName, TIFF_PageNumber with TIFF_PageCount (when the number is
// 0 or more and either is above 0), TIFF_NewSubfileType (when not 0); the software (EXIF_Software,
// else the library's name and version) and the date (EXIF_DateTime, else now); the colour profile
// (the image's, or the output profile when the image's was applied on load), XMP_Info,
// IPTC_Info, TIFF_PhotoshopImageResources and TIFF_PhotoshopImageSourceData, the imaging and the
// library's annotations; the EXIF_ fields as the main directory's Exif tags (Make, Model, Artist,
// Copyright, ...) and an Exif, GPS and Interoperability directory when they have fields set.
// EXIF_ values a tag's type cannot hold are left out with a warning.
#include <cstdint>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "io/image_list.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

// The writer of the format registry: a new TIFF file of one page.
void VXWriteTIFF(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

// The writer of several images: Images as the pages of one new file, in the byte order and form
// of the file's record (BigTIFF also when the pages' data together come near 4 GB), each page's
// compression and tags from its own record (Images.ParamsOf). Every page is checked before
// anything is written.
void VXWriteTIFFImages(TVXStream& Stream, TVXImageList& Images, TIOParams& IOParams, TProgressRec& Progress);

// Writes to Stream the TIFF file Source holds (read from its start) with Bitmap as a new last
// page (Replace < 0) or in place of page Replace (0-based). The pages already there are copied
// byte for byte and keep their offsets; the new page is written after them in the file's byte
// order and form (classic or BigTIFF, whatever TIFF_ByteOrder and TIFF_BigTIFF say) and linked
// into the chain of pages. A replaced page's data stay in the file, no longer linked. Fails with
// a reason when Source is not a TIFF file, its chain of pages is damaged, page Replace does not
// exist, or a classic file would pass 4 GB.
void VXWriteTIFFPageInto(TVXStream& Source, int Replace, TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams,
                         TProgressRec& Progress);

}  // namespace vx
