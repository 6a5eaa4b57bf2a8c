#pragma once
// Per-pixel colour conversions between 24-bit RGB and the other colour models of the pixel
// formats. CMYK goes through the built-in colour profile when colour management is on
// (bitmap/cms.h) and through the plain formulas otherwise.
#include <cstddef>

#include "bitmap/pixel_formats.h"

namespace vx {

// Grey of a colour with the global percentage weights (21, 71, 8 by default), clamped to 0..255.
uint8_t VXGreyOf(TRGB c);

// CMYK bytes are stored complemented (255 = no ink).
// Colour-managed when the global UseCMYKProfile is on and the built-in profile loads, plain
// formulas otherwise.
TCMYK VXRGB2CMYK(TRGB c);
TRGB VXCMYK2RGB(TCMYK c);
void VXRGB2CMYKRow(const TRGB* Src, TCMYK* Dst, size_t Count);
void VXCMYK2RGBRow(const TCMYK* Src, TRGB* Dst, size_t Count);
// The plain formulas: K = max(R, G, B); C = R x 255 div K (all 255 and K = 0 for black), and the
// inverse R = C x K div 255.
TCMYK VXRGB2CMYKPlain(TRGB c);
TRGB VXCMYK2RGBPlain(TCMYK c);

// CIE L*a*b* with the D65 white, stored as l = Trunc(L* x 2.55), a = Trunc(a*), b = Trunc(b*).
TCIELab VXRGB2CIELab(TRGB c);
// The inverse: L = l / 2.55, to XYZ with the D65 white, the sRGB matrix, and the sRGB transfer
// curve through a lookup table, each component Round(v x 255) clamped to 0..255.
TRGB VXCIELab2RGB(TCIELab c);

// Full-range YCbCr: R = Y + 1.402 (Cr - 128), G = Y - 0.34414 (Cb - 128) - 0.71414 (Cr - 128),
// B = Y + 1.772 (Cb - 128), each truncated toward zero and clamped to 0..255.
TRGB VXYCbCr2RGB(uint8_t Y, uint8_t Cb, uint8_t Cr);

// A float grey value (nominally 0.0 .. 1.0) as Trunc(v x Scale), values below 0 and NaN taken
// as 0, values above 1 as 1 (so the result is always within 0 .. Scale).
inline uint32_t VXFloatToLevel(float v, uint32_t Scale) {
  if (!(v > 0.0f)) return 0;  // also NaN
  if (v >= 1.0f) return Scale;
  return static_cast<uint32_t>(static_cast<double>(v) * Scale);  // truncates toward zero
}

}  // namespace vx
