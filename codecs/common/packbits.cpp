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
  // Far from both ends every code fits whole. There a literal is copied and a run stored in
  // 32-byte steps, at least one step and more only for codes longer than 32 bytes; steps may pass
  // the code's end by up to 31 bytes, which the following codes overwrite. (A branch on the kind
  // of code costs less than blending both kinds in every step, even when the kinds alternate.)
  constexpr size_t kSlack = 128 + 32;
#if defined(__SSE2__)
  const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  const auto store = [](uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
  while (!ReverseBits && DstSize - out >= kSlack && SrcSize - in >= kSlack) {
    const unsigned h = Src[in];
    const uint8_t* s = Src + in + 1;
    uint8_t* d = Dst + out;
    if (h < 128) {
      const size_t count = h + 1;
      for (size_t i = 0; i < count; i += 32) {
        const __m128i a = load(s + i), b = load(s + i + 16);
        store(d + i, a);
        store(d + i + 16, b);
      }
      in += count + 1;
      out += count;
    } else {
      // A run, or the no-op 128 (which stores nothing that stays).
      const size_t count = h > 128 ? 257 - h : 0;
      const __m128i v = _mm_set1_epi8(static_cast<char>(s[0]));
      store(d, v);
      store(d + 16, v);
      for (size_t i = 32; i < count; i += 32) {
        store(d + i, v);
        store(d + i + 16, v);
      }
      in += h > 128 ? 2 : 1;
      out += count;
    }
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
