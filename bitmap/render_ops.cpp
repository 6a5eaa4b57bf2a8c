#include "bitmap/render_ops.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "base/math.h"
#include "bitmap/color_convert.h"

namespace vx {

namespace {

inline int Clamp255(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, 255)); }

// 64 - 64 cos(pi i / 255), rounded: the curve of vxlInterpolation.
const std::array<int, 256>& InterpolationTable() {
  static const std::array<int, 256> t = [] {
    std::array<int, 256> r{};
    for (int i = 0; i < 256; ++i) r[static_cast<size_t>(i)] = static_cast<int>(Round(64.0 - 64.0 * std::cos(std::numbers::pi * i / 255.0)));
    return r;
  }();
  return t;
}

// One channel of the operations that treat red, green and blue alike.
int Channel(TVXRenderOperation op, int s, int d) {
  switch (op) {
    case vxlAdd: return std::min(d + s, 255);
    case vxlSub: return std::abs(d - s);
    case vxlDiv: return std::min(d / std::max(s, 1), 255);
    case vxlMul: return (s * d) >> 8;
    case vxlOR: return d | s;
    case vxlAND: return d & s;
    case vxlXOR: return d ^ s;
    case vxlMAX: return std::max(d, s);
    case vxlMIN: return std::min(d, s);
    case vxlAverage: return (d + s) >> 1;
    case vxlScreen: return Clamp255(Trunc(255.0 - (255.0 - d) * (255.0 - s) / 255.0));
    case vxlNegation: return 255 - std::abs(255 - s - d);
    case vxlExclusion: return Clamp255(s + d - ((s * d) >> 7));
    case vxlOverlay: return d < 128 ? (s * d) >> 7 : Clamp255(255 - (((255 - s) * (255 - d)) >> 7));
    case vxlHardLight: return s < 128 ? Clamp255((s * d) >> 7) : Clamp255(255 - (((255 - s) * (255 - d)) >> 7));
    case vxlSoftLight: {
      const double a = d / 255.0, b = s / 255.0;
      const double v = b < 0.5 ? 2 * a * b + a * a * (1 - 2 * b) : std::sqrt(a) * (2 * b - 1) + 2 * a * (1 - b);
      return Clamp255(Trunc(255.0 * v));
    }
    case vxlXFader: {
      const int m = (s * d) >> 8, c = 255 - (((255 - s) * (255 - d)) >> 8);
      return Clamp255(m + (((c - m) * d) >> 8));
    }
    case vxlColorEdge: return s == 255 ? 255 : std::min(255, (d * 256) / (255 - s));
    case vxlColorBurn: return s == 0 ? 0 : std::max(0, 255 - ((255 - d) * 256) / s);
    case vxlInverseColorDodge: return d == 255 ? 255 : std::min(255, (s * 256) / (255 - d));
    case vxlInverseColorBurn: return d == 0 ? 0 : std::max(0, 255 - ((255 - s) * 256) / d);
    case vxlSoftDodge:
      if (s + d < 256) return s == 255 ? 255 : std::min(255, (d * 128) / (255 - s));
      return std::max(0, 255 - ((255 - s) * 128) / d);
    case vxlSoftBurn:
      if (s + d < 256) return d == 255 ? 255 : std::min(255, (s * 128) / (255 - d));
      return std::max(0, 255 - ((255 - d) * 128) / s);
    case vxlReflect: return s == 255 ? 255 : std::min(255, (d * d) / (255 - s));
    case vxlGlow: return d == 255 ? 255 : std::min(255, (s * s) / (255 - d));
    case vxlFreeze: return s == 0 ? 0 : std::max(0, 255 - ((255 - d) * (255 - d)) / s);
    case vxlEat: return d == 0 ? 0 : std::max(0, 255 - ((255 - s) * (255 - s)) / d);
    case vxlSubtractive: return Clamp255(d + s - 256);
    case vxlInterpolation: {
      const auto& t = InterpolationTable();
      return std::min(255, t[static_cast<size_t>(s)] + t[static_cast<size_t>(d)]);
    }
    case vxlStamp: return Clamp255(d + 2 * s - 256);
    default: return s;
  }
}

struct HSL {
  double h, s, l;
};

HSL ToHSL(TRGB c) {
  const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  HSL o{0, 0, (mx + mn) / 2};
  if (mx == mn) return o;
  const double dl = mx - mn;
  o.s = o.l < 0.5 ? dl / (mx + mn) : dl / (2 - mx - mn);
  if (r == mx) o.h = (g - b) / dl;
  else if (g == mx) o.h = (b - r) / dl + 2;
  else o.h = (r - g) / dl + 4;
  o.h /= 6;
  if (o.h < 0) o.h += 1;
  return o;
}

double Hue(double p, double q, double t) {
  t -= std::floor(t);
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

TRGB FromHSL(const HSL& c) {
  double r, g, b;
  if (c.s == 0) {
    r = g = b = c.l;
  } else {
    const double q = c.l <= 0.5 ? c.l * (1 + c.s) : c.l + c.s - c.l * c.s;
    const double p = 2 * c.l - q;
    r = Hue(p, q, c.h + 1.0 / 3);
    g = Hue(p, q, c.h);
    b = Hue(p, q, c.h - 1.0 / 3);
  }
  return CreateRGB(static_cast<uint8_t>(Clamp255(Round(255 * r))), static_cast<uint8_t>(Clamp255(Round(255 * g))),
                   static_cast<uint8_t>(Clamp255(Round(255 * b))));
}

uint8_t Byte(int64_t v) { return static_cast<uint8_t>(Clamp255(v)); }

}  // namespace

TRGB VXRenderOperationPixel(TVXRenderOperation Op, TRGB s, TRGB d, int DestRow) {
  switch (Op) {
    case vxlNormal:
    case vxlStereoColor:
      return s;
    case vxlRed: return TRGB{d.b, d.g, s.r};
    case vxlGreen: return TRGB{d.b, s.g, d.r};
    case vxlBlue: return TRGB{s.b, d.g, d.r};
    case vxlHue: {
      HSL a = ToHSL(d);
      a.h = ToHSL(s).h;
      return FromHSL(a);
    }
    case vxlSaturation: {
      HSL a = ToHSL(d);
      a.s = ToHSL(s).s;
      return FromHSL(a);
    }
    case vxlColor: {
      HSL a = ToHSL(s);
      a.l = ToHSL(d).l;
      return FromHSL(a);
    }
    case vxlLuminosity: {
      HSL a = ToHSL(d);
      a.l = ToHSL(s).l;
      return FromHSL(a);
    }
    case vxlStereoBW: {
      const uint8_t gs = VXGreyOf(s);
      return CreateRGB(VXGreyOf(d), gs, gs);
    }
    case vxlStereoColorDubois: {
      const double Rd = d.r, Gd = d.g, Bd = d.b, Rs = s.r, Gs = s.g, Bs = s.b;
      const double R = 0.4561 * Rd + 0.500484 * Gd + 0.176381 * Bd - 0.0434706 * Rs - 0.0879388 * Gs - 0.00155529 * Bs;
      const double G = -0.0400822 * Rd - 0.0378246 * Gd - 0.0157589 * Bd + 0.378476 * Rs + 0.73364 * Gs - 0.0184503 * Bs;
      const double B = -0.0152161 * Rd - 0.0205971 * Gd - 0.00546856 * Bd - 0.0721527 * Rs - 0.112961 * Gs + 1.2264 * Bs;
      return CreateRGB(Byte(Round(R)), Byte(Round(G)), Byte(Round(B)));
    }
    case vxlStereoEven: return (DestRow & 1) == 0 ? s : d;
    case vxlStereoOdd: return (DestRow & 1) != 0 ? s : d;
    case vxlLuminosity2: {
      const double Y = static_cast<double>(Byte(Trunc(0.299 * s.r + 0.587 * s.g + 0.114 * s.b)));
      const double Cb = Byte(Trunc(-0.16874 * d.r - 0.33126 * d.g + 0.5 * d.b + 128));
      const double Cr = Byte(Trunc(0.5 * d.r - 0.41869 * d.g - 0.08131 * d.b + 128));
      return CreateRGB(Byte(Trunc(Y + 1.402 * (Cr - 128))), Byte(Trunc(Y - 0.34414 * (Cb - 128) - 0.71414 * (Cr - 128))),
                       Byte(Trunc(Y + 1.772 * (Cb - 128))));
    }
    default:
      return TRGB{static_cast<uint8_t>(Channel(Op, s.b, d.b)), static_cast<uint8_t>(Channel(Op, s.g, d.g)),
                  static_cast<uint8_t>(Channel(Op, s.r, d.r))};
  }
}

}  // namespace vx
