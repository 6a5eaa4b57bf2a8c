#include "proc/monochrome.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "base/math.h"
#include "bitmap/convert_rows.h"

namespace vx {

namespace {

bool Shapes(TVXBitmap& Src, TVXBitmap& Dst) {
  return Src.PixelFormat() == vx24RGB && Dst.PixelFormat() == vx1g && Src.Width() == Dst.Width() &&
         Src.Height() == Dst.Height() && Src.Width() > 0 && Src.Height() > 0;
}

void GreyRow(const uint8_t* s, int w, const TVXGreyWeights& W, uint8_t* out) {
  VXRGB24ToGreyRow(s, out, w, W.r, W.g, W.b);
}

// One decision per pixel (non-zero: white) packed into a 1-bit row, padding bits clear.
void PackBits(const uint8_t* white, int w, uint8_t* d) {
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    uint8_t v = 0;
    for (int b = 0; b < 8; ++b) v = static_cast<uint8_t>(v | ((white[x + b] != 0) << (7 - b)));
    d[x >> 3] = v;
  }
  if (x < w) {
    uint8_t v = 0;
    for (int b = 0; x + b < w; ++b) v = static_cast<uint8_t>(v | ((white[x + b] != 0) << (7 - b)));
    d[x >> 3] = v;
  }
}

// Trunc((r + 1) x (100 / (H + 0.5))) after row r.
class TRowsProgress {
public:
  TRowsProgress(const TVXProgressSink& Sink, int H) : fSink(Sink), fFactor(100.0 / (H + 0.5)) {}
  void Row(int r) const {
    if (fSink) fSink.OnProgress(fSink.Sender, static_cast<int>(Trunc((r + 1) * fFactor)));
  }

private:
  const TVXProgressSink& fSink;
  double fFactor;
};

// Rows of grey levels into 1-bit rows by Decide(x, y, grey row, white row).
template <typename F>
void ToBits(TVXBitmap& Src, TVXBitmap& Dst, const TVXProgressSink& Progress, F&& Decide) {
  const int w = Src.Width(), h = Src.Height();
  std::vector<uint8_t> grey(static_cast<size_t>(w)), white(static_cast<size_t>(w));
  const TRowsProgress progress(Progress, h);
  TVXBitmapAccessGuard write(Dst, TVXDataAccess{vxdWrite});
  for (int y = 0; y < h; ++y) {
    const auto* s = static_cast<const uint8_t*>(Src.ScanLine(y));
    if (s) {
      Decide(y, s, grey.data(), white.data());
      if (auto* d = static_cast<uint8_t*>(Dst.ScanLine(y))) PackBits(white.data(), w, d);
    }
    progress.Row(y);
  }
}

}  // namespace

void VXBWOrdered(TVXBitmap& Src, TVXBitmap& Dst, const TVXGreyWeights& W, const TVXProgressSink& Progress) {
  if (!Shapes(Src, Dst)) return;
  const int w = Src.Width();
  ToBits(Src, Dst, Progress, [&](int y, const uint8_t* s, uint8_t* grey, uint8_t* white) {
    GreyRow(s, w, W, grey);
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = s + 3 * x;
      const int e = (p[0] >= 251 && p[1] >= 251 && p[2] >= 251) ? 64 : grey[x] / 4;
      white[x] = kVXOrderedDither[(x & 7) * 8 + (y & 7)] < e;
    }
  });
}

void VXBWThreshold(TVXBitmap& Src, TVXBitmap& Dst, int Threshold, const TVXGreyWeights& W,
                   const TVXProgressSink& Progress) {
  if (!Shapes(Src, Dst)) return;
  const int w = Src.Width();
  ToBits(Src, Dst, Progress, [&](int, const uint8_t* s, uint8_t* grey, uint8_t* white) {
    GreyRow(s, w, W, grey);
    for (int x = 0; x < w; ++x) white[x] = grey[x] >= Threshold;
  });
}

int VXMeanColorThreshold(TVXBitmap& Src, const TVXGreyWeights& W) {
  const int w = Src.Width(), h = Src.Height();
  if (Src.PixelFormat() != vx24RGB || w <= 0 || h <= 0) return W.Grey(128, 128, 128);
  int64_t mean[3] = {0, 0, 0};  // blue, green, red
  for (int y = 0; y < h; ++y) {
    const auto* s = static_cast<const uint8_t*>(Src.ScanLine(y));
    if (!s) continue;
    int64_t sum[3] = {0, 0, 0};
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) sum[c] += s[3 * x + c];
    for (int c = 0; c < 3; ++c) mean[c] += sum[c] / w;
  }
  return W.Grey(static_cast<int>(mean[2] / h), static_cast<int>(mean[1] / h), static_cast<int>(mean[0] / h));
}

int VXMaxEntropyThreshold(TVXBitmap& Src, const TVXGreyWeights& W) {
  const int w = Src.Width(), h = Src.Height();
  if (Src.PixelFormat() != vx24RGB || w <= 0 || h <= 0) return -2;
  std::vector<int64_t> hist(256, 0);
  std::vector<uint8_t> grey(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    const auto* s = static_cast<const uint8_t*>(Src.ScanLine(y));
    if (!s) continue;
    GreyRow(s, w, W, grey.data());
    for (uint8_t g : grey) ++hist[g];
  }
  const int64_t n = static_cast<int64_t>(w) * h;
  double p[256], ht = 0;
  for (int i = 0; i < 256; ++i) {
    p[i] = static_cast<double>(hist[static_cast<size_t>(i)]) / static_cast<double>(n);
    if (p[i] > 0) ht -= p[i] * std::log(p[i]);
  }
  // The first split is taken whatever its value and only a larger one replaces it: with two grey
  // levels every split scores 0, and the threshold must still fall between them.
  double best = -std::numeric_limits<double>::infinity();
  int t = -2;
  int64_t below = 0;  // pixels under level s, counted exactly so that "0 < P < 1" is exact
  double hs = 0;
  for (int s = 1; s <= 255; ++s) {
    below += hist[static_cast<size_t>(s - 1)];
    if (p[s - 1] > 0) hs -= p[s - 1] * std::log(p[s - 1]);
    if (below <= 0 || below >= n) continue;
    const double P = static_cast<double>(below) / static_cast<double>(n);
    const double psi = std::log(P * (1 - P)) + hs / P + (ht - hs) / (1 - P);
    if (psi > best) {
      best = psi;
      t = s;
    }
  }
  return t;
}

namespace {

// One row of the error diffusion, from the first column when D is 1 and from the last when it is
// -1: E holds the errors carried into this row (added to in place only ahead of the pixel, which
// is kept in a register), N receives the row's errors for the next one. Every cell of N gets its
// three shares in the same order as adding them in place would (1/16 from the pixel behind, 5/16
// from its own, 3/16 from the one ahead, onto 0), so the rounding is the same; each cell is
// written once, with no clearing pass. Both arrays are padded by one cell at each end.
template <int D>
void DiffuseRow(const uint8_t* grey, const double* E, double* N, uint8_t* white, int w) {
  int x = D > 0 ? 0 : w - 1;
  const int end = D > 0 ? w : -1;
  double ahead = E[x];    // E[x] with what the pixel behind has added
  double behind = 0.0;    // N[x - D] without the share of pixel x
  double here = 0.0;      // N[x] with the share of the pixel behind
  for (; x != end; x += D) {
    const double v = grey[x] + ahead;
    const bool on = v + 0.5 >= 128.0;  // Floor(v + 0.5) >= 128
    white[x] = on;
    const double err = v - (on ? 255.0 : 0.0);
    here += err * 5 / 16;
    ahead = E[x + D] + err * 7 / 16;
    const double next = 0.0 + err * 1 / 16;
    N[x - D] = behind + err * 3 / 16;
    behind = here;
    here = next;
  }
  N[x - D] = behind;  // the last pixel's own cell; the padding cell past it is left as it was
}

}  // namespace

void VXBWFloydSteinberg(TVXBitmap& Src, TVXBitmap& Dst, const TVXGreyWeights& W, const TVXProgressSink& Progress) {
  if (!Shapes(Src, Dst)) return;
  const int w = Src.Width(), h = Src.Height();
  // Error rows padded by one cell at each end: what would fall outside the row lands there.
  std::vector<double> cur(static_cast<size_t>(w) + 2, 0.0), next(static_cast<size_t>(w) + 2, 0.0);
  std::vector<uint8_t> grey(static_cast<size_t>(w)), white(static_cast<size_t>(w));
  const double step = 100.0 / h;
  TVXBitmapAccessGuard write(Dst, TVXDataAccess{vxdWrite});
  for (int y = 0; y < h; ++y) {
    const auto* s = static_cast<const uint8_t*>(Src.ScanLine(y));
    if (s) GreyRow(s, w, W, grey.data());
    else std::fill(grey.begin(), grey.end(), 0);
    if (y % 2 == 0) DiffuseRow<1>(grey.data(), cur.data() + 1, next.data() + 1, white.data(), w);
    else DiffuseRow<-1>(grey.data(), cur.data() + 1, next.data() + 1, white.data(), w);
    cur.swap(next);
    if (auto* d = static_cast<uint8_t*>(Dst.ScanLine(y))) PackBits(white.data(), w, d);
    if (Progress) Progress.OnProgress(Progress.Sender, static_cast<int>(Trunc(y * step)));
  }
}

namespace {

// Minimum and maximum of each column over a window of rows that only moves down: rows enter at
// the back (a running minimum and maximum) and leave at the front (minima and maxima of each
// front row to the front's end, made from the back when the front runs out). Each row enters and
// is folded into the front once, so a row of results costs O(width) whatever the window.
class TSlidingRows {
public:
  TSlidingRows(const uint8_t* Grey, int W, int MaxRows)
      : fGrey(Grey), fW(static_cast<size_t>(W)), fMin(static_cast<size_t>(MaxRows) * fW), fMax(fMin.size()),
        fBackMin(fW), fBackMax(fW) {}

  void Push(int r) {
    const uint8_t* g = Row(r);
    if (fBackHi < fBackLo) {
      std::memcpy(fBackMin.data(), g, fW);
      std::memcpy(fBackMax.data(), g, fW);
      fBackLo = r;
    } else {
      for (size_t x = 0; x < fW; ++x) {
        fBackMin[x] = std::min(fBackMin[x], g[x]);
        fBackMax[x] = std::max(fBackMax[x], g[x]);
      }
    }
    fBackHi = r;
  }

  // Drops the rows above First.
  void PopTo(int First) {
    fFrontLo = std::max(fFrontLo, First);
    if (fFrontLo <= fFrontHi || fBackHi < fBackLo) return;
    // The front is empty: the back's rows from First on become the front.
    const int lo = std::max(fBackLo, First), hi = fBackHi;
    for (int r = hi; r >= lo; --r) {
      uint8_t* mn = &fMin[static_cast<size_t>(r - lo) * fW];
      uint8_t* mx = &fMax[static_cast<size_t>(r - lo) * fW];
      const uint8_t* g = Row(r);
      if (r == hi) {
        std::memcpy(mn, g, fW);
        std::memcpy(mx, g, fW);
      } else {
        for (size_t x = 0; x < fW; ++x) {
          mn[x] = std::min(g[x], mn[x + fW]);
          mx[x] = std::max(g[x], mx[x + fW]);
        }
      }
    }
    fFrontBase = lo;
    fFrontLo = lo;
    fFrontHi = hi;
    fBackLo = 0;
    fBackHi = -1;
  }

  void Get(uint8_t* Min, uint8_t* Max) const {
    const bool front = fFrontLo <= fFrontHi, back = fBackLo <= fBackHi;
    const uint8_t* fm = front ? &fMin[static_cast<size_t>(fFrontLo - fFrontBase) * fW] : nullptr;
    const uint8_t* fx = front ? &fMax[static_cast<size_t>(fFrontLo - fFrontBase) * fW] : nullptr;
    for (size_t x = 0; x < fW; ++x) {
      uint8_t mn = 255, mx = 0;
      if (front) {
        mn = fm[x];
        mx = fx[x];
      }
      if (back) {
        mn = std::min(mn, fBackMin[x]);
        mx = std::max(mx, fBackMax[x]);
      }
      Min[x] = mn;
      Max[x] = mx;
    }
  }

private:
  const uint8_t* Row(int r) const { return fGrey + static_cast<size_t>(r) * fW; }
  const uint8_t* fGrey;
  size_t fW;
  std::vector<uint8_t> fMin, fMax, fBackMin, fBackMax;
  int fFrontBase = 0, fFrontLo = 0, fFrontHi = -1, fBackLo = 0, fBackHi = -1;
};

// Sliding minimum or maximum along a row over columns x - A .. x + B (inside the row).
template <typename Better>
void SlideRow(const uint8_t* v, int w, int A, int B, uint8_t* out, std::vector<int>& dq, Better better) {
  size_t head = 0, tail = 0;
  int next = 0;  // next column to enter
  for (int x = 0; x < w; ++x) {
    const int hi = std::min(x + B, w - 1), lo = std::max(x - A, 0);
    for (; next <= hi; ++next) {
      while (tail > head && !better(v[dq[tail - 1]], v[next])) --tail;
      dq[tail++] = next;
    }
    while (dq[head] < lo) ++head;
    out[x] = v[dq[head]];
  }
}

// Medians of the windows of one row at a time, at a cost per pixel that does not grow with the
// window: a histogram per column over the window's rows (256 fine bins and 16 coarse bins of 16
// levels; the fine bins stored by coarse bin, then column, so that the columns' bins of one coarse
// bin lie in one run), updated as rows enter and leave; along a row the window's coarse histogram adds the
// column entering and takes away the one leaving, and of its fine bins only the 16 under the
// coarse bin that holds the median are brought up to date, from the columns that entered and
// left since they last were (or summed anew when that is cheaper). Count is the window's count
// type (wide enough for the window's area).
template <typename Count>
class TSlidingMedian {
public:
  TSlidingMedian(const uint8_t* Grey, int W, int A, int B)
      : fGrey(Grey), fW(W), fA(A), fB(B), fColFine(static_cast<size_t>(W) * 256), fColCoarse(static_cast<size_t>(W) * 16) {}

  // Row r enters (D = 1) or leaves (D = -1) the column histograms.
  void Rows(int r, int D) {
    const uint8_t* g = fGrey + static_cast<size_t>(r) * static_cast<size_t>(fW);
    for (int x = 0; x < fW; ++x) {
      fColFine[FineAt(g[x] >> 4, x) + (g[x] & 15)] += static_cast<uint32_t>(D);
      fColCoarse[static_cast<size_t>(x) * 16 + (g[x] >> 4)] += static_cast<uint32_t>(D);
    }
  }

  // The medians of the row's windows (NRows rows) into Out.
  void Medians(int64_t NRows, uint8_t* Out) {
    for (Count& c : fCoarse) c = 0;
    for (int s = 0; s < 16; ++s) {
      fSegLo[s] = 0;
      fSegHi[s] = -1;  // covers no column
    }
    for (int x = 0; x <= std::min(fB, fW - 1); ++x) AddCoarse(x, 1);
    for (int x = 0; x < fW; ++x) {
      if (x > 0) {
        if (const int out = x - fA - 1; out >= 0) AddCoarse(out, -1);
        if (const int in = x + fB; in < fW) AddCoarse(in, 1);
      }
      const int cx1 = std::max(x - fA, 0), cx2 = std::min(x + fB, fW - 1);
      const Count k = static_cast<Count>(NRows * (cx2 - cx1 + 1) / 2);  // position of the median, from 0
      Count below = 0;
      int s = 0;
      while (below + fCoarse[s] <= k) below += fCoarse[s++];
      Count* fine = Segment(s, cx1, cx2);
      int i = 0;
      while (below + fine[i] <= k) below += fine[i++];
      Out[x] = static_cast<uint8_t>(16 * s + i);
    }
  }

private:
  void AddCoarse(int x, int D) {
    const uint32_t* __restrict c = &fColCoarse[static_cast<size_t>(x) * 16];
    Count* __restrict w = fCoarse;
    if (D > 0)
      for (int i = 0; i < 16; ++i) w[i] += c[i];
    else
      for (int i = 0; i < 16; ++i) w[i] -= c[i];
  }

  // The fine bins of coarse bin S over columns Cx1..Cx2.
  Count* Segment(int S, int Cx1, int Cx2) {
    Count* __restrict f = &fFine[16 * S];
    int& lo = fSegLo[S];
    int& hi = fSegHi[S];
    auto add = [&](int x, int D) {
      const uint32_t* __restrict c = &fColFine[FineAt(S, x)];
      if (D > 0)
        for (int i = 0; i < 16; ++i) f[i] += c[i];
      else
        for (int i = 0; i < 16; ++i) f[i] -= c[i];
    };
    const int64_t moved = hi < lo ? INT64_MAX : int64_t{Cx1 - lo} + (Cx2 - hi);
    if (hi < Cx1 || moved > Cx2 - Cx1 + 1) {
      for (int i = 0; i < 16; ++i) f[i] = 0;
      for (int x = Cx1; x <= Cx2; ++x) add(x, 1);
    } else {
      for (int x = lo; x < Cx1; ++x) add(x, -1);
      for (int x = hi + 1; x <= Cx2; ++x) add(x, 1);
    }
    lo = Cx1;
    hi = Cx2;
    return f;
  }

  size_t FineAt(int S, int x) const { return (static_cast<size_t>(S) * static_cast<size_t>(fW) + static_cast<size_t>(x)) * 16; }

  const uint8_t* fGrey;
  int fW, fA, fB;
  std::vector<uint32_t> fColFine, fColCoarse;
  Count fCoarse[16] = {};
  Count fFine[256] = {};
  int fSegLo[16] = {}, fSegHi[16] = {};
};

}  // namespace

void VXBWLocalThreshold(TVXBitmap& Src, TVXBitmap& Dst, int WinSize, TVXThreshMode Mode, int Offset,
                        const TVXGreyWeights& W, const TVXProgressSink& Progress) {
  if (!Shapes(Src, Dst)) return;
  const int w = Src.Width(), h = Src.Height();
  const auto W_ = static_cast<size_t>(w);
  // The grey image, kept whole: every window reads it.
  std::vector<uint8_t> grey(W_ * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    const auto* s = static_cast<const uint8_t*>(Src.ScanLine(y));
    if (s) GreyRow(s, w, W, &grey[static_cast<size_t>(y) * W_]);
  }
  // The window reaches A rows/columns back and B forward (64-bit sizes, clipped to the image).
  const int64_t half = WinSize / 2;
  const int A = static_cast<int>(std::clamp<int64_t>(half > 0 ? half - 1 : 0, 0, std::max(w, h)));
  const int B = static_cast<int>(std::clamp<int64_t>(half, 0, std::max(w, h)));
  const int maxRows = std::min<int64_t>(int64_t{A} + B + 1, h);

  std::vector<uint8_t> white(W_);
  std::vector<int64_t> colSum, prefix;
  std::vector<uint8_t> medians;
  std::unique_ptr<TSlidingMedian<uint32_t>> median32;
  std::unique_ptr<TSlidingMedian<uint64_t>> median64;
  std::unique_ptr<TSlidingRows> rows;
  std::vector<uint8_t> vmin, vmax, hmin, hmax;
  std::vector<int> dq;
  if (Mode == vxtMedian) {
    medians.resize(W_);
    // A window holds at most w x h pixels: 32-bit counts unless the image itself is larger.
    if (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) < (uint64_t{1} << 32))
      median32 = std::make_unique<TSlidingMedian<uint32_t>>(grey.data(), w, A, B);
    else
      median64 = std::make_unique<TSlidingMedian<uint64_t>>(grey.data(), w, A, B);
  } else if (Mode == vxtMeanMinMax) {
    rows = std::make_unique<TSlidingRows>(grey.data(), w, maxRows);
    vmin.resize(W_);
    vmax.resize(W_);
    hmin.resize(W_);
    hmax.resize(W_);
    dq.resize(W_);
  } else {
    colSum.assign(W_, 0);
    prefix.assign(W_ + 1, 0);
  }

  TVXBitmapAccessGuard write(Dst, TVXDataAccess{vxdWrite});
  int last = -1;
  int entered = -1;  // last row added to the running structures
  for (int y = 0; y < h; ++y) {
    const int ry1 = std::max(y - A, 0), ry2 = std::min(y + B, h - 1);
    const int64_t nRows = ry2 - ry1 + 1;
    const uint8_t* g = &grey[static_cast<size_t>(y) * W_];
    if (Mode == vxtMean) {
      for (; entered < ry2; ++entered) {
        const uint8_t* r = &grey[static_cast<size_t>(entered + 1) * W_];
        for (size_t x = 0; x < W_; ++x) colSum[x] += r[x];
      }
      if (const int gone = ry1 - 1; gone >= 0 && gone >= y - 1 - A) {
        const uint8_t* r = &grey[static_cast<size_t>(gone) * W_];
        for (size_t x = 0; x < W_; ++x) colSum[x] -= r[x];
      }
      for (size_t x = 0; x < W_; ++x) prefix[x + 1] = prefix[x] + colSum[x];
      for (int x = 0; x < w; ++x) {
        const int cx1 = std::max(x - A, 0), cx2 = std::min(x + B, w - 1);
        const int64_t count = nRows * (cx2 - cx1 + 1);
        const int64_t t = (prefix[static_cast<size_t>(cx2) + 1] - prefix[static_cast<size_t>(cx1)]) / count - Offset;
        white[static_cast<size_t>(x)] = g[x] >= t;
      }
    } else if (Mode == vxtMedian) {
      auto run = [&](auto& m) {
        for (; entered < ry2; ++entered) m.Rows(entered + 1, 1);
        if (const int gone = ry1 - 1; gone >= 0 && gone >= y - 1 - A) m.Rows(gone, -1);
        m.Medians(nRows, medians.data());
      };
      if (median32) run(*median32);
      else run(*median64);
      for (int x = 0; x < w; ++x) white[static_cast<size_t>(x)] = g[x] >= int64_t{medians[static_cast<size_t>(x)]} - Offset;
    } else {
      for (; entered < ry2; ++entered) rows->Push(entered + 1);
      rows->PopTo(ry1);
      rows->Get(vmin.data(), vmax.data());
      SlideRow(vmin.data(), w, A, B, hmin.data(), dq, [](uint8_t a, uint8_t b) { return a < b; });
      SlideRow(vmax.data(), w, A, B, hmax.data(), dq, [](uint8_t a, uint8_t b) { return a > b; });
      for (int x = 0; x < w; ++x) {
        const int64_t t = (int64_t{hmin[static_cast<size_t>(x)]} + hmax[static_cast<size_t>(x)]) / 2 - Offset;
        white[static_cast<size_t>(x)] = g[x] >= t;
      }
    }
    if (auto* d = static_cast<uint8_t*>(Dst.ScanLine(y))) PackBits(white.data(), w, d);
    if (Progress) {
      const int per = static_cast<int>(Trunc(static_cast<double>(y) / h * 100));
      if (per != last) Progress.OnProgress(Progress.Sender, last = per);
    }
  }
}

}  // namespace vx
