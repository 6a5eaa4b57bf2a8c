// TVXBitmap right-angle turns, diagonal mirrors and the TIFF/Exif orientation transform: every
// pixel format and storage against a per-pixel reference, the alpha channel, the attributes a
// turn keeps, and the composition rules (four quarter turns are the identity, ...).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "settings/global_settings.h"

using namespace vx;

namespace {

constexpr TVXPixelFormat kFormats[] = {vx1g, vx8p, vx8g, vx16g, vx24RGB, vx32f, vxCMYK, vx48RGB, vxCIELab, vx32RGB};

// 70 x 23: wider than one band of destination rows of every pixel size (and than the 64-pixel
// bands of 1-bit images), ending inside a band; 1-bit rows end inside a byte.
constexpr int kW = 70, kH = 23;

// The raw bits of pixel (x, y): the pixel's bytes, or its bit for vx1g.
std::vector<uint8_t> RawPixel(TVXBitmap& b, int x, int y) {
  const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
  if (b.BitCount() == 1) return {static_cast<uint8_t>((row[x >> 3] >> (7 - (x & 7))) & 1)};
  const int n = b.BitCount() / 8;
  return std::vector<uint8_t>(row + static_cast<size_t>(x) * n, row + static_cast<size_t>(x + 1) * n);
}

// Every pixel in reading order.
std::vector<std::vector<uint8_t>> Pixels(TVXBitmap& b) {
  std::vector<std::vector<uint8_t>> v;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) v.push_back(RawPixel(b, x, y));
  return v;
}

void FillRandom(TVXBitmap& b, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int y = 0; y < b.Height(); ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    for (int64_t i = 0; i < b.Rowlen(); ++i) row[i] = static_cast<uint8_t>(rng());
  }
}

struct TTurnCase {
  const char* name;
  void (TVXBitmap::*op)();
  bool swaps;
  // The source pixel that lands at (x, y) of the result, for a W x H source.
  std::function<std::pair<int, int>(int x, int y, int W, int H)> from;
};

const TTurnCase kTurns[] = {
    {"Rotate90", &TVXBitmap::Rotate90, true, [](int x, int y, int, int H) { return std::pair{y, H - 1 - x}; }},
    {"Rotate180", &TVXBitmap::Rotate180, false, [](int x, int y, int W, int H) { return std::pair{W - 1 - x, H - 1 - y}; }},
    {"Rotate270", &TVXBitmap::Rotate270, true, [](int x, int y, int W, int) { return std::pair{W - 1 - y, x}; }},
    {"Transpose", &TVXBitmap::Transpose, true, [](int x, int y, int, int) { return std::pair{y, x}; }},
    {"Transverse", &TVXBitmap::Transverse, true, [](int x, int y, int W, int H) { return std::pair{W - 1 - y, H - 1 - x}; }},
};

// Checks that Turned holds Original turned as the case says.
void ExpectTurned(TVXBitmap& Original, TVXBitmap& Turned, const TTurnCase& c) {
  const int W = Original.Width(), H = Original.Height();
  ASSERT_EQ(Turned.Width(), c.swaps ? H : W);
  ASSERT_EQ(Turned.Height(), c.swaps ? W : H);
  for (int y = 0; y < Turned.Height(); ++y)
    for (int x = 0; x < Turned.Width(); ++x) {
      const auto [sx, sy] = c.from(x, y, W, H);
      ASSERT_EQ(RawPixel(Turned, x, y), RawPixel(Original, sx, sy)) << "at " << x << "," << y;
    }
}

struct TStorage {
  const char* name;
  TVXLocation loc;
  TVXBitmapOrigin origin;
};

const TStorage kStorages[] = {
    {"memory", vxMemory, vxboBOTTOMLEFT},
    {"memory-topleft", vxMemory, vxboTOPLEFT},
    {"file", vxFile, vxboBOTTOMLEFT},
};

class MinFileSizeScope {
public:
  explicit MinFileSizeScope(TVXLocation loc) : fOld(VXGlobalSettings().DefMinFileSize()) {
    VXGlobalSettings().SetDefMinFileSize(loc == vxFile ? 0 : int64_t(1) << 40);
  }
  ~MinFileSizeScope() { VXGlobalSettings().SetDefMinFileSize(fOld); }

private:
  int64_t fOld;
};

std::unique_ptr<TVXBitmap> MakeImage(const TStorage& s, TVXPixelFormat pf, uint32_t seed) {
  auto b = std::make_unique<TVXBitmap>();
  b->SetOrigin(s.origin);
  EXPECT_TRUE(b->Allocate(kW, kH, pf));
  EXPECT_EQ(b->Location(), s.loc);
  FillRandom(*b, seed);
  return b;
}

// ---- every turn, format and storage against the reference ---------------------------------------

TEST(BitmapOrient, EveryTurnFormatAndStorageMatchesTheReference) {
  for (const TStorage& s : kStorages) {
    MinFileSizeScope scope(s.loc);
    for (TVXPixelFormat pf : kFormats) {
      for (const TTurnCase& c : kTurns) {
        SCOPED_TRACE(std::string(s.name) + " " + VXPixelFormatName(pf) + " " + c.name);
        auto original = MakeImage(s, pf, 7u + pf);
        auto turned = MakeImage(s, pf, 7u + pf);
        TVXBitmap* alpha = turned->AlphaChannel();
        FillRandom(*alpha, 99u + pf);
        TVXBitmap alphaOriginal(alpha);
        (turned.get()->*c.op)();
        EXPECT_EQ(turned->PixelFormat(), pf);
        EXPECT_EQ(turned->Location(), s.loc);
        EXPECT_EQ(turned->Origin(), s.origin);
        ExpectTurned(*original, *turned, c);
        ASSERT_TRUE(turned->HasAlphaChannel());
        ExpectTurned(alphaOriginal, *turned->AlphaChannel(), c);
        EXPECT_TRUE(turned->AlphaChannel()->IsAlpha());
      }
    }
  }
}

TEST(BitmapOrient, PlatformBitmapStorage) {
  for (TVXPixelFormat pf : {vx1g, vx8p, vx24RGB, vx32RGB}) {
    for (const TTurnCase& c : kTurns) {
      SCOPED_TRACE(std::string(VXPixelFormatName(pf)) + " " + c.name);
      TVXBitmap original, turned;
      for (TVXBitmap* b : {&original, &turned}) {
        b->SetLocation(vxTBitmap);
        ASSERT_TRUE(b->Allocate(kW, kH, pf));
        FillRandom(*b, 3);
      }
      (turned.*c.op)();
      EXPECT_EQ(turned.Location(), vxTBitmap);
      ExpectTurned(original, turned, c);
    }
  }
}

// ---- compositions ---------------------------------------------------------------------------------

TEST(BitmapOrient, CompositionsGiveTheIdentity) {
  struct Case {
    const char* name;
    std::vector<void (TVXBitmap::*)()> ops;
  };
  const Case cases[] = {
      {"four quarter turns clockwise", {&TVXBitmap::Rotate90, &TVXBitmap::Rotate90, &TVXBitmap::Rotate90, &TVXBitmap::Rotate90}},
      {"four quarter turns counter-clockwise", {&TVXBitmap::Rotate270, &TVXBitmap::Rotate270, &TVXBitmap::Rotate270, &TVXBitmap::Rotate270}},
      {"90 then 270", {&TVXBitmap::Rotate90, &TVXBitmap::Rotate270}},
      {"two half turns", {&TVXBitmap::Rotate180, &TVXBitmap::Rotate180}},
      {"transpose twice", {&TVXBitmap::Transpose, &TVXBitmap::Transpose}},
      {"transverse twice", {&TVXBitmap::Transverse, &TVXBitmap::Transverse}},
      // Transpose then transverse is a half turn; two half turns restore the image.
      {"transpose, transverse, half turn", {&TVXBitmap::Transpose, &TVXBitmap::Transverse, &TVXBitmap::Rotate180}},
  };
  for (TVXPixelFormat pf : kFormats) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(VXPixelFormatName(pf)) + " " + c.name);
      MinFileSizeScope scope(vxMemory);
      auto original = MakeImage(kStorages[0], pf, 11);
      auto b = MakeImage(kStorages[0], pf, 11);
      for (auto op : c.ops) (b.get()->*op)();
      ASSERT_EQ(b->Width(), kW);
      EXPECT_EQ(Pixels(*b), Pixels(*original));
    }
  }
}

// ---- attributes kept ------------------------------------------------------------------------------

TEST(BitmapOrient, KeepsPaletteFullFlagAndEvents) {
  TVXBitmap b(5, 3, vx8p);
  for (int i = 0; i < 256; ++i) b.SetPalette(i, CreateRGB(uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)));
  b.SetPixels_vx8(4, 0, 200);
  b.SetFull(true);
  int changes = 0;
  b.OnChanged = [&](TVXObject*) { ++changes; };
  b.Rotate90();
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(b.Height(), 5);
  EXPECT_EQ(b.Pixels_vx8(2, 4), 200);
  EXPECT_EQ(b.GetPalette(77), CreateRGB(77, 178, 38));
  EXPECT_TRUE(b.Full());
  EXPECT_GE(changes, 1);
  EXPECT_TRUE(b.Modified());
  ASSERT_TRUE(b.OnChanged);  // still this bitmap's handler
  const int before = changes;
  b.Rotate270();
  EXPECT_GT(changes, before);
  EXPECT_FALSE(b.HasAlphaChannel());  // no channel appears on the way
}

TEST(BitmapOrient, EmptyBitmapIsLeftAlone) {
  TVXBitmap b;
  b.Rotate90();
  b.Transverse();
  EXPECT_TRUE(b.IsEmpty());
}

// ---- TIFF/Exif orientation ----------------------------------------------------------------------

// A 3 x 2 image with distinct pixels, turned upright by each orientation value: where the
// stored top-left pixel (value 1) and top-right pixel (value 3) end up. The stored pixels are
//   1 2 3
//   4 5 6
TEST(BitmapOrient, AdjustOrientationFollowsTheTIFFDefinitions) {
  struct Case {
    int orientation;
    int w, h;
    std::vector<int> upright;  // the result in reading order
  };
  const Case cases[] = {
      {1, 3, 2, {1, 2, 3, 4, 5, 6}},
      {2, 3, 2, {3, 2, 1, 6, 5, 4}},     // mirrored left-right
      {3, 3, 2, {6, 5, 4, 3, 2, 1}},     // rotated 180
      {4, 3, 2, {4, 5, 6, 1, 2, 3}},     // mirrored top-bottom
      {5, 2, 3, {1, 4, 2, 5, 3, 6}},     // transposed
      {6, 2, 3, {4, 1, 5, 2, 6, 3}},     // rotated 90 clockwise
      {7, 2, 3, {6, 3, 5, 2, 4, 1}},     // transverse
      {8, 2, 3, {3, 6, 2, 5, 1, 4}},     // rotated 90 counter-clockwise
      {0, 3, 2, {1, 2, 3, 4, 5, 6}},     // not an orientation: unchanged
      {9, 3, 2, {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    TVXBitmap b(3, 2, vx8g);
    for (int i = 0; i < 6; ++i) b.SetPixels_vx8(i % 3, i / 3, uint8_t(i + 1));
    EXPECT_EQ(b.AdjustOrientation(c.orientation), c.orientation >= 1 && c.orientation <= 8);
    ASSERT_EQ(b.Width(), c.w);
    ASSERT_EQ(b.Height(), c.h);
    std::vector<int> got;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) got.push_back(b.Pixels_vx8(x, y));
    EXPECT_EQ(got, c.upright);
  }
}

}  // namespace
