#pragma once
// The raw record of a bitmap as bytes: the exact picture of an image (size, format, palette,
// attributes, rows and alpha), for telling whether two images are the same or one changed.
#include <cstdint>
#include <vector>

#include "bitmap/bitmap.h"

namespace vx::test {

inline std::vector<uint8_t> RawRecordOf(TVXBitmap& b) {
  std::vector<uint8_t> r(size_t(b.CalcRAWSize()));
  b.SaveRAWToBufferOrStream(r.data(), nullptr, false);
  return r;
}

}  // namespace vx::test
