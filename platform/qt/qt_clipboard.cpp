/*
 * Implements the library clipboard over QClipboard as an open/close session. Open claims the
 * session atomically, SetData and Empty only change the QMimeData pending in this object, and
 * Close hands that data to QClipboard in one step. Reads (HasFormat, GetData) need an open session
 * but query the live clipboard, not the pending data. QClipboard calls go through OnGuiThread: it
 * runs them inline on the application's thread, and a caller on any other thread is blocked until
 * the GUI thread has run them.
 */
#include "platform/qt/qt_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMetaObject>
#include <QThread>
#include <utility>

namespace vx {

namespace {

// Runs f on the application's thread and waits for it.
template <class F>
void OnGuiThread(F&& f) {
  // With no application object the call runs inline; Clipboard() then returns null, so the lambdas
  // do nothing.
  QCoreApplication* app = QCoreApplication::instance();
  // A blocking queued call from the GUI thread itself would wait on its own loop forever, hence
  // the direct call there.
  if (!app || QThread::currentThread() == app->thread())
    f();
  else
    QMetaObject::invokeMethod(app, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

// Null unless the application object is a QGuiApplication; a plain QCoreApplication has no
// clipboard.
QClipboard* Clipboard() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr; }

}  // namespace

bool TVXQtClipboard::Open() {
  if (!Clipboard()) return false;
  bool expected = false;
  // One session at a time: a second Open before Close fails instead of mixing two copies.
  if (!fOpen.compare_exchange_strong(expected, true)) return false;
  // A new session starts with no pending data, forgetting anything left from a previous one.
  fEmptied = false;
  fPending.reset();
  return true;
}

void TVXQtClipboard::Close() {
  if (!fOpen) return;
  // Closing after neither Empty nor SetData leaves the clipboard as it was. Empty alone puts an
  // empty QMimeData there, which clears it.
  if (fEmptied || fPending) {
    // Ownership leaves fPending here. If no clipboard is left by the time the lambda runs, the
    // lambda deletes the data itself.
    QMimeData* data = fPending ? fPending.release() : new QMimeData;
    OnGuiThread([data] {
      if (QClipboard* c = Clipboard()) c->setMimeData(data);  // the clipboard takes it
      else delete data;
    });
  }
  fPending.reset();
  fOpen = false;
}

void TVXQtClipboard::Empty() {
  if (!fOpen) return;
  fEmptied = true;
  fPending.reset();
}

bool TVXQtClipboard::SetData(const std::string& Format, std::vector<uint8_t> Data) {
  // Data above kVXClipboardMaxBytes is refused, and what is already pending stays untouched.
  if (!fOpen || int64_t(Data.size()) > kVXClipboardMaxBytes) return false;
  if (!fPending) fPending = std::make_unique<QMimeData>();
  // Setting a format a second time replaces its bytes in the pending data.
  fPending->setData(QString::fromStdString(Format),
                    QByteArray(reinterpret_cast<const char*>(Data.data()), qsizetype(Data.size())));
  return true;
}

bool TVXQtClipboard::HasFormat(const std::string& Format) {
  if (!fOpen) return false;
  bool has = false;
  OnGuiThread([&] {
    const QMimeData* m = Clipboard() ? Clipboard()->mimeData() : nullptr;
    if (!m) return;
    // PNG is also reported when the clipboard holds any image Qt can decode.
    has = m->hasFormat(QString::fromStdString(Format)) || (Format == kVXClipboardPNGFormat && m->hasImage());
  });
  return has;
}

bool TVXQtClipboard::GetData(const std::string& Format, std::vector<uint8_t>& Data) {
  if (!fOpen) return false;
  QByteArray bytes;
  OnGuiThread([&] {
    const QMimeData* m = Clipboard() ? Clipboard()->mimeData() : nullptr;
    if (!m) return;
    const QString mime = QString::fromStdString(Format);
    // Exact format bytes win. Otherwise a requested PNG is encoded in memory from the clipboard
    // image, and any failure leaves bytes empty.
    if (m->hasFormat(mime)) {
      bytes = m->data(mime);
    } else if (Format == kVXClipboardPNGFormat && m->hasImage()) {
      const QImage image = qvariant_cast<QImage>(m->imageData());
      QBuffer buffer(&bytes);
      if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) bytes.clear();
    }
  });
  // Empty data counts as absent, so a format present with zero bytes returns false, as does one
  // above the size limit.
  if (bytes.isEmpty() || int64_t(bytes.size()) > kVXClipboardMaxBytes) return false;
  Data.assign(bytes.constData(), bytes.constData() + bytes.size());
  return true;
}

}  // namespace vx
