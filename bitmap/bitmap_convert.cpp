// TVXBitmap: pixel-format changes and the format check of operations. The conversions themselves
// are in convert_rows.cpp (row kernels), convert_bilevel.cpp (to vx1g) and quantize.cpp (to vx8p).
#include <algorithm>
#include <cstring>

#include "bitmap/bitmap.h"
#include "bitmap/convert_rows.h"
#include "platform/dib.h"

namespace vx {

namespace {
// Preference lists, each ending at the first vxnull.
constexpr TVXPixelFormat kPrefs[VXPixelFormatCount][7] = {
    /* vxnull   */ {vxnull},
    /* vx1g     */ {vx8g, vx16g, vx32f, vx24RGB, vxnull},
    /* vx8p     */ {vx24RGB, vxCMYK, vx48RGB, vxCIELab, vxnull},
    /* vx8g     */ {vx16g, vx32f, vx24RGB, vxCMYK, vx48RGB, vxnull},
    /* vx16g    */ {vx32f, vx8g, vx48RGB, vx24RGB, vxCMYK, vxnull},
    /* vx24RGB  */ {vxCMYK, vxCIELab, vx48RGB, vx8p, vx16g, vx8g, vxnull},
    /* vx32f    */ {vx16g, vx8g, vx24RGB, vx48RGB, vxCIELab, vxnull},
    /* vxCMYK   */ {vx24RGB, vx48RGB, vxCIELab, vx8g, vxnull},
    /* vx48RGB  */ {vx24RGB, vxCMYK, vxCIELab, vx16g, vxnull},
    /* vxCIELab */ {vx24RGB, vxCMYK, vx48RGB, vx8g, vxnull},
    /* vx32RGB  */ {vx24RGB, vxCMYK, vx48RGB, vx8g, vxnull},
};

constexpr const char* kNames[VXPixelFormatCount] = {"vxnull", "vx1g",   "vx8p",    "vx8g",     "vx16g",  "vx24RGB",
                                                    "vx32f",  "vxCMYK", "vx48RGB", "vxCIELab", "vx32RGB"};

// The pixels of Src converted into Dst (allocated, same size): through vx24RGB first where the
// pair needs it (Src itself is converted), then row by row, Dst write-only and Src read-only.
void ConvertPixels(TVXBitmap& Src, TVXBitmap& Dst) {
  const TVXPixelFormat from = Src.PixelFormat(), to = Dst.PixelFormat();
  if (from == vxnull || to == vxnull || Dst.IsEmpty()) return;
  if (VXConvertsVia24(from, to, Dst.DefaultDitherMethod())) {
    Src.SetPixelFormat(vx24RGB);
    // A source that could not be converted (its new storage could not be had) is empty now.
    if (Src.PixelFormat() != vx24RGB || Src.Width() != Dst.Width() || Src.Height() != Dst.Height()) return;
  }
  TVXBitmapAccessGuard write(Dst, TVXDataAccess{vxdWrite});
  TVXBitmapAccessGuard read(Src, TVXDataAccess{vxdRead});
  VXConvertPixels(Src, Dst);
}

// The platform bitmap format that holds a pixel format (pfDevice: none).
TVXDibFormat DibFormatOf(TVXPixelFormat pf) {
  switch (pf) {
    case vx1g: return pf1bit;
    case vx8p:
    case vx8g:
    case vx16g: return pf8bit;
    case vx24RGB: return pf24bit;
    case vx32RGB: return pf32bit;
    default: return pfDevice;
  }
}

std::vector<TVXDibColor> GreyDibPalette(int n) {
  std::vector<TVXDibColor> p(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const auto v = static_cast<uint8_t>(n == 2 ? i * 255 : i);
    p[static_cast<size_t>(i)] = TVXDibColor{v, v, v, 0};
  }
  return p;
}
}  // namespace

const char* VXPixelFormatName(TVXPixelFormat pf) { return pf < VXPixelFormatCount ? kNames[pf] : kNames[0]; }

const TVXPixelFormat* VXFormatPreferences(TVXPixelFormat pf) { return kPrefs[pf < VXPixelFormatCount ? pf : 0]; }

void TVXBitmap::SetPixelFormat(TVXPixelFormat Value) {
  if (Value >= VXPixelFormatCount || Value == PixelFormat()) return;
  if (fIsVirtual || IsEmpty()) {
    // Nothing to convert: only the format changes (an empty platform bitmap takes the matching
    // format, so that the next synchronisation keeps it).
    if (!fIsVirtual && fLocation == vxTBitmap && fBitmap && DibFormatOf(Value) != pfDevice) {
      fBitmap->SetPixelFormat(DibFormatOf(Value));
      if (Value == vx8g) fBitmap->SetPalette(GreyDibPalette(256));
    }
    fPixelFormat = Value;
    UpdateCounts();
    return;
  }
  if (fLocation == vxTBitmap)
    ConvertTBitmapTo(Value);
  else
    ConvertTo(Value);
}

// Moves the storage to a temporary bitmap, allocates this one in the new format (the location
// rule applies) and converts the pixels back; the alpha channel comes back unchanged. When the
// new storage cannot be had the bitmap ends empty.
void TVXBitmap::ConvertTo(TVXPixelFormat Value) {
  TVXBitmap src;
  SwitchTo(&src);
  TakeBackAttributes(src);
  fLocation = src.fLocation;
  fPaletteUsed = src.fPaletteUsed;  // the number of colours a conversion to vx8p makes
  fFullReallocate = true;
  if (Allocate(src.Width(), src.Height(), Value)) {
    ConvertPixels(src, *this);
    fAlphaChannel = std::move(src.fAlphaChannel);
  }
  Changed();
}

// Converts into a temporary bitmap, then gives the platform bitmap (which may belong to the
// caller) the new format and the converted rows. Formats a platform bitmap cannot hold fail as an
// allocation in that location does: the bitmap ends empty.
void TVXBitmap::ConvertTBitmapTo(TVXPixelFormat Value) {
  const TVXDibFormat df = DibFormatOf(Value);
  if (df == pfDevice || !fBitmap) {
    ConvertTo(Value);
    return;
  }
  const TVXPixelFormat target = Value == vx16g ? vx8g : Value;  // 16-bit grey is held as 8-bit
  if (target == PixelFormat()) return;
  const int w = Width(), h = Height();
  TVXBitmap conv;
  conv.fDefaultDitherMethod = fDefaultDitherMethod;
  conv.fPaletteUsed = fPaletteUsed;
  conv.fBlackValue = fBlackValue;
  conv.fWhiteValue = fWhiteValue;
  if (!conv.Allocate(w, h, target)) {
    FreeImage(true);
    Changed();
    return;
  }
  ConvertPixels(*this, conv);
  if (IsEmpty()) {  // this bitmap could not go through vx24RGB
    Changed();
    return;
  }
  fBlackValue = conv.fBlackValue;
  fWhiteValue = conv.fWhiteValue;

  // Every pixel is rewritten: empty the platform bitmap rather than convert it.
  fBitmap->SetSize(0, 0);
  fBitmap->SetPixelFormat(df);
  fBitmap->SetSize(w, h);
  fRGBPalette.clear();
  if (target == vx8p) {
    fRGBPalette = conv.fRGBPalette;
    fRGBPalette.resize(256, TRGB{0, 0, 0});
  }
  fPixelFormat = target;
  if (target == vx8p)
    PushPaletteToTBitmap();
  else if (df == pf1bit || df == pf8bit)
    fBitmap->SetPalette(GreyDibPalette(df == pf1bit ? 2 : 256));
  UpdateCounts();
  RebuildTBitmapCache();
  const auto n = static_cast<size_t>(std::min(Rowlen(), conv.Rowlen()));
  for (int y = 0; y < h; ++y) {
    void* d = ScanLine(y);
    const void* s = conv.ScanLine(y);
    if (d && s) std::memcpy(d, s, n);
  }
  fFull = false;
  Changed();
}

void TVXBitmap::CopyAndConvertFormat(TVXBitmap* Source) {
  if (!Source || Source == this) return;
  if (Source->Width() != Width() || Source->Height() != Height()) return;
  ConvertPixels(*Source, *this);
  if (!fIsAlpha) {
    if (TVXBitmap* a = Source->AlphaChannelOpt()) {
      if (TVXBitmap* mine = AlphaChannel()) mine->AssignEx(a, false);
    }
  }
  PushPaletteToTBitmap();
  Changed();
}

bool TVXBitmap::CheckFormat(TVXPixelFormatSet AllowedFormats, bool AutoConvert) {
  if (AllowedFormats.empty()) return true;
  TVXPixelFormat pf = PixelFormat();
  if (AllowedFormats.contains(pf)) return true;
  if (!AutoConvert) return false;
  for (const TVXPixelFormat* p = VXFormatPreferences(pf); *p != vxnull; ++p) {
    if (AllowedFormats.contains(*p)) {
      SetPixelFormat(*p);
      return true;
    }
  }
  for (int f = vx32RGB; f >= vxnull; --f) {
    if (AllowedFormats.contains(static_cast<TVXPixelFormat>(f))) {
      SetPixelFormat(static_cast<TVXPixelFormat>(f));
      return true;
    }
  }
  return false;
}

}  // namespace vx
