#pragma once
// The clipboard on Qt: the library's formats as MIME data of the application's QClipboard. What a
// copy puts between Open and Close is collected in one QMimeData and handed to the clipboard on
// Close; a paste reads the clipboard's current MIME data. Every QClipboard call runs on the GUI
// thread (a call from another thread waits for it there).
//
// Images other programs put on the clipboard in a format Qt decodes but not as PNG (image/jpeg,
// image/x-qt-image, ...) are offered to the library as "image/png", encoded by Qt.
#include <QByteArray>
#include <QMimeData>
#include <atomic>
#include <memory>

#include "platform/clipboard.h"

namespace vx {

class TVXQtClipboard : public IVXClipboard {
public:
  bool Open() override;
  void Close() override;
  void Empty() override;
  bool SetData(const std::string& Format, std::vector<uint8_t> Data) override;
  bool HasFormat(const std::string& Format) override;
  bool GetData(const std::string& Format, std::vector<uint8_t>& Data) override;

private:
  std::atomic<bool> fOpen{false};
  bool fEmptied = false;
  std::unique_ptr<QMimeData> fPending;
};

}  // namespace vx
