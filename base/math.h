#pragma once
// The rounding words used by the formulas throughout the library:
//   Round - to nearest, ties to even;  Trunc - toward zero;  integer div truncates (C++ '/').
#include <cmath>
#include <cstdint>

namespace vx {

inline int64_t Round(double v) { return static_cast<int64_t>(std::nearbyint(v)); }  // FE_TONEAREST: ties to even
inline int64_t Trunc(double v) { return static_cast<int64_t>(std::trunc(v)); }

// Multiply-divide: a 64-bit product divided by n > 0, the quotient rounded to nearest (halves
// away from zero).
inline int64_t MulDiv(int64_t a, int64_t b, int64_t n) {
  const int64_t p = a * b;
  const int64_t q = ((p < 0 ? -p : p) * 2 + n) / (2 * n);
  return p < 0 ? -q : q;
}

}  // namespace vx
