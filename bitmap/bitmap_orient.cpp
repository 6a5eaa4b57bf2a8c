// TVXBitmap: the right-angle turns and mirrors across the diagonals, and the TIFF/Exif
// orientation transform built on them and on Flip.
//
// The half turn works in place, a pair of rows at a time. The turns that swap width and height
// write a new image that then takes the old one's place: its rows are produced in bands of a few
// dozen rows, each band by one pass down the source rows (fetched ahead, since the stride between
// them is too long for the processor to guess), so file-backed bitmaps are read one row at a time.
#include <algorithm>
#include <cstring>
#include <vector>

#include "bitmap/bitmap.h"

namespace vx {

namespace {

enum TTurn : int { tRotate90, tRotate180, tRotate270, tTranspose, tTransverse };

inline bool GetBit(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
inline void PutBit(uint8_t* row, int x, bool v) {
  const auto m = static_cast<uint8_t>(0x80 >> (x & 7));
  if (v)
    row[x >> 3] |= m;
  else
    row[x >> 3] &= static_cast<uint8_t>(~m);
}

// Rows of a bitmap: straight from its memory block when it has one, through ScanLine otherwise
// (a ScanLine address is valid until the next ScanLine call, and each row is used before that).
class TRowAccess {
public:
  explicit TRowAccess(TVXBitmap& b) : fBmp(b), fBlock(b.RowBlock(fStep)) {}
  bool Direct() const { return fBlock != nullptr; }
  uint8_t* Row(int y) {
    return fBlock ? fBlock + static_cast<std::ptrdiff_t>(y) * fStep : static_cast<uint8_t*>(fBmp.ScanLine(y));
  }

private:
  TVXBitmap& fBmp;
  std::ptrdiff_t fStep = 0;
  uint8_t* fBlock;
};

// Copies one pixel of N bytes.
template <size_t N>
inline void CopyPixel(uint8_t* d, const uint8_t* s) {
  std::memcpy(d, s, N);
}

// The quarter-turn family: destination row j is source column SrcCol(j) and destination column
// i is source row SrcRow(i), with SrcCol(j) = RevCols ? W - 1 - j : j and SrcRow(i) = RevRows ?
// H - 1 - i : i. Rotate90: RevRows; Rotate270: RevCols; Transpose: neither; Transverse: both.
// Each band of destination rows is filled by one pass over the source rows.
template <size_t N>
void QuarterTurnBytes(TRowAccess& Src, TRowAccess& Dst, int W, int H, int64_t DstRowLen, bool RevCols,
                      bool RevRows) {
  // A band spans a few whole cache lines of each source row.
  constexpr int kBand = N >= 4 ? 32 : 64;
  constexpr int kAhead = 8;  // source rows fetched ahead: the stride is too long for the hardware
  std::vector<uint8_t> buffer;
  if (!Dst.Direct()) buffer.resize(static_cast<size_t>(kBand * DstRowLen));
  uint8_t* rows[kBand];
  for (int j0 = 0; j0 < W; j0 += kBand) {
    const int nb = std::min(kBand, W - j0);
    for (int k = 0; k < nb; ++k) rows[k] = Dst.Direct() ? Dst.Row(j0 + k) : buffer.data() + k * DstRowLen;
    // Source columns j0 .. j0 + nb - 1 (or their mirror), read left to right in the source row.
    const int c0 = RevCols ? W - j0 - nb : j0;
    for (int sy = 0; sy < H; ++sy) {
      if (Src.Direct() && sy + kAhead < H) {
        const uint8_t* next = Src.Row(sy + kAhead) + static_cast<size_t>(c0) * N;
        for (size_t b = 0; b < static_cast<size_t>(nb) * N; b += 64) __builtin_prefetch(next + b);
      }
      const uint8_t* s = Src.Row(sy);
      if (!s) continue;
      s += static_cast<size_t>(c0) * N;
      const size_t dx = static_cast<size_t>(RevRows ? H - 1 - sy : sy) * N;
      if (RevCols) {
        for (int k = 0; k < nb; ++k) CopyPixel<N>(rows[nb - 1 - k] + dx, s + static_cast<size_t>(k) * N);
      } else {
        for (int k = 0; k < nb; ++k) CopyPixel<N>(rows[k] + dx, s + static_cast<size_t>(k) * N);
      }
    }
    if (!Dst.Direct())
      for (int k = 0; k < nb; ++k)
        if (uint8_t* d = Dst.Row(j0 + k)) std::memcpy(d, rows[k], static_cast<size_t>(DstRowLen));
  }
}

// The same for vx1g, bit by bit; destination rows start cleared, so padding bits end as 0.
void QuarterTurnBits(TRowAccess& Src, TRowAccess& Dst, int W, int H, int64_t DstRowLen, bool RevCols, bool RevRows) {
  constexpr int kBand = 64;
  std::vector<uint8_t> buffer(static_cast<size_t>(kBand * DstRowLen));
  for (int j0 = 0; j0 < W; j0 += kBand) {
    const int nb = std::min(kBand, W - j0);
    std::fill(buffer.begin(), buffer.end(), uint8_t{0});
    for (int sy = 0; sy < H; ++sy) {
      const uint8_t* s = Src.Row(sy);
      if (!s) continue;
      const int dx = RevRows ? H - 1 - sy : sy;
      for (int k = 0; k < nb; ++k) {
        const int sc = RevCols ? W - 1 - (j0 + k) : j0 + k;
        if (GetBit(s, sc)) PutBit(buffer.data() + k * DstRowLen, dx, true);
      }
    }
    for (int k = 0; k < nb; ++k)
      if (uint8_t* d = Dst.Row(j0 + k)) std::memcpy(d, buffer.data() + k * DstRowLen, static_cast<size_t>(DstRowLen));
  }
}

// A row reversed pixel by pixel into Dst (RowLen bytes, padding left 0).
template <size_t N>
void ReverseRow(const uint8_t* s, uint8_t* d, int W) {
  for (int x = 0; x < W; ++x) CopyPixel<N>(d + static_cast<size_t>(W - 1 - x) * N, s + static_cast<size_t>(x) * N);
}
void ReverseRowBits(const uint8_t* s, uint8_t* d, int W, int64_t RowLen) {
  std::memset(d, 0, static_cast<size_t>(RowLen));
  for (int x = 0; x < W; ++x)
    if (GetBit(s, x)) PutBit(d, W - 1 - x, true);
}
void ReverseRowAny(const uint8_t* s, uint8_t* d, int W, int64_t RowLen, int Bits) {
  switch (Bits) {
    case 1: ReverseRowBits(s, d, W, RowLen); break;
    case 8: ReverseRow<1>(s, d, W); break;
    case 16: ReverseRow<2>(s, d, W); break;
    case 24: ReverseRow<3>(s, d, W); break;
    case 32: ReverseRow<4>(s, d, W); break;
    case 48: ReverseRow<6>(s, d, W); break;
    default: std::memcpy(d, s, static_cast<size_t>(RowLen)); break;
  }
}

// The half turn in place: rows y and H - 1 - y change places, each reversed. Every row is
// copied out before it is written, so one row address at a time is enough (file storage).
void HalfTurnInPlace(TVXBitmap& B) {
  const int W = B.Width(), H = B.Height(), bits = B.BitCount();
  const int64_t rl = B.Rowlen();
  std::vector<uint8_t> top(static_cast<size_t>(rl)), bottom(static_cast<size_t>(rl));
  TVXBitmapAccessGuard rw(B, TVXDataAccess{vxdRead, vxdWrite});
  for (int y = 0, y2 = H - 1; y <= y2; ++y, --y2) {
    const auto* a = static_cast<const uint8_t*>(B.ScanLine(y));
    if (!a) continue;
    ReverseRowAny(a, top.data(), W, rl, bits);
    const auto* b = static_cast<const uint8_t*>(B.ScanLine(y2));
    if (!b) continue;
    ReverseRowAny(b, bottom.data(), W, rl, bits);
    if (auto* d = static_cast<uint8_t*>(B.ScanLine(y))) std::memcpy(d, bottom.data(), bottom.size());
    if (auto* d = static_cast<uint8_t*>(B.ScanLine(y2))) std::memcpy(d, top.data(), top.size());
  }
}

template <size_t N>
void TurnBytes(TRowAccess& Src, TRowAccess& Dst, int W, int H, int64_t DstRowLen, int Turn) {
  switch (Turn) {
    case tRotate90: QuarterTurnBytes<N>(Src, Dst, W, H, DstRowLen, false, true); break;
    case tRotate270: QuarterTurnBytes<N>(Src, Dst, W, H, DstRowLen, true, false); break;
    case tTranspose: QuarterTurnBytes<N>(Src, Dst, W, H, DstRowLen, false, false); break;
    case tTransverse: QuarterTurnBytes<N>(Src, Dst, W, H, DstRowLen, true, true); break;
    default: break;
  }
}

void TurnPixels(TVXBitmap& S, TVXBitmap& D, int Turn) {
  const int W = S.Width(), H = S.Height();
  const int64_t drl = D.Rowlen();
  TVXBitmapAccessGuard rd(S, TVXDataAccess{vxdRead});
  TVXBitmapAccessGuard wr(D, TVXDataAccess{vxdWrite});
  TRowAccess src(S), dst(D);
  switch (S.BitCount()) {
    case 1:
      QuarterTurnBits(src, dst, W, H, drl, Turn == tRotate270 || Turn == tTransverse,
                      Turn == tRotate90 || Turn == tTransverse);
      break;
    case 8: TurnBytes<1>(src, dst, W, H, drl, Turn); break;
    case 16: TurnBytes<2>(src, dst, W, H, drl, Turn); break;
    case 24: TurnBytes<3>(src, dst, W, H, drl, Turn); break;
    case 32: TurnBytes<4>(src, dst, W, H, drl, Turn); break;
    case 48: TurnBytes<6>(src, dst, W, H, drl, Turn); break;
    default: break;
  }
}

}  // namespace

std::unique_ptr<TVXBitmap> TVXBitmap::TurnedCopy(int Turn) {
  const int w = Width(), h = Height();
  std::unique_ptr<TVXBitmap> d = Create();
  // Stored like this bitmap: same place (a platform bitmap's copy in memory), allocator, row
  // alignment and row order, so it can take this bitmap's place as it is.
  d->fLocation = fLocation == vxTBitmap ? vxMemory : fLocation;
  d->fMinFileSize = fMinFileSize;
  d->fMemoryAllocator = fMemoryAllocator;
  d->fBitAlignment = fLocation == vxTBitmap ? 32 : fBitAlignment;
  d->fOrigin = fOrigin;
  d->fIsAlpha = fIsAlpha;
  if (!d->Allocate(h, w, PixelFormat())) return nullptr;
  CopyPaletteTo(d.get());
  d->fPaletteUsed = fPaletteUsed;
  TurnPixels(*this, *d, Turn);
  return d;
}

void TVXBitmap::TakeTurned(TVXBitmap& Turned) {
  const bool full = fFull;
  if (fLocation == vxTBitmap || fIsVirtual || Turned.fLocation == vxTBitmap) {
    AssignImage(&Turned);  // keeps the platform bitmap (or the virtual set-up) in use
  } else {
    // Take the turned storage over; everything that is not storage stays this bitmap's own.
    std::unique_ptr<TVXBitmap> alpha = std::move(fAlphaChannel);
    Turned.OnChanged = std::move(OnChanged);
    Turned.OnProgress = std::move(OnProgress);
    Turned.OnRenderVirtualPixel = std::move(OnRenderVirtualPixel);
    Turned.fVirtualBitmapProvider = std::move(fVirtualBitmapProvider);
    Turned.fDefaultDitherMethod = fDefaultDitherMethod;
    Turned.fModified = fModified;
    Turned.SwitchTo(this);
    fAlphaChannel = std::move(alpha);
  }
  fFull = full;
}

void TVXBitmap::TurnBy(int Kind) {
  if (IsEmpty()) return;
  if (Kind == tRotate180) {  // same size: in place, nothing to allocate
    HalfTurnInPlace(*this);
    if (fAlphaChannel && !fAlphaChannel->IsEmpty()) {
      HalfTurnInPlace(*fAlphaChannel);
      fAlphaChannel->Changed();
    }
    Changed();
    return;
  }
  std::unique_ptr<TVXBitmap> img = TurnedCopy(Kind);
  if (!img) return;
  std::unique_ptr<TVXBitmap> alpha;
  if (fAlphaChannel && !fAlphaChannel->IsEmpty()) {
    alpha = fAlphaChannel->TurnedCopy(Kind);
    if (!alpha) return;  // nothing changed: image and alpha channel stay in step
  }
  TakeTurned(*img);
  if (alpha) fAlphaChannel->TakeTurned(*alpha);
  Changed();
}

void TVXBitmap::Rotate90() { TurnBy(tRotate90); }
void TVXBitmap::Rotate180() { TurnBy(tRotate180); }
void TVXBitmap::Rotate270() { TurnBy(tRotate270); }
void TVXBitmap::Transpose() { TurnBy(tTranspose); }
void TVXBitmap::Transverse() { TurnBy(tTransverse); }

bool TVXBitmap::AdjustOrientation(int Orientation) {
  switch (Orientation) {
    case 1: return true;
    case 2: Flip(fdHorizontal); return true;
    case 3: Rotate180(); return true;
    case 4: Flip(fdVertical); return true;
    case 5: Transpose(); return true;
    case 6: Rotate90(); return true;
    case 7: Transverse(); return true;
    case 8: Rotate270(); return true;
    default: return false;
  }
}

}  // namespace vx
