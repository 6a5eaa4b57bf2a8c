/*
 * Run plays queued answers in order. Each answer first replays its selections through the
 * request's callbacks and preview, and may switch the filter entry. It then cancels or closes;
 * when CanClose refuses the close, Run moves on to the next answer within the same call.
 */
#include "platform/headless/open_dialog_script.h"

#include <utility>

namespace vx {

TVXScriptedOpenDialog& TVXScriptedOpenDialog::Choose(const std::string& File, int FilterIndex) {
  TAnswer a;
  a.Selections = {File};
  a.Accept = true;
  a.Files = {File};
  a.FilterIndex = FilterIndex;
  return Play(std::move(a));
}

TVXScriptedOpenDialog& TVXScriptedOpenDialog::Cancel() { return Play(TAnswer{}); }

TVXScriptedOpenDialog& TVXScriptedOpenDialog::Play(TAnswer Answer) {
  fScript.push_back(std::move(Answer));
  return *this;
}

TVXOpenDialogAnswer TVXScriptedOpenDialog::Run(const TVXOpenDialogRequest& Request) {
  // The preview is consulted only for odkPreview requests, so a Preview pointer on any other kind
  // is ignored.
  IVXOpenDialogPreview* preview = Request.Kind == odkPreview ? Request.Preview : nullptr;
  fRequests.push_back({Request.Kind, Request.Title, Request.Filter, Request.FileName, Request.InitialDir,
                      Request.DefaultExt, Request.FilterIndex, Request.MultiSelect, Request.EnableSizing,
                      Request.LargePreview, Request.AlwaysAnimate, preview != nullptr,
                      preview && preview->PreviewEnabled()});
  int filterIndex = Request.FilterIndex;
  while (!fScript.empty()) {
    TAnswer a = std::move(fScript.front());
    fScript.pop_front();
    for (const std::string& file : a.Selections) {
      if (Request.SelectionChanged) Request.SelectionChanged(file);
      if (preview) fPreviews.push_back(preview->Select(file));
    }
    // Filter index 0 keeps the current entry, and TypeChanged fires only on a real change: with
    // request entry 1, an answer with 2 reports 2, and a later answer that also has 2 reports
    // nothing.
    if (a.FilterIndex > 0 && a.FilterIndex != filterIndex) {
      filterIndex = a.FilterIndex;
      if (Request.TypeChanged) Request.TypeChanged(filterIndex);
    }
    if (preview && a.SelectedFrame >= 0) preview->SetSelectedFrame(a.SelectedFrame);
    if (!a.Accept) return {};
    const std::string first = a.Files.empty() ? std::string() : a.Files.front();
    if (Request.CanClose && !Request.CanClose(first)) continue;  // refused: the dialog stays open
    TVXOpenDialogAnswer answer;
    answer.Accepted = true;
    answer.Files = a.Files;
    answer.FilterIndex = filterIndex;
    return answer;
  }
  return {};
}

}  // namespace vx
