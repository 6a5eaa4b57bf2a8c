// Neural-network colour quantisation.
#include "bitmap/neuquant.h"

#include <algorithm>
#include <cstdlib>

namespace vx {

namespace {
// Colour components are held shifted left by 4, so a component of 255 is 4080 inside the network.
constexpr int kNetBiasShift = 4;          // colour values are held << 4
constexpr int kCycles = 100;              // learning cycles (decay steps)
constexpr int kIntBiasShift = 16;         // frequency and bias fixed point
constexpr int kIntBias = 1 << kIntBiasShift;
constexpr int kGammaShift = 10;
constexpr int kBetaShift = 10;
// With both shifts 10, kBeta is 64 (1/1024 of 65536) and kBetaGamma is 65536.
constexpr int kBeta = kIntBias >> kBetaShift;  // 1/1024
constexpr int kBetaGamma = kIntBias << (kGammaShift - kBetaShift);
constexpr int kRadiusBiasShift = 6;       // radius fixed point
constexpr int kRadiusBias = 1 << kRadiusBiasShift;
constexpr int kRadiusDec = 30;            // radius falls by 1/30 per cycle
constexpr int kAlphaBiasShift = 10;       // learning rate fixed point
constexpr int kInitAlpha = 1 << kAlphaBiasShift;
constexpr int kRadBiasShift = 8;
constexpr int kRadBias = 1 << kRadBiasShift;
constexpr int kAlphaRadBShift = kAlphaBiasShift + kRadBiasShift;
// Divisor of the neighbour updates, 2^18: a weight of alpha x 256 from fRadPower moves a neuron by
// alpha/1024 of its distance, as AlterSingle does.
constexpr int64_t kAlphaRadBias = int64_t{1} << kAlphaRadBShift;
}  // namespace

TVXNeuQuant::TVXNeuQuant(int Colors) : fSize(std::clamp(Colors, 1, 1024)) {
  const auto n = static_cast<size_t>(fSize);
  fB.resize(n);
  fG.resize(n);
  fR.resize(n);
  // Each neuron starts with an equal share of the 65536 frequency, e.g. 256 for 256 neurons.
  fFreq.assign(n, kIntBias / fSize);
  fBias.assign(n, 0);
  for (int i = 0; i < fSize; ++i) {
    // Neuron i starts at grey i x 4096 / fSize; for 256 neurons, neuron 128 is 2048 (grey 128) and
    // neuron 255 is 4080 (grey 255).
    const int32_t v = (i << (kNetBiasShift + 8)) / fSize;
    fB[static_cast<size_t>(i)] = fG[static_cast<size_t>(i)] = fR[static_cast<size_t>(i)] = v;
  }
  // Learn's first radius is fSize >> 3 neurons and later radii only shrink, so this table is large
  // enough for every radius setRadPower fills.
  fRadPower.assign(static_cast<size_t>(std::max(fSize >> 3, 1)), 0);
  // Color works before any Learn and then gives the grey ramp.
  Finish();
}

// Finds the neuron closest to the colour and the one with the best bias-corrected distance (the
// winner, which learns); updates every neuron's frequency and bias so that seldom-winning neurons
// get their chance.
void TVXNeuQuant::Contest(int b, int g, int r, int& Best) {
  int32_t bestd = INT32_MAX, bestbiasd = INT32_MAX;
  int bestpos = 0, bestbiaspos = 0;
  for (int i = 0; i < fSize; ++i) {
    const auto k = static_cast<size_t>(i);
    const int32_t dist = std::abs(fB[k] - b) + std::abs(fG[k] - g) + std::abs(fR[k] - r);
    if (dist < bestd) {
      bestd = dist;
      bestpos = i;
    }
    // The bias is in 16-bit fixed point and the distance in 4-bit fixed point, so a shift by 12
    // puts them on one scale.
    const int32_t biasdist = dist - (fBias[k] >> (kIntBiasShift - kNetBiasShift));
    if (biasdist < bestbiasd) {
      bestbiasd = biasdist;
      bestbiaspos = i;
    }
    const int32_t betafreq = fFreq[k] >> kBetaShift;
    fFreq[k] -= betafreq;
    fBias[k] += betafreq << kGammaShift;
  }
  // The nearest neuron gains frequency and loses bias, so a neuron that is often nearest becomes
  // less likely to win the bias-corrected contest.
  fFreq[static_cast<size_t>(bestpos)] += kBeta;
  fBias[static_cast<size_t>(bestpos)] -= kBetaGamma;
  Best = bestbiaspos;
}

void TVXNeuQuant::AlterSingle(int alpha, int i, int b, int g, int r) {
  const auto k = static_cast<size_t>(i);
  // Alpha 1024 moves the neuron fully onto the colour, and alpha 512 moves it half way; the
  // division truncates toward zero.
  fB[k] -= static_cast<int32_t>(int64_t{alpha} * (fB[k] - b) / kInitAlpha);
  fG[k] -= static_cast<int32_t>(int64_t{alpha} * (fG[k] - g) / kInitAlpha);
  fR[k] -= static_cast<int32_t>(int64_t{alpha} * (fR[k] - r) / kInitAlpha);
}

// Moves the neighbours of neuron i within rad positions on the ring towards the colour, less so
// the further they are.
void TVXNeuQuant::AlterNeighbours(int rad, int i, int b, int g, int r) {
  // lo and hi are exclusive bounds, clipped to the array: with rad 4 and i 1, k only visits 0
  // while j visits 2, 3 and 4.
  const int lo = std::max(i - rad, -1), hi = std::min(i + rad, fSize);
  int j = i + 1, k = i - 1, m = 1;
  while (j < hi || k > lo) {
    // m is the distance from i, so both neighbours at the same distance get the same weight
    // fRadPower[m].
    const int64_t a = fRadPower[static_cast<size_t>(m++)];
    if (j < hi) {
      const auto p = static_cast<size_t>(j++);
      fB[p] -= static_cast<int32_t>(a * (fB[p] - b) / kAlphaRadBias);
      fG[p] -= static_cast<int32_t>(a * (fG[p] - g) / kAlphaRadBias);
      fR[p] -= static_cast<int32_t>(a * (fR[p] - r) / kAlphaRadBias);
    }
    if (k > lo) {
      const auto p = static_cast<size_t>(k--);
      fB[p] -= static_cast<int32_t>(a * (fB[p] - b) / kAlphaRadBias);
      fG[p] -= static_cast<int32_t>(a * (fG[p] - g) / kAlphaRadBias);
      fR[p] -= static_cast<int32_t>(a * (fR[p] - r) / kAlphaRadBias);
    }
  }
}

void TVXNeuQuant::Learn(const std::vector<uint32_t>& Samples, int SampleFactor) {
  SampleFactor = std::clamp(SampleFactor, 1, 30);
  const size_t count = Samples.size();
  if (count == 0) return;
  // Sparser samples decay more slowly: factor 1 divides alpha by 30 per cycle, and factor 30
  // divides it by 39.
  const int alphadec = 30 + (SampleFactor - 1) / 3;
  // Samples per cycle: 10000 samples decay every 100 samples, and fewer than 100 samples decay
  // after each one.
  const size_t delta = std::max<size_t>(count / kCycles, 1);
  int alpha = kInitAlpha;
  // Radius in 6-bit fixed point: 256 neurons give 2048, which is a radius of 32 neurons.
  int radius = (fSize >> 3) * kRadiusBias;
  auto setRadPower = [&](int rad) {
    for (int i = 0; i < rad; ++i)
      fRadPower[static_cast<size_t>(i)] = alpha * (((rad * rad - i * i) * kRadBias) / (rad * rad));
  };
  int rad = radius >> kRadiusBiasShift;
  // A radius of 1 or less turns the neighbour updates off.
  if (rad <= 1) rad = 0;
  setRadPower(rad);

  for (size_t i = 0; i < count;) {
    const uint32_t c = Samples[i];
    const int b = static_cast<int>(c & 0xFF) << kNetBiasShift;
    const int g = static_cast<int>((c >> 8) & 0xFF) << kNetBiasShift;
    const int r = static_cast<int>((c >> 16) & 0xFF) << kNetBiasShift;
    int j = 0;
    Contest(b, g, r, j);
    AlterSingle(alpha, j, b, g, r);
    if (rad) AlterNeighbours(rad, j, b, g, r);
    ++i;
    if (i % delta == 0) {
      alpha -= alpha / alphadec;
      radius -= radius / kRadiusDec;
      rad = radius >> kRadiusBiasShift;
      if (rad <= 1) rad = 0;
      setRadPower(rad);
    }
  }
  Finish();
}

void TVXNeuQuant::Finish() {
  fPalette.resize(static_cast<size_t>(fSize));
  auto unbias = [](int32_t v) {
    // Rounds to nearest (2047 + 8 >> 4 gives 128) and clamps the component to 0..255.
    return static_cast<uint8_t>(std::clamp((v + (1 << (kNetBiasShift - 1))) >> kNetBiasShift, 0, 255));
  };
  for (size_t i = 0; i < fPalette.size(); ++i) fPalette[i] = TRGB{unbias(fB[i]), unbias(fG[i]), unbias(fR[i])};
}

}  // namespace vx
