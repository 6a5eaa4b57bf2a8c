// TVXBitmap: construction, allocation in the three storage locations, row addressing, resizing,
// location and origin changes, change notification.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "base/exception.h"
#include "bitmap/bitmap.h"
#include "bitmap/fill_value.h"
#include "bitmap/file_buffer.h"
#include "bitmap/memory.h"
#include "platform/dib.h"
#include "platform/system.h"
#include "settings/global_settings.h"

namespace vx {

namespace {
constexpr int64_t kDefaultMinFileSize = 33554432;  // when physical memory cannot be read
constexpr int64_t kMinFragmentSize = 10485760;

int64_t InitialMinFileSize() {
  int64_t def = VXGlobalSettings().DefMinFileSize();
  if (def >= 0) return def;
  uint64_t mem = VXTotalPhysicalMemory();
  if (mem == 0) return kDefaultMinFileSize;
  return static_cast<int64_t>(static_cast<double>(mem) / 1.1);
}

int64_t ComputeRowLen(int64_t width, int bits, int alignment) { return VXComputeRowLen(width, bits, alignment); }
}  // namespace

// ---- construction -----------------------------------------------------------------------------

TVXBitmap::TVXBitmap() : fMinFileSize(InitialMinFileSize()) {}

TVXBitmap::TVXBitmap(int ImageWidth, int ImageHeight, TVXPixelFormat ImagePixelFormat) : TVXBitmap() {
  Allocate(ImageWidth, ImageHeight, ImagePixelFormat);
  fModified = false;
}

TVXBitmap::TVXBitmap(TVXBitmap* image) : TVXBitmap() {
  Assign(image);
  fModified = false;
}

TVXBitmap::TVXBitmap(TVXPlatformBitmap* image) : TVXBitmap() {
  Assign(image);
  fModified = false;
}

TVXBitmap::TVXBitmap(TVXBitmap* image, const TRect& Rect) : TVXBitmap() {
  if (image) {
    int w = Rect.Right - Rect.Left + 1, h = Rect.Bottom - Rect.Top + 1;
    if (Allocate(w, h, image->PixelFormat())) {
      image->CopyPaletteTo(this);
      image->CopyRectTo(*this, Rect.Left, Rect.Top, 0, 0, w, h, true);
    }
  }
  fModified = false;
}

TVXBitmap::TVXBitmap(TVXPlatformBitmap* image, const TRect& Rect) : TVXBitmap() {
  if (image) {
    TVXBitmap wrapped;
    wrapped.EncapsulateTBitmap(image, false);
    int w = Rect.Right - Rect.Left + 1, h = Rect.Bottom - Rect.Top + 1;
    if (Allocate(w, h, wrapped.PixelFormat())) {
      wrapped.CopyPaletteTo(this);
      wrapped.CopyRectTo(*this, Rect.Left, Rect.Top, 0, 0, w, h, false);
    }
  }
  fModified = false;
}

std::unique_ptr<TVXBitmap> TVXBitmap::CreateAsAlphaChannel(int ImageWidth, int ImageHeight,
                                                           TVXLocation ImageLocation) {
  auto a = std::make_unique<TVXBitmap>();
  a->fIsAlpha = true;
  a->fLocation = ImageLocation == vxTBitmap ? vxMemory : ImageLocation;
  a->Allocate(ImageWidth, ImageHeight, vx8g);
  a->Fill(255);
  return a;
}

TVXBitmap::~TVXBitmap() {
  FreeImage(true);
  fmemmap.reset();
  fVirtualBitmapProvider.reset();
  fIOParams.reset();
}

// ---- counts and size queries ------------------------------------------------------------------

void TVXBitmap::UpdateCounts() {
  fBitCount = BitsOf(fPixelFormat);
  fChannelCount = ChannelsOf(fPixelFormat);
  // Platform bitmap rows are always padded to 32 bits: the row length must be theirs, or
  // whole-row copies would run past the platform's rows.
  const int align = fLocation == vxTBitmap && !fIsVirtual ? 32 : fBitAlignment;
  fRowLen = ComputeRowLen(fWidth, fBitCount, align);
}

int TVXBitmap::GetWidth() {
  SyncTBitmap();
  return fWidth;
}
int TVXBitmap::GetHeight() {
  SyncTBitmap();
  return fHeight;
}
int TVXBitmap::GetBitCount() {
  SyncTBitmap();
  return fBitCount;
}
int TVXBitmap::ChannelCount() {
  SyncTBitmap();
  return fChannelCount;
}
int64_t TVXBitmap::GetRowLen() {
  SyncTBitmap();
  return fRowLen;
}
TVXPixelFormat TVXBitmap::GetPixelFormat() {
  SyncTBitmap();
  return fPixelFormat;
}

bool TVXBitmap::IsEmpty() {
  SyncTBitmap();
  return fWidth == 0 || fHeight == 0 || fRowLen == 0 || fBitCount == 0;
}

std::string TVXBitmap::TempFileName() const {
  return fmemmap && fmemmap->IsOpen() ? fmemmap->FileName() : std::string();
}

// ---- allocation -------------------------------------------------------------------------------

bool TVXBitmap::Allocate(int ImageWidth, int ImageHeight, TVXPixelFormat ImagePixelFormat) {
  SyncTBitmap();  // a platform bitmap changed from outside is not "unchanged"
  bool ok = true;
  // Nothing to do only when an image of exactly this kind is in place: an empty bitmap (after a
  // failed allocation or FreeImage) never reports success for a size it does not hold.
  const bool inPlace = !fFullReallocate && ImageWidth == fWidth && ImageHeight == fHeight &&
                       ImagePixelFormat == fPixelFormat && fWidth > 0 && fHeight > 0 && fRowLen > 0;
  if (!inPlace) {
    if (fEncapsulatedFromTBitmap)
      FreeAlphaChannel();
    else
      FreeImage(true);
    fWidth = ImageWidth;
    fHeight = ImageHeight;
    fPixelFormat = ImagePixelFormat;
    ok = CreateStorage();
    if (!ok) {
      fWidth = fHeight = 0;
      fRowLen = 0;
      fBitCount = fChannelCount = 0;
    }
    fFullReallocate = false;
  }
  Changed();
  return ok;
}

bool TVXBitmap::Allocate(int ImageWidth, int ImageHeight, TColor FillColor, int Alpha) {
  if (!Allocate(ImageWidth, ImageHeight, vx24RGB)) return false;
  Fill(VXFillValueOfColor(*this, FillColor));
  if (Alpha < 255) {
    if (TVXBitmap* a = AlphaChannel()) {
      a->Fill(Alpha);
      fFull = false;
    }
  }
  return true;
}

bool TVXBitmap::CreateStorage() {
  if (fWidth <= 0 || fHeight <= 0 || fPixelFormat == vxnull || fPixelFormat >= VXPixelFormatCount) return false;
  if (fPixelFormat == vx8p && fRGBPalette.size() != 256) fRGBPalette.resize(256, TRGB{0, 0, 0});
  UpdateCounts();
  if (fIsVirtual) return true;

  int64_t S = 0;
  if (__builtin_mul_overflow(fRowLen, static_cast<int64_t>(fHeight), &S)) return false;
  if (fLocation == vxFile && S <= fMinFileSize) fLocation = vxMemory;
  else if (fLocation == vxMemory && S > fMinFileSize) fLocation = vxFile;

  bool ok = false;
  switch (fLocation) {
    case vxFile:
      ok = CreateFile(S);
      if (!ok) {
        fLocation = vxMemory;
        ok = AllocateMemoryBlock(S);
      }
      break;
    case vxMemory:
      ok = AllocateMemoryBlock(S);
      break;
    case vxTBitmap:
      try {
        ok = SetupTBitmap();
      } catch (...) {
        ok = false;
      }
      if (!ok && !fEncapsulatedFromTBitmap) {
        delete fBitmap;
        fBitmap = nullptr;
        fBitmapScanlines.clear();
      }
      break;
  }
  if (ok) fFull = false;
  return ok;
}

bool TVXBitmap::AllocateMemoryBlock(int64_t S) {
  fRealMemory = VXAllocMem(static_cast<uint64_t>(S) + 128, fMemoryAllocator);
  if (fRealMemory) {
    auto addr = reinterpret_cast<uintptr_t>(fRealMemory);
    fMemory = reinterpret_cast<uint8_t*>((addr + 63) & ~uintptr_t{63});
    return true;
  }
  if (AllocateFragments()) return true;
  if (!VXGlobalSettings().AutoLocateOnDisk()) return false;
  fLocation = vxFile;
  return CreateFile(S);
}

bool TVXBitmap::AllocateFragments() {
  if (!VXGlobalSettings().AutoFragmentBitmap()) return false;
  // 64-bit count: doubling up to the height of a very tall image must not overflow.
  for (int64_t n = 4; n < fHeight || n == 4; n *= 2) {
    const auto rows = static_cast<int>((fHeight + n - 1) / n);
    int64_t F = static_cast<int64_t>(rows) * fRowLen;
    if (F < kMinFragmentSize && n > 4) return false;
    // Blocks actually needed to hold every row.
    const auto count = static_cast<int>((static_cast<int64_t>(fHeight) + rows - 1) / rows);
    std::vector<void*> blocks;
    for (int i = 0; i < count; ++i) {
      void* b = VXAllocMem(static_cast<uint64_t>(F), vxmaSystem);
      if (!b) break;
      blocks.push_back(b);
    }
    if (static_cast<int>(blocks.size()) == count) {
      fFragments = std::move(blocks);
      fFragmentsCount = count;
      fRowsPerFragment = rows;
      return true;
    }
    for (void* b : blocks) VXFreeMem(b, vxmaSystem);
    if (n >= fHeight) break;
  }
  return false;
}

bool TVXBitmap::CreateFile(int64_t S) {
  if (!fmemmap) fmemmap = std::make_unique<TVXFileBuffer>();
  return fmemmap->Create(VXGlobalSettings().DefTempPath(), "IMG", S);
}

void TVXBitmap::FreeImage(bool freeAlpha) {
  ReleaseWorkingRows();
  if (fmemmap) fmemmap->Close();
  if (fRealMemory && !fEncapsulatedFromMemory) VXFreeMem(fRealMemory, fMemoryAllocator);
  fRealMemory = nullptr;
  fMemory = nullptr;
  fEncapsulatedFromMemory = false;
  for (void* b : fFragments) VXFreeMem(b, vxmaSystem);
  fFragments.clear();
  fFragmentsCount = fRowsPerFragment = 0;
  if (fBitmap && !fEncapsulatedFromTBitmap) delete fBitmap;
  fBitmap = nullptr;
  fEncapsulatedFromTBitmap = false;
  fBitmapScanlines.clear();
  fVirtualBitmapRowBuffer.clear();
  if (freeAlpha) FreeAlphaChannel();
  fWidth = fHeight = 0;
  fRowLen = 0;
  fBitCount = fChannelCount = 0;
}

void TVXBitmap::SetMemoryAllocator(TVXMemoryAllocator Value) {
  if (Value == fMemoryAllocator) return;
  FreeImage(true);
  fMemoryAllocator = Value;
  fFullReallocate = true;
}

// ---- rows -------------------------------------------------------------------------------------

// Writes a mapped row of vxFile storage back, when it was mapped or is now released with write
// access, and frees its buffer. Remembering the access at mapping time means a row written under
// read-write access is not lost when an operation makes the bitmap read-only before moving on.
void TVXBitmap::UnmapRow(void* Buffer, int Row, bool Writable) {
  if ((Writable || fAccess.contains(vxdWrite)) && fmemmap && fmemmap->IsOpen())
    fmemmap->WriteAt(static_cast<int64_t>(Row) * fRowLen, Buffer, fRowLen);
  VXFreeMem(Buffer, vxmaAuto);
}

void TVXBitmap::ReleaseWorkingRows() {
  if (fWorkingMap) UnmapRow(fWorkingMap, fWorkingRow, fWorkingWritable);
  fWorkingMap = nullptr;
  fWorkingRow = -1;
  for (size_t i = 0; i < fScanlinesToUnMapPtr.size(); ++i)
    UnmapRow(fScanlinesToUnMapPtr[i], fScanlinesToUnMapRow[i], fScanlinesToUnMapWritable[i]);
  fScanlinesToUnMapPtr.clear();
  fScanlinesToUnMapRow.clear();
  fScanlinesToUnMapWritable.clear();
}

// Address of a row. Rows outside the image give null: the caller's contract is 0..Height-1, and
// a bad index must never turn into an address outside the storage (asserted in debug builds).
void* TVXBitmap::RowAddress(int Row, bool keep) {
  SyncTBitmap();
  assert(Row >= 0 && Row < fHeight);
  if (Row < 0 || Row >= fHeight) return nullptr;
  if (fOrigin == vxboTOPLEFT) Row = fHeight - 1 - Row;

  if (fIsVirtual) {
    if (fVirtualBitmapProvider) return fVirtualBitmapProvider->GetRow(*this, Row);
    if (!OnRenderVirtualPixel) return nullptr;
    if (static_cast<int64_t>(fVirtualBitmapRowBuffer.size()) != fRowLen)
      fVirtualBitmapRowBuffer.assign(static_cast<size_t>(fRowLen), 0);
    uint8_t* p = fVirtualBitmapRowBuffer.data();
    int step = fBitCount / 8;
    for (int x = 0; x < fWidth; ++x, p += step) OnRenderVirtualPixel(this, x, Row, p);
    return fVirtualBitmapRowBuffer.data();
  }

  switch (fLocation) {
    case vxMemory:
      if (fFragmentsCount > 0)
        return static_cast<uint8_t*>(fFragments[static_cast<size_t>(Row / fRowsPerFragment)]) +
               static_cast<int64_t>(Row % fRowsPerFragment) * fRowLen;
      if (!fMemory) return nullptr;
      return fMemory + static_cast<int64_t>(fHeight - 1 - Row) * fRowLen;
    case vxFile: {
      if (!fmemmap || !fmemmap->IsOpen()) return nullptr;
      const bool writable = fAccess.contains(vxdWrite);
      if (!keep && fWorkingMap && fWorkingRow == Row) {
        fWorkingWritable = fWorkingWritable || writable;
        return fWorkingMap;
      }
      // Release the working row, then map the requested one (the working row's buffer is reused).
      void* buf = nullptr;
      if (fWorkingMap) {
        if ((fWorkingWritable || writable)) fmemmap->WriteAt(static_cast<int64_t>(fWorkingRow) * fRowLen, fWorkingMap, fRowLen);
        buf = fWorkingMap;
        fWorkingMap = nullptr;
        fWorkingRow = -1;
        if (keep) {
          VXFreeMem(buf, vxmaAuto);
          buf = nullptr;
        }
      }
      if (!buf) buf = VXAllocMem(static_cast<uint64_t>(fRowLen), vxmaAuto);
      if (!buf) return nullptr;
      if (fAccess.contains(vxdRead)) fmemmap->ReadAt(static_cast<int64_t>(Row) * fRowLen, buf, fRowLen);
      if (keep) {
        fScanlinesToUnMapPtr.push_back(buf);
        fScanlinesToUnMapRow.push_back(Row);
        fScanlinesToUnMapWritable.push_back(writable);
      } else {
        fWorkingMap = buf;
        fWorkingRow = Row;
        fWorkingWritable = writable;
      }
      return buf;
    }
    case vxTBitmap:
      return static_cast<size_t>(Row) < fBitmapScanlines.size() ? fBitmapScanlines[static_cast<size_t>(Row)] : nullptr;
  }
  return nullptr;
}

void* TVXBitmap::GetScanLine(int Row) { return RowAddress(Row, false); }

uint8_t* TVXBitmap::RowBlock(std::ptrdiff_t& Step) {
  Step = 0;
  SyncTBitmap();
  if (fLocation != vxMemory || fIsVirtual || fFragmentsCount > 0 || !fMemory || fHeight <= 0) return nullptr;
  // The same addresses RowAddress gives: row r is stored at (Height - 1 - r) rows from the block's
  // start, or at r rows when the origin is the top-left corner.
  if (fOrigin == vxboTOPLEFT) {
    Step = static_cast<std::ptrdiff_t>(fRowLen);
    return fMemory;
  }
  Step = -static_cast<std::ptrdiff_t>(fRowLen);
  return fMemory + static_cast<int64_t>(fHeight - 1) * fRowLen;
}

void* TVXBitmap::GetRow(int Row) { return RowAddress(Row, fLocation == vxFile && !fIsVirtual); }

void TVXBitmap::FreeRow(int Row) {
  if (fLocation != vxFile || !fmemmap) return;
  if (fOrigin == vxboTOPLEFT) Row = fHeight - 1 - Row;
  for (size_t i = 0; i < fScanlinesToUnMapRow.size(); ++i) {
    if (fScanlinesToUnMapRow[i] != Row) continue;
    UnmapRow(fScanlinesToUnMapPtr[i], Row, fScanlinesToUnMapWritable[i]);
    const auto at = static_cast<std::ptrdiff_t>(i);
    fScanlinesToUnMapPtr.erase(fScanlinesToUnMapPtr.begin() + at);
    fScanlinesToUnMapRow.erase(fScanlinesToUnMapRow.begin() + at);
    fScanlinesToUnMapWritable.erase(fScanlinesToUnMapWritable.begin() + at);
    return;
  }
}

void* TVXBitmap::GetSegment(int Row, int Col, int Width) {
  if (fIsVirtual && !fVirtualBitmapProvider && OnRenderVirtualPixel) {
    SyncTBitmap();
    if (Row < 0 || Row >= fHeight) return nullptr;
    int y = fOrigin == vxboTOPLEFT ? fHeight - 1 - Row : Row;
    int step = fBitCount / 8;
    if (static_cast<int64_t>(fVirtualBitmapRowBuffer.size()) != fRowLen)
      fVirtualBitmapRowBuffer.assign(static_cast<size_t>(fRowLen), 0);
    Width = std::clamp(Width, 0, fWidth - std::clamp(Col, 0, fWidth));
    uint8_t* p = fVirtualBitmapRowBuffer.data();
    for (int x = 0; x < Width; ++x, p += step) OnRenderVirtualPixel(this, Col + x, y, p);
    return fVirtualBitmapRowBuffer.data();
  }
  auto* row = static_cast<uint8_t*>(GetScanLine(Row));
  if (!row) return nullptr;
  return row + static_cast<int64_t>(Col) * (fBitCount / 8);
}

// ---- origin, location, resizing ---------------------------------------------------------------

void TVXBitmap::SetOrigin(TVXBitmapOrigin Value) {
  if (Value == fOrigin) return;
  // Flip the stored rows so every ScanLine keeps showing the same image row.
  if (!IsEmpty() && !fIsVirtual) {
    std::vector<uint8_t> tmp(static_cast<size_t>(fRowLen));
    for (int top = 0, bottom = fHeight - 1; top < bottom; ++top, --bottom) {
      auto* a = static_cast<uint8_t*>(GetRow(top));
      auto* b = static_cast<uint8_t*>(GetRow(bottom));
      if (a && b) {
        std::memcpy(tmp.data(), a, tmp.size());
        std::memcpy(a, b, tmp.size());
        std::memcpy(b, tmp.data(), tmp.size());
      }
      FreeRow(top);
      FreeRow(bottom);
    }
  }
  fOrigin = Value;
  if (fAlphaChannel) fAlphaChannel->SetOrigin(Value);
  Changed();
}

// After SwitchTo moved the storage to Tmp, takes back what describes this bitmap rather than its
// pixels (row order, alignment, allocator, events), so it can reallocate as itself.
void TVXBitmap::TakeBackAttributes(TVXBitmap& Tmp) {
  fOrigin = Tmp.fOrigin;
  fBitAlignment = Tmp.fBitAlignment;
  fMemoryAllocator = Tmp.fMemoryAllocator;
  fDefaultDitherMethod = Tmp.fDefaultDitherMethod;
  OnChanged = std::move(Tmp.OnChanged);
  OnProgress = std::move(Tmp.OnProgress);
  OnRenderVirtualPixel = std::move(Tmp.OnRenderVirtualPixel);
  fVirtualBitmapProvider = std::move(Tmp.fVirtualBitmapProvider);
  fModified = Tmp.fModified;
  fIsAlpha = Tmp.fIsAlpha;
}

void TVXBitmap::SetLocation(TVXLocation Value) {
  if (fIsVirtual || Value == fLocation) return;
  TVXBitmap tmp;
  SwitchTo(&tmp);
  TakeBackAttributes(tmp);
  fLocation = Value;
  fFullReallocate = true;
  bool ok = Allocate(tmp.fWidth, tmp.fHeight, tmp.fPixelFormat);
  if (ok && fLocation == tmp.fLocation && !tmp.IsEmpty()) {
    // The size rule put the image back where it was: take the storage back unchanged. SwitchTo
    // carries the events along, so hand them to tmp first or they would be lost.
    tmp.OnChanged = std::move(OnChanged);
    tmp.OnProgress = std::move(OnProgress);
    tmp.OnRenderVirtualPixel = std::move(OnRenderVirtualPixel);
    tmp.fVirtualBitmapProvider = std::move(fVirtualBitmapProvider);
    tmp.SwitchTo(this);
    return;
  }
  if (ok && !tmp.IsEmpty()) {
    TVXBitmapAccessGuard dst(*this, TVXDataAccess{vxdWrite});
    TVXBitmapAccessGuard src(tmp, TVXDataAccess{vxdRead});
    CopyRowsFrom(tmp);
  }
  fRGBPalette = tmp.fRGBPalette;
  fPaletteUsed = tmp.fPaletteUsed;
  PushPaletteToTBitmap();
  // A bitmap that could not be placed ends empty, without an alpha channel of the old size.
  if (ok) fAlphaChannel = std::move(tmp.fAlphaChannel);
  Changed();
}

// Copies every row of Src, the shorter of the two row lengths each, over the common height.
// When the pixel layouts differ (a platform bitmap holds vx16g as vx8g), the pixels are
// converted instead: raw bytes of one layout are meaningless in the other. (Same-size layouts,
// such as vx8p indices against a vx8g view of them, are copied as they are.)
void TVXBitmap::CopyRowsFrom(TVXBitmap& Src) {
  int h = std::min(Height(), Src.Height());
  if (BitCount() != Src.BitCount()) {
    const int w = std::min(Width(), Src.Width());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) SetPixels(x, y, Src.Pixels(x, y));
    return;
  }
  int64_t n = std::min(Rowlen(), Src.Rowlen());
  if (n <= 0) return;
  for (int y = 0; y < h; ++y) {
    void* d = GetScanLine(y);
    const void* s = Src.GetScanLine(y);
    if (d && s) std::memcpy(d, s, static_cast<size_t>(n));
  }
}

void TVXBitmap::ResizeStored(int NewWidth, int NewHeight) {
  if (fAlphaChannel) {
    fAlphaChannel->SetWidth(NewWidth);
    fAlphaChannel->SetHeight(NewHeight);
  }
  int otherDim = NewWidth != fWidth ? fHeight : fWidth;
  if (fLocation == vxTBitmap && !fIsVirtual) {
    if (!fBitmap) {
      fBitmap = new TVXPlatformBitmap();
      fEncapsulatedFromTBitmap = false;
    }
    fBitmap->SetSize(NewWidth, NewHeight);
    fWidth = fBitmap->Width();
    fHeight = fBitmap->Height();
    UpdateCounts();
    RebuildTBitmapCache();
  } else if (fIsVirtual || fPixelFormat == vxnull || otherDim <= 0) {
    fWidth = NewWidth;
    fHeight = NewHeight;
  } else {
    TVXBitmap tmp;
    SwitchTo(&tmp);
    TakeBackAttributes(tmp);
    fLocation = tmp.fLocation;
    fFullReallocate = true;
    if (Allocate(NewWidth, NewHeight, tmp.fPixelFormat)) {
      TVXBitmapAccessGuard src(tmp, TVXDataAccess{vxdRead});
      CopyRowsFrom(tmp);
    }
    fRGBPalette = tmp.fRGBPalette;
    fPaletteUsed = tmp.fPaletteUsed;
    fAlphaChannel = std::move(tmp.fAlphaChannel);
    fFull = false;
  }
  Changed();
}

void TVXBitmap::SetWidth(int Value) {
  if (Value != GetWidth()) ResizeStored(Value, fHeight);
}

void TVXBitmap::SetHeight(int Value) {
  if (Value != GetHeight()) ResizeStored(fWidth, Value);
}

// ---- notification and parameters --------------------------------------------------------------

void TVXBitmap::Changed() {
  fModified = true;
  if (OnChanged) OnChanged(this);
}

void TVXBitmap::SetModified(bool v) {
  if (v)
    Changed();
  else
    fModified = false;
}

void TVXBitmap::SetParamsEnabled(bool v) {
  if (v == fParamsEnabled) return;
  fParamsEnabled = v;
  if (v)
    fIOParams.reset(VXCreateBitmapParams(*this));
  else
    fIOParams.reset();
}

}  // namespace vx
