#pragma once
// Palette quantisation of 24-bit images for the conversion to vx8p:
//   1. a grey image (every pixel with equal components) gets N evenly spaced greys;
//   2. an image of at most N distinct colours gets exactly those colours, in the order first met
//      (rows top to bottom, pixels left to right);
//   3. any other image gets a palette from a reduction algorithm (VXColorReduction()):
//      neural-network quantisation (bitmap/neuquant.h) or the histogram reduction whose palette
//      components are multiples of 8 (bitmap/histogram_quantize.h); each pixel then takes the
//      algorithm's nearest entry.
#include <cstdint>

#include "settings/settings_types.h"

namespace vx {

class TVXBitmap;

// The palette-reduction settings of the global settings object (TVXColorReduction).
TVXColorReduction& VXColorReduction();

// Sampling factor the neural network uses for an image of Pixels pixels with the current settings.
int VXNeuQuantSampleFactor(int64_t Pixels);

// Fills Dst (vx8p, allocated at the size of Src) from Src (vx24RGB): the palette (256 entries,
// those past the colours used black) and every pixel's index, with at most Colors (1 .. 256)
// colours. Reads Src and writes Dst one row at a time.
void VXQuantizeTo8p(TVXBitmap& Src, TVXBitmap& Dst, int Colors);

}  // namespace vx
