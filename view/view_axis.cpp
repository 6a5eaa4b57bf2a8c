/*
 * Maps positions along one zoomed view axis between screen pixels and bitmap columns.
 * ComputeExtent sets the zoomed size, visible extent and aligned start. ComputeVisible then snaps
 * the scroll position to a column boundary and derives the first column O1, the column count O2
 * and the rendered width R. BuildTables reads R to fill the lookup vectors, and PointRelative aims
 * RelS2B and RelB2S into them, so it must run again after every rebuild or free.
 */
#include "view/view_axis.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/math.h"

namespace vx {

namespace {
constexpr double kMax = std::numeric_limits<int32_t>::max();
constexpr double kMin = std::numeric_limits<int32_t>::min();
}  // namespace

// NaN gives 0, and other values are clamped to the int32 range first, so huge or infinite inputs
// saturate instead of overflowing the cast.
int32_t VXSatTrunc(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(Trunc(std::clamp(v, kMin, kMax)));
}

int32_t VXSatRound(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(Round(std::clamp(v, kMin, kMax)));
}

void TVXViewAxis::ComputeExtent(int32_t ViewSize, int Align, int32_t LayersOrigin) {
  Zoomed = std::max(0, VXSatRound(double(Size) * Z));
  Extent = std::max(0, std::min(Zoomed, ViewSize));
  Origin = LayersOrigin;
  // Align 1 centres and Align 2 pushes content to the far end. For example, ViewSize 500 and
  // Zoomed 200 give Start 150 when centred and 300 at the end.
  if (Align == 1) Start = Extent < ViewSize ? (ViewSize - Extent) / 2 : 0;
  else if (Align == 2 && Extent < ViewSize) Start = std::min(ViewSize - Zoomed, ViewSize);
  else Start = 0;
  // The layers' left edge is in bitmap pixels: it moves layer-0 column 0 by its zoomed size.
  Offset = VXSatRound(double(Start) - Round(double(Origin) * Z));
}

void TVXViewAxis::ComputeVisible(int32_t ViewPos) {
  int64_t s = std::max(ViewPos, 0);
  // Converting to a column and back moves the position to that column's first screen pixel.
  if (s < Zoomed && Size > 0) s = BitmapToScreen(ScreenToBitmap(s));
  Snapped = static_cast<int32_t>(std::clamp<int64_t>(s, 0, std::numeric_limits<int32_t>::max()));
  if (Zoomed <= 0) {
    O1 = O2 = 0;
  } else {
    const double perPixel = double(Size) / Zoomed;
    O1 = VXSatRound(Snapped * perPixel);
    O2 = VXSatRound(Extent * perPixel);
    // Rounding both values can overshoot by one column, and dropping it keeps O1+O2 within Size.
    if (int64_t(O1) + O2 > Size) --O2;
    O2 = std::max(O2, 0);
  }
  if (Zoom <= 100.0) {
    R = Extent;
  } else {
    // Zoomed in, R covers whole columns only. If that falls short of Extent and another column
    // exists, one more column is added.
    R = VXSatTrunc(O2 * Z);
    if (R < Extent && int64_t(O1) + O2 + 1 <= Size) {
      ++O2;
      R = VXSatTrunc(O2 * Z);
    }
  }
}

int64_t TVXViewAxis::ScreenToBitmap(int64_t p) const {
  if (Size <= 0) return 0;
  int64_t c;
  if (Zoom <= 100.0) {
    // The table is used only while TablesCurrent holds and p lies inside it.
    if (TablesCurrent() && p >= 0 && p < int64_t(S2B.size())) return S2B[size_t(p)];
    // The first column that lands on p.
    c = std::max<int64_t>(0, int64_t(std::floor(double(p) * Q)) - 1);
    while (Trunc(double(c) * Z) < p) ++c;
  } else {
    c = Trunc(double(p) * Q);
  }
  // Positions past the end map to the last column.
  return std::min<int64_t>(c, Size - 1);
}

int64_t TVXViewAxis::BitmapToScreen(int64_t c) const {
  if (Zoom <= 100.0) return Trunc(double(c) * Z);
  // Zero entries after column 0 count as unwritten, because the zoomed-in build fills only part of
  // B2S.
  if (TablesCurrent() && c >= 0 && c < int64_t(B2S.size()) && (c == 0 || B2S[size_t(c)] != 0)) return B2S[size_t(c)];
  // The first screen position that shows column c.
  int64_t p = std::max<int64_t>(0, int64_t(std::floor(double(c) * Z)) - 1);
  while (Trunc(double(p) * Q) < c) ++p;
  return p;
}

void TVXViewAxis::FreeTables() {
  S2B.clear();
  S2B.shrink_to_fit();
  B2S.clear();
  B2S.shrink_to_fit();
  fWindow.clear();
  fBuilt = false;
  // The relative pointers point into these vectors, so they must be cleared with them.
  RelS2B = RelB2S = nullptr;
  RelS2BLen = RelB2SLen = 0;
}

void TVXViewAxis::BuildTables() {
  FreeTables();
  if (R <= 0 || Size <= 0) return;
  // The tables span the zoomed size plus one rendered width, and B2S keeps two spare slots.
  const int64_t j = int64_t(Zoomed) + R;
  const int64_t k = Trunc(double(j + 1) * Q);
  B2S.assign(size_t(k + 2), 0);
  if (Zoom <= 100.0) {
    // One screen position per one or more bitmap columns; running downwards leaves for each
    // screen position the first column that falls on it.
    S2B.assign(size_t(j + 2), 0);
    for (int64_t c = k; c >= 0; --c) {
      const int64_t p = Trunc(double(c) * Z);
      B2S[size_t(c)] = static_cast<int32_t>(p);
      if (p < int64_t(S2B.size())) S2B[size_t(p)] = static_cast<int32_t>(std::min<int64_t>(c, Size - 1));
    }
  } else {
    // Each bitmap column keeps the first screen position that shows it.
    const int64_t last = Trunc(double(j) * Q);
    for (int64_t c = 0; c <= std::min(last, k + 1); ++c) {
      int64_t p = std::max<int64_t>(0, int64_t(std::floor(double(c) * Z)) - 1);
      while (Trunc(double(p) * Q) < c) ++p;
      B2S[size_t(c)] = static_cast<int32_t>(p);
    }
  }
  fBuilt = true;
  fBuiltZoom = Zoom;
  fBuiltSize = Size;
}

void TVXViewAxis::PointRelative() {
  RelS2B = RelB2S = nullptr;
  RelS2BLen = RelB2SLen = 0;
  if (!fBuilt) return;
  const int64_t s = Snapped;
  // A direct view into S2B is used when it covers Snapped..Snapped+R. Otherwise the entries are
  // computed into fWindow.
  if (!S2B.empty() && s + R <= int64_t(S2B.size())) {
    RelS2B = S2B.data() + s;
  } else {
    fWindow.resize(size_t(R));
    for (int32_t i = 0; i < R; ++i) fWindow[size_t(i)] = static_cast<int32_t>(ScreenToBitmap(s + i));
    RelS2B = fWindow.data();
  }
  RelS2BLen = R;
  const int64_t start = std::max<int64_t>(0, ScreenToBitmap(s) - O1);
  const int64_t len = std::min<int64_t>(Trunc(double(R) * Q), int64_t(B2S.size()) - start);
  if (len > 0) {
    RelB2S = B2S.data() + start;
    RelB2SLen = static_cast<int32_t>(len);
  }
}

int32_t TVXViewAxis::Scr2Bmp(int32_t x) const {
  const int64_t d = int64_t(x) - Start;
  if (d >= 0 && d < RelS2BLen && RelS2B) return VXSatTrunc(double(RelS2B[d]) + Origin);
  // Outside the window, the column is scaled linearly from O1, and Origin shifts it into layer
  // coordinates.
  return VXSatTrunc(double(d) * Q + O1 + Origin);
}

int32_t TVXViewAxis::Bmp2Scr(int32_t x) const {
  const int64_t c = int64_t(x) - Origin;  // column of the layers' rectangle
  const int64_t d = c - O1;
  if (d >= 0 && d < RelB2SLen && RelB2S) return static_cast<int32_t>(std::clamp<int64_t>(int64_t(RelB2S[d]) + Start, INT32_MIN, INT32_MAX));
  // The column's distance from the snapped first column is scaled by Z and shifted to Start.
  return VXSatRound((double(c) - Round(Snapped * Q)) * Z + Start);
}

}  // namespace vx
