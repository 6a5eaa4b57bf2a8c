#include "platform/raster.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/math.h"

namespace vx {

namespace {

constexpr double kPi = std::numbers::pi;
// Largest distance between a flattened arc and the true curve, in pixels.
constexpr double kTolerance = 0.002;
// Coordinates are kept inside this range so that every pixel index fits an int.
constexpr double kLimit = 1 << 29;

// Cosine and sine of an angle in degrees, exact at the multiples of 90 degrees so that a quarter
// turn maps a shape onto its transposed copy without rounding noise.
void Turn(double degrees, double& c, double& s) {
  double a = std::fmod(degrees, 360.0);
  if (a < 0) a += 360.0;
  if (a == 0) { c = 1; s = 0; }
  else if (a == 90) { c = 0; s = 1; }
  else if (a == 180) { c = -1; s = 0; }
  else if (a == 270) { c = 0; s = -1; }
  else {
    c = std::cos(a * kPi / 180.0);
    s = std::sin(a * kPi / 180.0);
  }
}

// Segments for a full turn of an arc of radius r within the tolerance, a multiple of 4 so that
// the polygon keeps the symmetries of the ellipse.
int ArcSegments(double r) {
  if (r <= kTolerance) return 8;
  const double step = 2.0 * std::acos(std::max(-1.0, 1.0 - kTolerance / r));
  const double n = std::ceil(2.0 * kPi / std::max(step, 1e-9));
  const int segs = static_cast<int>(std::clamp(n, 8.0, 65536.0));
  return (segs + 3) / 4 * 4;
}

// Area of the part of [0, u] under the ramp clamp(v, 0, 1): the primitive that spreads a
// sloped edge's coverage over the columns it crosses.
inline double Ramp(double u) {
  if (u <= 0) return 0;
  if (u >= 1) return u - 0.5;
  return 0.5 * u * u;
}

inline uint8_t CoverageByte(double s) {
  const double a = std::min(1.0, std::fabs(s));
  return static_cast<uint8_t>(Round(a * 255.0));
}

}  // namespace

// ---- shape to polygon -------------------------------------------------------------------------

TVXShapeRaster::TVXShapeRaster(const TVXShapeGeometry& g, bool AntiAlias) : fAntiAlias(AntiAlias) {
  const bool finite = std::isfinite(g.CenterX) && std::isfinite(g.CenterY) && std::isfinite(g.Width) &&
                      std::isfinite(g.Height) && std::isfinite(g.Angle) && std::isfinite(g.CornerRadiusX) &&
                      std::isfinite(g.CornerRadiusY);
  if (!finite || !(g.Width > 0) || !(g.Height > 0)) return;
  const double hw = std::min(g.Width, kLimit) / 2, hh = std::min(g.Height, kLimit) / 2;
  double c, s;
  Turn(g.Angle, c, s);
  std::vector<double> xy;  // local points, turned and moved below
  double overshoot = 0;
  auto add = [&](double x, double y) {
    xy.push_back(x);
    xy.push_back(y);
  };
  switch (g.Kind) {
    case vxrsRectangle:
      add(-hw, -hh); add(hw, -hh); add(hw, hh); add(-hw, hh);
      break;
    case vxrsEllipse: {
      const int n = ArcSegments(std::max(hw, hh));
      // The polygon is scaled to the ellipse's area, which halves the largest error and makes the
      // summed coverage match pi a b.
      const double k = std::sqrt(2.0 * kPi / (n * std::sin(2.0 * kPi / n)));
      overshoot = (k - 1) * std::max(hw, hh);
      for (int i = 0; i < n; ++i) {
        const double t = 2.0 * kPi * i / n;
        add(k * hw * std::cos(t), k * hh * std::sin(t));
      }
      break;
    }
    case vxrsRoundRect: {
      const double rx = std::clamp(g.CornerRadiusX, 0.0, hw), ry = std::clamp(g.CornerRadiusY, 0.0, hh);
      if (rx <= 0 || ry <= 0) {
        add(-hw, -hh); add(hw, -hh); add(hw, hh); add(-hw, hh);
        break;
      }
      const int q = ArcSegments(std::max(rx, ry)) / 4;
      // Corners clockwise on the screen from the top right; each arc runs a quarter turn.
      const double cx[4] = {hw - rx, hw - rx, -hw + rx, -hw + rx};
      const double cy[4] = {-hh + ry, hh - ry, hh - ry, -hh + ry};
      for (int corner = 0; corner < 4; ++corner) {
        const double start = -kPi / 2 + corner * kPi / 2;
        for (int i = 0; i <= q; ++i) {
          const double t = start + (kPi / 2) * i / q;
          add(cx[corner] + rx * std::cos(t), cy[corner] + ry * std::sin(t));
        }
      }
      break;
    }
  }
  for (size_t i = 0; i < xy.size(); i += 2) {
    const double x = xy[i], y = xy[i + 1];
    xy[i] = std::clamp(g.CenterX + x * c + y * s, -kLimit, kLimit);
    xy[i + 1] = std::clamp(g.CenterY - x * s + y * c, -kLimit, kLimit);
  }
  AddPolygon(xy, overshoot > 0 ? overshoot + 1e-7 : 0);
}

void TVXShapeRaster::AddPolygon(const std::vector<double>& xy, double e) {
  const size_t n = xy.size() / 2;
  if (n < 3) return;
  double minx = xy[0], maxx = xy[0], miny = xy[1], maxy = xy[1];
  for (size_t i = 0; i < n; ++i) {
    const double x0 = xy[2 * i], y0 = xy[2 * i + 1];
    const double x1 = xy[2 * ((i + 1) % n)], y1 = xy[2 * ((i + 1) % n) + 1];
    minx = std::min(minx, x0); maxx = std::max(maxx, x0);
    miny = std::min(miny, y0); maxy = std::max(maxy, y0);
    if (y0 == y1) continue;  // horizontal edges add no area
    Edge e;
    if (y0 < y1) e = Edge{x0, y0, x1, y1, 0, 1};
    else e = Edge{x1, y1, x0, y0, 0, -1};
    e.dxdy = (e.x1 - e.x0) / (e.y1 - e.y0);
    fEdges.push_back(e);
  }
  std::sort(fEdges.begin(), fEdges.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  // The flattened ellipse pokes out of the true one by e at most: a pixel it reaches only by
  // that much stays out (its coverage rounds to 0).
  fBounds = TRect{static_cast<int32_t>(std::floor(minx + e)), static_cast<int32_t>(std::floor(miny + e)),
                  static_cast<int32_t>(std::ceil(maxx - e)), static_cast<int32_t>(std::ceil(maxy - e))};
  if (fEdges.empty() || fBounds.IsEmpty()) {
    fEdges.clear();
    fBounds = TRect{};
  }
}

// ---- scanning ---------------------------------------------------------------------------------

// Adds the area changes that the part of edge e inside row y makes to the columns of window w.
// C(i), the signed area the edge's part covers to the right of it within the pixels up to
// column i, rises from 0 left of the edge to d right of it; column i's change is C(i) - C(i - 1).
// Columns left of the window only add to the coverage carried into it, those right of it are
// dropped.
void TVXShapeRaster::RowCells(const Edge& e, int y, const TRect& w, double& carry) const {
  const double ya = std::max<double>(y, e.y0), yb = std::min<double>(y + 1.0, e.y1);
  if (yb <= ya) return;
  const double xa = e.x0 + (ya - e.y0) * e.dxdy, xb = e.x0 + (yb - e.y0) * e.dxdy;
  const double d = (yb - ya) * e.dir;
  const double lo = std::min(xa, xb), hi = std::max(xa, xb);
  const double flo = std::floor(lo);
  const auto i0 = static_cast<int64_t>(flo);
  auto put = [&](int64_t i, double v) {
    if (i < w.Left) carry += v;
    else if (i < w.Right) fCells.push_back(Cell{static_cast<int32_t>(i), v});
  };
  if (hi - lo < 1e-12 || std::floor(hi) == flo) {
    // Within one column: the part right of the edge's mean position.
    const double xm = 0.5 * (lo + hi) - flo;
    put(i0, d * (1.0 - xm));
    put(i0 + 1, d * xm);
    return;
  }
  const auto i1 = static_cast<int64_t>(std::floor(hi));
  const double inv = d / (hi - lo);
  auto C = [&](int64_t i) {
    if (i < i0) return 0.0;
    if (i > i1) return d;
    return inv * (Ramp(static_cast<double>(i + 1) - lo) - Ramp(static_cast<double>(i + 1) - hi));
  };
  int64_t from = i0, to = i1 + 1;
  if (from < w.Left) {
    const int64_t last = std::min<int64_t>(to, w.Left - 1);
    carry += C(last);
    from = last + 1;
  }
  to = std::min<int64_t>(to, w.Right - 1);
  for (int64_t i = from; i <= to; ++i) fCells.push_back(Cell{static_cast<int32_t>(i), C(i) - C(i - 1)});
}

void TVXShapeRaster::Scan(const TRect& Window, const TRowFunc& Row) const {
  const TRect w = IntersectRect(Window, fBounds);
  if (w.IsEmpty() || fEdges.empty()) return;
  std::vector<size_t> active;
  std::vector<TVXCoverageRun> runs;
  std::vector<std::pair<double, int>> crossings;
  size_t next = 0;
  auto emit = [&](int32_t x, int32_t count, uint8_t v) {
    if (count <= 0 || v == 0) return;
    if (!runs.empty() && runs.back().Value == v && runs.back().X + runs.back().Count == x) runs.back().Count += count;
    else runs.push_back(TVXCoverageRun{x, count, v});
  };
  // Edges that start above the window are activated at once.
  for (int y = w.Top; y < w.Bottom; ++y) {
    while (next < fEdges.size() && fEdges[next].y0 < y + 1.0) active.push_back(next++);
    std::erase_if(active, [&](size_t i) { return fEdges[i].y1 <= y; });
    runs.clear();
    if (fAntiAlias) {
      fCells.clear();
      double carry = 0;
      for (size_t i : active) RowCells(fEdges[i], y, w, carry);
      std::sort(fCells.begin(), fCells.end(), [](const Cell& a, const Cell& b) { return a.x < b.x; });
      double sum = carry;
      int32_t x = w.Left;  // first column not yet emitted
      for (size_t k = 0; k < fCells.size();) {
        const int32_t cx = fCells[k].x;
        emit(x, cx - x, CoverageByte(sum));  // the constant stretch before this column
        while (k < fCells.size() && fCells[k].x == cx) sum += fCells[k++].delta;
        emit(cx, 1, CoverageByte(sum));
        x = cx + 1;
      }
      emit(x, w.Right - x, CoverageByte(sum));
    } else {
      const double yc = y + 0.5;
      crossings.clear();
      for (size_t i : active) {
        const Edge& e = fEdges[i];
        if (e.y0 <= yc && yc < e.y1) crossings.emplace_back(e.x0 + (yc - e.y0) * e.dxdy, e.dir);
      }
      std::sort(crossings.begin(), crossings.end());
      int winding = 0;
      double start = 0;
      for (const auto& [cx, dir] : crossings) {
        const int before = winding;
        winding += dir;
        if (before == 0 && winding != 0) start = cx;
        else if (before != 0 && winding == 0) {
          // Pixels whose centre lies in [start, cx).
          const auto a = static_cast<int64_t>(std::ceil(start - 0.5));
          const auto b = static_cast<int64_t>(std::ceil(cx - 0.5));
          const int64_t l = std::max<int64_t>(a, w.Left), r = std::min<int64_t>(b, w.Right);
          if (r > l) emit(static_cast<int32_t>(l), static_cast<int32_t>(r - l), 255);
        }
      }
    }
    if (!runs.empty()) Row(y, runs.data(), runs.size());
  }
}

void TVXShapeRaster::Fill(const TRect& Window, uint8_t* Dest, int64_t Stride) const {
  if (Window.IsEmpty() || !Dest) return;
  const auto width = static_cast<size_t>(Window.Width());
  for (int32_t y = Window.Top; y < Window.Bottom; ++y)
    std::fill_n(Dest + (y - Window.Top) * Stride, width, uint8_t{0});
  Scan(Window, [&](int y, const TVXCoverageRun* runs, size_t n) {
    uint8_t* row = Dest + (y - Window.Top) * Stride;
    for (size_t i = 0; i < n; ++i)
      std::fill_n(row + (runs[i].X - Window.Left), static_cast<size_t>(runs[i].Count), runs[i].Value);
  });
}

void VXRotatedSize(double Width, double Height, double Angle, double& OutWidth, double& OutHeight) {
  double c, s;
  Turn(Angle, c, s);
  OutWidth = std::fabs(Width * c) + std::fabs(Height * s);
  OutHeight = std::fabs(Width * s) + std::fabs(Height * c);
}

// ---- gradient ---------------------------------------------------------------------------------

TVXShapeGradient::TVXShapeGradient(const TVXShapeGeometry& Shape, TVXGDIPlusGradient Direction, TColor From,
                                   TColor To)
    : fDirection(Direction), fCx(Shape.CenterX), fCy(Shape.CenterY) {
  Turn(Shape.Angle, fCos, fSin);
  fInvW = Shape.Width > 0 ? 1.0 / Shape.Width : 0;
  fInvH = Shape.Height > 0 ? 1.0 / Shape.Height : 0;
  fTable.resize(1025 * 3);
  const int f[3] = {GetBValue(From), GetGValue(From), GetRValue(From)};
  const int t[3] = {GetBValue(To), GetGValue(To), GetRValue(To)};
  for (int i = 0; i <= 1024; ++i)
    for (int ch = 0; ch < 3; ++ch)
      fTable[static_cast<size_t>(i) * 3 + ch] =
          static_cast<uint8_t>(std::clamp<int64_t>(Round(f[ch] + (t[ch] - f[ch]) * (i / 1024.0)), 0, 255));
}

double TVXShapeGradient::Position(TVXGDIPlusGradient Direction, double u, double v) {
  u = std::clamp(u, 0.0, 1.0);
  v = std::clamp(v, 0.0, 1.0);
  switch (Direction) {
    case gpgNone: return 1.0;
    case gpgHorizontal: return u;
    case gpgVertical: return v;
    case gpgHorzCenter: return 1.0 - std::fabs(2.0 * u - 1.0);
    case gpgVertCenter: return 1.0 - std::fabs(2.0 * v - 1.0);
    case gpgDiagonal: return 0.5 * (u + v);
    case gpgDiagonal2: return 0.5 * (1.0 - u + v);
    case gpgDiagCenter: return 1.0 - std::fabs(u + v - 1.0);
    case gpgDiagCenter2: return 1.0 - std::fabs(u - v);
  }
  return 1.0;
}

void TVXShapeGradient::Row(int X, int Y, int Count, uint8_t* BGR) const {
  // The pixel centre taken back into the shape's unturned frame.
  const double py = Y + 0.5 - fCy;
  for (int i = 0; i < Count; ++i) {
    const double px = X + i + 0.5 - fCx;
    const double lx = px * fCos - py * fSin, ly = px * fSin + py * fCos;
    double t = Position(fDirection, lx * fInvW + 0.5, ly * fInvH + 0.5);
    if (!(t >= 0.0 && t <= 1.0)) t = 0.0;  // not a number
    const uint8_t* c = &fTable[static_cast<size_t>(Round(t * 1024.0)) * 3];
    BGR[3 * i] = c[0];
    BGR[3 * i + 1] = c[1];
    BGR[3 * i + 2] = c[2];
  }
}

TColor TVXShapeGradient::Pixel(int X, int Y) const {
  uint8_t c[3];
  Row(X, Y, 1, c);
  return RGBColor(c[2], c[1], c[0]);
}

}  // namespace vx
