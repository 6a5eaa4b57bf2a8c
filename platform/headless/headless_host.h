#pragma once
// TVXHeadlessHost: a window without a display, for tests and tools. It is deterministic: nothing
// happens on its own. The test sets the outer size, injects mouse, wheel, key and scroll-bar
// events, advances a virtual clock that fires the timers, delivers posted messages and pending
// repaints when asked, and reads back the pixels that reached the screen.
//
// The client area is the outer size less the border (when shown) on each side and less the
// thickness of each shown scroll bar. Border and scroll bar thickness are settings of the host.
// PostMessage may be called from any thread; everything else belongs to the test's thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "bitmap/bitmap.h"
#include "platform/control_host.h"

namespace vx {

class TVXHeadlessHost : public IVXControlHost {
public:
  TVXHeadlessHost(int OuterWidth = 200, int OuterHeight = 200);
  ~TVXHeadlessHost() override;

  // ---- settings -------------------------------------------------------------------------
  // The outer size; the client area and the screen follow and the client hears HostResized.
  void SetOuterSize(int Width, int Height);
  void SetBorderWidth(int Value);         // default 1
  void SetEdgeWidth(int Value) { fEdge = Value; }  // default 2
  void SetScrollBarThickness(int Value);  // default 17
  void SetHasParent(bool Value) { fHasParent = Value; }
  void SetScreenBitsPerPixel(int Value) { fScreenBits = Value; }
  void SetMouseButtonsSwapped(bool Value) { fButtonsSwapped = Value; }
  // Holds or releases a key (vk code, or vkLButton/vkRButton/vkMButton) for KeyDown.
  void SetKeyState(int VirtualKey, bool Down);

  // ---- driving --------------------------------------------------------------------------
  // Virtual time in milliseconds since the host was made.
  int64_t Now() const { return fNow; }
  // Moves the clock forward, firing every timer that falls due on the way, in time order.
  void AdvanceTime(int Milliseconds);
  // Delivers the messages posted so far (not those posted while delivering); returns how many.
  int ProcessMessages();
  // Waits (real time) until a message is queued; false on timeout.
  bool WaitForMessage(int TimeoutMs);
  int PendingMessages();
  // Delivers the pending repaint (the bounding rectangle of everything invalidated) as one
  // HostPaint; false when nothing was pending.
  bool ProcessPaint();
  // Messages, then the pending repaint.
  void Pump();
  // The window system asks for Rect to be repainted at once (as when a covering window moves
  // away).
  void Expose(const TRect& Rect);

  void MouseDown(TVXMouseButton Button, int X, int Y, TVXShiftState Shift = {});
  void MouseMove(int X, int Y, TVXShiftState Shift = {});
  void MouseUp(TVXMouseButton Button, int X, int Y, TVXShiftState Shift = {});
  void DoubleClick(int X, int Y, TVXShiftState Shift = {});
  void MouseLeave();
  bool MouseWheel(int WheelDelta, int X, int Y, TVXShiftState Shift = {});
  // Returns the key after the client had it (0 when consumed).
  int KeyPress(int Key, TVXShiftState Shift = {});
  int KeyRelease(int Key, TVXShiftState Shift = {});
  // A scroll-bar event as the user's action on the bar produces it.
  void Scroll(TVXScrollBarKind Bar, TVXScrollCode Code, int Pos = 0);

  // ---- reading --------------------------------------------------------------------------
  TRGB ScreenPixel(int X, int Y);
  TRect PendingPaint() const { return fInvalid; }
  bool TimerActive(int Id) const { return fTimers.count(Id) != 0; }
  int TimerInterval(int Id) const;
  int ScrollBarMin(TVXScrollBarKind Bar) const { return fBars[Bar].Min; }
  int ScrollBarMax(TVXScrollBarKind Bar) const { return fBars[Bar].Max; }
  int ScrollBarPage(TVXScrollBarKind Bar) const { return fBars[Bar].Page; }
  int EdgeWidth() const { return fEdge; }
  // Counters of what the client did, and the rectangle of the last Present.
  int PresentCount() const { return fPresentCount; }
  int64_t PresentedPixels() const { return fPresentedPixels; }
  int FlushCount() const { return fFlushCount; }
  int InvalidateCount() const { return fInvalidateCount; }
  TRect LastPresent() const { return fLastPresent; }
  const std::map<TVXCursor, TVXCursorPicture>& RegisteredCursors() const { return fCursors; }

  // ---- IVXControlHost -------------------------------------------------------------------
  void SetClient(IVXControlClient* Client) override { fClient = Client; }
  bool HasParent() const override { return fHasParent; }
  int ClientWidth() const override { return fClientW; }
  int ClientHeight() const override { return fClientH; }
  int Width() const override { return fOuterW; }
  int Height() const override { return fOuterH; }
  int BorderMetric() const override { return fBorder; }
  int EdgeMetric() const override { return fEdge; }
  int ScrollBarMetric() const override { return fBarThickness; }
  bool HasBorder() const override { return fHasBorder; }
  void SetHasBorder(bool Value) override;
  int ScreenBitsPerPixel() const override { return fScreenBits; }
  void SetScrollBarVisible(TVXScrollBarKind Bar, bool Visible) override;
  bool ScrollBarVisible(TVXScrollBarKind Bar) const override { return fBars[Bar].Visible; }
  void SetScrollBarEnabled(TVXScrollBarKind Bar, bool Enabled) override { fBars[Bar].Enabled = Enabled; }
  bool ScrollBarEnabled(TVXScrollBarKind Bar) const override { return fBars[Bar].Enabled; }
  void SetScrollBarRange(TVXScrollBarKind Bar, int Min, int Max, int Page) override;
  void SetScrollBarPosition(TVXScrollBarKind Bar, int Pos) override;
  int ScrollBarPosition(TVXScrollBarKind Bar) const override { return fBars[Bar].Pos; }
  void SetTimer(int Id, int IntervalMs) override;
  void KillTimer(int Id) override { fTimers.erase(Id); }
  void SetCapture() override { fCapture = true; }
  void ReleaseCapture() override { fCapture = false; }
  bool HasCapture() const override { return fCapture; }
  void SetCursor(TVXCursor Cursor) override { fCursor = Cursor; }
  TVXCursor Cursor() const override { return fCursor; }
  void RegisterCursor(TVXCursor Id, const TVXCursorPicture& Shape) override { fCursors[Id] = Shape; }
  TPoint CursorPos() const override { return fMouse; }
  void SetFocus() override;
  bool Focused() const override { return fFocused; }
  bool KeyDown(int VirtualKey) const override { return fKeys.count(VirtualKey) != 0; }
  bool MouseButtonsSwapped() const override { return fButtonsSwapped; }
  void Invalidate(const TRect& Rect) override;
  void UpdateNow() override { ProcessPaint(); }
  void PostMessage(int Msg, intptr_t WParam, intptr_t LParam) override;
  TVXBitmap& Screen() override { return fScreen; }
  void Present(TVXBitmap& Source, const TRect& Rect) override;
  void Flush(const TRect&) override { ++fFlushCount; }

private:
  struct Bar {
    bool Visible = false, Enabled = true;
    int Min = 0, Max = 100, Page = 0, Pos = 0;
  };
  struct Timer {
    int Interval = 0;
    int64_t Due = 0;
  };
  struct Message {
    int Msg;
    intptr_t WParam, LParam;
  };
  // Recomputes the client size from the outer size, border and bars; resizes the screen and
  // invalidates the client area when it changed. Returns whether it changed.
  bool Relayout();
  static int ButtonKey(TVXMouseButton b) { return b == mbLeft ? vkLButton : b == mbRight ? vkRButton : vkMButton; }

  IVXControlClient* fClient = nullptr;
  int fOuterW = 0, fOuterH = 0, fClientW = 0, fClientH = 0;
  int fBorder = 1, fEdge = 2, fBarThickness = 17;
  bool fHasBorder = false, fHasParent = true, fButtonsSwapped = false, fCapture = false, fFocused = false;
  int fScreenBits = 32;
  Bar fBars[2];
  std::map<int, Timer> fTimers;
  int64_t fNow = 0;
  TVXCursor fCursor = crDefault;
  std::map<TVXCursor, TVXCursorPicture> fCursors;
  TPoint fMouse;
  std::set<int> fKeys;
  TRect fInvalid;  // empty: nothing pending
  int fPresentCount = 0, fFlushCount = 0, fInvalidateCount = 0;
  int64_t fPresentedPixels = 0;
  TRect fLastPresent;
  TVXBitmap fScreen;
  std::mutex fQueueLock;
  std::condition_variable fQueued;
  std::deque<Message> fQueue;
};

}  // namespace vx
