#pragma once
// The fax row fetches of TIFF: modified Huffman (Compression 2, each row starting on a byte),
// Group 3 one- or two-dimensional (Compression 3, T4Options bit 0) and Group 4 (Compression 4).
// Rows come out packed, most significant bit first, with 1 for white and 0 for black; the
// converter decides from the photometric how these bits land in the bitmap.
//
// Decoding never fails: bit patterns that are no code are skipped a bit at a time, runs and
// changing elements are clipped to the row (a coded position before the current one or past the
// width is taken as that bound), and a strip whose data runs out leaves the rest of the row and
// the rows after it white.
#include "codecs/tiff/tiff_fetch.h"

namespace vx {

bool VXTIFFFetchModifiedHuffman(const TTIFFReaderContext& Ctx, TTIFFStripState& Strip, int64_t Row,
                                int64_t RowLength, int64_t Width, uint8_t* Buffer, const uint8_t*& RowOut);
bool VXTIFFFetchGroup3(const TTIFFReaderContext& Ctx, TTIFFStripState& Strip, int64_t Row, int64_t RowLength,
                       int64_t Width, uint8_t* Buffer, const uint8_t*& RowOut);
bool VXTIFFFetchGroup4(const TTIFFReaderContext& Ctx, TTIFFStripState& Strip, int64_t Row, int64_t RowLength,
                       int64_t Width, uint8_t* Buffer, const uint8_t*& RowOut);

}  // namespace vx
