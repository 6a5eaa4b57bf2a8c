// TOpenVantrixDialog and the IO component's ExecuteOpenDialog.
#include "io/open_dialog.h"

#include "io/open_dialog_preview.h"
#include "io/vantrix_io.h"
#include "platform/open_dialog.h"
#include "settings/global_settings.h"

namespace vx {

TOpenVantrixDialog::TOpenVantrixDialog(TVXComponent* AOwner) : TVXComponent(AOwner) {}

TOpenVantrixDialog::~TOpenVantrixDialog() = default;

// Chooses between the classic dialog (with preview and custom controls) and the modern one, runs
// it through the platform dialog, then copies the answer into FileName, Files, FilterIndex and
// SelectedFrame.
bool TOpenVantrixDialog::Execute() {
  const bool multi = Options().contains(ofAllowMultiSelect);
  // The newer platform dialog has no preview and is used only for single files.
  const bool classic = !ModernDialog() || multi;
  // Reset first, so a cancelled run or a modern dialog, which has no preview to pick a frame,
  // reports frame 0.
  SetSelectedFrame(0);

  // Custom controls exist only in the classic dialog; each create is paired with the destroy call
  // after the run, also on an exception.
  if (classic && OnCreateCustomControls) OnCreateCustomControls(this);
  // With AutoSetFilter the filter is rebuilt on each call, and AutoSetFilterFileType becomes the
  // format listed alone before the general entries.
  if (AutoSetFilter())
    SetFilter(VXBuildFileFilter(IsSaveDialog(), ShowFormats(), AutoSetFilterFileType(), ExtendedFilters(), false));

  TVXOpenDialogRequest r;
  r.Kind = classic ? odkPreview : odkModern;
  r.Title = Title();
  r.Filter = Filter();
  r.FilterIndex = VXInitialFilterIndex(Filter(), FileName(), FilterDefault(), FilterIndex(), IsSaveDialog());
  r.FileName = FileName();
  r.InitialDir = InitialDir();
  r.DefaultExt = DefaultExt();
  r.MultiSelect = multi;
  r.EnableSizing = Options().contains(ofEnableSizing);
  r.LargePreview = PreviewSize() == vxpsLarge;
  r.AlwaysAnimate = AlwaysAnimate();
  // FileName is updated before the event so the handler reads the new selection.
  r.SelectionChanged = [this](const std::string& name) {
    SetFileName(name);
    if (OnSelectionChange) OnSelectionChange(this);
  };
  r.FolderChanged = [this](const std::string&) {
    if (OnFolderChange) OnFolderChange(this);
  };
  r.TypeChanged = [this](int index) {
    SetFilterIndex(index);
    if (OnTypeChange) OnTypeChange(this);
  };
  // The handler may clear the flag to keep the dialog open; FileName already holds the name being
  // accepted.
  r.CanClose = [this](const std::string& name) {
    SetFileName(name);
    bool can = true;
    if (OnCanClose) OnCanClose(this, can);
    return can;
  };
  if (classic) {
    // A fresh preview per run; the request holds only a raw pointer, so fPreview must outlive the
    // Run call.
    fPreview = std::make_unique<TVXOpenDialogPreviewLogic>();
    fPreview->SetPreviewEnabled(ShowPreview());
    fPreview->SetShowAllFrames(ShowAllFrames());
    fPreview->SetAutoAdjustDPI(AutoAdjustDPI());
    fPreview->SetFilteredAdjustDPI(FilteredAdjustDPI());
    fPreview->SetGetExifThumbnail(GetExifThumbnail());
    fPreview->OnPreviewFile = [this](const std::string& name) {
      if (OnPreviewFile) OnPreviewFile(this, name);
    };
    r.Preview = fPreview.get();
  }

  TVXOpenDialogAnswer answer;
  try {
    answer = VXOpenDialog().Run(r);
  } catch (...) {
    if (classic && OnDestroyCustomControls) OnDestroyCustomControls(this);
    fPreview.reset();
    throw;
  }
  if (classic) {
    if (OnDestroyCustomControls) OnDestroyCustomControls(this);
    // Read the chosen frame before the preview is destroyed on the next line.
    SetSelectedFrame(fPreview->SelectedFrame());
    fPreview.reset();  // the preview panels go with the dialog
  }

  // FileName may still hold the last selection set by the callbacks even though false is returned.
  if (!answer.Accepted || answer.Files.empty() || answer.Files.front().empty()) {
    SetSelectedFrame(0);
    return false;
  }
  SetFileName(answer.Files.front());
  SetFiles(answer.Files);
  // An index of 0 or less from the platform keeps the current FilterIndex.
  if (answer.FilterIndex > 0) SetFilterIndex(answer.FilterIndex);
  return true;
}

std::string TVantrixIO::ExecuteOpenDialog(const std::string& InitialDir, const std::string& InitialFileName,
                                          bool AlwaysAnimate, int32_t FilterIndex,
                                          const std::string& ExtendedFilters, const std::string& Title,
                                          const std::string& Filter, int32_t DefaultFilter,
                                          int32_t LimitToFileType, TVXShowFormats ShowFormats) {
  // The plain platform dialog has no preview, so Params' image index is left as it is.
  if (VXGlobalSettings().UseWindowsOpenSaveDialogs()) {
    TVXOpenDialogRequest r;
    r.Kind = odkPlain;
    r.Filter = !Filter.empty() ? Filter : VXBuildFileFilter(false, ShowFormats, LimitToFileType, ExtendedFilters, false);
    r.Title = Title;
    r.FilterIndex = VXInitialFilterIndex(r.Filter, InitialFileName, DefaultFilter, FilterIndex, false);
    r.FileName = InitialFileName;
    r.InitialDir = InitialDir;
    TVXOpenDialogAnswer a = VXOpenDialog().Run(r);
    return a.Accepted && !a.Files.empty() ? a.Files.front() : std::string();
  }

  auto dlg = std::make_unique<TOpenVantrixDialog>(this);
  dlg->SetInitialDir(InitialDir);
  dlg->SetFileName(InitialFileName);
  dlg->SetAlwaysAnimate(AlwaysAnimate);
  dlg->SetOptions(dlg->Options() + TVXOpenOptions{ofEnableSizing});
  // An explicit filter turns off auto-building so that Execute keeps it.
  if (!Filter.empty()) {
    dlg->SetAutoSetFilter(false);
    dlg->SetFilter(Filter);
  }
  dlg->SetAutoSetFilterFileType(LimitToFileType);
  dlg->SetFilterDefault(DefaultFilter);
  dlg->SetFilterIndex(FilterIndex);
  dlg->SetAutoAdjustDPI(fAutoAdjustDPI);
  dlg->SetFilteredAdjustDPI(fFilteredAdjustDPI);
  dlg->SetExtendedFilters(ExtendedFilters);
  dlg->SetShowFormats(ShowFormats);
  if (!Title.empty()) dlg->SetTitle(Title);
  if (!dlg->Execute()) return {};
  // The frame picked in the preview becomes the image index of Params.
  Params().SetImageIndex(dlg->SelectedFrame());
  return dlg->FileName();
}

std::string TVantrixIO::ExecuteOpenDialog(const std::string& Title, int32_t DefaultFilter, int32_t LimitToFileType,
                                          bool AlwaysAnimate, TVXShowFormats ShowFormats) {
  // FilterIndex 0 with no file name and DefaultFilter not above 0 makes VXInitialFilterIndex start
  // at entry 1.
  return ExecuteOpenDialog("", "", AlwaysAnimate, 0, "", Title, "", DefaultFilter, LimitToFileType, ShowFormats);
}

}  // namespace vx
