#pragma once
// Pieces the resamplers share: row access to a rectangle of a bitmap (safe from worker threads),
// the destination span, progress on a custom scale, exact fast rounding and division.
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "base/types.h"
#include "bitmap/bitmap.h"
#include "bitmap/progress.h"
#include "bitmap/row_bands.h"

namespace vx::resample {

// Round to nearest, ties to even, for |v| < 2^51: adding and removing 1.5 x 2^52 leaves the
// integer the FPU's round-to-nearest mode picks (the same as Round, without a library call).
inline int64_t RoundFast(double v) {
  constexpr double kMagic = 6755399441055744.0;
  return static_cast<int64_t>((v + kMagic) - kMagic);  // IEEE doubles: not folded without fast-math
}

// Exact n div d for 0 <= n <= NMax by one multiplication: with m = floor(2^32 / d) + 1,
// (n * m) >> 32 equals n div d whenever n * d < 2^32. Falls back to a division otherwise.
class TVXDivider {
public:
  TVXDivider() = default;
  TVXDivider(uint32_t d, uint64_t NMax) : fD(d ? d : 1) {
    if (NMax * fD < (uint64_t{1} << 32)) fM = (uint64_t{1} << 32) / fD + 1;
  }
  uint64_t operator()(uint64_t n) const { return fM ? (n * fM) >> 32 : n / fD; }
  // m, or 0 when the division is taken instead.
  uint64_t Multiplier() const { return fM; }

private:
  uint64_t fD = 1, fM = 0;
};

// Destination pixels to compute: columns X1..X2, rows Y1..Y2 (inclusive).
struct TVXSpan {
  int X1 = 0, Y1 = 0, X2 = -1, Y2 = -1;
  bool Empty() const { return X2 < X1 || Y2 < Y1; }
};

// The span of DstRect (inclusive, may be null) inside a W x H destination.
TVXSpan VXSpanOf(const TRect* DstRect, int W, int H);

// Rows of a bitmap area for reading or writing. Bitmaps whose row addresses stay valid (memory
// and platform-bitmap storage) get all their row addresses collected up front, so worker threads
// may use them; others (temporary files, virtual bitmaps) are read through ScanLine, with the
// last Keep rows copied so that several rows can be held at once (one thread only).
class TVXAreaRows {
public:
  TVXAreaRows(TVXBitmap& Bitmap, int Y, int H, int Keep = 1);
  // Start of row Y + y (the whole bitmap row; callers add their column offset).
  uint8_t* operator()(int y);
  bool Stable() const { return !fRows.empty() || fH == 0; }

private:
  TVXBitmap& fBitmap;
  int fY, fH;
  std::vector<uint8_t*> fRows;
  // Copies of recently fetched rows of an unstable bitmap (ring of Keep buffers).
  std::vector<std::vector<uint8_t>> fCopies;
  std::vector<int> fCopyRow;
  size_t fNext = 0;
};

// Whether a bitmap keeps its row addresses valid across ScanLine calls.
bool VXStableRows(TVXBitmap& b);

// Runs Kernel(i) for i = 0 .. Count-1 in bands on Threads threads (Threads <= 1: in order, on
// this thread). After item i, Report(i) is called on this thread, in order.
void VXRunItems(int Count, int Threads, const std::function<void(int)>& Kernel,
                const std::function<void(int)>& Report);

// Progress of a two-pass resampler: Trunc(Factor x Step) for each step, only when it changes
// (Dedup) or every time.
class TVXPassProgress {
public:
  TVXPassProgress(const TVXProgressSink* Sink, double Factor, bool Dedup)
      : fSink(Sink && *Sink ? Sink : nullptr), fFactor(Factor), fDedup(Dedup) {}
  bool On() const { return fSink != nullptr; }
  void Step(int64_t Step);

private:
  const TVXProgressSink* fSink;
  double fFactor;
  bool fDedup;
  int64_t fLast = -1;
};

// ---- the resamplers, by sample type and channel count ----
// Src rows: pixel X0 of source row y is at SrcRows(y) + X0 * bytes per pixel; the source area is
// Ws x Hs. Dst rows likewise from column 0, Wd x Hd.
struct TVXPlanes {
  TVXAreaRows* Src;
  int X0, Ws, Hs;
  TVXAreaRows* Dst;
  int Wd, Hd;
  TVXSpan Span;
  int Threads;
};

template <typename T, int C>
void VXFastLinear(TVXPlanes& P, const TVXProgressSink* Progress);
template <typename T, int C>
void VXKernelResample(TVXPlanes& P, TResampleFilter Filter, const TVXProgressSink* Progress);
template <typename T, int C>
void VXBilinear(TVXPlanes& P);
template <typename T, int C>
void VXBicubic(TVXPlanes& P);
template <typename T, int C>
void VXProject(TVXPlanes& P, bool WhiteWins);
template <typename T, int C>
void VXNearest(TVXPlanes& P);

// Kernel value and support of the kernel filters rfTriangle .. rfLinear.
double VXFilterKernel(TResampleFilter Filter, double x);
double VXFilterSupport(TResampleFilter Filter);

// Source area of destination index i when Ws source pixels map onto Wd destination pixels:
// [First, Last] with First = i * Ws div Wd and Last = max(First, (i + 1) * Ws div Wd - 1).
inline void VXAreaOf(int64_t i, int64_t Ws, int64_t Wd, int& First, int& Last) {
  First = static_cast<int>(i * Ws / Wd);
  const int64_t l = (i + 1) * Ws / Wd - 1;
  Last = static_cast<int>(l < First ? First : l);
}

}  // namespace vx::resample
