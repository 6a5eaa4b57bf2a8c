// The 16-bit row pass (see dicom_rows16.h): a scalar form, and vector forms for SSE2 and, chosen
// at run time, AVX2 and AVX-512BW. The vector forms are the same steps at three register widths.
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

using TVec16 = TDicomRowMap16::TForm;

#if defined(__SSE2__)
// The vector forms' constants for a layout and window. The forms take them by value: a copy the
// stores cannot alias keeps them in registers through the loop.
TVec16 MakeVec16(const TDicomPrep16& P, const TDicomLinearWindow* W) {
  TVec16 v;
  v.Big = P.Big;
  v.Shift = P.Shift;
  v.Mask = P.Mask;
  v.SignBit = P.SignBit;
  const uint32_t m = P.Mask;
  const int bits = m != 0 && (m & (m + 1)) == 0 ? __builtin_ctz(~m) : 0;  // 0: not a run of low bits
  if (!P.Big && bits > 0 && P.Shift >= 0 && P.Shift + bits <= 16 && (P.SignBit == 0 || P.SignBit == 1u << (bits - 1))) {
    const bool signExtend = P.SignBit != 0;
    v.Prep = signExtend ? TVec16::pShiftSigned : P.Shift == 0 ? TVec16::pMask : TVec16::pShift;
    v.Up = 16 - P.Shift - bits;
    v.Down = 16 - bits;
  }
  if (!W) return v;
  v.Windowed = true;
  // The window's bounds within the range of the lanes' values. A window wholly above that
  // range leaves every t at 0, one wholly below at D: Low is moved so that the clamp gives that.
  const int64_t lo = W->Signed ? -32768 : 0, hi = W->Signed ? 32767 : 65535;
  int64_t low = W->Low;
  if (low > hi) low = hi;
  if (low + int64_t(W->D) < lo) low = lo - int64_t(W->D);
  v.Signed = W->Signed;
  v.Mono1 = W->Mono1;
  v.From = uint16_t(std::clamp(low, lo, hi));
  v.To = uint16_t(std::clamp(low + int64_t(W->D), lo, hi));
  v.Low = uint16_t(low);
  v.D = uint16_t(W->D);
  v.Q = uint16_t(W->Q);
  v.Fh = uint16_t(W->F >> 16);
  v.Fl = uint16_t(W->F & 0xFFFF);
  return v;
}

// Eight values at a time in 16-bit lanes, as Map16One. SSE2 has no unsigned 16-bit compare:
// unsigned values are biased into the signed order for the clamp, and the carry of the
// fraction's sum is found the same way. Returns how many values it did.
size_t Map16SSE2(const uint16_t* Src, uint16_t* Dst, size_t n, const TVec16 V, bool Windowed) {
  const __m128i mask = _mm_set1_epi16(int16_t(V.Mask)), signBit = _mm_set1_epi16(int16_t(V.SignBit));
  const __m128i shift = _mm_cvtsi32_si128(V.Shift), flip = _mm_set1_epi16(int16_t(0x8000));
  const __m128i bias = V.Signed ? _mm_setzero_si128() : flip;
  const __m128i vFrom = _mm_xor_si128(_mm_set1_epi16(int16_t(V.From)), bias);
  const __m128i vTo = _mm_xor_si128(_mm_set1_epi16(int16_t(V.To)), bias);
  const __m128i low = _mm_set1_epi16(int16_t(V.Low)), d = _mm_set1_epi16(int16_t(V.D));
  const __m128i q = _mm_set1_epi16(int16_t(V.Q)), fh = _mm_set1_epi16(int16_t(V.Fh)), fl = _mm_set1_epi16(int16_t(V.Fl));
  size_t x = 0;
  for (; x + 8 <= n; x += 8) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Src + x));
    if (V.Big) v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    v = _mm_sub_epi16(_mm_xor_si128(_mm_and_si128(_mm_srl_epi16(v, shift), mask), signBit), signBit);
    if (Windowed) {
      v = _mm_xor_si128(_mm_min_epi16(_mm_max_epi16(_mm_xor_si128(v, bias), vFrom), vTo), bias);
      __m128i t = _mm_sub_epi16(v, low);
      if (V.Mono1) t = _mm_sub_epi16(d, t);
      const __m128i part = _mm_mulhi_epu16(t, fl);
      const __m128i mid = _mm_mullo_epi16(t, fh), sum = _mm_add_epi16(mid, part);
      const __m128i carry = _mm_cmplt_epi16(_mm_xor_si128(sum, flip), _mm_xor_si128(mid, flip));  // -1 on carry
      v = _mm_sub_epi16(_mm_add_epi16(_mm_mullo_epi16(t, q), _mm_mulhi_epu16(t, fh)), carry);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Dst + x), v);
  }
  return x;
}

// The wider forms are compiled for each way of preparing the samples and, when windowed, for
// signed or unsigned values with or without the MONOCHROME1 mirror: fixed for a call, these are
// template parameters, so that the loops test nothing but their end (a test of each flag per
// step cost about a third of the pass).

// Sixteen values at a time, for processors with AVX2: the same steps, with unsigned compares
// for the clamp (AVX2 has them) and the stored values made by two shifts where they can be.
template <bool Windowed, int Prep, bool Signed, bool Mono1>
__attribute__((target("avx2"))) size_t Map16AVX2(const uint16_t* Src, uint16_t* Dst, size_t n, const TVec16 V) {
  const __m256i mask = _mm256_set1_epi16(int16_t(V.Mask)), signBit = _mm256_set1_epi16(int16_t(V.SignBit));
  const __m128i shift = _mm_cvtsi32_si128(V.Shift), up = _mm_cvtsi32_si128(V.Up), down = _mm_cvtsi32_si128(V.Down);
  const __m256i flip = _mm256_set1_epi16(int16_t(0x8000));
  const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0, 3, 2, 5, 4, 7, 6, 9, 8,
                                        11, 10, 13, 12, 15, 14);
  const __m256i vFrom = _mm256_set1_epi16(int16_t(V.From)), vTo = _mm256_set1_epi16(int16_t(V.To));
  const __m256i low = _mm256_set1_epi16(int16_t(V.Low)), d = _mm256_set1_epi16(int16_t(V.D));
  const __m256i q = _mm256_set1_epi16(int16_t(V.Q)), fh = _mm256_set1_epi16(int16_t(V.Fh)),
                fl = _mm256_set1_epi16(int16_t(V.Fl));
  size_t x = 0;
  for (; x + 16 <= n; x += 16) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Src + x));
    if constexpr (Prep == TVec16::pMask) {
      v = _mm256_and_si256(v, mask);
    } else if constexpr (Prep == TVec16::pShift) {
      v = _mm256_srl_epi16(_mm256_sll_epi16(v, up), down);
    } else if constexpr (Prep == TVec16::pShiftSigned) {
      v = _mm256_sra_epi16(_mm256_sll_epi16(v, up), down);
    } else {
      if (V.Big) v = _mm256_shuffle_epi8(v, swap);
      v = _mm256_sub_epi16(_mm256_xor_si256(_mm256_and_si256(_mm256_srl_epi16(v, shift), mask), signBit), signBit);
    }
    if constexpr (Windowed) {
      v = Signed ? _mm256_min_epi16(_mm256_max_epi16(v, vFrom), vTo) : _mm256_min_epu16(_mm256_max_epu16(v, vFrom), vTo);
      __m256i t = _mm256_sub_epi16(v, low);
      if constexpr (Mono1) t = _mm256_sub_epi16(d, t);
      const __m256i mid = _mm256_mullo_epi16(t, fh), sum = _mm256_add_epi16(mid, _mm256_mulhi_epu16(t, fl));
      const __m256i carry = _mm256_cmpgt_epi16(_mm256_xor_si256(mid, flip), _mm256_xor_si256(sum, flip));
      v = _mm256_sub_epi16(_mm256_add_epi16(_mm256_mullo_epi16(t, q), _mm256_mulhi_epu16(t, fh)), carry);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Dst + x), v);
  }
  return x;
}

// Thirty-two values at a time, for processors with AVX-512BW: the AVX2 steps, the carry taken
// as a lane mask.
template <bool Windowed, int Prep, bool Signed, bool Mono1>
__attribute__((target("avx512bw"))) size_t Map16AVX512(const uint16_t* Src, uint16_t* Dst, size_t n, const TVec16 V) {
  const __m512i mask = _mm512_set1_epi16(int16_t(V.Mask)), signBit = _mm512_set1_epi16(int16_t(V.SignBit));
  const __m128i shift = _mm_cvtsi32_si128(V.Shift), up = _mm_cvtsi32_si128(V.Up), down = _mm_cvtsi32_si128(V.Down);
  const __m512i swap = _mm512_set_epi64(0x0E0F0C0D0A0B0809, 0x0607040502030001, 0x0E0F0C0D0A0B0809, 0x0607040502030001,
                                        0x0E0F0C0D0A0B0809, 0x0607040502030001, 0x0E0F0C0D0A0B0809, 0x0607040502030001);
  const __m512i vFrom = _mm512_set1_epi16(int16_t(V.From)), vTo = _mm512_set1_epi16(int16_t(V.To));
  const __m512i low = _mm512_set1_epi16(int16_t(V.Low)), d = _mm512_set1_epi16(int16_t(V.D));
  const __m512i q = _mm512_set1_epi16(int16_t(V.Q)), fh = _mm512_set1_epi16(int16_t(V.Fh)),
                fl = _mm512_set1_epi16(int16_t(V.Fl)), one = _mm512_set1_epi16(1);
  size_t x = 0;
  for (; x + 32 <= n; x += 32) {
    __m512i v = _mm512_loadu_si512(Src + x);
    if constexpr (Prep == TVec16::pMask) {
      v = _mm512_and_si512(v, mask);
    } else if constexpr (Prep == TVec16::pShift) {
      v = _mm512_srl_epi16(_mm512_sll_epi16(v, up), down);
    } else if constexpr (Prep == TVec16::pShiftSigned) {
      v = _mm512_sra_epi16(_mm512_sll_epi16(v, up), down);
    } else {
      if (V.Big) v = _mm512_shuffle_epi8(v, swap);
      v = _mm512_sub_epi16(_mm512_xor_si512(_mm512_and_si512(_mm512_srl_epi16(v, shift), mask), signBit), signBit);
    }
    if constexpr (Windowed) {
      v = Signed ? _mm512_min_epi16(_mm512_max_epi16(v, vFrom), vTo) : _mm512_min_epu16(_mm512_max_epu16(v, vFrom), vTo);
      __m512i t = _mm512_sub_epi16(v, low);
      if constexpr (Mono1) t = _mm512_sub_epi16(d, t);
      const __m512i mid = _mm512_mullo_epi16(t, fh), sum = _mm512_add_epi16(mid, _mm512_mulhi_epu16(t, fl));
      v = _mm512_add_epi16(_mm512_mullo_epi16(t, q), _mm512_mulhi_epu16(t, fh));
      v = _mm512_mask_add_epi16(v, _mm512_cmplt_epu16_mask(sum, mid), v, one);
    }
    _mm512_storeu_si512(Dst + x, v);
  }
  return x;
}

bool HasAVX2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
bool HasAVX512() {
  static const bool has = __builtin_cpu_supports("avx512bw");
  return has;
}

// Every vector width for one form: the widest the processor has first, narrower ones for what
// is left.
template <int Prep, bool Windowed, bool Signed, bool Mono1>
size_t Map16Vectors(const uint16_t* Src, uint16_t* Dst, size_t n, const TVec16& V) {
  size_t x = 0;
  if (HasAVX512()) x = Map16AVX512<Windowed, Prep, Signed, Mono1>(Src, Dst, n, V);
  if (HasAVX2() && n - x >= 16) x += Map16AVX2<Windowed, Prep, Signed, Mono1>(Src + x, Dst + x, n - x, V);
  return n - x >= 8 ? x + Map16SSE2(Src + x, Dst + x, n - x, V, Windowed) : x;
}

using TVectors = size_t (*)(const uint16_t*, uint16_t*, size_t, const TVec16&);

template <int Prep>
TVectors ChooseVectors(const TVec16& V) {
  if (!V.Windowed) return &Map16Vectors<Prep, false, false, false>;
  if (V.Signed) return V.Mono1 ? &Map16Vectors<Prep, true, true, true> : &Map16Vectors<Prep, true, true, false>;
  return V.Mono1 ? &Map16Vectors<Prep, true, false, true> : &Map16Vectors<Prep, true, false, false>;
}
#endif

}  // namespace

TDicomRowMap16::TDicomRowMap16(const TDicomPrep16& Prep, const TDicomLinearWindow* Window)
    : fPrep(Prep), fWindow(Window ? *Window : TDicomLinearWindow{}), fWindowed(Window != nullptr) {
#if defined(__SSE2__)
  fForm = MakeVec16(Prep, Window);
  switch (fForm.Prep) {
    case TVec16::pMask: fVectors = ChooseVectors<TVec16::pMask>(fForm); break;
    case TVec16::pShift: fVectors = ChooseVectors<TVec16::pShift>(fForm); break;
    case TVec16::pShiftSigned: fVectors = ChooseVectors<TVec16::pShiftSigned>(fForm); break;
    default: fVectors = ChooseVectors<TVec16::pGeneral>(fForm); break;
  }
#endif
}

void TDicomRowMap16::Run(const uint16_t* Src, uint16_t* Dst, size_t n) const {
  const TDicomLinearWindow* w = fWindowed ? &fWindow : nullptr;
  size_t x = fVectors && n >= 8 ? fVectors(Src, Dst, n, fForm) : 0;
  for (; x < n; ++x) Dst[x] = Map16One(Src[x], fPrep, w);
}

}  // namespace vx::dicom
