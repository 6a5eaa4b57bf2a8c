#pragma once
// PNG row filters (filter method 0): the five filter types applied to one row of a PNG image's
// raw bytes, and the residue sum by which the writer's adaptive filtering compares them.
//
// A row is filtered against the row before it in the same image or interlace pass (the prior
// row); the first row of an image or pass has none, which filters as a row of zeros. Bpp is the
// bytes of one complete pixel rounded up to at least 1 (the distance of the "left" byte).
#include <cstddef>
#include <cstdint>

namespace vx {

enum TVXPngFilterType : uint8_t {
  kVXPngFilterNone = 0, kVXPngFilterSub, kVXPngFilterUp, kVXPngFilterAverage, kVXPngFilterPaeth
};
constexpr int kVXPngFilterTypes = 5;

// Row (Bytes bytes) filtered with Type into Out (the same length, without the filter-type byte).
// Prior is the prior row, or null when there is none. Out must not overlap Row or Prior.
void VXPngFilterRow(int Type, const uint8_t* Row, const uint8_t* Prior, size_t Bytes, int Bpp, uint8_t* Out);

// The filtered bytes taken as signed values (0x80 .. 0x7F), summed in absolute value: the usual
// estimate of how well a filtered row will deflate (smaller is better).
uint64_t VXPngResidueSum(const uint8_t* Filtered, size_t Bytes);

}  // namespace vx
