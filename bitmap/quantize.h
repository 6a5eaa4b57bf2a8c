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

namespace vx {

class TVXBitmap;

// Settings of the palette reduction, process-wide; read when a reduction starts.
struct TVXColorReduction {
  // 0: neural-network quantisation; 1: histogram reduction; -1 (default, or any other value):
  // 1 when fewer than 128 colours are asked for, 0 otherwise.
  int32_t ColorReductionAlgorithm = -1;
  // Sampling quality of the neural network: the network learns from one pixel in Q, Q = 1 (every
  // pixel: best, slowest) to 30. -1 (default, or any other value): automatic, about one million
  // pixels learned from (Q = ceil(pixels / 1,000,000) kept within 1 .. 30).
  int32_t ColorReductionQuality = -1;
};
TVXColorReduction& VXColorReduction();

// Sampling factor the neural network uses for an image of Pixels pixels with the current settings.
int VXNeuQuantSampleFactor(int64_t Pixels);

// Fills Dst (vx8p, allocated at the size of Src) from Src (vx24RGB): the palette (256 entries,
// those past the colours used black) and every pixel's index, with at most Colors (1 .. 256)
// colours. Reads Src and writes Dst one row at a time.
void VXQuantizeTo8p(TVXBitmap& Src, TVXBitmap& Dst, int Colors);

}  // namespace vx
