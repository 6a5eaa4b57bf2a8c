// The Qt view host with a small control: client size with border and scroll bars, scroll bar
// actions, posted messages through the event loop, mouse, wheel and keys in client coordinates,
// timers, cursors, and the screen bitmap reaching what the widget shows.
#include <gtest/gtest.h>

#include <QBitmap>
#include <QCoreApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "base/exception.h"
#include "bitmap/bitmap.h"
#include "platform/qt/qt_application.h"
#include "platform/qt/qt_view_host.h"

using namespace vx;

namespace {

// Turns the shift state into letters in a fixed order, S A C L R M D, or "-" when no flag is set.
// For example, Shift with the left button held gives "SL".
std::string ShiftText(TVXShiftState s) {
  std::string t;
  const std::pair<TVXShiftStateFlag, const char*> names[] = {{ssShift, "S"}, {ssAlt, "A"}, {ssCtrl, "C"}, {ssLeft, "L"},
                                                             {ssRight, "R"}, {ssMiddle, "M"}, {ssDouble, "D"}};
  for (auto [f, n] : names)
    if (s.contains(f)) t += n;
  return t.empty() ? "-" : t;
}

// A control that logs what reaches it and paints a pattern telling each pixel's place:
// red = x, green = y, blue = 77.
class TTestControl : public IVXControlClient {
public:
  // Registering in the constructor and clearing in the destructor keeps the host from calling a
  // destroyed control. The fixture destroys the control before the parent that deletes the host.
  explicit TTestControl(TVXQtViewHost& h) : host(h) { host.SetClient(this); }
  ~TTestControl() override { host.SetClient(nullptr); }

  // Every call is counted, even with painting switched off. The pattern is built at client size
  // with red = x and green = y, both cut to 8 bits, so they wrap past 255. Only the asked
  // rectangle r is presented.
  void HostPaint(const TRect& r) override {
    ++paints;
    if (!paintPattern) return;
    TVXBitmap back(host.ClientWidth(), host.ClientHeight(), vx24RGB);
    for (int y = 0; y < back.Height(); ++y)
      for (int x = 0; x < back.Width(); ++x) back.SetPixels_vx24RGB(x, y, CreateRGB(uint8_t(x), uint8_t(y), 77));
    host.Present(back, r);
  }
  void HostResized() override { ++resized; }
  void HostMouseDown(TVXMouseButton b, TVXShiftState s, int x, int y) override { Log("down", b, s, x, y); }
  void HostMouseMove(TVXShiftState s, int x, int y) override { Log("move", -1, s, x, y); }
  void HostMouseUp(TVXMouseButton b, TVXShiftState s, int x, int y) override { Log("up", b, s, x, y); }
  void HostDoubleClick(TVXShiftState s, int x, int y) override { Log("dbl", -1, s, x, y); }
  void HostMouseLeave() override {}
  // The return value tells the host whether the wheel was used. The wheel test checks that it
  // decides whether the event is accepted.
  bool HostMouseWheel(TVXShiftState s, int d, int x, int y) override {
    Log("wheel " + std::to_string(d), -1, s, x, y);
    return useWheel;
  }
  // The key comes by reference. Setting it to 0 marks it handled; leaving it nonzero lets the host
  // pass it on.
  void HostKeyDown(int& k, TVXShiftState s) override {
    log.push_back("keydown " + std::to_string(k) + " " + ShiftText(s));
    if (consumeKeys) k = 0;
  }
  void HostKeyUp(int& k, TVXShiftState) override { log.push_back("keyup " + std::to_string(k)); }
  // When moveTo is set, the control moves the bar on every code except scEndScroll. This shows
  // that the host moves the bar only where the control puts it.
  void HostScroll(TVXScrollBarKind b, TVXScrollCode c, int pos) override {
    log.push_back("scroll " + std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(pos));
    if (moveTo >= 0 && c != scEndScroll) host.SetScrollBarPosition(b, moveTo);
  }
  // On the killAfter-th tick the control kills its own timer; -1 never matches, so the timer runs
  // on.
  void HostTimer(int id) override {
    ++ticks;
    if (ticks == killAfter) host.KillTimer(id);
  }
  void HostMessage(int msg, intptr_t w, intptr_t l) override {
    // Message 666 throws, to test how the host shows a control's exceptions; every other message
    // is recorded.
    if (msg == 666) throw EVXException("Bitmaps are not same size");
    messages.push_back({msg, w, l});
  }
  void HostFocusChanged(bool) override {}

  void Log(const std::string& what, int b, TVXShiftState s, int x, int y) {
    log.push_back(what + (b >= 0 ? " b" + std::to_string(b) : "") + " " + ShiftText(s) + " " + std::to_string(x) + "," +
                  std::to_string(y));
  }

  struct TMsg {
    int msg;
    intptr_t w, l;
  };
  TVXQtViewHost& host;
  std::vector<std::string> log;
  std::vector<TMsg> messages;
  // killAfter and moveTo use -1 for "off". The switches let a test turn off painting, wheel use
  // and key consumption.
  int paints = 0, resized = 0, ticks = 0, killAfter = -1, moveTo = -1;
  bool paintPattern = true, useWheel = true, consumeKeys = true;
};

class QtViewHost : public ::testing::Test {
protected:
  // The host is 200 × 150 at (10, 20) inside a 400 × 300 parent; CheckSteps starts from that outer
  // size.
  QtViewHost() {
    parent.resize(400, 300);
    host->setGeometry(10, 20, 200, 150);
  }
  // Viewport sizes and grabs are only meaningful once the window is mapped. The ASSERT only leaves
  // Show, not the calling test.
  void Show() {
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  }
  QWidget parent;
  // Declared after parent so the parent exists to own it, and before control, which dereferences
  // it on construction.
  TVXQtViewHost* host = new TVXQtViewHost(&parent);  // owned by parent
  TTestControl control{*host};
};

struct TSizeStep {
  const char* name;
  int border;         // -1 unchanged, 0 off, 1 on
  int vbar, hbar;     // -1 unchanged, 0 hidden, 1 shown
  int outerW, outerH; // 0: unchanged
};

// Expected client size: outer size less border and shown bars.
void CheckSteps(QtViewHost& t, TVXQtViewHost& host, TTestControl& control, bool shown) {
  // The steps add up: each changes only what it names, on top of the state left by the steps
  // before, and that state is tracked in border, vbar, hbar, w and h.
  const TSizeStep steps[] = {
      {"plain", -1, -1, -1, 0, 0},
      {"vertical bar", -1, 1, -1, 0, 0},
      {"both bars", -1, -1, 1, 0, 0},
      {"border", 1, -1, -1, 0, 0},
      {"larger", -1, -1, -1, 260, 190},
      {"vertical bar hidden", -1, 0, -1, 0, 0},
      {"no border, no bars", 0, -1, 0, 0, 0},
  };
  bool border = false, vbar = false, hbar = false;
  int w = 200, h = 150;
  for (const TSizeStep& s : steps) {
    SCOPED_TRACE(s.name);
    const int resizedBefore = control.resized;
    // The assignment inside the call records the new state for the expected sizes below.
    if (s.border >= 0) host.SetHasBorder(border = s.border == 1);
    if (s.vbar >= 0) host.SetScrollBarVisible(sbVertical, vbar = s.vbar == 1);
    if (s.hbar >= 0) host.SetScrollBarVisible(sbHorizontal, hbar = s.hbar == 1);
    const bool outer = s.outerW > 0;
    if (outer) host.resize(w = s.outerW, h = s.outerH);
    QCoreApplication::processEvents();
    // For the "larger" step, with the border and both bars: client = 260 − 2b − sb wide and 190 −
    // 2b − sb high.
    const int b = border ? host.BorderMetric() : 0, sb = host.ScrollBarMetric();
    EXPECT_EQ(host.Width(), w);
    EXPECT_EQ(host.ClientWidth(), w - 2 * b - (vbar ? sb : 0));
    EXPECT_EQ(host.ClientHeight(), h - 2 * b - (hbar ? sb : 0));
    EXPECT_EQ(host.Screen().Width(), host.ClientWidth());
    EXPECT_EQ(host.Screen().Height(), host.ClientHeight());
    EXPECT_EQ(host.Screen().PixelFormat(), vx24RGB);
    EXPECT_EQ(host.ScrollBarVisible(sbVertical), vbar);
    if (shown) {
      EXPECT_EQ(host.viewport()->width(), host.ClientWidth());
      EXPECT_EQ(host.viewport()->height(), host.ClientHeight());
    }
    // Changes the control asked for are not reported back; an outer resize of a shown window is.
    EXPECT_EQ(control.resized - resizedBefore, outer && shown ? 1 : 0);
  }
  (void)t;
}

// While hidden, the viewport is not compared, and no resize may be reported.
TEST_F(QtViewHost, ClientSizeFollowsBorderAndScrollBarsWhileHidden) { CheckSteps(*this, *host, control, false); }

TEST_F(QtViewHost, ClientSizeFollowsBorderAndScrollBarsWhenShown) {
  Show();
  CheckSteps(*this, *host, control, true);
}

TEST_F(QtViewHost, ScrollBarRangeAndActionsLeaveTheMoveToTheControl) {
  Show();
  host->SetScrollBarVisible(sbVertical, true);
  // The range 0..99 with page 10 puts Qt's maximum at 99 − 10 + 1 = 90.
  host->SetScrollBarRange(sbVertical, 0, 99, 10);
  QScrollBar* sb = host->verticalScrollBar();
  EXPECT_EQ(sb->maximum(), 90);  // the last page starts at 90
  EXPECT_EQ(sb->pageStep(), 10);
  host->SetScrollBarPosition(sbVertical, 40);
  EXPECT_EQ(host->ScrollBarPosition(sbVertical), 40);

  // Each action gives the control two calls: the action's own code, then a closing call with the
  // same code each time. The position stays 40 because the control moves nothing.
  sb->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  sb->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(host->ScrollBarPosition(sbVertical), 40);  // the control did not move it
  control.moveTo = 55;
  // With moveTo set, the first call already moves the bar, so the closing call reports 55.
  sb->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(host->ScrollBarPosition(sbVertical), 55);  // where the control put it
  EXPECT_EQ(control.log, (std::vector<std::string>{"scroll 1 1 40", "scroll 1 8 40", "scroll 1 2 40",
                                                   "scroll 1 8 40", "scroll 1 7 40", "scroll 1 8 55"}));

  host->SetScrollBarEnabled(sbVertical, false);
  EXPECT_FALSE(host->ScrollBarEnabled(sbVertical));
}

TEST_F(QtViewHost, PostedMessagesArriveThroughTheEventLoopFromAnyThread) {
  // Messages are posted from the test thread and then from a worker. Joining before delivery makes
  // sure all six are queued, and sendPostedEvents delivers them in posting order.
  host->PostMessage(8024, 1, 2);
  std::thread worker([this] {
    for (int i = 0; i < 5; ++i) host->PostMessage(8028, i * 20, -i);
  });
  worker.join();
  EXPECT_TRUE(control.messages.empty());  // queued, not called
  QCoreApplication::sendPostedEvents(host);
  ASSERT_EQ(control.messages.size(), 6u);
  EXPECT_EQ(control.messages[0].msg, 8024);
  EXPECT_EQ(control.messages[0].w, 1);
  EXPECT_EQ(control.messages[0].l, 2);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(control.messages[size_t(i) + 1].msg, 8028);
    EXPECT_EQ(control.messages[size_t(i) + 1].w, i * 20);
    EXPECT_EQ(control.messages[size_t(i) + 1].l, -i);
  }
  // True because the host was created with the fixture's parent.
  EXPECT_TRUE(host->HasParent());
}

TEST_F(QtViewHost, ExceptionsOfTheControlAreShownAndTheWindowStaysUsable) {
  std::vector<std::string> shown;
  // The display is swapped for a collector and restored before the checks.
  TVXQtExceptionDisplay old = VXQtSetExceptionDisplay([&](const std::string& m) { shown.push_back(m); });
  host->PostMessage(666, 0, 0);
  host->PostMessage(8033, 0, 0);
  // The throwing message is shown with a full stop added. The next message still reaches the
  // control, so one exception does not stop delivery.
  QCoreApplication::sendPostedEvents(host);
  VXQtSetExceptionDisplay(old);
  EXPECT_EQ(shown, std::vector<std::string>{"Bitmaps are not same size."});
  ASSERT_EQ(control.messages.size(), 1u);
  EXPECT_EQ(control.messages[0].msg, 8033);
}

TEST_F(QtViewHost, MouseAndWheelArriveInClientCoordinates) {
  // The border and the bar make the viewport smaller than the host. Events sent to the viewport
  // must arrive at the same coordinates, which are client coordinates.
  host->SetHasBorder(true);
  host->SetScrollBarVisible(sbVertical, true);
  Show();
  QWidget* vp = host->viewport();
  QTest::mousePress(vp, Qt::LeftButton, Qt::ShiftModifier, QPoint(12, 7));
  QTest::mouseMove(vp, QPoint(30, 9));
  QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, QPoint(31, 10));
  // The double click comes alone (no press of its own): the control gets it and a press.
  QTest::mouseDClick(vp, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 6));
  // Releases the double click's button, giving the "up b0 C 5,6" entry.
  QTest::mouseRelease(vp, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 6));
  QTest::mousePress(vp, Qt::RightButton, Qt::NoModifier, QPoint(1, 2));
  QTest::mouseRelease(vp, Qt::RightButton, Qt::NoModifier, QPoint(1, 2));
  // The released button is no longer in the state of an "up", so those entries show no L or R. The
  // right button is b1 with R.
  std::vector<std::string> expected = {"down b0 SL 12,7", "up b0 - 31,10", "dbl CLD 5,6", "down b0 CLD 5,6",
                                       "up b0 C 5,6",     "down b1 R 1,2",  "up b1 - 1,2"};
  // Moves: only the ones the test made at a place of its own are checked.
  std::vector<std::string> seen;
  bool movedTo30 = false;
  // Every move is dropped from the comparison; the loop only notes whether the move to 30,9
  // arrived.
  for (const auto& l : control.log) {
    if (l.rfind("move", 0) == 0) {
      movedTo30 |= l.find(" 30,9") != std::string::npos;
      continue;
    }
    seen.push_back(l);
  }
  EXPECT_TRUE(movedTo30);
  EXPECT_EQ(seen, expected);

  // The same Alt wheel step of −120 is sent twice: the control's answer alone decides whether the
  // event is accepted.
  for (bool use : {true, false}) {
    control.useWheel = use;
    QWheelEvent wheel(QPointF(40, 25), vp->mapToGlobal(QPointF(40, 25)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::AltModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(vp, &wheel);
    EXPECT_EQ(control.log.back(), "wheel -120 A 40,25");
    EXPECT_EQ(wheel.isAccepted(), use);
  }
}

TEST_F(QtViewHost, KeysArriveAsVirtualKeysAndAreHeldUntilReleased) {
  Show();
  // Key events only reach the host once it has the focus.
  host->SetFocus();
  // Shift+Left logs a further key before Left's own pair and its release after it, both presses
  // carrying S. KeyDown reports Left as held only between press and release.
  QTest::keyPress(host, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_TRUE(host->KeyDown(vkLeft));
  QTest::keyRelease(host, Qt::Key_Left, Qt::ShiftModifier);
  EXPECT_FALSE(host->KeyDown(vkLeft));
  QTest::keyClick(host, Qt::Key_A);
  EXPECT_EQ(control.log, (std::vector<std::string>{"keydown 16 S", "keydown 37 S", "keyup 37", "keyup 16",
                                                   "keydown 65 -", "keyup 65"}));

  // Qt keys map to virtual keys; a key without a mapping, such as Meta, gives 0.
  const std::pair<int, int> table[] = {{Qt::Key_Escape, vkEscape}, {Qt::Key_PageDown, vkNext}, {Qt::Key_Home, vkHome},
                                       {Qt::Key_Delete, vkDelete}, {Qt::Key_Enter, vkReturn},   {Qt::Key_7, '7'},
                                       {Qt::Key_F1, 112},          {Qt::Key_Plus, vkAdd},       {Qt::Key_Minus, vkSubtract},
                                       {Qt::Key_Space, vkSpace},   {Qt::Key_Meta, 0}};
  for (auto [qt, vk] : table) EXPECT_EQ(TVXQtViewHost::VirtualKeyOf(qt), vk) << qt;

  // A key the control leaves alone goes on to the parent.
  control.consumeKeys = false;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QCoreApplication::sendEvent(host, &press);
  EXPECT_FALSE(press.isAccepted());
}

TEST_F(QtViewHost, TimersTickUntilTheControlKillsThem) {
  // Timer 7 at a 1 ms interval is killed by the control on its third tick. The extra 30 ms wait
  // shows that no tick follows.
  control.killAfter = 3;
  host->SetTimer(7, 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return control.ticks >= 3; }, 5000));
  QTest::qWait(30);
  EXPECT_EQ(control.ticks, 3);
  // A killed id can be set again and ticks again.
  host->SetTimer(7, 1);  // the same id starts again
  EXPECT_TRUE(QTest::qWaitFor([&] { return control.ticks >= 4; }, 5000));
  host->KillTimer(7);
}

TEST_F(QtViewHost, SharedCursorsMapToQtShapesAndCrNoneHidesThePointer) {
  const std::pair<TVXCursor, Qt::CursorShape> table[] = {
      {crNone, Qt::BlankCursor},         {crArrow, Qt::ArrowCursor},    {crCross, Qt::CrossCursor},
      {crIBeam, Qt::IBeamCursor},        {crSizeAll, Qt::SizeAllCursor}, {crSizeNESW, Qt::SizeBDiagCursor},
      {crSizeNS, Qt::SizeVerCursor},     {crSizeNWSE, Qt::SizeFDiagCursor}, {crSizeWE, Qt::SizeHorCursor},
      {crHourGlass, Qt::WaitCursor},     {crNo, Qt::ForbiddenCursor},   {crHandPoint, Qt::PointingHandCursor},
      {12345, Qt::ArrowCursor}};  // a registered id without a shape
  for (auto [id, shape] : table) {
    // The id is kept as given, even when it has no shape of its own, as 12345 shows.
    host->SetCursor(id);
    EXPECT_EQ(host->Cursor(), id);
    EXPECT_EQ(host->viewport()->cursor().shape(), shape) << id;
  }
  host->SetCursor(crDefault);
  // crDefault unsets the viewport's own cursor, so it no longer has one set.
  EXPECT_FALSE(host->viewport()->testAttribute(Qt::WA_SetCursor));
}

TEST_F(QtViewHost, RegisteredCursorShapesBecomeMonochromeCursors) {
  // One row of each code: transparent, black, white, inverted.
  const uint8_t pixels[] = {0, 1, 2, 3, 3, 2, 1, 0};
  // Width 4, height 2 and hot spot (2, 1), as the hotSpot check shows.
  TVXCursorPicture shape{4, 2, 2, 1, pixels};
  // Setting id 5 before it is registered is kept, and the cursor takes the shape as soon as it is
  // registered.
  host->SetCursor(5);  // set before it exists: takes the shape once registered
  host->RegisterCursor(5, shape);
  const QCursor c = host->viewport()->cursor();
  ASSERT_EQ(c.shape(), Qt::BitmapCursor);
  EXPECT_EQ(c.hotSpot(), QPoint(2, 1));
  const QImage bits = c.bitmap().toImage(), mask = c.mask().toImage();
  ASSERT_EQ(bits.size(), QSize(4, 2));
  // Indexed by pixel code; each pair is the expected bitmap bit and mask bit for that code.
  const std::pair<bool, bool> expected[] = {{false, false}, {true, true}, {false, true}, {true, false}};  // bit, mask
  for (int i = 0; i < 8; ++i) {
    // Row-major over the 4-pixel width: i = 5 is x 1, y 1.
    const int x = i % 4, y = i / 4;
    const auto [bit, inMask] = expected[pixels[i]];
    EXPECT_EQ(bits.pixelColor(x, y) == QColor(Qt::black), bit) << x << "," << y;
    EXPECT_EQ(mask.pixelColor(x, y) == QColor(Qt::black), inMask) << x << "," << y;
  }
}

TEST_F(QtViewHost, TheScreenBitmapReachesWhatTheWidgetShows) {
  host->SetHasBorder(true);
  Show();
  const QImage grabbed = host->viewport()->grab().toImage();
  // The grab covers only the client area, so the border is not in it.
  ASSERT_EQ(grabbed.size(), QSize(host->ClientWidth(), host->ClientHeight()));
  EXPECT_GT(control.paints, 0);
  for (QPoint p : {QPoint(0, 0), QPoint(17, 3), QPoint(host->ClientWidth() - 1, host->ClientHeight() - 1)}) {
    const QColor c = grabbed.pixelColor(p);
    // Masked with 255 to match the 8-bit cut the paint makes.
    EXPECT_EQ(c.red(), p.x() & 255) << p.x() << "," << p.y();
    EXPECT_EQ(c.green(), p.y() & 255) << p.x() << "," << p.y();
    EXPECT_EQ(c.blue(), 77);
  }

  // Drawing on the screen directly and flushing shows it without the control painting.
  control.paintPattern = false;
  // Painting is off and the screen is written directly, so only Flush can make the change visible.
  TVXBitmap& screen = host->Screen();
  for (int y = 5; y < 9; ++y)
    for (int x = 50; x < 60; ++x) screen.SetPixels_vx24RGB(x, y, CreateRGB(250, 0, 5));
  // The rectangle's right and bottom are exclusive, matching the loop bounds x < 60 and y < 9.
  host->Flush(TRect{50, 5, 60, 9});
  const QImage after = host->viewport()->grab().toImage();
  EXPECT_EQ(after.pixelColor(55, 6), QColor(250, 0, 5));
  // Column 49 lies outside the flushed rectangle and still shows the pattern's blue.
  EXPECT_EQ(after.pixelColor(49, 6).blue(), 77);  // outside the flushed part: as before
}

TEST_F(QtViewHost, InvalidateAndUpdateNowRepaintOnlyWhenAsked) {
  Show();
  // Drains the paints the showing caused, so before stays stable.
  QCoreApplication::processEvents();
  const int before = control.paints;
  host->UpdateNow();
  // With nothing invalidated, UpdateNow does not paint; after Invalidate it does.
  EXPECT_EQ(control.paints, before);  // nothing pending
  host->Invalidate(TRect{0, 0, 10, 10});
  host->UpdateNow();
  EXPECT_GT(control.paints, before);
}

}  // namespace
