// The kernel resampler (rfTriangle .. rfLinear): per destination column and row a list of source
// indexes with 8-bit fixed-point weights; a horizontal pass into a work image of clamped samples,
// in bands of rows on worker threads, then a vertical pass.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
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

// Sum of w x v divided by the sum of the weights (by 256 when that is 0), clamped.
template <typename T>
T Normalise(int64_t acc, int sum) {
  constexpr int64_t kMax = std::numeric_limits<T>::max();
  return static_cast<T>(std::clamp<int64_t>(acc / (sum != 0 ? sum : 256), 0, kMax));
}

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
      int64_t acc[C] = {};
      const int first = cx.First[jj], count = cx.Count[jj];
      for (int t = 0; t < count; ++t) {
        const T* p = s + static_cast<int64_t>(cx.Index[static_cast<size_t>(first + t)]) * C;
        const int w = cx.Weight[static_cast<size_t>(first + t)];
        for (int c = 0; c < C; ++c) acc[c] += static_cast<int64_t>(w) * p[c];
      }
      for (int c = 0; c < C; ++c) out[jj * C + c] = Normalise<T>(acc[c], cx.Sum[jj]);
    }
  };
  VXRunItems(nr, threads, horizontal,
             progress.On() ? std::function<void(int)>([&](int k) { progress.Step(rmin + k); }) : nullptr);

  // Vertical pass on this thread; its progress follows the destination rows on the same scale
  // (source height plus the destination columns the rows done so far stand for).
  std::vector<int64_t> acc(rowValues);
  for (int k = 0; k < ny; ++k) {
    const int y = sp.Y1 + k;
    const auto kk = static_cast<size_t>(k);
    std::fill(acc.begin(), acc.end(), 0);
    for (int t = 0; t < cy.Count[kk]; ++t) {
      const int w = cy.Weight[static_cast<size_t>(cy.First[kk] + t)];
      const T* row = &work[static_cast<size_t>(cy.Index[static_cast<size_t>(cy.First[kk] + t)] - rmin) * rowValues];
      for (size_t j = 0; j < rowValues; ++j) acc[j] += static_cast<int64_t>(w) * row[j];
    }
    T* d = reinterpret_cast<T*>((*P.Dst)(y));
    if (d) {
      d += static_cast<int64_t>(sp.X1) * C;
      for (size_t j = 0; j < rowValues; ++j) d[j] = Normalise<T>(acc[j], cy.Sum[kk]);
    }
    if (progress.On()) progress.Step(static_cast<int64_t>(P.Hs) + static_cast<int64_t>(k + 1) * P.Wd / ny);
  }
}

template void VXKernelResample<uint8_t, 1>(TVXPlanes&, TResampleFilter, const TVXProgressSink*);
template void VXKernelResample<uint8_t, 3>(TVXPlanes&, TResampleFilter, const TVXProgressSink*);
template void VXKernelResample<uint8_t, 4>(TVXPlanes&, TResampleFilter, const TVXProgressSink*);
template void VXKernelResample<uint16_t, 1>(TVXPlanes&, TResampleFilter, const TVXProgressSink*);
template void VXKernelResample<uint16_t, 3>(TVXPlanes&, TResampleFilter, const TVXProgressSink*);

}  // namespace vx::resample
