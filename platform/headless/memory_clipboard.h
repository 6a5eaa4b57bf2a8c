#pragma once
// A clipboard in process memory, for tests and tools: blocks by MIME type, published on Close.
// Opening can be refused (CanOpen) to play a clipboard that another program holds.
#include <map>
#include <string>
#include <vector>

#include "platform/clipboard.h"

namespace vx {

class TVXMemoryClipboard : public IVXClipboard {
public:
  bool Open() override;
  void Close() override;
  void Empty() override;
  bool SetData(const std::string& Format, std::vector<uint8_t> Data) override;
  bool HasFormat(const std::string& Format) override;
  bool GetData(const std::string& Format, std::vector<uint8_t>& Data) override;

  // ---- for tests ----
  bool CanOpen = true;
  bool IsOpen() const { return fOpen; }
  // What the clipboard holds for other programs (published content).
  const std::map<std::string, std::vector<uint8_t>>& Content() const { return fContent; }
  // Puts a block as another program would (outside Open/Close).
  void Publish(const std::string& Format, std::vector<uint8_t> Data) { fContent[Format] = std::move(Data); }
  void Clear() { fContent.clear(); }

private:
  bool fOpen = false;
  bool fEmptied = false;
  std::map<std::string, std::vector<uint8_t>> fContent, fPending;
};

// Installs a memory clipboard for the lifetime of the scope.
class TVXMemoryClipboardScope {
public:
  TVXMemoryClipboardScope() : fPrevious(VXSetClipboard(&Clipboard)) {}
  ~TVXMemoryClipboardScope() { VXSetClipboard(fPrevious); }
  TVXMemoryClipboardScope(const TVXMemoryClipboardScope&) = delete;
  TVXMemoryClipboardScope& operator=(const TVXMemoryClipboardScope&) = delete;
  TVXMemoryClipboard Clipboard;

private:
  IVXClipboard* fPrevious;
};

}  // namespace vx
