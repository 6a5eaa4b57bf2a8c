// Row kernels of the PBM/PGM/PPM reader (see pnm_rows.h).
#include "codecs/pnm/pnm_rows.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VX_PNM_SSSE3 1
#endif

namespace vx {

namespace {

#ifdef VX_PNM_SSSE3
bool HasSSSE3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

// pshufb masks over 48 bytes (16 pixels) held in three registers a, b, c: Out[k] is made of the
// bytes of register Reg that output register k takes; -128 gives a zero byte.
struct TShuffleMasks {
  int8_t m[3][3][16];
  // Source byte of output byte j (0 .. 47), or -1 when the output byte is not wanted from there.
  template <typename F>
  constexpr explicit TShuffleMasks(F Source) : m{} {
    for (int k = 0; k < 3; ++k)
      for (int reg = 0; reg < 3; ++reg)
        for (int i = 0; i < 16; ++i) {
          const int src = Source(16 * k + i);
          m[k][reg][i] = static_cast<int8_t>(src / 16 == reg ? src % 16 : -128);
        }
  }
};
// Output byte j of a swapped pixel run comes from byte (pixel x 3) + 2 - (component).
constexpr TShuffleMasks kSwapMasks([](int j) { return j / 3 * 3 + 2 - j % 3; });

inline __m128i Mask(const int8_t* m) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m)); }

// 16 pixels per step; returns the pixels done.
__attribute__((target("ssse3"))) int64_t SwapRedBlueVector(uint8_t* p, int64_t n) {
  const auto& m = kSwapMasks.m;
  const __m128i a0 = Mask(m[0][0]), b0 = Mask(m[0][1]);
  const __m128i a1 = Mask(m[1][0]), b1 = Mask(m[1][1]), c1 = Mask(m[1][2]);
  const __m128i b2 = Mask(m[2][1]), c2 = Mask(m[2][2]);
  int64_t x = 0;
  for (; x + 16 <= n; x += 16, p += 48) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i o0 = _mm_or_si128(_mm_shuffle_epi8(a, a0), _mm_shuffle_epi8(b, b0));
    const __m128i o1 =
        _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, a1), _mm_shuffle_epi8(b, b1)), _mm_shuffle_epi8(c, c1));
    const __m128i o2 = _mm_or_si128(_mm_shuffle_epi8(b, b2), _mm_shuffle_epi8(c, c2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), o0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), o1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), o2);
  }
  return x;
}

// 16 grey bytes to 48 bytes per step; returns the pixels done.
__attribute__((target("ssse3"))) int64_t GreyToRGB24Vector(const uint8_t* s, uint8_t* d, int64_t n) {
  const __m128i m0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i m1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i m2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  int64_t x = 0;
  for (; x + 16 <= n; x += 16, d += 48) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_shuffle_epi8(v, m0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_shuffle_epi8(v, m1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), _mm_shuffle_epi8(v, m2));
  }
  return x;
}
#endif

}  // namespace

void VXPnmSwapRedBlue(uint8_t* Row, int64_t Pixels) {
  int64_t x = 0;
#ifdef VX_PNM_SSSE3
  if (HasSSSE3()) x = SwapRedBlueVector(Row, Pixels);
#endif
  for (uint8_t* p = Row + 3 * x; x < Pixels; ++x, p += 3) {
    const uint8_t r = p[0];
    p[0] = p[2];
    p[2] = r;
  }
}

void VXPnmGreyToRGB24(const uint8_t* Grey, uint8_t* Rgb, int64_t Pixels) {
  int64_t x = 0;
#ifdef VX_PNM_SSSE3
  if (HasSSSE3()) x = GreyToRGB24Vector(Grey, Rgb, Pixels);
#endif
  for (uint8_t* d = Rgb + 3 * x; x < Pixels; ++x, d += 3) d[0] = d[1] = d[2] = Grey[x];
}

void VXPnmSwapBytes16(uint8_t* Samples, int64_t Count) {
  for (int64_t i = 0; i < Count; ++i) {
    uint8_t* p = Samples + 2 * i;
    const uint8_t hi = p[0];
    p[0] = p[1];
    p[1] = hi;
  }
}

}  // namespace vx
