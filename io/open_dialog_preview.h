#pragma once
// What the open dialog's preview pane shows for the selected file: whether it exists and can be
// read, its size, the format found in its content, and either the image itself (loaded into a
// bitmap of the preview's own) or, for a file of several frames, the frames one by one.
#include <memory>
#include <string>
#include <vector>

#include "base/property.h"
#include "io/vantrix_io.h"
#include "platform/open_dialog.h"

namespace vx {

class TVXOpenDialogPreviewLogic : public IVXOpenDialogPreview {
public:
  TVXOpenDialogPreviewLogic();
  ~TVXOpenDialogPreviewLogic() override;

  // Copied into the preview's IO component before each load.
  VX_PROPERTY(bool, AutoAdjustDPI, false)
  VX_PROPERTY(bool, FilteredAdjustDPI, false)
  VX_PROPERTY(bool, GetExifThumbnail, false)
  // Files of several frames are shown as frames (off: as their first image).
  VX_PROPERTY(bool, ShowAllFrames, true)
  // The size the pane fits pictures into. Formats that decode reduced (JPEG) are read at the
  // smallest reduction still at least this large, so a 24-megapixel photo is not decoded whole to
  // show a few hundred pixels; the info texts give the file's own size.
  VX_PROPERTY(int32_t, FitWidth, 320)
  VX_PROPERTY(int32_t, FitHeight, 320)
  // Fired after each selection that was previewed, with its file name.
  std::function<void(const std::string& FileName)> OnPreviewFile;

  bool PreviewEnabled() const override { return fEnabled; }
  void SetPreviewEnabled(bool Value) override { fEnabled = Value; }
  const TVXOpenDialogPreviewInfo& Select(const std::string& FileName) override;
  const TVXOpenDialogPreviewInfo& Info() const override { return fInfo; }
  TVXBitmap& Bitmap() override;
  bool LoadFrame(int Index, TVXBitmap& Dest) override;
  int FrameDelay(int Index) const override;
  int SelectedFrame() const override { return fSelectedFrame; }
  void SetSelectedFrame(int Index) override;

  // The IO component that loads the single image (its Params describe the last file).
  TVantrixIO& IO() { return *fIO; }

private:
  void PrepareIO(TVantrixIO& io);
  bool IsMultiFrame(const std::string& FileName, int32_t FileType);

  std::unique_ptr<TVantrixIO> fIO;
  TVXOpenDialogPreviewInfo fInfo;
  bool fEnabled = true;
  int fSelectedFrame = 0;
  std::vector<int> fFrameDelays;  // per frame of the selected file, in ms, filled by LoadFrame
};

// The info texts of the preview pane.
std::string VXFileSizeText(int64_t Bytes);
std::string VXPixelFormatText(TVXPixelFormat PixelFormat, bool HasAlpha);

}  // namespace vx
