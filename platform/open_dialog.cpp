#include "platform/open_dialog.h"

#include <atomic>

namespace vx {

namespace {

// Without a window system there is no user to choose: every request is cancelled.
class TCancellingOpenDialog : public IVXOpenDialog {
public:
  TVXOpenDialogAnswer Run(const TVXOpenDialogRequest&) override { return {}; }
};

TCancellingOpenDialog gCancelling;
std::atomic<IVXOpenDialog*> gInstalled{nullptr};

}  // namespace

IVXOpenDialog& VXOpenDialog() {
  IVXOpenDialog* d = gInstalled.load();
  return d ? *d : gCancelling;
}

IVXOpenDialog* VXSetOpenDialog(IVXOpenDialog* Dialog) { return gInstalled.exchange(Dialog); }

std::vector<TVXFilterEntry> VXSplitFilter(const std::string& Filter) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= Filter.size()) {
    size_t bar = Filter.find('|', start);
    if (bar == std::string::npos) bar = Filter.size();
    parts.push_back(Filter.substr(start, bar - start));
    start = bar + 1;
  }
  // A filter ending with "|" leaves an empty last part that starts no entry.
  if (!parts.empty() && parts.back().empty() && parts.size() % 2 == 1) parts.pop_back();
  std::vector<TVXFilterEntry> entries;
  for (size_t i = 0; i < parts.size(); i += 2)
    entries.push_back({parts[i], i + 1 < parts.size() ? parts[i + 1] : std::string()});
  if (Filter.empty()) entries.clear();
  return entries;
}

}  // namespace vx
