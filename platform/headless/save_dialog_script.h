#pragma once
// A scripted save dialog for tests: each Run plays the next answer of its script instead of
// asking a user (a chosen name, or a cancel); without an answer left it is cancelled. Every
// request is kept for inspection.
#include <deque>
#include <string>
#include <vector>

#include "platform/save_dialog.h"

namespace vx {

class TVXScriptedSaveDialog : public IVXSaveDialog {
public:
  // Queues an answer choosing File (FilterIndex 0: the request's entry), or cancelling.
  TVXScriptedSaveDialog& Choose(const std::string& File, int FilterIndex = 0);
  TVXScriptedSaveDialog& Cancel();

  TVXSaveDialogAnswer Run(const TVXSaveDialogRequest& Request) override;

  const std::vector<TVXSaveDialogRequest>& Requests() const { return fRequests; }
  size_t Pending() const { return fScript.size(); }

private:
  std::deque<TVXSaveDialogAnswer> fScript;
  std::vector<TVXSaveDialogRequest> fRequests;
};

// Installs a dialog for the lifetime of the guard and restores the previous one afterwards.
class TVXSaveDialogInstall {
public:
  explicit TVXSaveDialogInstall(IVXSaveDialog& Dialog) : fPrevious(VXSetSaveDialog(&Dialog)) {}
  ~TVXSaveDialogInstall() { VXSetSaveDialog(fPrevious); }
  TVXSaveDialogInstall(const TVXSaveDialogInstall&) = delete;
  TVXSaveDialogInstall& operator=(const TVXSaveDialogInstall&) = delete;

private:
  IVXSaveDialog* fPrevious;
};

}  // namespace vx
