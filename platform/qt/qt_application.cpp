/*
 * Holds the process-wide exception display and the start-up that passes Qt's screen, style and
 * palette facts to the library. VXQtSetExceptionDisplay swaps the display under a mutex.
 * VXQtShowExceptionMessage copies the display under the same mutex and calls it outside the lock;
 * when no display is set and an application object exists, it falls back to a queued message box.
 * TVXQtApplication runs every event delivery through VXQtGuard, so an exception from a handler
 * becomes a message and does not leave the event loop. VXQtInstallPlatform reads the primary
 * screen, style and palette once and registers static dialog and clipboard objects that live until
 * the program ends.
 */
#include "platform/qt/qt_application.h"

#include <QMessageBox>
#include <QMetaObject>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <mutex>

#include "base/types.h"
#include "platform/clipboard.h"
#include "platform/colors.h"
#include "platform/open_dialog.h"
#include "platform/qt/qt_clipboard.h"
#include "platform/qt/qt_open_dialog.h"
#include "platform/qt/qt_save_dialog.h"
#include "platform/system.h"

namespace vx {

namespace {

// Guards gDisplay only. The display is called after the lock is released, so a display that
// installs another display does not block on this non-recursive mutex.
std::mutex gDisplayLock;
// Empty by default, which selects the message box route in VXQtShowExceptionMessage.
TVXQtExceptionDisplay gDisplay;
// Read and written only inside the queued lambda, which always runs on qApp's thread.
bool gBoxOpen = false;  // one message box at a time: a failing repaint must not stack boxes

// Opens the box from the event loop, after the failing handler has returned.
void ShowInMessageBox(const std::string& Message) {
  // The message is captured by value because the caller's string is gone by the time the queued
  // lambda runs.
  QMetaObject::invokeMethod(
      qApp,
      [Message] {
        if (gBoxOpen) return;
        gBoxOpen = true;
        // QMessageBox::critical runs a nested loop. A further queued message arriving meanwhile
        // finds gBoxOpen set and is dropped, not shown later.
        QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                              QString::fromStdString(Message));
        gBoxOpen = false;
      },
      Qt::QueuedConnection);
}

// Puts red in the lowest byte, green in the next and blue in the third, and drops alpha; e.g. red
// 0x12, green 0x34, blue 0x56 gives 0x563412.
TColor ToColor(const QColor& c) { return static_cast<TColor>(c.red() | (c.green() << 8) | (c.blue() << 16)); }

}  // namespace

TVXQtExceptionDisplay VXQtSetExceptionDisplay(TVXQtExceptionDisplay Display) {
  std::lock_guard<std::mutex> g(gDisplayLock);
  // The old display is moved out before the new one moves in, so the caller gets back exactly what
  // was installed, possibly an empty function.
  TVXQtExceptionDisplay old = std::move(gDisplay);
  gDisplay = std::move(Display);
  return old;
}

void VXQtShowExceptionMessage(std::string Message) {
  // e.g. "File not found" becomes "File not found.", "Done." is left alone, and an empty message
  // stays empty.
  if (!Message.empty() && Message.back() != '.') Message += '.';
  // A copy taken under the lock lets the display run unlocked and stay valid even if another
  // thread replaces gDisplay meanwhile.
  TVXQtExceptionDisplay display;
  {
    std::lock_guard<std::mutex> g(gDisplayLock);
    display = gDisplay;
  }
  // With no display and no application object, the message is dropped silently.
  if (display)
    display(Message);
  else if (qApp)
    ShowInMessageBox(Message);
}

void VXQtShowException(const std::exception& E) { VXQtShowExceptionMessage(E.what()); }

TVXQtApplication::TVXQtApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TVXQtApplication::notify(QObject* Receiver, QEvent* Event) {
  bool handled = false;
  // VXQtGuard swallows the exception, so handled stays false for a delivery that threw, and Qt
  // sees the event as not handled.
  VXQtGuard([&] { handled = QApplication::notify(Receiver, Event); });
  return handled;
}

void VXQtInstallPlatform() {
  // Starts from the current info, so any field not set below keeps its value; without a primary
  // screen, only ScrollBarWidth can change.
  TVXScreenInfo info = VXScreenInfo();
  if (const QScreen* s = QGuiApplication::primaryScreen()) {
    // Adding 0.5 before truncation rounds the positive logical DPI to the nearest integer, e.g.
    // 95.7 gives 96.
    info.DPIX = static_cast<int32_t>(s->logicalDotsPerInchX() + 0.5);
    info.DPIY = static_cast<int32_t>(s->logicalDotsPerInchY() + 0.5);
    info.ColorDepth = s->depth();
    info.Width = s->geometry().width();
    info.Height = s->geometry().height();
  }
  if (const QStyle* st = QApplication::style()) info.ScrollBarWidth = st->pixelMetric(QStyle::PM_ScrollBarExtent);
  VXSetScreenInfo(info);

  const QPalette p = QApplication::palette();
  // Each row maps one library system colour to a palette role and group. clGrayText takes the
  // disabled group's text colour; the others take the active group.
  const struct {
    TColor System;
    QPalette::ColorRole Role;
    QPalette::ColorGroup Group;
  } colors[] = {
      {clBtnFace, QPalette::Button, QPalette::Active},        {clBtnText, QPalette::ButtonText, QPalette::Active},
      {clWindow, QPalette::Base, QPalette::Active},           {clWindowText, QPalette::Text, QPalette::Active},
      {clHighlight, QPalette::Highlight, QPalette::Active},   {clHighlightText, QPalette::HighlightedText, QPalette::Active},
      {clBtnShadow, QPalette::Dark, QPalette::Active},        {clBtnHighlight, QPalette::Light, QPalette::Active},
      {clGrayText, QPalette::Text, QPalette::Disabled},       {clBackground, QPalette::Window, QPalette::Active},
  };
  for (const auto& c : colors) VXSetSystemColor(c.System, ToColor(p.color(c.Group, c.Role)));

  // Function-local statics are created on the first call and kept for the whole program, so the
  // pointers handed over stay valid. A later call registers the same objects again.
  static TVXQtOpenDialog dialog;
  VXSetOpenDialog(&dialog);
  static TVXQtSaveDialog saveDialog;
  VXSetSaveDialog(&saveDialog);
  static TVXQtClipboard clipboard;
  VXSetClipboard(&clipboard);
}

}  // namespace vx
