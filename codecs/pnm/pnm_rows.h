#pragma once
// Row kernels of the PBM/PGM/PPM reader: the loops that run once per pixel of a binary raster.
// Vector forms are chosen at run time where the processor has them.
#include <cstdint>

namespace vx {

// Exchanges the first and third byte of each of Pixels 3-byte pixels, in place (RGB <-> BGR).
void VXPnmSwapRedBlue(uint8_t* Row, int64_t Pixels);

// Exchanges the rows A and B (Pixels 3-byte pixels each, not overlapping), exchanging the first
// and third byte of every pixel on the way.
void VXPnmSwapRedBlueRows(uint8_t* A, uint8_t* B, int64_t Pixels);

// Turns Count big-endian 16-bit samples into little-endian ones (the bitmap's order), in place.
void VXPnmSwapBytes16(uint8_t* Samples, int64_t Count);

}  // namespace vx
