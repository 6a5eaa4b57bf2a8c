#pragma once
// The GIF LZW encoder: one frame's palette indexes (Width x Height bytes in display row order)
// into the frame's image data as the file holds it: the minimum code size byte, the codes in data
// sub-blocks of up to 255 bytes, and the zero-length sub-block that ends them. It has the shape
// of the replaceable encoder hook (TGIFLZWCompFunc); start-up installs it as the global default.
//
// The minimum code size is BitsPerPixel, at least 2 (the format's smallest); indexes must be
// below 2^BitsPerPixel (higher bits are dropped). Interlaced frames are written in the four
// passes' row order. A clear code starts the data, and another follows whenever the table's
// 4096 codes are used up, so the codes never pass 12 bits.
#include <cstdint>

#include "base/stream.h"

namespace vx {

void VXGIFLZWCompress(TVXStream& Stream, int Height, int Width, bool Interlaced, const uint8_t* FData,
                      int BitsPerPixel);

}  // namespace vx
