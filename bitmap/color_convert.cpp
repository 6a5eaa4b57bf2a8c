#include "bitmap/color_convert.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/math.h"
#include "bitmap/cms.h"
#include "settings/global_settings.h"

namespace vx {

uint8_t VXGreyOf(TRGB c) {
  const TVXVantrixGlobalSettings& s = VXGlobalSettings();
  int v = (c.r * s.RedToGrayCoef() + c.g * s.GreenToGrayCoef() + c.b * s.BlueToGrayCoef()) / 100;
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// ---- CMYK -------------------------------------------------------------------------------------

TCMYK VXRGB2CMYKPlain(TRGB c) {
  int k = std::max({c.r, c.g, c.b});
  if (k == 0) return TCMYK{255, 255, 255, 0};
  return TCMYK{uint8_t(c.r * 255 / k), uint8_t(c.g * 255 / k), uint8_t(c.b * 255 / k), uint8_t(k)};
}

TRGB VXCMYK2RGBPlain(TCMYK c) {
  return CreateRGB(uint8_t(c.c * c.k / 255), uint8_t(c.m * c.k / 255), uint8_t(c.y * c.k / 255));
}

void VXRGB2CMYKRow(const TRGB* Src, TCMYK* Dst, size_t Count) {
  if (VXCMSRGBToCMYK(Src, Dst, Count)) return;
  for (size_t i = 0; i < Count; ++i) Dst[i] = VXRGB2CMYKPlain(Src[i]);
}

void VXCMYK2RGBRow(const TCMYK* Src, TRGB* Dst, size_t Count) {
  if (VXCMSCMYKToRGB(Src, Dst, Count)) return;
  for (size_t i = 0; i < Count; ++i) Dst[i] = VXCMYK2RGBPlain(Src[i]);
}

TCMYK VXRGB2CMYK(TRGB c) {
  TCMYK r;
  VXRGB2CMYKRow(&c, &r, 1);
  return r;
}

TRGB VXCMYK2RGB(TCMYK c) {
  TRGB r;
  VXCMYK2RGBRow(&c, &r, 1);
  return r;
}

// ---- CIE L*a*b* -------------------------------------------------------------------------------

namespace {
double Linear(double c) { return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92; }
// The linearised value of every byte, computed once.
const std::array<double, 256>& LinearTable() {
  static const std::array<double, 256> t = [] {
    std::array<double, 256> a{};
    for (int i = 0; i < 256; ++i) a[static_cast<size_t>(i)] = Linear(i / 255.0);
    return a;
  }();
  return t;
}
double LabF(double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; }
double LabFInv(double f) {
  double f3 = f * f * f;
  return f3 > 0.008856 ? f3 : (f - 0.13793103448) / 7.787;
}
uint8_t Gamma(double c) {
  c = c > 0.0031308 ? 1.055 * std::pow(c, 1 / 2.4) - 0.055 : 12.92 * c;
  return static_cast<uint8_t>(std::clamp<int64_t>(Round(c * 255), 0, 255));
}
}  // namespace

TCIELab VXRGB2CIELab(TRGB c) {
  const std::array<double, 256>& lin = LinearTable();
  double R = lin[c.r], G = lin[c.g], B = lin[c.b];
  double X = (0.412453 * R + 0.35758 * G + 0.180423 * B) / 0.95047;
  double Y = 0.212671 * R + 0.71516 * G + 0.072169 * B;
  double Z = (0.019334 * R + 0.119193 * G + 0.950227 * B) / 1.088883;
  double L = Y > 0.008856 ? 116 * LabF(Y) - 16 : 903.3 * Y;
  double a = 500 * (LabF(X) - LabF(Y));
  double b = 200 * (LabF(Y) - LabF(Z));
  return TCIELab{static_cast<uint8_t>(std::clamp<int64_t>(Trunc(L * 2.55), 0, 255)),
                 static_cast<int8_t>(std::clamp<int64_t>(Trunc(a), -128, 127)),
                 static_cast<int8_t>(std::clamp<int64_t>(Trunc(b), -128, 127))};
}

TRGB VXCIELab2RGB(TCIELab c) {
  double L = c.l / 2.55;
  double fy = (L + 16) / 116, fx = fy + c.a / 500.0, fz = fy - c.b / 200.0;
  double X = LabFInv(fx) * 0.95047, Y = LabFInv(fy), Z = LabFInv(fz) * 1.08883;
  double R = 3.2406 * X - 1.5372 * Y - 0.4986 * Z;
  double G = -0.9689 * X + 1.8758 * Y + 0.0415 * Z;
  double B = 0.0557 * X - 0.204 * Y + 1.057 * Z;
  return CreateRGB(Gamma(R), Gamma(G), Gamma(B));
}

}  // namespace vx
