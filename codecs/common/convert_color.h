#pragma once
// The built-in row colour conversion: the function the global ConvertColorFunction holds from
// start-up. Readers call it through the setting, so a program may replace it:
//
//   VXGlobalSettings().ConvertColorFunction()(row, vxcmsCMYK, bgrRow, vxcmsBGR, width, &params);
//
// Colour spaces are TVXCMSColorSpace values (bitmap/color_space.h).
#include "bitmap/color_space.h"

namespace vx {

class TIOParams;

// Converts Width pixels of InputScanline (InputColorSpace) into OutputScanline
// (OutputColorSpace). The rows must not overlap.
//
// Colour management first: the parameters' input ICC profile (their default profile when the
// input profile is missing or invalid), when the global EnableCMS is on, the parameters exist,
// the profile is valid and not yet applied, the output profile is valid, and the engine can
// transform the input colour space. The transform is built from the profile on the first row and
// kept in the profile object (TVXICC::HasTransform) for the following rows; it may be used from
// several threads at once. The reader releases it at the end (TVXICC::FreeTransform), which marks
// the profile applied.
//
// Otherwise by formula, into blue, green, red (other output spaces are ignored, except from
// vxcmsBGR):
//   vxcmsRGB       red and blue exchanged
//   vxcmsBGR       to vxcmsBGR copied; to vxcmsCMYK / vxcmsCIELab the pixel-format conversions of
//                  bitmap/color_convert.h; to vxcmsGray8 the grey of the global weights; to
//                  vxcmsGray16 that grey shifted left by 8
//   vxcmsCMYK      the built-in CMYK profile with UseCMYKProfile, else C x K / 255 ... on the
//                  stored (complemented) bytes
//   vxcmsCMYK6     as vxcmsCMYK, stepping 6 bytes a pixel
//   vxcmsCIELab    D65 white, sRGB matrix and transfer curve, Round(v x 255) clamped
//   vxcmsGray8     the value in all three bytes; vxcmsGray16 its high byte
//   vxcmsRGB48     the high byte of each sample; vxcmsRGB48_SE the first byte of each
//   vxcmsYCBCR     R = Y + 1.402 (Cr - 128), G = Y - 0.34414 (Cb - 128) - 0.71414 (Cr - 128),
//                  B = Y + 1.772 (Cb - 128), each truncated and clamped to 0..255
// An unknown input colour space, a null row or a width below 1 converts nothing.
void VXConvertColorRow(const void* InputScanline, int InputColorSpace, void* OutputScanline,
                       int OutputColorSpace, int ImageWidth, TIOParams* IOParams);

}  // namespace vx
