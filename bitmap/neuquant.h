#pragma once
// Neural-network colour quantisation (Kohonen self-organising map over the colour cube, after
// A. Dekker's NeuQuant, 1994): a ring of neurons, one per palette entry, learns the colours of
// sampled pixels; each neuron ends as one palette colour.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bitmap/pixel_formats.h"

namespace vx {

class TVXNeuQuant {
public:
  // A network of Colors neurons (1 .. 1024), spread along the grey axis.
  explicit TVXNeuQuant(int Colors);

  // Learns from Samples (each packed as blue | green << 8 | red << 16), in the order given.
  // SampleFactor (1 .. 30) is the sampling rate the samples were taken at: learning slows its
  // decay for sparser samples.
  void Learn(const std::vector<uint32_t>& Samples, int SampleFactor);

  int Colors() const { return fSize; }
  TRGB Color(int i) const { return fPalette[static_cast<size_t>(i)]; }

private:
  void Contest(int b, int g, int r, int& Best);
  void AlterSingle(int alpha, int i, int b, int g, int r);
  void AlterNeighbours(int rad, int i, int b, int g, int r);
  void Finish();  // the palette from the learned network

  int fSize;
  // The network in fixed point (colour << 4), one array per component.
  std::vector<int32_t> fB, fG, fR;
  std::vector<int32_t> fFreq, fBias;
  std::vector<int32_t> fRadPower;
  std::vector<TRGB> fPalette;
};

}  // namespace vx
