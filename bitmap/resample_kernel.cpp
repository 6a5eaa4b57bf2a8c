// The kernel resampler (rfTriangle .. rfLinear): per destination column and row a list of source
// indexes with 8-bit fixed-point weights; a horizontal pass into a work image of clamped samples,
// in bands of rows on worker threads, then a vertical pass.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <type_traits>
#include <vector>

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
  auto horizontal = [&](int k) {
    const T* s = reinterpret_cast<const T*>((*P.Src)(rmin + k));
    T* out = &work[static_cast<size_t>(k) * rowValues];
    if (!s) {
      std::fill(out, out + rowValues, T(0));
      return;
    }
    s += static_cast<int64_t>(P.X0) * C;
    for (int j = 0; j < nx; ++j) {
      const auto jj = static_cast<size_t>(j);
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
    }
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
    std::vector<TAcc<T>> acc(rowValues, 0);
    for (int t = 0; t < cy.Count[kk]; ++t) {
      const TAcc<T> w = cy.Weight[static_cast<size_t>(cy.First[kk] + t)];
      const T* row = &work[static_cast<size_t>(cy.Index[static_cast<size_t>(cy.First[kk] + t)] - rmin) * rowValues];
      for (size_t j = 0; j < rowValues; ++j) acc[j] += w * row[j];
    }
    T* d = reinterpret_cast<T*>((*P.Dst)(y));
    if (d) {
      d += static_cast<int64_t>(sp.X1) * C;
      for (size_t j = 0; j < rowValues; ++j) d[j] = ny_[kk](acc[j]);
    }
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
