#pragma once
// The PNG writer. Chunks of its own; the image data filtered and deflated by png_idat (libdeflate,
// in bands of rows on several threads) into one zlib stream.
//
// Pixel formats (png_write_rows.h for the layouts): vx1g, vx8g and vx16g as grey; vx8p as a
// palette of 1, 2, 4 or 8 bits; vx24RGB and vx32RGB as 8-bit RGB; vx48RGB as 16-bit RGB; an
// alpha channel that is not fully opaque adds alpha (grey and alpha, RGBA, or tRNS for palettes).
// Converted first, and said in the warnings: vxCMYK and vxCIELab to 8-bit RGB (CMYK through the
// image's own profile where it has one, codecs/common/write_color.h), vx32f to 16-bit grey (the
// nearest PNG has to a floating-point grey: one channel, the finest steps).
//
// From the parameters record:
// - PNG_Interlaced: Adam7;
// - PNG_Compression: the deflate level, 0 (stored) .. 9 as zlib counts;
// - PNG_Filter: one filter type for every row (ioPNG_FILTER_NONE .. PAETH), or ioPNG_FILTER_ALL
//   for adaptive filtering (png_idat.h); palette images and those of fewer than 8 bits a pixel,
//   which filters do not help, and level 0 get no filter with ALL;
// - DpiX, DpiY: pHYs in pixels per metre (when both are positive);
// - the colour profile: InputICCProfile as iCCP when it describes the pixels written (RGB for
//   colour, GRAY for grey) and has not been applied; once applied (the pixels were converted into
//   the output profile) the output profile instead, as sRGB when it is the standard one; a
//   profile that does not fit is left out with a warning;
// - PNG_TextKeys / PNG_TextValues: one text chunk per pair (tEXt, zTXt or iTXt: png_write_chunks.h),
//   before the image data; a key that is not a PNG keyword is left out with a warning.
// Exif data is not written (the library has no Exif serializer): a warning says so.
#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "codecs/png/png_idat.h"
#include "codecs/png/png_write_rows.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

// The writer of the format table.
void VXWritePNG(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress);

// The same, with the alpha channel left out when WithAlpha is false.
void VXWritePNGImage(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                     bool WithAlpha);

// The pieces the animated PNG writer (apng_writer.h) shares: what comes before the image data
// (the signature, IHDR for W x H in layout L, the colour profile, pHYs, PLTE and tRNS, the texts;
// Converted and ThroughProfile as for the profile above), and the deflate options of the image
// data from PNG_Compression and PNG_Filter.
void VXPngWriteHead(TVXStream& S, int W, int H, const TVXPngLayout& L, TIOParams& P, bool Converted,
                    bool ThroughProfile);
TVXPngDeflateOptions VXPngDeflateOptionsFor(const TVXPngLayout& L, const TIOParams& P, int W, int H);

}  // namespace vx
