#pragma once
// The window a view lives in. A control (the image view) talks to its window only through
// IVXControlHost, and the window talks back through IVXControlClient. platform/headless implements
// the host deterministically for tests; platform/qt implements it on a Qt widget. Everything runs
// on the user-interface thread except PostMessage, which any thread may call.
//
// The screen: every host keeps a client-sized 24-bit picture of what the window shows (its
// "screen"). The control copies rectangles of its back buffer there with Present, may draw
// overlays onto it (selection outlines, tool previews) through Screen(), and calls Flush to say
// which part changed; the host then shows it (Qt repaints, headless just keeps it for reading).
#include <cstdint>

#include "base/set.h"
#include "base/types.h"

namespace vx {

class TVXBitmap;

enum TVXMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };

// Keys and buttons held during an event.
enum TVXShiftStateFlag : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TVXShiftState = TVXSet<TVXShiftStateFlag, uint8_t>;

enum TVXScrollBarKind : uint8_t { sbHorizontal, sbVertical };

// What a scroll bar reports: line and page steps, the ends, the thumb dropped or dragged
// (Pos carries the thumb position) and the end of a scroll gesture.
enum TVXScrollCode : uint8_t {
  scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll
};

// Virtual key codes (the values of the common desktop key set).
constexpr int vkBack = 8, vkTab = 9, vkReturn = 13, vkShift = 16, vkControl = 17, vkMenu = 18,
              vkEscape = 27, vkSpace = 32, vkPrior = 33, vkNext = 34, vkEnd = 35, vkHome = 36,
              vkLeft = 37, vkUp = 38, vkRight = 39, vkDown = 40, vkDelete = 46, vkLButton = 1,
              vkRButton = 2, vkMButton = 4, vkAdd = 107, vkSubtract = 109;

// Cursor ids. Negative ids are the shared shapes every host provides; positive ids are shapes a
// control registers itself (RegisterCursor).
using TVXCursor = int;
constexpr TVXCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4,
                    crSizeAll = -22, crSizeNESW = -6, crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9,
                    crUpArrow = -10, crHourGlass = -11, crDrag = -12, crNo = -18, crHandPoint = -21;

// A cursor shape of a control's own: a monochrome picture (Width x Height, rows top-down, one
// byte per pixel: 0 transparent, 1 black, 2 white, 3 inverted) with its hot spot.
struct TVXCursorImage {
  int Width = 0, Height = 0, HotX = 0, HotY = 0;
  const uint8_t* Pixels = nullptr;
};

// What the window tells the control.
class IVXControlClient {
public:
  virtual ~IVXControlClient() = default;
  // The window needs Rect (client coordinates) repainted: the control paints and presents it.
  virtual void HostPaint(const TRect& Rect) = 0;
  // The client or outer size changed (also when a scroll bar appeared or disappeared).
  virtual void HostResized() = 0;
  virtual void HostMouseDown(TVXMouseButton Button, TVXShiftState Shift, int X, int Y) = 0;
  virtual void HostMouseMove(TVXShiftState Shift, int X, int Y) = 0;
  virtual void HostMouseUp(TVXMouseButton Button, TVXShiftState Shift, int X, int Y) = 0;
  virtual void HostDoubleClick(TVXShiftState Shift, int X, int Y) = 0;
  virtual void HostMouseLeave() = 0;
  // WheelDelta is positive when the wheel turns away from the user (120 per notch). Returns
  // whether the control used the event.
  virtual bool HostMouseWheel(TVXShiftState Shift, int WheelDelta, int X, int Y) = 0;
  // Key may be set to 0 by the control to consume it.
  virtual void HostKeyDown(int& Key, TVXShiftState Shift) = 0;
  virtual void HostKeyUp(int& Key, TVXShiftState Shift) = 0;
  virtual void HostScroll(TVXScrollBarKind Bar, TVXScrollCode Code, int Pos) = 0;
  virtual void HostTimer(int TimerId) = 0;
  // A message posted with PostMessage, delivered on the user-interface thread.
  virtual void HostMessage(int Msg, intptr_t WParam, intptr_t LParam) = 0;
  virtual void HostFocusChanged(bool Focused) = 0;
};

// What the control asks of its window.
class IVXControlHost {
public:
  virtual ~IVXControlHost() = default;

  // The control that receives the window's events (null detaches it).
  virtual void SetClient(IVXControlClient* Client) = 0;

  // Whether the window exists inside a parent window or form; a control without one does not
  // paint and does not receive posted messages.
  virtual bool HasParent() const = 0;

  // Client area (inside the border and the shown scroll bars) and outer size.
  virtual int ClientWidth() const = 0;
  virtual int ClientHeight() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;

  // System metrics: thin border, 3-D edge, scroll bar thickness.
  virtual int BorderMetric() const = 0;
  virtual int EdgeMetric() const = 0;
  virtual int ScrollBarMetric() const = 0;
  // Whether the control draws a border of BorderMetric pixels inside its outer size.
  virtual bool HasBorder() const = 0;
  virtual void SetHasBorder(bool Value) = 0;
  // Display colour depth in bits per pixel.
  virtual int ScreenBitsPerPixel() const = 0;

  // Scroll bars. Showing or hiding a bar changes the client size at once (the host calls
  // HostResized only for changes it did not make on the control's request).
  virtual void SetScrollBarVisible(TVXScrollBarKind Bar, bool Visible) = 0;
  virtual bool ScrollBarVisible(TVXScrollBarKind Bar) const = 0;
  virtual void SetScrollBarEnabled(TVXScrollBarKind Bar, bool Enabled) = 0;
  virtual bool ScrollBarEnabled(TVXScrollBarKind Bar) const = 0;
  virtual void SetScrollBarRange(TVXScrollBarKind Bar, int Min, int Max, int Page) = 0;
  virtual void SetScrollBarPosition(TVXScrollBarKind Bar, int Pos) = 0;
  virtual int ScrollBarPosition(TVXScrollBarKind Bar) const = 0;

  // Timers: HostTimer(Id) fires every IntervalMs until KillTimer. Setting an existing id
  // restarts it.
  virtual void SetTimer(int Id, int IntervalMs) = 0;
  virtual void KillTimer(int Id) = 0;

  virtual void SetCapture() = 0;
  virtual void ReleaseCapture() = 0;
  virtual bool HasCapture() const = 0;

  virtual void SetCursor(TVXCursor Cursor) = 0;
  virtual TVXCursor Cursor() const = 0;
  // Registers a shape under a positive id of the control's choosing.
  virtual void RegisterCursor(TVXCursor Id, const TVXCursorImage& Shape) = 0;
  // Mouse position in client coordinates (may lie outside the client area).
  virtual TPoint CursorPos() const = 0;

  virtual void SetFocus() = 0;
  virtual bool Focused() const = 0;
  // Whether a key (vk code, vkLButton/vkRButton/vkMButton for buttons) is held now.
  virtual bool KeyDown(int VirtualKey) const = 0;
  // Whether the system swaps the primary and secondary mouse buttons.
  virtual bool MouseButtonsSwapped() const = 0;

  // Asks for Rect to be repainted (HostPaint) later; UpdateNow paints pending areas at once.
  virtual void Invalidate(const TRect& Rect) = 0;
  virtual void UpdateNow() = 0;

  // Queues a message for HostMessage on the user-interface thread. Safe from any thread.
  virtual void PostMessage(int Msg, intptr_t WParam, intptr_t LParam) = 0;

  // The window's screen picture: vx24RGB, client-sized (the host resizes it with the client).
  virtual TVXBitmap& Screen() = 0;
  // Copies Rect of Source (a client-sized vx24RGB back buffer) to the screen at the same place,
  // clipped to the client area, and flushes it.
  virtual void Present(TVXBitmap& Source, const TRect& Rect) = 0;
  // The screen changed inside Rect: show it.
  virtual void Flush(const TRect& Rect) = 0;
};

}  // namespace vx
