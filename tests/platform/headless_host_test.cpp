// The headless window: client size from border and bars, virtual-time timers, the message queue
// across threads, repaint requests and the screen.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "bitmap/memory.h"
#include "platform/headless/headless_host.h"
#include "tests/param_names.h"

using namespace vx;

namespace {

// Records what the window tells its client.
struct TRecorder : IVXControlClient {
  // Each callback appends a short text, so a test can compare the whole sequence of events in one
  // check.
  std::vector<std::string> log;
  // Set by tests that use timers, because HostTimer stamps each tick with the host's virtual time.
  TVXHeadlessHost* host = nullptr;
  std::vector<TRect> paints;
  int resized = 0;
  // Optional hook run after a tick is logged, letting a test kill or start timers from inside a
  // tick.
  std::function<void(int)> onTimer;
  void HostPaint(const TRect& r) override { paints.push_back(r); }
  void HostResized() override { ++resized; }
  void HostMouseDown(TVXMouseButton b, TVXShiftState, int x, int y) override {
    log.push_back("down" + std::to_string(b) + "@" + std::to_string(x) + "," + std::to_string(y));
  }
  void HostMouseMove(TVXShiftState, int, int) override { log.push_back("move"); }
  void HostMouseUp(TVXMouseButton, TVXShiftState, int, int) override { log.push_back("up"); }
  void HostDoubleClick(TVXShiftState, int, int) override { log.push_back("dbl"); }
  void HostMouseLeave() override { log.push_back("leave"); }
  bool HostMouseWheel(TVXShiftState, int d, int, int) override {
    log.push_back("wheel" + std::to_string(d));
    return true;
  }
  void HostKeyDown(int& k, TVXShiftState) override {
    log.push_back("key" + std::to_string(k));
    // Escape is swallowed by zeroing the key through the reference; the host's KeyPress is
    // expected to return that changed value.
    if (k == vkEscape) k = 0;
  }
  void HostKeyUp(int&, TVXShiftState) override { log.push_back("keyup"); }
  void HostScroll(TVXScrollBarKind b, TVXScrollCode c, int p) override {
    log.push_back("scroll" + std::to_string(b) + ":" + std::to_string(c) + ":" + std::to_string(p));
  }
  void HostTimer(int id) override {
    log.push_back("t" + std::to_string(id) + "@" + std::to_string(host->Now()));
    if (onTimer) onTimer(id);
  }
  // Logged as message number and first parameter joined by a colon, which the threading test
  // splits apart again.
  void HostMessage(int m, intptr_t w, intptr_t) override { log.push_back(std::to_string(m) + ":" + std::to_string(w)); }
  void HostFocusChanged(bool f) override { log.push_back(f ? "focus" : "blur"); }
};

// Expected client size of a 300 x 200 window with the given border and bars.
struct ClientCase {
  bool border, hbar, vbar;
  int width, height;
};
std::string CaseName(const ClientCase& c) {
  std::string n = c.border ? "border" : "";
  if (c.hbar) n += "_hbar";
  if (c.vbar) n += "_vbar";
  return n.empty() ? "bare" : n;
}
void PrintTo(const ClientCase& c, std::ostream* os) { *os << CaseName(c); }

class HeadlessClientSize : public ::testing::TestWithParam<ClientCase> {};

TEST_P(HeadlessClientSize, OuterLessBorderAndShownBars) {
  const ClientCase& c = GetParam();
  TVXHeadlessHost h(300, 200);
  h.SetHasBorder(c.border);
  h.SetScrollBarVisible(sbHorizontal, c.hbar);
  h.SetScrollBarVisible(sbVertical, c.vbar);
  EXPECT_EQ(h.ClientWidth(), c.width);
  EXPECT_EQ(h.ClientHeight(), c.height);
  EXPECT_EQ(h.Screen().Width(), c.width);
  EXPECT_EQ(h.Screen().Height(), c.height);
}

// The table implies the default border takes one pixel from each side (300 to 298), a horizontal
// bar 17 from the height and a vertical bar 17 from the width: 200 - 2 - 17 = 181, 300 - 17 = 283.
INSTANTIATE_TEST_SUITE_P(Table, HeadlessClientSize,
                         ::testing::Values(ClientCase{false, false, false, 300, 200},
                                           ClientCase{true, false, false, 298, 198},
                                           ClientCase{true, true, false, 298, 181},
                                           ClientCase{true, false, true, 281, 198},
                                           ClientCase{false, true, true, 283, 183}),
                         vxtest::TCaseNames());

TEST(HeadlessHost, SettingsAndResizesReachTheClient) {
  TVXHeadlessHost h(100, 100);
  TRecorder rec;
  h.SetClient(&rec);
  h.SetHasBorder(true);
  h.SetScrollBarVisible(sbVertical, true);
  EXPECT_EQ(rec.resized, 0);  // changes the control asked for
  // Only the two metric changes notify the client: the width becomes 100 - 2 x 3 - 10 = 84 and
  // resized counts 2.
  h.SetBorderWidth(3);
  h.SetScrollBarThickness(10);
  EXPECT_EQ(h.ClientWidth(), 100 - 6 - 10);
  EXPECT_EQ(rec.resized, 2);
  h.SetOuterSize(5, 5);
  // A 5 x 5 outer size is smaller than 6 of border plus 10 of bar, so both client sizes are
  // clamped at zero.
  EXPECT_EQ(h.ClientWidth(), 0);
  EXPECT_EQ(h.ClientHeight(), 0);
  EXPECT_EQ(rec.resized, 3);
}

TEST(HeadlessHost, TimersFireInTimeOrder) {
  TVXHeadlessHost h;
  TRecorder rec;
  rec.host = &h;
  h.SetClient(&rec);
  h.SetTimer(2, 50);
  h.SetTimer(1, 30);
  h.AdvanceTime(100);
  // Timers repeat at their interval: timer 1 every 30 and timer 2 every 50 give 30, 50, 60, 90,
  // 100, and each tick sees Now() at its own due time, not at the end of the advance.
  EXPECT_EQ(rec.log, (std::vector<std::string>{"t1@30", "t2@50", "t1@60", "t1@90", "t2@100"}));
  EXPECT_EQ(h.Now(), 100);
}

TEST(HeadlessHost, TimersMayBeKilledAndRestartedWhileFiring) {
  TVXHeadlessHost h;
  TRecorder rec;
  rec.host = &h;
  h.SetClient(&rec);
  int fired = 0;
  rec.onTimer = [&](int id) {
    // On timer 1's second tick, at 20, it is killed and timer 3 started with 5; timer 3 fires at
    // 25 and kills itself, so nothing fires in the rest of the 100.
    if (id == 1 && ++fired == 2) {
      h.KillTimer(1);
      h.SetTimer(3, 5);
    }
    if (id == 3) h.KillTimer(3);
  };
  h.SetTimer(1, 10);
  h.AdvanceTime(100);
  EXPECT_EQ(rec.log, (std::vector<std::string>{"t1@10", "t1@20", "t3@25"}));
  EXPECT_FALSE(h.TimerActive(1));
  EXPECT_FALSE(h.TimerActive(3));
}

TEST(HeadlessHost, MessagesFromManyThreadsArriveOnProcessing) {
  TVXHeadlessHost h;
  TRecorder rec;
  h.SetClient(&rec);
  std::vector<std::thread> threads;
  // Four threads post 200 messages each at the same time; posting only queues them.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&h, t] {
      for (int i = 0; i < 200; ++i) h.PostMessage(8000 + t, i, 0);
    });
  for (auto& t : threads) t.join();
  // Nothing is delivered until ProcessMessages runs, which returns how many it handled.
  EXPECT_TRUE(rec.log.empty());
  EXPECT_EQ(h.ProcessMessages(), 800);
  ASSERT_EQ(rec.log.size(), 800u);
  // Each thread's messages keep their order.
  std::vector<int> next(4, 0);
  for (const std::string& m : rec.log) {
    // Message numbers 8000 to 8003 are four digits followed by the colon, so the thread index
    // comes from the first four characters and its counter from position 5 on.
    const int t = std::stoi(m.substr(0, 4)) - 8000, i = std::stoi(m.substr(5));
    EXPECT_EQ(i, next[size_t(t)]++);
  }
  // The queue was drained, so a second call handles nothing.
  EXPECT_EQ(h.ProcessMessages(), 0);
}

TEST(HeadlessHost, WaitForMessageWakesOnAPost) {
  TVXHeadlessHost h;
  // With nothing queued the wait times out and reports false.
  EXPECT_FALSE(h.WaitForMessage(1));
  std::thread t([&h] { h.PostMessage(1, 2, 3); });
  EXPECT_TRUE(h.WaitForMessage(5000));
  t.join();
  // Waiting does not consume the message; it is still pending afterwards.
  EXPECT_EQ(h.PendingMessages(), 1);
}

TEST(HeadlessHost, InvalidationsMergeIntoOnePaint) {
  TVXHeadlessHost h(100, 100);
  TRecorder rec;
  h.SetClient(&rec);
  // The first paint flushes whatever was pending from construction, so only the three
  // invalidations below count.
  h.ProcessPaint();
  rec.paints.clear();
  h.Invalidate(TRect{10, 10, 20, 20});
  h.Invalidate(TRect{50, 5, 60, 15});
  h.Invalidate(TRect{90, 90, 150, 150});
  EXPECT_TRUE(h.ProcessPaint());
  // Their union runs from (10, 5) to (150, 150) and is clipped to the 100 x 100 client, giving one
  // paint of (10, 5, 100, 100).
  EXPECT_EQ(rec.paints, (std::vector<TRect>{TRect{10, 5, 100, 100}}));
  EXPECT_FALSE(h.ProcessPaint());
}

TEST(HeadlessHost, PresentCopiesTheClippedRectangle) {
  TVXHeadlessHost h(10, 8);
  TVXBitmap buf(10, 8, vx24RGB);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) buf.SetPixels_vx24RGB(x, y, CreateRGB(uint8_t(x), uint8_t(y), 1));
  // The rectangle is clipped to the 10 x 8 client, giving (7, 6, 10, 8); only those pixels are
  // copied, and points outside the client read black.
  h.Present(buf, TRect{7, 6, 20, 20});
  EXPECT_EQ(h.LastPresent(), (TRect{7, 6, 10, 8}));
  EXPECT_TRUE(h.ScreenPixel(9, 7) == CreateRGB(9, 7, 1));
  EXPECT_TRUE(h.ScreenPixel(6, 7) == CreateRGB(0, 0, 0));
  EXPECT_TRUE(h.ScreenPixel(50, 50) == CreateRGB(0, 0, 0));
  // The screen keeps what it showed where a resize leaves it.
  h.SetOuterSize(12, 8);
  EXPECT_TRUE(h.ScreenPixel(9, 7) == CreateRGB(9, 7, 1));
}

// Whole-width presents of back-to-back rows are copied as one run; other layouts row by row.
// Every layout must put the same pixels on the screen.
TEST(HeadlessHost, PresentCopiesRowsOfEveryLayout) {
  struct Case {
    const char* name;
    TVXBitmapOrigin origin;
    uint64_t limit;  // forces a fragmented source when not 0
    TRect rect;
  };
  const Case cases[] = {{"bottom-up, whole", vxboBOTTOMLEFT, 0, TRect{0, 0, 8, 6}},
                        {"bottom-up, band", vxboBOTTOMLEFT, 0, TRect{0, 2, 8, 5}},
                        {"bottom-up, columns", vxboBOTTOMLEFT, 0, TRect{3, 1, 6, 6}},
                        {"top-down, whole", vxboTOPLEFT, 0, TRect{0, 0, 8, 6}},
                        {"top-down, band", vxboTOPLEFT, 0, TRect{0, 1, 8, 4}},
                        {"fragments, band", vxboBOTTOMLEFT, 100, TRect{0, 1, 8, 5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVXHeadlessHost h(8, 6);  // rows of 24 bytes: no padding
    ASSERT_EQ(h.ClientWidth(), 8);
    ASSERT_EQ(h.ClientHeight(), 6);
    // A non-zero limit makes the bitmap allocate in fragments; it is reset right after so later
    // allocations are not affected.
    VXSetAllocationLimit(c.limit);
    TVXBitmap buf(8, 6, vx24RGB);
    VXSetAllocationLimit(0);
    if (c.limit) {
      ASSERT_GT(buf.FragmentsCount(), 0);
    }
    buf.SetOrigin(c.origin);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) buf.SetPixels_vx24RGB(x, y, CreateRGB(uint8_t(x + 1), uint8_t(y + 1), 5));
    h.Present(buf, c.rect);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool inside = x >= c.rect.Left && x < c.rect.Right && y >= c.rect.Top && y < c.rect.Bottom;
        EXPECT_TRUE(h.ScreenPixel(x, y) == (inside ? CreateRGB(uint8_t(x + 1), uint8_t(y + 1), 5) : CreateRGB(0, 0, 0)))
            << x << "," << y;
      }
  }
}

TEST(HeadlessHost, InjectedEventsReachTheClient) {
  TVXHeadlessHost h(100, 100);
  TRecorder rec;
  h.SetClient(&rec);
  // The right button's key state and the cursor position follow the injected mouse events.
  h.MouseDown(mbRight, 3, 4);
  EXPECT_TRUE(h.KeyDown(vkRButton));
  EXPECT_EQ(h.CursorPos(), (TPoint{3, 4}));
  h.MouseMove(5, 6);
  h.MouseUp(mbRight, 5, 6);
  EXPECT_FALSE(h.KeyDown(vkRButton));
  h.DoubleClick(1, 1);
  h.MouseLeave();
  EXPECT_TRUE(h.MouseWheel(-120, 1, 1));
  // Escape comes back as 0 because the recorder zeroed it; Left is returned unchanged.
  EXPECT_EQ(h.KeyPress(vkEscape), 0);
  EXPECT_EQ(h.KeyPress(vkLeft), vkLeft);
  h.KeyRelease(vkLeft);
  h.Scroll(sbVertical, scTrack, 77);
  h.SetFocus();
  // Focusing twice logs focus only once.
  h.SetFocus();
  EXPECT_EQ(rec.log, (std::vector<std::string>{"down1@3,4", "move", "up", "dbl", "leave", "wheel-120", "key27",
                                               "key37", "keyup", "scroll1:5:77", "focus"}));
}

TEST(HeadlessHost, ScrollBarPositionStaysInItsRange) {
  TVXHeadlessHost h;
  h.SetScrollBarRange(sbHorizontal, 0, 65535, 1000);
  h.SetScrollBarPosition(sbHorizontal, 70000);
  // Positions are clamped to min..max - page + 1: with a page of 1000 the highest is 65535 - 999 =
  // 64536, and -5 clamps to 0.
  EXPECT_EQ(h.ScrollBarPosition(sbHorizontal), 65535 - 999);
  h.SetScrollBarPosition(sbHorizontal, -5);
  EXPECT_EQ(h.ScrollBarPosition(sbHorizontal), 0);
}

}  // namespace
