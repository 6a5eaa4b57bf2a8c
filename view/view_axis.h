#pragma once
// TVXViewAxis: one axis of a view's mapping between screen positions and bitmap positions: the
// zoom with its cached quotients, the part of the image that is visible, and the lookup tables
// that translate zoomed screen positions to bitmap positions and back.
//
// Two mappings are defined on absolute zoomed positions p (0 at the image's first column):
//   screen-to-bitmap: zoom <= 100: the first bitmap column c with Trunc(c * zoom/100) = p;
//                     zoom > 100: Trunc(p * 100/zoom); both limited to the last column;
//   bitmap-to-screen: zoom <= 100: Trunc(c * zoom/100);
//                     zoom > 100: the first p with Trunc(p * 100/zoom) = c.
// The tables hold these values for the positions drawing needs. Their sizes grow with the image
// and the visible area only: at zooms above 100 the screen-to-bitmap values of the visible
// window are kept instead of a table over the whole zoomed image.
#include <cstdint>
#include <vector>

namespace vx {

// A double taken to the 32-bit range (NaN as 0) and truncated: safe for any zoom.
int32_t VXSatTrunc(double v);
int32_t VXSatRound(double v);

struct TVXViewAxis {
  // ---- zoom ----
  double Zoom = 100.0, Z = 1.0, Q = 1.0;  // percent, Zoom/100, 100/Zoom
  void SetZoom(double v) {
    Zoom = v;
    Z = v / 100.0;
    Q = 100.0 / v;
  }

  // ---- geometry (client coordinates) ----
  int32_t Size = 0;     // bitmap width (height)
  int32_t Zoomed = 0;   // Round(Size * Z)
  int32_t Extent = 0;   // min(Zoomed, view size)
  int32_t Origin = 0;   // layer-0 bitmap column of the image's first column (the layers' left edge)
  int32_t Start = 0;    // client position where the visible image starts
  int32_t Offset = 0;   // client position of layer-0 column 0 unscrolled: Start - Round(Origin x Z)
  int32_t Snapped = 0;  // scroll position moved back to the first screen column of its pixel
  int32_t O1 = 0, O2 = 0;  // first visible bitmap column and number of visible columns
  int32_t R = 0;           // number of screen columns those cover

  // Steps of a layout with the current zoom: the zoomed size, extent and offset in a view of
  // ViewSize (Align 0 near, 1 centre, 2 far; LayersOrigin the layers' left or top edge in
  // layer-0 bitmap pixels).
  void ComputeExtent(int32_t ViewSize, int Align, int32_t LayersOrigin);
  // The visible part for scroll position ViewPos.
  void ComputeVisible(int32_t ViewPos);

  // ---- mappings ----
  int64_t ScreenToBitmap(int64_t p) const;
  int64_t BitmapToScreen(int64_t c) const;

  // ---- tables ----
  std::vector<int32_t> S2B, B2S;  // global tables (S2B only at zooms up to 100)
  // Builds the global tables for the current zoom, size and R (none when R or Size is 0).
  void BuildTables();
  void FreeTables();
  bool HasTables() const { return fBuilt; }
  // Points the view-relative tables at the snapped scroll position.
  void PointRelative();
  const int32_t* RelS2B = nullptr;
  int32_t RelS2BLen = 0;
  const int32_t* RelB2S = nullptr;
  int32_t RelB2SLen = 0;

  // ---- conversions between client coordinates and layer-0 bitmap coordinates ----
  int32_t Scr2Bmp(int32_t x) const;
  int32_t Bmp2Scr(int32_t x) const;

private:
  // Whether the tables hold the mapping of the current zoom and size.
  bool TablesCurrent() const { return fBuilt && fBuiltZoom == Zoom && fBuiltSize == Size; }
  bool fBuilt = false;
  double fBuiltZoom = -1;
  int32_t fBuiltSize = -1;
  std::vector<int32_t> fWindow;  // screen-to-bitmap values of the visible window when not in S2B
};

}  // namespace vx
