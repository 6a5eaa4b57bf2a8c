#include "codecs/common/packbits.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  // Far from both ends every code fits whole. There each code writes 16-byte blocks, a literal's
  // bytes or its run value chosen by a mask rather than a branch (the kind of the next code is
  // unpredictable), at least two blocks and more only for codes longer than 32 bytes; blocks may
  // pass the code's end by up to 31 bytes, which the following codes overwrite.
  constexpr size_t kSlack = 128 + 32;
#if defined(__SSE2__)
  while (!ReverseBits && DstSize - out >= kSlack && SrcSize - in >= kSlack) {
    const unsigned h = Src[in];
    const bool run = h > 128;
    const size_t count = run ? 257 - h : h < 128 ? h + 1 : 0;
    const __m128i mask = _mm_set1_epi8(run ? char(-1) : char(0));
    const __m128i value = _mm_and_si128(mask, _mm_set1_epi8(static_cast<char>(Src[in + 1])));
    const uint8_t* s = Src + in + 1;
    const auto block = [&](size_t i) {
      const __m128i literal = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + out + i), _mm_or_si128(value, _mm_andnot_si128(mask, literal)));
    };
    block(0);
    block(16);
    for (size_t i = 32; i < count; i += 16) block(i);
    in += run ? 2 : count + 1;
    out += count;
  }
#endif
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
