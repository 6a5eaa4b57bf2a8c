// The kernel resampler (rfTriangle .. rfLinear): per destination column and row a list of source
// indexes with 8-bit fixed-point weights; a horizontal pass into a work image of clamped samples,
// in bands of rows on worker threads, then a vertical pass.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <type_traits>
#include <vector>

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#include <immintrin.h>
#define VX_KERNEL_X86 1
#endif

#include "base/math.h"
#include "bitmap/resample_internal.h"

namespace vx::resample {

namespace {

double Sinc(double x) {
  if (x == 0) return 1;
  x *= std::numbers::pi;
  return std::sin(x) / x;
}

struct TContributors {
  std::vector<int> First;   // per destination index: offset into Index/Weight
  std::vector<int> Count;
  std::vector<int> Sum;     // sum of the weights
  std::vector<int> Index;   // source index
  std::vector<int> Weight;  // weight x 256
};

// Contributor lists of destination indexes From..To for Ws source and Wd destination pixels.
TContributors Contributors(TResampleFilter Filter, int Ws, int Wd, int From, int To) {
  const double f = VXFilterSupport(Filter);
  const double s = (Ws == 1 || Wd == 1) ? static_cast<double>(Wd) / Ws : static_cast<double>(Wd - 1) / (Ws - 1);
  TContributors c;
  const int n = To - From + 1;
  c.First.resize(static_cast<size_t>(n));
  c.Count.resize(static_cast<size_t>(n));
  c.Sum.resize(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    const double centre = (From + k) / s;
    const double width = s >= 1 ? f : f / s;
    const auto j1 = static_cast<int64_t>(std::floor(centre - width));
    const auto j2 = static_cast<int64_t>(std::ceil(centre + width));
    const auto kk = static_cast<size_t>(k);
    c.First[kk] = static_cast<int>(c.Index.size());
    int sum = 0;
    for (int64_t j = j1; j <= j2; ++j) {
      const int64_t w = s >= 1 ? Round(VXFilterKernel(Filter, centre - j) * 256)
                               : Round(VXFilterKernel(Filter, (centre - j) * s) * 256 * s);
      if (w == 0) continue;
      // Mirrored at the edges, then kept inside.
      int64_t src = j < 0 ? -j : j >= Ws ? 2 * static_cast<int64_t>(Ws) - 1 - j : j;
      src = std::clamp<int64_t>(src, 0, Ws - 1);
      c.Index.push_back(static_cast<int>(src));
      c.Weight.push_back(static_cast<int>(w));
      sum += static_cast<int>(w);
    }
    if (c.Index.size() == static_cast<size_t>(c.First[kk])) {
      // Every weight rounded to 0 (a reduction beyond the weights' 8-bit precision): the source
      // pixel at the centre stands in, rather than a black result.
      c.Index.push_back(static_cast<int>(std::clamp<int64_t>(Round(centre), 0, Ws - 1)));
      c.Weight.push_back(256);
      sum = 256;
    }
    c.Count[kk] = static_cast<int>(c.Index.size()) - c.First[kk];
    c.Sum[kk] = sum;
  }
  return c;
}

// Sum of w x v divided (truncating) by the sum of the weights (by 256 when that is 0), clamped.
// A positive divisor divides by one multiplication (exact for every sum the weights can give).
template <typename T>
class TNormaliser {
public:
  TNormaliser(int Sum, int64_t PositiveWeights)
      : fD(Sum != 0 ? Sum : 256),
        fDiv(fD > 0 ? static_cast<uint32_t>(fD) : 1u, static_cast<uint64_t>(std::max<int64_t>(PositiveWeights, 0)) * kMax) {}
  T operator()(int64_t acc) const {
    if (fD > 0) {
      if (acc <= 0) return 0;
      const uint64_t q = fDiv(static_cast<uint64_t>(acc));
      return static_cast<T>(q > static_cast<uint64_t>(kMax) ? kMax : q);
    }
    return static_cast<T>(std::clamp<int64_t>(acc / fD, 0, kMax));
  }
  // The multiplier m with the same result as (max(acc, 0) x m) >> 32, clamped, for every sum the
  // weights can give, when it fits 32 bits (a positive divisor above 1); else 0.
  uint32_t Multiplier32() const {
    const uint64_t m = fD > 0 ? fDiv.Multiplier() : 0;
    return m <= 0xFFFFFFFFu ? static_cast<uint32_t>(m) : 0;
  }

private:
  static constexpr int64_t kMax = std::numeric_limits<T>::max();
  int64_t fD;
  TVXDivider fDiv;
};

template <typename T>
std::vector<TNormaliser<T>> Normalisers(const TContributors& c) {
  std::vector<TNormaliser<T>> n;
  n.reserve(c.Sum.size());
  for (size_t k = 0; k < c.Sum.size(); ++k) {
    int64_t positive = 0;
    for (int t = 0; t < c.Count[k]; ++t) positive += std::max(c.Weight[static_cast<size_t>(c.First[k] + t)], 0);
    n.emplace_back(c.Sum[k], positive);
  }
  return n;
}

// Accumulators: 32 bits hold any sum of 8-bit samples times the weights; 16-bit samples need 64.
template <typename T>
using TAcc = std::conditional_t<sizeof(T) == 1, int32_t, int64_t>;

#if defined(VX_KERNEL_X86)
// ---- 8-bit samples, 16 at a time: the same integer sums and divisions as the scalar loops ----

bool HasSSSE3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

// (max(a, 0) x m) >> 32 in each of the four 32-bit lanes; m in the low half of each 64-bit lane.
inline __m128i DivideLanes(__m128i a, __m128i m) {
  a = _mm_and_si128(a, _mm_cmpgt_epi32(a, _mm_setzero_si128()));
  const __m128i even = _mm_srli_epi64(_mm_mul_epu32(a, m), 32);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), m);
  return _mm_or_si128(even, _mm_and_si128(odd, _mm_set_epi32(-1, 0, -1, 0)));
}

// The weight pair (w0, w1) as one 32-bit value, low half first, for _mm_madd_epi16.
inline int32_t WeightPair(int w0, int w1) {
  return static_cast<int32_t>((static_cast<uint32_t>(w0) & 0xFFFFu) | (static_cast<uint32_t>(w1) << 16));
}

// Vertical pass over N values of one destination row: Rows[t] weighted by W[t] (Count rows),
// divided through the multiplier M. Returns the values done (a multiple of 16).
size_t VerticalRow8(const uint8_t* const* Rows, const int* W, int Count, size_t N, uint32_t M, uint8_t* D) {
  const __m128i zero = _mm_setzero_si128(), m = _mm_set1_epi64x(M);
  size_t j = 0;
  for (; j + 16 <= N; j += 16) {
    __m128i a0 = zero, a1 = zero, a2 = zero, a3 = zero;
    for (int t = 0; t < Count; t += 2) {
      const bool pair = t + 1 < Count;
      const __m128i ra = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Rows[t] + j));
      const __m128i rb = pair ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(Rows[t + 1] + j)) : zero;
      const __m128i w = _mm_set1_epi32(WeightPair(W[t], pair ? W[t + 1] : 0));
      const __m128i lo = _mm_unpacklo_epi8(ra, rb), hi = _mm_unpackhi_epi8(ra, rb);
      a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi8(lo, zero), w));
      a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi8(lo, zero), w));
      a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi8(hi, zero), w));
      a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi8(hi, zero), w));
    }
    const __m128i q01 = _mm_packs_epi32(DivideLanes(a0, m), DivideLanes(a1, m));
    const __m128i q23 = _mm_packs_epi32(DivideLanes(a2, m), DivideLanes(a3, m));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(D + j), _mm_packus_epi16(q01, q23));
  }
  return j;
}

// Horizontal pass of one row of 3-byte pixels for the destination columns whose source
// pixels lie in increasing order (the dropped zero weights leave gaps, filled here with zero
// weights) and can be read 16 bytes at a time. Columns whose weights fit bytes (reductions
// beyond about 2:1) take four pixels a step: one shuffle gathers each channel's four bytes, one
// byte multiply-add gives two sums of two per channel (no sum can saturate: checked), one word
// multiply-add by 1 joins them. The others take pixels t and t + 1 a step, spread into the word
// pairs (c(t), c(t + 1)) of each channel and multiplied with the weight pair.
struct THorizontalPlan8 {
  enum : uint8_t { kNone, kPairs, kQuads };
  std::vector<uint8_t> Kind;     // per column: how it is computed here (kNone: elsewhere)
  std::vector<int32_t> Start;    // byte offset of the first source pixel
  std::vector<int32_t> Steps;    // index into Weights of the first step, and the step count
  std::vector<int32_t> Count;
  struct alignas(16) TLanes {
    int32_t V[4];
  };
  std::vector<TLanes> Weights;  // per step: the weight pair in every lane, or the bytes of a quad
  std::vector<uint32_t> Mul;
};

__attribute__((target("ssse3"))) void HorizontalRow24(const uint8_t* S, uint8_t* Out, int N, const THorizontalPlan8& P) {
  const __m128i pairs = _mm_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1);
  const __m128i quads = _mm_setr_epi8(0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11, -1, -1, -1, -1);
  const __m128i ones = _mm_set1_epi16(1);
  for (int j = 0; j < N; ++j) {
    const auto jj = static_cast<size_t>(j);
    const uint8_t kind = P.Kind[jj];
    if (kind == THorizontalPlan8::kNone) continue;
    const uint8_t* p = S + P.Start[jj];
    const auto* w = reinterpret_cast<const __m128i*>(&P.Weights[static_cast<size_t>(P.Steps[jj])]);
    __m128i acc = _mm_setzero_si128();
    if (kind == THorizontalPlan8::kQuads) {
      for (int t = 0; t < P.Count[jj]; ++t, p += 12) {
        const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), quads);
        acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_maddubs_epi16(v, w[t]), ones));
      }
    } else {
      for (int t = 0; t < P.Count[jj]; ++t, p += 6)
        acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), pairs), w[t]));
    }
    const __m128i q = DivideLanes(acc, _mm_set1_epi64x(P.Mul[jj]));
    const int v = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(q, q), q));
    Out[jj * 3] = static_cast<uint8_t>(v);
    Out[jj * 3 + 1] = static_cast<uint8_t>(v >> 8);
    Out[jj * 3 + 2] = static_cast<uint8_t>(v >> 16);
  }
}

// Whether weights fit the quad steps: bytes, and no two-term sum of 8-bit samples beyond the
// signed 16-bit range the byte multiply-add saturates at.
bool FitsQuads(const std::vector<int>& W) {
  for (size_t t = 0; t < W.size(); t += 2) {
    const int w0 = W[t], w1 = t + 1 < W.size() ? W[t + 1] : 0;
    if (w0 < -128 || w0 > 127 || w1 < -128 || w1 > 127) return false;
    if (255 * (std::max(w0, 0) + std::max(w1, 0)) > 32767 || 255 * (std::min(w0, 0) + std::min(w1, 0)) < -32768) return false;
  }
  return true;
}
#endif

}  // namespace

double VXFilterSupport(TResampleFilter Filter) {
  switch (Filter) {
    case rfBell: return 1.5;
    case rfBSpline: case rfMitchell: return 2.0;
    case rfLanczos3: return 3.0;
    default: return 1.0;
  }
}

double VXFilterKernel(TResampleFilter Filter, double x) {
  const double ax = std::abs(x);
  switch (Filter) {
    case rfTriangle: return ax < 1 ? 1 - ax : 0;
    case rfHermite: return ax < 1 ? (2 * ax - 3) * x * x + 1 : 0;
    case rfBell:
      if (ax < 0.5) return 0.75 - x * x;
      if (ax < 1.5) return 0.5 * (ax - 1.5) * (ax - 1.5);
      return 0;
    case rfBSpline:
      if (ax < 1) return 0.5 * ax * ax * ax - x * x + 2.0 / 3;
      if (ax < 2) return (2 - ax) * (2 - ax) * (2 - ax) / 6;
      return 0;
    case rfLanczos3: return ax < 3 ? Sinc(x) * Sinc(x / 3) : 0;
    case rfMitchell:
      if (ax < 1) return (7 * ax * ax * ax - 12 * x * x + 16.0 / 3) / 6;
      if (ax < 2) return (-7.0 / 3 * ax * ax * ax + 12 * x * x - 20 * ax + 32.0 / 3) / 6;
      return 0;
    case rfNearest: return x > -0.5 && x <= 0.5 ? 1 : 0;
    case rfLinear: return x >= -1 && x < 1 ? 1 - ax : 0;
    default: return ax < 1 ? 1 - ax : 0;
  }
}

template <typename T, int C>
void VXKernelResample(TVXPlanes& P, TResampleFilter Filter, const TVXProgressSink* Progress) {
  const TVXSpan sp = P.Span;
  const int nx = sp.X2 - sp.X1 + 1, ny = sp.Y2 - sp.Y1 + 1;
  if (nx <= 0 || ny <= 0) return;
  const TContributors cx = Contributors(Filter, P.Ws, P.Wd, sp.X1, sp.X2);
  const TContributors cy = Contributors(Filter, P.Hs, P.Hd, sp.Y1, sp.Y2);
  // Only the source rows some destination row of the span reads are passed horizontally.
  const int rmin = *std::min_element(cy.Index.begin(), cy.Index.end());
  const int rmax = *std::max_element(cy.Index.begin(), cy.Index.end());
  const int nr = rmax - rmin + 1;
  const size_t rowValues = static_cast<size_t>(nx) * C;
  std::vector<T> work(static_cast<size_t>(nr) * rowValues);

  const std::vector<TNormaliser<T>> nx_ = Normalisers<T>(cx), ny_ = Normalisers<T>(cy);
  // Columns whose source pixels follow one another (all but those mirrored at the edges) are
  // read with a running pointer.
  std::vector<uint8_t> consecutive(static_cast<size_t>(nx));
  for (size_t j = 0; j < consecutive.size(); ++j) {
    bool run = true;
    for (int t = 1; t < cx.Count[j] && run; ++t)
      run = cx.Index[static_cast<size_t>(cx.First[j] + t)] == cx.Index[static_cast<size_t>(cx.First[j])] + t;
    consecutive[j] = run;
  }

  // Progress on the scale of source height plus destination width, only when it changes.
  TVXPassProgress progress(Progress, 100.0 / (P.Hs + P.Wd + 0.5), true);
  const int threads = P.Src->Stable() ? P.Threads : 1;
  auto column = [&](const T* s, T* out, size_t jj) {
    TAcc<T> acc[C] = {};
    const int first = cx.First[jj], count = cx.Count[jj];
    const int* index = &cx.Index[static_cast<size_t>(first)];
    const int* weight = &cx.Weight[static_cast<size_t>(first)];
    if (consecutive[jj]) {
      const T* p = s + static_cast<int64_t>(index[0]) * C;
      for (int t = 0; t < count; ++t, p += C) {
        const TAcc<T> w = weight[t];
        for (int c = 0; c < C; ++c) acc[c] += w * p[c];
      }
    } else {
      for (int t = 0; t < count; ++t) {
        const T* p = s + static_cast<int64_t>(index[t]) * C;
        const TAcc<T> w = weight[t];
        for (int c = 0; c < C; ++c) acc[c] += w * p[c];
      }
    }
    for (int c = 0; c < C; ++c) out[jj * C + c] = nx_[jj](acc[c]);
  };
#if defined(VX_KERNEL_X86)
  // 24-bit pixels: the columns the shuffles can serve go through them.
  THorizontalPlan8 plan;
  bool vectorRows = false;
  if constexpr (std::is_same_v<T, uint8_t> && C == 3) {
    vectorRows = HasSSSE3();
    if (vectorRows) {
      plan.Kind.assign(static_cast<size_t>(nx), THorizontalPlan8::kNone);
      plan.Start.assign(static_cast<size_t>(nx), 0);
      plan.Steps.assign(static_cast<size_t>(nx), 0);
      plan.Count.assign(static_cast<size_t>(nx), 0);
      plan.Mul.assign(static_cast<size_t>(nx), 0);
      std::vector<int> dense;
      for (size_t jj = 0; jj < static_cast<size_t>(nx); ++jj) {
        const int first = cx.First[jj], count = cx.Count[jj];
        const int* index = &cx.Index[static_cast<size_t>(first)];
        const int* weight = &cx.Weight[static_cast<size_t>(first)];
        const uint32_t mul = nx_[jj].Multiplier32();
        bool increasing = mul != 0;
        for (int t = 1; t < count && increasing; ++t) increasing = index[t] > index[t - 1];
        if (!increasing) continue;
        // The weights of source pixels index[0] .. index[count - 1], 0 for those left out.
        dense.assign(static_cast<size_t>(index[count - 1] - index[0] + 1), 0);
        for (int t = 0; t < count; ++t) dense[static_cast<size_t>(index[t] - index[0])] = weight[t];
        const auto n = static_cast<int64_t>(dense.size());
        // The last 16-byte load of a step must stay inside the source area.
        const int64_t start = static_cast<int64_t>(index[0]) * C, end = static_cast<int64_t>(P.Ws) * C;
        const int64_t quadSteps = (n + 3) / 4, pairSteps = (n + 1) / 2;
        if (start + 12 * (quadSteps - 1) + 16 <= end && FitsQuads(dense)) {
          plan.Kind[jj] = THorizontalPlan8::kQuads;
          plan.Count[jj] = static_cast<int32_t>(quadSteps);
        } else if (start + 6 * (pairSteps - 1) + 16 <= end &&
                   std::all_of(dense.begin(), dense.end(), [](int w) { return std::abs(w) <= 32767; })) {
          plan.Kind[jj] = THorizontalPlan8::kPairs;
          plan.Count[jj] = static_cast<int32_t>(pairSteps);
        } else {
          continue;
        }
        plan.Start[jj] = static_cast<int32_t>(start);
        plan.Steps[jj] = static_cast<int32_t>(plan.Weights.size());
        plan.Mul[jj] = mul;
        auto w = [&](int64_t t) { return t < n ? dense[static_cast<size_t>(t)] : 0; };
        if (plan.Kind[jj] == THorizontalPlan8::kQuads) {
          for (int64_t t = 0; t < n; t += 4) {
            // Bytes w0 w1 w2 w3 for each of the three channels, then four zeros.
            const auto quad = static_cast<int32_t>((static_cast<uint32_t>(w(t)) & 0xFFu) | (static_cast<uint32_t>(w(t + 1)) & 0xFFu) << 8 |
                                                   (static_cast<uint32_t>(w(t + 2)) & 0xFFu) << 16 | static_cast<uint32_t>(w(t + 3)) << 24);
            plan.Weights.push_back({{quad, quad, quad, 0}});
          }
        } else {
          for (int64_t t = 0; t < n; t += 2) {
            const int32_t pair = WeightPair(w(t), w(t + 1));
            plan.Weights.push_back({{pair, pair, pair, pair}});
          }
        }
      }
    }
  }
#endif
  auto horizontal = [&](int k) {
    const T* s = reinterpret_cast<const T*>((*P.Src)(rmin + k));
    T* out = &work[static_cast<size_t>(k) * rowValues];
    if (!s) {
      std::fill(out, out + rowValues, T(0));
      return;
    }
    s += static_cast<int64_t>(P.X0) * C;
#if defined(VX_KERNEL_X86)
    if constexpr (std::is_same_v<T, uint8_t> && C == 3) {
      if (vectorRows) {
        HorizontalRow24(s, out, nx, plan);
        for (size_t jj = 0; jj < static_cast<size_t>(nx); ++jj)
          if (plan.Kind[jj] == THorizontalPlan8::kNone) column(s, out, jj);
        return;
      }
    }
#endif
    for (size_t jj = 0; jj < static_cast<size_t>(nx); ++jj) column(s, out, jj);
  };
  VXRunItems(nr, threads, horizontal,
             progress.On() ? std::function<void(int)>([&](int k) { progress.Step(rmin + k); }) : nullptr);

  // Vertical pass, in bands of rows when the destination keeps its row addresses; its progress
  // follows the destination rows on the same scale (source height plus the destination columns
  // the rows done so far stand for), reported in row order.
  const int vthreads = P.Dst->Stable() ? P.Threads : 1;
  auto vertical = [&](int k) {
    const int y = sp.Y1 + k;
    const auto kk = static_cast<size_t>(k);
    T* d = reinterpret_cast<T*>((*P.Dst)(y));
    if (!d) return;
    d += static_cast<int64_t>(sp.X1) * C;
    const int count = cy.Count[kk];
    const int* weight = &cy.Weight[static_cast<size_t>(cy.First[kk])];
    const int* index = &cy.Index[static_cast<size_t>(cy.First[kk])];
    size_t done = 0;
#if defined(VX_KERNEL_X86)
    if constexpr (std::is_same_v<T, uint8_t>) {
      const uint32_t mul = ny_[kk].Multiplier32();
      bool fits = mul != 0;
      for (int t = 0; t < count && fits; ++t) fits = std::abs(weight[t]) <= 32767;
      if (fits) {
        std::vector<const uint8_t*> rows(static_cast<size_t>(count));
        for (int t = 0; t < count; ++t)
          rows[static_cast<size_t>(t)] = &work[static_cast<size_t>(index[t] - rmin) * rowValues];
        done = VerticalRow8(rows.data(), weight, count, rowValues, mul, d);
      }
    }
#endif
    // The values the vector loop left, or all of them.
    if (done == rowValues) return;
    std::vector<TAcc<T>> acc(rowValues - done, 0);
    for (int t = 0; t < count; ++t) {
      const TAcc<T> w = weight[t];
      const T* row = &work[static_cast<size_t>(index[t] - rmin) * rowValues + done];
      for (size_t j = 0; j < acc.size(); ++j) acc[j] += w * row[j];
    }
    for (size_t j = 0; j < acc.size(); ++j) d[done + j] = ny_[kk](acc[j]);
  };
  VXRunItems(ny, vthreads, vertical,
             progress.On() ? std::function<void(int)>([&](int k) {
               progress.Step(static_cast<int64_t>(P.Hs) + static_cast<int64_t>(k + 1) * P.Wd / ny);
             })
                           : nullptr);
}

template void VXKernelResample<uint8_t, 1>(TVXPlanes&, TResampleFilter, const TVXProgressSink*);
template void VXKernelResample<uint8_t, 3>(TVXPlanes&, TResampleFilter, const TVXProgressSink*);
template void VXKernelResample<uint8_t, 4>(TVXPlanes&, TResampleFilter, const TVXProgressSink*);
template void VXKernelResample<uint16_t, 1>(TVXPlanes&, TResampleFilter, const TVXProgressSink*);
template void VXKernelResample<uint16_t, 3>(TVXPlanes&, TResampleFilter, const TVXProgressSink*);

}  // namespace vx::resample
