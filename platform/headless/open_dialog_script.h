#pragma once
// A scripted open dialog for tests: each Run plays the next answer of its script instead of
// asking a user. An answer may first select files (the dialog then reports the selection and
// lets the preview read it, as a user clicking through the list would), and is refused when the
// request's CanClose says no, in which case the dialog stays open and plays the next answer.
// Without an answer left the dialog is cancelled. Every request is kept for inspection.
#include <deque>
#include <string>
#include <vector>

#include "platform/open_dialog.h"

namespace vx {

class TVXScriptedOpenDialog : public IVXOpenDialog {
public:
  struct TAnswer {
    std::vector<std::string> Selections;  // selected one after the other before closing
    bool Accept = false;                  // false: the user cancels
    std::vector<std::string> Files;       // the chosen files when accepting
    int FilterIndex = 0;                  // entry chosen by the user (0: leave the request's)
    int SelectedFrame = -1;               // frame chosen in the preview (-1: none chosen)
  };

  // Queues an answer choosing File (after selecting it), or cancelling.
  TVXScriptedOpenDialog& Choose(const std::string& File, int FilterIndex = 0);
  TVXScriptedOpenDialog& Cancel();
  TVXScriptedOpenDialog& Play(TAnswer Answer);

  TVXOpenDialogAnswer Run(const TVXOpenDialogRequest& Request) override;

  // The requests received, and what the preview reported for each selection (in order).
  struct TSeenRequest {
    TVXOpenDialogKind Kind;
    std::string Title, Filter, FileName, InitialDir, DefaultExt;
    int FilterIndex;
    bool MultiSelect, EnableSizing, LargePreview, AlwaysAnimate, HadPreview, PreviewEnabled;
  };
  const std::vector<TSeenRequest>& Requests() const { return fRequests; }
  const std::vector<TVXOpenDialogPreviewInfo>& Previews() const { return fPreviews; }
  size_t Pending() const { return fScript.size(); }

private:
  std::deque<TAnswer> fScript;
  std::vector<TSeenRequest> fRequests;
  std::vector<TVXOpenDialogPreviewInfo> fPreviews;
};

// Installs a dialog for the lifetime of the guard and restores the previous one afterwards.
class TVXOpenDialogInstall {
public:
  explicit TVXOpenDialogInstall(IVXOpenDialog& Dialog) : fPrevious(VXSetOpenDialog(&Dialog)) {}
  ~TVXOpenDialogInstall() { VXSetOpenDialog(fPrevious); }
  TVXOpenDialogInstall(const TVXOpenDialogInstall&) = delete;
  TVXOpenDialogInstall& operator=(const TVXOpenDialogInstall&) = delete;

private:
  IVXOpenDialog* fPrevious;
};

}  // namespace vx
