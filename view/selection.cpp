// TVXVectorizedSelection: the polygon list of a view's selection.
#include "view/selection.h"

#include <algorithm>

#include "bitmap/mask.h"

namespace vx {

// Grows the point storage by doubling, or straight to Needed when that is larger. For example,
// capacity 4 and Needed 5 gives 8, and capacity 0 and Needed 1 gives 1. Only the first fCount
// entries are in use.
void TVXVectorizedSelection::Reserve(int32_t Needed) {
  const int32_t cap = PointsCapacity();
  if (Needed <= cap) return;
  fPoints.resize(static_cast<size_t>(std::max<int64_t>(int64_t(cap) * 2, Needed)));
}

void TVXVectorizedSelection::AddPoint(int32_t x, int32_t y) {
  Reserve(fCount + 1);
  fPoints[static_cast<size_t>(fCount++)] = TPoint{x, y};
  // A marker is stored but does not count as a real point and does not move the box.
  if (VXIsSelBreak(TPoint{x, y})) return;
  ++fRealPoints;
  // The first real point sets the box outright, because the zeroed box would otherwise pull the
  // minimum toward 0.
  if (fRealPoints == 1) {
    fX1 = fX2 = x;
    fY1 = fY2 = y;
  } else {
    fX1 = std::min(fX1, x);
    fY1 = std::min(fY1, y);
    fX2 = std::max(fX2, x);
    fY2 = std::max(fY2, y);
  }
}

void TVXVectorizedSelection::AddBreak() {
  // This keeps the rule that a marker is never first and never follows another marker.
  if (fCount == 0 || EndsWithBreak()) return;
  AddPoint(kVXSelBreak, kVXSelBreak);
}

int32_t TVXVectorizedSelection::PolygonCount() const {
  if (fCount == 0) return 0;
  int32_t breaks = 0;
  for (int32_t i = 0; i < fCount; ++i)
    if (VXIsSelBreak(fPoints[static_cast<size_t>(i)])) ++breaks;
  // A trailing marker opens a polygon that has no point yet.
  return EndsWithBreak() ? breaks : breaks + 1;
}

void TVXVectorizedSelection::BeginPolygon(int32_t Value) {
  // The polygon count before the marker is added becomes the new polygon's index. For A B C it is
  // 1, and on an empty list it is 0 and no marker is added.
  const size_t index = static_cast<size_t>(PolygonCount());
  if (fValues.size() < index + 1) fValues.resize(index + 1, Value);
  fValues[index] = Value;
  AddBreak();
}

void TVXVectorizedSelection::DelLastPoint() {
  if (fCount == 0) return;
  --fCount;
  while (fCount > 0 && VXIsSelBreak(fPoints[static_cast<size_t>(fCount - 1)])) --fCount;
  fValues.resize(std::min(fValues.size(), static_cast<size_t>(PolygonCount())));
  // The removed point may have been an extreme, so the box is rebuilt from the points that remain.
  RecalcBox();
}

void TVXVectorizedSelection::Truncate(int32_t Count) {
  // A Count outside 0..fCount is held to that range.
  Count = std::clamp(Count, 0, fCount);
  fCount = Count;
  // A polygon begun at the cut keeps its value slot (it is the one being replaced).
  fValues.resize(std::min(fValues.size(), static_cast<size_t>(PolygonCount())));
  RecalcBox();
}

void TVXVectorizedSelection::Clear() {
  fCount = 0;
  fRealPoints = 0;
  fValues.clear();
  fX1 = fY1 = fX2 = fY2 = 0;
  fLayout = vxslFree;
}

void TVXVectorizedSelection::SetPoints(std::vector<TPoint> Points) {
  // The storage size now equals the count, so the capacity is exactly the number of points.
  fCount = static_cast<int32_t>(Points.size());
  fPoints = std::move(Points);
  RecalcBox();
}

void TVXVectorizedSelection::RecalcBox() {
  const int32_t n = fCount;
  fCount = 0;
  fRealPoints = 0;
  fX1 = fY1 = fX2 = fY2 = 0;
  // Re-adding the points gives the box exactly as building the list did.
  std::vector<TPoint> pts(fPoints.begin(), fPoints.begin() + n);
  // AddPoint writes into fPoints, so the loop reads from a copy.
  for (const TPoint& p : pts) AddPoint(p.X, p.Y);
}

bool TVXVectorizedSelection::IsRectangle() const {
  if (fCount != 4) return false;
  for (int32_t i = 0; i < 4; ++i)
    if (VXIsSelBreak(fPoints[static_cast<size_t>(i)])) return false;
  const TPoint* p = fPoints.data();
  // Either the first side is horizontal and the second vertical, or the other way round.
  const bool hv = p[0].Y == p[1].Y && p[1].X == p[2].X && p[2].Y == p[3].Y && p[3].X == p[0].X;
  const bool vh = p[0].X == p[1].X && p[1].Y == p[2].Y && p[2].X == p[3].X && p[3].Y == p[0].Y;
  return hv || vh;
}

void TVXVectorizedSelection::Translate(int32_t dx, int32_t dy, int32_t W, int32_t H) {
  auto cx = [&](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::max(W, 0))); };
  auto cy = [&](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::max(H, 0))); };
  // Sums are taken in 64 bits so that a large shift cannot overflow before clamping. For example,
  // with W = 100, x = 90 and dx = 20 the result is 100. Markers are skipped so they stay
  // recognisable.
  for (int32_t i = 0; i < fCount; ++i) {
    TPoint& p = fPoints[static_cast<size_t>(i)];
    if (VXIsSelBreak(p)) continue;
    p.X = cx(int64_t(p.X) + dx);
    p.Y = cy(int64_t(p.Y) + dy);
  }
  // Clamping keeps order, so the shifted box still bounds the shifted points.
  fX1 = cx(int64_t(fX1) + dx);
  fX2 = cx(int64_t(fX2) + dx);
  fY1 = cy(int64_t(fY1) + dy);
  fY2 = cy(int64_t(fY2) + dy);
}

bool TVXVectorizedSelection::Rasterize(TVXMask& Mask, int32_t DefaultValue) const {
  bool cleared = false;
  int32_t start = 0, polygon = 0;
  // The extra pass at i == fCount closes the last polygon.
  for (int32_t i = 0; i <= fCount; ++i) {
    if (i < fCount && !VXIsSelBreak(fPoints[static_cast<size_t>(i)])) continue;
    const int32_t n = i - start;
    // A mask holds bytes: values beyond them are taken as the largest (or as nothing below 0).
    const int32_t value = std::clamp(static_cast<size_t>(polygon) < fValues.size() ? fValues[static_cast<size_t>(polygon)]
                                                                                   : DefaultValue,
                                     0, 255);
    // A polygon with fewer than 3 points draws nothing, but it still uses up its value index.
    if (n >= 3) {
      Mask.DrawPolygon(value, fPoints.data() + start, n);
      if (value == 0) cleared = true;
    }
    start = i + 1;
    ++polygon;
  }
  return cleared;
}

}  // namespace vx
