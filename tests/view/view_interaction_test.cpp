// The mouse interaction framework: the interaction set and its normalisation, which tools it
// enables, the order in which events reach the interactions and the view's own modes, click zoom,
// drag scrolling, moving scroll, cursors and the zone cursor.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "tests/param_names.h"
#include "tests/view/interaction_test_util.h"
#include "view/brush/brush_tool.h"

using namespace vx;
using namespace vx::test;

namespace {

using Log = std::vector<std::string>;

// Builds a TVXMouseInteract from a braced list of items, so the tables below can write sets as
// Set({miZoom, miSelect}).
TVXMouseInteract Set(std::initializer_list<TVXMouseInteractItems> items) { return TVXMouseInteract(items); }

// ---- normalisation ------------------------------------------------------------------------------

struct NormCase {
  const char* name;
  TVXMouseInteract old, requested, want;
  // The value the normaliser is expected to write into its flag argument; in the table it is false
  // only for moving scroll alone and for the empty set.
  bool clearLayers;
};
// Gives each parameterised case its name in test output, through vxtest::TCaseNames.
std::string CaseName(const NormCase& c) { return c.name; }
void PrintTo(const NormCase& c, std::ostream* os) { *os << CaseName(c); }

class ViewInteractNormalize : public ::testing::TestWithParam<NormCase> {};

// Runs each table row through VXNormalizeMouseInteract, passing the previous set, the requested
// set and the flag.
TEST_P(ViewInteractNormalize, KeepsOneExclusiveMode) {
  const NormCase& c = GetParam();
  // Starts the flag at the opposite of the expected value, so the second check passes only if the
  // normaliser really writes it, whichever way the expectation points.
  bool clear = !c.clearLayers;
  EXPECT_EQ(VXNormalizeMouseInteract(c.old, c.requested, clear).bits(), c.want.bits());
  EXPECT_EQ(clear, c.clearLayers);
}

// A bit that matches none of the named items, used by the last case to show that bits the
// normaliser does not know survive unchanged.
const TVXMouseInteract kHighBit = TVXMouseInteract::FromBits(1u << 25);

// Rules shown by the rows: only one exclusive tool survives. A tool added in this call beats one
// that was already set. When several are new, or none is, select wins over the crop and rotate
// tools. Zoom survives only beside scroll, rectangle select and length measuring.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewInteractNormalize,
    ::testing::Values(
        NormCase{"ZoomGoesWithBrush", {}, Set({miZoom, miBrushTool}), Set({miBrushTool}), true},
        NormCase{"NewlyAddedToolWins", Set({miSelect}), Set({miSelect, miBrushTool}), Set({miBrushTool}), true},
        NormCase{"NewlyAddedSelectWins", Set({miBrushTool}), Set({miSelect, miBrushTool}), Set({miSelect}), true},
        NormCase{"LowestWinsWhenBothAreNew", {}, Set({miRotateTool, miSelect, miCropTool}), Set({miSelect}), true},
        NormCase{"LowestOfTheOldWhenNoneIsNew", Set({miCropTool, miSelect}), Set({miCropTool, miSelect}),
                 Set({miSelect}), true},
        NormCase{"ScrollKeepsZoomAndMovingScroll", {}, Set({miZoom, miScroll, miMovingScroll}),
                 Set({miZoom, miScroll, miMovingScroll}), true},
        NormCase{"NewScrollReplacesSelect", Set({miSelect}), Set({miSelect, miScroll}), Set({miScroll}), true},
        NormCase{"RectangleSelectKeepsZoom", {}, Set({miZoom, miSelect}), Set({miZoom, miSelect}), true},
        NormCase{"PolygonSelectDropsZoom", {}, Set({miZoom, miSelectPolygon}), Set({miSelectPolygon}), true},
        NormCase{"MagicWandDropsZoom", {}, Set({miZoom, miSelectMagicWand, miMovingScroll}),
                 Set({miSelectMagicWand, miMovingScroll}), true},
        NormCase{"AngleDropsZoom", {}, Set({miZoom, miMeasureAngle}), Set({miMeasureAngle}), true},
        NormCase{"LengthKeepsZoom", {}, Set({miZoom, miMeasureLength}), Set({miZoom, miMeasureLength}), true},
        NormCase{"PickerDropsZoom", {}, Set({miZoom, miColorPicker}), Set({miColorPicker}), true},
        NormCase{"ZoomAloneClearsLayers", {}, Set({miZoom, miMovingScroll}), Set({miZoom, miMovingScroll}), true},
        NormCase{"MovingScrollAloneKeepsLayers", {}, Set({miMovingScroll}), Set({miMovingScroll}), false},
        NormCase{"EmptyStaysEmpty", Set({miBrushTool}), {}, {}, false},
        NormCase{"UnknownBitsPassThrough", {}, Set({miBrushTool, miSelect}) + kHighBit, Set({miSelect}) + kHighBit,
                 true}),
    vxtest::TCaseNames());

// Setting a general mode normalises it before storing it. Because the flag comes back true for
// select, the layer modes set just before are emptied.
TEST(ViewInteractSet, SettingNormalisesStoresAndEmptiesLayerModes) {
  TViewRig r(100, 100);
  r.view.SetMouseInteractLayers(TVXMouseInteractLayers{mlMoveLayers});
  r.view.SetMouseInteractGeneral(Set({miSelect}));
  EXPECT_EQ(r.view.MouseInteractGeneral(), Set({miSelect}));
  EXPECT_TRUE(r.view.MouseInteractLayers().empty());
  r.view.SetMouseInteractGeneral(Set({miSelect, miBrushTool}));
  EXPECT_EQ(r.view.MouseInteractGeneral(), Set({miBrushTool}));
}

// Which interactions of the fixed list a set enables, and the fill tool's mode.
struct EnableCase {
  const char* name;
  TVXMouseInteract set;
  TVXMouseInteractLayers layers;
  bool crop, creation, points, brush, clone, rotate, fill;
  TVXFillToolMode fillMode;
};
std::string CaseName(const EnableCase& c) { return c.name; }
void PrintTo(const EnableCase& c, std::ostream* os) { *os << CaseName(c); }

class ViewInteractEnable : public ::testing::TestWithParam<EnableCase> {};

// Sets the layer modes first, because the general setter may empty them, then checks each tool's
// Enabled flag against the row. The fill mode is checked only when the fill tool is on.
TEST_P(ViewInteractEnable, SetEnablesItsTools) {
  const EnableCase& c = GetParam();
  TViewRig r(100, 100);
  r.view.SetMouseInteractLayers(c.layers);
  r.view.SetMouseInteractGeneral(c.set);
  EXPECT_EQ(r.view.CropTool()->Enabled(), c.crop);
  EXPECT_EQ(r.view.LayerCreationTool()->Enabled(), c.creation);
  EXPECT_EQ(r.view.LayerPointsTool()->Enabled(), c.points);
  EXPECT_EQ(r.view.BrushTool()->Enabled(), c.brush);
  EXPECT_EQ(r.view.CloneTool()->Enabled(), c.clone);
  EXPECT_EQ(r.view.RotateTool()->Enabled(), c.rotate);
  EXPECT_EQ(r.view.FillTool()->Enabled(), c.fill);
  if (c.fill) {
    EXPECT_EQ(r.view.FillTool()->Mode(), c.fillMode);
  }
  // The button interaction is never enabled by a mode.
  EXPECT_FALSE(r.view.Interactions(r.view.InteractionsCount() - 1)->Enabled());
}

// Fill, alpha fill and the colour picker all use the fill tool with different modes. Rectangle and
// ellipse measuring use the layer creation tool, and length and angle use the layer points tool.
// Moving scroll enables a layer tool only through the layer mode passed with it.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewInteractEnable,
    ::testing::Values(
        // The demonstration program's brush views: the value 2048.
        EnableCase{"DemoBrushValue2048", TVXMouseInteract::FromBits(2048), {},
                   false, false, false, true, false, false, false, vxfmColorFill},
        EnableCase{"CropTool", Set({miCropTool}), {}, true, false, false, false, false, false, false, vxfmColorFill},
        EnableCase{"CloneTool", Set({miCloneTool}), {}, false, false, false, false, true, false, false, vxfmColorFill},
        EnableCase{"RotateTool", Set({miRotateTool}), {},
                   false, false, false, false, false, true, false, vxfmColorFill},
        EnableCase{"ColorFill", Set({miColorFill}), {}, false, false, false, false, false, false, true, vxfmColorFill},
        EnableCase{"AlphaFill", Set({miAlphaFill}), {}, false, false, false, false, false, false, true, vxfmAlphaFill},
        EnableCase{"ColorPicker", Set({miColorPicker}), {},
                   false, false, false, false, false, false, true, vxfmColorPicker},
        EnableCase{"MeasureRect", Set({miMeasureRect}), {},
                   false, true, false, false, false, false, false, vxfmColorFill},
        EnableCase{"MeasureEllipse", Set({miMeasureEllipse}), {},
                   false, true, false, false, false, false, false, vxfmColorFill},
        EnableCase{"MeasureLength", Set({miMeasureLength}), {},
                   false, false, true, false, false, false, false, vxfmColorFill},
        EnableCase{"MeasureAngle", Set({miMeasureAngle}), {},
                   false, false, true, false, false, false, false, vxfmColorFill},
        EnableCase{"MovingScrollCreatingShapeLayers", Set({miMovingScroll}),
                   TVXMouseInteractLayers{mlCreateShapeLayers}, false, true, false, false, false, false, false,
                   vxfmColorFill},
        EnableCase{"MovingScrollEditingLayerPoints", Set({miMovingScroll}),
                   TVXMouseInteractLayers{mlEditLayerPoints}, false, false, true, false, false, false, false,
                   vxfmColorFill},
        EnableCase{"ZoomAndSelectEnableNoTool", Set({miZoom, miSelect}), {},
                   false, false, false, false, false, false, false, vxfmColorFill}),
    vxtest::TCaseNames());

// Eight interactions are held: the seven tools at indices 0 to 6, in this order, and one more at
// index 7. None is enabled on a fresh view.
TEST(ViewInteractSet, TheListHoldsTheToolsInOrder) {
  TViewRig r(100, 100);
  TVantrixView& v = r.view;
  ASSERT_EQ(v.InteractionsCount(), 8);
  EXPECT_EQ(v.Interactions(0), v.CropTool());
  EXPECT_EQ(v.Interactions(1), v.LayerCreationTool());
  EXPECT_EQ(v.Interactions(2), v.LayerPointsTool());
  EXPECT_EQ(v.Interactions(3), v.BrushTool());
  EXPECT_EQ(v.Interactions(4), v.CloneTool());
  EXPECT_EQ(v.Interactions(5), v.RotateTool());
  EXPECT_EQ(v.Interactions(6), v.FillTool());
  for (int i = 0; i < v.InteractionsCount(); ++i) EXPECT_FALSE(v.Interactions(i)->Enabled());
}

// A bitmap selection survives a switch to a mode with no tool, such as zoom. Enabling the brush
// removes it and leaves the selection mask empty.
TEST(ViewInteractSet, EnablingAnEditingToolRemovesTheSelection) {
  TViewRig r(100, 100);
  r.Load(40, 40);
  r.view.SetSelectionBase(vxsbBitmap);
  r.view.SetMouseInteractGeneral(Set({miSelect}));
  r.view.Select(2, 2, 10, 10);
  ASSERT_TRUE(r.view.Selected());
  r.view.SetMouseInteractGeneral(Set({miZoom}));  // no tool: the selection stays
  EXPECT_TRUE(r.view.Selected());
  r.view.SetMouseInteractGeneral(Set({miBrushTool}));
  EXPECT_FALSE(r.view.Selected());
  EXPECT_TRUE(r.view.SelectionMask()->IsEmpty());
}

// The second argument of Add marks the recorder enabled. The third marks whether it asks to be
// cancelled when the mode changes.
TEST(ViewInteractSet, ModeChangeCancelsOnlyEnabledToolsThatAskForIt) {
  TInterRig r(100, 100);
  TRecorder& a = r.Add("a", true, true);
  r.Add("b", true, false);
  r.Add("c", false, true);
  (void)a;
  r.view.SetMouseInteractGeneral(Set({miZoom}));
  // Cancel comes first, then every interaction outside the set is switched off.
  ASSERT_GE(r.log.size(), 1u);
  // Only "a" is both enabled and asking, so it is the only cancel, and it comes before any
  // disable.
  EXPECT_EQ(r.log.front(), "a:cancel");
  EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "b:cancel"), 0);
  EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "c:cancel"), 0);
  EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "a:disable"), 1);
  EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "c:disable"), 0);  // already off: not told again
}

// EnactCurrentTool asks every enabled tool even after one has answered true, and returns true if
// any did. The disabled "c" is never asked.
TEST(ViewInteractSet, EnactAsksEveryEnabledTool) {
  TInterRig r(100, 100);
  TRecorder& a = r.Add("a");
  TRecorder& b = r.Add("b");
  r.Add("c", false);
  EXPECT_FALSE(r.view.EnactCurrentTool());
  EXPECT_EQ(r.log, (Log{"a:enact", "b:enact"}));
  a.EnactResult = true;
  r.log.clear();
  EXPECT_TRUE(r.view.EnactCurrentTool());
  EXPECT_EQ(r.log, (Log{"a:enact", "b:enact"}));
  (void)b;
}

// ImageChange resets each enabled tool except one that reports the change as its own. Here "b"
// reports it and "c" is disabled, so only "a" is reset.
TEST(ViewInteractSet, ImageChangesResetToolsUnlessTheChangeIsTheirOwn) {
  TInterRig r(100, 100);
  TRecorder& a = r.Add("a");
  TRecorder& b = r.Add("b");
  r.Add("c", false);
  b.SetOwnChanges(true);
  r.view.ImageChange(1);
  EXPECT_EQ(r.log, (Log{"a:reset"}));
  (void)a;
}

// A tool's Notify reaches OnUserInteraction with the view as sender, and the event and info are
// passed through unchanged.
TEST(ViewInteractSet, NotificationsReachTheApplication) {
  TInterRig r(100, 100);
  TRecorder& a = r.Add("a");
  TVXObject* sender = nullptr;
  TVXUserInteractionEvent ev = vxiCropCreating;
  int info = 0;
  r.view.OnUserInteraction = [&](TVXObject* s, TVXUserInteractionEvent e, int i) {
    sender = s;
    ev = e;
    info = i;
  };
  a.Notify(vxiPaintEnd, 7);
  EXPECT_EQ(sender, &r.view);
  EXPECT_EQ(ev, vxiPaintEnd);
  EXPECT_EQ(info, 7);
}

// ---- dispatch ------------------------------------------------------------------------------------

TEST(ViewInteractDispatch, PressGoesToExclusivesInOrderUntilTakenThenToEveryEnabled) {
  // Entries with an "x" prefix come from the exclusive pass. The press stops at "b", which takes
  // it, so "c" never sees xdown; every enabled recorder still gets the plain down. The disabled
  // "off" gets nothing.
  TInterRig r(100, 100);
  r.Load(20, 20);
  r.Add("a");
  TRecorder& b = r.Add("b");
  r.Add("c");
  r.Add("off", false);
  b.TakeDown = true;
  r.host.MouseDown(mbLeft, 5, 6);
  EXPECT_EQ(r.log, (Log{"a:xdown L(5,6)", "b:xdown L(5,6)", "a:down L(5,6)", "b:down L(5,6)", "c:down L(5,6)"}));
  r.log.clear();
  // Moves and releases are not taken, so every enabled recorder gets both the exclusive call and
  // the plain call.
  r.host.MouseMove(7, 8);
  EXPECT_EQ(r.log, (Log{"a:xmove", "b:xmove", "c:xmove", "a:move", "b:move", "c:move"}));
  r.log.clear();
  r.host.MouseUp(mbLeft, 7, 8);
  EXPECT_EQ(r.log, (Log{"a:xup L(7,8)", "b:xup L(7,8)", "c:xup L(7,8)", "a:up L(7,8)", "b:up L(7,8)", "c:up L(7,8)"}));
}

// LastCaptured records the capture state the last move was delivered with: off before the press,
// on while the button is held, and off again after the release.
TEST(ViewInteractDispatch, MovesKnowWhetherTheMouseIsCaptured) {
  TInterRig r(100, 100);
  TRecorder& a = r.Add("a");
  r.host.MouseMove(3, 3);
  EXPECT_FALSE(a.LastCaptured);
  r.host.MouseDown(mbLeft, 3, 3);
  r.host.MouseMove(4, 4);
  EXPECT_TRUE(a.LastCaptured);
  r.host.MouseUp(mbLeft, 4, 4);
  r.host.MouseMove(5, 5);
  EXPECT_FALSE(a.LastCaptured);
}

// The view is 102 by 102 and the image 50 by 50. The drag from (30,30) to (60,60) makes a
// selection only when no exclusive handler takes the press.
TEST(ViewInteractDispatch, ExclusivePressHidesItFromTheViewsOwnModes) {
  for (bool take : {false, true}) {
    TInterRig r(102, 102);
    r.Load(50, 50);
    r.view.SetMouseInteractGeneral(Set({miSelect}));
    TRecorder& a = r.Add("a");
    a.TakeDown = take;
    r.Drag(30, 30, 60, 60);
    EXPECT_EQ(r.view.Selected(), !take) << "exclusive press taken: " << take;
  }
}

// With zoom mode a left click takes 100 to 200. If an exclusive handler takes the release, the
// zoom stays at 100.
TEST(ViewInteractDispatch, ExclusiveReleaseHidesTheClickZoom) {
  for (bool take : {false, true}) {
    TInterRig r(102, 102);
    r.Load(50, 50);
    r.view.SetMouseInteractGeneral(Set({miZoom}));
    TRecorder& a = r.Add("a");
    a.TakeUp = take;
    r.Click(mbLeft, 50, 50);
    EXPECT_DOUBLE_EQ(r.view.Zoom(), take ? 100.0 : 200.0);
  }
}

// Once the left button is down, a right press and release reach no interaction and do not zoom.
TEST(ViewInteractDispatch, RightClickDuringALeftDragIsIgnored) {
  TInterRig r(102, 102);
  r.Load(50, 50);
  r.view.SetMouseInteractGeneral(Set({miZoom}));
  r.Add("a");
  r.host.MouseDown(mbLeft, 40, 40);
  r.log.clear();
  r.host.MouseDown(mbRight, 40, 40);
  r.host.MouseUp(mbRight, 40, 40);
  EXPECT_TRUE(r.log.empty());
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 100.0);
  // The left drag goes on with the capture it had, and ends away from the press: no zoom.
  r.host.MouseMove(45, 40);
  ASSERT_FALSE(r.log.empty());
  EXPECT_TRUE(r.host.HasCapture());
  r.host.MouseUp(mbLeft, 45, 40);
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 100.0);
  EXPECT_FALSE(r.host.HasCapture());
  // Without the left button a right click zooms out.
  r.Click(mbRight, 40, 40);
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 75.0);
}

// MouseLeave goes to each enabled recorder.
TEST(ViewInteractDispatch, LeaveKeysAndDoubleClick) {
  TInterRig r(100, 100);
  r.Add("a");
  TRecorder& b = r.Add("b");
  r.Add("c");
  r.Add("off", false);
  std::vector<std::string> app;
  r.view.OnVirtualKey = [&](TVXObject*, int k, TVXShiftState, bool d) {
    app.push_back(std::to_string(k) + (d ? "down" : "up"));
    r.log.push_back("app");
  };
  r.host.MouseLeave();
  EXPECT_EQ(r.log, (Log{"a:leave", "b:leave", "c:leave"}));
  r.log.clear();
  // For each key event the enabled interactions are told first, and OnVirtualKey runs after them.
  // The log shows vkLeft as 37.
  r.host.KeyPress(vkLeft);
  r.host.KeyRelease(vkLeft);
  EXPECT_EQ(r.log, (Log{"a:keydown37", "b:keydown37", "c:keydown37", "app", "a:keyup37", "b:keyup37", "c:keyup37",
                        "app"}));
  EXPECT_EQ(app, (std::vector<std::string>{"37down", "37up"}));
  r.log.clear();
  // "b" takes the double click, so "c" after it never receives it.
  b.TakeDoubleClick = true;
  r.host.DoubleClick(5, 5);
  EXPECT_EQ(r.log, (Log{"a:dblclick", "b:dblclick"}));
}

// Pump first so nothing is pending. The rectangles the tools report on a move are then joined:
// {10,10,20,20} and {30,5,40,12} give {10,5,40,20}.
TEST(ViewInteractDispatch, MoveInvalidationIsCollectedAndInvalidated) {
  TInterRig r(100, 100);
  TRecorder& a = r.Add("a");
  TRecorder& b = r.Add("b");
  r.host.Pump();
  ASSERT_TRUE(r.host.PendingPaint().IsEmpty());
  a.InvalidateOnMove = TRect{10, 10, 20, 20};
  b.InvalidateOnMove = TRect{30, 5, 40, 12};
  r.host.MouseMove(50, 50);
  EXPECT_EQ(r.host.PendingPaint(), (TRect{10, 5, 40, 20}));
}

// ---- click zoom ----------------------------------------------------------------------------------

struct ClickZoomCase {
  double from;
  TVXMouseButton button;
  double want;
};
// The name is the button plus the starting zoom. The bounds check sends any button beyond the
// three known ones to the plain word "button".
std::string CaseName(const ClickZoomCase& c) {
  static const char* const kButtons[] = {"left", "right", "middle"};
  const std::string button = c.button < std::size(kButtons) ? kButtons[c.button] : "button";
  return button + "_at_" + vxtest::NumberName(c.from);
}
void PrintTo(const ClickZoomCase& c, std::ostream* os) { *os << CaseName(c); }

class ViewClickZoom : public ::testing::TestWithParam<ClickZoomCase> {};

// Records the bitmap point under (90,90)... rather (90,110) before the click, clicks with the
// row's button, and checks that both axes reached the expected zoom.
TEST_P(ViewClickZoom, ClickStepsTheZoomKeepingThePointUnderTheMouse) {
  const ClickZoomCase& c = GetParam();
  TViewRig r(202, 202);
  r.Load(300, 300);
  r.view.SetMouseInteractGeneral(Set({miZoom}));
  r.view.SetZoom(c.from);
  r.Pump();
  const int x = 90, y = 110;
  const int bx = r.view.XScr2Bmp(x), by = r.view.YScr2Bmp(y);
  r.host.MouseDown(c.button, x, y);
  r.host.MouseUp(c.button, x, y);
  EXPECT_DOUBLE_EQ(r.view.Zoom(), c.want);
  EXPECT_DOUBLE_EQ(r.view.ZoomY(), c.want);
  // For the 300-pixel image, want * 3 is its width at that percentage. The check runs only when
  // this exceeds 400, which in this table is just the 100 to 200 case (600 > 400).
  if (c.want > c.from && c.want * 3 > 2 * 200) {
    // Zooming in around a point keeps that bitmap point under the mouse once the image is
    // larger than the view (a smaller one stays centred).
    EXPECT_NEAR(r.view.XScr2Bmp(x), bx, 1);
    EXPECT_NEAR(r.view.YScr2Bmp(y), by, 1);
  }
  r.Pump();
  // After a repaint the screen must still show the image mapped correctly at the new zoom and
  // position.
  EXPECT_TRUE(ScreenShowsMapping(r, RGBOf(RGBColor(10, 20, 30))));
}

// Left clicks step up: 30 to 33, 1 to 2, 75 to 100, 100 to 200. Right clicks step down: 150 to
// 100, 300 to 200, 40 to 33, 100 to 75. A right click at 2 stays at 2, and a middle click leaves
// 50 alone.
INSTANTIATE_TEST_SUITE_P(Table, ViewClickZoom,
                         ::testing::Values(ClickZoomCase{30, mbLeft, 33}, ClickZoomCase{100, mbLeft, 200},
                                           ClickZoomCase{1, mbLeft, 2}, ClickZoomCase{75, mbLeft, 100},
                                           ClickZoomCase{150, mbRight, 100}, ClickZoomCase{300, mbRight, 200},
                                           ClickZoomCase{2, mbRight, 2}, ClickZoomCase{40, mbRight, 33},
                                           ClickZoomCase{100, mbRight, 75}, ClickZoomCase{50, mbMiddle, 50}),
                         vxtest::TCaseNames());

// OnZoomIn may overwrite the proposed zoom through its reference, here always with 150. A release
// one pixel off the press is not a click, so it leaves the zoom at 100.
TEST(ViewClickZoom, HandlersMayChangeTheNewZoomAndOnlyClicksZoom) {
  TViewRig r(202, 202);
  r.Load(100, 100);
  r.view.SetMouseInteractGeneral(Set({miZoom}));
  r.view.OnZoomIn = [](TVXObject*, double& z) { z = 150; };
  r.host.MouseDown(mbLeft, 100, 100);
  r.host.MouseUp(mbLeft, 100, 101);  // moved: not a click
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 100.0);
  r.host.MouseDown(mbLeft, 100, 100);
  r.host.MouseUp(mbLeft, 100, 100);
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 150.0);
}

// Without miZoom in the set, a left click does not change the zoom.
TEST(ViewClickZoom, NoZoomWithoutTheMode) {
  TViewRig r(202, 202);
  r.Load(100, 100);
  r.view.SetMouseInteractGeneral(Set({miMovingScroll}));
  r.host.MouseDown(mbLeft, 100, 100);
  r.host.MouseUp(mbLeft, 100, 100);
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 100.0);
}

// ---- drag scroll -----------------------------------------------------------------------------------

struct ScrollCase {
  int startX, startY;
  int dx, dy;
  double rate;
  int wantX, wantY;
};
// Builds the name from the start, the drag and the rate. NumberName is used for values that may be
// negative or fractional.
std::string CaseName(const ScrollCase& c) {
  return "from" + std::to_string(c.startX) + "_" + std::to_string(c.startY) + "_by" + vxtest::NumberName(c.dx) + "_" +
         vxtest::NumberName(c.dy) + "_rate" + vxtest::NumberName(c.rate);
}
void PrintTo(const ScrollCase& c, std::ostream* os) { *os << CaseName(c); }

class ViewDragScroll : public ::testing::TestWithParam<ScrollCase> {};

// Auto cursors are turned on so the scroll cursor appears while dragging. The drag goes in two
// moves to show that the offset builds up across moves; the release must not move the view
// further.
TEST_P(ViewDragScroll, DragMovesTheImageWithTheMouse) {
  const ScrollCase& c = GetParam();
  TViewRig r(202, 202);
  r.Load(400, 400);
  r.view.SetAutoCursors(true);
  r.view.SetMouseInteractGeneral(Set({miScroll}));
  r.view.SetMouseScrollRate(c.rate);
  r.view.SetViewXY(c.startX, c.startY);
  r.Pump();
  r.host.MouseDown(mbLeft, 100, 100);
  EXPECT_EQ(r.host.Cursor(), TVantrixView::kScrollCursor);
  r.host.MouseMove(100 + c.dx / 2, 100 + c.dy / 2);
  r.host.MouseMove(100 + c.dx, 100 + c.dy);
  EXPECT_EQ(r.view.ViewX(), c.wantX);
  EXPECT_EQ(r.view.ViewY(), c.wantY);
  r.host.MouseUp(mbLeft, 100 + c.dx, 100 + c.dy);
  EXPECT_EQ(r.view.ViewX(), c.wantX);
  EXPECT_EQ(r.view.ViewY(), c.wantY);
  EXPECT_EQ(r.host.Cursor(), TVantrixView::kDefaultViewCursor);
  r.Pump();
  EXPECT_TRUE(ScreenShowsMapping(r, RGBOf(RGBColor(10, 20, 30))));
}

// The view moves opposite to the drag by drag times rate. From 50, a drag of 10 gives 40. From 5
// it stops at 0. A drag of -10,-7 gives 60,57. At rate 2, 10,3 gives 30,44. At rate 0.5, 3 gives
// 48.5 and the test expects 49.
INSTANTIATE_TEST_SUITE_P(Table, ViewDragScroll,
                         ::testing::Values(ScrollCase{50, 50, 10, 0, 1.0, 40, 50}, ScrollCase{5, 50, 10, 0, 1.0, 0, 50},
                                           ScrollCase{50, 50, -10, -7, 1.0, 60, 57},
                                           ScrollCase{50, 50, 10, 3, 2.0, 30, 44},
                                           ScrollCase{50, 50, 3, 0, 0.5, 49, 50}),
                         vxtest::TCaseNames());

// A 50 by 50 image fits in the 202 by 202 view. The press keeps the default cursor and the drag
// leaves ViewX at 0.
TEST(ViewDragScroll, AnImageThatCannotScrollIsNotDragged) {
  TViewRig r(202, 202);
  r.Load(50, 50);
  r.view.SetAutoCursors(true);
  r.view.SetMouseInteractGeneral(Set({miScroll}));
  r.Pump();
  r.host.MouseDown(mbLeft, 100, 100);
  EXPECT_EQ(r.host.Cursor(), TVantrixView::kDefaultViewCursor);
  r.host.MouseMove(120, 100);
  r.host.MouseUp(mbLeft, 120, 100);
  EXPECT_EQ(r.view.ViewX(), 0);
}

// With both zoom and scroll, a press shows the scroll cursor. A release at the same point puts the
// default cursor back and counts as a click zoom from 100 to 200.
TEST(ViewDragScroll, ClickWithZoomAndScrollRestoresTheCursorAndZooms) {
  TViewRig r(202, 202);
  r.Load(400, 400);
  r.view.SetAutoCursors(true);
  r.view.SetMouseInteractGeneral(Set({miZoom, miScroll}));
  r.Pump();
  r.host.MouseDown(mbLeft, 100, 100);
  EXPECT_EQ(r.host.Cursor(), TVantrixView::kScrollCursor);
  r.host.MouseUp(mbLeft, 100, 100);
  EXPECT_EQ(r.host.Cursor(), TVantrixView::kDefaultViewCursor);
  EXPECT_DOUBLE_EQ(r.view.Zoom(), 200.0);
}

// The view position follows the mouse's fraction of the client size: (fraction - 0.02) * 1.05 *
// max. At half the width that gives (0.5 - 0.02) * 1.05 = 0.504 of max X. The host clock is
// advanced before each check so the scroll has time to reach its target.
TEST(ViewMovingScroll, TheMousePositionChoosesThePartShown) {
  TViewRig r(202, 202);
  r.Load(600, 400);
  r.view.SetMouseInteractGeneral(Set({miMovingScroll}));
  int mx, my;
  r.view.GetMaxViewXY(mx, my);
  ASSERT_GT(mx, 0);
  const int cw = r.view.ClientWidth(), ch = r.view.ClientHeight();
  r.host.MouseMove(cw / 2, ch / 4);
  r.host.AdvanceTime(3000);
  EXPECT_EQ(r.view.ViewX(), int((double(cw / 2) / cw - 0.02) * 1.05 * mx));
  EXPECT_EQ(r.view.ViewY(), int((double(ch / 4) / ch - 0.02) * 1.05 * my));
  // A position past the right edge is clamped to max X. A mouse y of 0 gives a negative fraction,
  // which is clamped to 0.
  r.host.MouseMove(cw + 40, 0);  // beyond the right edge: the last position, clamped
  r.host.AdvanceTime(3000);
  EXPECT_EQ(r.view.ViewX(), mx);
  EXPECT_EQ(r.view.ViewY(), 0);
}

// ---- cursors -----------------------------------------------------------------------------------------

TEST(ViewCursors, TheViewRegistersItsShapesUnderTheirIds) {
  // 37 shapes under ids 1778 to 1814 inclusive, one per id with no gaps.
  TViewRig r(100, 100);
  const auto& cursors = r.host.RegisteredCursors();
  ASSERT_EQ(cursors.size(), 37u);
  EXPECT_EQ(cursors.begin()->first, 1778);
  EXPECT_EQ(cursors.rbegin()->first, 1814);
  // Two resource names repeat: those ids share the shape.
  EXPECT_EQ(cursors.at(1796).Pixels, cursors.at(1795).Pixels);
  EXPECT_EQ(cursors.at(1806).Pixels, cursors.at(1805).Pixels);
  EXPECT_NE(cursors.at(1785).Pixels, cursors.at(1782).Pixels);
  EXPECT_NE(cursors.at(1797).Pixels, cursors.at(1796).Pixels);
  // The default crosshair: black arms through the hot spot, a rim around them, the rest clear.
  const TVXCursorPicture& cross = cursors.at(1785);
  auto at = [&](int x, int y) { return cross.Pixels[y * cross.Width + x]; };
  EXPECT_EQ(at(cross.HotX + 6, cross.HotY), 1);
  EXPECT_EQ(at(cross.HotX, cross.HotY - 6), 1);
  EXPECT_EQ(at(cross.HotX + 6, cross.HotY + 1), 2);
  EXPECT_EQ(at(cross.HotX + 6, cross.HotY + 6), 0);
}

// Only a view with automatic cursors puts its own default cursor on the host at the first paint;
// otherwise the host keeps crDefault. A view built with an owner starts with AutoCursors on.
TEST(ViewCursors, OwnCursorIsAppliedOnTheFirstPaintWhenAutomatic) {
  for (bool automatic : {false, true}) {
    TVXHeadlessHost host(100, 100);
    TVantrixView view;
    view.SetAutoCursors(automatic);
    view.SetHost(&host);
    host.Pump();
    EXPECT_EQ(host.Cursor(), automatic ? TVantrixView::kDefaultViewCursor : crDefault);
  }
  TVXComponent owner;
  TVantrixView owned(&owner);
  EXPECT_TRUE(owned.AutoCursors());
}

// OnSetCursor may replace the requested cursor through its reference; here it turns 1790 into
// 1789. Both the view and the host then report 1789.
TEST(ViewCursors, HandlerMayChangeTheCursorAndZoneCursorHidesThePointer) {
  TViewRig r(100, 100);
  r.view.SetAutoCursors(true);
  r.view.OnSetCursor = [](TVXObject*, TVXCursor& c) {
    if (c == 1790) c = 1789;
  };
  r.view.SetCursor(1790);
  EXPECT_EQ(r.view.Cursor(), 1789);
  EXPECT_EQ(r.host.Cursor(), 1789);
  r.view.OnSetCursor = nullptr;
  // A temporary cursor shows at once, and RestoreCursor returns to the cursor set before it.
  r.view.SetTempCursor(1783);
  EXPECT_EQ(r.host.Cursor(), 1783);
  r.view.RestoreCursor();
  EXPECT_EQ(r.host.Cursor(), 1789);
  // While the zone cursor is shown the host pointer is crNone, even when a temporary cursor is
  // set. Restoring the zone cursor and then the cursor brings back 1789.
  r.view.ShowZoneCursor(vxcsCircle, 20, 20);
  EXPECT_EQ(r.host.Cursor(), crNone);
  r.view.SetTempCursor(1783);
  EXPECT_EQ(r.host.Cursor(), crNone);
  r.view.RestoreZoneCursor();
  r.view.RestoreCursor();
  EXPECT_EQ(r.host.Cursor(), 1789);
}

// With automatic cursors off, SetTempCursor leaves the host cursor as it was.
TEST(ViewCursors, TemporaryCursorsNeedAutoCursors) {
  TViewRig r(100, 100);
  r.view.SetAutoCursors(false);
  const TVXCursor before = r.host.Cursor();
  r.view.SetTempCursor(1783);
  EXPECT_EQ(r.host.Cursor(), before);
}

// The zone cursor: an outline of its size in bitmap pixels scaled by the zoom, inverted over the
// picture, centred on the mouse; it follows the mouse and goes when the mouse leaves.
TEST(ViewCursors, ZoneCursorIsDrawnInvertedAtTheMouse) {
  // A 10 by 10 zone at zoom 200 covers 20 client pixels. Around the mouse at (100,100) its outline
  // runs from 90 to 109 on each axis.
  TViewRig r(202, 202);
  r.Load(300, 300);
  r.view.SetZoom(200);
  r.view.SetZoneCursorSize(10, 10);
  r.view.SetZoneCursor(vxcsRectangle);
  r.Pump();
  // A pixel counts as inverted when the screen pixel is the bitwise complement of the back buffer
  // pixel in every channel.
  auto inverted = [&](int x, int y) {
    const TRGB p = r.view.BackBuffer().Pixels_vx24RGB(x, y), s = r.host.ScreenPixel(x, y);
    return s.r == uint8_t(~p.r) && s.g == uint8_t(~p.g) && s.b == uint8_t(~p.b);
  };
  r.host.MouseMove(100, 100);
  r.Pump();
  // 20 x 20 client pixels from (90, 90).
  EXPECT_TRUE(inverted(90, 95));
  EXPECT_TRUE(inverted(109, 95));
  EXPECT_TRUE(inverted(95, 90));
  EXPECT_TRUE(inverted(95, 109));
  // Only the outline is inverted: (91,95) lies inside the zone and shows the plain picture.
  EXPECT_FALSE(inverted(91, 95));
  EXPECT_TRUE(inverted(100, 103));  // the crosshair
  // Moving to (140,100) removes the old outline at x 90 and draws the new one from x 130.
  r.host.MouseMove(140, 100);
  r.Pump();
  EXPECT_FALSE(inverted(90, 95));
  EXPECT_TRUE(inverted(130, 95));
  // After the mouse leaves, both the outline and the crosshair are gone from the screen.
  r.host.MouseLeave();
  r.Pump();
  EXPECT_FALSE(inverted(130, 95));
  EXPECT_FALSE(inverted(140, 103));
}

}  // namespace
