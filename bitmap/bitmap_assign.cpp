// TVXBitmap: assignment, storage hand-over, wrapping of foreign pixel blocks and the copy helpers.
#include <algorithm>
#include <cstring>

#include "base/exception.h"
#include "bitmap/bitmap.h"
#include "bitmap/file_buffer.h"
#include "bitmap/memory.h"
#include "platform/dib.h"

namespace vx {

// Copies the palette and display settings of Src (dither method, black and white values, channel
// offsets, contrast) but no pixels. The I/O parameters are copied only when AssignParams is set
// and both bitmaps have parameters enabled and present; otherwise this bitmap's parameters stay as
// they were.
void TVXBitmap::CopyAttributesFrom(TVXBitmap& Src, bool AssignParams) {
  fRGBPalette = Src.fRGBPalette;
  fPaletteUsed = Src.fPaletteUsed;
  // The palette is pushed as soon as it is set, so a platform bitmap behind this one shows the
  // copied colours.
  PushPaletteToTBitmap();
  fDefaultDitherMethod = Src.fDefaultDitherMethod;
  fBlackValue = Src.fBlackValue;
  fWhiteValue = Src.fWhiteValue;
  std::copy(std::begin(Src.fChannelOffset), std::end(Src.fChannelOffset), std::begin(fChannelOffset));
  fEnableChannelOffset = Src.fEnableChannelOffset;
  fContrast = Src.fContrast;
  if (AssignParams && fParamsEnabled && Src.fParamsEnabled && fIOParams && Src.fIOParams)
    VXAssignBitmapParams(*fIOParams, *Src.fIOParams);
}

// Makes this bitmap a copy of Source: size, format, origin, pixels, alpha channel and attributes.
// A null source or this bitmap itself is ignored. A platform graphic is handled by wrapping it, or
// a 32-bit drawing of it, in a temporary TVXBitmap and calling back into this method. Any other
// type throws.
void TVXBitmap::AssignEx(TVXObject* Source, bool AssignParams) {
  if (!Source || Source == this) return;
  auto* src = dynamic_cast<TVXBitmap*>(Source);
  if (!src) {
    auto* graphic = dynamic_cast<TVXPlatformGraphic*>(Source);
    if (!graphic) throw EVXException("Unknown source type");
    // Platform bitmaps are wrapped without copying; other graphics are drawn into one first.
    TVXPlatformBitmap drawn;
    auto* pb = dynamic_cast<TVXPlatformBitmap*>(Source);
    // Wrapping our own platform bitmap would copy the storage onto itself.
    if (pb && pb == fBitmap) return;  // our own storage: already assigned
    if (!pb) {
      drawn.SetPixelFormat(pf32bit);
      drawn.SetSize(graphic->Width(), graphic->Height());
      graphic->DrawTo(drawn);
      pb = &drawn;
    }
    // The wrapper does not take ownership (false), and both it and drawn live until the recursive
    // call returns.
    TVXBitmap wrapped;
    wrapped.EncapsulateTBitmap(pb, false);
    AssignEx(&wrapped, AssignParams);
    return;
  }

  // The flag stays set while storage is rebuilt and is cleared once setup ends, whether or not
  // setup succeeded.
  fFullReallocate = true;
  if (fLocation == vxTBitmap) {
    // An empty source leaves this platform-backed bitmap as it is.
    if (src->IsEmpty()) return;
    FreeAlphaChannel();
    fWidth = src->Width();
    fHeight = src->Height();
    fPixelFormat = src->PixelFormat();
    fBitAlignment = src->fBitAlignment;
    fOrigin = src->fOrigin;
    UpdateCounts();
    // The platform bitmap is given its palette while it is set up: a palette left from the
    // previous image (a grey one makes it read as vx8g) could not be replaced afterwards.
    if (fPixelFormat == vx8p) {
      fRGBPalette = src->fRGBPalette;
      fRGBPalette.resize(256, TRGB{0, 0, 0});
    }
    // A failed setup, whether it returns false or throws, leaves the bitmap at 0 x 0 rather than
    // with a size that has no storage behind it.
    bool ok = false;
    try {
      ok = SetupTBitmap();
    } catch (const EVXException&) {
      ok = false;
    }
    if (!ok) {
      fWidth = fHeight = 0;
      UpdateCounts();
    }
    fFullReallocate = false;
  } else {
    FreeImage(true);
    fBitAlignment = src->fBitAlignment;
    fOrigin = src->fOrigin;
    fWidth = src->Width();
    fHeight = src->Height();
    fPixelFormat = src->PixelFormat();
    // A failed CreateStorage leaves 0 x 0 with no row length, so the row copy below has nothing to
    // write.
    if (!CreateStorage()) {
      fWidth = fHeight = 0;
      fRowLen = 0;
    }
    fFullReallocate = false;
  }
  fFull = src->fFull;

  // Fast path: when both bitmaps are file-mapped, the source map is open and the row lengths
  // match, the whole block of fRowLen * fHeight bytes is copied map to map. The working rows of
  // both sides are released first, so the block copy works on the mapped data alone.
  if (fLocation == vxFile && src->fLocation == vxFile && fmemmap && src->fmemmap && src->fmemmap->IsOpen() &&
      fRowLen == src->fRowLen) {
    ReleaseWorkingRows();
    src->ReleaseWorkingRows();
    fmemmap->CopyFrom(*src->fmemmap, fRowLen * fHeight);
  } else {
    // The guards keep this bitmap open for writing and the source open for reading while the rows
    // are copied. They close again at the end of the block.
    TVXBitmapAccessGuard dst(*this, TVXDataAccess{vxdWrite});
    TVXBitmapAccessGuard rd(*src, TVXDataAccess{vxdRead});
    CopyRowsFrom(*src);
  }

  // An alpha bitmap has no alpha of its own. Otherwise the source alpha is copied into ours, which
  // AlphaChannel creates when it is missing. When the source has none, ours is freed.
  if (!fIsAlpha) {
    if (TVXBitmap* a = src->AlphaChannelOpt()) {
      if (TVXBitmap* mine = AlphaChannel()) mine->AssignEx(a, false);
    } else {
      FreeAlphaChannel();
    }
  }
  CopyAttributesFrom(*src, AssignParams);
  Changed();
}

// Copies only the pixels and palette. The alpha channel is moved aside so Allocate cannot drop it,
// then put back. Non-TVXBitmap, self or empty sources are ignored. The palette is copied even when
// allocation fails.
void TVXBitmap::AssignImage(TVXBaseBitmap* Source) {
  auto* src = dynamic_cast<TVXBitmap*>(Source);
  if (!src || src == this || src->IsEmpty()) return;
  std::unique_ptr<TVXBitmap> alpha = std::move(fAlphaChannel);
  fFullReallocate = true;
  bool ok = Allocate(src->Width(), src->Height(), src->PixelFormat());
  fAlphaChannel = std::move(alpha);
  if (ok) {
    // Same map-to-map block copy as in AssignEx, but without the check that the source map is
    // open.
    if (fLocation == vxFile && src->fLocation == vxFile && fmemmap && src->fmemmap && fRowLen == src->fRowLen) {
      ReleaseWorkingRows();
      src->ReleaseWorkingRows();
      fmemmap->CopyFrom(*src->fmemmap, fRowLen * fHeight);
    } else {
      TVXBitmapAccessGuard dst(*this, TVXDataAccess{vxdWrite});
      CopyRowsFrom(*src);
    }
  }
  fFull = false;
  fRGBPalette = src->fRGBPalette;
  fPaletteUsed = src->fPaletteUsed;
  PushPaletteToTBitmap();
  Changed();
}

// Moves the storage, size, palette, alpha channel, mapping state and events into Target and leaves
// this bitmap empty. Target's own image is freed first. Raw pointers are copied and then cleared
// here, so only Target refers to them afterwards. Fields not listed, such as the black and white
// values, contrast and location, stay with this bitmap.
void TVXBitmap::SwitchTo(TVXBitmap* Target) {
  if (!Target || Target == this) return;
  Target->FreeImage(true);
  Target->fWidth = fWidth;
  Target->fHeight = fHeight;
  Target->fBitCount = fBitCount;
  Target->fChannelCount = fChannelCount;
  Target->fRowLen = fRowLen;
  Target->fPixelFormat = fPixelFormat;
  Target->fFull = fFull;
  Target->fRGBPalette = std::move(fRGBPalette);
  Target->fPaletteUsed = fPaletteUsed;
  Target->fAlphaChannel = std::move(fAlphaChannel);
  Target->fLocation = fLocation;
  Target->fMemory = fMemory;
  Target->fRealMemory = fRealMemory;
  Target->fEncapsulatedFromMemory = fEncapsulatedFromMemory;
  Target->fmemmap = std::move(fmemmap);
  Target->fWorkingMap = fWorkingMap;
  Target->fWorkingRow = fWorkingRow;
  Target->fBitmap = fBitmap;
  Target->fEncapsulatedFromTBitmap = fEncapsulatedFromTBitmap;
  Target->fBitmapScanlines = std::move(fBitmapScanlines);
  Target->fFragments = std::move(fFragments);
  Target->fFragmentsCount = fFragmentsCount;
  Target->fRowsPerFragment = fRowsPerFragment;
  Target->fOrigin = fOrigin;
  Target->fScanlinesToUnMapPtr = std::move(fScanlinesToUnMapPtr);
  Target->fScanlinesToUnMapRow = std::move(fScanlinesToUnMapRow);
  Target->fScanlinesToUnMapWritable = std::move(fScanlinesToUnMapWritable);
  Target->fWorkingWritable = fWorkingWritable;
  Target->fMemoryAllocator = fMemoryAllocator;
  Target->fBitAlignment = fBitAlignment;
  Target->fDefaultDitherMethod = fDefaultDitherMethod;
  Target->OnRenderVirtualPixel = std::move(OnRenderVirtualPixel);
  Target->fVirtualBitmapProvider = std::move(fVirtualBitmapProvider);
  Target->fIsVirtual = fIsVirtual;
  Target->OnChanged = std::move(OnChanged);
  Target->OnProgress = std::move(OnProgress);
  Target->fModified = fModified;

  // This bitmap is left empty with fresh stores.
  fWidth = fHeight = fBitCount = fChannelCount = 0;
  fRowLen = 0;
  fFull = false;
  fRGBPalette.clear();
  // 256 is also the count CopyPaletteTo gives a bitmap whose palette it clears.
  fPaletteUsed = 256;
  fMemory = nullptr;
  fRealMemory = nullptr;
  fEncapsulatedFromMemory = false;
  fWorkingMap = nullptr;
  fWorkingRow = -1;
  fBitmap = nullptr;
  fEncapsulatedFromTBitmap = false;
  fBitmapScanlines.clear();
  fFragments.clear();
  fFragmentsCount = fRowsPerFragment = 0;
  fScanlinesToUnMapPtr.clear();
  fScanlinesToUnMapRow.clear();
  fScanlinesToUnMapWritable.clear();
  fIsVirtual = false;
  OnChanged = nullptr;
  OnProgress = nullptr;
  OnRenderVirtualPixel = nullptr;
  fOrigin = vxboBOTTOMLEFT;
  fFullReallocate = true;
}

// Wraps a caller's pixel block in place: nothing is copied, and fRealMemory stays null with
// fEncapsulatedFromMemory set. The block must therefore stay valid while it is wrapped. Negative
// sizes become 0, and a null block is ignored.
void TVXBitmap::EncapsulateMemory(void* mem, int bmpWidth, int bmpHeight, TVXPixelFormat bmpPixelFormat,
                                  bool DoFreeImage, TVXBitmapOrigin Origin) {
  if (!mem) return;
  // Our own storage is always released (it would leak otherwise); DoFreeImage also drops the
  // alpha channel.
  FreeImage(DoFreeImage);
  fLocation = vxMemory;
  fMemory = static_cast<uint8_t*>(mem);
  fRealMemory = nullptr;
  fEncapsulatedFromMemory = true;
  fWidth = std::max(bmpWidth, 0);
  fHeight = std::max(bmpHeight, 0);
  fPixelFormat = bmpPixelFormat;
  fOrigin = Origin;
  // A vx8p bitmap gets 256 entries so any index byte has a colour. Existing entries are kept, and
  // the added ones are black.
  if (bmpPixelFormat == vx8p && fRGBPalette.size() != 256) fRGBPalette.resize(256, TRGB{0, 0, 0});
  UpdateCounts();
  fFullReallocate = false;
  fFull = false;
}

// Allocates in the source format and copies row by row. A SrcRowLen of 0 or less means rows as
// long as ours. Only the shorter of the two row lengths is copied, so a shorter source leaves the
// rest of each row as Allocate left it.
void TVXBitmap::CopyFromMemory(const void* SrcBuffer, int SrcWidth, int SrcHeight, TVXPixelFormat SrcPixelFormat,
                               TVXBitmapOrigin SrcOrigin, int64_t SrcRowLen) {
  if (!SrcBuffer || !Allocate(SrcWidth, SrcHeight, SrcPixelFormat)) return;
  if (SrcRowLen <= 0) SrcRowLen = Rowlen();
  int64_t n = std::min(SrcRowLen, Rowlen());
  TVXBitmapAccessGuard dst(*this, TVXDataAccess{vxdWrite});
  for (int y = 0; y < SrcHeight; ++y) {
    // With a bottom-up source of height 4, row 0 is read from source row 3 and row 3 from source
    // row 0.
    int64_t srow = SrcOrigin == vxboTOPLEFT ? y : SrcHeight - 1 - y;
    void* d = GetScanLine(y);
    if (!d) continue;  // a vxFile row buffer that could not be had
    std::memcpy(d, static_cast<const uint8_t*>(SrcBuffer) + srow * SrcRowLen, static_cast<size_t>(n));
  }
  Changed();
}

// An empty source palette clears the destination's palette, and nothing is pushed to its platform
// bitmap in that case.
void TVXBitmap::CopyPaletteTo(TVXBaseBitmap* Dest) {
  auto* d = dynamic_cast<TVXBitmap*>(Dest);
  if (!d || d == this) return;
  if (fRGBPalette.empty()) {
    d->fRGBPalette.clear();
    d->fPaletteUsed = 256;
    return;
  }
  d->fRGBPalette = fRGBPalette;
  d->fPaletteUsed = fPaletteUsed;
  d->PushPaletteToTBitmap();
}

}  // namespace vx
