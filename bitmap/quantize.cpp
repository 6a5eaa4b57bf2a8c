// Palette quantisation of 24-bit images: grey palettes, exact palettes, and the two reductions.
#include "bitmap/quantize.h"

#include <algorithm>
#include <tuple>
#include <utility>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/histogram_quantize.h"
#include "bitmap/nearest_color.h"
#include "bitmap/neuquant.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

// Rows of Src one at a time (skipping rows that cannot be had). With a sink, Row fills an index
// row that is handed to the sink after it.
template <typename F>
void ForRows(TVXBitmap& Src, const TVXIndexRowSink* Sink, F&& Row) {
  const int h = Src.Height();
  std::vector<uint16_t> index(Sink ? static_cast<size_t>(Src.Width()) : 0);
  for (int y = 0; y < h; ++y) {
    const auto* s = static_cast<const TRGB*>(Src.ScanLine(y));
    if (!s) continue;
    if (!Row(s, index.data())) return;
    if (Sink) (*Sink)(y, index.data());
  }
}

bool IsGreyImage(TVXBitmap& Src) {
  const int w = Src.Width();
  bool grey = true;
  ForRows(Src, nullptr, [&](const TRGB* s, uint16_t*) {
    for (int x = 0; x < w; ++x)
      if (s[x].r != s[x].g || s[x].g != s[x].b) return grey = false;
    return true;
  });
  return grey;
}

// Colour -> palette index for at most 1024 colours: open addressing over 4096 slots.
class TColorIndex {
public:
  // Index of the colour, adding it when there is room; -1 when full.
  int Find(uint32_t rgb) const {
    for (uint32_t slot = Hash(rgb);; slot = (slot + 1) & (kSlots - 1)) {
      if (fKey[slot] == rgb + 1) return fIndex[slot];
      if (fKey[slot] == 0) return -1;
    }
  }
  int Add(uint32_t rgb) {
    uint32_t slot = Hash(rgb);
    for (; fKey[slot] != 0; slot = (slot + 1) & (kSlots - 1))
      if (fKey[slot] == rgb + 1) return fIndex[slot];
    fKey[slot] = rgb + 1;
    fIndex[slot] = static_cast<uint16_t>(fCount);
    return fCount++;
  }
  int Count() const { return fCount; }

private:
  static constexpr uint32_t kSlots = 4096;
  static uint32_t Hash(uint32_t v) { return (v * 2654435761u) >> 20; }
  std::vector<uint32_t> fKey = std::vector<uint32_t>(kSlots, 0);
  std::vector<uint16_t> fIndex = std::vector<uint16_t>(kSlots, 0);
  int fCount = 0;
};

inline uint32_t Pack(TRGB c) { return c.b | (uint32_t(c.g) << 8) | (uint32_t(c.r) << 16); }

// The distinct colours of the image in the order first met, when there are at most N of them.
bool CollectFewColors(TVXBitmap& Src, int N, TColorIndex& Index, TRGB* Palette) {
  const int w = Src.Width();
  bool few = true;
  ForRows(Src, nullptr, [&](const TRGB* s, uint16_t*) {
    uint32_t last = UINT32_MAX;
    for (int x = 0; x < w; ++x) {
      const uint32_t c = Pack(s[x]);
      if (c == last) continue;
      last = c;
      if (Index.Find(c) >= 0) continue;
      if (Index.Count() >= N) return few = false;
      Palette[Index.Add(c)] = s[x];
    }
    return true;
  });
  return few;
}

// Pixels the network learns from: pixel p_i = (i x step) mod n for i < n div factor, where step
// is a prime that does not divide the pixel count n, so the samples stride through the whole
// image in an order unrelated to its rows. Sample i is found, row by row, at the pixel p with
// i = p x step^-1 mod n.
std::vector<uint32_t> SamplePixels(TVXBitmap& Src, int Factor) {
  const int w = Src.Width();
  const int64_t n = static_cast<int64_t>(w) * Src.Height();
  if (n < 503) Factor = 1;
  const auto count = static_cast<size_t>(std::max<int64_t>(n / Factor, 1));
  int64_t step = 1;
  if (n >= 503) {
    for (int64_t prime : {499, 491, 487, 503})
      if (n % prime != 0) {
        step = prime;
        break;
      }
  }
  // Inverse of step modulo n (extended Euclid; gcd(step, n) = 1).
  int64_t inv = 1;
  if (step != 1) {
    int64_t r0 = n, r1 = step, t0 = 0, t1 = 1;
    while (r1 != 0) {
      const int64_t q = r0 / r1;
      std::tie(r0, r1) = std::pair{r1, r0 - q * r1};
      std::tie(t0, t1) = std::pair{t1, t0 - q * t1};
    }
    inv = t0 < 0 ? t0 + n : t0;
  }
  std::vector<uint32_t> samples(count, 0);
  int64_t i = 0;  // sample number of the current pixel
  ForRows(Src, nullptr, [&](const TRGB* s, uint16_t*) {
    for (int x = 0; x < w; ++x) {
      if (static_cast<uint64_t>(i) < count) samples[static_cast<size_t>(i)] = Pack(s[x]);
      i += inv;
      if (i >= n) i -= n;
    }
    return true;
  });
  return samples;
}

void ReduceWithNeuralNetwork(TVXBitmap& Src, const TVXIndexRowSink& Sink, int N, TRGB* Palette) {
  const int w = Src.Width();
  const int factor = VXNeuQuantSampleFactor(static_cast<int64_t>(w) * Src.Height());
  TVXNeuQuant net(N);
  net.Learn(SamplePixels(Src, factor), factor);
  for (int i = 0; i < N; ++i) Palette[i] = net.Color(i);
  TVXNearestColor nearest(Palette, N);
  ForRows(Src, &Sink, [&](const TRGB* s, uint16_t* d) {
    uint32_t last = UINT32_MAX;
    int index = 0;
    for (int x = 0; x < w; ++x) {
      const uint32_t c = Pack(s[x]);
      if (c != last) {
        last = c;
        index = nearest.Nearest(s[x]);
      }
      d[x] = static_cast<uint16_t>(index);
    }
    return true;
  });
}

int ReduceWithHistogram(TVXBitmap& Src, const TVXIndexRowSink& Sink, int N, TRGB* Palette) {
  const int w = Src.Width();
  TVXColorHistogram hist;
  ForRows(Src, nullptr, [&](const TRGB* s, uint16_t*) {
    hist.Add(s, w);
    return true;
  });
  hist.Reduce(N);
  const std::vector<TRGB>& p = hist.Palette();
  std::copy(p.begin(), p.end(), Palette);
  ForRows(Src, &Sink, [&](const TRGB* s, uint16_t* d) {
    for (int x = 0; x < w; ++x) d[x] = hist.IndexOf(s[x]);
    return true;
  });
  return static_cast<int>(p.size());
}

}  // namespace

TVXColorReduction& VXColorReduction() { return VXGlobalSettings().ColorReduction(); }

int VXNeuQuantSampleFactor(int64_t Pixels) {
  const int32_t q = VXColorReduction().ColorReductionQuality;
  if (q >= 1 && q <= 30) return q;
  return static_cast<int>(std::clamp<int64_t>((Pixels + 999'999) / 1'000'000, 1, 30));
}

int VXQuantize(TVXBitmap& Src, int Colors, std::vector<TRGB>& Palette, const TVXIndexRowSink& Row) {
  const int N = std::clamp(Colors, 1, VXMaxQuantizeColors);
  const int w = Src.Width();
  Palette.assign(static_cast<size_t>(N), TRGB{0, 0, 0});
  if (Src.PixelFormat() != vx24RGB || Src.IsEmpty()) return 0;

  if (IsGreyImage(Src)) {
    for (int i = 0; i < N; ++i) {
      const auto v = static_cast<uint8_t>(256.0 / N * i);  // Trunc; below 256 for i < N
      Palette[static_cast<size_t>(i)] = TRGB{v, v, v};
    }
    ForRows(Src, &Row, [&](const TRGB* s, uint16_t* d) {
      for (int x = 0; x < w; ++x) d[x] = static_cast<uint16_t>(s[x].r * N / 256);
      return true;
    });
    return N;
  }

  TColorIndex index;
  if (CollectFewColors(Src, N, index, Palette.data())) {
    ForRows(Src, &Row, [&](const TRGB* s, uint16_t* d) {
      uint32_t last = UINT32_MAX;
      int i = 0;
      for (int x = 0; x < w; ++x) {
        const uint32_t c = Pack(s[x]);
        if (c != last) {
          last = c;
          i = std::max(index.Find(c), 0);  // (a colour of a row that could not be read before)
        }
        d[x] = static_cast<uint16_t>(i);
      }
      return true;
    });
    return index.Count();
  }

  int algorithm = VXColorReduction().ColorReductionAlgorithm;
  if (algorithm != 0 && algorithm != 1) algorithm = N < 128 ? 1 : 0;
  if (algorithm == 0) {
    ReduceWithNeuralNetwork(Src, Row, N, Palette.data());
    return N;
  }
  return ReduceWithHistogram(Src, Row, N, Palette.data());
}

void VXQuantizeTo8p(TVXBitmap& Src, TVXBitmap& Dst, int Colors) {
  TRGB* palette = Dst.GetPaletteBuffer();
  if (!palette || Dst.GetPaletteLength() < 256 || Src.Width() != Dst.Width() || Src.Height() != Dst.Height()) return;
  std::vector<TRGB> built;
  const int w = Src.Width();
  VXQuantize(Src, std::clamp(Colors, 1, 256), built, [&](int y, const uint16_t* index) {
    if (auto* d = static_cast<uint8_t*>(Dst.ScanLine(y)))
      for (int x = 0; x < w; ++x) d[x] = static_cast<uint8_t>(index[x]);
  });
  std::fill(palette, palette + 256, TRGB{0, 0, 0});
  std::copy(built.begin(), built.end(), palette);
}

}  // namespace vx
