#pragma once
// An independent reference for anything that covers pixels with a disc: the exact area a disc
// leaves in one pixel, found by numerical integration rather than by the code under test.
#include <algorithm>
#include <cmath>

namespace vx::test {

// Area of the disc (cx, cy, r) inside the pixel [x, x+1) x [y, y+1), integrated numerically over x
// (in `steps` slices) from the exact vertical overlap.
inline double DiscPixelArea(double cx, double cy, double r, int x, int y, int steps = 2000) {
  double s = 0;
  for (int i = 0; i < steps; ++i) {
    const double px = x + (i + 0.5) / steps - cx;
    if (std::fabs(px) >= r) continue;
    const double h = std::sqrt(r * r - px * px);
    s += std::max(0.0, std::min<double>(y + 1, cy + h) - std::max<double>(y, cy - h));
  }
  return s / steps;
}

}  // namespace vx::test
