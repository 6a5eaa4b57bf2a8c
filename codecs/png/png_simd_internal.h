#pragma once
// What the PNG row filters and their inverse share: the Paeth predictor of one sample, and SSE2
// helpers (absolute values and the Paeth predictor of eight 16-bit lanes).
#include <cstdlib>

namespace vx {

// The Paeth predictor of one sample: a (left), b (up), c (upper left), ties going to a, then b.
inline int VXPngPaeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace vx

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define VX_PNG_SSE2 1

namespace vx {

inline __m128i VXPngAbs16(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }

// The Paeth predictor of eight 16-bit lanes (values 0 .. 255): a (left), b (up), c (upper left),
// ties going to a, then b.
inline __m128i VXPngPaeth16(__m128i a, __m128i b, __m128i c) {
  const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
  const __m128i pa = VXPngAbs16(bc), pb = VXPngAbs16(ac), pc = VXPngAbs16(_mm_add_epi16(ac, bc));
  const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
  const __m128i takeC = _mm_cmpgt_epi16(pb, pc);
  const __m128i bOrC = _mm_or_si128(_mm_and_si128(takeC, c), _mm_andnot_si128(takeC, b));
  return _mm_or_si128(_mm_and_si128(notA, bOrC), _mm_andnot_si128(notA, a));
}

}  // namespace vx
#endif
