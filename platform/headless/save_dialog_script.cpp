/*
 * Run records every request before checking the script, so a call that finds nothing queued still
 * appears in Requests.
 */
#include "platform/headless/save_dialog_script.h"

namespace vx {

TVXScriptedSaveDialog& TVXScriptedSaveDialog::Choose(const std::string& File, int FilterIndex) {
  fScript.push_back({true, File, FilterIndex});
  return *this;
}

TVXScriptedSaveDialog& TVXScriptedSaveDialog::Cancel() {
  fScript.push_back({});
  return *this;
}

TVXSaveDialogAnswer TVXScriptedSaveDialog::Run(const TVXSaveDialogRequest& Request) {
  fRequests.push_back(Request);
  if (fScript.empty()) return {};
  TVXSaveDialogAnswer a = fScript.front();
  fScript.pop_front();
  // Only accepted answers take the request's entry; a cancelled answer is returned as it was
  // queued.
  if (a.Accepted && a.FilterIndex == 0) a.FilterIndex = Request.FilterIndex;
  return a;
}

}  // namespace vx
