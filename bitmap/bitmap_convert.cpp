// TVXBitmap: pixel-format changes and the format check of operations.
#include <algorithm>

#include "bitmap/bitmap.h"
#include "bitmap/color_convert.h"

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

bool IsGrey(TVXPixelFormat pf) { return pf == vx1g || pf == vx8g || pf == vx16g || pf == vx32f; }

// Grey level of a pixel in 0..65535, keeping the precision of 16-bit and float images.
uint32_t Grey16(TVXBitmap& b, TVXPixelFormat pf, int x, int y) {
  switch (pf) {
    case vx16g: return b.Pixels_vx16g(x, y);
    case vx32f: return static_cast<uint32_t>(std::clamp(b.Pixels_vx32f(x, y), 0.0f, 1.0f) * 65535.0f + 0.5f);
    default: return VXGreyOf(b.Pixels(x, y)) * 257u;
  }
}
}  // namespace

const char* VXPixelFormatName(TVXPixelFormat pf) { return pf < VXPixelFormatCount ? kNames[pf] : kNames[0]; }

const TVXPixelFormat* VXFormatPreferences(TVXPixelFormat pf) { return kPrefs[pf < VXPixelFormatCount ? pf : 0]; }

void TVXBitmap::SetPixelFormat(TVXPixelFormat Value) {
  if (Value == PixelFormat()) return;
  if (fIsVirtual || IsEmpty()) {
    fPixelFormat = Value;
    UpdateCounts();
    return;
  }
  ConvertTo(Value);
}

// Converts pixel by pixel through the colour of each pixel; grey formats keep 16-bit precision
// among themselves, and 1-bit results take white at mid grey and above.
void TVXBitmap::ConvertTo(TVXPixelFormat Value) {
  TVXBitmap src;
  SwitchTo(&src);
  TakeBackAttributes(src);
  fLocation = src.fLocation;
  fFullReallocate = true;
  const int w = src.Width(), h = src.Height();
  const TVXPixelFormat from = src.PixelFormat();
  if (Allocate(w, h, Value)) {
    if (Value == vx8p) {
      // Grey sources keep their levels as indices of a grey palette; colour sources map to a
      // uniform 3-3-2 palette.
      for (int i = 0; i < 256; ++i)
        fRGBPalette[static_cast<size_t>(i)] = IsGrey(from) ? TRGB{uint8_t(i), uint8_t(i), uint8_t(i)}
                                                            : CreateRGB(uint8_t((i >> 5) * 255 / 7), uint8_t(((i >> 2) & 7) * 255 / 7),
                                                                        uint8_t((i & 3) * 255 / 3));
    }
    TVXBitmapAccessGuard dst(*this, TVXDataAccess{vxdWrite});
    TVXBitmapAccessGuard rd(src, TVXDataAccess{vxdRead});
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        if (IsGrey(from) && IsGrey(Value) && Value != vx1g) {
          uint32_t g = Grey16(src, from, x, y);
          if (Value == vx16g) SetPixels_vx16g(x, y, static_cast<uint16_t>(g));
          else if (Value == vx32f) SetPixels_vx32f(x, y, static_cast<float>(g / 65535.0));
          else SetPixels_vx8(x, y, static_cast<uint8_t>(g >> 8));
          continue;
        }
        TRGB c = src.Pixels(x, y);
        switch (Value) {
          case vx1g: SetPixels_vx1g(x, y, VXGreyOf(c) >= 128); break;
          case vx8p:
            SetPixels_vx8(x, y, IsGrey(from) ? VXGreyOf(c) : static_cast<uint8_t>((c.r >> 5) << 5 | (c.g >> 5) << 2 | (c.b >> 6)));
            break;
          default: SetPixels(x, y, c); break;
        }
      }
    }
  }
  if (Value != vx8p) {
    fRGBPalette.clear();
    fPaletteUsed = 256;
  }
  fAlphaChannel = std::move(src.fAlphaChannel);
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
