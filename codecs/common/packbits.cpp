#include "codecs/common/packbits.h"

#include <algorithm>
#include <cstring>

namespace vx {

uint8_t VXReverseBits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

TVXPackBitsResult VXUnpackBits(const uint8_t* Src, size_t SrcSize, uint8_t* Dst, size_t DstSize,
                               bool ReverseBits) {
  size_t in = 0, out = 0;
  const auto fix = [ReverseBits](uint8_t b) { return ReverseBits ? VXReverseBits(b) : b; };
  while (out < DstSize && in < SrcSize) {
    const int n = static_cast<int8_t>(fix(Src[in++]));
    if (n >= 0) {
      const size_t count = std::min<size_t>(static_cast<size_t>(n) + 1, SrcSize - in);
      const size_t kept = std::min(count, DstSize - out);
      if (ReverseBits) {
        for (size_t i = 0; i < kept; ++i) Dst[out + i] = VXReverseBits(Src[in + i]);
      } else {
        std::memcpy(Dst + out, Src + in, kept);
      }
      in += count;
      out += kept;
    } else if (n != -128) {
      if (in >= SrcSize) break;
      const uint8_t value = fix(Src[in++]);
      const size_t kept = std::min(static_cast<size_t>(1 - n), DstSize - out);
      std::memset(Dst + out, value, kept);
      out += kept;
    }
  }
  return {in, out};
}

}  // namespace vx
