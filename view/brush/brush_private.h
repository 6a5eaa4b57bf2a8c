#pragma once
// Internals shared by the brush engine's source files.
#include <algorithm>
#include <cstdint>

#include "view/brush/brush_engine.h"

namespace vx {

// The stamp properties a stroke works with, read when it starts.
struct TVXBrushEngine::Settings {
  TVXBrushFill fill = vxbfSolid;
  TVXCursorShape shape = vxcsDefault;
  TRGB color{0, 0, 0}, background{255, 255, 255};
  int step = 0;
  TVXPaintMode mode = vxpmContinuous;
  double sprayDensity = 0;
  int texMin = 0, texMax = 0;
  int feather = 0;       // feathering of the overlay (0 for the smart eraser)
  int smartFeather = 0;  // the smart eraser's soft band
  int64_t W = 0, H = 0;  // target size when the stroke started
  TVXBrushChromaKey key;
  int w = 0, h = 0;      // stamp size
  TRect window;          // where the overlay keeps pixels
};

// A coordinate held within the int range.
inline int32_t Sat(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// num / den rounded to nearest, ties to even (num >= 0, den > 0).
inline int64_t RoundDivEven(int64_t num, int64_t den) {
  int64_t q = num / den;
  const int64_t r2 = 2 * (num - q * den);
  if (r2 > den || (r2 == den && (q & 1))) ++q;
  return q;
}

}  // namespace vx
