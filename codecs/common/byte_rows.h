#pragma once
// Byte-order row kernels shared by the readers and writers: red and blue exchanged in 3-byte
// pixels, 16-bit samples byte-swapped. Vector forms are chosen at run time where the processor has
// them.
#include <cstdint>

namespace vx {

// Exchanges the first and third byte of each of Pixels 3-byte pixels, in place (RGB <-> BGR).
void VXSwapRedBlue(uint8_t* Row, int64_t Pixels);

// Copies Pixels 3-byte pixels from Src to Dst (not overlapping), exchanging the first and third
// byte of each on the way (a vx24RGB row into a file's RGB order, and back).
void VXCopySwapRedBlue(const uint8_t* Src, uint8_t* Dst, int64_t Pixels);

// Exchanges the rows A and B (Pixels 3-byte pixels each, not overlapping), exchanging the first
// and third byte of every pixel on the way.
void VXSwapRedBlueRows(uint8_t* A, uint8_t* B, int64_t Pixels);

// Interleaves Pixels samples of the red, green and blue planes into 3-byte blue, green, red
// pixels (a vx24RGB row). Streaming: the row is stored past the cache, which spares the memory
// reads of the lines it overwrites: for the rows of an image larger than kVXStreamingBytes, which
// would leave the cache before anyone reads them.
void VXPlanesToBGR(const uint8_t* R, const uint8_t* G, const uint8_t* B, uint8_t* BGR, int64_t Pixels,
                   bool Streaming = false);
constexpr int64_t kVXStreamingBytes = int64_t(8) << 20;

// Turns Count big-endian 16-bit samples into little-endian ones (the bitmap's order), in place.
void VXSwapBytes16(uint8_t* Samples, int64_t Count);

}  // namespace vx
