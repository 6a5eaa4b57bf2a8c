// TVXBitmap pixel-format conversion: every pair of formats against a reference written from the
// conversion table, the conversions that go through vx24RGB, the alpha channel across format
// changes, conversion to 1 bit (ordered dither, threshold, error diffusion), grey stretching,
// out-of-range floats, platform-bitmap storage, failed allocations and disk-held images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/color_convert.h"
#include "bitmap/convert_rows.h"
#include "bitmap/memory.h"
#include "platform/dib.h"
#include "settings/global_settings.h"
#include "tests/setting_scope.h"

using namespace vx;

namespace {

constexpr TVXPixelFormat kFormats[] = {vx1g, vx8p, vx8g, vx16g, vx24RGB, vx32f, vxCMYK, vx48RGB, vxCIELab, vx32RGB};

using TSettings = TVXVantrixGlobalSettings;

using vx::test::SettingScope;

// ---- the fixture image and the reference conversions -------------------------------------------

// 10 x 9: a 1-bit row ends inside its second byte, and the dither matrix wraps in both directions.
constexpr int kW = 10, kH = 9;

// The uint8_t casts wrap the arithmetic. For example entry 3 is (116, 273 -> 17, 216).
TRGB PaletteEntry(int i) { return CreateRGB(uint8_t(i * 37 + 5), uint8_t(i * 91), uint8_t(255 - i * 13)); }

// Fills an image of the given format with values that reach both ends of each format's range (and,
// for floats, beyond them).
std::unique_ptr<TVXBitmap> MakeFixture(TVXPixelFormat pf) {
  // The image is rebuilt on every call, so the tests can keep a second copy unconverted as the
  // reference for the one they convert.
  auto b = std::make_unique<TVXBitmap>(kW, kH, pf);
  // The first nine pixels, which are row 0 for x 0..8, take these values in turn: both ends, inner
  // values, values below 0 and above 1, and NaN. The other pixels use (k x 37) mod 101 / 100; for
  // example k = 9 gives 333 mod 101 = 30, so 0.30.
  const float floats[] = {0.0f, 1.0f, 0.5f, 0.25f, -0.5f, 1.5f, std::numeric_limits<float>::quiet_NaN(), 0.999f, 0.1f};
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // k numbers the pixels row by row, 0..89.
      const int k = x + y * kW;
      switch (pf) {
        // For example k = 0 gives 0 mod 3 = 0, so black; k = 1 gives 7 mod 3 = 1, so white.
        case vx1g: b->SetPixels_vx1g(x, y, (k * 7 + y) % 3 != 0); break;
        case vx8p: b->SetPixels_vx8(x, y, uint8_t(k % 12)); break;
        // Pixel 0 is 0 and pixel 1 is 255, so both ends of the range occur. The other pixels are
        // (k x 29) mod 256; for example k = 2 gives 58.
        case vx8g: b->SetPixels_vx8(x, y, uint8_t(k == 0 ? 0 : k == 1 ? 255 : (k * 29) % 256)); break;
        // Pixel 0 is 0 and pixel 1 is 65535. The other pixels are (k x 7919) mod 65536; for
        // example k = 2 gives 15838.
        case vx16g: b->SetPixels_vx16g(x, y, uint16_t(k == 1 ? 65535 : (k * 7919) % 65536)); break;
        // The uint8_t casts wrap each channel. For example k = 5 gives the channels 265 -> 9, 200
        // and 485 -> 229.
        case vx24RGB: b->SetPixels_vx24RGB(x, y, CreateRGB(uint8_t(k * 53), uint8_t(255 - k * 11), uint8_t(k * 97))); break;
        case vx32f: b->SetPixels_vx32f(x, y, k < 9 ? floats[k] : float((k * 37) % 101) / 100.0f); break;
        case vxCMYK: b->SetPixels_vxCMYK(x, y, TCMYK{uint8_t(k * 41), uint8_t(k * 17 + 3), uint8_t(255 - k * 5), uint8_t(k * 29 + 100)}); break;
        case vx48RGB: b->SetPixels_vx48RGB(x, y, TRGB48{uint16_t(k * 911), uint16_t(65535 - k * 701), uint16_t(k * 7919)}); break;
        case vxCIELab: b->SetPixels_vxCIELab(x, y, TCIELab{uint8_t(k * 23), int8_t(k * 13 - 90), int8_t(70 - k * 7)}); break;
        case vx32RGB: b->SetPixels_vx32RGB(x, y, TRGBA{uint8_t(k * 3), uint8_t(k * 59), uint8_t(250 - k), uint8_t(k * 5)}); break;
        default: break;
      }
    }
  }
  // The palette is written only for vx8p. Its pixels hold the indices 0..11, but all 256 entries
  // get a colour.
  if (pf == vx8p)
    for (int i = 0; i < 256; ++i) b->SetPalette(i, PaletteEntry(i));
  return b;
}

// The integer weights sum to 100 and the result is truncated. For example pure red gives 255 x 21
// / 100 = 53.
int W8(TRGB c) { return (c.r * 21 + c.g * 71 + c.b * 8) / 100; }
// The weights sum to 257000, so a grey v gives v x 257, which maps 255 onto 65535. Pure red gives
// 255 x 54484 / 1000 = 13893.
uint16_t W16(TRGB c) { return uint16_t((c.r * 54484u + c.g * 183241u + c.b * 19275u) / 1000u); }
// The weights sum to 1, so the result lies in 0..1 as a fraction of 255.
float WF(TRGB c) { return float((c.r * 0.2126 + c.g * 0.7152 + c.b * 0.0722) / 255); }
int Level(float v, int scale) {  // Trunc(v x scale), the nearest end outside 0..1 and 0 for NaN
  if (std::isnan(v) || v <= 0) return 0;
  if (v >= 1) return scale;
  return int(double(v) * scale);
}
TRGB Grey3(int v) { return TRGB{uint8_t(v), uint8_t(v), uint8_t(v)}; }

// The source pixel as the conversion to vx24RGB gives it.
TRGB Ref24(TVXBitmap& s, int x, int y) {
  // Formats the switch does not list come out black.
  switch (s.PixelFormat()) {
    case vx1g: return Grey3(s.Pixels_vx1g(x, y) ? 255 : 0);
    case vx8p: return s.GetPalette(s.Pixels_vx8(x, y));
    case vx8g: return Grey3(s.Pixels_vx8(x, y));
    // Only the high byte is kept. For example 15838 gives 61 and 65535 gives 255.
    case vx16g: return Grey3(s.Pixels_vx16g(x, y) >> 8);
    case vx24RGB: return s.Pixels_vx24RGB(x, y);
    // Because of Level, NaN and negative floats give black and floats of 1 or more give white.
    case vx32f: return Grey3(Level(s.Pixels_vx32f(x, y), 255));
    case vxCMYK: {  // plain formulas (the tests run without the colour profile)
      TCMYK c = s.Pixels_vxCMYK(x, y);
      // The arithmetic is integer and truncating. For example c = 41 and k = 129 give 5289 / 255 =
      // 20.
      return CreateRGB(uint8_t(c.c * c.k / 255), uint8_t(c.m * c.k / 255), uint8_t(c.y * c.k / 255));
    }
    case vx48RGB: {
      TRGB48 c = s.Pixels_vx48RGB(x, y);
      // Each 16-bit channel keeps its high byte.
      return CreateRGB(uint8_t(c.r >> 8), uint8_t(c.g >> 8), uint8_t(c.b >> 8));
    }
    case vxCIELab: return VXCIELab2RGB(s.Pixels_vxCIELab(x, y));
    case vx32RGB: {
      TRGBA c = s.Pixels_vx32RGB(x, y);
      // The fields are taken in reverse order and the fourth byte is dropped.
      return TRGB{c.b, c.g, c.r};
    }
    default: return TRGB{};
  }
}

// Grey level compared with the ordered-dither matrix (divided by 4 there).
int DitherLevel(TVXBitmap& s, int x, int y) {
  switch (s.PixelFormat()) {
    case vx8g: return s.Pixels_vx8(x, y);
    case vx16g: return s.Pixels_vx16g(x, y) >> 8;
    case vx32f: return Level(s.Pixels_vx32f(x, y), 255);
    default: return W8(Ref24(s, x, y));
  }
}

// The expected target pixel, as raw bytes of the target format (vx1g: one byte 0/1; vx8p: the
// colour of the pixel's palette entry).
std::vector<uint8_t> Expected(TVXBitmap& s, TVXPixelFormat to, int x, int y) {
  const TVXPixelFormat from = s.PixelFormat();
  // rgb is worked out for every target, even those that read the source directly.
  const TRGB rgb = Ref24(s, x, y);
  // The lambda copies the value's object representation. Comparing these bytes with the raw bytes
  // of the scan line also covers struct layout and the exact bits of a float.
  auto bytes = [](const auto& v) {
    std::vector<uint8_t> b(sizeof(v));
    std::memcpy(b.data(), &v, sizeof(v));
    return b;
  };
  // bit has a meaning only when the source is vx1g.
  const bool grey1 = from == vx1g, bit = grey1 && s.Pixels_vx1g(x, y);
  switch (to) {
    case vx1g: {
      if (from == vx1g) return {uint8_t(bit)};
      // The matrix is indexed column first, as (x mod 8) x 8 + y mod 8, and a pixel is white only
      // when the matrix value is strictly below the level div 4. For example level 255 gives 63,
      // so every position except the one holding 63 is white.
      return {uint8_t(kVXOrderedDither[(x % 8) * 8 + y % 8] < DitherLevel(s, x, y) / 4)};
    }
    // Actual reads a palette pixel back as its palette colour, so only the colour is compared
    // here, not the index chosen.
    case vx8p: return bytes(rgb);
    case vx8g:
      switch (from) {
        // vx16g to vx8g takes the high byte rather than a weighted grey.
        case vx16g: return {uint8_t(s.Pixels_vx16g(x, y) >> 8)};
        case vx32f: return {uint8_t(Level(s.Pixels_vx32f(x, y), 255))};
        default: return {uint8_t(W8(rgb))};
      }
    case vx16g:
      switch (from) {
        case vx1g: return bytes(uint16_t(bit ? 65535 : 0));
        // Multiplying by 257 maps 255 onto 65535.
        case vx8g: return bytes(uint16_t(s.Pixels_vx8(x, y) * 257));
        case vx32f: return bytes(uint16_t(Level(s.Pixels_vx32f(x, y), 65535)));
        case vx48RGB: {
          TRGB48 c = s.Pixels_vx48RGB(x, y);
          // The weights sum to 1000 and act on the 16-bit words directly, so white 65535 stays
          // 65535.
          return bytes(uint16_t((c.r * 212u + c.g * 713u + c.b * 75u) / 1000u));
        }
        default: return bytes(W16(rgb));
      }
    case vx24RGB: return bytes(rgb);
    case vx32f:
      switch (from) {
        case vx1g: return bytes(bit ? 1.0f : 0.0f);
        case vx8g: return bytes(float(s.Pixels_vx8(x, y) / 255.0));
        case vx16g: return bytes(float(s.Pixels_vx16g(x, y) / 65535.0));
        case vx48RGB: {
          TRGB48 c = s.Pixels_vx48RGB(x, y);
          return bytes(float((c.r * 0.2126 + c.g * 0.7152 + c.b * 0.0722) / 65535));
        }
        default: return bytes(WF(rgb));
      }
    // The profile-free formula is used; the tests that compare CMYK turn the colour profile off.
    case vxCMYK: return bytes(VXRGB2CMYKPlain(rgb));
    case vx48RGB:
      switch (from) {
        case vx16g: {
          uint16_t v = s.Pixels_vx16g(x, y);
          return bytes(TRGB48{v, v, v});
        }
        case vx32f: {
          auto v = uint16_t(Level(s.Pixels_vx32f(x, y), 65535));
          return bytes(TRGB48{v, v, v});
        }
        // The 8-bit channels are widened by multiplying by 257.
        default: return bytes(TRGB48{uint16_t(rgb.r * 257), uint16_t(rgb.g * 257), uint16_t(rgb.b * 257)});
      }
    case vxCIELab: return bytes(VXRGB2CIELab(rgb));
    // The fourth byte of a vx32RGB target is expected to be 255.
    case vx32RGB: return bytes(TRGBA{rgb.b, rgb.g, rgb.r, 255});
    default: return {};
  }
}

// Returns the pixel as the raw bytes of its format, to be compared with Expected. vx1g gives one
// byte of 0 or 1. vx8p gives the palette colour, listed b, g, r so that it lines up with the bytes
// Expected copies out of a TRGB.
std::vector<uint8_t> Actual(TVXBitmap& b, int x, int y) {
  switch (b.PixelFormat()) {
    case vx1g: return {uint8_t(b.Pixels_vx1g(x, y))};
    case vx8p: {
      TRGB c = b.GetPalette(b.Pixels_vx8(x, y));
      return {c.b, c.g, c.r};
    }
    default: {
      // Only byte-aligned formats reach this case. The pixel is n = BitCount / 8 bytes at offset x
      // x n in the scan line.
      const int n = b.BitCount() / 8;
      auto* p = static_cast<const uint8_t*>(b.ScanLine(y)) + x * n;
      return std::vector<uint8_t>(p, p + n);
    }
  }
}

TEST(BitmapConvert, EveryPairFollowsTheTable) {
  // The CMYK profile is turned off for this test so that CMYK conversions follow the plain
  // formulas modelled by Ref24 and Expected.
  SettingScope<bool> plain(&TSettings::UseCMYKProfile, &TSettings::SetUseCMYKProfile, false);
  for (TVXPixelFormat from : kFormats) {
    for (TVXPixelFormat to : kFormats) {
      if (from == to) continue;
      SCOPED_TRACE(testing::Message() << VXPixelFormatName(from) << " -> " << VXPixelFormatName(to));
      // b is converted in place, so ref stays in the source format to feed Expected.
      auto ref = MakeFixture(from);
      auto b = MakeFixture(from);
      // With ordered dither, vx1g targets follow the matrix formula in Expected.
      b->SetDefaultDitherMethod(vxOrdered);
      b->SetPixelFormat(to);
      ASSERT_EQ(b->PixelFormat(), to);
      ASSERT_EQ(b->Width(), kW);
      ASSERT_EQ(b->Height(), kH);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) ASSERT_EQ(Actual(*b, x, y), Expected(*ref, to, x, y)) << x << "," << y;
    }
  }
}

TEST(BitmapConvert, PaletteTargetsGetTheirPalettes) {
  // From 1 bit: black and white at 0 and 1; from grey formats: the grey palette with the level
  // as index; from colours (the fixture has few): the colours in the order first met.
  auto one = MakeFixture(vx1g);
  // The expected palette puts black at entry 0 and white at entry 1. Entry 2 is checked to show
  // that the remaining entries stay black.
  one->SetPixelFormat(vx8p);
  EXPECT_EQ(one->GetPalette(0), CreateRGB(0, 0, 0));
  EXPECT_EQ(one->GetPalette(1), CreateRGB(255, 255, 255));
  EXPECT_EQ(one->GetPalette(2), CreateRGB(0, 0, 0));
  auto ref1 = MakeFixture(vx1g);
  // The index is the bit itself.
  EXPECT_EQ(one->Pixels_vx8(3, 4), ref1->Pixels_vx1g(3, 4) ? 1 : 0);

  for (TVXPixelFormat pf : {vx8g, vx16g, vx32f}) {
    SCOPED_TRACE(VXPixelFormatName(pf));
    auto g = MakeFixture(pf);
    auto ref = MakeFixture(pf);
    g->SetPixelFormat(vx8p);
    // All 256 entries are greys whose index equals the level, so the pixel index must equal the
    // grey that Ref24 gives for the source.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(g->GetPalette(i), Grey3(i)) << i;
    for (int x = 0; x < kW; ++x) EXPECT_EQ(g->Pixels_vx8(x, 2), Ref24(*ref, x, 2).r);
  }

  auto c = MakeFixture(vx24RGB);
  auto ref = MakeFixture(vx24RGB);
  c->SetPixelFormat(vx8p);
  // The 90 fixture colours are all distinct, so the indices count 0, 1, 2, ... in row-major order
  // of first appearance.
  for (int y = 0, next = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x, ++next) ASSERT_EQ(c->Pixels_vx8(x, y), next);  // every colour differs
  // Entry 90, the first one past the colours in use, is black.
  EXPECT_EQ(c->GetPalette(kW * kH), CreateRGB(0, 0, 0));
}

TEST(BitmapConvert, KnownValues) {
  TVXBitmap one(2, 1, vx1g);
  one.SetPixels_vx1g(0, 0, true);
  one.SetPixels_vx1g(1, 0, false);
  // one24 is a copy converted separately, so one can afterwards be converted to vx8p from its
  // original bits.
  TVXBitmap one24(&one);
  one24.SetPixelFormat(vx24RGB);
  EXPECT_EQ(one24.Pixels_vx24RGB(0, 0), CreateRGB(255, 255, 255));
  EXPECT_EQ(one24.Pixels_vx24RGB(1, 0), CreateRGB(0, 0, 0));
  one.SetPixelFormat(vx8p);
  EXPECT_EQ(one.Pixels_vx8(0, 0), 1);
  EXPECT_EQ(one.Pixels_vx8(1, 0), 0);

  struct Case {
    TVXPixelFormat to;
    std::vector<uint8_t> bytes;
  };
  // Each case converts one pure red pixel. The vx48RGB bytes are the red word 65535 followed by
  // two zero words. The vx32RGB bytes end with an alpha byte of 255.
  const Case cases[] = {
      {vx8g, {53}},                                  // (255 x 21) div 100
      {vx16g, {0x45, 0x36}},                         // 13893 = (255 x 54484) div 1000
      {vx48RGB, {0xFF, 0xFF, 0, 0, 0, 0}},           // words R, G, B
      {vx32RGB, {0, 0, 255, 255}},
      {vxCIELab, {135, 80, 67}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(VXPixelFormatName(c.to));
    TVXBitmap red(1, 1, vx24RGB);
    red.SetPixels_vx24RGB(0, 0, CreateRGB(255, 0, 0));
    red.SetPixelFormat(c.to);
    EXPECT_EQ(Actual(red, 0, 0), c.bytes);
  }

  TVXBitmap rgba(1, 1, vx32RGB);
  rgba.SetPixels_vx32RGB(0, 0, TRGBA{10, 20, 30, 40});
  // AlphaChannel() provides a separate 8-bit map. When the format changes, the fourth byte of
  // vx32RGB (40 here) is dropped and this map keeps its 99.
  rgba.AlphaChannel()->SetPixels_vx8(0, 0, 99);
  rgba.SetPixelFormat(vx24RGB);
  EXPECT_EQ(rgba.Pixels_vx24RGB(0, 0), (TRGB{10, 20, 30}));
  EXPECT_EQ(rgba.AlphaChannelOpt()->Pixels_vx8(0, 0), 99);  // the fourth byte is not moved there

  TVXBitmap black(1, 1, vx1g);
  black.SetPixels_vx1g(0, 0, false);
  black.SetPixelFormat(vxCIELab);
  // A black 1-bit pixel becomes all-zero Lab.
  EXPECT_EQ(black.Pixels_vxCIELab(0, 0), (TCIELab{0, 0, 0}));
}

// ---- through vx24RGB ---------------------------------------------------------------------------

TEST(BitmapConvert, CopyAndConvertFormatChangesTheSourceWhenGoingVia24) {
  SettingScope<bool> plain(&TSettings::UseCMYKProfile, &TSettings::SetUseCMYKProfile, false);
  struct Case {
    TVXPixelFormat from, to;
    TVXDitherMethod method;
    TVXPixelFormat sourceAfter;
  };
  // sourceAfter tells whether CopyAndConvertFormat turned the source itself into vx24RGB on the
  // way. Pairs with a direct route keep the source format. vx48RGB to vx1g keeps its source under
  // ordered dither but not under threshold.
  const Case cases[] = {
      {vxCMYK, vx8g, vxThreshold, vx24RGB},     {vxCIELab, vx16g, vxThreshold, vx24RGB},
      {vx32RGB, vx8g, vxThreshold, vx24RGB},    {vx8g, vxCMYK, vxThreshold, vx24RGB},
      {vx1g, vxCIELab, vxThreshold, vx24RGB},   {vx48RGB, vx8p, vxThreshold, vx24RGB},
      {vx48RGB, vx1g, vxThreshold, vx24RGB},    {vx48RGB, vx1g, vxOrdered, vx48RGB},
      {vx8g, vx16g, vxThreshold, vx8g},         {vxCMYK, vx32RGB, vxThreshold, vxCMYK},
      {vx32RGB, vx24RGB, vxThreshold, vx32RGB}, {vx24RGB, vxCMYK, vxThreshold, vx24RGB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << VXPixelFormatName(c.from) << " -> " << VXPixelFormatName(c.to));
    auto src = MakeFixture(c.from);
    auto ref = MakeFixture(c.from);
    // A mark in the source alpha channel must survive in the source and reach the target.
    src->AlphaChannel()->SetPixels_vx8(2, 3, 17);
    TVXBitmap dst(kW, kH, c.to);
    dst.SetDefaultDitherMethod(c.method);
    dst.CopyAndConvertFormat(src.get());
    EXPECT_EQ(src->PixelFormat(), c.sourceAfter);
    ASSERT_TRUE(src->HasAlphaChannel());
    EXPECT_EQ(src->AlphaChannelOpt()->Pixels_vx8(2, 3), 17);
    // Only a source that was actually rewritten is checked against Ref24, one row at a time.
    if (c.sourceAfter == vx24RGB && c.from != vx24RGB) {
      for (int x = 0; x < kW; ++x) EXPECT_EQ(src->Pixels_vx24RGB(x, 5), Ref24(*ref, x, 5)) << x;
    }
    ASSERT_TRUE(dst.HasAlphaChannel());
    EXPECT_EQ(dst.AlphaChannelOpt()->Pixels_vx8(2, 3), 17);
  }
}

TEST(BitmapConvert, CopyAndConvertFormatNeedsEqualSizes) {
  auto src = MakeFixture(vx8g);
  src->AlphaChannel()->Fill(7);
  TVXBitmap dst(kW + 1, kH, vx24RGB);
  dst.Fill(0);
  int changes = 0;
  // Every OnChanged notification is counted. A size mismatch must raise none.
  dst.OnChanged = [&](TVXObject*) { ++changes; };
  dst.CopyAndConvertFormat(src.get());
  EXPECT_EQ(changes, 0);
  // With sizes that differ, the call leaves dst unchanged: no alpha channel is copied and the
  // pixels stay 0.
  EXPECT_FALSE(dst.HasAlphaChannel());
  EXPECT_EQ(dst.Pixels_vx24RGB(1, 0), CreateRGB(0, 0, 0));
  // A null source must simply return; nothing is asserted afterwards.
  dst.CopyAndConvertFormat(nullptr);

  // A vxnull source of the same (empty) size brings only its alpha channel.
  TVXBitmap none, target;
  // The alpha channel is created on an image that has no pixels.
  none.AlphaChannel();
  ASSERT_TRUE(none.HasAlphaChannel());
  target.CopyAndConvertFormat(&none);
  EXPECT_TRUE(target.HasAlphaChannel());
}

// ---- alpha channel -----------------------------------------------------------------------------

TEST(BitmapConvert, AlphaChannelKeptThroughEveryFormatChange) {
  for (TVXPixelFormat from : kFormats) {
    for (TVXPixelFormat to : kFormats) {
      if (from == to) continue;
      SCOPED_TRACE(testing::Message() << VXPixelFormatName(from) << " -> " << VXPixelFormatName(to));
      auto b = MakeFixture(from);
      TVXBitmap* a = b->AlphaChannel();
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) a->SetPixels_vx8(x, y, uint8_t(x * 20 + y));
      b->SetPixelFormat(to);
      ASSERT_TRUE(b->HasAlphaChannel());
      TVXBitmap* after = b->AlphaChannelOpt();
      // The alpha channel stays vx8g and marked as alpha, whatever the image format becomes.
      EXPECT_EQ(after->PixelFormat(), vx8g);
      EXPECT_TRUE(after->IsAlpha());
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) ASSERT_EQ(after->Pixels_vx8(x, y), x * 20 + y) << x << "," << y;
    }
  }
}

// ---- conversion to 1 bit ------------------------------------------------------------------------

TEST(BitmapConvert, OrderedDitherMatrix) {
  // Rows of the table are x mod 8.
  const uint8_t row0[8] = {0, 32, 8, 40, 2, 34, 10, 42}, row7[8] = {63, 31, 55, 23, 61, 29, 53, 21};
  for (int y = 0; y < 8; ++y) {
    // The first index selects the column x, so these lines walk the columns x = 0 and x = 7 of the
    // matrix.
    EXPECT_EQ(kVXOrderedDither[0 * 8 + y], row0[y]);
    EXPECT_EQ(kVXOrderedDither[7 * 8 + y], row7[y]);
  }
  std::vector<bool> seen(64, false);
  // With all 64 values seen, the matrix holds each of 0..63 once.
  for (uint8_t v : kVXOrderedDither) seen[v] = true;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 64);

  // A flat grey g sets exactly the positions whose matrix value is below g div 4, looked up with
  // the column first: at (1, 0) the value is 48, at (0, 1) it is 32.
  for (int level : {0, 4 * 33, 4 * 48, 4 * 49, 255}) {
    SCOPED_TRACE(level);
    TVXBitmap g(17, 19, vx8g);
    g.Fill(level);
    g.SetDefaultDitherMethod(vxOrdered);
    g.SetPixelFormat(vx1g);
    for (int y = 0; y < 19; ++y)
      for (int x = 0; x < 17; ++x) ASSERT_EQ(g.Pixels_vx1g(x, y), kVXOrderedDither[(x % 8) * 8 + y % 8] < level / 4) << x << "," << y;
    if (level == 4 * 33) {
      EXPECT_TRUE(g.Pixels_vx1g(0, 1));   // 32 < 33
      EXPECT_FALSE(g.Pixels_vx1g(1, 0));  // 48
    }
    if (level == 4 * 49) {
      EXPECT_TRUE(g.Pixels_vx1g(1, 0));
    }
  }
}

TEST(BitmapConvert, ThresholdAtTheGreyOfTheMeanColour) {
  // Row means are taken with integer division first: rows (1, 0), (1, 0), (255, 254), (85, 84)
  // have the means 0, 0, 254, 84 and the mean grey 338 div 4 = 84, where the plain mean would be
  // 680 div 8 = 85: the pixel 84 is white.
  TVXBitmap g(2, 4, vx8g);
  const uint8_t levels[4][2] = {{1, 0}, {1, 0}, {255, 254}, {85, 84}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 2; ++x) g.SetPixels_vx8(x, y, levels[y][x]);
  g.SetPixelFormat(vx1g);  // default method: threshold
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(g.Pixels_vx1g(x, y), levels[y][x] >= 84) << x << "," << y;

  // Colours: the threshold is the weighted grey of the mean colour; a pixel exactly at it is white.
  TVXBitmap c(4, 1, vx24RGB);
  c.SetPixels_vx24RGB(0, 0, CreateRGB(200, 0, 0));    // grey 42
  c.SetPixels_vx24RGB(1, 0, CreateRGB(0, 200, 0));    // grey 142
  c.SetPixels_vx24RGB(2, 0, CreateRGB(0, 0, 200));    // grey 16
  c.SetPixels_vx24RGB(3, 0, CreateRGB(100, 100, 100)); // grey 100
  // mean (75, 75, 75): threshold 75
  c.SetPixelFormat(vx1g);
  // The greys 42 and 16 are below 75 and become black; 142 and 100 become white.
  const bool expected[4] = {false, true, false, true};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(c.Pixels_vx1g(x, 0), expected[x]) << x;

  TVXBitmap at(3, 1, vx8g);
  at.SetPixels_vx8(0, 0, 10);
  at.SetPixels_vx8(1, 0, 40);  // mean (10 + 40 + 70) div 3 = 40
  at.SetPixels_vx8(2, 0, 70);
  at.SetPixelFormat(vx1g);
  // 10 is below the threshold 40 and becomes black; 40 sits at the threshold and, like 70, becomes
  // white.
  EXPECT_FALSE(at.Pixels_vx1g(0, 0));
  EXPECT_TRUE(at.Pixels_vx1g(1, 0));
  EXPECT_TRUE(at.Pixels_vx1g(2, 0));
}

TEST(BitmapConvert, ErrorDiffusionKeepsTheMeanLevel) {
  for (int level : {0, 64, 128, 200, 255}) {
    SCOPED_TRACE(level);
    TVXBitmap g(64, 64, vx8g);
    g.Fill(level);
    g.SetDefaultDitherMethod(vxDithering);
    g.SetPixelFormat(vx1g);
    int white = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) white += g.Pixels_vx1g(x, y);
    // Across 4096 pixels the white share must come within 0.02 of level / 255. For example 128
    // gives about 2056 white pixels.
    EXPECT_NEAR(white / 4096.0, level / 255.0, 0.02);
  }
}

// ---- grey stretch and floats --------------------------------------------------------------------

TEST(BitmapConvert, GreyStretchToRGB24) {
  struct Case {
    TVXPixelFormat pf;
    double black, white;
    std::vector<std::pair<int, int>> levels;  // source level -> grey
  };
  // The expected greys match (v - black) x 255 / (white - black), truncated and clamped to 0..255.
  // For example 100 in 50..150 gives 127.5 -> 127, and 2999 in 1000..3000 gives 254. In the
  // inverted range 150..50, the value 0 gives 382.5, which clamps to 255.
  const Case cases[] = {
      {vx8g, 50, 150, {{0, 0}, {50, 0}, {100, 127}, {150, 255}, {255, 255}}},
      {vx16g, 1000, 3000, {{0, 0}, {2000, 127}, {2999, 254}, {65535, 255}}},
      {vx8g, 150, 50, {{0, 255}, {100, 127}, {150, 0}}},  // an inverted range inverts
      {vx8g, 0, 0, {{0, 0}, {77, 77}, {255, 255}}},      // no range: no stretch
      {vx8g, std::nan(""), 100, {{77, 77}}},              // not a number: no stretch
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << VXPixelFormatName(c.pf) << " " << c.black << ".." << c.white);
    // Each case writes its levels into a single row, one pixel per pair.
    TVXBitmap g(int(c.levels.size()), 1, c.pf);
    for (size_t i = 0; i < c.levels.size(); ++i) {
      if (c.pf == vx8g) g.SetPixels_vx8(int(i), 0, uint8_t(c.levels[i].first));
      else g.SetPixels_vx16g(int(i), 0, uint16_t(c.levels[i].first));
    }
    g.SetBlackValue(c.black);
    g.SetWhiteValue(c.white);
    g.SetPixelFormat(vx24RGB);
    for (size_t i = 0; i < c.levels.size(); ++i) EXPECT_EQ(g.Pixels_vx24RGB(int(i), 0), Grey3(c.levels[i].second)) << i;
    // After a stretched conversion, BlackValue and WhiteValue are expected to be back at 0. Cases
    // without a stretch do not check them.
    if (c.white - c.black != 0 && !std::isnan(c.black)) {
      EXPECT_EQ(g.BlackValue(), 0);
      EXPECT_EQ(g.WhiteValue(), 0);
    }
  }
}

TEST(BitmapConvert, FloatsOutsideTheRangeGoToTheNearestEnd) {
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {std::numeric_limits<float>::quiet_NaN(), -inf, -3.0f, 0.0f, 1.0f, 7.5f, inf};
  // The expected grey for each value, as Level gives it with a scale of 255.
  const int level[] = {0, 0, 0, 0, 255, 255, 255};
  SettingScope<bool> plain(&TSettings::UseCMYKProfile, &TSettings::SetUseCMYKProfile, false);
  for (TVXPixelFormat to : {vx8g, vx16g, vx24RGB, vx48RGB, vx32RGB, vx8p, vx1g, vxCMYK}) {
    SCOPED_TRACE(VXPixelFormatName(to));
    TVXBitmap f(7, 1, vx32f);
    for (int x = 0; x < 7; ++x) f.SetPixels_vx32f(x, 0, values[x]);
    f.SetDefaultDitherMethod(vxOrdered);
    f.SetPixelFormat(to);
    for (int x = 0; x < 7; ++x) {
      // Pixels reads any format back as a TRGB, which lets the different targets be compared in
      // one way.
      const TRGB c = f.Pixels(x, 0);
      // Only the level-255 pixels, x = 4..6, can be white. Each of them is white only where the
      // matrix value at column x, row 0, is below 255 div 4 = 63.
      if (to == vx1g) EXPECT_EQ(c.r, level[x] == 255 && kVXOrderedDither[x * 8] < 63 ? 255 : 0) << x;
      else if (to == vxCMYK) EXPECT_NEAR(c.r, level[x], 2) << x;
      else EXPECT_EQ(c, Grey3(level[x])) << x;
    }
  }
  // The converting accessor reads them the same way.
  TVXBitmap f(3, 1, vx32f);
  f.SetPixels_vx32f(0, 0, std::numeric_limits<float>::quiet_NaN());
  f.SetPixels_vx32f(1, 0, -1);
  f.SetPixels_vx32f(2, 0, 2);
  EXPECT_EQ(f.Pixels(0, 0), Grey3(0));
  EXPECT_EQ(f.Pixels(1, 0), Grey3(0));
  EXPECT_EQ(f.Pixels(2, 0), Grey3(255));
}

// ---- the busiest kernels over every value and odd widths -----------------------------------------

TEST(BitmapConvert, GreyAndColourRowsOfAnyWidth) {
  // The widths fall on both sides of 16 and 32 and include odd and long rows. The 256 rows make y,
  // and so the green channel, take every value 0..255.
  for (int w : {1, 15, 16, 17, 31, 33, 259}) {
    SCOPED_TRACE(w);
    TVXBitmap c(w, 256, vx24RGB);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < w; ++x) c.SetPixels_vx24RGB(x, y, CreateRGB(uint8_t(x * 251 + y), uint8_t(y), uint8_t(x * 7 + y * 13)));
    // ref keeps the colours from before the conversion.
    TVXBitmap ref(&c);
    c.SetPixelFormat(vx8g);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(c.Pixels_vx8(x, y), W8(ref.Pixels_vx24RGB(x, y))) << x << "," << y;
    // Converting back spreads each grey over all three channels.
    c.SetPixelFormat(vx24RGB);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(c.Pixels_vx24RGB(x, y), Grey3(W8(ref.Pixels_vx24RGB(x, y)))) << x << "," << y;
  }
  // Other weights, including ones that leave 0..255 (clamped).
  for (auto [wr, wg, wb] : {std::tuple{30, 59, 11}, std::tuple{100, 0, 0}, std::tuple{-50, 150, 50}}) {
    SettingScope<int32_t> r(&TSettings::RedToGrayCoef, &TSettings::SetRedToGrayCoef, wr),
        g(&TSettings::GreenToGrayCoef, &TSettings::SetGreenToGrayCoef, wg),
        b(&TSettings::BlueToGrayCoef, &TSettings::SetBlueToGrayCoef, wb);
    TVXBitmap c(40, 1, vx24RGB);
    for (int x = 0; x < 40; ++x) c.SetPixels_vx24RGB(x, 0, CreateRGB(uint8_t(x * 6), uint8_t(255 - x * 6), uint8_t(x * 3)));
    TVXBitmap ref(&c);
    c.SetPixelFormat(vx8g);
    for (int x = 0; x < 40; ++x) {
      TRGB p = ref.Pixels_vx24RGB(x, 0);
      // Integer division truncates toward zero before the clamp, and negative sums clamp to 0.
      ASSERT_EQ(c.Pixels_vx8(x, 0), std::clamp((p.r * wr + p.g * wg + p.b * wb) / 100, 0, 255)) << wr << " " << x;
    }
  }
}

// ---- storage --------------------------------------------------------------------------------

TEST(BitmapConvert, DiskHeldImagesConvertRowByRow) {
  // A minimum file size of 0 puts the fixture on disk, as the assertion below checks.
  SettingScope<int64_t> disk(&TSettings::DefMinFileSize, &TSettings::SetDefMinFileSize, 0);
  SettingScope<bool> plain(&TSettings::UseCMYKProfile, &TSettings::SetUseCMYKProfile, false);
  for (TVXPixelFormat to : {vx8g, vx1g, vx8p, vxCMYK, vx48RGB}) {
    SCOPED_TRACE(VXPixelFormatName(to));
    auto b = MakeFixture(vx24RGB);
    auto ref = MakeFixture(vx24RGB);
    ASSERT_EQ(b->Location(), vxFile);
    // The origin is set so that the test can check it survives the conversion.
    b->SetOrigin(vxboTOPLEFT);
    b->SetDefaultDitherMethod(vxOrdered);
    b->AlphaChannel()->SetPixels_vx8(1, 1, 3);
    b->SetPixelFormat(to);
    // The conversion keeps the image on file rather than moving it into memory.
    EXPECT_EQ(b->Location(), vxFile);
    EXPECT_EQ(b->Origin(), vxboTOPLEFT);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) ASSERT_EQ(Actual(*b, x, y), Expected(*ref, to, x, y)) << x << "," << y;
    EXPECT_EQ(b->AlphaChannelOpt()->Pixels_vx8(1, 1), 3);
  }
}

TEST(BitmapConvert, FailedAllocationLeavesTheBitmapEmpty) {
  // With disk storage and fragmenting both turned off, memory under the limit is the only place
  // the image can go.
  SettingScope<bool> noDisk(&TSettings::AutoLocateOnDisk, &TSettings::SetAutoLocateOnDisk, false);
  SettingScope<bool> noFragments(&TSettings::AutoFragmentBitmap, &TSettings::SetAutoFragmentBitmap,
                                 false);
  TVXBitmap b(100, 100, vx8g);
  b.Fill(9);
  b.AlphaChannel();
  const uint64_t old = VXSetAllocationLimit(20000);  // the 8-bit image fits, a 24-bit one does not
  b.SetPixelFormat(vx24RGB);
  // The old limit is restored before the assertions, so a failing check cannot leave the small
  // limit in force.
  VXSetAllocationLimit(old);
  // The failure empties the whole bitmap, alpha channel included.
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.Width(), 0);
  EXPECT_FALSE(b.HasAlphaChannel());

  // The same through a conversion that goes via vx24RGB: the source cannot be converted, nothing
  // is written.
  TVXBitmap lab(100, 100, vxCIELab), grey(100, 100, vx8g);
  grey.Fill(5);
  const uint64_t old2 = VXSetAllocationLimit(20000);
  grey.CopyAndConvertFormat(&lab);  // (vxCIELab's own storage is 30000 bytes: already there)
  VXSetAllocationLimit(old2);
  // The source that could not be converted to vx24RGB is emptied, and the target keeps its 5s.
  EXPECT_TRUE(lab.IsEmpty());
  EXPECT_EQ(grey.Pixels_vx8(50, 50), 5);
}

TEST(BitmapConvert, PlatformBitmapStorage) {
  struct Case {
    TVXPixelFormat from, to;
    TVXDibFormat dib;        // of the platform bitmap afterwards
    TVXPixelFormat after;    // what the bitmap reports
  };
  const Case cases[] = {
      {vx24RGB, vx1g, pf1bit, vx1g},   {vx24RGB, vx8g, pf8bit, vx8g},   {vx24RGB, vx32RGB, pf32bit, vx32RGB},
      {vx8g, vx24RGB, pf24bit, vx24RGB}, {vx1g, vx8g, pf8bit, vx8g},   {vx1g, vx24RGB, pf24bit, vx24RGB},
      {vx32RGB, vx24RGB, pf24bit, vx24RGB}, {vx24RGB, vx16g, pf8bit, vx8g}, {vx24RGB, vx8p, pf8bit, vx8p},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << VXPixelFormatName(c.from) << " -> " << VXPixelFormatName(c.to));
    auto ref = MakeFixture(c.from);
    TVXBitmap b;
    // The location is set before Assign so that the pixels land in a platform bitmap.
    b.SetLocation(vxTBitmap);
    b.Assign(ref.get());
    ASSERT_EQ(b.PixelFormat(), c.from);
    // The pointer is kept to show that the conversion reuses this object.
    TVXPlatformBitmap* platform = b.VclBitmap();
    ASSERT_NE(platform, nullptr);
    b.SetDefaultDitherMethod(vxOrdered);
    b.AlphaChannel()->SetPixels_vx8(4, 4, 44);
    b.SetPixelFormat(c.to);
    EXPECT_EQ(b.VclBitmap(), platform);  // the same platform bitmap, changed in place
    EXPECT_EQ(platform->PixelFormat(), c.dib);
    ASSERT_EQ(b.PixelFormat(), c.after);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) ASSERT_EQ(Actual(b, x, y), Expected(*ref, c.after, x, y)) << x << "," << y;
    EXPECT_EQ(b.AlphaChannelOpt()->Pixels_vx8(4, 4), 44);
  }
  // Formats a platform bitmap cannot hold: the allocation fails and the bitmap ends empty.
  for (TVXPixelFormat to : {vx32f, vxCMYK, vx48RGB, vxCIELab}) {
    SCOPED_TRACE(VXPixelFormatName(to));
    TVXBitmap b;
    b.SetLocation(vxTBitmap);
    // A 24-bit platform allocation must succeed before each target is tried.
    ASSERT_TRUE(b.Allocate(4, 4, vx24RGB));
    b.SetPixelFormat(to);
    EXPECT_TRUE(b.IsEmpty());
  }
  // An encapsulated platform bitmap is converted in place.
  TVXPlatformBitmap own(5, 2, pf8bit);
  {
    TVXBitmap wrap;
    wrap.EncapsulateTBitmap(&own, false);
    ASSERT_EQ(wrap.PixelFormat(), vx8g);
    wrap.SetPixelFormat(vx24RGB);
  }
  // The wrapped bitmap has been destroyed, yet the platform bitmap still shows the 24-bit format
  // it was converted to.
  EXPECT_EQ(own.PixelFormat(), pf24bit);
  EXPECT_EQ(own.Width(), 5);
}

TEST(BitmapConvert, EmptyAndVirtualBitmapsOnlyChangeTheFormat) {
  TVXBitmap e;
  // With no pixels to convert, only the format changes and the image stays empty.
  e.SetPixelFormat(vxCMYK);
  EXPECT_EQ(e.PixelFormat(), vxCMYK);
  EXPECT_TRUE(e.IsEmpty());
  TVXBitmap v;
  v.SetIsVirtual(true);
  ASSERT_TRUE(v.Allocate(4, 3, vx24RGB));
  v.SetPixelFormat(vx8g);
  EXPECT_EQ(v.PixelFormat(), vx8g);
  // For width 4, a row of vx8g is 4 bytes, one per pixel.
  EXPECT_EQ(v.Rowlen(), 4);
}

// ---- converting accessors ----------------------------------------------------------------------

TEST(BitmapConvert, WritingColoursToAPaletteImagePicksTheNearestEntry) {
  TVXBitmap p(2, 1, vx8p);
  p.SetPalette(0, CreateRGB(0, 0, 0));
  p.SetPalette(1, CreateRGB(250, 10, 10));
  p.SetPalette(2, CreateRGB(10, 10, 250));
  p.SetPalette(3, CreateRGB(255, 0, 0));  // outside the entries in use
  // Only entries 0..2 are in use, so the exact match at entry 3 is ignored and red maps to entry
  // 1.
  p.SetPaletteUsed(3);
  p.SetPixels(0, 0, CreateRGB(255, 0, 0));
  // Of the entries in use, (0, 0, 200) is nearest to entry 2, (10, 10, 250).
  p.SetPixels(1, 0, CreateRGB(0, 0, 200));
  EXPECT_EQ(p.Pixels_vx8(0, 0), 1);
  EXPECT_EQ(p.Pixels_vx8(1, 0), 2);
  // Reading back gives the chosen palette colour, not the colour that was written.
  EXPECT_EQ(p.Pixels(0, 0), CreateRGB(250, 10, 10));
}

}  // namespace
