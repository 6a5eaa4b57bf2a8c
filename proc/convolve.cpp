// Convolution bands. Each output row sums its taps (the weights that are not zero, in kernel
// order) over the interior columns as plain byte offsets (3 dx), so the inner loops run over the
// row's bytes whatever the channel; the columns within KW/2 of the image's edges take their
// clamped neighbours one by one, in the same order, in doubles. The interior is summed in 32-bit
// fixed point where the kernel allows it (see TConvolveSharedFields): a byte whose fixed-point sum
// lies too close to a rounding boundary to be sure is computed again in doubles, so every byte is
// the double result's. Otherwise the interior is summed in doubles.
#include "proc/convolve.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VX_CONVOLVE_X86 1
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/math.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

constexpr int kChunk = 1536;  // bytes of a row summed at a time (accumulators stay in L1)

// clamp(Round(v), 0, 255) with Round taking halves to even: v is cut to -1 .. 256 first (which
// changes no result), then rounded by the 2^52 + 2^51 addition, exact for such values.
inline uint8_t RoundToByte(double v) {
  v = v < 256.0 ? v : 256.0;  // (NaN becomes 256)
  v = v > -1.0 ? v : -1.0;
  constexpr double kMagic = 6755399441055744.0;
  const auto r = static_cast<int>((v + kMagic) - kMagic);
  return static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
}

// The double sums, eight bytes at a time (a multiplication, then an addition: the same
// roundings as one sample at a time).
inline void MulAdd(double* acc, const uint8_t* s, size_t len, double w) {
  size_t j = 0;
#if defined(__SSE2__)
  const __m128d wv = _mm_set1_pd(w);
  const __m128i zero = _mm_setzero_si128();
  for (; j + 8 <= len; j += 8) {
    const __m128i v16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + j)), zero);
    const __m128i lo = _mm_unpacklo_epi16(v16, zero), hi = _mm_unpackhi_epi16(v16, zero);
    const __m128d d[4] = {_mm_cvtepi32_pd(lo), _mm_cvtepi32_pd(_mm_srli_si128(lo, 8)), _mm_cvtepi32_pd(hi),
                          _mm_cvtepi32_pd(_mm_srli_si128(hi, 8))};
    for (int k = 0; k < 4; ++k) {
      double* a = acc + j + 2 * k;
      _mm_storeu_pd(a, _mm_add_pd(_mm_loadu_pd(a), _mm_mul_pd(d[k], wv)));
    }
  }
#endif
  for (; j < len; ++j) acc[j] += w * static_cast<double>(s[j]);
}

// RoundToByte(acc[j] x m) for double sums, two at a time with the same steps.
inline void RoundToBytes(const double* acc, double m, uint8_t* o, size_t len) {
  size_t j = 0;
#if defined(__SSE2__)
  const __m128d mv = _mm_set1_pd(m), hi = _mm_set1_pd(256.0), lo = _mm_set1_pd(-1.0),
                magic = _mm_set1_pd(6755399441055744.0);
  for (; j + 2 <= len; j += 2) {
    __m128d v = _mm_mul_pd(_mm_loadu_pd(acc + j), mv);
    v = _mm_min_pd(v, hi);  // (NaN becomes 256, as in RoundToByte)
    v = _mm_max_pd(v, lo);
    v = _mm_sub_pd(_mm_add_pd(v, magic), magic);
    const __m128i r = _mm_cvttpd_epi32(v);
    const __m128i b = _mm_packus_epi16(_mm_packs_epi32(r, r), _mm_setzero_si128());
    const auto two = static_cast<uint16_t>(_mm_cvtsi128_si32(b));
    std::memcpy(o + j, &two, 2);
  }
#endif
  for (; j < len; ++j) o[j] = RoundToByte(acc[j] * m);
}

// The double result of one interior byte: Taps[t] is tap t's source at byte 0 of the span.
inline uint8_t ExactByte(const TConvolveSharedFields& f, const uint8_t* const* Taps, size_t j) {
  double s = 0;
  for (size_t t = 0; t < f.taps.size(); ++t)
    s += f.kernel[static_cast<size_t>(f.taps[t])] * static_cast<double>(Taps[t][j]);
  return RoundToByte(s * f.factor);
}

// The fixed-point bytes one at a time from byte J on; uncertain ones in doubles.
void FixedBytes(const TConvolveSharedFields& f, const uint8_t* const* Taps, uint8_t* Out, size_t J, size_t Len) {
  const int shift = f.fixedShift;
  const int32_t half = int32_t{1} << (shift - 1), mask = (int32_t{1} << shift) - 1, tol = f.fixedTol,
                top = (int32_t{1} << shift) - tol;
  const size_t n = f.taps.size();
  for (size_t j = J; j < Len; ++j) {
    int32_t s = 0;
    for (size_t t = 0; t < n; ++t) s += int32_t{f.fixedWeights[t]} * Taps[t][j];
    const int32_t a = s + half, frac = a & mask;
    Out[j] = frac > tol && frac < top ? static_cast<uint8_t>(std::clamp(a >> shift, 0, 255)) : ExactByte(f, Taps, j);
  }
}

#if defined(VX_CONVOLVE_X86)
// The fixed-point bytes sixteen at a time: the taps in pairs through 16 x 16 -> 32-bit
// multiply-adds (PairW packs a pair's two weights), the rounding boundary test on all sixteen
// sums. Returns the bytes done; the uncertain ones are listed in Redo.
__attribute__((target("avx2"))) size_t FixedBytesAVX2(const TConvolveSharedFields& f, const uint8_t* const* Taps,
                                                      const int32_t* PairW, size_t Pairs, uint8_t* Out, size_t Len,
                                                      std::vector<uint32_t>& Redo) {
  const int shift = f.fixedShift;
  const __m256i half = _mm256_set1_epi32(int32_t{1} << (shift - 1)),
                mask = _mm256_set1_epi32((int32_t{1} << shift) - 1), low = _mm256_set1_epi32(f.fixedTol),
                high = _mm256_set1_epi32((int32_t{1} << shift) - f.fixedTol);
  const __m128i count = _mm_cvtsi32_si128(shift);
  size_t j = 0;
  for (; j + 16 <= Len; j += 16) {
    // lo holds the sums of bytes 0-3 and 8-11, hi those of 4-7 and 12-15 (unpacking works
    // within each 128-bit half).
    __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
    for (size_t p = 0; p < Pairs; ++p) {
      const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Taps[2 * p] + j)));
      const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Taps[2 * p + 1] + j)));
      const __m256i w = _mm256_set1_epi32(PairW[p]);
      lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), w));
      hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), w));
    }
    lo = _mm256_add_epi32(lo, half);
    hi = _mm256_add_epi32(hi, half);
    const __m256i fl = _mm256_and_si256(lo, mask), fh = _mm256_and_si256(hi, mask);
    const int okl = _mm256_movemask_ps(_mm256_castsi256_ps(
        _mm256_and_si256(_mm256_cmpgt_epi32(fl, low), _mm256_cmpgt_epi32(high, fl))));
    const int okh = _mm256_movemask_ps(_mm256_castsi256_ps(
        _mm256_and_si256(_mm256_cmpgt_epi32(fh, low), _mm256_cmpgt_epi32(high, fh))));
    // Saturating packs clamp to 0 .. 255; the 16-bit halves come out in byte order.
    const __m256i words = _mm256_packs_epi32(_mm256_sra_epi32(lo, count), _mm256_sra_epi32(hi, count));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + j),
                     _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
    if ((okl & okh) != 0xFF) {
      for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t at = static_cast<uint32_t>(j) + (k < 4 ? k : k + 4);
        if (!(okl >> k & 1)) Redo.push_back(at);
        if (!(okh >> k & 1)) Redo.push_back(at + 4);
      }
    }
  }
  return j;
}

// The fixed-point taps grouped by weight: group g holds taps[start[g] .. start[g + 1] - 1] (at
// most 128, so that their byte sum fits 16 bits; an odd count of groups ends with an empty one),
// and pairW packs the weights of groups 2p and 2p + 1 as PairWeights does.
struct TFixedGroups {
  std::vector<uint32_t> taps, start{0};
  std::vector<int32_t> pairW;
};

TFixedGroups GroupFixedWeights(const TConvolveSharedFields& f) {
  TFixedGroups g;
  std::vector<int16_t> weights;
  std::vector<bool> taken(f.taps.size(), false);
  for (size_t t = 0; t < f.taps.size(); ++t) {
    if (taken[t]) continue;
    const int16_t w = f.fixedWeights[t];
    uint32_t n = 0;
    for (size_t u = t; u < f.taps.size() && n < 128; ++u)
      if (!taken[u] && f.fixedWeights[u] == w) {
        taken[u] = true;
        g.taps.push_back(static_cast<uint32_t>(u));
        ++n;
      }
    g.start.push_back(static_cast<uint32_t>(g.taps.size()));
    weights.push_back(w);
  }
  if (weights.size() & 1) {
    g.start.push_back(g.start.back());
    weights.push_back(0);
  }
  for (size_t p = 0; p < weights.size(); p += 2)
    g.pairW.push_back(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(weights[p])) |
                                           static_cast<uint32_t>(static_cast<uint16_t>(weights[p + 1])) << 16));
  return g;
}

// FixedBytesAVX2 with AVX-512 registers: 32 bytes a step, the boundary test in mask registers.
// Taps of equal weight are added in 16 bits first (TFixedGroups), so the multiply-adds run once
// per pair of distinct weights.
__attribute__((target("avx512f,avx512bw"))) size_t FixedBytesAVX512(const TConvolveSharedFields& f,
                                                                    const uint8_t* const* Taps, const TFixedGroups& G,
                                                                    uint8_t* Out, size_t Len,
                                                                    std::vector<uint32_t>& Redo) {
  const int shift = f.fixedShift;
  const __m512i half = _mm512_set1_epi32(int32_t{1} << (shift - 1)),
                mask = _mm512_set1_epi32((int32_t{1} << shift) - 1), low = _mm512_set1_epi32(f.fixedTol),
                high = _mm512_set1_epi32((int32_t{1} << shift) - f.fixedTol), zero = _mm512_setzero_si512();
  const __m128i count = _mm_cvtsi32_si128(shift);
  size_t j = 0;
  for (; j + 32 <= Len; j += 32) {
    // In each 128-bit quarter k, lo holds the sums of bytes 8k..8k+3 and hi those of 8k+4..8k+7.
    __m512i lo = zero, hi = zero;
    for (size_t p = 0; p < G.pairW.size(); ++p) {
      __m512i a = zero, b = zero;
      for (uint32_t k = G.start[2 * p]; k < G.start[2 * p + 1]; ++k)
        a = _mm512_add_epi16(a, _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(Taps[G.taps[k]] + j))));
      for (uint32_t k = G.start[2 * p + 1]; k < G.start[2 * p + 2]; ++k)
        b = _mm512_add_epi16(b, _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(Taps[G.taps[k]] + j))));
      const __m512i w = _mm512_set1_epi32(G.pairW[p]);
      lo = _mm512_add_epi32(lo, _mm512_madd_epi16(_mm512_unpacklo_epi16(a, b), w));
      hi = _mm512_add_epi32(hi, _mm512_madd_epi16(_mm512_unpackhi_epi16(a, b), w));
    }
    lo = _mm512_add_epi32(lo, half);
    hi = _mm512_add_epi32(hi, half);
    const __m512i fl = _mm512_and_si512(lo, mask), fh = _mm512_and_si512(hi, mask);
    const __mmask16 okl = _mm512_cmpgt_epi32_mask(fl, low) & _mm512_cmpgt_epi32_mask(high, fl);
    const __mmask16 okh = _mm512_cmpgt_epi32_mask(fh, low) & _mm512_cmpgt_epi32_mask(high, fh);
    // Signed saturation to 16 bits, negatives to 0, then unsigned saturation to bytes (the
    // zero-masking forms, whose unmasked ones start from an undefined register).
    const __m512i words = _mm512_max_epi16(
        _mm512_packs_epi32(_mm512_maskz_sra_epi32(0xFFFF, lo, count), _mm512_maskz_sra_epi32(0xFFFF, hi, count)), zero);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + j), _mm512_maskz_cvtusepi16_epi8(~__mmask32{0}, words));
    if ((okl & okh) != 0xFFFF) {
      for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t at = static_cast<uint32_t>(j) + 8 * (i / 4) + i % 4;
        if (!(okl >> i & 1)) Redo.push_back(at);
        if (!(okh >> i & 1)) Redo.push_back(at + 4);
      }
    }
  }
  return j;
}

// Kernels of small integer weights with Factor 1 (TConvolveSharedFields::smallInt): the sums are
// exact in 16 bits, taken 32 bytes at a time by pairs of taps with unsigned x signed byte
// multiply-adds (PairW packs a pair's two weights into one 16-bit word) and clamped by the
// saturating pack. Returns the bytes done.
__attribute__((target("avx2"))) size_t SmallIntBytesAVX2(const uint8_t* const* Taps, const int16_t* PairW,
                                                         size_t Pairs, uint8_t* Out, size_t Len) {
  size_t j = 0;
  for (; j + 32 <= Len; j += 32) {
    // lo holds the sums of bytes 0-7 and 16-23, hi those of 8-15 and 24-31.
    __m256i lo = _mm256_setzero_si256(), hi = _mm256_setzero_si256();
    for (size_t p = 0; p < Pairs; ++p) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Taps[2 * p] + j));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Taps[2 * p + 1] + j));
      const __m256i w = _mm256_set1_epi16(PairW[p]);
      lo = _mm256_add_epi16(lo, _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, b), w));
      hi = _mm256_add_epi16(hi, _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, b), w));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + j), _mm256_packus_epi16(lo, hi));
  }
  return j;
}
#endif

// The taps' weights as signed bytes, two to a 16-bit word (see SmallIntBytesAVX2).
std::vector<int16_t> SmallIntPairs(const TConvolveSharedFields& f) {
  std::vector<int16_t> w;
  for (size_t t = 0; t < f.taps.size(); t += 2) {
    const auto a = static_cast<uint8_t>(static_cast<int8_t>(f.kernel[static_cast<size_t>(f.taps[t])]));
    const auto b = static_cast<uint8_t>(
        t + 1 < f.taps.size() ? static_cast<int8_t>(f.kernel[static_cast<size_t>(f.taps[t + 1])]) : 0);
    w.push_back(static_cast<int16_t>(static_cast<uint16_t>(a | b << 8)));
  }
  return w;
}

// The taps' weights, two to a 32-bit word (the second of an odd count pairs with weight 0).
std::vector<int32_t> PairWeights(const TConvolveSharedFields& f) {
  std::vector<int32_t> w;
  for (size_t t = 0; t < f.taps.size(); t += 2) {
    const auto a = static_cast<uint16_t>(f.fixedWeights[t]);
    const auto b = static_cast<uint16_t>(t + 1 < f.taps.size() ? f.fixedWeights[t + 1] : 0);
    w.push_back(static_cast<int32_t>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b) << 16));
  }
  return w;
}

// Per band: what a row needs besides its source rows.
struct TRowScratch {
  std::vector<int32_t> pairW;
  std::vector<int16_t> smallPairs;
  std::vector<const uint8_t*> span;  // the taps' sources at the interior's first byte (padded to pairs)
  std::vector<const uint8_t*> restSpan;
  std::vector<uint32_t> redo;
  std::vector<double> acc;
#if defined(VX_CONVOLVE_X86)
  TFixedGroups groups;
#endif
  bool avx2 = false, avx512 = false;
};

// One output row: Rows[t] is the source row of tap t (of f.taps); Out receives the region's
// columns X1..X2-1 from byte 0.
void ConvolveRow(const TConvolveSharedFields& f, const uint8_t* const* Rows, uint8_t* Out, int X1, int X2,
                 TRowScratch& s) {
  const size_t n = f.taps.size();
  const int maxX = f.bitmapMaxX;
  const int hx = f.kwidth / 2;
  const int ia = std::clamp(hx, X1, X2), ib = std::clamp(maxX + 1 - hx, ia, X2);
  auto edgePixel = [&](int x) {
    double sum[3] = {0, 0, 0};
    for (size_t t = 0; t < n; ++t) {
      const auto i = static_cast<size_t>(f.taps[t]);
      const int sx = std::clamp(x + f.coXMap[i], 0, maxX);
      const uint8_t* p = Rows[t] + 3 * static_cast<size_t>(sx);
      const double w = f.kernel[i];
      for (int c = 0; c < 3; ++c) sum[c] += w * static_cast<double>(p[c]);
    }
    uint8_t* o = Out + 3 * static_cast<size_t>(x - X1);
    for (int c = 0; c < 3; ++c) o[c] = RoundToByte(sum[c] * f.factor);
  };
  for (int x = X1; x < ia; ++x) edgePixel(x);
  if (ib > ia) {
    const size_t len = 3 * static_cast<size_t>(ib - ia);
    s.span.resize(n + (n & 1));
    for (size_t t = 0; t < n; ++t)
      s.span[t] = Rows[t] + 3 * static_cast<ptrdiff_t>(ia + f.coXMap[static_cast<size_t>(f.taps[t])]);
    if (n & 1) s.span[n] = s.span[n - 1];
    uint8_t* o = Out + 3 * static_cast<size_t>(ia - X1);
#if defined(VX_CONVOLVE_X86)
    if (f.smallInt && s.avx2) {
      const size_t done = SmallIntBytesAVX2(s.span.data(), s.smallPairs.data(), s.smallPairs.size(), o, len);
      for (size_t j = done; j < len; ++j) o[j] = ExactByte(f, s.span.data(), j);
    } else
#endif
    if (f.fixedShift > 0) {
      size_t done = 0;
#if defined(VX_CONVOLVE_X86)
      if (s.avx2) {
        s.redo.clear();
        if (s.avx512) done = FixedBytesAVX512(f, s.span.data(), s.groups, o, len, s.redo);
        // The rest from byte `done`: the taps' sources move on with the output.
        const size_t listed = s.redo.size();
        std::vector<const uint8_t*>& rest = s.restSpan;
        rest.resize(s.span.size());
        for (size_t t = 0; t < rest.size(); ++t) rest[t] = s.span[t] + done;
        const size_t more = FixedBytesAVX2(f, rest.data(), s.pairW.data(), s.pairW.size(), o + done, len - done, s.redo);
        for (size_t k = listed; k < s.redo.size(); ++k) s.redo[k] += static_cast<uint32_t>(done);
        done += more;
        for (uint32_t j : s.redo) o[j] = ExactByte(f, s.span.data(), j);
      }
#endif
      FixedBytes(f, s.span.data(), o, done, len);
    } else {
      s.acc.resize(kChunk);
      for (size_t j0 = 0; j0 < len; j0 += kChunk) {
        const size_t l = std::min<size_t>(kChunk, len - j0);
        std::fill(s.acc.begin(), s.acc.begin() + static_cast<ptrdiff_t>(l), 0.0);
        for (size_t t = 0; t < n; ++t) MulAdd(s.acc.data(), s.span[t] + j0, l, f.kernel[static_cast<size_t>(f.taps[t])]);
        RoundToBytes(s.acc.data(), f.factor, o + j0, l);
      }
    }
  }
  for (int x = ib; x < X2; ++x) edgePixel(x);
}

// The fixed-point form of the kernel (see TConvolveSharedFields), when there is one whose
// tolerance leaves most sums certain. The bound: the double sum of n products differs from the
// exact sum by at most gamma(n + 1) x 255 x sum|w| and the product by Factor adds one more
// rounding; each fixed weight differs from w x Factor x 2^s by its own rounding plus that of
// w x Factor; all of it is taken with a margin.
void PlanFixedPoint(TConvolveSharedFields& f) {
  const double F = f.factor;
  const size_t n = f.taps.size();
  if (!std::isfinite(F) || n == 0) return;
  std::vector<double> t(n);
  double sumAbsW = 0, maxT = 0;
  for (size_t i = 0; i < n; ++i) {
    const double w = f.kernel[static_cast<size_t>(f.taps[i])];
    t[i] = w * F;
    if (!std::isfinite(w) || !std::isfinite(t[i])) return;
    sumAbsW += std::fabs(w);
    maxT = std::max(maxT, std::fabs(t[i]));
  }
  if (maxT == 0 || !std::isfinite(sumAbsW)) return;
  int exp = 0;
  const bool exactProducts = std::frexp(std::fabs(F), &exp) == 0.5;  // a power of two scales exactly
  const double u = std::ldexp(1.0, -53);
  const double gamma = static_cast<double>(n + 1) * u / (1 - static_cast<double>(n + 1) * u);
  const double sumError = gamma * 255 * sumAbsW;
  const double resultError = std::fabs(F) * (sumError + u * (255 * sumAbsW + sumError));
  for (int shift = 30; shift >= 1; --shift) {
    const double scale = std::ldexp(1.0, shift);
    if (maxT * scale + 0.5 > 32767) continue;
    std::vector<int16_t> q(n);
    int64_t sumQ = 0;
    double weightError = 0;
    for (size_t i = 0; i < n; ++i) {
      const double a = t[i] * scale;
      const double r = std::nearbyint(a);
      q[i] = static_cast<int16_t>(r);
      sumQ += static_cast<int64_t>(std::fabs(r));
      weightError += std::fabs(r - a) + (exactProducts ? 0 : u * std::fabs(a));
    }
    if (sumQ * 255 + (int64_t{1} << (shift - 1)) >= int64_t{INT32_MAX}) continue;
    const double tol = std::ceil((255 * weightError + resultError * scale) * 1.01) + 1;
    if (tol >= scale / 16) return;  // a smaller shift is coarser still
    f.fixedWeights = std::move(q);
    f.fixedShift = shift;
    f.fixedTol = static_cast<int32_t>(tol);
    return;
  }
}

}  // namespace

const char* VXConvolveKernelProblem(size_t Length, int KernelWidth, int KernelHeight) {
  if (KernelWidth < 1 || KernelHeight < 1) return "Kernel sizes must be at least 1";
  if (KernelWidth % 2 == 0 || KernelHeight % 2 == 0) return "Kernel sizes must be odd";
  if (Length < static_cast<size_t>(KernelWidth) * static_cast<size_t>(KernelHeight))
    return "Kernel holds fewer weights than its size";
  return "";
}

TConvolveThread::TConvolveThread(bool useThread, int x1_, int y1_, int x2_, int y2_,
                                 const TConvolveSharedFields& sharedFields_, int threadIndex_)
    : TVXExecutor(useThread), x1(x1_), y1(y1_), x2(x2_), y2(y2_), sharedFields(sharedFields_),
      threadIndex(threadIndex_) {}

void TConvolveThread::DoProgress() {
  if (sharedFields.OnProgress) sharedFields.OnProgress(sharedFields.Sender, percentage);
}

void TConvolveThread::Execute() {
  const TConvolveSharedFields& f = sharedFields;
  const bool collected = !f.rows.empty();
  const size_t rowBytes = 3 * static_cast<size_t>(f.bitmapMaxX + 1);
  const int kh = f.kheight, hy = kh / 2;
  // Copies of the source rows y - hy .. y + hy (clamped), row r in slot (r - first) mod kh: each
  // is taken before this band writes it; rows outside the band come from the saved copies.
  std::vector<uint8_t> ring(static_cast<size_t>(kh) * rowBytes);
  const int first = y1 - hy;
  auto slot = [&](int r) { return ring.data() + static_cast<size_t>((r - first) % kh) * rowBytes; };
  auto load = [&](int r) {
    const int sr = std::clamp(r, 0, f.bitmapMaxY);
    const uint8_t* src;
    if (sr < y1 || sr > y2) src = f.savedRows.at(sr).data();
    else src = collected ? f.rows[static_cast<size_t>(sr)] : static_cast<const uint8_t*>(f.bitmap->ScanLine(sr));
    if (src) std::memcpy(slot(r), src, rowBytes);
    else std::memset(slot(r), 0, rowBytes);
  };
  for (int r = first; r < y1 + hy; ++r) load(r);
  TRowScratch scratch;
  if (f.fixedShift > 0) {
    scratch.pairW = PairWeights(f);
#if defined(VX_CONVOLVE_X86)
    scratch.groups = GroupFixedWeights(f);
#endif
  }
  if (f.smallInt) scratch.smallPairs = SmallIntPairs(f);
#if defined(VX_CONVOLVE_X86)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  static const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  scratch.avx2 = avx2;
  scratch.avx512 = avx2 && avx512;
#endif
  std::vector<const uint8_t*> taps(f.taps.size());
  std::vector<uint8_t> out(3 * static_cast<size_t>(std::max(x2 - x1, 0)));
  const bool report = !UseThread() && threadIndex == 0 && f.OnProgress;
  int last = -1;
  for (int y = y1; y <= y2; ++y) {
    load(y + hy);
    for (size_t t = 0; t < taps.size(); ++t) taps[t] = slot(y + f.coYMap[static_cast<size_t>(f.taps[t])]);
    uint8_t* dst = collected ? f.rows[static_cast<size_t>(y)] + 3 * static_cast<size_t>(x1) : out.data();
    ConvolveRow(f, taps.data(), dst, x1, x2, scratch);
    if (!collected) {
      if (auto* d = static_cast<uint8_t*>(f.bitmap->ScanLine(y))) std::memcpy(d + 3 * static_cast<size_t>(x1), out.data(), out.size());
    }
    if (report) {
      // Over the band's rows; a band of one row has nothing to divide and reports 100.
      const int per = y2 > y1 ? static_cast<int>(Trunc(static_cast<double>(y - y1) / (y2 - y1) * 100)) : 100;
      if (per != last) {
        percentage = last = per;
        DoProgress();
      }
    }
  }
}

void VXConvolve(TVXBitmap& Bitmap, const TVXRegion& Region, const std::vector<double>& Kernel, int KernelWidth,
                int KernelHeight, double Factor, const TVXProgressSink& Progress, int Threads) {
  if (Bitmap.PixelFormat() != vx24RGB || Factor == 0) return;
  if (*VXConvolveKernelProblem(Kernel.size(), KernelWidth, KernelHeight)) return;
  const TVXRegion r = VXClipRegion(Bitmap, Region);
  if (r.IsEmpty()) return;

  TConvolveSharedFields f;
  f.ksize = KernelWidth * KernelHeight;
  f.kwidth = KernelWidth;
  f.kheight = KernelHeight;
  f.kernel.assign(Kernel.begin(), Kernel.begin() + f.ksize);
  f.factor = Factor;
  f.bitmap = &Bitmap;
  const int hy = KernelHeight / 2, hx = KernelWidth / 2;
  for (int dy = -hy; dy <= hy; ++dy)
    for (int dx = -hx; dx <= hx; ++dx) {
      f.coXMap.push_back(dx);
      f.coYMap.push_back(dy);
    }
  for (int i = 0; i < f.ksize; ++i)
    if (f.kernel[static_cast<size_t>(i)] != 0) f.taps.push_back(i);
  f.bitmapMaxX = Bitmap.Width() - 1;
  f.bitmapMaxY = Bitmap.Height() - 1;
  f.OnProgress = Progress.OnProgress;
  f.Sender = Progress.Sender;
  f.region = r;
  PlanFixedPoint(f);
  if (Factor == 1) {
    int sumAbs = 0;
    f.smallInt = true;
    for (const int i : f.taps) {
      const double w = f.kernel[static_cast<size_t>(i)];
      f.smallInt = f.smallInt && w == std::floor(w) && w >= -128 && w <= 127;
      if (f.smallInt) sumAbs += static_cast<int>(std::fabs(w));
    }
    f.smallInt = f.smallInt && sumAbs * 255 <= 32767;
  }

  const bool inMemory = Bitmap.Location() != vxFile && !Bitmap.IsVirtual();
  int count = Threads > 0 ? Threads : VXGlobalSettings().ThreadsFor(Bitmap.Width(), Bitmap.Height());
  if (!inMemory) count = 1;
  count = std::clamp(count, 1, r.Height());  // never more bands than rows
  if (inMemory) {
    for (int y = 0; y <= f.bitmapMaxY; ++y) f.rows.push_back(static_cast<uint8_t*>(Bitmap.ScanLine(y)));
    if (std::find(f.rows.begin(), f.rows.end(), nullptr) != f.rows.end()) return;
  }

  // Bands of (nearly) equal height, in order; band k covers rows Y1 + k H / count onwards. The
  // rows next to each band that it does not write itself are copied first.
  const int64_t h = r.Height();
  std::vector<std::pair<int, int>> bands;
  const size_t rowBytes = 3 * static_cast<size_t>(Bitmap.Width());
  for (int k = 0; k < count; ++k) {
    const int by1 = r.Y1 + static_cast<int>(h * k / count), by2 = r.Y1 + static_cast<int>(h * (k + 1) / count) - 1;
    bands.emplace_back(by1, by2);
    for (int dy = 1; dy <= hy; ++dy)
      for (const int row : {by1 - dy, by2 + dy}) {
        const int sr = std::clamp(row, 0, f.bitmapMaxY);
        if ((sr >= by1 && sr <= by2) || f.savedRows.count(sr)) continue;
        std::vector<uint8_t>& copy = f.savedRows[sr];
        copy.assign(rowBytes, 0);
        if (const void* src = inMemory ? f.rows[static_cast<size_t>(sr)] : Bitmap.ScanLine(sr))
          std::memcpy(copy.data(), src, rowBytes);
      }
  }
  TVXThreadPool pool;
  for (int k = 0; k < count; ++k)
    pool.Add(std::make_unique<TConvolveThread>(count > 1, r.X1, bands[static_cast<size_t>(k)].first, r.X2,
                                               bands[static_cast<size_t>(k)].second, f, k));
  pool.Join();
}

}  // namespace vx
