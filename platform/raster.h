#pragma once
// Antialiased coverage rasteriser of filled shapes: ellipses, rectangles and rounded rectangles,
// optionally rotated, as the brush stamps need them. It stands in for the 2-D graphics library of
// a desktop platform and is our own: the shape is flattened to a polygon finely enough that the
// error stays below a hundredth of a pixel, and the polygon's exact area inside every pixel is
// accumulated row by row (signed area cells, nonzero winding), so a pixel inside the shape gets
// 255, one outside 0 and one on the edge its covered fraction of 255.
//
// Coordinates are continuous: pixel (i, j) is the unit square [i, i + 1) x [j, j + 1). Work and
// memory grow with the rows and the outline of the part asked for, not with its area: Scan hands
// out runs of equal coverage per row, so even a 10000 x 10000 shape costs a few milliseconds and
// no buffer beyond the caller's.
#include <cstdint>
#include <functional>
#include <vector>

#include "base/types.h"

namespace vx {

enum TVXRasterShapeKind : uint8_t { vxrsEllipse, vxrsRectangle, vxrsRoundRect };

// A shape of Width x Height centred on (CenterX, CenterY), turned by Angle degrees about its
// centre (counter-clockwise as seen on the screen, whose y axis points down). A rounded
// rectangle's corners are quarter ellipses of radii CornerRadiusX and CornerRadiusY (limited to
// half the width and height).
struct TVXShapeGeometry {
  TVXRasterShapeKind Kind = vxrsEllipse;
  double CenterX = 0, CenterY = 0;
  double Width = 0, Height = 0;
  double CornerRadiusX = 0, CornerRadiusY = 0;
  double Angle = 0;
};

// Pixels [X, X + Count) of a row, all with the coverage Value (1..255).
struct TVXCoverageRun {
  int32_t X = 0, Count = 0;
  uint8_t Value = 0;
};

class TVXShapeRaster {
public:
  // Without AntiAlias a pixel is inside (255) when its centre lies inside the shape, else 0.
  // Shapes with a size that is not positive or not finite are empty.
  explicit TVXShapeRaster(const TVXShapeGeometry& Shape, bool AntiAlias = true);

  // The pixels the shape may touch (empty rectangle for an empty shape).
  TRect Bounds() const { return fBounds; }
  bool IsEmpty() const { return fBounds.IsEmpty(); }

  // Calls Row for every row of Window that holds covered pixels, top to bottom, with the runs of
  // non-zero coverage inside Window, left to right.
  using TRowFunc = std::function<void(int Y, const TVXCoverageRun* Runs, size_t Count)>;
  void Scan(const TRect& Window, const TRowFunc& Row) const;

  // Writes the coverage of the pixels of Window into Dest: Window.Width() bytes per row, rows
  // Stride bytes apart, 0 outside the shape.
  void Fill(const TRect& Window, uint8_t* Dest, int64_t Stride) const;

private:
  struct Edge {
    double x0, y0, x1, y1;  // y0 < y1
    double dxdy;
    int dir;                // +1 when the outline runs down along it, -1 up
  };
  void AddPolygon(const std::vector<double>& xy, double Overshoot);
  void RowCells(const Edge& e, int y, const TRect& w, double& carry) const;

  std::vector<Edge> fEdges;  // by y0
  TRect fBounds;
  bool fAntiAlias;
  // Scratch of Scan: signed area changes per pixel column of the current row.
  struct Cell {
    int32_t x;
    double delta;
  };
  mutable std::vector<Cell> fCells;
};

// Width and height of the bounding box of a Width x Height rectangle turned by Angle degrees.
void VXRotatedSize(double Width, double Height, double Angle, double& OutWidth, double& OutHeight);

// Directions of a two-colour gradient across a shape.
enum TVXGDIPlusGradient : uint8_t {
  gpgNone, gpgHorizontal, gpgVertical, gpgHorzCenter, gpgVertCenter, gpgDiagonal, gpgDiagonal2,
  gpgDiagCenter, gpgDiagCenter2
};

// A gradient laid over a shape's own (unturned) frame and turned with it. From is the colour at
// the start side (left, top, top-left, top-right; the sides for the centred kinds) and To the
// colour at the end (the centre line for the centred kinds); gpgNone gives To everywhere.
class TVXShapeGradient {
public:
  TVXShapeGradient(const TVXShapeGeometry& Shape, TVXGDIPlusGradient Direction, TColor From, TColor To);
  // Position between From (0) and To (1) of the point (u, v) of the unit square of the frame
  // (u across, v down).
  static double Position(TVXGDIPlusGradient Direction, double u, double v);
  // Writes the colours of Count pixels of row Y from column X as blue, green, red bytes, each
  // taken at the pixel's centre.
  void Row(int X, int Y, int Count, uint8_t* BGR) const;
  // The colour of one pixel.
  TColor Pixel(int X, int Y) const;

private:
  TVXGDIPlusGradient fDirection;
  double fCx, fCy, fCos, fSin, fInvW, fInvH;
  // Colours at 1024 steps from From to To.
  std::vector<uint8_t> fTable;  // 1025 x (b, g, r)
};

}  // namespace vx
