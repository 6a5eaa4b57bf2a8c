#pragma once
// The platform's file-save dialog. The library decides the filter (the writable formats), the
// entry and name it starts with; a platform dialog only shows them and reports what the user
// chose. The GUI host installs its dialog at start-up (platform/qt); tests install a scripted one
// (platform/headless). Without one installed, every dialog is cancelled.
#include <string>

namespace vx {

// What the dialog is asked to show. Filter holds pairs of display text and ";"-separated masks,
// all joined by "|" (platform/open_dialog.h's VXSplitFilter reads it); FilterIndex counts its
// pairs from 1.
struct TVXSaveDialogRequest {
  std::string Title;     // empty: the platform's default title
  std::string Filter;
  int FilterIndex = 1;
  std::string FileName;  // proposed file name (may include a folder)
  std::string DefaultExt;  // added to a typed name without extension ("png", no dot)
};

// What the user did.
struct TVXSaveDialogAnswer {
  bool Accepted = false;
  std::string FileName;  // the chosen file
  int FilterIndex = 0;   // the entry in force when the dialog closed (0: unknown)
};

class IVXSaveDialog {
public:
  virtual ~IVXSaveDialog() = default;
  // Shows the dialog modally and returns when the user closes it.
  virtual TVXSaveDialogAnswer Run(const TVXSaveDialogRequest& Request) = 0;
};

// The dialog in use: the installed one, or one that cancels every request.
IVXSaveDialog& VXSaveDialog();
// Installs Dialog (not owned; null restores the cancelling default) and returns the previous one.
IVXSaveDialog* VXSetSaveDialog(IVXSaveDialog* Dialog);

}  // namespace vx
