#pragma once
// The save dialog on Qt: a QFileDialog in save mode with the request's filter, entry, name and
// default suffix; it asks before replacing an existing file.
#include "platform/save_dialog.h"

namespace vx {

// The platform dialog that VXQtInstallPlatform installs.
class TVXQtSaveDialog : public IVXSaveDialog {
public:
  TVXSaveDialogAnswer Run(const TVXSaveDialogRequest& Request) override;
};

}  // namespace vx
