#pragma once
// TVXQtViewHost: a Qt widget that hosts a control (the image view) through IVXControlHost. The
// control draws into the host's screen bitmap; the widget shows it. Mouse, wheel, keys, scroll
// bars, timers, focus and posted messages reach the control through IVXControlClient, all in
// client coordinates (the viewport's).
//
// Geometry: one bitmap pixel is one logical (device-independent) pixel. On a high-density
// screen Qt scales the picture up when it paints, without smoothing, so the layout's pixel
// geometry (sizes, positions, zoom arithmetic) is the same on every screen.
//
// Exceptions thrown by the control while it handles an event do not unwind through Qt: the host
// catches them and hands them to the application's exception display (qt_application.h); the
// widget stays usable.
//
// Any Qt application can embed it like any other widget (the target Vantrix::vantrix_qt, or
// pkg-config vantrix-qt; examples/qt_viewer shows a whole program):
//   auto* host = new vx::TVXQtViewHost(parent);   // put it in a layout, or setCentralWidget(host)
//   view.SetHost(host);                           // vx::TVantrixView view: draws into the widget
//   view.IO()->LoadFromFile("photo.png", true);    // and gets its mouse, wheel, keys and scroll bars
// Create the view after the application object (TVXQtApplication, with VXQtInstallPlatform() called
// once) and destroy it before the widget.
#include <QAbstractScrollArea>
#include <QImage>
#include <QRegion>
#include <map>
#include <memory>
#include <set>

#include "bitmap/bitmap.h"
#include "platform/control_host.h"

class QTimer;

namespace vx {

class TVXQtViewHost : public QAbstractScrollArea, public IVXControlHost {
public:
  explicit TVXQtViewHost(QWidget* Parent = nullptr);
  ~TVXQtViewHost() override;

  // ---- IVXControlHost ----
  void SetClient(IVXControlClient* Client) override;
  bool HasParent() const override;
  int ClientWidth() const override;
  int ClientHeight() const override;
  int Width() const override { return width(); }
  int Height() const override { return height(); }
  int BorderMetric() const override { return 1; }
  int EdgeMetric() const override { return 2; }
  int ScrollBarMetric() const override;
  bool HasBorder() const override { return fHasBorder; }
  void SetHasBorder(bool Value) override;
  int ScreenBitsPerPixel() const override;
  void SetScrollBarVisible(TVXScrollBarKind Bar, bool Visible) override;
  bool ScrollBarVisible(TVXScrollBarKind Bar) const override;
  void SetScrollBarEnabled(TVXScrollBarKind Bar, bool Enabled) override;
  bool ScrollBarEnabled(TVXScrollBarKind Bar) const override;
  void SetScrollBarRange(TVXScrollBarKind Bar, int Min, int Max, int Page) override;
  void SetScrollBarPosition(TVXScrollBarKind Bar, int Pos) override;
  int ScrollBarPosition(TVXScrollBarKind Bar) const override;
  void SetTimer(int Id, int IntervalMs) override;
  void KillTimer(int Id) override;
  void SetCapture() override;
  void ReleaseCapture() override;
  bool HasCapture() const override { return fCaptured; }
  void SetCursor(TVXCursor Cursor) override;
  TVXCursor Cursor() const override { return fCursor; }
  void RegisterCursor(TVXCursor Id, const TVXCursorPicture& Shape) override;
  TPoint CursorPos() const override;
  void SetFocus() override;
  bool Focused() const override;
  bool KeyDown(int VirtualKey) const override;
  bool MouseButtonsSwapped() const override { return false; }
  void Invalidate(const TRect& Rect) override;
  void UpdateNow() override;
  void PostMessage(int Msg, intptr_t WParam, intptr_t LParam) override;
  TVXBitmap& Screen() override;
  void Present(TVXBitmap& Source, const TRect& Rect) override;
  void Flush(const TRect& Rect) override;

  // The picture the widget paints (a copy of the screen bitmap as shown), for tests and tools.
  const QImage& ShownImage() const { return fShown; }
  // Virtual key code of a Qt key (0 for keys without one).
  static int VirtualKeyOf(int QtKey);

protected:
  bool event(QEvent* e) override;
  bool viewportEvent(QEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;

private:
  class TScrollBarLink;
  template <class F> void Call(F&& f);
  void SyncClientSize();
  void RequestDone();
  void ScrollAction(TVXScrollBarKind Bar, int Action);
  void ApplyCursor();

  IVXControlClient* fClient = nullptr;
  TVXBitmap fScreen;
  QImage fShown;  // what the viewport paints, updated by Flush
  QRegion fPending;
  bool fInPaint = false;
  bool fHasBorder = false;
  bool fCaptured = false;
  bool fInRequest = false;  // inside a size change the control asked for
  int fClientW = -1, fClientH = -1;
  int fKnownW = -1, fKnownH = -1;  // the client size the control last knew
  bool fBarVisible[2] = {false, false};
  TVXCursor fCursor = crDefault;
  std::map<TVXCursor, QCursor> fCustomCursors;
  std::map<int, std::unique_ptr<QTimer>> fTimers;
  std::set<int> fKeysDown;
};

}  // namespace vx
