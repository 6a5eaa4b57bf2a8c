#pragma once
// Row kernels of the tone operations: the negative of every pixel format, grey and sepia toning
// of 24-bit rows. Each edits columns X1..X2-1 of one row in place.
#include <cstdint>

#include "bitmap/pixel_formats.h"

namespace vx {

// Grey of a colour with percentage weights: (R x r + G x g + B x b) div 100, clamped to 0..255
// (weights that sum past 100 make white grey 255, not its low byte).
struct TVXGreyWeights {
  int32_t r = 21, g = 71, b = 8;
  uint8_t Grey(int R, int G, int B) const {
    const int32_t v = (R * r + G * g + B * b) / 100;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
};
// The weights of the global settings.
TVXGreyWeights VXSettingsGreyWeights();

// The negative of columns X1..X2-1 for every format but vx8p (whose palette is inverted instead)
// and vxnull: vx1g bits (partial bytes bit by bit), 8-bit samples 255 - v, 16-bit 65535 - v,
// vx32f 1 - v, vx32RGB keeping its fourth byte, vxCMYK and vxCIELab through RGB.
void VXNegativeRow(TVXPixelFormat Format, uint8_t* Row, int X1, int X2);

// vx24RGB: blue, green and red all take the grey of the pixel.
void VXGrayRow24(uint8_t* Row, int X1, int X2, const TVXGreyWeights& W);

// vx24RGB sepia: g = (B + G + R) div 3; blue g, green min(255, g + Depth), red min(255, g + 2 Depth).
void VXSepiaRow24(uint8_t* Row, int X1, int X2, uint8_t Depth);

}  // namespace vx
