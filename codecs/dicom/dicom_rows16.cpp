// The 16-bit row pass (see dicom_rows16.h): a scalar form, and vector forms for SSE2 and, chosen
// at run time, AVX2. The two vector forms are the same steps at two register widths.
#include "codecs/dicom/dicom_rows16.h"

#include <algorithm>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace vx::dicom {

namespace {

// One value: the raw sample made a stored value, then windowed when W is given: t = clamp(s -
// Low, 0, D), mirrored for MONOCHROME1, then floor(t * 65535 / D) as t * Q + (t * F) >> 32, Q and
// F the whole and (rounded up) 32-bit fractional parts of 65535 / D. For t <= D < 2^16 the
// rounding of F never reaches the next integer, so the result is the exact quotient.
uint16_t Map16One(uint16_t v, const TDicomPrep16& P, const TDicomLinearWindow* W) {
  if (P.Big) v = uint16_t((v >> 8) | (v << 8));
  v = uint16_t((((v >> P.Shift) & P.Mask) ^ P.SignBit) - P.SignBit);
  if (!W) return v;
  const int32_t s = W->Signed ? int32_t(int16_t(v)) : int32_t(v);
  const int32_t c = std::min(std::max(s - W->Low, 0), int32_t(W->D));
  const uint32_t t = W->Mono1 ? W->D - uint32_t(c) : uint32_t(c);
  return uint16_t(t * W->Q + uint32_t((uint64_t(t) * W->F) >> 32));
}

#if defined(__SSE2__)
// Eight values at a time in 16-bit lanes, as Map16One. The clamp runs on the stored values, its
// bounds taken into their range (unsigned values biased into the signed order the instructions
// compare in); t * F >> 32 is (t * Fh + (t * Fl >> 16)) >> 16 for F = Fh:Fl, the high halves from
// pmulhuw and the carry of the low halves' sum added. Returns how many values it did.
size_t Map16SSE2(const uint16_t* Src, uint16_t* Dst, size_t n, const TDicomPrep16& P, const TDicomLinearWindow* W) {
  const __m128i mask = _mm_set1_epi16(int16_t(P.Mask)), signBit = _mm_set1_epi16(int16_t(P.SignBit));
  const __m128i shift = _mm_cvtsi32_si128(P.Shift), flip = _mm_set1_epi16(int16_t(0x8000));
  const bool windowed = W != nullptr;
  const TDicomLinearWindow w = W ? *W : TDicomLinearWindow{};
  const int32_t lo = w.Signed ? -32768 : 0, hi = w.Signed ? 32767 : 65535;
  const int32_t from = std::clamp(w.Low, lo, hi);
  const int32_t to = int32_t(std::clamp<int64_t>(int64_t(w.Low) + w.D, lo, hi));
  const __m128i bias = w.Signed ? _mm_setzero_si128() : flip;
  const __m128i vFrom = _mm_xor_si128(_mm_set1_epi16(int16_t(from)), bias);
  const __m128i vTo = _mm_xor_si128(_mm_set1_epi16(int16_t(to)), bias);
  const __m128i low = _mm_set1_epi16(int16_t(w.Low)), d = _mm_set1_epi16(int16_t(w.D));
  const __m128i q = _mm_set1_epi16(int16_t(w.Q)), fh = _mm_set1_epi16(int16_t(w.F >> 16)),
                fl = _mm_set1_epi16(int16_t(w.F & 0xFFFF));
  size_t x = 0;
  for (; x + 8 <= n; x += 8) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + x));
    if (P.Big) v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    v = _mm_sub_epi16(_mm_xor_si128(_mm_and_si128(_mm_srl_epi16(v, shift), mask), signBit), signBit);
    if (windowed) {
      v = _mm_xor_si128(_mm_min_epi16(_mm_max_epi16(_mm_xor_si128(v, bias), vFrom), vTo), bias);
      __m128i t = _mm_sub_epi16(v, low);
      if (w.Mono1) t = _mm_sub_epi16(d, t);
      const __m128i part = _mm_mulhi_epu16(t, fl);
      const __m128i mid = _mm_mullo_epi16(t, fh), sum = _mm_add_epi16(mid, part);
      const __m128i carry = _mm_cmplt_epi16(_mm_xor_si128(sum, flip), _mm_xor_si128(mid, flip));  // -1 on carry
      v = _mm_sub_epi16(_mm_add_epi16(_mm_mullo_epi16(t, q), _mm_mulhi_epu16(t, fh)), carry);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + x), v);
  }
  return x;
}

// The same sixteen values at a time, for processors with AVX2. Plain: little-endian unsigned
// values at bit 0 of at most 15 bits, windowed from a low bound they can reach; then they are
// their own signed order and only the mask is taken before the clamp (the same results, fewer
// steps).
template <bool Plain>
__attribute__((target("avx2"))) size_t Map16AVX2(const uint16_t* Src, uint16_t* Dst, size_t n, const TDicomPrep16& P,
                                                 const TDicomLinearWindow* W) {
  const __m256i mask = _mm256_set1_epi16(int16_t(P.Mask)), signBit = _mm256_set1_epi16(int16_t(P.SignBit));
  const __m128i shift = _mm_cvtsi32_si128(P.Shift);
  const __m256i flip = _mm256_set1_epi16(int16_t(0x8000));
  const bool windowed = W != nullptr;
  const TDicomLinearWindow w = W ? *W : TDicomLinearWindow{};
  const int32_t lo = w.Signed ? -32768 : 0, hi = w.Signed ? 32767 : 65535;
  const int32_t from = std::clamp(w.Low, lo, hi);
  const int32_t to = int32_t(std::clamp<int64_t>(int64_t(w.Low) + w.D, lo, hi));
  const __m256i bias = w.Signed ? _mm256_setzero_si256() : flip;
  const __m256i vFrom = Plain ? _mm256_set1_epi16(int16_t(from)) : _mm256_xor_si256(_mm256_set1_epi16(int16_t(from)), bias);
  const __m256i vTo = _mm256_xor_si256(_mm256_set1_epi16(int16_t(to)), bias);
  const __m256i vPlainTo = _mm256_set1_epi16(int16_t(std::min(to, 0x7FFF)));
  const __m256i low = _mm256_set1_epi16(int16_t(w.Low)), d = _mm256_set1_epi16(int16_t(w.D));
  const __m256i q = _mm256_set1_epi16(int16_t(w.Q)), fh = _mm256_set1_epi16(int16_t(w.F >> 16)),
                fl = _mm256_set1_epi16(int16_t(w.F & 0xFFFF));
  size_t x = 0;
  for (; x + 16 <= n; x += 16) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Src + x));
    if (Plain) {
      v = _mm256_min_epi16(_mm256_max_epi16(_mm256_and_si256(v, mask), vFrom), vPlainTo);
    } else {
      if (P.Big) v = _mm256_or_si256(_mm256_slli_epi16(v, 8), _mm256_srli_epi16(v, 8));
      v = _mm256_sub_epi16(_mm256_xor_si256(_mm256_and_si256(_mm256_srl_epi16(v, shift), mask), signBit), signBit);
      if (windowed)
        v = _mm256_xor_si256(_mm256_min_epi16(_mm256_max_epi16(_mm256_xor_si256(v, bias), vFrom), vTo), bias);
    }
    if (windowed) {
      __m256i t = _mm256_sub_epi16(v, low);
      if (w.Mono1) t = _mm256_sub_epi16(d, t);
      const __m256i part = _mm256_mulhi_epu16(t, fl);
      const __m256i mid = _mm256_mullo_epi16(t, fh), sum = _mm256_add_epi16(mid, part);
      const __m256i carry = _mm256_cmpgt_epi16(_mm256_xor_si256(mid, flip), _mm256_xor_si256(sum, flip));
      v = _mm256_sub_epi16(_mm256_add_epi16(_mm256_mullo_epi16(t, q), _mm256_mulhi_epu16(t, fh)), carry);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Dst + x), v);
  }
  return x;
}
bool HasAVX2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

}  // namespace

void DicomMap16(const uint16_t* Src, uint16_t* Dst, size_t n, const TDicomPrep16& P, const TDicomLinearWindow* W) {
  size_t x = 0;
#if defined(__SSE2__)
  if (HasAVX2()) {
    const bool plain = W && !P.Big && P.Shift == 0 && P.SignBit == 0 && P.Mask <= 0x7FFF && !W->Signed &&
                       W->Low <= 0x7FFF;
    x = plain ? Map16AVX2<true>(Src, Dst, n, P, W) : Map16AVX2<false>(Src, Dst, n, P, W);
  }
  x += Map16SSE2(Src + x, Dst + x, n - x, P, W);
#endif
  for (; x < n; ++x) Dst[x] = Map16One(Src[x], P, W);
}

}  // namespace vx::dicom
