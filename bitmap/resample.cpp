// The general resampler: format and filter dispatch, the shared row access, nearest sampling,
// the projections and the 1-bit resamplers. The filters themselves live in resample_fastlinear.cpp,
// resample_kernel.cpp and resample_interp.cpp.
#include "bitmap/resample.h"

#include <algorithm>
#include <cstring>

#include "base/math.h"
#include "bitmap/render_rows.h"
#include "bitmap/resample_internal.h"
#include "settings/global_settings.h"

namespace vx {

using namespace resample;

namespace resample {

// Right and Bottom are the last column and row included. For W = 100 and a rectangle from -5 to
// 120, the span is 0..99. A rectangle lying outside the bitmap gives X2 < X1 or Y2 < Y1.
TVXSpan VXSpanOf(const TRect* DstRect, int W, int H) {
  TVXSpan s{0, 0, W - 1, H - 1};
  if (DstRect) {
    s.X1 = std::max(s.X1, DstRect->Left);
    s.Y1 = std::max(s.Y1, DstRect->Top);
    s.X2 = std::min(s.X2, DstRect->Right);
    s.Y2 = std::min(s.Y2, DstRect->Bottom);
  }
  return s;
}

bool VXStableRows(TVXBitmap& b) { return b.Location() != vxFile && !b.IsVirtual(); }

// Gives rows Y..Y+H-1, indexed from 0. Stable bitmaps have their row addresses taken once up
// front. Other bitmaps keep a ring of Keep row copies when Keep > 1, and otherwise call ScanLine
// on every access. A negative H counts as 0.
TVXAreaRows::TVXAreaRows(TVXBitmap& Bitmap, int Y, int H, int Keep) : fBitmap(Bitmap), fY(Y), fH(std::max(H, 0)) {
  if (VXStableRows(Bitmap)) {
    fRows.resize(static_cast<size_t>(fH));
    for (int y = 0; y < fH; ++y) fRows[static_cast<size_t>(y)] = static_cast<uint8_t*>(Bitmap.ScanLine(fY + y));
  } else if (Keep > 1) {
    fCopies.resize(static_cast<size_t>(Keep));
    fCopyRow.assign(static_cast<size_t>(Keep), -1);
  }
}

uint8_t* TVXAreaRows::operator()(int y) {
  // On the cached path y must lie in 0..H-1; it is not range-checked.
  if (!fRows.empty()) return fRows[static_cast<size_t>(y)];
  if (fCopies.empty()) return static_cast<uint8_t*>(fBitmap.ScanLine(fY + y));
  // A linear search is enough because the ring holds at most Keep rows (4 for bicubic).
  for (size_t i = 0; i < fCopies.size(); ++i)
    if (fCopyRow[i] == y) return fCopies[i].data();
  const auto* p = static_cast<const uint8_t*>(fBitmap.ScanLine(fY + y));
  if (!p) return nullptr;
  const size_t i = fNext;
  // Copies are replaced in turn. With Keep 4, the fifth distinct row read overwrites copy 0, the
  // one read first.
  fNext = (fNext + 1) % fCopies.size();
  // The full Rowlen bytes are copied, so later ScanLine calls on a file-backed or virtual bitmap
  // cannot change the row handed out.
  fCopies[i].assign(p, p + fBitmap.Rowlen());
  fCopyRow[i] = y;
  return fCopies[i].data();
}

void VXRunItems(int Count, int Threads, const std::function<void(int)>& Kernel,
                const std::function<void(int)>& Report) {
  if (Count <= 0) return;
  // Without a report function the items are just shared between threads.
  if (!Report) {
    VXShareRows(Count, Threads, Kernel);
    return;
  }
  TVXProgressSink sink;
  if (Report) sink.OnProgress = [&Report](TVXObject*, int i) { Report(i); };
  // A row progress over a height of 100 reports Trunc(i x 1.0) = i: the item index itself.
  const TVXRowProgress progress(sink, 100);
  VXRunRows(Count, Threads, Kernel, progress);
}

// Reports Trunc(fFactor x Step). With fDedup set, a value equal to the last one is not sent again:
// factor 0.5 turns steps 4 and 5 into 2 and 2, and only the first is reported.
void TVXPassProgress::Step(int64_t Step) {
  if (!fSink) return;
  const int64_t p = Trunc(fFactor * static_cast<double>(Step));
  if (fDedup && p == fLast) return;
  fLast = p;
  fSink->OnProgress(fSink->Sender, static_cast<int>(p));
}

// Each destination pixel copies the C samples of source pixel X0 + floor(i x Ws / Wd) in row
// floor(y x Hs / Hd). The products are taken in 64 bits. For Ws = 3 and Wd = 5, columns 0..4 read
// 0, 0, 1, 1, 2.
template <typename T, int C>
void VXNearest(TVXPlanes& P) {
  std::vector<int> cols(static_cast<size_t>(P.Span.X2 - P.Span.X1 + 1));
  for (int i = P.Span.X1; i <= P.Span.X2; ++i)
    cols[static_cast<size_t>(i - P.Span.X1)] = P.X0 + static_cast<int>(static_cast<int64_t>(i) * P.Ws / P.Wd);
  auto row = [&](int y) {
    const int sy = static_cast<int>(static_cast<int64_t>(y) * P.Hs / P.Hd);
    const T* s = reinterpret_cast<const T*>((*P.Src)(sy));
    T* d = reinterpret_cast<T*>((*P.Dst)(y));
    // A row that cannot be read, on either side, is skipped and left as it was.
    if (!s || !d) return;
    for (int i = P.Span.X1; i <= P.Span.X2; ++i)
      std::memcpy(d + static_cast<int64_t>(i) * C, s + static_cast<int64_t>(cols[static_cast<size_t>(i - P.Span.X1)]) * C,
                  sizeof(T) * C);
  };
  // Rows go to several threads only when both bitmaps hand out lasting row addresses. Otherwise
  // the row access objects are not shared.
  const int threads = P.Src->Stable() && P.Dst->Stable() ? P.Threads : 1;
  VXRunItems(P.Span.Y2 - P.Span.Y1 + 1, threads, [&](int k) { row(P.Span.Y1 + k); }, nullptr);
}

// Projection: each channel of a destination pixel is the maximum (WhiteWins) or minimum of that
// channel over its source area from VXAreaOf. acc starts at 0 for the maximum and at all bits set
// (255 or 65535) for the minimum.
template <typename T, int C>
void VXProject(TVXPlanes& P, bool WhiteWins) {
  const int nx = P.Span.X2 - P.Span.X1 + 1;
  std::vector<int> first(static_cast<size_t>(nx)), last(static_cast<size_t>(nx));
  for (int k = 0; k < nx; ++k) VXAreaOf(P.Span.X1 + k, P.Ws, P.Wd, first[static_cast<size_t>(k)], last[static_cast<size_t>(k)]);
  const T init = WhiteWins ? T(0) : static_cast<T>(~T(0));
  std::vector<T> acc(static_cast<size_t>(nx) * C);
  // One thread: the source rows of a destination row are read one after another.
  for (int y = P.Span.Y1; y <= P.Span.Y2; ++y) {
    int r1, r2;
    VXAreaOf(y, P.Hs, P.Hd, r1, r2);
    std::fill(acc.begin(), acc.end(), init);
    for (int r = r1; r <= r2; ++r) {
      const T* s = reinterpret_cast<const T*>((*P.Src)(r));
      if (!s) continue;
      // Moves s to the area's first column, so the first/last indices count from X0.
      s += static_cast<int64_t>(P.X0) * C;
      for (int k = 0; k < nx; ++k) {
        T* a = &acc[static_cast<size_t>(k) * C];
        for (int j = first[static_cast<size_t>(k)]; j <= last[static_cast<size_t>(k)]; ++j)
          for (int c = 0; c < C; ++c) a[c] = WhiteWins ? std::max(a[c], s[j * C + c]) : std::min(a[c], s[j * C + c]);
      }
    }
    T* d = reinterpret_cast<T*>((*P.Dst)(y));
    // Only the span's columns are written. Source rows that could not be read leave their neutral
    // start value in place.
    if (d) std::memcpy(d + static_cast<int64_t>(P.Span.X1) * C, acc.data(), acc.size() * sizeof(T));
  }
}

}  // namespace resample

namespace {

bool IsProjection(TResampleFilter f) { return f == rfProjectBW || f == rfProjectWB; }

// Runs Filter over the planes of one sample type and channel count.
template <typename T, int C>
void Run(TVXBitmap& Src, int X, int Y, int W, int H, TVXBitmap& Dst, TResampleFilter Filter, const TVXSpan& Span,
         const TVXProgressSink* Progress) {
  // The number of row copies kept for a source that cannot hand out lasting row addresses: 4 for
  // bicubic, 2 for bilinear, none otherwise.
  const int keep = Filter == rfBicubic ? 4 : Filter == rfBilinear ? 2 : 1;
  TVXAreaRows srows(Src, Y, H, keep);
  // The destination is always taken whole from row 0, with no copies. A destination that is not
  // stable is written through ScanLine row by row.
  TVXAreaRows drows(Dst, 0, Dst.Height(), 1);
  // The budget for the source's size; each resampler runs on one thread when a bitmap it shares
  // between threads cannot hand out lasting row addresses (temporary files, virtual bitmaps).
  TVXPlanes P{&srows, X, W, H, &drows, Dst.Width(), Dst.Height(), Span, VXGlobalSettings().ThreadsFor(W, H)};
  switch (Filter) {
    case rfFastLinear: VXFastLinear<T, C>(P, Progress); break;
    case rfBilinear: VXBilinear<T, C>(P); break;
    case rfBicubic: VXBicubic<T, C>(P); break;
    case rfProjectBW: VXProject<T, C>(P, false); break;
    case rfProjectWB: VXProject<T, C>(P, true); break;
    case rfNone: VXNearest<T, C>(P); break;
    default: VXKernelResample<T, C>(P, Filter, Progress); break;
  }
}

// A 1 x 1 source area: every destination pixel of the span gets its pixel (its bytes when the
// formats agree, else its colour in a vx24RGB destination).
void FillWithPixel(TVXBitmap& Src, int X, int Y, TVXBitmap& Dst, const TVXSpan& s) {
  const TVXPixelFormat pf = Src.PixelFormat();
  // A 1-bit pixel cannot be copied as bytes, so it is set bit by bit across the span.
  if (Dst.PixelFormat() == pf && pf == vx1g) {
    const bool white = Src.Pixels_vx1g(X, Y);
    for (int y = s.Y1; y <= s.Y2; ++y)
      for (int x = s.X1; x <= s.X2; ++x) Dst.SetPixels_vx1g(x, y, white);
    return;
  }
  // vx8p is left out here: it goes through the colour path below, and the destination receives the
  // pixel's colour.
  if (Dst.PixelFormat() == pf && pf != vx8p) {
    const int bpp = BitsOf(pf) / 8;
    uint8_t px[8];
    const auto* sp = static_cast<const uint8_t*>(Src.ScanLine(Y));
    if (!sp) return;
    std::memcpy(px, sp + static_cast<int64_t>(X) * bpp, static_cast<size_t>(bpp));
    for (int y = s.Y1; y <= s.Y2; ++y) {
      auto* d = static_cast<uint8_t*>(Dst.ScanLine(y));
      if (!d) continue;
      for (int x = s.X1; x <= s.X2; ++x) std::memcpy(d + static_cast<int64_t>(x) * bpp, px, static_cast<size_t>(bpp));
    }
    return;
  }
  const TRGB c = Src.Pixels(X, Y);
  // Any other combination turns the destination into vx24RGB. If Allocate fails, nothing is
  // written.
  if (Dst.PixelFormat() != vx24RGB && !Dst.Allocate(Dst.Width(), Dst.Height(), vx24RGB)) return;
  for (int y = s.Y1; y <= s.Y2; ++y) {
    auto* d = static_cast<TRGB*>(Dst.ScanLine(y));
    if (d) std::fill(d + s.X1, d + s.X2 + 1, c);
  }
}

// Cuts the area (X, Y, W, H) to the bitmap; false when nothing is left.
bool CutArea(TVXBitmap& b, int& X, int& Y, int& W, int& H) {
  // For example, X = -3 with W = 10 becomes X = 0 with W = 7. For a bitmap 5 wide, W is then cut
  // to 5.
  if (X < 0) {
    W += X;
    X = 0;
  }
  if (Y < 0) {
    H += Y;
    Y = 0;
  }
  W = static_cast<int>(std::min<int64_t>(W, static_cast<int64_t>(b.Width()) - X));
  H = static_cast<int>(std::min<int64_t>(H, static_cast<int64_t>(b.Height()) - Y));
  return W > 0 && H > 0 && b.PixelFormat() != vxnull;
}

// The area converted to a new vx24RGB bitmap of its size (colours as the converting accessor
// gives them).
bool AreaTo24(TVXBitmap& Src, int X, int Y, int W, int H, TVXBitmap& Out) {
  // A failed allocation returns false, and the caller then gives up the whole resample.
  if (!Out.Allocate(W, H, vx24RGB)) return false;
  TVXRowFetch fetch(Src);
  std::vector<int32_t> cols(static_cast<size_t>(W));
  for (int i = 0; i < W; ++i) cols[static_cast<size_t>(i)] = X + i;
  std::vector<TRGB> row(static_cast<size_t>(W));
  for (int y = 0; y < H; ++y) {
    const auto* s = fetch.Virtual() ? nullptr : static_cast<const uint8_t*>(Src.ScanLine(Y + y));
    fetch(s, Y + y, cols.data(), W, row.data());  // into a buffer: Out may live in a file too
    auto* d = static_cast<TRGB*>(Out.ScanLine(y));
    if (d) std::memcpy(d, row.data(), row.size() * sizeof(TRGB));
  }
  return true;
}

}  // namespace

// The fallback is never bilinear, bicubic or a platform scaler. Replacing a filter with it in
// VXResampleArea therefore never needs to be done twice.
TResampleFilter VXFallbackResampleFilter() {
  const TResampleFilter f = VXGlobalSettings().DefaultResampleFilter();
  if (f == rfBilinear || f == rfBicubic || f >= rfWICNearestNeighbor) return rfFastLinear;
  return f;
}

void VXResample(TVXBitmap& Src, TVXBitmap& Dst, TResampleFilter Filter, const TRect* DstRect,
                const TVXProgressSink* Progress) {
  VXResampleArea(Src, 0, 0, Src.Width(), Src.Height(), Dst, Filter, DstRect, Progress);
}

void VXResampleArea(TVXBitmap& Src, int X, int Y, int W, int H, TVXBitmap& Dst, TResampleFilter Filter,
                    const TRect* DstRect, const TVXProgressSink* Progress) {
  // A bitmap is never resampled into itself. An area cut to nothing, or an empty destination,
  // leaves Dst untouched.
  if (&Src == &Dst || !CutArea(Src, X, Y, W, H) || Dst.IsEmpty()) return;
  if (Filter >= rfWICNearestNeighbor) Filter = VXFallbackResampleFilter();  // no platform scaler here
  const TVXPixelFormat sf = Src.PixelFormat(), df = Dst.PixelFormat();
  const TVXSpan span = VXSpanOf(DstRect, Dst.Width(), Dst.Height());
  if (span.Empty()) return;

  // A 1 x 1 area fills the span with its single pixel, whatever the filter.
  if (W == 1 && H == 1) {
    FillWithPixel(Src, X, Y, Dst, span);
  } else if (sf == vx1g && df == vx1g && IsProjection(Filter)) {
    // VXResample1Bit marks Dst as changed itself, hence the early return.
    VXResample1Bit(Src, X, Y, W, H, Dst, Filter, DstRect);
    return;
  } else if ((Filter == rfBilinear || Filter == rfBicubic) && sf == df &&
             (sf == vx24RGB || sf == vx8g || sf == vx32RGB || sf == vx48RGB || sf == vx16g)) {
    // Bilinear and bicubic run only when both formats are the same and listed. For any other pair
    // the filter is replaced below.
    switch (sf) {
      case vx24RGB: Run<uint8_t, 3>(Src, X, Y, W, H, Dst, Filter, span, Progress); break;
      case vx8g: Run<uint8_t, 1>(Src, X, Y, W, H, Dst, Filter, span, Progress); break;
      case vx32RGB: Run<uint8_t, 4>(Src, X, Y, W, H, Dst, Filter, span, Progress); break;
      case vx48RGB: Run<uint16_t, 3>(Src, X, Y, W, H, Dst, Filter, span, Progress); break;
      default: Run<uint16_t, 1>(Src, X, Y, W, H, Dst, Filter, span, Progress); break;
    }
  } else {
    // From here on the filter is never bilinear or bicubic.
    if (Filter == rfBilinear || Filter == rfBicubic) Filter = VXFallbackResampleFilter();
    if (sf == df && sf == vx8g) {
      Run<uint8_t, 1>(Src, X, Y, W, H, Dst, Filter, span, Progress);
    } else if (sf == df && sf == vx16g) {
      Run<uint16_t, 1>(Src, X, Y, W, H, Dst, Filter, span, Progress);
    } else {
      TVXBitmap converted;
      TVXBitmap* s = &Src;
      // A converted area becomes the whole of the new bitmap, so X and Y go to 0 while W and H
      // stay the same.
      if (sf != vx24RGB) {
        if (!AreaTo24(Src, X, Y, W, H, converted)) return;
        s = &converted;
        X = Y = 0;
      }
      // The destination becomes vx24RGB to match the three-channel 8-bit run.
      if (df != vx24RGB && !Dst.Allocate(Dst.Width(), Dst.Height(), vx24RGB)) return;
      Run<uint8_t, 3>(*s, X, Y, W, H, Dst, Filter, span, Progress);
    }
  }
  Dst.Changed();
}

namespace {

// The source pixels behind each destination pixel of span `s` when the W x H area at (X, Y) of the
// 1-bit `Src` is spread over a Wd x Hd destination. Destination row by row: `Begin()`, then
// `Bit(k, bit)` for every source pixel under destination column s.X1 + k, then `End(y, rowsIn)`
// with the number of source rows the destination row covered. `first`/`last` receive the source
// columns under each destination column, so `End` can count what each pixel took in.
template <class TBegin, class TBit, class TEnd>
void VXWalk1BitAreas(TVXBitmap& Src, int X, int Y, int W, int H, int Wd, int Hd, const TVXSpan& s,
                     std::vector<int>& first, std::vector<int>& last, TBegin Begin, TBit Bit, TEnd End) {
  // first and last are recomputed for every call and indexed by k = column - s.X1.
  const int nx = s.X2 - s.X1 + 1;
  first.assign(static_cast<size_t>(nx), 0);
  last.assign(static_cast<size_t>(nx), 0);
  for (int k = 0; k < nx; ++k) VXAreaOf(s.X1 + k, W, Wd, first[static_cast<size_t>(k)], last[static_cast<size_t>(k)]);
  TVXAreaRows rows(Src, Y, H, 1);
  for (int y = s.Y1; y <= s.Y2; ++y) {
    int r1, r2;
    VXAreaOf(y, H, Hd, r1, r2);
    Begin();
    for (int r = r1; r <= r2; ++r) {
      const uint8_t* p = rows(r);
      if (!p) continue;
      for (int k = 0; k < nx; ++k)
        for (int j = first[static_cast<size_t>(k)]; j <= last[static_cast<size_t>(k)]; ++j) {
          const int c = X + j;
          // Bits are read most significant first: column 10 is bit 5 of byte 1.
          Bit(static_cast<size_t>(k), static_cast<uint8_t>((p[c >> 3] >> (7 - (c & 7))) & 1));
        }
    }
    // rowsIn counts every row of the area, including rows that could not be read.
    End(y, int64_t(r2) - r1 + 1);
  }
}

}  // namespace

// Each destination pixel becomes the share of white bits in its source area, scaled to 0..255 and
// rounded. For an area 2 columns by 3 rows holding 4 white bits, Round(4 x 255 / 6) = 170.
void VXReduce1Bit(TVXBitmap& Src, int X, int Y, int W, int H, TVXBitmap& Dst, const TRect* DstRect) {
  if (Src.PixelFormat() != vx1g || !CutArea(Src, X, Y, W, H) || Dst.IsEmpty()) return;
  const int Wd = Dst.Width(), Hd = Dst.Height();
  if (Dst.PixelFormat() != vx24RGB && !Dst.Allocate(Wd, Hd, vx24RGB)) return;
  const TVXSpan s = VXSpanOf(DstRect, Wd, Hd);
  if (s.Empty()) return;
  std::vector<int> first, last;
  std::vector<int64_t> white(static_cast<size_t>(s.X2 - s.X1 + 1));
  VXWalk1BitAreas(
      Src, X, Y, W, H, Wd, Hd, s, first, last, [&] { std::fill(white.begin(), white.end(), 0); },
      [&](size_t k, uint8_t bit) { white[k] += bit; },
      [&](int y, int64_t rowsIn) {
        auto* d = static_cast<TRGB*>(Dst.ScanLine(y));
        if (!d) return;
        for (size_t k = 0; k < white.size(); ++k) {
          const int64_t n = rowsIn * (last[k] - first[k] + 1);
          const auto g = static_cast<uint8_t>(Round(static_cast<double>(white[k]) * 255 / static_cast<double>(n)));
          d[s.X1 + static_cast<int>(k)] = TRGB{g, g, g};
        }
      });
  Dst.Changed();
}

void VXResample1Bit(TVXBitmap& Src, int X, int Y, int W, int H, TVXBitmap& Dst, TResampleFilter Filter,
                    const TRect* DstRect) {
  if (Src.PixelFormat() != vx1g || &Src == &Dst || !CutArea(Src, X, Y, W, H) || Dst.IsEmpty()) return;
  const int Wd = Dst.Width(), Hd = Dst.Height();
  if (IsProjection(Filter)) {
    if (Dst.PixelFormat() != vx1g && !Dst.Allocate(Wd, Hd, vx1g)) return;
    // WB starts each pixel at 0 and ORs its bits, so one white source bit makes it white. BW
    // starts at 1 and ANDs, so one black bit makes it black.
    const bool whiteWins = Filter == rfProjectWB;
    const TVXSpan s = VXSpanOf(DstRect, Wd, Hd);
    if (s.Empty()) return;
    std::vector<int> first, last;
    std::vector<uint8_t> acc(static_cast<size_t>(s.X2 - s.X1 + 1));
    VXWalk1BitAreas(
        Src, X, Y, W, H, Wd, Hd, s, first, last, [&] { std::fill(acc.begin(), acc.end(), whiteWins ? 0 : 1); },
        [&](size_t k, uint8_t bit) { acc[k] = whiteWins ? (acc[k] | bit) : (acc[k] & bit); },
        [&](int y, int64_t) {
          auto* d = static_cast<uint8_t*>(Dst.ScanLine(y));
          if (!d) return;
          for (size_t k = 0; k < acc.size(); ++k) {
            const int x = s.X1 + static_cast<int>(k);
            const auto m = static_cast<uint8_t>(0x80 >> (x & 7));
            // Only the span's bits are set or cleared. The other bits of each byte keep their
            // value.
            d[x >> 3] = static_cast<uint8_t>(acc[k] ? (d[x >> 3] | m) : (d[x >> 3] & ~m));
          }
        });
    Dst.Changed();
    return;
  }
  // Other filters: the area as 8-bit grey, resampled single-channel, then written as 24-bit grey.
  TVXBitmap grey, scaled;
  // Both helper bitmaps are 8-bit grey: the area at its own size and the result at the
  // destination's size.
  if (!grey.Allocate(W, H, vx8g) || !scaled.Allocate(Wd, Hd, vx8g)) return;
  for (int y = 0; y < H; ++y) {
    std::vector<uint8_t> line(static_cast<size_t>(W));
    const auto* p = static_cast<const uint8_t*>(Src.ScanLine(Y + y));
    // A row that cannot be read stays all zero, that is, black.
    if (p)
      for (int j = 0; j < W; ++j) line[static_cast<size_t>(j)] = ((p[(X + j) >> 3] >> (7 - ((X + j) & 7))) & 1) ? 255 : 0;
    auto* g = static_cast<uint8_t*>(grey.ScanLine(y));
    if (g) std::memcpy(g, line.data(), line.size());
  }
  // The grey copy goes through the general path as vx8g to vx8g. No progress is reported for this
  // step.
  VXResampleArea(grey, 0, 0, W, H, scaled, Filter, DstRect);
  if (Dst.PixelFormat() != vx24RGB && !Dst.Allocate(Wd, Hd, vx24RGB)) return;
  const TVXSpan s = VXSpanOf(DstRect, Wd, Hd);
  std::vector<uint8_t> line(static_cast<size_t>(Wd));
  for (int y = s.Y1; y <= s.Y2; ++y) {
    const auto* g = static_cast<const uint8_t*>(scaled.ScanLine(y));
    if (!g) continue;
    std::memcpy(line.data(), g, line.size());
    auto* d = static_cast<TRGB*>(Dst.ScanLine(y));
    if (!d) continue;
    // Each scaled grey level is written to all three channels, within the span only.
    for (int x = s.X1; x <= s.X2; ++x) d[x] = TRGB{line[static_cast<size_t>(x)], line[static_cast<size_t>(x)], line[static_cast<size_t>(x)]};
  }
  Dst.Changed();
}

}  // namespace vx
