#pragma once
// Row kernels of the channel split and merge, with SIMD paths where the processor has them.
#include <cstdint>

namespace vx {

// Splits n vx24RGB pixels of s into three grey rows (the component in all three bytes).
void SplitRowRGB(const uint8_t* s, uint8_t* r, uint8_t* g, uint8_t* b, int n);
// Merges n pixels of three channel rows into d: red (r0 + r1 + r2) / 3, green (2 g1 + g0) / 3,
// blue (2 b0 + b1) / 3, truncating.
void MergeRowRGB(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* d, int n);

}  // namespace vx
