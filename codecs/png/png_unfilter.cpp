// Unfiltering PNG rows (see png_unfilter.h). Up depends on the prior row alone and goes sixteen
// bytes at a time. Sub, Average and Paeth depend on the byte one pixel to the left, already
// unfiltered: with SSE2, pixels of 2 to 8 bytes go one pixel per step with all its bytes at once
// (eight bytes loaded, the pixel's own stored); 1-byte pixels go byte by byte.
#include "codecs/png/png_unfilter.h"

#include <cstdlib>
#include <cstring>

#include "codecs/png/png_filter.h"
#include "codecs/png/png_simd_internal.h"

#ifdef VX_PNG_SSE2
#include <immintrin.h>
#endif

namespace vx {

namespace {

void UnfilterScalar(int Type, uint8_t* r, const uint8_t* p, size_t n, size_t bpp) {
  const size_t head = bpp < n ? bpp : n;
  switch (Type) {
    case kVXPngFilterSub:
      for (size_t i = bpp; i < n; ++i) r[i] = uint8_t(r[i] + r[i - bpp]);
      break;
    case kVXPngFilterAverage:
      for (size_t i = 0; i < head; ++i) r[i] = uint8_t(r[i] + (p[i] >> 1));
      for (size_t i = bpp; i < n; ++i) r[i] = uint8_t(r[i] + ((r[i - bpp] + p[i]) >> 1));
      break;
    case kVXPngFilterPaeth:
      for (size_t i = 0; i < head; ++i) r[i] = uint8_t(r[i] + p[i]);
      for (size_t i = bpp; i < n; ++i) r[i] = uint8_t(r[i] + VXPngPaeth(r[i - bpp], p[i], p[i - bpp]));
      break;
    default:
      break;
  }
}

#ifdef VX_PNG_SSE2
inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
// Stores the pixel's own bytes only: a wider store would overlap the next pixel's load, which the
// processor then cannot serve from the store (it waits for the store to complete instead).
template <size_t Bpp>
inline void StorePixel(uint8_t* p, __m128i v) {
  const uint64_t bytes = uint64_t(_mm_cvtsi128_si64(v));
  std::memcpy(p, &bytes, Bpp);
}

// Pixels of 2 to 8 bytes, one per step. Every operation works lane by lane, so the lanes past the
// pixel (the next pixels' bytes, never stored) cannot reach the pixel's own.
template <size_t Bpp>
void UnfilterPixels(int Type, uint8_t* r, const uint8_t* p, size_t n) {
  constexpr size_t bpp = Bpp;
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
  __m128i a = zero;  // the pixel to the left, unfiltered
  switch (Type) {
    case kVXPngFilterSub:
      for (size_t x = 0; x < n; x += bpp) {
        a = _mm_add_epi8(Load8(r + x), a);
        StorePixel<Bpp>(r + x, a);
      }
      break;
    case kVXPngFilterAverage:
      for (size_t x = 0; x < n; x += bpp) {
        const __m128i b = Load8(p + x);
        // pavgb rounds up; the filter's average rounds down.
        const __m128i avg = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        a = _mm_add_epi8(Load8(r + x), avg);
        StorePixel<Bpp>(r + x, a);
      }
      break;
    case kVXPngFilterPaeth: {
      // In 16-bit lanes throughout: a, b and c of the pixel, the sum taken back to a byte.
      const __m128i low = _mm_set1_epi16(0xFF);
      __m128i c = zero;
      for (size_t x = 0; x < n; x += bpp) {
        const __m128i b = _mm_unpacklo_epi8(Load8(p + x), zero);
        const __m128i raw = _mm_unpacklo_epi8(Load8(r + x), zero);
        a = _mm_and_si128(_mm_add_epi16(raw, VXPngPaeth16(a, b, c)), low);
        StorePixel<Bpp>(r + x, _mm_packus_epi16(a, zero));
        c = b;
      }
      break;
    }
    default:
      break;
  }
}

// Paeth with SSSE3's absolute value and SSE4.1's blends: fewer steps from one pixel's result to
// the next pixel's predictor, which is what limits the loop. |b - c| does not depend on the left
// pixel and is taken outside that chain.
template <size_t Bpp>
__attribute__((target("sse4.1"))) void UnfilterPaethSse41(uint8_t* r, const uint8_t* p, size_t n) {
  constexpr size_t bpp = Bpp;
  const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(0xFF);
  __m128i a = zero, c = zero;
  for (size_t x = 0; x < n; x += bpp) {
    const __m128i b = _mm_cvtepu8_epi16(Load8(p + x));
    const __m128i raw = _mm_cvtepu8_epi16(Load8(r + x));
    const __m128i bc = _mm_sub_epi16(b, c);
    const __m128i pa = _mm_abs_epi16(bc);
    const __m128i ac = _mm_sub_epi16(a, c);
    const __m128i pb = _mm_abs_epi16(ac);
    const __m128i pc = _mm_abs_epi16(_mm_add_epi16(ac, bc));
    // a unless another distance is smaller; then b unless c's is smaller still.
    const __m128i notA = _mm_cmpgt_epi16(pa, _mm_min_epi16(pb, pc));
    const __m128i bOrC = _mm_blendv_epi8(b, c, _mm_cmpgt_epi16(pb, pc));
    const __m128i pred = _mm_blendv_epi8(a, bOrC, notA);
    a = _mm_and_si128(_mm_add_epi16(raw, pred), low);
    StorePixel<Bpp>(r + x, _mm_packus_epi16(a, zero));
    c = b;
  }
}

bool HaveSse41() {
  static const bool have = __builtin_cpu_supports("sse4.1");
  return have;
}

template <size_t Bpp>
void UnfilterWide(int Type, uint8_t* r, const uint8_t* p, size_t n) {
  if (Type == kVXPngFilterPaeth && HaveSse41()) UnfilterPaethSse41<Bpp>(r, p, n);
  else UnfilterPixels<Bpp>(Type, r, p, n);
}

// Pixels of 2 to 8 bytes (the sizes PNG pixels of 8 bits and more take); false for others.
bool UnfilterPixelsOf(int Type, uint8_t* r, const uint8_t* p, size_t n, size_t bpp) {
  switch (bpp) {
    case 2: UnfilterWide<2>(Type, r, p, n); return true;
    case 3: UnfilterWide<3>(Type, r, p, n); return true;
    case 4: UnfilterWide<4>(Type, r, p, n); return true;
    case 6: UnfilterWide<6>(Type, r, p, n); return true;
    case 8: UnfilterWide<8>(Type, r, p, n); return true;
    default: return false;
  }
}
#endif

}  // namespace

bool VXPngUnfilterRow(int Type, uint8_t* Row, const uint8_t* Prior, size_t Bytes, int Bpp) {
  const size_t bpp = Bpp > 1 ? size_t(Bpp) : 1;
  switch (Type) {
    case kVXPngFilterNone:
      return true;
    case kVXPngFilterUp: {
      size_t i = 0;
#ifdef VX_PNG_SSE2
      for (; i + 16 <= Bytes; i += 16) {
        const __m128i v = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Row + i)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(Prior + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Row + i), v);
      }
#endif
      for (; i < Bytes; ++i) Row[i] = uint8_t(Row[i] + Prior[i]);
      return true;
    }
    case kVXPngFilterSub:
    case kVXPngFilterAverage:
    case kVXPngFilterPaeth:
#ifdef VX_PNG_SSE2
      if (UnfilterPixelsOf(Type, Row, Prior, Bytes, bpp)) return true;
#endif
      UnfilterScalar(Type, Row, Prior, Bytes, bpp);
      return true;
    default:
      return false;
  }
}

}  // namespace vx
