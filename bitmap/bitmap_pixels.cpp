// TVXBitmap: typed and converting pixel accessors, palette, Fill and the alpha channel basics.
// Coordinates outside the image read as zero and write nothing. Every typed write of a value below
// the format's maximum clears Full (writes through row addresses must keep it themselves).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/math.h"
#include "bitmap/bitmap.h"
#include "bitmap/color_convert.h"
#include "bitmap/fill_value.h"
#include "platform/colors.h"
#include "platform/dib.h"

namespace vx {

namespace {
// Returns nullptr when x is outside the width or ScanLine gives no row; y is checked only through
// ScanLine.
template <typename T>
T* At(TVXBitmap& b, int x, int y) {
  if (x < 0 || x >= b.Width()) return nullptr;
  auto* row = static_cast<uint8_t*>(b.ScanLine(y));
  return row ? reinterpret_cast<T*>(row + static_cast<int64_t>(x) * static_cast<int64_t>(sizeof(T))) : nullptr;
}
template <typename T>
T Read(TVXBitmap& b, int x, int y) {
  // Zero-initialised, so a missing pixel reads as zero; memcpy means the row address need not be
  // aligned for T.
  T v{};
  if (const T* p = At<T>(b, x, y)) std::memcpy(&v, p, sizeof(T));
  return v;
}
template <typename T>
void Write(TVXBitmap& b, int x, int y, const T& v) {
  if (T* p = At<T>(b, x, y)) std::memcpy(p, &v, sizeof(T));
}
}  // namespace

// Bits go most significant first: x = 10 is byte 1, mask 0x80 >> 2 = 0x20.
bool TVXBitmap::Pixels_vx1g(int x, int y) {
  if (x < 0 || x >= Width()) return false;
  auto* row = static_cast<uint8_t*>(ScanLine(y));
  return row && (row[x >> 3] & (0x80 >> (x & 7)));
}

void TVXBitmap::SetPixels_vx1g(int x, int y, bool v) {
  if (x < 0 || x >= Width()) return;
  auto* row = static_cast<uint8_t*>(ScanLine(y));
  if (!row) return;
  auto m = static_cast<uint8_t>(0x80 >> (x & 7));
  row[x >> 3] = static_cast<uint8_t>(v ? (row[x >> 3] | m) : (row[x >> 3] & ~m));
  // Only a cleared bit can make the bitmap no longer full.
  if (!v) fFull = false;
}

uint8_t TVXBitmap::Pixels_vx8(int x, int y) { return Read<uint8_t>(*this, x, y); }
void TVXBitmap::SetPixels_vx8(int x, int y, uint8_t v) {
  Write(*this, x, y, v);
  // vx8p indexes use the same rule, so writing index 255 keeps Full.
  if (v != 255) fFull = false;
}
uint16_t TVXBitmap::Pixels_vx16g(int x, int y) { return Read<uint16_t>(*this, x, y); }
void TVXBitmap::SetPixels_vx16g(int x, int y, uint16_t v) {
  Write(*this, x, y, v);
  if (v != 65535) fFull = false;
}
TRGB TVXBitmap::Pixels_vx24RGB(int x, int y) { return Read<TRGB>(*this, x, y); }
void TVXBitmap::SetPixels_vx24RGB(int x, int y, TRGB v) {
  Write(*this, x, y, v);
  if (!(v.r == 255 && v.g == 255 && v.b == 255)) fFull = false;
}
TRGBA TVXBitmap::Pixels_vx32RGB(int x, int y) { return Read<TRGBA>(*this, x, y); }
void TVXBitmap::SetPixels_vx32RGB(int x, int y, TRGBA v) {
  Write(*this, x, y, v);
  if (!(v.r == 255 && v.g == 255 && v.b == 255)) fFull = false;  // Full looks at the colour bytes only
}
float TVXBitmap::Pixels_vx32f(int x, int y) { return Read<float>(*this, x, y); }
void TVXBitmap::SetPixels_vx32f(int x, int y, float v) {
  Write(*this, x, y, v);
  if (v != 1.0f) fFull = false;
}
TCMYK TVXBitmap::Pixels_vxCMYK(int x, int y) { return Read<TCMYK>(*this, x, y); }
void TVXBitmap::SetPixels_vxCMYK(int x, int y, TCMYK v) {
  Write(*this, x, y, v);
  if (!(v.c == 255 && v.m == 255 && v.y == 255 && v.k == 255)) fFull = false;  // 255 = no ink
}
TCIELab TVXBitmap::Pixels_vxCIELab(int x, int y) { return Read<TCIELab>(*this, x, y); }
void TVXBitmap::SetPixels_vxCIELab(int x, int y, TCIELab v) {
  Write(*this, x, y, v);
  fFull = false;  // no stored L*a*b* value is the format's maximum in every byte
}
TRGB48 TVXBitmap::Pixels_vx48RGB(int x, int y) { return Read<TRGB48>(*this, x, y); }
void TVXBitmap::SetPixels_vx48RGB(int x, int y, TRGB48 v) {
  Write(*this, x, y, v);
  if (!(v.r == 65535 && v.g == 65535 && v.b == 65535)) fFull = false;
}
// Writes through these pointers leave fFull unchanged.
TRGB* TVXBitmap::PPixels_vx24RGB(int x, int y) { return At<TRGB>(*this, x, y); }
TRGBA* TVXBitmap::PPixels_vx32RGB(int x, int y) { return At<TRGBA>(*this, x, y); }
TRGB48* TVXBitmap::PPixels_vx48RGB(int x, int y) { return At<TRGB48>(*this, x, y); }

TRGB TVXBitmap::Pixels(int x, int y) {
  switch (PixelFormat()) {
    case vx1g: return Pixels_vx1g(x, y) ? TRGB{255, 255, 255} : TRGB{0, 0, 0};
    case vx8p: return GetPalette(Pixels_vx8(x, y));
    case vx8g: { uint8_t v = Pixels_vx8(x, y); return TRGB{v, v, v}; }
    // The high byte: 0x1234 reads as 0x12.
    case vx16g: { auto v = static_cast<uint8_t>(Pixels_vx16g(x, y) >> 8); return TRGB{v, v, v}; }
    case vx24RGB: return Pixels_vx24RGB(x, y);
    case vx32f: {  // Trunc(v x 255); values outside 0..1 (and NaN, as 0) taken to the nearest end
      auto v = static_cast<uint8_t>(VXFloatToLevel(Pixels_vx32f(x, y), 255));
      return TRGB{v, v, v};
    }
    case vxCMYK: return VXCMYK2RGB(Pixels_vxCMYK(x, y));
    case vx48RGB: {
      TRGB48 p = Pixels_vx48RGB(x, y);
      return CreateRGB(uint8_t(p.r >> 8), uint8_t(p.g >> 8), uint8_t(p.b >> 8));
    }
    case vxCIELab: return VXCIELab2RGB(Pixels_vxCIELab(x, y));
    case vx32RGB: { TRGBA p = Pixels_vx32RGB(x, y); return TRGB{p.b, p.g, p.r}; }
    default: return TRGB{0, 0, 0};
  }
}

void TVXBitmap::SetPixels(int x, int y, TRGB v) {
  switch (PixelFormat()) {
    // Any nonzero channel sets the bit.
    case vx1g: SetPixels_vx1g(x, y, v.r || v.g || v.b); break;
    case vx8p: {  // the nearest of the palette's used entries (squared distance, the first of equals)
      const int n = std::min(fPaletteUsed, static_cast<int>(fRGBPalette.size()));
      int best = -1, bestd = 1 << 30;
      // The search stops at an exact match (distance 0). With no used entries best stays -1 and
      // the pixel is not written.
      for (int i = 0; i < n && bestd; ++i) {
        const TRGB& p = fRGBPalette[static_cast<size_t>(i)];
        const int dr = p.r - v.r, dg = p.g - v.g, db = p.b - v.b;
        if (dr * dr + dg * dg + db * db < bestd) {
          bestd = dr * dr + dg * dg + db * db;
          best = i;
        }
      }
      if (best >= 0) SetPixels_vx8(x, y, static_cast<uint8_t>(best));
      break;
    }
    case vx8g: SetPixels_vx8(x, y, VXGreyOf(v)); break;
    // Multiplying by 257 maps 0..255 onto 0..65535: 255 gives 65535, 128 gives 32896.
    case vx16g: SetPixels_vx16g(x, y, static_cast<uint16_t>(VXGreyOf(v) * 257)); break;
    case vx24RGB: SetPixels_vx24RGB(x, y, v); break;
    case vx32f: SetPixels_vx32f(x, y, static_cast<float>(VXGreyOf(v) / 255.0)); break;
    case vxCMYK: SetPixels_vxCMYK(x, y, VXRGB2CMYK(v)); break;
    case vx48RGB: SetPixels_vx48RGB(x, y, TRGB48{uint16_t(v.r * 257), uint16_t(v.g * 257), uint16_t(v.b * 257)}); break;
    case vxCIELab: SetPixels_vxCIELab(x, y, VXRGB2CIELab(v)); break;
    // The fourth byte is written as 255.
    case vx32RGB: SetPixels_vx32RGB(x, y, TRGBA{v.b, v.g, v.r, 255}); break;
    default: break;
  }
}

// ---- palette ----------------------------------------------------------------------------------

TRGB TVXBitmap::GetPalette(int index) {
  // Calls SyncTBitmap before reading fRGBPalette; an index outside the palette reads as black.
  SyncTBitmap();
  if (index < 0 || static_cast<size_t>(index) >= fRGBPalette.size()) return TRGB{0, 0, 0};
  return fRGBPalette[static_cast<size_t>(index)];
}

// An index outside the palette is ignored; otherwise the palette is pushed to the platform bitmap
// and Changed is signalled.
void TVXBitmap::SetPalette(int index, TRGB Value) {
  if (index < 0 || static_cast<size_t>(index) >= fRGBPalette.size()) return;
  fRGBPalette[static_cast<size_t>(index)] = Value;
  PushPaletteToTBitmap();
  Changed();
}

// ---- fill -------------------------------------------------------------------------------------

void TVXBitmap::Fill(double Value) {
  // Returns for empty bitmaps, vxnull and values at or past VXPixelFormatCount.
  if (IsEmpty()) return;
  const TVXPixelFormat pf = PixelFormat();
  if (pf == vxnull || pf >= VXPixelFormatCount) return;
  TVXBitmapAccessGuard guard(*this, TVXDataAccess{vxdWrite});
  // One row is built and copied to every row.
  const TVXFillPixel pixel = VXEncodeFillValue(pf, Value);
  std::vector<uint8_t> row(static_cast<size_t>(Rowlen()), 0);
  // For vx1g every byte of the row, padding included, takes the encoded byte; for other formats
  // only Width pixels are written and the padding stays 0.
  if (pf == vx1g) std::fill(row.begin(), row.end(), pixel.Bytes[0]);
  else VXWriteFillPixels(row.data(), pf, 0, Width(), pixel);
  // Full comes from the encoded value, since every pixel gets the same one.
  fFull = pixel.Full;
  for (int y = 0, h = Height(); y < h; ++y)
    if (void* d = ScanLine(y)) std::memcpy(d, row.data(), row.size());
  Changed();
}

// ---- alpha channel ----------------------------------------------------------------------------

TVXBitmap* TVXBitmap::GetAlphaChannel() {
  // An alpha channel has no alpha channel of its own. The first call creates one with this
  // bitmap's current size, location and origin; later calls return that same object even if this
  // bitmap's size has changed since.
  if (fIsAlpha) return nullptr;
  if (!fAlphaChannel) {
    fAlphaChannel = CreateAsAlphaChannel(Width(), Height(), fLocation);
    fAlphaChannel->SetOrigin(fOrigin);
  }
  return fAlphaChannel.get();
}

// The next GetAlphaChannel call creates a new channel.
void TVXBitmap::FreeAlphaChannel() { fAlphaChannel.reset(); }

}  // namespace vx
