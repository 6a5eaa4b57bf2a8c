/*
 * Converts single pixels between 24-bit RGB and grey, CMYK, CIE L*a*b* and full-range YCbCr. The
 * single-pixel CMYK calls go through the row functions, which first ask the colour-management
 * engine and fall back to the plain formulas only when it returns false. RGB to Lab linearises
 * each byte through a table built on first use, weights the result into XYZ scaled by the D65
 * white, and applies the Lab curve. The inverse undoes these steps and returns to bytes through a
 * second table, also built on first use, for the sRGB curve.
 */
#include "bitmap/color_convert.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "base/math.h"
#include "bitmap/cms.h"
#include "settings/global_settings.h"

namespace vx {

uint8_t VXGreyOf(TRGB c) {
  const TVXVantrixGlobalSettings& s = VXGlobalSettings();
  // Weights are percentages, so 21, 71, 8 maps white (255, 255, 255) to 25,500 div 100 = 255; the
  // clamp only matters when the settings' weights sum above 100 or go negative.
  int v = (c.r * s.RedToGrayCoef() + c.g * s.GreenToGrayCoef() + c.b * s.BlueToGrayCoef()) / 100;
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// ---- CMYK -------------------------------------------------------------------------------------

TCMYK VXRGB2CMYKPlain(TRGB c) {
  int k = std::max({c.r, c.g, c.b});
  // Black has K = 0 and would divide by zero below; it becomes all three inks 255 (none) with K 0.
  if (k == 0) return TCMYK{255, 255, 255, 0};
  // Example (100, 50, 0): K = 100, C = 255, M = 127, Y = 0; the plain inverse gives back (100, 49,
  // 0), because both divisions truncate.
  return TCMYK{uint8_t(c.r * 255 / k), uint8_t(c.g * 255 / k), uint8_t(c.b * 255 / k), uint8_t(k)};
}

TRGB VXCMYK2RGBPlain(TCMYK c) {
  return CreateRGB(uint8_t(c.c * c.k / 255), uint8_t(c.m * c.k / 255), uint8_t(c.y * c.k / 255));
}

void VXRGB2CMYKRow(const TRGB* Src, TCMYK* Dst, size_t Count) {
  // A true result means the engine filled the whole row; otherwise every pixel takes the plain
  // formula.
  if (VXCMSRGBToCMYK(Src, Dst, Count)) return;
  for (size_t i = 0; i < Count; ++i) Dst[i] = VXRGB2CMYKPlain(Src[i]);
}

void VXCMYK2RGBRow(const TCMYK* Src, TRGB* Dst, size_t Count) {
  if (VXCMSCMYKToRGB(Src, Dst, Count)) return;
  for (size_t i = 0; i < Count; ++i) Dst[i] = VXCMYK2RGBPlain(Src[i]);
}

TCMYK VXRGB2CMYK(TRGB c) {
  TCMYK r;
  // A single pixel goes through the row path so that it gets the same colour-managed or plain
  // result as a whole row would.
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
  // A function-local static is built on the first call, and C++ makes that initialisation
  // thread-safe.
  static const std::array<double, 256> t = [] {
    std::array<double, 256> a{};
    for (int i = 0; i < 256; ++i) a[static_cast<size_t>(i)] = Linear(i / 255.0);
    return a;
  }();
  return t;
}
// Cube root above the 0.008856 knee and the linear segment 7.787 t + 16/116 below it; LabFInv
// undoes both pieces.
double LabF(double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; }
double LabFInv(double f) {
  double f3 = f * f * f;
  return f3 > 0.008856 ? f3 : (f - 0.13793103448) / 7.787;
}
// The sRGB transfer curve, as a byte Round(curve(c) x 255) clamped to 0..255, through a table:
// Step[k] is the linear value from which the byte is at least k + 1 (the inverse curve at
// (k + 0.5) / 255), and Start[i] the byte at i / kBins. Within one bin the byte rises by at most
// a step or two, so the lookup ends after a couple of comparisons.
constexpr int kBins = 4096;
struct TCurveTable {
  std::array<double, 256> Step{};
  std::array<uint8_t, kBins + 1> Start{};
  TCurveTable() {
    for (int k = 0; k < 255; ++k) {
      const double y = (k + 0.5) / 255;
      Step[static_cast<size_t>(k)] = y <= 0.04045 ? y / 12.92 : std::pow((y + 0.055) / 1.055, 2.4);
    }
    // The infinite last step stops the while loops here and in Gamma at k = 255 without a bound
    // check.
    Step[255] = std::numeric_limits<double>::infinity();
    size_t k = 0;
    for (int i = 0; i <= kBins; ++i) {
      const double v = static_cast<double>(i) / kBins;
      while (v >= Step[k]) ++k;
      Start[static_cast<size_t>(i)] = static_cast<uint8_t>(k);
    }
  }
};
uint8_t Gamma(double c) {
  static const TCurveTable t;
  if (!(c > 0.0)) return 0;  // also NaN
  if (c >= 1.0) return 255;
  // c is now strictly inside 0 .. 1, so the index is 0 .. 4095; Start holds the byte at the bin's
  // lower edge and c is at or above that edge, so k only has to rise.
  size_t k = t.Start[static_cast<size_t>(c * kBins)];
  while (c >= t.Step[k]) ++k;
  return static_cast<uint8_t>(k);
}
}  // namespace

TCIELab VXRGB2CIELab(TRGB c) {
  const std::array<double, 256>& lin = LinearTable();
  double R = lin[c.r], G = lin[c.g], B = lin[c.b];
  // X and Z are divided by the D65 white, so linear white (1, 1, 1) lands near X = Y = Z = 1.
  double X = (0.412453 * R + 0.35758 * G + 0.180423 * B) / 0.95047;
  double Y = 0.212671 * R + 0.71516 * G + 0.072169 * B;
  double Z = (0.019334 * R + 0.119193 * G + 0.950227 * B) / 1.088883;
  double L = Y > 0.008856 ? 116 * LabF(Y) - 16 : 903.3 * Y;
  double a = 500 * (LabF(X) - LabF(Y));
  double b = 200 * (LabF(Y) - LabF(Z));
  // Multiplying by 2.55 spreads L* 0 .. 100 over the byte; each value is truncated toward zero
  // before the clamp, so an a* or b* out of range saturates at -128 or 127.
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
  // Gamma also takes components that fall outside the gamut: negative or NaN become 0, and 1 or
  // above become 255.
  return CreateRGB(Gamma(R), Gamma(G), Gamma(B));
}

// ---- YCbCr ------------------------------------------------------------------------------------

TRGB VXYCbCr2RGB(uint8_t Y, uint8_t Cb, uint8_t Cr) {
  // The lambda truncates toward zero, then clamps. Example: Y = 200, Cr = 255 gives R = 200 +
  // 1.402 x 127 = 378.05, which is clamped to 255.
  const auto byte = [](double v) { return static_cast<uint8_t>(std::clamp<int64_t>(Trunc(v), 0, 255)); };
  const int cb = Cb - 128, cr = Cr - 128;
  return CreateRGB(byte(Y + 1.402 * cr), byte(Y - 0.34414 * cb - 0.71414 * cr), byte(Y + 1.772 * cb));
}

}  // namespace vx
