#pragma once
// Resolution fields of file headers as dots per inch. Results are bounded to +-1,000,000 so that a
// hostile field cannot overflow the parameters record's 32-bit DPI.
#include <cstdint>

#include "base/math.h"
#include "settings/global_settings.h"

namespace vx {

inline int32_t VXClampDpi(double Dpi) {
  if (Dpi > 1e6) return 1000000;
  if (Dpi < -1e6) return -1000000;
  return static_cast<int32_t>(Dpi);
}
// Pixels per metre: Round(ppm / 100 x 2.54).
inline int32_t VXDpiFromPerMetre(double PixelsPerMetre) { return VXClampDpi(Round(PixelsPerMetre / 100.0 * 2.54)); }
// Pixels per centimetre: Round(ppcm x 2.54).
inline int32_t VXDpiFromPerCentimetre(double PixelsPerCm) { return VXClampDpi(Round(PixelsPerCm * 2.54)); }

// DPI of a pixels-per-metre field, where a result of 0 (no resolution stored) takes the global
// default of its axis (X: DefaultDPIX, else DefaultDPIY).
inline int32_t VXDpiFromPerMetreOrDefault(double PixelsPerMetre, bool X) {
  const int32_t dpi = VXDpiFromPerMetre(PixelsPerMetre);
  if (dpi != 0) return dpi;
  return X ? VXGlobalSettings().DefaultDPIX() : VXGlobalSettings().DefaultDPIY();
}

}  // namespace vx
