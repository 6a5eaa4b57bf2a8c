/*
 * Simulates a window deterministically for tests. The outer size, the border and the visible
 * scroll bars determine the client size, and Relayout keeps a client-sized 24-bit screen in step
 * with it. Invalidations accumulate into one bounding rectangle that ProcessPaint or Pump paints,
 * and timers fire only when AdvanceTime moves a simulated clock. Posted messages wait in a
 * mutex-guarded queue until ProcessMessages delivers them.
 */
#include "platform/headless/headless_host.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace vx {

namespace {
TRect UnionRect(const TRect& a, const TRect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
               std::max(a.Bottom, b.Bottom)};
}
}  // namespace

TVXHeadlessHost::TVXHeadlessHost(int OuterWidth, int OuterHeight)
    : fOuterW(std::max(OuterWidth, 0)), fOuterH(std::max(OuterHeight, 0)) {
  fScreen.SetLocation(vxMemory);
  // Relayout allocates the screen and invalidates it; clearing fInvalid afterwards leaves a new
  // host with nothing pending.
  Relayout();
  fInvalid = TRect{};
}

TVXHeadlessHost::~TVXHeadlessHost() = default;

// Example: an outer size of 200 × 100 with border 2 and only the vertical bar (17) gives a 179 ×
// 96 client. The result says whether the size changed, which callers use to decide on HostResized.
bool TVXHeadlessHost::Relayout() {
  const int border = fHasBorder ? fBorder : 0;
  int w = fOuterW - 2 * border - (fBars[sbVertical].Visible ? fBarThickness : 0);
  int h = fOuterH - 2 * border - (fBars[sbHorizontal].Visible ? fBarThickness : 0);
  w = std::max(w, 0);
  h = std::max(h, 0);
  const bool changed = w != fClientW || h != fClientH || fScreen.Width() != w || fScreen.Height() != h;
  fClientW = w;
  fClientH = h;
  if (!changed) return false;
  // Keep what the old screen showed where it overlaps; the rest is black until repainted.
  TVXBitmap old;
  old.SetLocation(vxMemory);
  // The old screen is copied so that its top-left overlap survives; the whole new client is still
  // invalidated.
  if (fScreen.Width() > 0 && fScreen.Height() > 0) old.Assign(&fScreen);
  if (w > 0 && h > 0) {
    fScreen.Allocate(w, h, vx24RGB);
    fScreen.Fill(0);
    const int cw = std::min(w, old.Width()), ch = std::min(h, old.Height());
    for (int y = 0; y < ch; ++y) std::memcpy(fScreen.ScanLine(y), old.ScanLine(y), size_t(cw) * 3);
  } else {
    fScreen.FreeImage(true);
  }
  Invalidate(TRect{0, 0, w, h});
  return true;
}

// Notifies the client on every call, even when the client size stays the same.
void TVXHeadlessHost::SetOuterSize(int Width, int Height) {
  fOuterW = std::max(Width, 0);
  fOuterH = std::max(Height, 0);
  Relayout();
  if (fClient) fClient->HostResized();
}

void TVXHeadlessHost::SetBorderWidth(int Value) {
  fBorder = std::max(Value, 0);
  if (Relayout() && fClient) fClient->HostResized();
}

void TVXHeadlessHost::SetScrollBarThickness(int Value) {
  fBarThickness = std::max(Value, 0);
  if (Relayout() && fClient) fClient->HostResized();
}

// No HostResized here or for scroll-bar visibility, because these changes are the control's own
// requests.
void TVXHeadlessHost::SetHasBorder(bool Value) {
  if (fHasBorder == Value) return;
  fHasBorder = Value;
  Relayout();
}

void TVXHeadlessHost::SetScrollBarVisible(TVXScrollBarKind Bar, bool Visible) {
  if (fBars[Bar].Visible == Visible) return;
  fBars[Bar].Visible = Visible;
  Relayout();
}

// Forces Max ≥ Min and Page ≥ 0, then reclamps the current position to the new range.
void TVXHeadlessHost::SetScrollBarRange(TVXScrollBarKind Bar, int Min, int Max, int Page) {
  fBars[Bar].Min = Min;
  fBars[Bar].Max = std::max(Min, Max);
  fBars[Bar].Page = std::max(Page, 0);
  SetScrollBarPosition(Bar, fBars[Bar].Pos);
}

void TVXHeadlessHost::SetScrollBarPosition(TVXScrollBarKind Bar, int Pos) {
  // The thumb's last position is Max - Page + 1, as on the desktop's scroll bars.
  const auto& b = fBars[Bar];
  // Min 0, Max 99 and Page 10 give last = 90; a Page of 0 or 1 allows Max itself.
  const int last = std::max(b.Min, b.Max - std::max(b.Page - 1, 0));
  fBars[Bar].Pos = std::clamp(Pos, b.Min, last);
}

void TVXHeadlessHost::SetTimer(int Id, int IntervalMs) {
  // The interval is at least 1 ms and the first firing is due one interval from now; a repeated id
  // replaces the old entry.
  const int interval = std::max(IntervalMs, 1);
  fTimers[Id] = Timer{interval, fNow + interval};
}

int TVXHeadlessHost::TimerInterval(int Id) const {
  auto it = fTimers.find(Id);
  return it == fTimers.end() ? 0 : it->second.Interval;
}

// Fires due timers in time order and moves the clock to each one: with interval 10 set at time 0,
// advancing 35 ms fires at 10, 20 and 30 and ends at 35. Rescheduling happens before the call, so
// the handler can override or kill the timer.
void TVXHeadlessHost::AdvanceTime(int Milliseconds) {
  const int64_t end = fNow + std::max(Milliseconds, 0);
  for (;;) {
    // The earliest timer due by the end (the lowest id among equals); timers may be set or
    // killed by the client while it handles one.
    int id = 0;
    int64_t due = end + 1;
    for (const auto& [tid, t] : fTimers)
      if (t.Due < due) {
        due = t.Due;
        id = tid;
      }
    if (due > end) break;
    fNow = due;
    fTimers[id].Due = due + fTimers[id].Interval;
    if (fClient) fClient->HostTimer(id);
  }
  fNow = end;
}

void TVXHeadlessHost::PostMessage(int Msg, intptr_t WParam, intptr_t LParam) {
  {
    std::lock_guard<std::mutex> g(fQueueLock);
    fQueue.push_back(Message{Msg, WParam, LParam});
  }
  // Notifies after the lock is released, so a woken waiter need not block on it.
  fQueued.notify_all();
}

int TVXHeadlessHost::PendingMessages() {
  std::lock_guard<std::mutex> g(fQueueLock);
  return static_cast<int>(fQueue.size());
}

int TVXHeadlessHost::ProcessMessages() {
  std::deque<Message> batch;
  {
    std::lock_guard<std::mutex> g(fQueueLock);
    // Takes the whole queue at once, so handlers run without the lock and messages they post wait
    // for the next call. Without a client or parent, the taken messages are dropped but still
    // counted.
    batch.swap(fQueue);
  }
  for (const Message& m : batch)
    if (fClient && fHasParent) fClient->HostMessage(m.Msg, m.WParam, m.LParam);
  return static_cast<int>(batch.size());
}

bool TVXHeadlessHost::WaitForMessage(int TimeoutMs) {
  std::unique_lock<std::mutex> g(fQueueLock);
  // Returns true at once if messages are already queued and false on timeout; nothing is
  // delivered.
  return fQueued.wait_for(g, std::chrono::milliseconds(TimeoutMs), [this] { return !fQueue.empty(); });
}

void TVXHeadlessHost::Invalidate(const TRect& Rect) {
  ++fInvalidateCount;
  fInvalid = UnionRect(fInvalid, IntersectRect(Rect, TRect{0, 0, fClientW, fClientH}));
}

bool TVXHeadlessHost::ProcessPaint() {
  if (fInvalid.IsEmpty()) return false;
  const TRect r = fInvalid;
  // The pending rectangle is cleared before painting, so invalidations made during HostPaint stay
  // pending for the next call.
  fInvalid = TRect{};
  if (fClient) fClient->HostPaint(r);
  return true;
}

void TVXHeadlessHost::Pump() {
  // Messages go first, so areas they invalidate are painted in the same pump.
  ProcessMessages();
  ProcessPaint();
}

void TVXHeadlessHost::Expose(const TRect& Rect) {
  const TRect r = IntersectRect(Rect, TRect{0, 0, fClientW, fClientH});
  if (!r.IsEmpty() && fClient) fClient->HostPaint(r);
}

void TVXHeadlessHost::Present(TVXBitmap& Source, const TRect& Rect) {
  const TRect r = IntersectRect(
      Rect, TRect{0, 0, std::min(fClientW, Source.Width()), std::min(fClientH, Source.Height())});
  // Sources in other pixel formats are ignored; off and n are the rectangle's byte offset and byte
  // width at 3 bytes per pixel.
  if (r.IsEmpty() || Source.PixelFormat() != vx24RGB) return;
  ++fPresentCount;
  fPresentedPixels += int64_t(r.Width()) * r.Height();
  fLastPresent = r;
  const size_t off = size_t(r.Left) * 3, n = size_t(r.Width()) * 3;
  // Rows of one memory block lie a fixed distance apart: step from row to row. When both
  // bitmaps store whole rows back to back in the same order, the rectangle's rows form one
  // run of bytes in each and are copied at once.
  std::ptrdiff_t ds = 0, ss = 0;
  // RowBlock gives row 0's address and the signed step between rows, or null when the rows do not
  // lie in one block.
  uint8_t* db = fScreen.RowBlock(ds);
  const uint8_t* sb = Source.RowBlock(ss);
  const int rows = r.Height();
  if (db && sb) {
    uint8_t* d = db + r.Top * ds + off;
    const uint8_t* s = sb + r.Top * ss + off;
    if (ds == ss && static_cast<size_t>(ds < 0 ? -ds : ds) == n) {
      // The lowest address of the run is the last row's for bottom-up storage.
      const std::ptrdiff_t last = std::ptrdiff_t(rows - 1) * ds;
      const std::ptrdiff_t first = ds < 0 ? last : 0;
      std::memcpy(d + first, s + first, n * size_t(rows));
    } else {
      for (int i = 0; i < rows; ++i) std::memcpy(d + std::ptrdiff_t(i) * ds, s + std::ptrdiff_t(i) * ss, n);
    }
  } else {
    for (int y = r.Top; y < r.Bottom; ++y) {
      auto* d = static_cast<uint8_t*>(fScreen.ScanLine(y));
      const auto* s = static_cast<const uint8_t*>(Source.ScanLine(y));
      if (d && s) std::memcpy(d + off, s + off, n);
    }
  }
  Flush(r);
}

TRGB TVXHeadlessHost::ScreenPixel(int X, int Y) {
  if (X < 0 || Y < 0 || X >= fScreen.Width() || Y >= fScreen.Height()) return TRGB{0, 0, 0};
  return fScreen.Pixels_vx24RGB(X, Y);
}

void TVXHeadlessHost::SetFocus() {
  if (fFocused) return;
  fFocused = true;
  if (fClient) fClient->HostFocusChanged(true);
}

void TVXHeadlessHost::SetKeyState(int VirtualKey, bool Down) {
  if (Down) fKeys.insert(VirtualKey);
  else fKeys.erase(VirtualKey);
}

void TVXHeadlessHost::MouseDown(TVXMouseButton Button, int X, int Y, TVXShiftState Shift) {
  fMouse = TPoint{X, Y};
  // The button counts as held before the client sees the event, so KeyDown queries made from the
  // handler report it.
  fKeys.insert(ButtonKey(Button));
  if (fClient) fClient->HostMouseDown(Button, Shift, X, Y);
}

void TVXHeadlessHost::MouseMove(int X, int Y, TVXShiftState Shift) {
  fMouse = TPoint{X, Y};
  if (fClient) fClient->HostMouseMove(Shift, X, Y);
}

void TVXHeadlessHost::MouseUp(TVXMouseButton Button, int X, int Y, TVXShiftState Shift) {
  fMouse = TPoint{X, Y};
  fKeys.erase(ButtonKey(Button));
  if (fClient) fClient->HostMouseUp(Button, Shift, X, Y);
}

void TVXHeadlessHost::DoubleClick(int X, int Y, TVXShiftState Shift) {
  fMouse = TPoint{X, Y};
  if (fClient) fClient->HostDoubleClick(Shift, X, Y);
}

void TVXHeadlessHost::MouseLeave() {
  if (fClient) fClient->HostMouseLeave();
}

bool TVXHeadlessHost::MouseWheel(int WheelDelta, int X, int Y, TVXShiftState Shift) {
  fMouse = TPoint{X, Y};
  return fClient && fClient->HostMouseWheel(Shift, WheelDelta, X, Y);
}

int TVXHeadlessHost::KeyPress(int Key, TVXShiftState Shift) {
  // The key is recorded as held even when the handler consumes it; the result is the key after
  // handling, which is 0 if it was consumed.
  fKeys.insert(Key);
  if (fClient) fClient->HostKeyDown(Key, Shift);
  return Key;
}

int TVXHeadlessHost::KeyRelease(int Key, TVXShiftState Shift) {
  fKeys.erase(Key);
  if (fClient) fClient->HostKeyUp(Key, Shift);
  return Key;
}

void TVXHeadlessHost::Scroll(TVXScrollBarKind Bar, TVXScrollCode Code, int Pos) {
  if (fClient) fClient->HostScroll(Bar, Code, Pos);
}

}  // namespace vx
