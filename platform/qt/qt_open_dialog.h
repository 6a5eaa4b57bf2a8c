#pragma once
// The open dialog on Qt: a QFileDialog (Qt's own widgets, not the desktop's native dialog, so that
// the preview pane can sit beside the file list) with the library's preview logic behind the
// pane. The plain and the newer system dialogs map to a QFileDialog without the pane, native
// when the desktop provides one.
//
// The preview pane's controls carry the object names "InfoPanel" (with "InfoLabel1" for the
// format and "InfoLabel2" for the dimensions), "AdvancedButton", "PreviewCheck", "PicturePanel"
// (with "PicLabel1" pixel format, "PicLabel2" file size, "PicLabel3" frames), "ZoomCombo",
// "PreviewButton", "PlayButton", "VantrixView" (the image), "VantrixMView" (the frames) and
// "ProgressBar".
#include <QFileDialog>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "platform/open_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vx {

class TVXBitmap;
class TVXQtViewHost;
class TVantrixView;

// The filter string's pairs as Qt name filters: "text (mask mask ...)". With the option
// HideNameFilterDetails the dialog shows each text exactly as the filter gives it.
QStringList VXQtNameFilters(const std::string& Filter);

// A 24-bit copy of a bitmap drawn scaled into a W x H picture (through RenderToTVXBitmap).
QImage VXQtRenderBitmap(TVXBitmap& Bitmap, int W, int H);

// The image of the preview is the library's image view in a view host: fitted into the pane
// (reduced, never enlarged) or at the zoom chosen in "ZoomCombo", with its own scroll bars.
class TVXQtPreviewPane : public QWidget {
public:
  TVXQtPreviewPane(IVXOpenDialogPreview& Logic, bool Large, bool AlwaysAnimate, QWidget* Parent = nullptr);
  ~TVXQtPreviewPane() override;
  // The selection changed: preview FileName (empty or a folder blanks the pane).
  void ShowFile(const QString& FileName);
  // The view that shows the image (a copy of the preview logic's bitmap) and its window.
  TVantrixView* View() const { return fView.get(); }
  TVXQtViewHost* ViewHost() const { return fViewHost; }

private:
  void ShowFrames(const TVXOpenDialogPreviewInfo& Info);
  // How long frame Frame stays while playing, in ms: the file's time (at least kMinFrameTime), or
  // kDefaultFrameTime for frames without one.
  int PlayInterval(int Frame) const;
  static constexpr int kMinFrameTime = 20;
  static constexpr int kDefaultFrameTime = 200;
  void OpenLargePreview();

  IVXOpenDialogPreview& fLogic;
  bool fAlwaysAnimate;
  QString fFile;
  QLabel *fInfo1, *fInfo2, *fPic1, *fPic2, *fPic3;
  QCheckBox* fPreviewCheck;
  QComboBox* fZoom;
  QPushButton *fPreviewButton, *fPlayButton, *fAdvancedButton;
  TVXQtViewHost* fViewHost;
  std::unique_ptr<TVantrixView> fView;  // freed before its host widget
  QListWidget* fFrames;
  QProgressBar* fProgress;
  QTimer* fPlayTimer;
};

// The dialog for one request; Answer() tells what the user did once it closed.
class TVXQtOpenFileDialog : public QFileDialog {
public:
  explicit TVXQtOpenFileDialog(const TVXOpenDialogRequest& Request, QWidget* Parent = nullptr);
  TVXOpenDialogAnswer Answer() const;
  TVXQtPreviewPane* PreviewPane() const { return fPane; }
  void accept() override;

private:
  TVXOpenDialogRequest fRequest;
  QStringList fFilters;
  TVXQtPreviewPane* fPane = nullptr;
};

// The platform dialog that VXQtInstallPlatform installs.
class TVXQtOpenDialog : public IVXOpenDialog {
public:
  TVXOpenDialogAnswer Run(const TVXOpenDialogRequest& Request) override;
};

}  // namespace vx
