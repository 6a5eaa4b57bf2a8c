#pragma once
// The open dialog of the IO component: the file-type filter built from the format registry, the
// filter entry chosen when the dialog starts, and TOpenVantrixDialog, the component that drives
// the platform's dialog (platform/open_dialog.h) with a preview of the selected file.
// TVantrixIO::ExecuteOpenDialog (implemented here) is the usual way in.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/object.h"
#include "base/property.h"
#include "base/set.h"
#include "bitmap/bitmap.h"

namespace vx {

class TVXOpenDialogPreviewLogic;

// Which formats a filter lists.
enum TVXShowFormats : uint8_t {
  vxsfImagesAndVideos, vxsfImagesOnly, vxsfVideosOnly, vxsfAllOnly, vxsfLayerFormatsOnly,
  vxsfLayerFormatsPriority
};

// The filter string of an open (ForSaving false) or save dialog: pairs of display text and
// ";"-separated masks joined by "|". An open filter starts with the all-images entry and the
// all-files entry, then one entry per readable format; with DefaultFormat naming a listed format
// (or 15, 22, 23 for the video entries) only that entry comes before those two. ExtendedFilters
// holds further "text|masks" pairs appended at the end; their masks join the all-images entry.
// MultiImageSaving limits a save filter to formats that hold several images.
std::string VXBuildFileFilter(bool ForSaving, TVXShowFormats ShowFormats, int32_t DefaultFormat,
                              const std::string& ExtendedFilters, bool MultiImageSaving);

// The filter entry (from 1) a dialog starts with: FilterIndex, replaced by the entry holding the
// extension of FileName when it is set, and by the entry of format FilterDefault when that is
// above 0 (when FileName is set, only if its extension is of that format). 0 becomes 1.
int VXInitialFilterIndex(const std::string& Filter, const std::string& FileName,
                         int32_t FilterDefault, int FilterIndex, bool SaveDialog);

// Options of the dialog.
enum TVXOpenOption : uint8_t {
  ofReadOnly, ofHideReadOnly, ofAllowMultiSelect, ofPathMustExist, ofFileMustExist,
  ofEnableSizing
};
using TVXOpenOptions = TVXSet<TVXOpenOption, uint8_t>;

// Size of the preview pane.
enum TVXPreviewSize : uint8_t { vxpsDefault, vxpsLarge };

using TVXCanCloseEvent = std::function<void(TVXObject* Sender, bool& CanClose)>;
using TVXPreviewFileEvent = std::function<void(TVXObject* Sender, const std::string& FileName)>;

class TOpenVantrixDialog : public TVXComponent {
public:
  explicit TOpenVantrixDialog(TVXComponent* AOwner = nullptr);
  ~TOpenVantrixDialog() override;

  // Properties (getter Name(), setter SetName(v); base/property.h).
  VX_PROPERTY_CREF(std::string, FileName)
  VX_PROPERTY_CREF(std::string, InitialDir)
  VX_PROPERTY_CREF(std::string, Title)
  VX_PROPERTY_CREF(std::string, Filter)
  VX_PROPERTY(int, FilterIndex, 1)
  VX_PROPERTY(int32_t, FilterDefault, -1)  // a format id
  VX_PROPERTY_CREF(std::string, DefaultExt)
  VX_PROPERTY(TVXOpenOptions, Options, ofHideReadOnly, ofEnableSizing)
  VX_PROPERTY(bool, AutoSetFilter, true)           // build Filter from the registry at each Execute
  VX_PROPERTY(int32_t, AutoSetFilterFileType, -1)  // a format id listed alone before the general entries
  VX_PROPERTY(TVXShowFormats, ShowFormats, vxsfImagesAndVideos)
  VX_PROPERTY_CREF(std::string, ExtendedFilters)
  VX_PROPERTY(bool, AlwaysAnimate, false)
  VX_PROPERTY(bool, ShowAllFrames, true)
  VX_PROPERTY(bool, ShowPreview, true)
  VX_PROPERTY(TVXPreviewSize, PreviewSize, vxpsDefault)
  VX_PROPERTY(bool, ModernDialog, false)
  VX_PROPERTY(bool, AutoAdjustDPI, false)
  VX_PROPERTY(bool, FilteredAdjustDPI, false)
  VX_PROPERTY(bool, GetExifThumbnail, false)
  VX_PROPERTY(int, SelectedFrame, 0)  // the frame chosen in the preview of a multi-frame file
  // The chosen files (one unless multiple selection is on).
  VX_PROPERTY_CREF(std::vector<std::string>, Files)
  const std::vector<std::string>& FilesW() const { return Files(); }

  TVXNotifyEvent OnCreateCustomControls;
  TVXNotifyEvent OnDestroyCustomControls;
  TVXNotifyEvent OnSelectionChange;
  TVXNotifyEvent OnFolderChange;
  TVXNotifyEvent OnTypeChange;
  TVXCanCloseEvent OnCanClose;
  TVXPreviewFileEvent OnPreviewFile;

  // Shows the dialog; true when a file was chosen (FileName, Files, FilterIndex and
  // SelectedFrame then tell which).
  virtual bool Execute();

protected:
  virtual bool IsSaveDialog() const { return false; }

private:
  std::unique_ptr<TVXOpenDialogPreviewLogic> fPreview;
};

}  // namespace vx
