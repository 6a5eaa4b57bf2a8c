// The dedicated interpolators of rfBilinear and rfBicubic, for source and destination of one
// format. Pixel centres are aligned: destination pixel i looks at source position
// (i + 0.5) x Ws / Wd - 0.5, kept inside the image.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/math.h"
#include "bitmap/resample_internal.h"

namespace vx::resample {

namespace {

// Maps destination index i to a source coordinate with pixel centres aligned, clamped to 0..Ws-1.
// With Ws = 2 and Wd = 4: i = 0 gives -0.25, clamped to 0; i = 1 gives 0.25; i = 3 gives 1.25,
// clamped to 1.
double SourcePos(int i, int Ws, int Wd) {
  return std::clamp((i + 0.5) * Ws / Wd - 0.5, 0.0, static_cast<double>(Ws - 1));
}

// Bilinear taps of one axis: two indexes and the weight of the second in 1/256.
struct TLinearTap {
  int i0, i1, w;
};

// Because p is never negative, the int cast is a floor. At the last source pixel i1 is clamped
// back to i0. For example, p = 0.25 gives i0 = 0, i1 = 1 and w = Round(64) = 64.
std::vector<TLinearTap> LinearTaps(int From, int To, int Ws, int Wd) {
  std::vector<TLinearTap> t;
  for (int i = From; i <= To; ++i) {
    const double p = SourcePos(i, Ws, Wd);
    const int i0 = static_cast<int>(p);
    t.push_back({i0, std::min(i0 + 1, Ws - 1), static_cast<int>(Round((p - i0) * 256))});
  }
  return t;
}

// Cubic convolution (a = -0.5): four taps per destination index.
struct TCubicTap {
  int i[4];
  double w[4];
};

// The taps between 1 and 2 are negative, so a cubic sum can leave the sample range; the clamp at
// the store handles that.
double Cubic(double x) {
  constexpr double a = -0.5;
  x = std::abs(x);
  if (x <= 1) return (a + 2) * x * x * x - (a + 3) * x * x + 1;
  if (x < 2) return a * x * x * x - 5 * a * x * x + 8 * a * x - 4 * a;
  return 0;
}

// Weights come from the unclamped tap positions, while the indexes are clamped. Near an edge this
// repeats the edge pixel instead of reading outside the area.
std::vector<TCubicTap> CubicTaps(int From, int To, int Ws, int Wd) {
  std::vector<TCubicTap> t;
  for (int i = From; i <= To; ++i) {
    const double p = SourcePos(i, Ws, Wd);
    const int i0 = static_cast<int>(p);
    TCubicTap c{};
    for (int k = 0; k < 4; ++k) {
      c.i[k] = std::clamp(i0 - 1 + k, 0, Ws - 1);
      c.w[k] = Cubic(p - (i0 - 1 + k));
    }
    t.push_back(c);
  }
  return t;
}

}  // namespace

// Each destination row blends two source rows: first across with weight h.w, then down with weight
// v.w. Both weights are out of 256, so the sum is scaled by 65536, and adding 32768 before the
// shift rounds it. Example: samples 100 and 200 with h.w = 64 and v.w = 0 give top = 32000, and
// (32000·256 + 32768) >> 16 = 125.
template <typename T, int C>
void VXBilinear(TVXPlanes& P) {
  const TVXSpan sp = P.Span;
  const auto tx = LinearTaps(sp.X1, sp.X2, P.Ws, P.Wd);
  const auto ty = LinearTaps(sp.Y1, sp.Y2, P.Hs, P.Hd);
  auto row = [&](int k) {
    const TLinearTap& v = ty[static_cast<size_t>(k)];
    const T* s0 = reinterpret_cast<const T*>((*P.Src)(v.i0));
    const T* s1 = reinterpret_cast<const T*>((*P.Src)(v.i1));
    T* d = reinterpret_cast<T*>((*P.Dst)(sp.Y1 + k));
    // If a row address is missing, that destination row is left as it was.
    if (!s0 || !s1 || !d) return;
    s0 += static_cast<int64_t>(P.X0) * C;
    s1 += static_cast<int64_t>(P.X0) * C;
    d += static_cast<int64_t>(sp.X1) * C;
    for (size_t j = 0; j < tx.size(); ++j) {
      const TLinearTap& h = tx[j];
      for (int c = 0; c < C; ++c) {
        const int64_t top = static_cast<int64_t>(s0[h.i0 * C + c]) * (256 - h.w) + static_cast<int64_t>(s0[h.i1 * C + c]) * h.w;
        const int64_t bottom = static_cast<int64_t>(s1[h.i0 * C + c]) * (256 - h.w) + static_cast<int64_t>(s1[h.i1 * C + c]) * h.w;
        d[j * C + c] = static_cast<T>((top * (256 - v.w) + bottom * v.w + 32768) >> 16);
      }
    }
  };
  // Bands run on several threads only when both row accessors hold stable addresses; otherwise
  // rows are done in order on this thread.
  const int threads = P.Src->Stable() && P.Dst->Stable() ? P.Threads : 1;
  VXRunItems(static_cast<int>(ty.size()), threads, row, nullptr);
}

template <typename T, int C>
void VXBicubic(TVXPlanes& P) {
  // Kept as a double so the double sum can be clamped before the cast.
  constexpr double kMax = std::numeric_limits<T>::max();
  const TVXSpan sp = P.Span;
  const auto tx = CubicTaps(sp.X1, sp.X2, P.Ws, P.Wd);
  const auto ty = CubicTaps(sp.Y1, sp.Y2, P.Hs, P.Hd);
  auto row = [&](int k) {
    const TCubicTap& v = ty[static_cast<size_t>(k)];
    const T* s[4];
    // All four source rows must exist. A missing one skips the whole destination row.
    for (int r = 0; r < 4; ++r) {
      s[r] = reinterpret_cast<const T*>((*P.Src)(v.i[r]));
      if (!s[r]) return;
      s[r] += static_cast<int64_t>(P.X0) * C;
    }
    T* d = reinterpret_cast<T*>((*P.Dst)(sp.Y1 + k));
    if (!d) return;
    d += static_cast<int64_t>(sp.X1) * C;
    for (size_t j = 0; j < tx.size(); ++j) {
      const TCubicTap& h = tx[j];
      for (int c = 0; c < C; ++c) {
        double sum = 0;
        for (int r = 0; r < 4; ++r) {
          double line = 0;
          for (int q = 0; q < 4; ++q) line += h.w[q] * s[r][h.i[q] * C + c];
          sum += v.w[r] * line;
        }
        // RoundFast rounds to nearest. The clamp to 0..kMax then removes any overshoot from the
        // negative lobes.
        d[j * C + c] = static_cast<T>(std::clamp(static_cast<double>(RoundFast(sum)), 0.0, kMax));
      }
    }
  };
  const int threads = P.Src->Stable() && P.Dst->Stable() ? P.Threads : 1;
  VXRunItems(static_cast<int>(ty.size()), threads, row, nullptr);
}

template void VXBilinear<uint8_t, 1>(TVXPlanes&);
template void VXBilinear<uint8_t, 3>(TVXPlanes&);
template void VXBilinear<uint8_t, 4>(TVXPlanes&);
template void VXBilinear<uint16_t, 1>(TVXPlanes&);
template void VXBilinear<uint16_t, 3>(TVXPlanes&);
template void VXBicubic<uint8_t, 1>(TVXPlanes&);
template void VXBicubic<uint8_t, 3>(TVXPlanes&);
template void VXBicubic<uint8_t, 4>(TVXPlanes&);
template void VXBicubic<uint16_t, 1>(TVXPlanes&);
template void VXBicubic<uint16_t, 3>(TVXPlanes&);

}  // namespace vx::resample
