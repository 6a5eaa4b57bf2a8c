// TVXBitmap: the right-angle turns and mirrors across the diagonals, and the TIFF/Exif
// orientation transform built on them and on Flip.
//
// A turn writes a new image: the destination rows are produced in bands of a few rows, each band
// by one pass down the source rows, so reads and writes both move through memory in order and
// file-backed bitmaps are read one row at a time.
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
  constexpr int kBand = N >= 4 ? 16 : 32;
  std::vector<uint8_t> buffer;
  if (!Dst.Direct()) buffer.resize(static_cast<size_t>(kBand * DstRowLen));
  uint8_t* rows[kBand];
  for (int j0 = 0; j0 < W; j0 += kBand) {
    const int nb = std::min(kBand, W - j0);
    for (int k = 0; k < nb; ++k) rows[k] = Dst.Direct() ? Dst.Row(j0 + k) : buffer.data() + k * DstRowLen;
    // Source columns j0 .. j0 + nb - 1 (or their mirror), read left to right in the source row.
    const int c0 = RevCols ? W - j0 - nb : j0;
    for (int sy = 0; sy < H; ++sy) {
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

// Half turn: destination row y is source row H - 1 - y reversed.
template <size_t N>
void HalfTurnBytes(TRowAccess& Src, TRowAccess& Dst, int W, int H) {
  for (int y = 0; y < H; ++y) {
    const uint8_t* s = Src.Row(H - 1 - y);
    uint8_t* d = Dst.Row(y);
    if (!s || !d) continue;
    for (int x = 0; x < W; ++x) CopyPixel<N>(d + static_cast<size_t>(W - 1 - x) * N, s + static_cast<size_t>(x) * N);
  }
}

void HalfTurnBits(TRowAccess& Src, TRowAccess& Dst, int W, int H, int64_t RowLen) {
  std::vector<uint8_t> row(static_cast<size_t>(RowLen));
  for (int y = 0; y < H; ++y) {
    const uint8_t* s = Src.Row(H - 1 - y);
    if (!s) continue;
    std::fill(row.begin(), row.end(), uint8_t{0});
    for (int x = 0; x < W; ++x)
      if (GetBit(s, x)) PutBit(row.data(), W - 1 - x, true);
    if (uint8_t* d = Dst.Row(y)) std::memcpy(d, row.data(), row.size());
  }
}

template <size_t N>
void TurnBytes(TRowAccess& Src, TRowAccess& Dst, int W, int H, int64_t DstRowLen, int Turn) {
  switch (Turn) {
    case tRotate90: QuarterTurnBytes<N>(Src, Dst, W, H, DstRowLen, false, true); break;
    case tRotate270: QuarterTurnBytes<N>(Src, Dst, W, H, DstRowLen, true, false); break;
    case tTranspose: QuarterTurnBytes<N>(Src, Dst, W, H, DstRowLen, false, false); break;
    case tTransverse: QuarterTurnBytes<N>(Src, Dst, W, H, DstRowLen, true, true); break;
    default: HalfTurnBytes<N>(Src, Dst, W, H); break;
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
      if (Turn == tRotate180)
        HalfTurnBits(src, dst, W, H, drl);
      else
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
  const bool swap = Turn != tRotate180;
  std::unique_ptr<TVXBitmap> d = Create();
  // Stored like this bitmap: same place (a platform bitmap's copy in memory), allocator, row
  // alignment and row order, so it can take this bitmap's place as it is.
  d->fLocation = fLocation == vxTBitmap ? vxMemory : fLocation;
  d->fMinFileSize = fMinFileSize;
  d->fMemoryAllocator = fMemoryAllocator;
  d->fBitAlignment = fLocation == vxTBitmap ? 32 : fBitAlignment;
  d->fOrigin = fOrigin;
  d->fIsAlpha = fIsAlpha;
  if (!d->Allocate(swap ? h : w, swap ? w : h, PixelFormat())) return nullptr;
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
