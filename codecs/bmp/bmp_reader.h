#pragma once
// Readers of Windows bitmaps (BMP, DIB, RLE and header-less bitmap resources), icons (ICO) and
// cursors (CUR). They fill the bitmap and the BMP_, ICO_, CUR_ and common fields of the
// parameters record, and hand transparency back as an 8-bit mask (255 opaque) that the IO
// component moves into the bitmap's alpha channel. A null mask after the call means no alpha.
//
// Bad data (wrong signature, impossible header, sizes the stream cannot hold, corrupt RLE
// codes) fails the read through VXAbort with a reason a user can read; declared sizes pass
// VXCheckImageSize before anything is allocated, nothing is ever read or written outside the
// stream or bitmap, and no exception leaves a reader (but the icon check of mode 1 below).
#include <cstdint>
#include <memory>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "bitmap/mask.h"
#include "io/file_formats.h"
#include "io/io_params.h"

namespace vx {

// BlockSize 0: the file header gives the size of the data. With NoFileHeader (or
// IOParams.IsResource()) the data begins with the info header.
void VXReadBMP(TVXStream& Stream, TVXBitmap& Bitmap, int64_t BlockSize, TIOParams& IOParams,
               TProgressRec& Progress, bool Preview, bool NoFileHeader,
               std::unique_ptr<TVXMask>& AlphaMask, bool IgnoreAlpha);

// LargeIconCheck: 0 nothing; 1 raise EVXException "Not valid 256x256 Icon" for a 256-row 32-bit
// image whose rows 66 to 255 are transparent while a row above is not (the image is read first;
// only a caller asking for this mode gets an exception); 2 crop such an image to its visible part
// (the mask then goes into the bitmap's alpha channel and is freed).
void VXReadICO(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, bool Preview,
               TProgressRec& Progress, std::unique_ptr<TVXMask>& AlphaMask, bool IgnoreAlpha,
               int LargeIconCheck = 0);

void VXReadCUR(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, bool Preview,
               TProgressRec& Progress, std::unique_ptr<TVXMask>& AlphaMask, bool IgnoreAlpha);

// Registry-shaped entry points, as the load pipeline calls them: transparency comes back in
// Progress.AlphaMask (BMP only when IOParams.BMP_HandleTransparency() is on).
void VXReadBMPStream(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                     bool Preview);
void VXReadICOStream(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                     bool Preview);
void VXReadCURStream(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress,
                     bool Preview);

}  // namespace vx
