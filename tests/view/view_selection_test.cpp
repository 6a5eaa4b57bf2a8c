// The view's selection: rectangles, ellipses and free polygons combined by replace, add and
// subtract, inverting, moving, reading, the settings, saved selections and the selection stream,
// the rectangle and ellipse drags, the outline on the window and its animation, and the
// processing frame working only inside the selection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/exception.h"
#include "base/stream.h"
#include "fuzz/selection_harness.h"
#include "proc/vantrix_proc.h"
#include "tests/view/interaction_test_util.h"
#include "tests/test_files.h"

using namespace vx;
using namespace vx::test;

namespace {

// Colour the window is expected to show outside the image: read directly left of and above the
// image in the marked-outside test, and passed to ScreenShowsMapping wherever only the mapped
// picture should be on screen.
const TRGB kBack = CreateRGB(10, 20, 30);

// A view of 200 x 200 client pixels with a W x H pattern image, taking bitmap coordinates.
struct TSelRig : TViewRig {
  // Loads a W x H pattern image and switches the selection to bitmap coordinates, so every Select
  // argument below is an image pixel. The pump lays out the view before a test reads its offsets,
  // zoom or screen.
  TSelRig(int W = 40, int H = 30) : TViewRig(202, 202) {
    Load(W, H);
    view.SetSelectionBase(vxsbBitmap);
    Pump();
  }
  // Any non-zero mask value counts as selected, so the same check serves 1-bit masks and 8-bit
  // masks with any intensity.
  bool Sel(int x, int y) { return view.SelectionMask()->GetPixel(x, y) != 0; }
  // The mask's bounds are inclusive: Select(2, 3, 12, 8) is expected to give {2, 3, 11, 7}, one
  // less than the exclusive right and bottom passed to Select.
  TRect Box() {
    const TVXMask* m = view.SelectionMask();
    return TRect{m->X1(), m->Y1(), m->X2(), m->Y2()};
  }
};

// Every mask pixel is selected exactly where Want says.
::testing::AssertionResult MaskIs(TSelRig& r, const std::function<bool(int, int)>& Want) {
  // The walk covers the mask's own Width and Height, which follow the bitmap, so pixels outside
  // the image are never compared. It stops at the first mismatch and reports its position and raw
  // value.
  TVXMask* m = r.view.SelectionMask();
  for (int y = 0; y < m->Height(); ++y)
    for (int x = 0; x < m->Width(); ++x)
      if ((m->GetPixel(x, y) != 0) != Want(x, y))
        return ::testing::AssertionFailure() << "mask pixel (" << x << "," << y << ") is " << m->GetPixel(x, y);
  return ::testing::AssertionSuccess();
}

// Both ends are included, so a Select(x1, y1, x2, y2) with an exclusive far corner is matched by
// InRect(x1, y1, x2 - 1, y2 - 1).
auto InRect(int x1, int y1, int x2, int y2) {  // inclusive
  return [=](int x, int y) { return x >= x1 && x <= x2 && y >= y1 && y <= y2; };
}

// Copies the view's polygon points into a vector, so they can be compared after the view changes
// or across two views.
std::vector<TPoint> Points(TVantrixView& v) {
  return std::vector<TPoint>(v.PolySelPoints(), v.PolySelPoints() + v.PolySelCount());
}

// ---- rectangles -------------------------------------------------------------------------------------

struct RectCase {
  const char* name;
  // The arguments given to Select, in any order; box is the inclusive mask bounds expected when
  // selected is true.
  int x1, y1, x2, y2;
  bool selected;
  TRect box;  // inclusive
};
void PrintTo(const RectCase& c, std::ostream* os) { *os << c.name; }

class ViewSelectRect : public ::testing::TestWithParam<RectCase> {};

// A reversed rectangle is normalised: {12, 8, 2, 3} selects x 2..11 and y 3..7. SelectedRect
// reports origin and size, here width 11 - 2 + 1 = 10. With nothing selected it falls back to the
// whole 40 x 30 image.
TEST_P(ViewSelectRect, SelectsTheClampedRectangle) {
  const RectCase& c = GetParam();
  TSelRig r;
  r.view.Select(c.x1, c.y1, c.x2, c.y2);
  ASSERT_EQ(r.view.Selected(), c.selected);
  if (!c.selected) {
    EXPECT_TRUE(r.view.SelectionMask()->IsEmpty());
    EXPECT_EQ(r.view.PolySelCount(), 0);
    EXPECT_EQ(r.view.SelectedRect(), (TVXRectangle{0, 0, 40, 30}));
    return;
  }
  EXPECT_EQ(r.Box(), c.box);
  EXPECT_TRUE(MaskIs(r, InRect(c.box.Left, c.box.Top, c.box.Right, c.box.Bottom)));
  // A rectangle is stored as four polygon points, marked with the rectangle layout.
  EXPECT_EQ(r.view.PolySelCount(), 4);
  EXPECT_EQ(r.view.SelectionPolygons().Layout(), vxslRectangle);
  EXPECT_EQ(r.view.SelectedRect(),
            (TVXRectangle{c.box.Left, c.box.Top, c.box.Right - c.box.Left + 1, c.box.Bottom - c.box.Top + 1}));
  // SelX2 is the inclusive right edge, the same as the mask box's Right.
  EXPECT_EQ(r.view.SelX2(), c.box.Right);
}

// Coordinates are clamped to the bitmap: -5..100 becomes 0..39 by 0..29. A rectangle with equal x
// or equal y has no area and selects nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewSelectRect,
    ::testing::Values(RectCase{"Ordered", 2, 3, 12, 8, true, {2, 3, 11, 7}},
                      RectCase{"Reversed", 12, 8, 2, 3, true, {2, 3, 11, 7}},
                      RectCase{"BeyondTheBitmap", -5, -5, 100, 100, true, {0, 0, 39, 29}},
                      RectCase{"OverTheCorner", 35, 25, 60, 60, true, {35, 25, 39, 29}},
                      RectCase{"NoWidth", 10, 10, 10, 50, false, {}},
                      RectCase{"NoHeight", 3, 7, 20, 7, false, {}},
                      RectCase{"WholeBitmap", 0, 0, 40, 30, true, {0, 0, 39, 29}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ViewSelect, ClientCoordinatesAreConvertedWithTheZoom) {
  TSelRig r;
  r.view.SetSelectionBase(vxsbClientArea);
  r.view.SetZoom(200);
  const int ox = r.view.OffsetX(), oy = r.view.OffsetY();
  r.view.Select(ox + 4, oy + 6, ox + 20, oy + 30);
  EXPECT_EQ(r.Box(), (TRect{2, 3, 9, 14}));
  EXPECT_TRUE(r.view.IsPointInsideSelection(ox + 4, oy + 6));
  EXPECT_FALSE(r.view.IsPointInsideSelection(ox + 2, oy + 6));
}

// The zero-width Select leaves the earlier rectangle in place. The view stays selected with its
// four points, and the mask redrawn from them still covers 0..4.
TEST(ViewSelect, EmptyRectangleRebuildsTheMaskFromThePolygonsThere) {
  TSelRig r;
  r.view.Select(0, 0, 5, 5);
  r.view.Select(10, 10, 10, 50);
  EXPECT_TRUE(r.view.Selected());
  EXPECT_EQ(r.view.PolySelCount(), 4);
  EXPECT_TRUE(MaskIs(r, InRect(0, 0, 4, 4)));
}

// Values hold one entry per polygon: 1 for the first rectangle, 0 for the subtracted one. The 9
// points are 4 + a break marker at index 4 + 4. Once polygons are combined the layout turns free.
TEST(ViewSelect, SubtractLeavesAFrameAndAddExtends) {
  TSelRig r;
  r.view.Select(0, 0, 20, 20);
  r.view.Select(5, 5, 15, 15, vxspSubtract);
  auto frame = [](int x, int y) { return InRect(0, 0, 19, 19)(x, y) && !InRect(5, 5, 14, 14)(x, y); };
  EXPECT_TRUE(MaskIs(r, frame));
  EXPECT_EQ(r.view.SelectionPolygons().Values(), (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(r.view.PolySelCount(), 9);
  EXPECT_TRUE(VXIsSelBreak(r.view.PolySel(4)));
  EXPECT_EQ(r.view.SelectionPolygons().Layout(), vxslFree);
  r.view.Select(25, 0, 30, 5, vxspAdd);
  EXPECT_TRUE(MaskIs(r, [&](int x, int y) { return frame(x, y) || InRect(25, 0, 29, 4)(x, y); }));
  // Subtracting everything leaves no selection, and the box is measured again.
  r.view.Select(0, 0, 40, 30, vxspSubtract);
  EXPECT_FALSE(r.view.Selected());
  EXPECT_TRUE(r.view.SelectionMask()->IsEmpty());
  EXPECT_EQ(r.view.PolySelCount(), 0);
}

// Setting a positive ratio also turns on vxsoSizeable, and a ratio of 0 turns it off again.
TEST(ViewSelect, PositiveAspectRatioFixesTheHeight) {
  TSelRig r;
  r.view.SetSelectionAspectRatio(0.5);
  EXPECT_TRUE(r.view.SelectionOptions().contains(vxsoSizeable));
  r.view.Select(0, 0, 20, 100);
  // The height follows the width: 20 wide at ratio 0.5 gives 10 rows (0..9), whatever height was
  // requested.
  EXPECT_EQ(r.Box(), (TRect{0, 0, 19, 9}));
  // Too tall for the bitmap: the width is cut so that the height fits.
  r.view.Select(0, 20, 30, 0);
  // The box keeps the first corner's row 20 as its top. Only 10 rows remain below it in the 30-row
  // bitmap, and the width shrinks to fit.
  EXPECT_EQ(r.Box(), (TRect{0, 20, 17, 29}));
  r.view.SetSelectionAspectRatio(0);
  EXPECT_FALSE(r.view.SelectionOptions().contains(vxsoSizeable));
}

// ---- ellipses and free polygons ------------------------------------------------------------------------

TEST(ViewSelect, EllipseIsAPolygonOfPointsOnItsOutline) {
  TSelRig r;
  r.view.SelectEllipse(20, 15, 8, 8);
  // Worked: size 8 is radius 4, 2 pi x 4 = 25.13, Trunc gives 25, and 25 div 4 = 6 points.
  ASSERT_EQ(r.view.PolySelCount(), 6);  // max(3, Trunc(2 pi x 4) div 4)
  EXPECT_EQ(r.view.SelectionPolygons().Layout(), vxslEllipse);
  for (int l = 0; l < 6; ++l) {
    // Point l lies at angle 2 pi l / 6 on the circle around (20, 15), rounded to the nearest
    // pixel; point 0 is (24, 15).
    const double t = 2 * std::numbers::pi * l / 6;
    EXPECT_EQ(r.view.PolySel(l), (TPoint{int(std::nearbyint(std::cos(t) * 4 + 20)), int(std::nearbyint(std::sin(t) * 4 + 15))}));
  }
  EXPECT_TRUE(r.Sel(20, 15));
  // (16, 11) is the corner of the ellipse's bounding square, outside the six-sided polygon.
  EXPECT_FALSE(r.Sel(16, 11));
  // Adding a second shape leaves the single-ellipse layout, so the layout becomes free.
  r.view.SelectEllipse(5, 5, 6, 6, vxspAdd);
  EXPECT_EQ(r.view.SelectionPolygons().Layout(), vxslFree);
  EXPECT_TRUE(r.Sel(20, 15));
  EXPECT_TRUE(r.Sel(5, 5));
  // A zero-sized ellipse changes nothing.
  const int before = r.view.PolySelCount();
  // A zero width leaves the polygon list untouched.
  r.view.SelectEllipse(5, 5, 0, 6);
  EXPECT_EQ(r.view.PolySelCount(), before);
}

TEST(ViewSelect, EllipseSizeInClientPixelsFollowsTheZoom) {
  TSelRig r;
  r.view.SetSelectionBase(vxsbClientArea);
  r.view.SetZoom(200);
  // The centre is given in client coordinates, and 16 client pixels at zoom 200 are 8 bitmap
  // pixels. So the result matches the bitmap-coordinate ellipse: six points, the first at (24,
  // 15).
  r.view.SelectEllipse(r.view.XBmp2Scr(20), r.view.YBmp2Scr(15), 16, 16);
  EXPECT_EQ(r.view.PolySelCount(), 6);  // an 8 x 8 bitmap ellipse
  EXPECT_EQ(r.view.PolySel(0), (TPoint{24, 15}));
}

// Points accumulate without touching the mask until EndSelect draws all polygons. AddSelBreak
// starts a new polygon. A point beyond the image is clamped to (40, 30), the bitmap's width and
// height rather than its last pixel.
TEST(ViewSelect, FreePolygonsAreDrawnByEndSelect) {
  TSelRig r;
  r.view.AddSelPoint(2, 2);
  r.view.AddSelPoint(12, 2);
  r.view.AddSelPoint(12, 12);
  EXPECT_TRUE(r.view.Selected());
  EXPECT_TRUE(r.view.SelectionMask()->IsEmpty());  // not drawn yet
  r.view.AddSelPoint(2, 12);
  r.view.AddSelBreak();
  r.view.AddSelPoint(20, 20);
  r.view.AddSelPoint(30, 20);
  r.view.AddSelPoint(60, 60);  // clamped to the bitmap's corner
  EXPECT_EQ(r.view.PolySel(r.view.PolySelCount() - 1), (TPoint{40, 30}));
  r.view.EndSelect();
  EXPECT_TRUE(r.Sel(5, 5));
  // (28, 21) lies inside the triangle (20, 20), (30, 20), (40, 30); (15, 5) lies between the two
  // polygons.
  EXPECT_TRUE(r.Sel(28, 21));
  EXPECT_FALSE(r.Sel(15, 5));
  // Out-of-range indexes read as (0, 0).
  EXPECT_EQ(r.view.PolySel(r.view.PolySelCount()), (TPoint{0, 0}));
  EXPECT_EQ(r.view.PolySel(-1), (TPoint{0, 0}));
  // Removing the second polygon's points removes its marker too.
  for (int i = 0; i < 3; ++i) r.view.DelLastSelPoint();
  EXPECT_EQ(r.view.PolySelCount(), 4);
  EXPECT_EQ(r.view.SelectionPolygons().Values().size(), 1u);
}

// ---- removing, inverting, settings ---------------------------------------------------------------------

TEST(ViewSelect, InvertSwapsThePixelsAndAWholeSelectionInvertsToNothing) {
  // Inversion keeps the result in the mask alone, dropping the polygon points. Inverting a
  // selection that covers the whole image leaves an empty mask, which reads as not selected.
  TSelRig r;
  r.view.Select(5, 5, 10, 10);
  r.view.InvertSelection();
  EXPECT_TRUE(r.view.Selected());
  EXPECT_EQ(r.view.PolySelCount(), 0);
  EXPECT_TRUE(MaskIs(r, [](int x, int y) { return !InRect(5, 5, 9, 9)(x, y); }));
  r.view.Select(0, 0, 40, 30);
  r.view.InvertSelection();
  EXPECT_FALSE(r.view.Selected());
  EXPECT_TRUE(r.view.SelectionMask()->IsEmpty());
}

// A depth change deselects and sets the intensity to the depth's maximum: 255 at 8 bits, 1 at 1
// bit. A depth of 3 is ignored. SetSelectionIntensity rewrites only non-zero bytes, so unselected
// pixels stay 0.
TEST(ViewSelect, IntensityRewritesOnlySelectedBytesAndDepthSetsIt) {
  TSelRig r;
  r.view.Select(1, 1, 5, 5);
  r.view.SetSelectionMaskDepth(8);
  EXPECT_FALSE(r.view.Selected());  // changing the depth deselects
  EXPECT_EQ(r.view.SelectionIntensity(), 255);
  EXPECT_EQ(r.view.SelectionMask()->Bitsperpixel(), 8);
  r.view.SetSelectionMaskDepth(3);  // ignored
  EXPECT_EQ(r.view.SelectionMaskDepth(), 8);
  r.view.Select(2, 2, 6, 6);
  EXPECT_EQ(r.view.SelectionMask()->GetPixel(3, 3), 255);
  r.view.SetSelectionIntensity(128);
  TVXMask* m = r.view.SelectionMask();
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(m->GetPixel(x, y), InRect(2, 2, 5, 5)(x, y) ? 128 : 0) << x << "," << y;
  r.view.SetSelectionMaskDepth(1);
  EXPECT_EQ(r.view.SelectionIntensity(), 1);
}

// After the bitmap is reallocated, Update resizes the mask to match. A selection that still fits
// (2..7 inside 20 x 10) survives. An empty mask is resized as well.
TEST(ViewSelect, MaskFollowsTheBitmapSize) {
  TSelRig r;
  r.view.Select(2, 2, 8, 8);
  TVXBitmap* b = r.view.VXBitmap();
  b->Allocate(20, 10, vx24RGB);
  r.view.Update();
  EXPECT_EQ(r.view.SelectionMask()->Width(), 20);
  EXPECT_EQ(r.view.SelectionMask()->Height(), 10);
  EXPECT_TRUE(r.view.Selected());
  EXPECT_TRUE(MaskIs(r, InRect(2, 2, 7, 7)));
  r.view.Deselect();
  b->Allocate(30, 30, vx24RGB);
  r.view.Update();
  EXPECT_EQ(r.view.SelectionMask()->Width(), 30);
}

struct MoveCase {
  const char* name;
  // cut turns on vxsoCutBorders; dx and dy are the requested move; box is where the 5..14 square
  // is expected to end up.
  bool cut;
  int dx, dy;
  TRect box;  // inclusive, after the move
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class ViewMoveSelection : public ::testing::TestWithParam<MoveCase> {};

// Each case runs twice: once on the polygon-backed rectangle, and once on a mask-only copy made by
// inverting twice, which clears the points. Worked: Inside moves 5..14 by (3, 2) to 8..17 by
// 7..16. StopsAtTheLeft limits dx to -5, so the box starts at column 0.
TEST_P(ViewMoveSelection, MovesWithinTheBitmap) {
  const MoveCase& c = GetParam();
  for (bool ellipse : {false, true}) {
    TSelRig r;
    TVXSelectionOptions o = r.view.SelectionOptions();
    if (c.cut) o.insert(vxsoCutBorders);
    r.view.SetSelectionOptions(o);
    r.view.Select(5, 5, 15, 15);
    if (ellipse) {
      // A selection that lives in the mask alone: the mask content moves.
      r.view.InvertSelection();
      r.view.InvertSelection();
      ASSERT_EQ(r.view.PolySelCount(), 0);
    }
    r.view.MoveSelection(c.dx, c.dy);
    EXPECT_TRUE(MaskIs(r, InRect(c.box.Left, c.box.Top, c.box.Right, c.box.Bottom))) << "free form: " << ellipse;
  }
}

// Without cutting, a move stops at the image edge (dx 100 ends at 30..39). With cutting, dx 30
// takes 5..14 to 35..44, and the part past column 39 is dropped. If the move would push everything
// out, it stops at the edge as if uncut.
INSTANTIATE_TEST_SUITE_P(Table, ViewMoveSelection,
                         ::testing::Values(MoveCase{"Inside", false, 3, 2, {8, 7, 17, 16}},
                                           MoveCase{"StopsAtTheLeft", false, -10, 0, {0, 5, 9, 14}},
                                           MoveCase{"StopsAtTheRight", false, 100, 0, {30, 5, 39, 14}},
                                           MoveCase{"CutStopsWhenAllWouldLeave", true, 100, 0, {30, 5, 39, 14}},
                                           MoveCase{"CutAtTheBorder", true, 30, 0, {35, 5, 39, 14}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the selection stream ---------------------------------------------------------------------------------

// Builds a selection of one kind in a view.
using Builder = std::function<void(TVantrixView&)>;

struct StreamCase {
  const char* name;
  // Runs against a view of the default 40 x 30 rig; the Nothing case saves a view without a
  // selection.
  Builder build;
};
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class ViewSelectionStream : public ::testing::TestWithParam<StreamCase> {};

// Loads into a second view that already has its own selection, which the load must replace. The
// check covers the whole stream being consumed, the mask depth, bounds, Full flag and every pixel,
// and the points, values and layout.
TEST_P(ViewSelectionStream, RoundTripRestoresMaskPolygonsAndLayout) {
  TSelRig r;
  GetParam().build(r.view);
  TVXMemoryStream s;
  r.view.SaveSelectionToStream(s);
  TVXMask saved;
  saved.Assign(*r.view.SelectionMask());
  const std::vector<TPoint> pts = Points(r.view);
  const std::vector<int32_t> values = r.view.SelectionPolygons().Values();
  const int layout = r.view.SelectionPolygons().Layout();
  const bool selected = r.view.Selected();

  TSelRig other;
  other.view.Select(0, 0, 3, 3);  // replaced by the load
  s.SetPosition(0);
  ASSERT_TRUE(other.view.LoadSelectionFromStream(s, vxrsNone));
  EXPECT_EQ(s.Position(), s.Size());
  TVXMask* m = other.view.SelectionMask();
  EXPECT_EQ(other.view.Selected(), selected);
  EXPECT_EQ(m->Bitsperpixel(), saved.Bitsperpixel());
  EXPECT_EQ(other.view.SelectionMaskDepth(), saved.Bitsperpixel());
  EXPECT_EQ((TRect{m->X1(), m->Y1(), m->X2(), m->Y2()}), (TRect{saved.X1(), saved.Y1(), saved.X2(), saved.Y2()}));
  EXPECT_EQ(m->Full(), saved.Full());
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(m->GetPixel(x, y), saved.GetPixel(x, y)) << x << "," << y;
  EXPECT_EQ(Points(other.view), pts);
  EXPECT_EQ(other.view.SelectionPolygons().Values(), values);
  EXPECT_EQ(other.view.SelectionPolygons().Layout(), layout);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ViewSelectionStream,
    ::testing::Values(StreamCase{"Rectangle", [](TVantrixView& v) { v.Select(3, 4, 20, 25); }},
                      StreamCase{"Ellipse", [](TVantrixView& v) { v.SelectEllipse(20, 15, 21, 13); }},
                      StreamCase{"Frame",
                                 [](TVantrixView& v) {
                                   v.Select(0, 0, 30, 20);
                                   v.Select(5, 5, 10, 10, vxspSubtract);
                                 }},
                      StreamCase{"MaskOnly",
                                 [](TVantrixView& v) {
                                   v.Select(5, 5, 10, 10);
                                   v.InvertSelection();
                                 }},
                      StreamCase{"EightBit",
                                 [](TVantrixView& v) {
                                   v.SetSelectionMaskDepth(8);
                                   v.Select(7, 3, 33, 17);
                                   v.SetSelectionIntensity(200);
                                 }},
                      StreamCase{"FreePolygon",
                                 [](TVantrixView& v) {
                                   v.AddSelPoint(1, 1);
                                   v.AddSelPoint(30, 4);
                                   v.AddSelPoint(9, 25);
                                   v.EndSelect();
                                 }},
                      StreamCase{"Nothing", [](TVantrixView&) {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Copies the stream's whole content from its start, independent of the current position.
std::vector<uint8_t> Bytes(TVXMemoryStream& s) { return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size()); }

// Reads a little-endian 32-bit integer at byte offset at.
int32_t I32At(const std::vector<uint8_t>& b, size_t at) {
  return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}

// Worked offsets for a 4-point rectangle: 0 version, 4 width, 8 height, 12 point count, 16..47 the
// points as x,y pairs, 48..63 the polygon box, 64 the value count, 68 the value, 72 the selected
// byte. Further on come 81 layout, 85 bits per pixel, 89..104 the mask box, and the mask bits from
// 106.
TEST(ViewSelectionStreamFormat, FieldsAreWrittenInOrder) {
  TSelRig r;
  r.view.Select(3, 4, 20, 25);
  TVXMemoryStream s;
  r.view.SaveSelectionToStream(s);
  const std::vector<uint8_t> b = Bytes(s);
  EXPECT_EQ(I32At(b, 0), 100001);
  EXPECT_EQ(I32At(b, 4), 40);
  EXPECT_EQ(I32At(b, 8), 30);
  EXPECT_EQ(I32At(b, 12), 4);
  EXPECT_EQ(I32At(b, 16), 3);   // first point x
  EXPECT_EQ(I32At(b, 20), 4);   // first point y
  EXPECT_EQ(I32At(b, 48), 3);   // polygon box x1
  // The polygon box stores 25, the exclusive bottom passed to Select, while the mask box at 101
  // stores the inclusive 24.
  EXPECT_EQ(I32At(b, 60), 25);  // polygon box y2
  EXPECT_EQ(I32At(b, 64), 1);   // one value
  EXPECT_EQ(I32At(b, 68), 1);
  EXPECT_EQ(b[72], 1);          // selected
  EXPECT_EQ(I32At(b, 81), 1);   // layout
  EXPECT_EQ(I32At(b, 85), 1);   // bits per pixel
  EXPECT_EQ(I32At(b, 89), 3);   // mask box X1
  EXPECT_EQ(I32At(b, 101), 24); // mask box Y2
  // Mask rows bottom-up, 40 one-bit pixels padded to 8 bytes: the top row comes last.
  const size_t bits = 106;
  ASSERT_EQ(b.size(), bits + 30 * 8);
  // Pixel 3 lands on bit 4 and pixel 7 on bit 0, so the most significant bit is the leftmost
  // pixel; 0x1F covers pixels 3..7.
  EXPECT_EQ(b[bits + (29 - 4) * 8], 0x1F);  // row 4: pixels 3..7 of the first byte
  EXPECT_EQ(b[bits + (29 - 3) * 8], 0);     // row 3: nothing
}

// A stream of a writer without a version and without values or layout.
std::vector<uint8_t> OldStream() {
  // Layout: width 8, height 2, four points of the rectangle 1..4 by 0..2, its box, the selected
  // byte, two zero fields, bits per pixel, the mask box 1..3 by 0..1, one zero byte, then two mask
  // rows.
  std::vector<uint8_t> b;
  auto i32 = [&](int32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(uint32_t(v) >> (8 * k)));
  };
  i32(8);  // mask 8 x 2
  i32(2);
  i32(4);
  for (int v : {1, 0, 4, 0, 4, 2, 1, 2}) i32(v);
  for (int v : {1, 0, 4, 2}) i32(v);
  b.push_back(1);  // selected
  i32(0);
  i32(0);
  i32(1);  // bits per pixel
  for (int v : {1, 0, 3, 1}) i32(v);
  b.push_back(0);
  // Each row of 8 one-bit pixels is one byte padded to 4; 0x70 sets pixels 1..3, counting from the
  // most significant bit.
  for (int row = 0; row < 2; ++row)
    for (uint8_t v : {uint8_t(0x70), uint8_t(0), uint8_t(0), uint8_t(0)}) b.push_back(v);
  return b;
}

// Without a version field the loader is expected to supply a single value of 1 and layout 0, and
// to rebuild the same 1..3 by 0..1 mask.
TEST(ViewSelectionStreamFormat, OlderStreamsWithoutVersionLoad) {
  TSelRig r(8, 2);
  const std::vector<uint8_t> b = OldStream();
  TVXMemoryStream s(b.data(), b.size());
  ASSERT_TRUE(r.view.LoadSelectionFromStream(s));
  EXPECT_TRUE(r.view.Selected());
  EXPECT_EQ(r.view.PolySelCount(), 4);
  EXPECT_EQ(r.view.SelectionPolygons().Values(), (std::vector<int32_t>{1}));
  EXPECT_EQ(r.view.SelectionPolygons().Layout(), 0);
  EXPECT_TRUE(MaskIs(r, InRect(1, 0, 3, 1)));
}

// Every proper prefix of a valid stream, from zero bytes up to one byte short, is refused by both
// Load and Merge. After all those attempts the earlier selection, 30..34 by 20..24 with its four
// points, is still in place.
TEST(ViewSelectionStreamFormat, CutStreamsAreRefusedAndChangeNothing) {
  TSelRig source;
  source.view.SelectEllipse(20, 15, 21, 13);
  source.view.Select(2, 2, 6, 6, vxspAdd);
  TVXMemoryStream s;
  source.view.SaveSelectionToStream(s);
  const std::vector<uint8_t> full = Bytes(s);
  TSelRig r;
  r.view.Select(30, 20, 35, 25);
  for (size_t n = 0; n < full.size(); ++n) {
    TVXMemoryStream cut(full.data(), n);
    ASSERT_FALSE(r.view.LoadSelectionFromStream(cut)) << "length " << n;
    TVXMemoryStream cut2(full.data(), n);
    ASSERT_FALSE(r.view.MergeSelectionFromStream(cut2)) << "length " << n;
  }
  EXPECT_TRUE(MaskIs(r, InRect(30, 20, 34, 24)));
  EXPECT_EQ(r.view.PolySelCount(), 4);
}

// A byte offset into a valid rectangle stream and the 32-bit value written over it, little-endian.
struct BadField {
  const char* name;
  size_t at;
  int32_t value;
};
void PrintTo(const BadField& c, std::ostream* os) { *os << c.name; }

class ViewSelectionStreamBad : public ::testing::TestWithParam<BadField> {};

// Offsets follow the format test: 4 width, 8 height, 12 point count, 64 value count, 85 bits per
// pixel. A width of 4000 asks for more mask rows than the stream holds. A refused load must leave
// the fresh view unselected.
TEST_P(ViewSelectionStreamBad, InconsistentFieldsAreRefused) {
  TSelRig source;
  source.view.Select(3, 4, 20, 25);
  TVXMemoryStream s;
  source.view.SaveSelectionToStream(s);
  std::vector<uint8_t> b = Bytes(s);
  const BadField& f = GetParam();
  for (int k = 0; k < 4; ++k) b[f.at + k] = uint8_t(uint32_t(f.value) >> (8 * k));
  TSelRig r;
  TVXMemoryStream bad(b.data(), b.size());
  EXPECT_FALSE(r.view.LoadSelectionFromStream(bad));
  EXPECT_FALSE(r.view.Selected());
}

INSTANTIATE_TEST_SUITE_P(Table, ViewSelectionStreamBad,
                         ::testing::Values(BadField{"NegativeWidth", 4, -1}, BadField{"HugeHeight", 8, 1 << 30},
                                           BadField{"BigMaskWithoutBits", 4, 4000},
                                           BadField{"NegativePointCount", 12, -4},
                                           BadField{"PointCountBeyondTheStream", 12, 1 << 28},
                                           BadField{"ValueCountBeyondTheStream", 64, 1 << 28},
                                           BadField{"BitsPerPixelThree", 85, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// The saved selection covers 30..39 by 20..29 of a 40 x 30 image. With vxrsMoveToAdapt it is
// shifted into the 25 x 25 image, ending at 15..24 on both axes. With vxrsNone it is cut to the
// smaller image, and nothing of it remains.
TEST(ViewSelectionStreamFormat, MoveToAdaptBringsTheSelectionIntoASmallerImage) {
  TSelRig big;
  big.view.Select(30, 20, 40, 30);
  TVXMemoryStream s;
  big.view.SaveSelectionToStream(s);
  {
    TSelRig small(25, 25);
    s.SetPosition(0);
    ASSERT_TRUE(small.view.LoadSelectionFromStream(s, vxrsMoveToAdapt));
    EXPECT_EQ(small.view.SelectionMask()->Width(), 25);
    EXPECT_TRUE(MaskIs(small, InRect(15, 15, 24, 24)));
  }
  {
    TSelRig small(25, 25);
    s.SetPosition(0);
    ASSERT_TRUE(small.view.LoadSelectionFromStream(s, vxrsNone));
    EXPECT_FALSE(small.view.Selected());  // cut away entirely
    EXPECT_EQ(small.view.SelectionMask()->Height(), 25);
  }
}

// A merge unions the masks pixel by pixel and keeps the result in the mask only, so the point list
// is cleared.
TEST(ViewSelectionStreamFormat, MergeTakesTheLargerValue) {
  TSelRig a;
  a.view.Select(0, 0, 10, 10);
  TVXMemoryStream s;
  a.view.SaveSelectionToStream(s);
  TSelRig b;
  b.view.Select(20, 20, 30, 30);
  s.SetPosition(0);
  ASSERT_TRUE(b.view.MergeSelectionFromStream(s));
  EXPECT_TRUE(b.view.Selected());
  EXPECT_EQ(b.view.PolySelCount(), 0);
  EXPECT_TRUE(MaskIs(b, [](int x, int y) { return InRect(0, 0, 9, 9)(x, y) || InRect(20, 20, 29, 29)(x, y); }));
  // An 8-bit stream merged into a 1-bit view counts as selected where it is not 0.
  TSelRig e;
  // Intensity 7 is non-zero, so after the merge pixel (6, 6) counts as selected. The receiving
  // view keeps its 1-bit depth.
  e.view.SetSelectionMaskDepth(8);
  e.view.Select(5, 5, 8, 8);
  e.view.SetSelectionIntensity(7);
  TVXMemoryStream s8;
  e.view.SaveSelectionToStream(s8);
  s8.SetPosition(0);
  ASSERT_TRUE(b.view.MergeSelectionFromStream(s8));
  EXPECT_EQ(b.view.SelectionMaskDepth(), 1);
  EXPECT_TRUE(b.Sel(6, 6));
}

// Both calls return false on an empty stack. RestoreSelection(false) applies the top entry and
// keeps it. RestoreSelection(true) and the no-argument form apply it and pop it.
// DiscardSavedSelection pops without applying.
TEST(ViewSelectionSaved, StackRestoresAndPops) {
  TSelRig r;
  EXPECT_FALSE(r.view.RestoreSelection());
  EXPECT_FALSE(r.view.DiscardSavedSelection());
  r.view.Select(1, 1, 5, 5);
  r.view.SaveSelection();
  r.view.Select(10, 10, 20, 20);
  r.view.SaveSelection();
  r.view.Deselect();
  EXPECT_EQ(r.view.SavedSelectionsCount(), 2);
  ASSERT_TRUE(r.view.RestoreSelection(false));
  EXPECT_TRUE(MaskIs(r, InRect(10, 10, 19, 19)));
  EXPECT_EQ(r.view.SavedSelectionsCount(), 2);
  r.view.Deselect();
  ASSERT_TRUE(r.view.RestoreSelection(true));  // the same entry again, then popped
  EXPECT_TRUE(MaskIs(r, InRect(10, 10, 19, 19)));
  EXPECT_EQ(r.view.SavedSelectionsCount(), 1);
  ASSERT_TRUE(r.view.RestoreSelection());
  EXPECT_TRUE(MaskIs(r, InRect(1, 1, 4, 4)));
  r.view.SaveSelection();
  EXPECT_TRUE(r.view.DiscardSavedSelection());
  EXPECT_EQ(r.view.SavedSelectionsCount(), 0);
}

TEST(ViewSelectionSaved, FilesHoldTheStream) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test processes running in parallel from sharing one file.
  const fs::path file = fs::temp_directory_path() / ("vx_selection_" + std::to_string(::getpid()) + ".sel");
  TSelRig r;
  r.view.SelectEllipse(20, 15, 15, 11);
  r.view.SaveSelectionToFile(file.string());
  TVXMask saved;
  saved.Assign(*r.view.SelectionMask());
  r.view.Deselect();
  ASSERT_TRUE(r.view.LoadSelectionFromFile(file.string()));
  EXPECT_TRUE(MaskIs(r, [&](int x, int y) { return saved.GetPixel(x, y) != 0; }));
  r.view.Select(0, 0, 2, 2);
  ASSERT_TRUE(r.view.MergeSelectionFromFile(file.string()));
  EXPECT_TRUE(MaskIs(r, [&](int x, int y) { return saved.GetPixel(x, y) != 0 || InRect(0, 0, 1, 1)(x, y); }));
  fs::remove(file);
  // A missing file raises EVXException rather than returning false.
  EXPECT_THROW(r.view.LoadSelectionFromFile(file.string()), EVXException);
}

// ---- the processing frame -----------------------------------------------------------------------------

// An operation written on the frame of operations that honour a selection: it paints every pixel
// of the region it is given red.
void PaintRegionRed(TVantrixProc& p, bool extract) {
  // BeginImageProcessing accepts only 24-bit RGB here and hands back the region as x1..x2, y1..y2
  // with exclusive ends, plus the bitmap to paint and a mask. EndImageProcessing takes those same
  // two back. The ASSERT returns from this helper on failure, skipping the paint.
  int x1, y1, x2, y2;
  TVXBitmap* bmp = nullptr;
  TVXMask* mask = nullptr;
  ASSERT_TRUE(p.BeginImageProcessing(TVXPixelFormatSet{vx24RGB}, x1, y1, x2, y2, "Red", bmp, mask, 0, extract));
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x) bmp->SetPixels_vx24RGB(x, y, CreateRGB(255, 0, 0));
  p.EndImageProcessing(bmp, mask);
}

// Every pixel is compared with the copied mask: red where selected, the original pattern
// elsewhere. This holds for a rectangle and an ellipse alike, with extraction on.
TEST(ViewSelectionProc, OperationChangesOnlyTheSelectedPixels) {
  for (bool ellipse : {false, true}) {
    TSelRig r;
    if (ellipse) r.view.SelectEllipse(20, 15, 16, 12);
    else r.view.Select(5, 6, 15, 12);
    TVXMask sel;
    sel.Assign(*r.view.SelectionMask());
    PaintRegionRed(*r.view.Proc(), true);
    TVXBitmap* b = r.view.VXBitmap();
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const TRGB want = sel.GetPixel(x, y) ? CreateRGB(255, 0, 0) : PatternAt(x, y);
        ASSERT_TRUE(b->Pixels_vx24RGB(x, y) == want) << x << "," << y << " ellipse " << ellipse;
      }
    // The window shows it (the outline drawn over the selection's edge aside).
    r.view.SetVisibleSelection(false);
    r.Pump();
    EXPECT_TRUE(ScreenShowsMapping(r, kBack));
    // One undo step restores the picture.
    ASSERT_EQ(r.view.Proc()->UndoCount(), 1);
    r.view.Proc()->Undo();
    EXPECT_TRUE(b->Pixels_vx24RGB(20, 15) == PatternAt(20, 15));
  }
}

// With no selection GetReSel returns false and reports the whole image, 0, 0, 40, 30. With a
// selection it returns the exclusive box, the view's own mask pointer, and the four rectangle
// points, poly[2] being the far corner.
TEST(ViewSelectionProc, WithoutExtractionTheRegionIsTheBoxOfTheSelection) {
  TSelRig r;
  TVantrixProc& p = *r.view.Proc();
  int x1, y1, x2, y2;
  const TPoint* poly = nullptr;
  int count = 0;
  TVXMask* mask = nullptr;
  EXPECT_FALSE(p.GetReSel(x1, y1, x2, y2, poly, count, mask));
  EXPECT_EQ((TRect{x1, y1, x2, y2}), (TRect{0, 0, 40, 30}));
  r.view.Select(5, 6, 15, 12);
  ASSERT_TRUE(p.GetReSel(x1, y1, x2, y2, poly, count, mask));
  EXPECT_EQ((TRect{x1, y1, x2, y2}), (TRect{5, 6, 15, 12}));
  EXPECT_EQ(mask, r.view.SelectionMask());
  ASSERT_EQ(count, 4);
  EXPECT_EQ(poly[2], (TPoint{15, 12}));
}

// SaveUndo with the selection kind records the selection. Undo then brings back both the mask and
// the four points of the first rectangle.
TEST(ViewSelectionProc, SelectionUndoRestoresTheSelection) {
  TSelRig r;
  r.view.Select(5, 6, 15, 12);
  r.view.Proc()->SaveUndo(vxuSelection);
  r.view.Select(20, 20, 30, 28);
  r.view.Proc()->Undo();
  EXPECT_TRUE(MaskIs(r, InRect(5, 6, 14, 11)));
  EXPECT_EQ(r.view.PolySelCount(), 4);
  // Loading image undo data from an empty stream is refused.
  EXPECT_FALSE(r.view.LoadUndoData(vxuImage, *std::make_unique<TVXMemoryStream>()));
}

// ---- drags --------------------------------------------------------------------------------------------

struct TDragRig : TSelRig {
  std::vector<std::string> events;
  // An 80 x 60 image under one mouse mode; the three callbacks append to events so a test can
  // check their order.
  TDragRig(TVXMouseInteractItems mode) : TSelRig(80, 60) {
    view.SetMouseInteractGeneral(TVXMouseInteract{mode});
    view.OnSelectionChange = [this](TVXObject*) { events.push_back("change"); };
    view.OnSelectionChanging = [this](TVXObject*) { events.push_back("changing"); };
    view.OnBeforeSelectionChange = [this](TVXObject*) { events.push_back("before"); };
  }
  // X and Y turn bitmap coordinates into the client coordinates that the host's mouse events take.
  int X(int bx) { return view.XBmp2Scr(bx); }
  void Click(TVXMouseButton b, int x, int y) {
    host.MouseDown(b, x, y);
    host.MouseUp(b, x, y);
  }
  // A drag is press, one move and release, all with the same shift state.
  void Drag(int x1, int y1, int x2, int y2, TVXShiftState s = {}) {
    host.MouseDown(mbLeft, x1, y1, s);
    host.MouseMove(x2, y2, s);
    host.MouseUp(mbLeft, x2, y2, s);
  }
  int Y(int by) { return view.YBmp2Scr(by); }
};

// While the button is held, SelX2 is computed from the polygon: a move to column 20 gives the
// inclusive edge 19.
TEST(ViewSelectDrag, RectangleDragSelectsFromPressToRelease) {
  TDragRig r(miSelect);
  r.host.MouseDown(mbLeft, r.X(10), r.Y(5));
  r.host.MouseMove(r.X(20), r.Y(12));
  // During the gesture the box comes from the polygon.
  EXPECT_TRUE(r.view.SelectionGestureActive());
  EXPECT_EQ(r.view.SelX2(), 19);
  r.host.MouseMove(r.X(30), r.Y(25));
  r.host.MouseUp(mbLeft, r.X(30), r.Y(25));
  EXPECT_FALSE(r.view.SelectionGestureActive());
  EXPECT_TRUE(MaskIs(r, InRect(10, 5, 29, 24)));
  // For one press, two moves and one release: one before, three changing and one change.
  EXPECT_EQ(r.events, (std::vector<std::string>{"before", "changing", "changing", "changing", "change"}));
  // A click deselects.
  r.events.clear();
  r.Click(mbLeft, r.X(50), r.Y(50));
  EXPECT_FALSE(r.view.Selected());
  EXPECT_EQ(r.events.back(), "change");
}

// A release 500 client pixels beyond the image is clamped, so the selection ends at column 79 and
// row 59.
TEST(ViewSelectDrag, DraggingBeyondTheImageStopsAtItsEdge) {
  TDragRig r(miSelect);
  r.Drag(r.X(70), r.Y(50), r.X(70) + 500, r.Y(50) + 500);
  EXPECT_TRUE(MaskIs(r, InRect(70, 50, 79, 59)));
}

// With Shift the press starts a new added rectangle. Each further move replaces that rectangle
// rather than appending another.
TEST(ViewSelectDrag, ShiftAddsOnePolygonThatFollowsTheMouse) {
  TDragRig r(miSelect);
  r.Drag(r.X(2), r.Y(2), r.X(10), r.Y(10));
  const TVXShiftState shift{ssShift};
  r.host.MouseDown(mbLeft, r.X(20), r.Y(20), shift);
  r.host.MouseMove(r.X(25), r.Y(25), shift);
  r.host.MouseMove(r.X(30), r.Y(28), shift);
  EXPECT_EQ(r.view.PolySelCount(), 9);  // the old rectangle, a marker and one new rectangle
  r.host.MouseUp(mbLeft, r.X(30), r.Y(28), shift);
  EXPECT_TRUE(MaskIs(r, [](int x, int y) { return InRect(2, 2, 9, 9)(x, y) || InRect(20, 20, 29, 27)(x, y); }));
  // Ctrl subtracts.
  const TVXShiftState ctrl{ssCtrl};
  // Ctrl subtracts 4..7 from the 2..9 square, leaving its rim selected.
  r.Drag(r.X(4), r.Y(4), r.X(8), r.Y(8), ctrl);
  EXPECT_FALSE(r.Sel(5, 5));
  EXPECT_TRUE(r.Sel(3, 3));
}

// Pressing inside a moveable selection drags it: 10..29 moved by (3, 4) becomes 13..32 by 14..33.
TEST(ViewSelectDrag, DraggingInsideTheSelectionMovesIt) {
  TDragRig r(miSelect);
  r.Drag(r.X(10), r.Y(10), r.X(30), r.Y(30));
  r.Drag(r.X(20), r.Y(20), r.X(23), r.Y(24));
  EXPECT_TRUE(MaskIs(r, InRect(13, 14, 32, 33)));
  // Not moveable: the drag makes a new selection.
  r.view.SetSelectionOptions(r.view.SelectionOptions() - TVXSelectionOptions{vxsoMoveable});
  r.Drag(r.X(20), r.Y(20), r.X(23), r.Y(24));
  EXPECT_TRUE(MaskIs(r, InRect(20, 20, 22, 23)));
  // No new selection while one exists.
  r.view.SetSelectionOptions(r.view.SelectionOptions() + TVXSelectionOptions{vxsoDisableNewSelection});
  r.Drag(r.X(40), r.Y(40), r.X(50), r.Y(50));
  EXPECT_TRUE(MaskIs(r, InRect(20, 20, 22, 23)));
}

// The press lands on the far corner (20, 20) of the 10..19 square, and releasing at (30, 25) moves
// that corner, giving 10..29 by 10..24.
TEST(ViewSelectDrag, CornerGripResizesTheRectangle) {
  TDragRig r(miSelect);
  r.Drag(r.X(10), r.Y(10), r.X(20), r.Y(20));
  r.Drag(r.X(20), r.Y(20), r.X(30), r.Y(25));
  EXPECT_TRUE(MaskIs(r, InRect(10, 10, 29, 24)));
}

// The ellipse is centred on the press point with radius set by the drag. A radius of 4 still gets
// 50 points.
TEST(ViewSelectDrag, EllipseDragGetsFiftyPoints) {
  TDragRig r(miSelectCircle);
  r.Drag(r.X(40), r.Y(30), r.X(44), r.Y(34));
  EXPECT_EQ(r.view.PolySelCount(), 50);
  EXPECT_EQ(r.view.SelectionPolygons().Layout(), vxslEllipse);
  EXPECT_TRUE(r.Sel(40, 30));
  EXPECT_FALSE(r.Sel(30, 30));
  // A larger one has a point per pixel of its outline: Trunc(2 pi x 20).
  r.view.Deselect();
  r.Drag(r.X(40), r.Y(30), r.X(60), r.Y(55));
  // Worked: radius 20 gives 2 pi x 20 = 125.66, truncated to 125 points. Column 59 is inside and
  // column 61 outside.
  EXPECT_EQ(r.view.PolySelCount(), 125);
  EXPECT_TRUE(r.Sel(40 + 19, 30));
  EXPECT_FALSE(r.Sel(40 + 21, 30));
}

// Alt makes a circle. The drag is 10 across and 2 down, yet the radius is 10 on both axes, so (40,
// 39) is selected.
TEST(ViewSelectDrag, SquareKeyMakesACircle) {
  TDragRig r(miSelectCircle);
  r.Drag(r.X(40), r.Y(30), r.X(50), r.Y(32), TVXShiftState{ssAlt});
  EXPECT_TRUE(r.Sel(40, 30 + 9));  // radius 10 on both axes
}

// A ratio of 0 with absolute sizes fixes the shape at 10 x 6. The shape is centred on the last
// mouse position (40, 20) rather than anchored at the press.
TEST(ViewSelectDrag, FixedSizeShapeFollowsTheMouse) {
  TDragRig r(miSelect);
  r.view.SetSelectionAspectRatio(0);
  r.view.SetSelectionAbsWidth(10);
  r.view.SetSelectionAbsHeight(6);
  r.host.MouseDown(mbLeft, r.X(30), r.Y(30));
  r.host.MouseMove(r.X(40), r.Y(20));
  r.host.MouseUp(mbLeft, r.X(40), r.Y(20));
  // Half its size around the mouse, the far corner one pixel in.
  EXPECT_TRUE(MaskIs(r, InRect(35, 17, 43, 21)));
}

// Only the left button starts a selection here.
TEST(ViewSelectDrag, OtherButtonsDoNotSelect) {
  TDragRig r(miSelect);
  r.host.MouseDown(mbRight, r.X(10), r.Y(10));
  r.host.MouseMove(r.X(20), r.Y(20));
  r.host.MouseUp(mbRight, r.X(20), r.Y(20));
  EXPECT_FALSE(r.view.Selected());
}

// ---- the outline on the window ------------------------------------------------------------------------

// The window shows the back buffer except on the outline: selected pixels with an unselected
// neighbour (or the image's edge), dashed black and white in runs of four shifted by the phase.
::testing::AssertionResult ScreenShowsOutline(TSelRig& r) {
  // img is the image's client rectangle. sel maps a client pixel back to the bitmap, and anything
  // outside img counts as unselected, so selected pixels on the image border are outline pixels.
  // Worked dash: with phase 0, x + y of 0..3 gives black and 4..7 white; each phase step shifts
  // the dashes by one.
  TVantrixView& v = r.view;
  const TRect img{v.OffsetX(), v.OffsetY(), v.OffsetX() + v.AxisX().R, v.OffsetY() + v.AxisY().R};
  auto sel = [&](int x, int y) {
    return img.Contains(TPoint{x, y}) && v.SelectionMask()->GetPixel(v.XScr2Bmp(x), v.YScr2Bmp(y)) != 0;
  };
  for (int y = 0; y < r.host.ClientHeight(); ++y)
    for (int x = 0; x < r.host.ClientWidth(); ++x) {
      const bool edge = sel(x, y) && !(sel(x - 1, y) && sel(x + 1, y) && sel(x, y - 1) && sel(x, y + 1));
      const TRGB want = !edge ? v.BackBuffer().Pixels_vx24RGB(x, y)
                              : (((x + y + v.SelectionAnimationPhase()) >> 2) & 1) ? CreateRGB(255, 255, 255)
                                                                                    : CreateRGB(0, 0, 0);
      const TRGB got = r.host.ScreenPixel(x, y);
      if (!(got == want))
        return ::testing::AssertionFailure() << "(" << x << "," << y << ") " << (edge ? "outline" : "picture")
                                             << " shows " << int(got.r) << "," << int(got.g) << "," << int(got.b);
    }
  return ::testing::AssertionSuccess();
}

TEST(ViewSelectionOutline, DashedOutlineMarchesWithTheTimer) {
  TSelRig r;
  // Grips are turned off because the helper models only the dashed outline.
  r.view.SetSelectionOptions(r.view.SelectionOptions() - TVXSelectionOptions{vxsoSizeable});  // no grips
  r.view.SetZoom(300);
  r.view.Select(3, 4, 20, 17);
  r.view.SelectEllipse(30, 20, 12, 8, vxspAdd);
  r.Pump();
  EXPECT_TRUE(ScreenShowsOutline(r));
  EXPECT_TRUE(r.host.TimerActive(TVantrixView::kAnimationTimer));
  // The default animation interval is at least 210 ms.
  EXPECT_GE(r.host.TimerInterval(TVantrixView::kAnimationTimer), 210);
  // The new interval is stored but only applied when the selection changes, hence the Select that
  // follows.
  r.view.SetDelayTimer(100);
  r.view.Select(3, 4, 20, 17, vxspAdd);  // any change of the selection applies the interval
  r.Pump();
  EXPECT_EQ(r.host.TimerInterval(TVantrixView::kAnimationTimer), 100);
  const int phase = r.view.SelectionAnimationPhase();
  const int renders = r.view.RenderCount();
  // 300 ms at a 100 ms interval is three ticks: the phase and AniFt each advance by 3. RenderCount
  // stays the same, because ticks redraw only the outline over the copied back buffer.
  r.host.AdvanceTime(300);
  EXPECT_EQ(r.view.SelectionAnimationPhase(), phase + 3);
  EXPECT_EQ(r.view.SelectionPolygons().AniFt(), 3);
  EXPECT_TRUE(ScreenShowsOutline(r));
  EXPECT_EQ(r.view.RenderCount(), renders);  // the ticks only copy and draw the outline
  // Not animated: the phase stands still and the timer stops.
  r.view.SetSelectionOptions(r.view.SelectionOptions() - TVXSelectionOptions{vxsoAnimated});
  r.host.AdvanceTime(1000);
  EXPECT_FALSE(r.host.TimerActive(TVantrixView::kAnimationTimer));
  EXPECT_EQ(r.view.SelectionAnimationPhase(), phase + 3);
  r.Pump();
  EXPECT_TRUE(ScreenShowsOutline(r));
}

// A hidden outline leaves the plain picture on screen and no animation timer running. Showing it
// again changes the screen, and deselecting restores the plain picture.
TEST(ViewSelectionOutline, HiddenOutlineAndDeselectLeaveThePicture) {
  TSelRig r;
  r.view.Select(3, 4, 20, 17);
  r.Pump();
  r.view.SetVisibleSelection(false);
  r.Pump();
  EXPECT_TRUE(ScreenShowsMapping(r, kBack));
  EXPECT_FALSE(r.host.TimerActive(TVantrixView::kAnimationTimer));
  r.view.SetVisibleSelection(true);
  r.Pump();
  EXPECT_FALSE(ScreenShowsMapping(r, kBack));
  r.view.Deselect();
  r.Pump();
  EXPECT_TRUE(ScreenShowsMapping(r, kBack));
}

// These options are drawn into the back buffer, so they show with the outline hidden. MarkOuter
// halves each channel of unselected image pixels with integer division and leaves the surrounding
// background alone.
TEST(ViewSelectionOutline, FilledAndMarkedOutsideAreDrawnIntoTheBackBuffer) {
  TSelRig r;
  r.view.SetVisibleSelection(false);
  r.view.Select(3, 4, 20, 17);
  r.view.SetSelectionOptions(r.view.SelectionOptions() + TVXSelectionOptions{vxsoMarkOuter});
  r.Pump();
  const int ox = r.view.OffsetX(), oy = r.view.OffsetY();
  const TRGB out = PatternAt(25, 20), in = PatternAt(5, 5);
  EXPECT_TRUE(r.host.ScreenPixel(ox + 25, oy + 20) == CreateRGB(out.r / 2, out.g / 2, out.b / 2));
  EXPECT_TRUE(r.host.ScreenPixel(ox + 5, oy + 5) == in);
  EXPECT_TRUE(r.host.ScreenPixel(ox - 3, oy - 3) == kBack);  // the background is not the image
  // Filled swaps the effect: pixels outside the selection are shown unchanged and those inside are
  // altered.
  r.view.SetSelectionOptions(r.view.SelectionOptions() - TVXSelectionOptions{vxsoMarkOuter} +
                             TVXSelectionOptions{vxsoFilled});
  r.Pump();
  EXPECT_TRUE(r.host.ScreenPixel(ox + 25, oy + 20) == out);
  EXPECT_FALSE(r.host.ScreenPixel(ox + 5, oy + 5) == in);
}

// ---- the fuzzer's corpus ------------------------------------------------------------------------------

TEST(ViewSelectionFuzzCorpus, SeedsPassTheFuzzerChecks) {
  // Runs every seed of the selection corpus through VXFuzzSelectionCheck.
  test::ExpectFuzzSeedsPass("selection", VXFuzzSelectionCheck);
}

TEST(ViewSelectionFuzzCorpus, ValidSeedsLoad) {
  // The seeds that are whole streams load into a view of their mask's size.
  for (const char* name : {"rect_1bit.sel", "rect_8bit.sel", "old_without_version.sel", "version_100000.sel",
                           "two_polygons_subtract.sel"}) {
    // Each named seed must load into an 8 x 4 view with the default mode and select columns 1..4
    // of rows 1..2.
    const std::vector<uint8_t> bytes = test::ReadFileBytes(test::FuzzCorpusDir("selection") / name);
    TSelRig r(8, 4);
    TVXMemoryStream s(bytes.data(), bytes.size());
    ASSERT_TRUE(r.view.LoadSelectionFromStream(s)) << name;
    EXPECT_TRUE(MaskIs(r, InRect(1, 1, 4, 2))) << name;
  }
}

}  // namespace
