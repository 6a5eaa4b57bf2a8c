// Unfiltering PNG rows (see png_unfilter.h). Up depends on the prior row alone and goes sixteen
// bytes at a time. Sub, Average and Paeth depend on the byte one pixel to the left, already
// unfiltered: with SSE2, pixels of 2 to 8 bytes go one pixel per step with all its bytes at once
// (eight bytes loaded and stored, the lanes past the pixel written back as they were); 1-byte
// pixels go byte by byte.
#include "codecs/png/png_unfilter.h"

#include <cstdlib>

#include "codecs/png/png_filter.h"
#include "codecs/png/png_simd.h"

namespace vx {

namespace {

inline int PaethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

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
      for (size_t i = bpp; i < n; ++i) r[i] = uint8_t(r[i] + PaethPredictor(r[i - bpp], p[i], p[i - bpp]));
      break;
    default:
      break;
  }
}

#ifdef VX_PNG_SSE2
inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

// Pixels of 2 to 8 bytes, one per step. Mask keeps the lanes of one pixel: the predictor is
// added there only, so the bytes stored past the pixel are those just loaded.
void UnfilterPixels(int Type, uint8_t* r, const uint8_t* p, size_t n, size_t bpp) {
  alignas(16) uint8_t m[16] = {};
  for (size_t i = 0; i < bpp; ++i) m[i] = 0xFF;
  const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(m));
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
  __m128i a = zero;  // the pixel to the left, unfiltered
  switch (Type) {
    case kVXPngFilterSub:
      for (size_t x = 0; x < n; x += bpp) {
        a = _mm_add_epi8(Load8(r + x), _mm_and_si128(a, mask));
        Store8(r + x, a);
      }
      break;
    case kVXPngFilterAverage:
      for (size_t x = 0; x < n; x += bpp) {
        const __m128i b = Load8(p + x);
        // pavgb rounds up; the filter's average rounds down.
        const __m128i avg = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        a = _mm_add_epi8(Load8(r + x), _mm_and_si128(avg, mask));
        Store8(r + x, a);
      }
      break;
    case kVXPngFilterPaeth: {
      // In 16-bit lanes throughout: a, b and c of the pixel, the sum taken back to a byte.
      const __m128i low = _mm_set1_epi16(0xFF);
      const __m128i mask16 = _mm_unpacklo_epi8(mask, zero);
      __m128i c = zero;
      for (size_t x = 0; x < n; x += bpp) {
        const __m128i b = _mm_unpacklo_epi8(Load8(p + x), zero);
        const __m128i raw = _mm_unpacklo_epi8(Load8(r + x), zero);
        a = _mm_and_si128(_mm_add_epi16(raw, _mm_and_si128(VXPngPaeth16(a, b, c), mask16)), low);
        Store8(r + x, _mm_packus_epi16(a, zero));
        c = b;
      }
      break;
    }
    default:
      break;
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
      if (bpp >= 2) {
        UnfilterPixels(Type, Row, Prior, Bytes, bpp);
        return true;
      }
#endif
      UnfilterScalar(Type, Row, Prior, Bytes, bpp);
      return true;
    default:
      return false;
  }
}

}  // namespace vx
