// TVXBitmap over a platform bitmap (the vxTBitmap location): set-up, synchronisation with outside
// changes, palette hand-over, and copies to and from platform bitmaps.
#include <algorithm>
#include <cstring>

#include "base/exception.h"
#include "bitmap/bitmap.h"
#include "platform/dib.h"
#include "platform/system.h"

namespace vx {

namespace {
// Appended to the format's name in the exceptions SetupTBitmap throws for formats that have no
// platform equivalent.
const char* const kNotAllowed =
    " pixel format not allowed when Location=vxTBitmap (Ensure TVantrixView.LegacyBitmap=false and "
    "TVantrixView.Bitmap is not used).";

// True only for exactly 256 entries where entry i has r, g and b all equal to i. A 16-entry ramp
// 0..15 passes the loop but then fails the size test.
bool IsGreyPalette(const std::vector<TVXDibColor>& p) {
  for (size_t i = 0; i < p.size(); ++i)
    if (p[i].r != i || p[i].g != i || p[i].b != i) return false;
  return p.size() == 256;
}
}  // namespace

// Creates or sets up the platform bitmap for the current size and format. Throws EVXException
// for formats the platform bitmap cannot hold (the caller turns that into a failed allocation).
bool TVXBitmap::SetupTBitmap() {
  int64_t total = 0;
  // Row length times height, computed in 64 bits. If the product overflows, setup fails before
  // anything is allocated.
  if (__builtin_mul_overflow(fRowLen, static_cast<int64_t>(fHeight), &total)) return false;
  uint64_t mem = VXTotalPhysicalMemory();
  // A result of zero means the memory size is unknown, which skips the check. An image needing
  // more bytes than physical memory fails.
  if (mem != 0 && static_cast<uint64_t>(total) > mem) return false;
  // Only a bitmap created here is marked as not encapsulated, so EncapsulateTBitmap may delete it
  // later. An existing bitmap, possibly one adopted from outside, is reused.
  if (!fBitmap) {
    fBitmap = new TVXPlatformBitmap();
    fEncapsulatedFromTBitmap = false;
  }
  // The bitmap is shrunk to 1 x 1 and reset before the real format is chosen. The format switch
  // then acts on one pixel, and SetSize below builds the full size in the new format.
  fBitmap->SetSize(1, 1);
  fBitmap->SetPixelFormat(pfDevice);
  switch (fPixelFormat) {
    case vx1g: fBitmap->SetPixelFormat(pf1bit); break;
    case vx8p:
    case vx8g: fBitmap->SetPixelFormat(pf8bit); break;
    // There is no 16-bit grey platform format, so the image becomes vx8g. UpdateCounts runs
    // because fPixelFormat changed.
    case vx16g:
      fBitmap->SetPixelFormat(pf8bit);
      fPixelFormat = vx8g;
      UpdateCounts();
      break;
    case vx24RGB: fBitmap->SetPixelFormat(pf24bit); break;
    case vx32RGB: fBitmap->SetPixelFormat(pf32bit); break;
    case vx32f: throw EVXException(std::string("vx32f") + kNotAllowed);
    case vxCMYK: throw EVXException(std::string("vxCMYK") + kNotAllowed);
    case vx48RGB: throw EVXException(std::string("vxRGB48") + kNotAllowed);
    case vxCIELab: throw EVXException(std::string("vxCIELab") + kNotAllowed);
    // Any other format fails without an exception.
    default: return false;
  }
  fBitmap->SetSize(fWidth, fHeight);
  // The identity grey ramp is exactly what IsGreyPalette accepts, so SyncTBitmap keeps reading
  // this bitmap as vx8g rather than vx8p.
  if (fPixelFormat == vx8g) {
    std::vector<TVXDibColor> grey(256);
    for (int i = 0; i < 256; ++i) grey[static_cast<size_t>(i)] = TVXDibColor{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    fBitmap->SetPalette(grey);
  } else if (fPixelFormat == vx8p) {
    PushPaletteToTBitmap();
  }
  // Row pointers are cached only after the final SetSize, because resizing can move pixel memory.
  RebuildTBitmapCache();
  // Success also requires that the platform bitmap really took the requested size.
  return fBitmap->Width() == fWidth && fBitmap->Height() == fHeight;
}

// Holds one ScanLine pointer per row. A negative height leaves the cache empty. It must be rebuilt
// after any resize or reallocation of the platform bitmap.
void TVXBitmap::RebuildTBitmapCache() {
  fBitmapScanlines.clear();
  if (!fBitmap) return;
  fBitmapScanlines.resize(static_cast<size_t>(std::max(fBitmap->Height(), 0)));
  for (int y = 0; y < fBitmap->Height(); ++y) fBitmapScanlines[static_cast<size_t>(y)] = fBitmap->ScanLine(y);
}

void TVXBitmap::PushPaletteToTBitmap() {
  // Does nothing unless the image lives in a platform bitmap that is 8-bit and the image itself is
  // vx8p.
  if (fLocation != vxTBitmap || !fBitmap || fBitmap->PixelFormat() != pf8bit || fPixelFormat != vx8p) return;
  // The platform bitmap always gets 256 entries. Entries beyond fRGBPalette stay zero, and the
  // fourth byte is always zero.
  std::vector<TVXDibColor> p(256);
  for (size_t i = 0; i < 256 && i < fRGBPalette.size(); ++i)
    p[i] = TVXDibColor{fRGBPalette[i].b, fRGBPalette[i].g, fRGBPalette[i].r, 0};
  fBitmap->SetPalette(p);
}

// The platform bitmap may have been drawn on or resized from outside: take its size and format.
void TVXBitmap::SyncTBitmap() {
  // Virtual images, images stored elsewhere and images with no platform bitmap are left alone.
  if (fLocation != vxTBitmap || !fBitmap || fIsVirtual) return;
  TVXPlatformBitmap& b = *fBitmap;
  // A device-format bitmap is switched to 24-bit in place, so its pixel layout is known before it
  // is read.
  if (b.PixelFormat() == pfDevice) b.SetPixelFormat(pf24bit);
  TVXPixelFormat pf;
  switch (b.PixelFormat()) {
    case pf1bit: pf = vx1g; break;
    // An 8-bit bitmap counts as grey when this image is an alpha channel or its palette is the
    // identity ramp. Otherwise it counts as a palette image.
    case pf8bit: pf = (fIsAlpha || IsGreyPalette(b.Palette())) ? vx8g : vx8p; break;
    case pf32bit: pf = vx32RGB; break;
    default: pf = vx24RGB; break;
  }
  // Size and format are taken from outside. The alpha channel is reallocated to match, and the row
  // cache is rebuilt.
  bool changed = pf != fPixelFormat || b.Width() != fWidth || b.Height() != fHeight;
  if (changed) {
    fWidth = b.Width();
    fHeight = b.Height();
    fPixelFormat = pf;
    UpdateCounts();
    if (fAlphaChannel && (fAlphaChannel->fWidth != fWidth || fAlphaChannel->fHeight != fHeight))
      fAlphaChannel->Allocate(fWidth, fHeight, vx8g);
    RebuildTBitmapCache();
  } else if (!fBitmapScanlines.empty() && fHeight > 0 && fBitmapScanlines[0] != b.ScanLine(0)) {
    RebuildTBitmapCache();
  }
  // The platform palette is copied back with channels swapped by name. Entries the platform
  // palette lacks keep their earlier values.
  if (pf == vx8p) {
    fRGBPalette.resize(256);
    const auto& p = b.Palette();
    for (size_t i = 0; i < 256 && i < p.size(); ++i) fRGBPalette[i] = TRGB{p[i].b, p[i].g, p[i].r};
  }
}

// Synchronises first so the caller sees the current state. Returns nullptr unless the image lives
// in a platform bitmap.
TVXPlatformBitmap* TVXBitmap::VclBitmap() {
  SyncTBitmap();
  return fLocation == vxTBitmap ? fBitmap : nullptr;
}

// Adopts obj as storage without owning it: fEncapsulatedFromTBitmap stops it being deleted here.
// With DoFreeImage the old image goes through FreeImage. Otherwise only a bitmap this object
// created is deleted, and never obj itself.
void TVXBitmap::EncapsulateTBitmap(TVXPlatformBitmap* obj, bool DoFreeImage) {
  if (!obj) return;
  if (DoFreeImage) FreeImage(true);
  else if (fBitmap && !fEncapsulatedFromTBitmap && fBitmap != obj) delete fBitmap;
  fBitmap = obj;
  fEncapsulatedFromTBitmap = true;
  fLocation = vxTBitmap;
  fFullReallocate = false;
  fWidth = -1;  // forces the synchronisation to take size and format
  SyncTBitmap();
}

void TVXBitmap::CopyToTBitmap(TVXPlatformBitmap& Dest) {
  TVXPixelFormat pf = PixelFormat();
  // vx1g maps to 1-bit, vx8p and vx8g to 8-bit and vx32RGB to 32-bit. Every other format maps to
  // 24-bit.
  TVXDibFormat df = pf == vx1g ? pf1bit : (pf == vx8p || pf == vx8g) ? pf8bit : pf == vx32RGB ? pf32bit : pf24bit;
  Dest.SetPixelFormat(df);
  Dest.SetSize(Width(), Height());
  if (df == pf8bit) {
    std::vector<TVXDibColor> p(256);
    for (size_t i = 0; i < 256; ++i) {
      // vx8g gets a grey ramp; vx8p gets its own palette entry by entry.
      TRGB c = pf == vx8g ? TRGB{uint8_t(i), uint8_t(i), uint8_t(i)} : GetPalette(static_cast<int>(i));
      p[i] = TVXDibColor{c.b, c.g, c.r, 0};
    }
    Dest.SetPalette(p);
  } else if (df == pf1bit) {
    Dest.SetPalette({TVXDibColor{0, 0, 0, 0}, TVXDibColor{255, 255, 255, 0}});
  }
  // These formats already have the platform row layout, so rows are copied byte for byte, up to
  // the shorter of the two row lengths.
  bool direct = pf == vx1g || pf == vx8p || pf == vx8g || pf == vx24RGB || pf == vx32RGB;
  for (int y = 0; y < Height(); ++y) {
    uint8_t* d = Dest.ScanLine(y);
    if (direct) {
      const void* s = GetScanLine(y);
      if (s) std::memcpy(d, s, static_cast<size_t>(std::min(Rowlen(), Dest.RowBytes())));
    } else {
      // Other formats are converted pixel by pixel through Pixels into 3-byte colours in the
      // 24-bit destination.
      for (int x = 0; x < Width(); ++x) {
        TRGB c = Pixels(x, y);
        std::memcpy(d + x * 3, &c, 3);
      }
    }
  }
}

void TVXBitmap::CopyFromTBitmap(TVXPlatformBitmap& Source) {
  // Source is wrapped without being freed or owned, so its size, format and palette are read
  // through SyncTBitmap. Allocation failure returns early with nothing copied. The palette is
  // copied before the rows, and the rows are written under a write guard.
  TVXBitmap wrapped;
  wrapped.EncapsulateTBitmap(&Source, false);
  fFullReallocate = true;
  if (!Allocate(wrapped.Width(), wrapped.Height(), wrapped.PixelFormat())) return;
  wrapped.CopyPaletteTo(this);
  TVXBitmapAccessGuard dst(*this, TVXDataAccess{vxdWrite});
  CopyRowsFrom(wrapped);
  Changed();
}

}  // namespace vx
