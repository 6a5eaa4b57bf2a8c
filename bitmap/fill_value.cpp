/*
 * Turns fill values and colours into the bytes of one pixel and writes them into rows.
 * VXEncodeFillValue truncates a number and keeps its low bits for the grey and palette formats.
 * For colour formats it passes the integer as a TColor to VXEncodeFillColor. VXEncodeFillColor
 * splits the colour into components and converts them to the target layout, sending non-colour
 * formats back to VXEncodeFillValue. VXFillValueOfColor maps a colour to the number those encoders
 * expect for a given bitmap. VXWriteFillPixels repeats an encoded pixel along a row.
 */
#include "bitmap/fill_value.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/math.h"
#include "bitmap/bitmap.h"
#include "bitmap/color_convert.h"
#include "platform/colors.h"
#include "settings/global_settings.h"

namespace vx {

TVXFillPixel VXEncodeFillColor(TVXPixelFormat Format, TColor Color) {
  TVXFillPixel p;
  const TColor colour = IsSystemColor(Color) ? VXColorToRGB(Color) : Color;
  const TRGB rgb = CreateRGB(GetRValue(colour), GetGValue(colour), GetBValue(colour));
  // For colour formats, Full is set only for pure white.
  const bool white = rgb.r == 255 && rgb.g == 255 && rgb.b == 255;
  p.Full = white;
  switch (Format) {
    case vx24RGB: std::memcpy(p.Bytes, &rgb, 3); break;
    case vxCMYK: {
      TCMYK c = VXRGB2CMYK(rgb);
      std::memcpy(p.Bytes, &c, 4);
      break;
    }
    case vx48RGB: {
      // Multiplying by 257 maps 0..255 exactly onto 0..65535; for example, 255 × 257 = 65535 and
      // 128 × 257 = 32896.
      TRGB48 c{uint16_t(rgb.r * 257), uint16_t(rgb.g * 257), uint16_t(rgb.b * 257)};
      std::memcpy(p.Bytes, &c, 6);
      break;
    }
    case vxCIELab: {
      TCIELab c = VXRGB2CIELab(rgb);
      std::memcpy(p.Bytes, &c, 3);
      break;
    }
    case vx32RGB: {
      // A resolved system colour has a zero top byte, as an ordinary colour does.
      TRGBA c{rgb.b, rgb.g, rgb.r, static_cast<uint8_t>((static_cast<uint32_t>(colour) >> 24) & 0xFF)};
      std::memcpy(p.Bytes, &c, 4);
      break;
    }
    // Non-colour formats take the colour value itself as a number. VXEncodeFillValue sends only
    // colour formats back here, so the two calls do not loop.
    default: return VXEncodeFillValue(Format, static_cast<double>(Color));
  }
  return p;
}

TVXFillPixel VXEncodeFillValue(TVXPixelFormat Format, double Value) {
  // Trunc(Value); values beyond the 64-bit range (and NaN) would make the conversion undefined:
  // they are held to the range (NaN as 0) first, then taken modulo the pixel's size as usual.
  const double held = std::isnan(Value) ? 0.0 : std::clamp(Value, -9.2e18, 9.2e18);
  const auto iv = static_cast<int64_t>(Trunc(held));
  TVXFillPixel p;
  switch (Format) {
    case vx1g:
      // Any nonzero integer sets the bit. For example, 0.7 truncates to 0 and clears it.
      p.Bytes[0] = iv != 0 ? 0xFF : 0x00;
      p.Full = iv != 0;
      break;
    case vx8p:
    case vx8g:
      // The cast keeps the low 8 bits: 256 becomes 0, and -1 becomes 255, which is Full.
      p.Bytes[0] = static_cast<uint8_t>(iv);
      p.Full = p.Bytes[0] == 255;
      break;
    case vx16g: {
      auto v = static_cast<uint16_t>(iv);
      std::memcpy(p.Bytes, &v, 2);
      p.Full = v == 65535;
      break;
    }
    case vx32f: {
      // The untruncated value is stored, so 0.5 stays 0.5, and Full holds only for exactly 1.0.
      auto v = static_cast<float>(held);
      std::memcpy(p.Bytes, &v, 4);
      p.Full = Value == 1.0;
      break;
    }
    case vx24RGB:
    case vxCMYK:
    case vx48RGB:
    case vxCIELab:
    case vx32RGB: return VXEncodeFillColor(Format, static_cast<TColor>(iv));
    default: break;
  }
  return p;
}

double VXFillValueOfColor(TVXBitmap& Target, TColor Color) {
  const TColor c = VXColorToRGB(Color);
  const TVXPixelFormat pf = Target.PixelFormat();
  const auto& gs = VXGlobalSettings();
  // For example, with weights 30, 59 and 11, pure red gives 255 × 30 / 100 = 76.
  const int grey = (GetRValue(c) * gs.RedToGrayCoef() + GetGValue(c) * gs.GreenToGrayCoef() +
                    GetBValue(c) * gs.BlueToGrayCoef()) / 100;
  switch (pf) {
    case vx1g: return grey >= 128 ? 1 : 0;
    case vx8g: return std::clamp(grey, 0, 255);
    case vx16g: return std::clamp(grey, 0, 255) * 257;
    case vx32f: return std::clamp(grey, 0, 255) / 255.0;
    case vx8p: {
      // Only the first min(PaletteUsed, length) entries are searched. The strict comparison keeps
      // the first of equal distances, and an empty palette yields 0.
      int best = 0, bestd = 1 << 30;
      for (int i = 0; i < std::min(Target.PaletteUsed(), Target.GetPaletteLength()); ++i) {
        const TRGB e = Target.GetPalette(i);
        const int dr = e.r - GetRValue(c), dg = e.g - GetGValue(c), db = e.b - GetBValue(c);
        if (dr * dr + dg * dg + db * db < bestd) {
          bestd = dr * dr + dg * dg + db * db;
          best = i;
        }
      }
      return best;
    }
    default: return static_cast<double>(c);
  }
}

void VXWriteFillPixels(uint8_t* Row, TVXPixelFormat Format, int X, int Count, const TVXFillPixel& Pixel) {
  if (!Row || Count <= 0) return;
  if (Format == vx1g) {
    const bool set = Pixel.Bytes[0] != 0;
    // Bits run from the most significant bit: for x = 10, byte 1 is changed with mask 0x20.
    for (int x = X; x < X + Count; ++x) {
      auto m = static_cast<uint8_t>(0x80 >> (x & 7));
      Row[x >> 3] = static_cast<uint8_t>(set ? (Row[x >> 3] | m) : (Row[x >> 3] & ~m));
    }
    return;
  }
  // Single-byte formats are filled with memset; wider formats copy the pixel's bytes once per
  // pixel.
  const int size = BitsOf(Format) / 8;
  uint8_t* p = Row + static_cast<int64_t>(X) * size;
  if (size == 1) {
    std::memset(p, Pixel.Bytes[0], static_cast<size_t>(Count));
    return;
  }
  for (int i = 0; i < Count; ++i, p += size) std::memcpy(p, Pixel.Bytes, static_cast<size_t>(size));
}

}  // namespace vx
