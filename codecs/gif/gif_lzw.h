#pragma once
// The GIF LZW decoder: one frame's image data (the minimum code size byte and the data
// sub-blocks) into one palette index per pixel, Width x Height bytes in display row order, also
// for interlaced frames. It has the shape of the replaceable decoder hook (TGIFLZWDecompFunc);
// start-up installs it as the global default.
//
// The stream is left after the frame's terminating sub-block. When the data cannot be decoded
// (a minimum code size outside 2..11, a code beyond the table, a clear code followed at once by
// the end code while data remains) the stream is put back where the decoder started, so the
// reader sees that nothing was consumed and fails. Minimum code sizes 10 and 11 are outside the
// format's range but decodable (their first codes are 11 and 12 bits wide); their literal codes
// past 255 stand for their low byte. Data that runs out early, or an end code before the last
// pixel, leaves the rest of the buffer as it was; bytes past the last row are dropped.
#include <cstdint>

#include "base/stream.h"

namespace vx {

void VXGIFLZWDecompress(TVXStream& Stream, int Height, int Width, bool Interlaced, uint8_t* FData);

// The display row of the N-th decoded row of an interlaced frame of Height rows: rows 0, 8, 16,
// ..., then 4, 12, ..., then 2, 6, 10, ..., then 1, 3, 5, ...
int VXGIFInterlacedRow(int N, int Height);

}  // namespace vx
