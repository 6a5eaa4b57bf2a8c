#pragma once
// The TIFF LZW encoder, of the shape of the replaceable encoder hook (TTIFFLZWCompFunc); start-up
// installs it as the global default beside the decoder.
//
// The codes are those the decoder (tiff_lzw.h) reads: most significant bit first, Clear 256 at
// the start, End of Information 257 at the end, the code width growing to 10, 11 and 12 bits
// when the next free code reaches 512, 1024 and 2048 (one code before the decoder's switch, as
// TIFF asks), and a Clear when the table is about to fill.
//
// One strip is one run of calls sharing *Id: the first call (an empty *Id) creates the state and
// writes nothing yet; each call with a Scanline codes its LineSize bytes as the continuation of
// the strip; a call with no Scanline ends the strip (the pending code, End of Information, the
// last bits padded with 0) and frees the state. The coded bytes go to Stream in blocks as they
// are made and at the end; a stream that refuses them raises its EVXException from the call (the
// state is then freed by the call that ends the strip, or leaks nothing if that call is made).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/stream.h"

namespace vx {

void VXTIFFLZWCompress(const uint8_t* Scanline, int LineSize, TVXStream& Stream, void** Id);

// The same into a buffer: the whole strip Data (Size bytes) coded and appended to Out.
void VXTIFFLZWEncode(const uint8_t* Data, size_t Size, std::vector<uint8_t>& Out);

}  // namespace vx
