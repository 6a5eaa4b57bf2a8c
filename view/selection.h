#pragma once
// The vector form of a view's selection: polygons in bitmap coordinates, each with the mask value
// it writes when rasterised (the selection intensity for a polygon that adds, 0 for one that
// subtracts), kept one after the other in one point array and separated by a marker point. The
// raster form is the view's selection mask; EndSelect draws the polygons into it.
#include <cstdint>
#include <vector>

#include "base/set.h"
#include "base/types.h"

namespace vx {

class TVXMask;

// Separates two polygons in the point array (never first, never twice in a row).
constexpr int32_t kVXSelBreak = 0xFFFFF;
constexpr bool VXIsSelBreak(const TPoint& p) { return p.X == kVXSelBreak && p.Y == kVXSelBreak; }

// Coordinates given to the selection operations: client coordinates, or bitmap coordinates.
enum TVXSelectionBase : uint8_t { vxsbClientArea, vxsbBitmap };

// How a new shape combines with the current selection.
enum TVXSelOp : uint8_t { vxspReplace, vxspAdd, vxspSubtract };

// How a loaded selection is fitted to the current image.
enum TVXRSOptions : uint8_t { vxrsNone, vxrsMoveToAdapt, vxrsSyncLayers };

enum TVXSelectionOption : uint8_t {
  vxsoAnimated, vxsoSizeable, vxsoMoveable, vxsoFilled, vxsoCutBorders, vxsoMarkOuter, vxsoCanScroll,
  vxsoSelectTranspLayers, vxsoRightButtonSelectLayers, vxsoRightButtonTerminatePolySelect,
  vxsoDisableOneClickDeselect, vxsoDisableNewSelection, vxsoShowCenter, vxsoAutoTerminatePolySelect,
  vxsoAllowMoveByKeyboard, vxsoCircleSizeable, vxsoPolygonSizeable, vxsoSelectOnlyImageLayers
};
using TVXSelectionOptions = TVXSet<TVXSelectionOption, uint32_t>;

// Arrangement of the polygons: free form, one rectangle, one ellipse.
enum TVXSelectionLayout : int32_t { vxslFree = 0, vxslRectangle = 1, vxslEllipse = 2 };

// A rectangle as origin and size.
struct TVXRectangle {
  int32_t x = 0, y = 0, width = 0, height = 0;
  constexpr bool operator==(const TVXRectangle&) const = default;
};

enum TVXGripShape : uint8_t { vxgsRectangle, vxgsCircle };

class TVXVectorizedSelection {
public:
  // ---- points ----
  int32_t PointsCount() const { return fCount; }
  // Allocated entries; growing makes room for max(2 x capacity, needed).
  int32_t PointsCapacity() const { return static_cast<int32_t>(fPoints.size()); }
  const TPoint* Points() const { return fPoints.data(); }
  const TPoint& Point(int32_t i) const { return fPoints[static_cast<size_t>(i)]; }
  bool Empty() const { return fCount == 0; }
  bool EndsWithBreak() const { return fCount > 0 && VXIsSelBreak(fPoints[static_cast<size_t>(fCount - 1)]); }
  // Appends a point (a marker is appended as it is and does not move the box).
  void AddPoint(int32_t x, int32_t y);
  // Appends the marker unless the list is empty or already ends with one.
  void AddBreak();
  // Starts a new polygon that writes Value: records Value for it and separates it from the
  // polygon before.
  void BeginPolygon(int32_t Value);
  // Removes the last point and any markers left at the end.
  void DelLastPoint();
  // Cuts the list back to its first Count points, with the values of the polygons left.
  void Truncate(int32_t Count);
  void Clear();
  // Number of polygons begun (the values in use).
  int32_t PolygonCount() const;

  // ---- values ----
  const std::vector<int32_t>& Values() const { return fValues; }
  // Replaces the values (a loaded selection).
  void SetValues(std::vector<int32_t> v) { fValues = std::move(v); }
  void SetPoints(std::vector<TPoint> Points);

  // ---- bounding box of the points (markers excluded), kept by the operations above ----
  int32_t X1() const { return fX1; }
  int32_t Y1() const { return fY1; }
  int32_t X2() const { return fX2; }
  int32_t Y2() const { return fY2; }
  void RecalcBox();

  // True when the list is one rectangle: four points whose sides are alternately horizontal and
  // vertical.
  bool IsRectangle() const;
  // Moves the box and every point by (dx, dy) and clamps them to [0, W] x [0, H].
  void Translate(int32_t dx, int32_t dy, int32_t W, int32_t H);
  // Draws every polygon into Mask with its value (a polygon without a recorded value writes
  // DefaultValue). Returns whether any polygon cleared pixels (wrote 0).
  bool Rasterize(TVXMask& Mask, int32_t DefaultValue) const;

  // ---- how the view shows the selection ----
  int32_t Layout() const { return fLayout; }  // a TVXSelectionLayout value
  void SetLayout(int32_t v) { fLayout = v; }
  // Copied from the view's selection options.
  bool Animated() const { return fAnimated; }
  void SetAnimated(bool v) { fAnimated = v; }
  bool Sizeable() const { return fSizeable; }
  void SetSizeable(bool v) { fSizeable = v; }
  bool ShowCenter() const { return fShowCenter; }
  void SetShowCenter(bool v) { fShowCenter = v; }
  // The two colours of the outline.
  TColor Color1() const { return fColor1; }
  void SetColor1(TColor v) { fColor1 = v; }
  TColor Color2() const { return fColor2; }
  void SetColor2(TColor v) { fColor2 = v; }
  // The outline is shown.
  bool Enabled() const { return fEnabled; }
  void SetEnabled(bool v) { fEnabled = v; }
  // Animation phase 0..9.
  int32_t AniFt() const { return fAniFt; }
  void SetAniFt(int32_t v) { fAniFt = v; }

private:
  void Reserve(int32_t Needed);
  std::vector<TPoint> fPoints;
  int32_t fCount = 0;
  int32_t fRealPoints = 0;  // points that are not markers
  std::vector<int32_t> fValues;
  int32_t fX1 = 0, fY1 = 0, fX2 = 0, fY2 = 0;
  int32_t fLayout = vxslFree;
  bool fAnimated = true, fSizeable = true, fShowCenter = false;
  TColor fColor1 = 0, fColor2 = 0xFFFFFF;
  bool fEnabled = false;
  int32_t fAniFt = 0;
};

}  // namespace vx
