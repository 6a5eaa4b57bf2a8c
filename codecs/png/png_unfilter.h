#pragma once
// The inverse of the PNG row filters (see png_filter.h): one filtered row turned back into raw
// bytes in place, against its prior row already unfiltered.
#include <cstddef>
#include <cstdint>

namespace vx {

// Bytes past the end of a row, and of its prior row, that VXPngUnfilterRow may read (never
// write): a row unfiltered in place in a buffer of rows needs this much after the last one.
constexpr size_t kVXPngUnfilterSlack = 8;

// Row (Bytes bytes, without its filter-type byte) unfiltered in place with filter Type. Prior is
// the prior row, unfiltered (a row of zeros for the first row of an image). Bpp is the bytes of
// one complete pixel rounded up to at least 1, at most 8. False for an unknown filter type (the
// row is then left as it was).
bool VXPngUnfilterRow(int Type, uint8_t* Row, const uint8_t* Prior, size_t Bytes, int Bpp);

}  // namespace vx
