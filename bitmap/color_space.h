#pragma once
// The colour spaces in which readers hand decoded rows to the row colour conversion
// (codecs/common/convert_color.h) and in which the colour-management engine (bitmap/cms.h)
// transforms them. The values travel as plain integers through TVXConvertColorFunction.
#include <cstdint>

namespace vx {

enum TVXCMSColorSpace : uint8_t {
  vxcmsRGB,       // 3 bytes: red, green, blue
  vxcmsBGR,       // 3 bytes: blue, green, red (the layout of vx24RGB)
  vxcmsCMYK,      // 4 bytes, inks stored complemented as in vxCMYK (255 = no ink)
  vxcmsCMYK6,     // the same 4 bytes within a 6-byte pixel
  vxcmsCIELab,    // 3 bytes: L, a, b as in vxCIELab (L 0..255 for 0..100, a and b signed)
  vxcmsGray8,     // 1 byte
  vxcmsGray16,    // one 16-bit sample in native order
  vxcmsRGB48,     // three 16-bit samples in native order, red first
  vxcmsRGB48_SE,  // the same with the bytes of each sample swapped (big-endian)
  vxcmsYCBCR      // 3 bytes: Y, Cb, Cr (full range)
};
constexpr int VXCMSColorSpaceCount = vxcmsYCBCR + 1;

// Bytes one pixel of the colour space occupies in a row; 0 for a value outside the enumeration.
constexpr int VXCMSBytesPerPixel(int Space) {
  switch (Space) {
    case vxcmsRGB: case vxcmsBGR: case vxcmsCIELab: case vxcmsYCBCR: return 3;
    case vxcmsCMYK: return 4;
    case vxcmsCMYK6: case vxcmsRGB48: case vxcmsRGB48_SE: return 6;
    case vxcmsGray8: return 1;
    case vxcmsGray16: return 2;
    default: return 0;
  }
}

}  // namespace vx
