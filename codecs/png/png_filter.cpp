// PNG row filters (see png_filter.h). Every filter reads only raw bytes (the row and its prior
// row), never its own output, so sixteen bytes are filtered at once where SSE2 is there; the
// first Bpp bytes (no left neighbour) and the tail go byte by byte.
#include "codecs/png/png_filter.h"

#include <cstdlib>
#include <cstring>

#include "codecs/png/png_simd_internal.h"

namespace vx {

namespace {

// Bytes [From, To) of the row, From >= Bpp, one at a time.
void FilterTail(int Type, const uint8_t* r, const uint8_t* p, size_t From, size_t To, size_t Bpp, uint8_t* o) {
  switch (Type) {
    case kVXPngFilterSub:
      for (size_t i = From; i < To; ++i) o[i] = uint8_t(r[i] - r[i - Bpp]);
      break;
    case kVXPngFilterUp:
      for (size_t i = From; i < To; ++i) o[i] = uint8_t(r[i] - p[i]);
      break;
    case kVXPngFilterAverage:
      for (size_t i = From; i < To; ++i) o[i] = uint8_t(r[i] - ((r[i - Bpp] + p[i]) >> 1));
      break;
    case kVXPngFilterPaeth:
      for (size_t i = From; i < To; ++i) o[i] = uint8_t(r[i] - VXPngPaeth(r[i - Bpp], p[i], p[i - Bpp]));
      break;
    default:
      std::memcpy(o + From, r + From, To - From);
      break;
  }
}

#ifdef VX_PNG_SSE2
inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Bytes from Bpp on, sixteen at a time; returns where the byte-wise tail begins.
size_t FilterBody(int Type, const uint8_t* r, const uint8_t* p, size_t n, size_t Bpp, uint8_t* o) {
  size_t i = Bpp;
  const __m128i zero = _mm_setzero_si128();
  switch (Type) {
    case kVXPngFilterSub:
      for (; i + 16 <= n; i += 16) Store(o + i, _mm_sub_epi8(Load(r + i), Load(r + i - Bpp)));
      break;
    case kVXPngFilterUp:
      for (; i + 16 <= n; i += 16) Store(o + i, _mm_sub_epi8(Load(r + i), Load(p + i)));
      break;
    case kVXPngFilterAverage:
      for (; i + 16 <= n; i += 16) {
        const __m128i a = Load(r + i - Bpp), b = Load(p + i);
        // pavgb rounds up; the filter's average rounds down.
        const __m128i avg = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
        Store(o + i, _mm_sub_epi8(Load(r + i), avg));
      }
      break;
    case kVXPngFilterPaeth:
      for (; i + 16 <= n; i += 16) {
        const __m128i a = Load(r + i - Bpp), b = Load(p + i), c = Load(p + i - Bpp);
        const __m128i lo = VXPngPaeth16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
        const __m128i hi = VXPngPaeth16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
        Store(o + i, _mm_sub_epi8(Load(r + i), _mm_packus_epi16(lo, hi)));
      }
      break;
    default:
      break;
  }
  return i;
}
#else
size_t FilterBody(int, const uint8_t*, const uint8_t*, size_t, size_t Bpp, uint8_t*) { return Bpp; }
#endif

}  // namespace

void VXPngFilterRow(int Type, const uint8_t* Row, const uint8_t* Prior, size_t Bytes, int Bpp, uint8_t* Out) {
  const size_t bpp = Bpp > 0 ? size_t(Bpp) : 1;
  if (!Prior) {
    // Against a row of zeros Up is None and Paeth is Sub (its predictor is then always the left
    // byte); Average halves the left byte.
    if (Type == kVXPngFilterUp) Type = kVXPngFilterNone;
    if (Type == kVXPngFilterPaeth) Type = kVXPngFilterSub;
    if (Type == kVXPngFilterAverage) {
      for (size_t i = 0; i < Bytes; ++i) Out[i] = uint8_t(Row[i] - (i >= bpp ? Row[i - bpp] >> 1 : 0));
      return;
    }
  }
  if (Type < kVXPngFilterSub || Type > kVXPngFilterPaeth) {
    std::memcpy(Out, Row, Bytes);
    return;
  }
  // The first pixel: left and upper-left are zero, so Sub and None agree, Average halves the
  // upper byte and Paeth predicts it.
  const size_t head = bpp < Bytes ? bpp : Bytes;
  for (size_t i = 0; i < head; ++i) {
    const int up = Prior ? Prior[i] : 0;
    const int pred = Type == kVXPngFilterUp || Type == kVXPngFilterPaeth ? up : Type == kVXPngFilterAverage ? up >> 1 : 0;
    Out[i] = uint8_t(Row[i] - pred);
  }
  if (Bytes <= bpp) return;
  const size_t from = FilterBody(Type, Row, Prior, Bytes, bpp, Out);
  FilterTail(Type, Row, Prior, from, Bytes, bpp, Out);
}

uint64_t VXPngResidueSum(const uint8_t* Filtered, size_t Bytes) {
  uint64_t sum = 0;
  size_t i = 0;
#ifdef VX_PNG_SSE2
  const __m128i zero = _mm_setzero_si128();
  __m128i acc = zero;
  for (; i + 16 <= Bytes; i += 16) {
    const __m128i x = Load(Filtered + i);
    // min(x, 256 - x) is the magnitude of x read as a signed byte.
    acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_min_epu8(x, _mm_sub_epi8(zero, x)), zero));
  }
  sum = uint64_t(_mm_cvtsi128_si64(acc)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(acc, acc)));
#endif
  for (; i < Bytes; ++i) {
    const int v = int8_t(Filtered[i]);
    sum += uint64_t(v < 0 ? -v : v);
  }
  return sum;
}

}  // namespace vx
