#pragma once
// The rounding words used by the formulas throughout the library:
//   Round - to nearest, ties to even;  Trunc - toward zero;  integer div truncates (C++ '/').
#include <cmath>
#include <cstdint>

namespace vx {

inline int64_t Round(double v) { return static_cast<int64_t>(std::nearbyint(v)); }  // FE_TONEAREST: ties to even
inline int64_t Trunc(double v) { return static_cast<int64_t>(std::trunc(v)); }

}  // namespace vx
