#pragma once
// The row fetches of the byte-oriented TIFF compressions: LZW (through the context's decoder
// hook), PackBits and Deflate. Each produces the next row of the strip in Buffer; what the data
// does not reach of a row is zero. Their table rows are in tiff_fetch.cpp.
#include "codecs/tiff/tiff_fetch.h"

namespace vx {

bool VXTIFFFetchLZW(const TTIFFReaderContext& Ctx, TTIFFStripState& Strip, int64_t Row, int64_t RowLength,
                    int64_t Width, uint8_t* Buffer, const uint8_t*& RowOut);
void VXTIFFReleaseLZW(const TTIFFReaderContext& Ctx, TTIFFStripState& Strip);

bool VXTIFFFetchPackBits(const TTIFFReaderContext& Ctx, TTIFFStripState& Strip, int64_t Row, int64_t RowLength,
                         int64_t Width, uint8_t* Buffer, const uint8_t*& RowOut);

// No more is inflated than the strip's rows hold (a small strip cannot expand into a huge
// buffer): a strip of up to 32 MB of rows is inflated whole on its first row when its stream
// ends within them; any other strip is inflated as its rows are fetched. A stream that ends, is
// cut short or turns corrupt ends the strip's data; the rows before keep what was inflated.
bool VXTIFFFetchDeflate(const TTIFFReaderContext& Ctx, TTIFFStripState& Strip, int64_t Row, int64_t RowLength,
                        int64_t Width, uint8_t* Buffer, const uint8_t*& RowOut);

}  // namespace vx
