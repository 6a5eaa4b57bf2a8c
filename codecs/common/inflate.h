#pragma once
// One-shot zlib inflation into a buffer of known size, for readers whose data says how large the
// result must be (PSD channels, TIFF strips): the output is capped there, so a few bytes cannot
// inflate to gigabytes, and a stream cut short keeps what it produced.
#include <cstddef>
#include <cstdint>

namespace vx {

// Inflates the zlib stream Src (SrcSize bytes) into Dst, at most DstSize bytes; returns the number
// of bytes produced. Stops quietly at the end of the stream, the end of the input, a full output
// or corrupt data.
size_t VXInflateInto(const uint8_t* Src, size_t SrcSize, uint8_t* Dst, size_t DstSize);

}  // namespace vx
