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
#include <functional>
#include <vector>

#include "bitmap/pixel_formats.h"

#include "settings/settings_types.h"

namespace vx {

class TVXBitmap;

// The palette-reduction settings of the global settings object (TVXColorReduction).
TVXColorReduction& VXColorReduction();

// Sampling factor the neural network uses for an image of Pixels pixels with the current settings.
int VXNeuQuantSampleFactor(int64_t Pixels);

// The largest palette the quantisation builds.
constexpr int VXMaxQuantizeColors = 1024;

// Receives the palette indexes of row y (Width entries).
using TVXIndexRowSink = std::function<void(int y, const uint16_t* Indexes)>;

// Builds a palette of at most Colors (1 .. VXMaxQuantizeColors) entries for Src (vx24RGB) by the
// rules above into Palette (Colors entries, those past the colours used black) and hands each
// row's indexes to Row, rows in order, each after Src's row was read for the last time (so Row
// may rewrite that row of Src). Returns the number of entries built: N for a grey image, the
// colours found for an image of at most N colours, the palette's size for a reduction; 0 when
// Src is not a non-empty vx24RGB image.
int VXQuantize(TVXBitmap& Src, int Colors, std::vector<TRGB>& Palette, const TVXIndexRowSink& Row);

// Fills Dst (vx8p, allocated at the size of Src) from Src (vx24RGB): the palette (256 entries,
// those past the colours used black) and every pixel's index, with at most Colors (1 .. 256)
// colours. Reads Src and writes Dst one row at a time.
void VXQuantizeTo8p(TVXBitmap& Src, TVXBitmap& Dst, int Colors);

}  // namespace vx
