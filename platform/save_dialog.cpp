#include "platform/save_dialog.h"

#include <atomic>

namespace vx {

namespace {

// Without a window system there is no user to choose: every request is cancelled.
class TCancellingSaveDialog : public IVXSaveDialog {
public:
  TVXSaveDialogAnswer Run(const TVXSaveDialogRequest&) override { return {}; }
};

TCancellingSaveDialog gCancelling;
std::atomic<IVXSaveDialog*> gInstalled{nullptr};

}  // namespace

IVXSaveDialog& VXSaveDialog() {
  IVXSaveDialog* d = gInstalled.load();
  return d ? *d : gCancelling;
}

IVXSaveDialog* VXSetSaveDialog(IVXSaveDialog* Dialog) { return gInstalled.exchange(Dialog); }

}  // namespace vx
