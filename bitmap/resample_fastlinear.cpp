// rfFastLinear: linear interpolation along an axis that grows, an integer box mean (both ends
// inclusive) along an axis that shrinks or keeps its size; a horizontal pass into a table of
// signed values, then a vertical pass. Both passes run in bands of rows on the thread budget.
#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "base/math.h"
#include "bitmap/resample_internal.h"

namespace vx::resample {

namespace {

// Averages source pixels Start[k]..End[k] into Out (C values per column), with sums of type Acc.
// Three channels (the common case) keep one register per channel, four pixels per step.
template <typename T, int C, typename Acc, typename I>
void ReduceRow(const T* s, I* out, int nx, const int* start, const int* end, const TVXDivider* div) {
  for (int k = 0; k < nx; ++k, out += C) {
    const T* p = s + static_cast<int64_t>(start[k]) * C;
    const T* e = s + (static_cast<int64_t>(end[k]) + 1) * C;
    if constexpr (C == 3) {
      Acc a0 = 0, a1 = 0, a2 = 0;
      for (; e - p >= 12; p += 12) {
        a0 += static_cast<Acc>(p[0]) + p[3] + p[6] + p[9];
        a1 += static_cast<Acc>(p[1]) + p[4] + p[7] + p[10];
        a2 += static_cast<Acc>(p[2]) + p[5] + p[8] + p[11];
      }
      for (; p < e; p += 3) {
        a0 += p[0];
        a1 += p[1];
        a2 += p[2];
      }
      out[0] = static_cast<I>(div[k](a0));
      out[1] = static_cast<I>(div[k](a1));
      out[2] = static_cast<I>(div[k](a2));
    } else if constexpr (C == 1) {
      Acc a = 0;
      for (; e - p >= 4; p += 4) a += static_cast<Acc>(p[0]) + p[1] + p[2] + p[3];
      for (; p < e; ++p) a += *p;
      out[0] = static_cast<I>(div[k](a));
    } else {
      Acc acc[C] = {};
      for (; p < e; p += C)
        for (int c = 0; c < C; ++c) acc[c] += p[c];
      for (int c = 0; c < C; ++c) out[c] = static_cast<I>(div[k](acc[c]));
    }
  }
}

// Keeps the last two table rows a band of destination rows computed, so the row shared by
// neighbouring destination rows is computed once.
template <typename I>
class TRowCache {
public:
  explicit TRowCache(size_t Values) : fRows{std::vector<I>(Values), std::vector<I>(Values)} {}
  // The row r, computed by Make(r, out) when it is not held; Keep (another row the caller still
  // uses) is not evicted.
  template <typename F>
  const I* Get(int r, int Keep, F&& Make) {
    for (int i = 0; i < 2; ++i)
      if (fRow[i] == r) return fRows[i].data();
    const int slot = fRow[0] == Keep ? 1 : fRow[1] == Keep ? 0 : fNext;
    fNext = 1 - slot;
    fRow[slot] = r;
    Make(r, fRows[slot].data());
    return fRows[slot].data();
  }

private:
  std::vector<I> fRows[2];
  int fRow[2] = {-1, -1};
  int fNext = 0;
};

}  // namespace

template <typename T, int C>
void VXFastLinear(TVXPlanes& P, const TVXProgressSink* Progress) {
  // Interpolated values may overshoot the sample range (the fraction reaches back to -0.5), so
  // the table is signed and one size up from the samples.
  using I = std::conditional_t<sizeof(T) == 1, int16_t, int32_t>;
  constexpr int64_t kMax = std::numeric_limits<T>::max();
  const int Ws = P.Ws, Hs = P.Hs, Wd = P.Wd, Hd = P.Hd;
  const TVXSpan sp = P.Span;
  const int nx = sp.X2 - sp.X1 + 1, ny = sp.Y2 - sp.Y1 + 1;
  if (nx <= 0 || ny <= 0) return;

  if (Ws == Wd && Hs == Hd) {  // equal sizes: a copy
    for (int y = sp.Y1; y <= sp.Y2; ++y) {
      const T* s = reinterpret_cast<const T*>((*P.Src)(y));
      T* d = reinterpret_cast<T*>((*P.Dst)(y));
      if (s && d)
        std::memcpy(d + static_cast<int64_t>(sp.X1) * C, s + static_cast<int64_t>(P.X0 + sp.X1) * C,
                    static_cast<size_t>(nx) * C * sizeof(T));
    }
    return;
  }

  const double a = static_cast<double>(Wd) / Ws, b = static_cast<double>(Hd) / Hs;
  // Column tables: start is the rounded (not truncated) source position, so the fraction lies
  // between -0.5 and 0.5; the end comes from the next column (the last one's from itself).
  std::vector<int> start(static_cast<size_t>(nx)), end(static_cast<size_t>(nx)), next(static_cast<size_t>(nx));
  std::vector<double> frac(static_cast<size_t>(nx));
  std::vector<TVXDivider> div(static_cast<size_t>(nx));
  for (int k = 0; k < nx; ++k) {
    const int i = sp.X1 + k;
    const double p = i / a;
    const int st = static_cast<int>(std::min<int64_t>(Round(p), Ws - 1));
    const auto kk = static_cast<size_t>(k);
    start[kk] = st;
    frac[kk] = p - st;
    next[kk] = std::min(st + 1, Ws - 1);
    const int64_t en = Round(std::min(i + 1, Wd - 1) / a + 1e-10);
    end[kk] = static_cast<int>(std::clamp<int64_t>(en, st, Ws - 1));
    const int64_t count = end[kk] - st + 1;
    div[kk] = TVXDivider(static_cast<uint32_t>(count), static_cast<uint64_t>(kMax * count));
  }

  // Rows of the table each destination row reads.
  auto rowsOf = [&](int y, int& r0, int& r1, double& f) {
    if (b > 1) {
      const double p = y / b;
      r0 = static_cast<int>(std::clamp<int64_t>(Trunc(p), 0, Hs - 1));
      f = p - r0;
      r1 = r0 + 1 < Hs ? r0 + 1 : r0;
    } else {
      r0 = static_cast<int>(std::clamp<int64_t>(Round(y / b), 0, Hs - 1));
      r1 = static_cast<int>(std::clamp<int64_t>(Round(std::min(y + 1, Hd - 1) / b), r0, Hs - 1));
      f = 0;
    }
  };
  const size_t rowValues = static_cast<size_t>(nx) * C;
  const bool wideSums = kMax * static_cast<int64_t>(Ws) >= (int64_t{1} << 32);
  const int threads = P.Src->Stable() && P.Dst->Stable() ? P.Threads : 1;

  // Horizontal pass of one source row into a table row.
  auto horizontal = [&](int r, I* out) {
    const T* s = reinterpret_cast<const T*>((*P.Src)(r));
    if (!s) {
      std::fill(out, out + rowValues, I(0));
      return;
    }
    s += static_cast<int64_t>(P.X0) * C;
    if (a > 1) {
      for (int j = 0; j < nx; ++j) {
        const auto jj = static_cast<size_t>(j);
        const T* p0 = s + static_cast<int64_t>(start[jj]) * C;
        const T* p1 = s + static_cast<int64_t>(next[jj]) * C;
        for (int c = 0; c < C; ++c)
          out[jj * C + c] = static_cast<I>(RoundFast(p0[c] + frac[jj] * (static_cast<double>(p1[c]) - p0[c])));
      }
    } else if (wideSums) {
      ReduceRow<T, C, uint64_t>(s, out, nx, start.data(), end.data(), div.data());
    } else {
      ReduceRow<T, C, uint32_t>(s, out, nx, start.data(), end.data(), div.data());
    }
  };
  // Vertical pass of one destination row: interpolation between two table rows, or the mean of
  // table rows r0..r1 from their sums (truncating division, then clamped).
  auto interpolate = [&](const I* t0, const I* t1, double f, T* d) {
    for (size_t j = 0; j < rowValues; ++j)
      d[j] = static_cast<T>(std::clamp<int64_t>(RoundFast(t0[j] + (t1[j] - t0[j]) * f), 0, kMax));
  };
  const bool meansOnly = a <= 1;  // every table value is a mean of samples: never negative
  auto average = [&]<typename Acc>(const Acc* acc, int64_t count, T* d) {
    if (meansOnly) {
      const TVXDivider dv(static_cast<uint32_t>(count), static_cast<uint64_t>(kMax * count));
      for (size_t j = 0; j < rowValues; ++j)
        d[j] = static_cast<T>(std::min<int64_t>(static_cast<int64_t>(dv(static_cast<uint64_t>(acc[j]))), kMax));
    } else {
      for (size_t j = 0; j < rowValues; ++j) d[j] = static_cast<T>(std::clamp<int64_t>(acc[j] / count, 0, kMax));
    }
  };
  auto destination = [&](int y) -> T* {
    T* d = reinterpret_cast<T*>((*P.Dst)(y));
    return d ? d + static_cast<int64_t>(sp.X1) * C : nullptr;
  };

  int rmin = Hs, rmax = -1, rowsMax = 1;
  for (int y = sp.Y1; y <= sp.Y2; ++y) {
    int r0, r1;
    double f;
    rowsOf(y, r0, r1, f);
    rmin = std::min(rmin, r0);
    rmax = std::max(rmax, r1);
    rowsMax = std::max(rowsMax, r1 - r0 + 1);
  }

  if (Progress && *Progress) {
    // With progress: the whole horizontal pass first, then the vertical pass, each reporting
    // Trunc(100 / (Hs + Hd + 0.5) x row) after its rows.
    TVXPassProgress progress(Progress, 100.0 / (Hs + Hd + 0.5), false);
    const int nr = rmax - rmin + 1;
    std::vector<I> table(static_cast<size_t>(nr) * rowValues);
    VXRunItems(
        nr, threads, [&](int k) { horizontal(rmin + k, &table[static_cast<size_t>(k) * rowValues]); },
        [&](int k) { progress.Step(rmin + k); });
    auto row = [&](int r) { return &table[static_cast<size_t>(r - rmin) * rowValues]; };
    VXRunItems(
        ny, threads,
        [&](int k) {
          const int y = sp.Y1 + k;
          T* d = destination(y);
          if (!d) return;
          int r0, r1;
          double f;
          rowsOf(y, r0, r1, f);
          if (b > 1) {
            interpolate(row(r0), row(r1), f, d);
            return;
          }
          std::vector<int64_t> acc(row(r0), row(r0) + rowValues);
          for (int r = r0 + 1; r <= r1; ++r)
            for (size_t j = 0; j < rowValues; ++j) acc[j] += row(r)[j];
          average(acc.data(), r1 - r0 + 1, d);
        },
        [&](int k) { progress.Step(static_cast<int64_t>(Hs) + sp.Y1 + k); });
    return;
  }

  // Without progress the passes are fused: each band of destination rows computes the table rows
  // it reads as it goes, so no whole table is stored.
  const int bands = std::max(1, std::min(threads, ny));
  auto runBands = [&]<typename Acc>() {
    VXRunItems(bands, bands, [&](int band) {
      const int y1 = sp.Y1 + static_cast<int>(static_cast<int64_t>(ny) * band / bands);
      const int y2 = sp.Y1 + static_cast<int>(static_cast<int64_t>(ny) * (band + 1) / bands) - 1;
      TRowCache<I> cache(rowValues);
      std::vector<Acc> acc(rowValues);
      for (int y = y1; y <= y2; ++y) {
        int r0, r1;
        double f;
        rowsOf(y, r0, r1, f);
        if (b > 1) {
          const I* t0 = cache.Get(r0, -1, horizontal);
          const I* t1 = cache.Get(r1, r0, horizontal);
          if (T* d = destination(y)) interpolate(t0, t1, f, d);
          continue;
        }
        const I* t = cache.Get(r0, -1, horizontal);
        std::copy(t, t + rowValues, acc.begin());
        for (int r = r0 + 1; r <= r1; ++r) {
          t = cache.Get(r, -1, horizontal);
          for (size_t j = 0; j < rowValues; ++j) acc[j] += t[j];
        }
        if (T* d = destination(y)) average(acc.data(), r1 - r0 + 1, d);
      }
    }, nullptr);
  };
  // 32-bit sums while no sum of table values can leave their range.
  if (static_cast<int64_t>(rowsMax) * (2 * kMax + 2) < (int64_t{1} << 31))
    runBands.template operator()<int32_t>();
  else
    runBands.template operator()<int64_t>();
}

template void VXFastLinear<uint8_t, 1>(TVXPlanes&, const TVXProgressSink*);
template void VXFastLinear<uint8_t, 3>(TVXPlanes&, const TVXProgressSink*);
template void VXFastLinear<uint8_t, 4>(TVXPlanes&, const TVXProgressSink*);
template void VXFastLinear<uint16_t, 1>(TVXPlanes&, const TVXProgressSink*);
template void VXFastLinear<uint16_t, 3>(TVXPlanes&, const TVXProgressSink*);

}  // namespace vx::resample
