/*
 * Hosts a library control in a Qt scroll area. The control draws into fScreen, a 24-bit bitmap of
 * the client size, and the host copies finished areas into fShown, a QImage that paintEvent draws
 * on the viewport. Qt input, scroll bar, timer, focus and posted events become the client's
 * Host... calls, each through Call, which does nothing until SetClient gives a client and shows
 * any exception instead of letting it leave the handler. Border and bar changes the control asks
 * for set fInRequest, so the size change they cause is not reported back through HostResized;
 * other size changes are.
 */
#include "platform/qt/qt_view_host.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "base/exception.h"
#include "platform/qt/qt_application.h"

namespace vx {

namespace {

// A message queued by PostMessage, carried through Qt's event queue.
const QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::registerEventType());

// Carries PostMessage's three values until the event loop delivers the event to event(), which
// hands them to HostMessage.
class TPostedMessage : public QEvent {
public:
  TPostedMessage(int msg, intptr_t w, intptr_t l) : QEvent(kPostedMessage), Msg(msg), WParam(w), LParam(l) {}
  int Msg;
  intptr_t WParam, LParam;
};

// Combines the modifiers and the held mouse buttons into one shift set; e.g. Ctrl with the left
// button held gives {ssCtrl, ssLeft}.
TVXShiftState ShiftOf(Qt::KeyboardModifiers m, Qt::MouseButtons b) {
  TVXShiftState s;
  if (m & Qt::ShiftModifier) s.insert(ssShift);
  if (m & Qt::AltModifier) s.insert(ssAlt);
  if (m & Qt::ControlModifier) s.insert(ssCtrl);
  if (b & Qt::LeftButton) s.insert(ssLeft);
  if (b & Qt::RightButton) s.insert(ssRight);
  if (b & Qt::MiddleButton) s.insert(ssMiddle);
  return s;
}

// Only left, right and middle map. Any other button returns false, and the mouse handlers then
// drop the event.
bool ButtonOf(Qt::MouseButton b, TVXMouseButton& out) {
  switch (b) {
    case Qt::LeftButton: out = mbLeft; return true;
    case Qt::RightButton: out = mbRight; return true;
    case Qt::MiddleButton: out = mbMiddle; return true;
    default: return false;
  }
}

// Positions may be fractional on scaled screens: the pixel is the one the point lies in.
int Px(qreal v) { return static_cast<int>(std::floor(v)); }

// Library cursors with a standard Qt shape; anything else falls back to the arrow.
Qt::CursorShape SharedShape(TVXCursor c) {
  switch (c) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass: return Qt::WaitCursor;
    case crDrag: return Qt::DragMoveCursor;
    case crNo: return Qt::ForbiddenCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
  }
}

}  // namespace

TVXQtViewHost::TVXQtViewHost(QWidget* Parent) : QAbstractScrollArea(Parent) {
  setFrameStyle(QFrame::NoFrame);
  // Both bars start off and change only when the control asks. Paint is opaque with no auto fill
  // because paintEvent draws every pixel of its region from fShown.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
  // fScreen is a memory bitmap, and Flush copies its rows into fShown with memcpy.
  fScreen.SetLocation(vxMemory);

  const TVXScrollBarKind kinds[] = {sbHorizontal, sbVertical};
  for (TVXScrollBarKind k : kinds) {
    QScrollBar* sb = k == sbHorizontal ? horizontalScrollBar() : verticalScrollBar();
    // Line, page, end and drag actions go to ScrollAction.
    connect(sb, &QAbstractSlider::actionTriggered, this, [this, k](int action) { ScrollAction(k, action); });
    // Releasing the thumb sends its final position, then the end of scrolling.
    connect(sb, &QAbstractSlider::sliderReleased, this, [this, k, sb] {
      const int pos = sb->sliderPosition();
      Call([&] {
        fClient->HostScroll(k, scPosition, pos);
        fClient->HostScroll(k, scEndScroll, pos);
      });
    });
  }
  // Allocates fScreen and fShown for the initial size and records that size as the one the control
  // knows.
  RequestDone();
}

TVXQtViewHost::~TVXQtViewHost() = default;

template <class F>
void TVXQtViewHost::Call(F&& f) {
  // Without a client every host event is dropped.
  if (!fClient) return;
  VXQtGuard(std::forward<F>(f));
}

void TVXQtViewHost::SetClient(IVXControlClient* Client) { fClient = Client; }

// A widget with no parent also counts as placed while it is shown.
bool TVXQtViewHost::HasParent() const { return parentWidget() != nullptr || isVisible(); }

// ---- size ------------------------------------------------------------------------------------

int TVXQtViewHost::ScrollBarMetric() const { return verticalScrollBar()->sizeHint().width(); }

// A hidden widget gets no resize event until it is shown: the size is brought up to date on
// every query, and the control is told of the change by the resize event that comes with showing.
int TVXQtViewHost::ClientWidth() const {
  // The size is recomputed in a const query; SyncClientSize changes only the cached size and the
  // buffers.
  const_cast<TVXQtViewHost*>(this)->SyncClientSize();
  return fClientW;
}

int TVXQtViewHost::ClientHeight() const {
  const_cast<TVXQtViewHost*>(this)->SyncClientSize();
  return fClientH;
}

TVXBitmap& TVXQtViewHost::Screen() {
  SyncClientSize();
  return fScreen;
}

int TVXQtViewHost::ScreenBitsPerPixel() const {
  const QScreen* s = screen();
  // 32 bits when the widget is on no screen.
  return s ? s->depth() : 32;
}

// The client area is the frame's inside less the shown bars, computed the way the scroll area
// lays out its viewport, so that it is right at once, also while the widget is hidden.
void TVXQtViewHost::SyncClientSize() {
  const QRect inside = contentsRect();
  // e.g. a 300 x 200 contents rect with only the vertical bar shown and a bar hint 16 wide gives a
  // 284 x 200 client area.
  const int w = std::max(0, inside.width() - (fBarVisible[sbVertical] ? verticalScrollBar()->sizeHint().width() : 0));
  const int h = std::max(0, inside.height() - (fBarVisible[sbHorizontal] ? horizontalScrollBar()->sizeHint().height() : 0));
  // Buffers are reallocated only when the size really changes. fShown is refilled with the window
  // colour, and stays that way until the control presents again.
  if (w == fClientW && h == fClientH) return;
  fClientW = w;
  fClientH = h;
  fScreen.Allocate(w, h, vx24RGB);
  fShown = QImage(w, h, QImage::Format_BGR888);
  fShown.fill(palette().color(QPalette::Window));
}

// Changes the control asked for were known to it at once; any other change is reported.
void TVXQtViewHost::resizeEvent(QResizeEvent*) {
  SyncClientSize();
  // Inside a control's own request, RequestDone records the size. A resize that ends at the known
  // size is not reported.
  if (fInRequest || (fClientW == fKnownW && fClientH == fKnownH)) return;
  fKnownW = fClientW;
  fKnownH = fClientH;
  Call([&] { fClient->HostResized(); });
}

void TVXQtViewHost::RequestDone() {
  // Ends a control request: the size after the change becomes the known size, so no later resize
  // event reports it.
  SyncClientSize();
  fKnownW = fClientW;
  fKnownH = fClientH;
  fInRequest = false;
}

void TVXQtViewHost::SetHasBorder(bool Value) {
  if (Value == fHasBorder) return;
  fHasBorder = Value;
  fInRequest = true;  // a change the control asked for: no HostResized
  setFrameStyle(Value ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
  setLineWidth(BorderMetric());
  // The layout runs now, while fInRequest is still set, so RequestDone reads the final client
  // size.
  QEvent relayout(QEvent::LayoutRequest);
  QCoreApplication::sendEvent(this, &relayout);
  RequestDone();
}

// ---- scroll bars -----------------------------------------------------------------------------

void TVXQtViewHost::SetScrollBarVisible(TVXScrollBarKind Bar, bool Visible) {
  // SyncClientSize reads fBarVisible rather than the bar widgets, so the flag stays correct while
  // the widget is hidden.
  if (fBarVisible[Bar] == Visible) return;
  fBarVisible[Bar] = Visible;
  fInRequest = true;
  // AlwaysOn and AlwaysOff keep Qt from showing or hiding bars on its own; only the control
  // decides.
  const Qt::ScrollBarPolicy p = Visible ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  if (Bar == sbHorizontal)
    setHorizontalScrollBarPolicy(p);
  else
    setVerticalScrollBarPolicy(p);
  // Lay the viewport out now, also when hidden, so that it matches the client size.
  QEvent relayout(QEvent::LayoutRequest);
  QCoreApplication::sendEvent(this, &relayout);
  RequestDone();
}

bool TVXQtViewHost::ScrollBarVisible(TVXScrollBarKind Bar) const { return fBarVisible[Bar]; }

void TVXQtViewHost::SetScrollBarEnabled(TVXScrollBarKind Bar, bool Enabled) {
  (Bar == sbHorizontal ? horizontalScrollBar() : verticalScrollBar())->setEnabled(Enabled);
}

bool TVXQtViewHost::ScrollBarEnabled(TVXScrollBarKind Bar) const {
  return (Bar == sbHorizontal ? horizontalScrollBar() : verticalScrollBar())->isEnabled();
}

// Min..Max with a page of Page: the thumb's position runs from Min to Max - Page + 1.
void TVXQtViewHost::SetScrollBarRange(TVXScrollBarKind Bar, int Min, int Max, int Page) {
  QScrollBar* sb = Bar == sbHorizontal ? horizontalScrollBar() : verticalScrollBar();
  // e.g. Min 0, Max 999, Page 100 gives a range of 0..900 and a page step of 100. A page of 0
  // keeps the last position at Max with a step of 1. The last position never drops below Min, and
  // long long keeps the subtraction from overflowing.
  const int page = std::max(Page, 0);
  const long long last = static_cast<long long>(Max) - std::max(page - 1, 0);
  sb->setRange(Min, static_cast<int>(std::max<long long>(Min, last)));
  sb->setPageStep(std::max(page, 1));
}

void TVXQtViewHost::SetScrollBarPosition(TVXScrollBarKind Bar, int Pos) {
  (Bar == sbHorizontal ? horizontalScrollBar() : verticalScrollBar())->setValue(Pos);
}

int TVXQtViewHost::ScrollBarPosition(TVXScrollBarKind Bar) const {
  return (Bar == sbHorizontal ? horizontalScrollBar() : verticalScrollBar())->value();
}

// The control moves its bars itself (SetScrollBarPosition) when it handles a line or page step;
// only a dragged thumb moves before the control is asked.
void TVXQtViewHost::ScrollAction(TVXScrollBarKind Bar, int Action) {
  QScrollBar* sb = Bar == sbHorizontal ? horizontalScrollBar() : verticalScrollBar();
  TVXScrollCode code;
  switch (Action) {
    case QAbstractSlider::SliderSingleStepAdd: code = scLineDown; break;
    case QAbstractSlider::SliderSingleStepSub: code = scLineUp; break;
    case QAbstractSlider::SliderPageStepAdd: code = scPageDown; break;
    case QAbstractSlider::SliderPageStepSub: code = scPageUp; break;
    case QAbstractSlider::SliderToMinimum: code = scTop; break;
    case QAbstractSlider::SliderToMaximum: code = scBottom; break;
    case QAbstractSlider::SliderMove: code = scTrack; break;
    default: return;
  }
  // For steps the bar has already moved its slider. It is put back to the current value and the
  // control gets the code with the unchanged position, then moves the bar itself. A drag reports
  // the slider's new position.
  int pos = sb->sliderPosition();
  if (code != scTrack) {
    pos = sb->value();
    sb->setSliderPosition(pos);  // undo the bar's own step
  }
  Call([&] {
    fClient->HostScroll(Bar, code, pos);
    // Steps get scEndScroll at once; a drag gets it from sliderReleased.
    if (code != scTrack) fClient->HostScroll(Bar, scEndScroll, sb->value());
  });
}

void TVXQtViewHost::scrollContentsBy(int, int) {}  // the control scrolls and repaints itself

// ---- timers, capture, cursors, focus, keys ----------------------------------------------------

void TVXQtViewHost::SetTimer(int Id, int IntervalMs) {
  // One timer per id, created on first use and reused, so SetTimer on a running id restarts it
  // with the new interval.
  auto& t = fTimers[Id];
  if (!t) {
    t = std::make_unique<QTimer>(this);
    connect(t.get(), &QTimer::timeout, this, [this, Id] { Call([&] { fClient->HostTimer(Id); }); });
  }
  // Intervals below 1 ms, including 0 and negative values, become 1 ms.
  t->start(std::max(IntervalMs, 1));
}

void TVXQtViewHost::KillTimer(int Id) {
  // Stopped, not deleted: the control may kill a timer from inside its own tick.
  auto it = fTimers.find(Id);
  if (it != fTimers.end()) it->second->stop();
}

void TVXQtViewHost::SetCapture() {
  // Repeated calls change nothing, so grab and release stay paired.
  if (fCaptured) return;
  fCaptured = true;
  viewport()->grabMouse();
}

void TVXQtViewHost::ReleaseCapture() {
  if (!fCaptured) return;
  fCaptured = false;
  viewport()->releaseMouse();
}

void TVXQtViewHost::SetCursor(TVXCursor Cursor) {
  fCursor = Cursor;
  ApplyCursor();
}

void TVXQtViewHost::ApplyCursor() {
  // crDefault unsets the viewport cursor, which then follows its parent. A registered picture
  // takes precedence over the standard shape for the same id.
  if (fCursor == crDefault) {
    viewport()->unsetCursor();
    return;
  }
  auto it = fCustomCursors.find(fCursor);
  viewport()->setCursor(it != fCustomCursors.end() ? it->second : QCursor(SharedShape(fCursor)));
}

// The picture's codes 0 transparent, 1 black, 2 white, 3 inverted become the bitmap and mask bits
// of a monochrome cursor: (1,1) black, (0,1) white, (0,0) transparent, (1,0) inverted.
void TVXQtViewHost::RegisterCursor(TVXCursor Id, const TVXCursorPicture& Shape) {
  // Ids at or below 0, and empty or missing pictures, are ignored.
  if (Id <= 0 || Shape.Width <= 0 || Shape.Height <= 0 || !Shape.Pixels) return;
  QImage bits(Shape.Width, Shape.Height, QImage::Format_MonoLSB), mask(Shape.Width, Shape.Height, QImage::Format_MonoLSB);
  for (QImage* img : {&bits, &mask}) {
    // Index 0 is white and 1 is black in both images; all bits start at 0 and only set bits are
    // written.
    img->setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    img->fill(0);
  }
  for (int y = 0; y < Shape.Height; ++y)
    for (int x = 0; x < Shape.Width; ++x) {
      // Pixels is row-major with Width codes per row. The index is computed in size_t so large
      // pictures do not overflow int.
      const uint8_t code = Shape.Pixels[static_cast<size_t>(y) * static_cast<size_t>(Shape.Width) + static_cast<size_t>(x)];
      if (code == 1 || code == 3) bits.setPixel(x, y, 1);
      if (code == 1 || code == 2) mask.setPixel(x, y, 1);
    }
  // The hot spot is clamped into the picture; e.g. HotX 40 on a 32-wide picture becomes 31.
  fCustomCursors[Id] = QCursor(QBitmap::fromImage(bits), QBitmap::fromImage(mask),
                               std::clamp(Shape.HotX, 0, Shape.Width - 1), std::clamp(Shape.HotY, 0, Shape.Height - 1));
  // Registering the cursor currently in use applies it at once.
  if (fCursor == Id) ApplyCursor();
}

TPoint TVXQtViewHost::CursorPos() const {
  // The global cursor position in viewport coordinates, which may lie outside the client area.
  const QPoint p = viewport()->mapFromGlobal(QCursor::pos());
  return TPoint{p.x(), p.y()};
}

void TVXQtViewHost::SetFocus() { setFocus(Qt::OtherFocusReason); }
bool TVXQtViewHost::Focused() const { return hasFocus(); }

bool TVXQtViewHost::KeyDown(int VirtualKey) const {
  // Modifiers and mouse buttons are asked of Qt at the time of the call. Other keys come from
  // fKeysDown, which knows only presses received while focused.
  switch (VirtualKey) {
    case vkShift: return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
    case vkControl: return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
    case vkMenu: return QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
    case vkLButton: return QGuiApplication::mouseButtons() & Qt::LeftButton;
    case vkRButton: return QGuiApplication::mouseButtons() & Qt::RightButton;
    case vkMButton: return QGuiApplication::mouseButtons() & Qt::MiddleButton;
    default: return fKeysDown.count(VirtualKey) != 0;
  }
}

int TVXQtViewHost::VirtualKeyOf(int QtKey) {
  // Digits and letters map to their ASCII codes, e.g. Qt::Key_C gives 'C'; function keys count up
  // from F1.
  if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9) return '0' + (QtKey - Qt::Key_0);
  if (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z) return 'A' + (QtKey - Qt::Key_A);
  if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24) return 112 + (QtKey - Qt::Key_F1);
  switch (QtKey) {
    case Qt::Key_Backspace: return vkBack;
    case Qt::Key_Tab: case Qt::Key_Backtab: return vkTab;
    case Qt::Key_Return: case Qt::Key_Enter: return vkReturn;
    case Qt::Key_Shift: return vkShift;
    case Qt::Key_Control: return vkControl;
    case Qt::Key_Alt: return vkMenu;
    case Qt::Key_Escape: return vkEscape;
    case Qt::Key_Space: return vkSpace;
    case Qt::Key_PageUp: return vkPrior;
    case Qt::Key_PageDown: return vkNext;
    case Qt::Key_End: return vkEnd;
    case Qt::Key_Home: return vkHome;
    case Qt::Key_Left: return vkLeft;
    case Qt::Key_Up: return vkUp;
    case Qt::Key_Right: return vkRight;
    case Qt::Key_Down: return vkDown;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return vkDelete;
    case Qt::Key_Plus: return vkAdd;
    case Qt::Key_Minus: return vkSubtract;
    // 0 means no library key; the key handlers ignore such events, so the parent gets them.
    default: return 0;
  }
}

// ---- painting --------------------------------------------------------------------------------

void TVXQtViewHost::Invalidate(const TRect& Rect) {
  // Clipped to the client area; e.g. a rect from (-10,-10) to (20,20) becomes (0,0) 20 x 20.
  const QRect r = QRect(Rect.Left, Rect.Top, Rect.Width(), Rect.Height()) & QRect(0, 0, fClientW, fClientH);
  if (r.isEmpty()) return;
  // fPending collects areas not yet painted, so UpdateNow can repaint them synchronously.
  fPending += r;
  viewport()->update(r);
}

void TVXQtViewHost::UpdateNow() {
  // Nothing to do when every requested area has already been painted or the viewport is hidden.
  if (fPending.isEmpty() || !viewport()->isVisible()) return;
  viewport()->repaint(fPending);
}

void TVXQtViewHost::Present(TVXBitmap& Source, const TRect& Rect) {
  SyncClientSize();
  // Clipped to the client area and to Source; Right and Bottom are exclusive.
  const int l = std::max(Rect.Left, 0), t = std::max(Rect.Top, 0);
  const int r = std::min({Rect.Right, fClientW, Source.Width()}), b = std::min({Rect.Bottom, fClientH, Source.Height()});
  if (r <= l || b <= t) return;
  // Checked only when something is to be copied; an empty rectangle has already returned.
  if (Source.PixelFormat() != vx24RGB) throw EVXException("Bitmaps are not 24bit");
  // Copied to the same place in fScreen; Flush then carries it into fShown.
  Source.CopyRectTo(fScreen, l, t, l, t, r - l, b - t, false);
  Flush(TRect{l, t, r, b});
}

// Screen rows are TRGB (blue, green, red bytes): the byte order of QImage::Format_BGR888.
void TVXQtViewHost::Flush(const TRect& Rect) {
  SyncClientSize();
  const int l = std::max(Rect.Left, 0), t = std::max(Rect.Top, 0);
  const int r = std::min(Rect.Right, fClientW), b = std::min(Rect.Bottom, fClientH);
  if (r <= l || b <= t) return;
  for (int y = t; y < b; ++y) {
    const auto* src = static_cast<const uint8_t*>(fScreen.ScanLine(y));
    // A row without a scan line is skipped and keeps its old content in fShown; offsets are 3
    // bytes a pixel.
    if (src) std::memcpy(fShown.scanLine(y) + static_cast<ptrdiff_t>(l) * 3, src + static_cast<ptrdiff_t>(l) * 3, static_cast<size_t>(r - l) * 3);
  }
  // During paintEvent the painter below draws fShown anyway, so painting queues no new update.
  if (!fInPaint) viewport()->update(QRect(l, t, r - l, b - t));
}

void TVXQtViewHost::paintEvent(QPaintEvent* e) {
  const QRegion region = e->region();
  // These areas are painted now, so UpdateNow no longer forces them.
  fPending -= region;
  fInPaint = true;
  // The client paints each rectangle of the region first, through Present or Flush into fShown;
  // QRect's right and bottom are inclusive, hence the +1. Only then is fShown drawn on the
  // viewport.
  for (const QRect& r : region) Call([&] { fClient->HostPaint(TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1}); });
  fInPaint = false;
  QPainter p(viewport());
  // Source and target rectangles are the same size, so no smoothing is needed.
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  for (const QRect& r : region) p.drawImage(r, fShown, r);
}

// ---- events ----------------------------------------------------------------------------------

bool TVXQtViewHost::event(QEvent* e) {
  if (e->type() == kPostedMessage) {
    auto* m = static_cast<TPostedMessage*>(e);
    // Handled when the event loop reaches it, after PostMessage's caller has returned.
    Call([&] { fClient->HostMessage(m->Msg, m->WParam, m->LParam); });
    return true;
  }
  return QAbstractScrollArea::event(e);
}

bool TVXQtViewHost::viewportEvent(QEvent* e) {
  // Leave reaches the client and still goes on to the scroll area.
  if (e->type() == QEvent::Leave) Call([&] { fClient->HostMouseLeave(); });
  return QAbstractScrollArea::viewportEvent(e);
}

void TVXQtViewHost::PostMessage(int Msg, intptr_t WParam, intptr_t LParam) {
  // Qt owns the posted event and deletes it after delivery.
  QCoreApplication::postEvent(this, new TPostedMessage(Msg, WParam, LParam));
}

void TVXQtViewHost::mousePressEvent(QMouseEvent* e) {
  TVXMouseButton b;
  if (!ButtonOf(e->button(), b)) return;
  // On a press, buttons() already includes the pressed button; on a release it no longer does.
  const TVXShiftState s = ShiftOf(e->modifiers(), e->buttons());
  Call([&] { fClient->HostMouseDown(b, s, Px(e->position().x()), Px(e->position().y())); });
}

void TVXQtViewHost::mouseReleaseEvent(QMouseEvent* e) {
  TVXMouseButton b;
  if (!ButtonOf(e->button(), b)) return;
  const TVXShiftState s = ShiftOf(e->modifiers(), e->buttons());
  Call([&] { fClient->HostMouseUp(b, s, Px(e->position().x()), Px(e->position().y())); });
}

// A second press in quick succession: the double click, then the press itself marked ssDouble,
// so every release still follows a press.
void TVXQtViewHost::mouseDoubleClickEvent(QMouseEvent* e) {
  TVXMouseButton b;
  if (!ButtonOf(e->button(), b)) return;
  TVXShiftState s = ShiftOf(e->modifiers(), e->buttons());
  s.insert(ssDouble);
  const int x = Px(e->position().x()), y = Px(e->position().y());
  Call([&] {
    // Only the left button gets HostDoubleClick; right and middle get only the press marked
    // ssDouble.
    if (b == mbLeft) fClient->HostDoubleClick(s, x, y);
    fClient->HostMouseDown(b, s, x, y);
  });
}

void TVXQtViewHost::mouseMoveEvent(QMouseEvent* e) {
  const TVXShiftState s = ShiftOf(e->modifiers(), e->buttons());
  Call([&] { fClient->HostMouseMove(s, Px(e->position().x()), Px(e->position().y())); });
}

void TVXQtViewHost::wheelEvent(QWheelEvent* e) {
  // Only vertical wheel movement is used; a purely horizontal turn goes to the parent unused.
  const int delta = e->angleDelta().y();
  bool used = false;
  if (delta != 0) {
    const TVXShiftState s = ShiftOf(e->modifiers(), e->buttons());
    Call([&] { used = fClient->HostMouseWheel(s, delta, Px(e->position().x()), Px(e->position().y())); });
  }
  e->setAccepted(used);  // an unused turn goes to the parent, as it would without this control
}

void TVXQtViewHost::keyPressEvent(QKeyEvent* e) {
  int key = VirtualKeyOf(e->key());
  if (key == 0) {
    e->ignore();
    return;
  }
  // Auto-repeated presses still reach the client; the key is recorded once, from the first press.
  if (!e->isAutoRepeat()) fKeysDown.insert(key);
  const TVXShiftState s = ShiftOf(e->modifiers(), QGuiApplication::mouseButtons());
  Call([&] { fClient->HostKeyDown(key, s); });
  e->setAccepted(key == 0);
}

void TVXQtViewHost::keyReleaseEvent(QKeyEvent* e) {
  int key = VirtualKeyOf(e->key());
  // Auto-repeat releases are ignored, so the key stays down until the real release.
  if (key == 0 || e->isAutoRepeat()) {
    e->ignore();
    return;
  }
  fKeysDown.erase(key);
  const TVXShiftState s = ShiftOf(e->modifiers(), QGuiApplication::mouseButtons());
  Call([&] { fClient->HostKeyUp(key, s); });
  e->setAccepted(key == 0);
}

void TVXQtViewHost::focusInEvent(QFocusEvent* e) {
  // The base handler runs first, so the widget's focus state is current when the client is told.
  QAbstractScrollArea::focusInEvent(e);
  Call([&] { fClient->HostFocusChanged(true); });
}

void TVXQtViewHost::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  fKeysDown.clear();  // releases while elsewhere never reach us
  Call([&] { fClient->HostFocusChanged(false); });
}

}  // namespace vx
