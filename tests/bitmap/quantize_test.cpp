// Palette quantisation of 24-bit images: grey palettes, exact palettes for few colours, both
// reduction algorithms, the colour count asked for, and the sampling of the neural network.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/quantize.h"

using namespace vx;

namespace {

// Sets the global colour reduction algorithm and quality for one scope, then puts all the earlier
// settings back on destruction. This keeps one case's settings from leaking into later cases or
// tests.
class ReductionScope {
public:
  ReductionScope(int algorithm, int quality) : fOld(VXColorReduction()) {
    VXColorReduction().ColorReductionAlgorithm = algorithm;
    VXColorReduction().ColorReductionQuality = quality;
  }
  ~ReductionScope() { VXColorReduction() = fOld; }

private:
  // The settings as they were at construction.
  TVXColorReduction fOld;
};

// Gradients, waves and noise: tens of thousands of distinct colours.
std::unique_ptr<TVXBitmap> Photo(int w, int h) {
  auto b = std::make_unique<TVXBitmap>(w, h, vx24RGB);
  // A fixed seed makes the image, and so the error bounds below, the same on every run.
  uint32_t seed = 7;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // A linear congruential step that wraps modulo 2^32 through unsigned arithmetic. The top
      // byte modulo 13, minus 6, gives noise from -6 to 6, which is added to each component and
      // clamped to 0..255.
      seed = seed * 1664525u + 1013904223u;
      const int n = int((seed >> 24) % 13) - 6;
      const double fx = double(x) / w, fy = double(y) / h;
      auto c = [&](double v) { return uint8_t(std::clamp(int(v) + n, 0, 255)); };
      b->SetPixels_vx24RGB(x, y, CreateRGB(c(255 * fx), c(255 * fy * (0.5 + 0.5 * std::cos(fx * 5))), c(127 + 127 * std::sin((fx + fy) * 9))));
    }
  return b;
}

// Counts distinct colours through the converting Pixels accessor, so it works on palette images as
// well as 24-bit ones.
std::set<uint32_t> ColoursUsed(TVXBitmap& b) {
  std::set<uint32_t> s;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) s.insert(TRGBToInt(b.Pixels(x, y)));
  return s;
}

// Mean absolute difference per component over all pixels; both bitmaps are read at a's size.
double MeanError(TVXBitmap& a, TVXBitmap& b) {
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      TRGB p = a.Pixels(x, y), q = b.Pixels(x, y);
      sum += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
    }
  return sum / (3.0 * a.Width() * a.Height());
}

TEST(BitmapQuantize, GreyImagesGetEvenlySpacedGreys) {
  for (int n : {256, 16, 3}) {
    SCOPED_TRACE(n);
    TVXBitmap g(256, 1, vx24RGB);
    for (int x = 0; x < 256; ++x) g.SetPixels_vx24RGB(x, 0, TRGB{uint8_t(x), uint8_t(x), uint8_t(x)});
    g.SetPaletteUsed(n);
    g.SetPixelFormat(vx8p);
    for (int i = 0; i < n; ++i) {
      // With 16 colours, entry i is 16 i; with 3 colours, the entries are 0, 85 and 170.
      const auto v = uint8_t(std::trunc(256.0 / n * i));
      EXPECT_EQ(g.GetPalette(i), (TRGB{v, v, v})) << i;
    }
    // Pixel x takes entry x n / 256: with 3 colours, x 255 gives 2 and x 85 gives 0.
    for (int x = 0; x < 256; ++x) ASSERT_EQ(g.Pixels_vx8(x, 0), x * n / 256) << x;
  }
}

TEST(BitmapQuantize, FewColoursAreKeptExactlyInTheOrderFirstMet) {
  // The last colour differs from the first by one unit of blue, so only an exact palette tells
  // them apart.
  const TRGB colours[] = {CreateRGB(200, 10, 10), CreateRGB(10, 200, 10), CreateRGB(1, 2, 3), CreateRGB(200, 10, 11)};
  TVXBitmap b(7, 3, vx24RGB);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) b.SetPixels_vx24RGB(x, y, colours[(x + 2 * y) % 4]);
  TVXBitmap ref(&b);
  b.SetPaletteUsed(4);  // exactly as many as there are
  b.SetPixelFormat(vx8p);
  // Row 0 meets the colours in the order 0, 1, 2, 3, which is the palette order.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(b.GetPalette(i), colours[i]);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(b.Pixels_vx8(x, y), (x + 2 * y) % 4);

  // Every colour of a 256-colour image survives.
  TVXBitmap many(64, 4, vx24RGB);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 64; ++x) many.SetPixels_vx24RGB(x, y, CreateRGB(uint8_t(x * 4), uint8_t(y * 60), uint8_t(x ^ y)));
  TVXBitmap manyRef(&many);
  many.SetPixelFormat(vx8p);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(many.Pixels(x, y), manyRef.Pixels_vx24RGB(x, y));
}

TEST(BitmapQuantize, ReductionsGiveAtMostTheColoursAskedFor) {
  auto photoPtr = Photo(160, 120);
  TVXBitmap& photo = *photoPtr;
  // Over 5000 colours make a real reduction necessary in every case.
  ASSERT_GT(ColoursUsed(photo).size(), 5000u);
  struct Case {
    int algorithm, colours;
    double maxError;  // mean absolute error per component
  };
  const Case cases[] = {{0, 256, 8}, {0, 64, 12}, {0, 2, 80}, {1, 256, 10}, {1, 16, 25}, {1, 1, 128}, {-1, 100, 14}, {-1, 200, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "algorithm " << c.algorithm << ", " << c.colours << " colours");
    // Quality -1 is the automatic choice, the same one used for the sampling factors below.
    ReductionScope scope(c.algorithm, -1);
    TVXBitmap b(&photo);
    b.SetPaletteUsed(c.colours);
    b.SetPixelFormat(vx8p);
    ASSERT_EQ(b.PixelFormat(), vx8p);
    EXPECT_LE(ColoursUsed(b).size(), size_t(c.colours));
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) ASSERT_LT(b.Pixels_vx8(x, y), c.colours);
    // Entries beyond the count asked for stay black.
    for (int i = c.colours; i < 256; ++i) ASSERT_EQ(b.GetPalette(i), CreateRGB(0, 0, 0)) << i;
    EXPECT_LT(MeanError(b, photo), c.maxError);
    // The histogram reduction (also chosen automatically below 128 colours) keeps every component
    // a multiple of 8.
    if (c.algorithm == 1 || (c.algorithm == -1 && c.colours < 128))
      for (int i = 0; i < c.colours; ++i) {
        TRGB p = b.GetPalette(i);
        ASSERT_EQ((p.r | p.g | p.b) % 8, 0) << i;
      }
  }
}

TEST(BitmapQuantize, EachPixelTakesTheNearestEntry) {
  auto photoPtr = Photo(64, 48);
  TVXBitmap& photo = *photoPtr;
  for (int algorithm : {0, 1}) {
    SCOPED_TRACE(algorithm);
    ReductionScope scope(algorithm, 1);
    TVXBitmap b(&photo);
    b.SetPaletteUsed(32);
    b.SetPixelFormat(vx8p);
    // Neural network: nearest by city-block distance; histogram: nearest for the pixel's 5-bit cell.
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        TRGB c = photo.Pixels_vx24RGB(x, y);
        // The histogram works on cells whose components are rounded down to a multiple of 8, and
        // it compares by squared distance.
        if (algorithm == 1) c = CreateRGB(uint8_t(c.r & ~7), uint8_t(c.g & ~7), uint8_t(c.b & ~7));
        auto dist = [&](TRGB p) {
          return algorithm == 0 ? std::abs(p.r - c.r) + std::abs(p.g - c.g) + std::abs(p.b - c.b)
                                : (p.r - c.r) * (p.r - c.r) + (p.g - c.g) * (p.g - c.g) + (p.b - c.b) * (p.b - c.b);
        };
        int best = 1 << 30;
        for (int i = 0; i < 32; ++i) best = std::min(best, dist(b.GetPalette(i)));
        // Only distances are compared, so a tie between two entries passes.
        ASSERT_EQ(dist(b.GetPalette(b.Pixels_vx8(x, y))), best) << x << "," << y;
      }
  }
}

TEST(BitmapQuantize, NeuralNetworkSampling) {
  {
    ReductionScope automatic(0, -1);
    // Up to 1,000,000 pixels, every pixel is sampled. 1,000,001 gives 2, 24,000,000 gives 24, and
    // 2^40 stops at 30.
    EXPECT_EQ(VXNeuQuantSampleFactor(1000), 1);
    EXPECT_EQ(VXNeuQuantSampleFactor(1'000'000), 1);
    EXPECT_EQ(VXNeuQuantSampleFactor(1'000'001), 2);
    EXPECT_EQ(VXNeuQuantSampleFactor(24'000'000), 24);
    EXPECT_EQ(VXNeuQuantSampleFactor(int64_t(1) << 40), 30);
  }
  {
    ReductionScope fixed(0, 10);
    // A fixed quality is used as the factor whatever the pixel count.
    EXPECT_EQ(VXNeuQuantSampleFactor(1000), 10);
  }
  // Sparser sampling still learns the image's colours.
  auto photoPtr = Photo(200, 150);
  TVXBitmap& photo = *photoPtr;
  for (int quality : {1, 10, 30}) {
    SCOPED_TRACE(quality);
    ReductionScope scope(0, quality);
    TVXBitmap b(&photo);
    // No colour count is set, so the bitmap's default count is used.
    b.SetPixelFormat(vx8p);
    EXPECT_LT(MeanError(b, photo), 12);
  }
}

}  // namespace
