#pragma once
// Per-pixel colour conversions between 24-bit RGB and the other colour models of the pixel
// formats (plain formulas; colour-managed CMYK is layered on top of these).
#include "bitmap/pixel_formats.h"

namespace vx {

// Grey of a colour with the global percentage weights (21, 71, 8 by default).
uint8_t VXGreyOf(TRGB c);
// CMYK bytes are stored complemented (255 = no ink).
TCMYK VXRGB2CMYK(TRGB c);
TRGB VXCMYK2RGB(TCMYK c);
// CIE L*a*b* with the D65 white, stored as l = Trunc(L* x 2.55), a = Trunc(a*), b = Trunc(b*).
TCIELab VXRGB2CIELab(TRGB c);
TRGB VXCIELab2RGB(TCIELab c);

}  // namespace vx
