// Coverage rasteriser: areas against the analytic ones, exact edge coverage, symmetry, quarter
// turns, clipping windows, smoothing off, degenerate and very large shapes, and gradients.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "platform/raster.h"
#include "tests/disc_area.h"

using namespace vx;

namespace {

constexpr double kPi = std::numbers::pi;

// Geometry centred at (cx, cy), with the angle in degrees as the quarter-turn cases use, and one
// corner radius for both axes.
TVXShapeGeometry Shape(TVXRasterShapeKind kind, double cx, double cy, double w, double h, double angle = 0,
                       double corner = 0) {
  TVXShapeGeometry g;
  g.Kind = kind;
  g.CenterX = cx;
  g.CenterY = cy;
  g.Width = w;
  g.Height = h;
  g.Angle = angle;
  g.CornerRadiusX = g.CornerRadiusY = corner;
  return g;
}

// Coverage of a whole window as a dense buffer.
std::vector<uint8_t> Cover(const TVXShapeGeometry& g, const TRect& win, bool aa = true) {
  // Prefilled with 77 so any byte Fill fails to write stands out; the stride is the window width.
  std::vector<uint8_t> buf(static_cast<size_t>(win.Width()) * static_cast<size_t>(win.Height()), 77);
  TVXShapeRaster(g, aa).Fill(win, buf.data(), win.Width());
  return buf;
}

// Sum of coverage / 255 over the shape, taken from the runs (no buffer).
double Area(const TVXShapeGeometry& g) {
  TVXShapeRaster r(g);
  double sum = 0;
  // Each run covers Count pixels of one coverage value, so the area adds up without a buffer; the
  // scan window is the shape's own bounds.
  r.Scan(r.Bounds(), [&](int, const TVXCoverageRun* runs, size_t n) {
    for (size_t i = 0; i < n; ++i) sum += runs[i].Count * (runs[i].Value / 255.0);
  });
  return sum;
}

}  // namespace

TEST(PlatformRaster, CoveredAreaMatchesTheShape) {
  struct Case {
    const char* name;
    TVXShapeGeometry g;
    double area;
  };
  const double rr = 50.0 / 3;  // corner radius of a 50 x 80 rounded rectangle
  // The rounded rectangle loses, at each of its four corners, a square of side rr less its quarter
  // circle: 4 rr² - π rr² = (4 - π) rr²; the turned 40 x 12 rectangle keeps its area of 480.
  const Case cases[] = {
      {"disc 50", Shape(vxrsEllipse, 25, 25, 50, 50), kPi * 25 * 25},
      {"ellipse 51x37 off-grid", Shape(vxrsEllipse, 30.3, 20.7, 51, 37), kPi * 25.5 * 18.5},
      {"ellipse turned 33", Shape(vxrsEllipse, 40, 40, 61, 23, 33), kPi * 30.5 * 11.5},
      {"disc 3", Shape(vxrsEllipse, 1.5, 1.5, 3, 3), kPi * 1.5 * 1.5},
      {"disc 1", Shape(vxrsEllipse, 0.5, 0.5, 1, 1), kPi * 0.25},
      {"tiny disc in one pixel", Shape(vxrsEllipse, 3.5, 3.5, 0.5, 0.5), kPi * 0.0625},
      {"rectangle on the grid", Shape(vxrsRectangle, 10, 5, 20, 10), 200},
      {"rectangle off the grid", Shape(vxrsRectangle, 10.37, 5.81, 7.3, 2.9), 7.3 * 2.9},
      {"rectangle turned 30", Shape(vxrsRectangle, 30, 30, 40, 12, 30), 480},
      {"rounded rectangle", Shape(vxrsRoundRect, 30, 45, 50, 80, 0, rr), 50 * 80 - (4 - kPi) * rr * rr},
      {"rounded rectangle turned -70", Shape(vxrsRoundRect, 60, 60, 50, 80, -70, rr), 50 * 80 - (4 - kPi) * rr * rr},
  };
  // For the 50-wide disc, area about 1963.5, the tolerance is 0.05 + 0.39, about 0.44.
  for (const Case& c : cases) {
    // Byte rounding of the edge pixels and the flattening stay far below a pixel.
    EXPECT_NEAR(Area(c.g), c.area, 0.05 + 2e-4 * c.area) << c.name;
  }
}

TEST(PlatformRaster, DiscEdgeCoverageIsTheAreaInsideEachPixel) {
  const double cx = 20.3, cy = 19.6, r = 15.25;
  const TRect win{0, 0, 40, 40};
  // Centre and radius lie off the grid, so the outline crosses pixels at varied positions.
  const auto cov = Cover(Shape(vxrsEllipse, cx, cy, 2 * r, 2 * r), win);
  int inside = 0, edge = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const int got = cov[static_cast<size_t>(y * 40 + x)];
      const double a = test::DiscPixelArea(cx, cy, r, x, y, 4000);
      // Each byte must be within 1 of the exact covered fraction times 255; pixels fully inside or
      // outside must be exactly 255 or 0.
      EXPECT_NEAR(got, a * 255, 1.0) << x << "," << y;
      if (a == 1.0) {
        EXPECT_EQ(got, 255) << x << "," << y;
        ++inside;
      } else if (a == 0.0) {
        EXPECT_EQ(got, 0) << x << "," << y;
      } else {
        ++edge;
      }
    }
  // The counts make sure the window held both interior and edge pixels; the disc covers about 731
  // pixels in all.
  EXPECT_GT(inside, 500);
  EXPECT_GT(edge, 80);
}

TEST(PlatformRaster, ShapesKeepTheirSymmetries) {
  // A disc centred in its box mirrors across both axes and the diagonal; a turned ellipse and a
  // turned rounded rectangle are symmetric through their centre.
  const int n = 50;
  // Centre 25 lies on the line between pixels 24 and 25, so pixel x mirrors to n - 1 - x.
  const auto disc = Cover(Shape(vxrsEllipse, 25, 25, 50, 50), TRect{0, 0, n, n});
  auto at = [&](const std::vector<uint8_t>& b, int x, int y) { return static_cast<int>(b[static_cast<size_t>(y * n + x)]); };
  int maxDiff = 0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // The horizontal, vertical and diagonal mirror images may differ by at most 1.
      maxDiff = std::max({maxDiff, std::abs(at(disc, x, y) - at(disc, n - 1 - x, y)),
                          std::abs(at(disc, x, y) - at(disc, x, n - 1 - y)), std::abs(at(disc, x, y) - at(disc, y, x))});
    }
  EXPECT_LE(maxDiff, 1);
  for (const auto& g : {Shape(vxrsEllipse, 25, 25, 44, 18, 27), Shape(vxrsRoundRect, 25, 25, 40, 22, 61, 7)}) {
    const auto b = Cover(g, TRect{0, 0, n, n});
    int d = 0;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) d = std::max(d, std::abs(at(b, x, y) - at(b, n - 1 - x, n - 1 - y)));
    EXPECT_LE(d, 1) << g.Kind;
  }
}

TEST(PlatformRaster, QuarterTurnEqualsSwappedSides) {
  const TRect win{0, 0, 60, 60};
  struct Case {
    TVXRasterShapeKind kind;
    double w, h, angle;
  };
  const Case cases[] = {{vxrsEllipse, 40, 20, 90},   {vxrsEllipse, 40, 20, -90}, {vxrsEllipse, 33, 17, 270},
                        {vxrsRectangle, 37, 13, 90}, {vxrsRoundRect, 44, 26, 90}, {vxrsRoundRect, 44, 26, 450}};
  for (const Case& c : cases) {
    // The corner radius depends only on the smaller side, so it stays the same when the sides are
    // swapped.
    const double corner = std::min(c.w, c.h) / 3;
    // 90, -90, 270 and 450 degrees are all quarter turns; the off-grid centre keeps the match from
    // depending on pixel alignment.
    const auto turned = Cover(Shape(c.kind, 30.2, 29.7, c.w, c.h, c.angle, corner), win);
    const auto swapped = Cover(Shape(c.kind, 30.2, 29.7, c.h, c.w, 0, corner), win);
    int d = 0;
    for (size_t i = 0; i < turned.size(); ++i) d = std::max(d, std::abs(int(turned[i]) - int(swapped[i])));
    EXPECT_LE(d, 1) << c.kind << " " << c.angle;
  }
  // Half a turn of a symmetric shape changes nothing.
  const auto a = Cover(Shape(vxrsRectangle, 30, 30, 21.5, 9.25, 180), win);
  const auto b = Cover(Shape(vxrsRectangle, 30, 30, 21.5, 9.25, 0), win);
  // Exact equality: a half-turned rectangle must give the very same bytes, not just within 1.
  EXPECT_EQ(a, b);
}

TEST(PlatformRaster, AnyWindowSeesTheSameCoverage) {
  // A window that starts inside the shape must carry the coverage of the columns left of it.
  const auto g = Shape(vxrsEllipse, 32.4, 30.1, 57, 41, 20);
  // The turned ellipse's box is about 68 x 58 (57 cos 20 + 41 sin 20 by 57 sin 20 + 41 cos 20),
  // spanning about -1.4 to 66.2 across and 1.1 to 59.1 down, so this margin holds all of it and
  // pixels beyond it must be 0.
  const TRect full{-5, -5, 70, 70};
  const auto whole = Cover(g, full);
  // Windows start inside the shape, cover a 2 x 2 interior patch, run far past the shape along one
  // row, take the right side, or hold one pixel at the origin.
  const TRect windows[] = {{20, 10, 45, 50}, {31, 29, 33, 31}, {-100, 28, 200, 29}, {50, 0, 70, 70}, {0, 0, 1, 1}};
  for (const TRect& w : windows) {
    const auto part = Cover(g, w);
    for (int y = w.Top; y < w.Bottom; ++y)
      for (int x = w.Left; x < w.Right; ++x) {
        const bool in = full.Contains(TPoint{x, y});
        const int expect = in ? whole[static_cast<size_t>((y - full.Top) * full.Width() + (x - full.Left))] : 0;
        ASSERT_EQ(part[static_cast<size_t>((y - w.Top) * w.Width() + (x - w.Left))], expect)
            << x << "," << y << " in window " << w.Left << "," << w.Top;
      }
  }
}

TEST(PlatformRaster, WithoutSmoothingPixelCentresDecide) {
  // Rectangle [2.3, 7.6) x [1.5, 4.5): centres 2.5 .. 7.5 across, 1.5 .. 3.5 down.
  const auto r = Cover(Shape(vxrsRectangle, 4.95, 3, 5.3, 3), TRect{0, 0, 10, 6}, false);
  std::string rows;
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 10; ++x) rows += r[static_cast<size_t>(y * 10 + x)] == 255 ? '#' : r[static_cast<size_t>(y * 10 + x)] == 0 ? '.' : '?';
    rows += '|';
  }
  // A centre on the top edge (1.5) counts as inside and one on the bottom edge (4.5) as outside;
  // the centre at 7.5 is inside because the right edge is 7.6.
  EXPECT_EQ(rows, "..........|..######..|..######..|..######..|..........|..........|");
  const double cx = 12.3, cy = 11.8, rad = 9.4;
  const auto d = Cover(Shape(vxrsEllipse, cx, cy, 2 * rad, 2 * rad), TRect{0, 0, 25, 25}, false);
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 25; ++x) {
      const double dist = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      if (std::fabs(dist - rad) < 0.02) continue;  // within the flattening of the outline
      // Away from the outline, a centre inside the circle gives 255 and one outside gives 0, never
      // a partial value.
      EXPECT_EQ(d[static_cast<size_t>(y * 25 + x)], dist < rad ? 255 : 0) << x << "," << y;
    }
}

TEST(PlatformRaster, DegenerateShapesAreEmpty) {
  // Zero width, negative height, a NaN centre, an infinite width and a NaN angle must all count as
  // empty.
  const TVXShapeGeometry shapes[] = {
      Shape(vxrsEllipse, 5, 5, 0, 10), Shape(vxrsRectangle, 5, 5, 10, -1), Shape(vxrsEllipse, NAN, 5, 10, 10),
      Shape(vxrsRoundRect, 5, 5, INFINITY, 10, 0, 3), Shape(vxrsEllipse, 5, 5, 10, 10, NAN)};
  for (const auto& g : shapes) {
    TVXShapeRaster r(g);
    EXPECT_TRUE(r.IsEmpty());
    int rows = 0;
    r.Scan(TRect{-100, -100, 100, 100}, [&](int, const TVXCoverageRun*, size_t) { ++rows; });
    EXPECT_EQ(rows, 0);
    std::vector<uint8_t> buf(100, 9);
    r.Fill(TRect{0, 0, 10, 10}, buf.data(), 10);
    // Fill still writes zeros over the whole window, replacing the 9s.
    EXPECT_EQ(buf, std::vector<uint8_t>(100, 0));
  }
}

TEST(PlatformRaster, HugeShapesScanInRunsWithoutABuffer) {
  // A 10000 x 10000 disc: area from the runs, interior rows as one full run between the edges.
  const auto g = Shape(vxrsEllipse, 5000, 5000, 10000, 10000);
  TVXShapeRaster r(g);
  // The bounds are the pixel box of the disc, 0 to 10000 on both axes.
  EXPECT_EQ(r.Bounds(), (TRect{0, 0, 10000, 10000}));
  double sum = 0;
  size_t maxRuns = 0, rows = 0;
  r.Scan(r.Bounds(), [&](int y, const TVXCoverageRun* runs, size_t n) {
    ++rows;
    maxRuns = std::max(maxRuns, n);
    for (size_t i = 0; i < n; ++i) sum += runs[i].Count * (runs[i].Value / 255.0);
    if (y == 5000) {
      // The middle row: one partial pixel at most at each end around a single full run.
      size_t full = 0;
      for (size_t i = 0; i < n; ++i) full += runs[i].Value == 255;
      EXPECT_EQ(full, 1u);
      EXPECT_LE(n, 3u);
    }
  });
  // One callback per covered row.
  EXPECT_EQ(rows, 10000u);
  // A relative tolerance of 1e-5, about 785 pixels of area.
  EXPECT_NEAR(sum, kPi * 5000 * 5000, 1e-5 * kPi * 5000 * 5000);
  EXPECT_LT(maxRuns, 400u);  // the flat top and bottom rows, not the width
  // A small shape scanned through an enormous window touches only its own rows.
  rows = 0;
  TVXShapeRaster small(Shape(vxrsEllipse, 0, 0, 50, 50));
  small.Scan(TRect{-1000000000, -1000000000, 1000000000, 1000000000}, [&](int, const TVXCoverageRun*, size_t) { ++rows; });
  // The 50-wide disc at the origin covers rows -25 to 24, so 50 rows are visited however large the
  // window.
  EXPECT_EQ(rows, 50u);
}

TEST(PlatformRaster, RotatedSize) {
  struct Case {
    double w, h, angle, rw, rh;
  };
  const Case cases[] = {{40, 20, 0, 40, 20},  {40, 20, 90, 20, 40},   {40, 20, 180, 40, 20},
                        {40, 20, -90, 20, 40}, {10, 10, 45, 14.1421356, 14.1421356}, {30, 10, 30, 30 * 0.8660254 + 5, 15 + 10 * 0.8660254}};
  for (const Case& c : cases) {
    double w, h;
    VXRotatedSize(c.w, c.h, c.angle, w, h);
    EXPECT_NEAR(w, c.rw, 1e-6) << c.angle;
    EXPECT_NEAR(h, c.rh, 1e-6) << c.angle;
  }
}

TEST(PlatformRaster, GradientPositions) {
  struct Case {
    TVXGDIPlusGradient dir;
    double u, v, t;
  };
  // u and v run from 0 to 1 across the shape; horizontal and vertical give u or v clamped (-3
  // gives 0, 7 gives 1), the centre kinds fit 1 - |2u - 1| (0.75 gives 0.5), and gpgNone gives 1.
  const Case cases[] = {
      {gpgNone, 0.2, 0.7, 1},         {gpgHorizontal, 0.25, 0.9, 0.25}, {gpgVertical, 0.25, 0.9, 0.9},
      {gpgHorzCenter, 0.5, 0.1, 1},   {gpgHorzCenter, 0, 0.1, 0},       {gpgHorzCenter, 0.75, 0, 0.5},
      {gpgVertCenter, 0.3, 0.25, 0.5}, {gpgDiagonal, 0, 0, 0},           {gpgDiagonal, 1, 1, 1},
      {gpgDiagonal2, 1, 0, 0},        {gpgDiagonal2, 0, 1, 1},          {gpgDiagCenter, 1, 0, 1},
      {gpgDiagCenter, 0, 0, 0},       {gpgDiagCenter2, 0.5, 0.5, 1},    {gpgDiagCenter2, 1, 0, 0},
      {gpgHorizontal, -3, 0, 0},      {gpgVertical, 0, 7, 1},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(TVXShapeGradient::Position(c.dir, c.u, c.v), c.t) << c.dir << " " << c.u << "," << c.v;
}

TEST(PlatformRaster, GradientRunsAcrossTheShapeAndTurnsWithIt) {
  const TColor black = RGBColor(0, 0, 0), white = RGBColor(255, 255, 255);
  TVXShapeGradient h(Shape(vxrsRectangle, 128, 5, 256, 10), gpgHorizontal, black, white);
  std::vector<uint8_t> row(256 * 3);
  // The 256-wide rectangle spans x 0 to 256, so pixel x sits (x + 0.5) / 256 of the way from black
  // to white.
  h.Row(0, 3, 256, row.data());
  for (int x = 0; x < 256; ++x) {
    // Taken at the pixel centre, quantised to 1/1024 of the way.
    const double t = std::round((x + 0.5) / 256 * 1024) / 1024;
    // Pixel 0 gives round(2) / 1024 and a byte of 0; pixel 255 gives 1022 / 1024, about 254.5,
    // which the 0.51 margin allows either way.
    EXPECT_NEAR(row[static_cast<size_t>(3 * x)], 255 * t, 0.51) << x;
    // Black to white keeps the first and third bytes of each pixel equal.
    EXPECT_EQ(row[static_cast<size_t>(3 * x)], row[static_cast<size_t>(3 * x + 2)]);
  }
  // A horizontal gradient turned a quarter (counter-clockwise) runs upwards: the vertical
  // gradient of the swapped shape with the colours exchanged.
  const TColor a = RGBColor(200, 10, 30), b = RGBColor(5, 250, 90);
  TVXShapeGradient turned(Shape(vxrsEllipse, 30, 30, 40, 20, 90), gpgHorizontal, a, b);
  TVXShapeGradient upright(Shape(vxrsEllipse, 30, 30, 20, 40), gpgVertical, b, a);
  for (int y = 10; y < 50; y += 3)
    for (int x = 20; x < 40; x += 3) {
      // At each sampled point every channel may differ by at most 1.
      const TColor p = turned.Pixel(x, y), q = upright.Pixel(x, y);
      EXPECT_NEAR(GetRValue(p), GetRValue(q), 1);
      EXPECT_NEAR(GetGValue(p), GetGValue(q), 1);
      EXPECT_NEAR(GetBValue(p), GetBValue(q), 1);
    }
}
