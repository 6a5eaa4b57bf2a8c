// Render operations (how a source pixel combines with the destination pixel) and the display
// adjustments of a source bitmap.
#include "bitmap/render_ops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "base/math.h"
#include "bitmap/bitmap.h"
#include "bitmap/color_convert.h"

namespace vx {

namespace {

// PerChannel clips every operation's result through this, so operations such as vxlSubtractive may
// return values below 0 or above 255.
constexpr int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
uint8_t ClampByte(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Applies a per-channel function to the three channels of s and d.
template <typename F>
TRGB PerChannel(TRGB s, TRGB d, F f) {
  // The fields are built in TRGB order (blue, green, red), so f sees matching channels of s and d.
  return TRGB{static_cast<uint8_t>(Clamp255(f(s.b, d.b))), static_cast<uint8_t>(Clamp255(f(s.g, d.g))),
              static_cast<uint8_t>(Clamp255(f(s.r, d.r)))};
}

// T[i] = Round(64 - 64 cos(pi i / 255)) of the interpolation operation, built once.
const std::array<int, 256>& InterpolationTable() {
  // Built once, on the first call: T[0] is 0 and T[255] is 128, so two full channels add up to 256
  // and are clipped to 255.
  static const std::array<int, 256> table = [] {
    std::array<int, 256> t{};
    for (int i = 0; i < 256; ++i)
      t[static_cast<size_t>(i)] = static_cast<int>(Round(64 - 64 * std::cos(std::numbers::pi * i / 255.0)));
    return t;
  }();
  return table;
}

// ---- HSL on values divided by 255 ----
struct THSL {
  double h, s, l;
};

// Pure red gives l 0.5, s 1 and h 0; a grey has max equal to min and returns s 0 and h 0 early.
// The hue is kept in [0, 1).
THSL ToHSL(TRGB c) {
  const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  THSL o{0, 0, (mx + mn) / 2};
  if (mx == mn) return o;
  const double d = mx - mn;
  o.s = o.l < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
  if (r == mx)
    o.h = (g - b) / d;
  else if (g == mx)
    o.h = (b - r) / d + 2;
  else
    o.h = (r - g) / d + 4;
  o.h /= 6;
  if (o.h < 0) o.h += 1;
  return o;
}

// t is first wrapped into [0, 1]; then the result rises from p to q, holds at q, and falls back to
// p over the sixths of the hue circle.
double HueValue(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

uint8_t Unit255(double v) { return ClampByte(Round(255 * v)); }

// A zero saturation is a grey at lightness l; otherwise each channel's value is read at a hue
// offset by a third.
TRGB FromHSL(THSL c) {
  if (c.s == 0) {
    const uint8_t v = Unit255(c.l);
    return TRGB{v, v, v};
  }
  const double q = c.l <= 0.5 ? c.l * (1 + c.s) : c.l + c.s - c.l * c.s;
  const double p = 2 * c.l - q;
  return CreateRGB(Unit255(HueValue(p, q, c.h + 1.0 / 3)), Unit255(HueValue(p, q, c.h)),
                   Unit255(HueValue(p, q, c.h - 1.0 / 3)));
}

// ---- full-range YCbCr ----
uint8_t TruncByte(double v) { return ClampByte(Trunc(v)); }

// Takes the luma of s and the chroma of d, each truncated and clamped to a byte before the
// conversion back.
TRGB Luminosity2(TRGB s, TRGB d) {
  const uint8_t y = TruncByte(0.299 * s.r + 0.587 * s.g + 0.114 * s.b);
  const uint8_t cb = TruncByte(-0.16874 * d.r - 0.33126 * d.g + 0.5 * d.b + 128);
  const uint8_t cr = TruncByte(0.5 * d.r - 0.41869 * d.g - 0.08131 * d.b + 128);
  return VXYCbCr2RGB(y, cb, cr);
}

// Red-cyan anaglyph by the least-squares matrices: d is the left view, s the right one.
TRGB Dubois(TRGB s, TRGB d) {
  // Red is mostly drawn from d (the left view), green and blue mostly from s.
  const double r = 0.4561 * d.r + 0.500484 * d.g + 0.176381 * d.b - 0.0434706 * s.r - 0.0879388 * s.g -
                   0.00155529 * s.b;
  const double g = -0.0400822 * d.r - 0.0378246 * d.g - 0.0157589 * d.b + 0.378476 * s.r + 0.73364 * s.g -
                   0.0184503 * s.b;
  const double b = -0.0152161 * d.r - 0.0205971 * d.g - 0.00546856 * d.b - 0.0721527 * s.r - 0.112961 * s.g +
                   1.2264 * s.b;
  return CreateRGB(ClampByte(Round(r)), ClampByte(Round(g)), ClampByte(Round(b)));
}

}  // namespace

// Row is only used by the two interleaving stereo operations.
TRGB VXRenderOp(TVXRenderOperation Op, TRGB s, TRGB d, int Row) {
  switch (Op) {
    case vxlNormal: return s;
    case vxlAdd: return PerChannel(s, d, [](int s, int d) { return std::min(d + s, 255); });
    case vxlSub: return PerChannel(s, d, [](int s, int d) { return std::abs(d - s); });
    // A zero source channel divides as 1, so it gives d clipped to 255.
    case vxlDiv: return PerChannel(s, d, [](int s, int d) { return std::min(d / std::max(s, 1), 255); });
    // Example: s 200 and d 128 give 25600 >> 8 = 100.
    case vxlMul: return PerChannel(s, d, [](int s, int d) { return (s * d) >> 8; });
    case vxlOR: return PerChannel(s, d, [](int s, int d) { return d | s; });
    case vxlAND: return PerChannel(s, d, [](int s, int d) { return d & s; });
    case vxlXOR: return PerChannel(s, d, [](int s, int d) { return d ^ s; });
    case vxlMAX: return PerChannel(s, d, [](int s, int d) { return std::max(d, s); });
    case vxlMIN: return PerChannel(s, d, [](int s, int d) { return std::min(d, s); });
    case vxlAverage: return PerChannel(s, d, [](int s, int d) { return (d + s) >> 1; });
    case vxlScreen:
      return PerChannel(s, d, [](int s, int d) { return static_cast<int>(Trunc(255 - (255 - d) * (255 - s) / 255.0)); });
    case vxlNegation: return PerChannel(s, d, [](int s, int d) { return 255 - std::abs(255 - s - d); });
    // Example: s and d both 255 give 510 - 508 = 2.
    case vxlExclusion: return PerChannel(s, d, [](int s, int d) { return s + d - ((s * d) >> 7); });
    case vxlOverlay:
      // Overlay picks its branch by d and HardLight picks it by s; the formulas are the same
      // otherwise.
      return PerChannel(s, d, [](int s, int d) { return d < 128 ? (s * d) >> 7 : 255 - (((255 - s) * (255 - d)) >> 7); });
    case vxlHardLight:
      return PerChannel(s, d, [](int s, int d) { return s < 128 ? (s * d) >> 7 : 255 - (((255 - s) * (255 - d)) >> 7); });
    case vxlSoftLight:
      return PerChannel(s, d, [](int s, int d) {
        const double a = d / 255.0, b = s / 255.0;
        const double v = b < 0.5 ? 2 * a * b + a * a * (1 - 2 * b) : std::sqrt(a) * (2 * b - 1) + 2 * a * (1 - b);
        return static_cast<int>(Trunc(255 * v));
      });
    case vxlXFader:
      return PerChannel(s, d, [](int s, int d) {
        const int m = (s * d) >> 8, c = 255 - (((255 - s) * (255 - d)) >> 8);
        return m + (((c - m) * d) >> 8);
      });
    case vxlColorEdge:
      return PerChannel(s, d, [](int s, int d) { return s == 255 ? 255 : std::min(255, (d * 256) / (255 - s)); });
    case vxlColorBurn:
      return PerChannel(s, d, [](int s, int d) { return s == 0 ? 0 : std::max(0, 255 - ((255 - d) * 256) / s); });
    case vxlInverseColorDodge:
      return PerChannel(s, d, [](int s, int d) { return d == 255 ? 255 : std::min(255, (s * 256) / (255 - d)); });
    case vxlInverseColorBurn:
      return PerChannel(s, d, [](int s, int d) { return d == 0 ? 0 : std::max(0, 255 - ((255 - s) * 256) / d); });
    case vxlSoftDodge:
      return PerChannel(s, d, [](int s, int d) {
        if (s + d < 256) return s == 255 ? 255 : std::min(255, (d * 128) / (255 - s));
        return std::max(0, 255 - ((255 - s) * 128) / d);
      });
    case vxlSoftBurn:
      return PerChannel(s, d, [](int s, int d) {
        if (s + d < 256) return d == 255 ? 255 : std::min(255, (s * 128) / (255 - d));
        return std::max(0, 255 - ((255 - d) * 128) / s);
      });
    case vxlReflect:
      return PerChannel(s, d, [](int s, int d) { return s == 255 ? 255 : std::min(255, (d * d) / (255 - s)); });
    case vxlGlow:
      return PerChannel(s, d, [](int s, int d) { return d == 255 ? 255 : std::min(255, (s * s) / (255 - d)); });
    case vxlFreeze:
      return PerChannel(s, d, [](int s, int d) { return s == 0 ? 0 : std::max(0, 255 - ((255 - d) * (255 - d)) / s); });
    case vxlEat:
      return PerChannel(s, d, [](int s, int d) { return d == 0 ? 0 : std::max(0, 255 - ((255 - s) * (255 - s)) / d); });
    // Example: 200 + 100 - 256 = 44; a sum below 256 clips to 0.
    case vxlSubtractive: return PerChannel(s, d, [](int s, int d) { return d + s - 256; });
    case vxlInterpolation: {
      const auto& t = InterpolationTable();
      return PerChannel(s, d, [&t](int s, int d) {
        return std::min(255, t[static_cast<size_t>(s)] + t[static_cast<size_t>(d)]);
      });
    }
    case vxlStamp: return PerChannel(s, d, [](int s, int d) { return d + 2 * s - 256; });
    // TRGB lists blue, green, red, so these three cases take one channel from s and keep the other
    // two from d.
    case vxlRed: return TRGB{d.b, d.g, s.r};
    case vxlGreen: return TRGB{d.b, s.g, d.r};
    case vxlBlue: return TRGB{s.b, d.g, d.r};
    case vxlHue: {
      THSL hs = ToHSL(s), hd = ToHSL(d);
      return FromHSL({hs.h, hd.s, hd.l});
    }
    case vxlSaturation: {
      THSL hs = ToHSL(s), hd = ToHSL(d);
      return FromHSL({hd.h, hs.s, hd.l});
    }
    case vxlColor: {
      THSL hs = ToHSL(s), hd = ToHSL(d);
      return FromHSL({hs.h, hs.s, hd.l});
    }
    case vxlLuminosity: {
      THSL hs = ToHSL(s), hd = ToHSL(d);
      return FromHSL({hd.h, hd.s, hs.l});
    }
    case vxlStereoBW: {
      const uint8_t gs = VXGreyOf(s);
      // Blue and green carry the grey of s, and red carries the grey of d.
      return TRGB{gs, gs, VXGreyOf(d)};
    }
    case vxlStereoColor: return s;
    case vxlStereoColorDubois: return Dubois(s, d);
    case vxlStereoEven: return (Row & 1) == 0 ? s : d;
    case vxlStereoOdd: return (Row & 1) != 0 ? s : d;
    case vxlLuminosity2: return Luminosity2(s, d);
  }
  // Reached only for a value that no case handles; s is then returned unchanged.
  return s;
}

// The factor is in 16.16 fixed point: contrast 10 gives 131072 (x2), -25 gives 32768 (x0.5), and
// -100 gives 0.
int64_t VXContrastFactor(int Contrast) {
  if (Contrast < 0) return Trunc((1 - std::sqrt(static_cast<double>(-static_cast<int64_t>(Contrast))) / 10) * 65536);
  return Trunc((Contrast / 10.0 + 1) * 65536);
}

uint8_t TVXGrey16Stretch::operator()(uint16_t v) const {
  // With Lo 1000 and Hi 3000, v 2000 gives 1000 / 2000 x 255, truncated to 127; values outside the
  // range are clamped first.
  const int64_t c = std::min<int64_t>(std::max<int64_t>(v, Lo), Hi);
  return ClampByte(Trunc(static_cast<double>(c - Lo) / Range * 255));
}

uint8_t VXAdjustValue(int v, int Offset, int64_t Factor, bool Stretch, double Black, double White) {
  // 128-bit product: any offset and contrast the fields can hold, without overflow.
  const __int128 p = static_cast<__int128>(static_cast<int64_t>(v) + Offset - 128) * Factor / 65536 + 128;
  int64_t x = p < 0 ? 0 : p > 255 ? 255 : static_cast<int64_t>(p);  // div truncates toward zero
  if (Stretch) {
    const int64_t lo = Trunc(Black), hi = Trunc(White);
    x = std::min(std::max(x, lo), hi);
    // With Black 50 and White 200, x 125 gives 75 / 150 x 255, truncated to 127.
    x = Trunc(static_cast<double>(x - lo) / (White - Black) * 255);
  }
  return ClampByte(x);
}

void TVXDisplayAdjust::Setup(TVXBitmap& Src) {
  const bool offsets = Src.EnableChannelOffset() &&
                       (Src.ChannelOffset(0) != 0 || Src.ChannelOffset(1) != 0 || Src.ChannelOffset(2) != 0);
  const bool stretch = Src.BlackValue() != Src.WhiteValue();
  // 16-bit grey values cannot go through a 256-entry table, so they are stretched by Grey16
  // instead of the tables.
  const bool grey16 = stretch && Src.PixelFormat() == vx16g;
  Grey16 = TVXGrey16Stretch{};
  if (grey16) {
    Grey16.On = true;
    Grey16.Lo = Trunc(Src.BlackValue());
    Grey16.Hi = Trunc(Src.WhiteValue());
    Grey16.Range = Src.WhiteValue() - Src.BlackValue();
  }
  const bool tableStretch = stretch && !grey16;
  // Active stays false when no offset, contrast or table stretch applies; the tables are still
  // filled.
  Active = offsets || Src.Contrast() != 0 || tableStretch;
  const int64_t f = VXContrastFactor(Src.Contrast());
  const int o[3] = {offsets ? Src.ChannelOffset(0) : 0, offsets ? Src.ChannelOffset(1) : 0,
                    offsets ? Src.ChannelOffset(2) : 0};
  // Offsets 0, 1 and 2 feed the R, G and B tables in that order.
  for (int v = 0; v < 256; ++v) {
    R[v] = VXAdjustValue(v, o[0], f, tableStretch, Src.BlackValue(), Src.WhiteValue());
    G[v] = VXAdjustValue(v, o[1], f, tableStretch, Src.BlackValue(), Src.WhiteValue());
    B[v] = VXAdjustValue(v, o[2], f, tableStretch, Src.BlackValue(), Src.WhiteValue());
  }
}

}  // namespace vx
