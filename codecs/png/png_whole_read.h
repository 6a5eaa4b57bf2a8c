#pragma once
// A non-interlaced PNG image's data decoded in one piece: its IDAT chunks gathered (their CRCs
// checked), the zlib stream inflated in one call, and the rows unfiltered and converted straight
// into the bitmap's rows, in the layouts the libpng-driven reader produces for the same file.
//
// Only a file whose image data is whole and clean is decoded this way: one run of IDAT chunks
// with good CRCs and lengths libpng accepts, holding exactly one zlib stream that inflates to
// exactly the image's rows, each with a known filter type. Anything else is declined before any
// pixel or progress is reported, so that the caller decodes the file from its start through
// libpng and fails, or succeeds, exactly as libpng does.
#include <cstdint>

#include "bitmap/bitmap.h"
#include "codecs/common/row_progress.h"

namespace vx {

class TVXStream;

// How the unfiltered rows become the bitmap's rows.
enum class TVXPngRowKind {
  Raw,        // the stored bytes (1-bit grey; native 8-bit grey and palette)
  Swap16,     // 16-bit grey with the bytes of each sample swapped (native 16-bit grey)
  Bits,       // 1-bit palette indexes as the first two colours
  RGB,        // 8-bit RGB as B, G, R
  RGBA,       // 8-bit RGBA as B, G, R and an alpha row
  Grey,       // 2, 4, 8 or 16-bit grey as B = G = R (scaled to 8 bits; 16-bit by the high byte)
  GreyAlpha,  // 8 or 16-bit grey and alpha as B = G = R and an alpha row (high bytes)
  Palette,    // 2, 4 or 8-bit palette indexes as their colours, and their alphas when there is an alpha row
};

struct TVXPngWholeImage {
  int Width = 0, Height = 0, Depth = 0, ColorType = 0;
  TVXPngRowKind Kind = TVXPngRowKind::Raw;
  TRGB Colors[256] = {};        // palette colours, black past the palette's end
  uint8_t Alphas[256] = {};     // palette alphas, 255 past the tRNS chunk's end
  int64_t ChunkLimit = 0;       // the longest IDAT chunk libpng accepts for this image
  int64_t MemoryLimit = 0;      // the most the inflated rows may take (the whole-image setting)
};

// Bytes of one row as stored (without its filter byte).
int64_t VXPngStoredRowBytes(int Width, int Depth, int ColorType);

enum class TVXPngWholeResult {
  Done,      // the rows are in the bitmap; TailPosition is where the chunks after the image data begin
  Declined,  // nothing decoded, nothing reported: decode the file through libpng instead
  Stopped,   // the load stopped while the rows were written: aborted, or a row the bitmap did not give
};

// Decodes the image data into Bitmap (already allocated in the kind's
// pixel format) and Alpha (for the kinds with an alpha row), reporting each row to Progress. The
// stream is just past the first IDAT chunk's header, where libpng's reading of the chunks before
// the image leaves it.
TVXPngWholeResult VXPngReadWhole(TVXStream& Stream, const TVXPngWholeImage& Image, TVXBitmap& Bitmap,
                                 TVXBitmap* Alpha, TProgressRec& Budget, TVXRowProgress& Progress,
                                 int64_t& TailPosition);

// How many images this process has decoded in one piece (for tests and diagnostics).
int64_t VXPngWholeImagesRead();

}  // namespace vx
