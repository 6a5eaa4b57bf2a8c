/*
 * Lets the view tests watch how the view dispatches input to its interaction list. TRecorder
 * appends one entry per callback to a vector that TInterRig owns, and each exclusive handler
 * returns whatever the test set in its public flags. TInterRig::Add builds a recorder, passes
 * ownership to the view and then clears the log, so only calls made after setup are recorded.
 * Click and Drag feed button and move events through the headless host.
 */
#pragma once
// A view whose interaction list the tests can extend with recording interactions, in a headless
// window with a pattern image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/headless_host.h"
#include "tests/view/view_test_util.h"
#include "view/vantrix_view.h"

namespace vx::test {

// Re-exports the protected AddInteraction so the rig can insert recorders; it adds no behaviour of
// its own.
class TTestView : public TVantrixView {
public:
  using TVantrixView::AddInteraction;
};

// Writes every call it gets into a shared log as "<name>:<event>"; its exclusive handlers answer
// as configured.
class TRecorder : public TVXUserInteraction {
public:
  // Every entry is prefixed with Name. The log is held by reference, so the vector must outlive
  // the recorder. CancelOnModeChange is written into the inherited fCancelOnModeChange.
  TRecorder(TVantrixView* View, std::string Name, std::vector<std::string>& Log, bool CancelOnModeChange = false)
      : TVXUserInteraction(View), fName(std::move(Name)), fLog(Log) {
    fCancelOnModeChange = CancelOnModeChange;
  }
  // The Take* flags are the return values of the matching exclusive handlers, and EnactResult is
  // the return value of Enact; all of them start false.
  bool TakeDown = false, TakeMove = false, TakeUp = false, TakeDoubleClick = false, EnactResult = false;
  // Holds the captured flag from the most recent MouseMoveExclusive call, so a test can check what
  // the view passed.
  bool LastCaptured = false;
  TRect InvalidateOnMove;  // added to the view's pending invalidation on each move

  bool MouseDownExclusive(TVXMouseButton b, TVXShiftState, int x, int y) override {
    Log("xdown" + Args(b, x, y));
    return TakeDown;
  }
  void MouseDown(TVXMouseButton b, TVXShiftState, int x, int y) override { Log("down" + Args(b, x, y)); }
  bool MouseMoveExclusive(TVXShiftState, int, int, bool c) override {
    Log("xmove");
    LastCaptured = c;
    return TakeMove;
  }
  void MouseMove(TVXShiftState, int, int, bool) override {
    Log("move");
    // With the default empty rectangle nothing is added, so only tests that set InvalidateOnMove
    // affect the view's pending invalidation.
    if (!InvalidateOnMove.IsEmpty()) GetParent()->AddMouseMoveInvalidation(InvalidateOnMove);
  }
  bool MouseUpExclusive(TVXMouseButton b, TVXShiftState, int x, int y) override {
    Log("xup" + Args(b, x, y));
    return TakeUp;
  }
  void MouseUp(TVXMouseButton b, TVXShiftState, int x, int y) override { Log("up" + Args(b, x, y)); }
  void MouseLeave() override { Log("leave"); }
  // For example, pressing key 37 logs "name:keydown37" and releasing it logs "name:keyup37".
  void VirtualKey(int k, TVXShiftState, bool d) override { Log((d ? "keydown" : "keyup") + std::to_string(k)); }
  bool DoubleClickExclusive() override {
    Log("dblclick");
    return TakeDoubleClick;
  }
  bool Enact() override {
    Log("enact");
    return EnactResult;
  }
  void Cancel() override { Log("cancel"); }
  void Reset() override { Log("reset"); }
  // Logs first and then forwards, so the base class still updates the enabled state.
  void SetEnabled(bool v) override {
    Log(v ? "enable" : "disable");
    TVXUserInteraction::SetEnabled(v);
  }
  // Sets the inherited fOwnChanges flag directly from a test.
  void SetOwnChanges(bool v) { fOwnChanges = v; }

private:
  static std::string Args(TVXMouseButton b, int x, int y) {
    // The left button at (3,4) gives " L(3,4)"; any button other than left or right is shown as "
    // M".
    return std::string(b == mbLeft ? " L" : b == mbRight ? " R" : " M") + "(" + std::to_string(x) + "," + std::to_string(y) + ")";
  }
  void Log(const std::string& e) { fLog.push_back(fName + ":" + e); }
  std::string fName;
  std::vector<std::string>& fLog;
};

struct TInterRig : TViewRigOf<TTestView> {
  std::vector<std::string> log;

  using TViewRigOf::TViewRigOf;
  // Appends a recorder to the view's list (enabled unless told otherwise).
  TRecorder& Add(const std::string& name, bool enabled = true, bool cancelOnModeChange = false) {
    // The reference is taken before the move, so it stays usable while the view owns the recorder.
    auto r = std::make_unique<TRecorder>(&view, name, log, cancelOnModeChange);
    TRecorder& ref = *r;
    view.AddInteraction(std::move(r));
    if (enabled) ref.SetEnabled(true);
    // Clearing here drops the "enable" entry that the line above logged, so tests see only what
    // their own actions cause.
    log.clear();
    return ref;
  }
  // Sends a press and a release at the same point with no move in between.
  void Click(TVXMouseButton b, int x, int y, TVXShiftState s = {}) {
    host.MouseDown(b, x, y, s);
    host.MouseUp(b, x, y, s);
  }
  // Uses the left button and sends a single move, straight to the end point.
  void Drag(int x1, int y1, int x2, int y2, TVXShiftState s = {}) {
    host.MouseDown(mbLeft, x1, y1, s);
    host.MouseMove(x2, y2, s);
    host.MouseUp(mbLeft, x2, y2, s);
  }
};

}  // namespace vx::test
