/*
 * Writes are staged in a pending map while the clipboard is open and join the published content
 * only on Close, so GetData and HasFormat in the same session see only the earlier published
 * blocks. Empty clears nothing at once: it marks the content to be cleared at Close.
 */
#include "platform/headless/memory_clipboard.h"

namespace vx {

bool TVXMemoryClipboard::Open() {
  if (!CanOpen || fOpen) return false;
  fOpen = true;
  fEmptied = false;
  fPending.clear();
  return true;
}

void TVXMemoryClipboard::Close() {
  if (!fOpen) return;
  // Clearing comes before the merge, so blocks set after Empty in the same session survive Close.
  if (fEmptied) fContent.clear();
  for (auto& [format, data] : fPending) fContent[format] = std::move(data);
  fPending.clear();
  fOpen = false;
}

void TVXMemoryClipboard::Empty() {
  if (!fOpen) return;
  fEmptied = true;
  fPending.clear();
}

bool TVXMemoryClipboard::SetData(const std::string& Format, std::vector<uint8_t> Data) {
  if (!fOpen) return false;
  fPending[Format] = std::move(Data);
  return true;
}

bool TVXMemoryClipboard::HasFormat(const std::string& Format) {
  return fOpen && fContent.count(Format) != 0;
}

bool TVXMemoryClipboard::GetData(const std::string& Format, std::vector<uint8_t>& Data) {
  if (!fOpen) return false;
  const auto it = fContent.find(Format);
  if (it == fContent.end()) return false;
  Data = it->second;
  return true;
}

}  // namespace vx
