#include "platform/clipboard.h"

#include <atomic>

namespace vx {

namespace {

// No window system, no clipboard: it never opens, so copies put nothing and pastes find nothing.
class TClosedClipboard : public IVXClipboard {
public:
  bool Open() override { return false; }
  void Close() override {}
  void Empty() override {}
  bool SetData(const std::string&, std::vector<uint8_t>) override { return false; }
  bool HasFormat(const std::string&) override { return false; }
  bool GetData(const std::string&, std::vector<uint8_t>&) override { return false; }
};

TClosedClipboard gClosed;
std::atomic<IVXClipboard*> gInstalled{nullptr};

}  // namespace

IVXClipboard& VXClipboard() {
  IVXClipboard* c = gInstalled.load();
  return c ? *c : gClosed;
}

IVXClipboard* VXSetClipboard(IVXClipboard* Clipboard) { return gInstalled.exchange(Clipboard); }

}  // namespace vx
