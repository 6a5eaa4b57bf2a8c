#pragma once
// The platform's file-open dialog, as the library's open dialog component drives it. The
// component decides everything that is logic (the filter string, the entry chosen at start, what
// the preview shows); a platform dialog only shows it and reports what the user did. The GUI
// host installs its dialog at start-up (platform/qt); tests install a scripted one
// (platform/headless). Without one installed, every dialog is cancelled: there is no user to ask.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vx {

class TVXBitmap;

// Which dialog to show: the one with the library's preview pane beside the file list, the
// platform's newer dialog without preview, or the platform's plain dialog.
enum TVXOpenDialogKind : uint8_t { odkPreview, odkModern, odkPlain };

// What the preview pane shows for the selected file. The texts are ready for the info labels.
struct TVXOpenDialogPreviewInfo {
  std::string FileName;
  bool Exists = false;          // an existing regular file that could be opened for reading
  int64_t FileSize = 0;         // bytes
  int32_t FileType = 0;         // format detected from the content, 0 for none
  bool MultiFrame = false;      // shown as frames, not as one image
  int32_t FrameCount = 0;       // frames known for a multi-frame file (0 when unknown)
  bool Loaded = false;          // the single image was read into the preview bitmap
  std::string FormatText;       // "Windows Bitmap (BMP)"; empty when nothing is recognised
  std::string DimensionsText;   // "640 x 480 pixels"
  std::string PixelFormatText;  // "24-bit colour"
  std::string FileSizeText;     // "12.5 KB"
  std::string FramesText;       // "3 frames" for multi-frame files
};

// The preview logic behind the pane: the library implements it, the platform's pane calls it.
class IVXOpenDialogPreview {
public:
  virtual ~IVXOpenDialogPreview() = default;
  // Whether the pane previews at all (the preview check box), and its initial state.
  virtual bool PreviewEnabled() const = 0;
  virtual void SetPreviewEnabled(bool Value) = 0;
  // The selection changed to FileName (empty: nothing selected): checks and loads it.
  virtual const TVXOpenDialogPreviewInfo& Select(const std::string& FileName) = 0;
  virtual const TVXOpenDialogPreviewInfo& Info() const = 0;
  // The single image of the last selection (empty when none was loaded).
  virtual TVXBitmap& Bitmap() = 0;
  // Reads frame Index of the selected multi-frame file into Dest; false when it cannot.
  virtual bool LoadFrame(int Index, TVXBitmap& Dest) = 0;
  // How long frame Index is shown when the frames play, in milliseconds, as the file gives it
  // (known once the frame was read by LoadFrame); 0 when the file sets no time.
  virtual int FrameDelay(int Index) const = 0;
  // The frame the user chose in the frame view (becomes the dialog's SelectedFrame).
  virtual int SelectedFrame() const = 0;
  virtual void SetSelectedFrame(int Index) = 0;
  // Progress of the loads, 0 to 100 (may be empty).
  std::function<void(int Percent)> OnProgress;
};

// What the dialog is asked to show. Filter holds pairs of display text and ";"-separated masks,
// all joined by "|"; FilterIndex counts its pairs from 1.
struct TVXOpenDialogRequest {
  TVXOpenDialogKind Kind = odkPreview;
  std::string Title;          // empty: the platform's default title
  std::string Filter;
  int FilterIndex = 1;
  std::string FileName;       // initial file name (may include a folder)
  std::string InitialDir;
  std::string DefaultExt;     // added to a typed name without extension
  bool MultiSelect = false;
  bool EnableSizing = true;
  bool LargePreview = false;  // the larger preview pane
  bool AlwaysAnimate = false; // multi-frame files start playing
  IVXOpenDialogPreview* Preview = nullptr;  // the preview logic (odkPreview only; may be null)

  // Called by the dialog while it runs (each may be empty). On a new selection the dialog calls
  // SelectionChanged first, then Preview->Select.
  std::function<void(const std::string& FileName)> SelectionChanged;
  std::function<void(const std::string& Folder)> FolderChanged;
  std::function<void(int FilterIndex)> TypeChanged;
  // Asked before the dialog closes with a choice; false keeps it open.
  std::function<bool(const std::string& FileName)> CanClose;
};

// What the user did.
struct TVXOpenDialogAnswer {
  bool Accepted = false;
  std::vector<std::string> Files;  // the chosen files, the first is the file name
  int FilterIndex = 0;             // the entry in force when the dialog closed (0: unknown)
};

class IVXOpenDialog {
public:
  virtual ~IVXOpenDialog() = default;
  // Shows the dialog modally and returns when the user closes it.
  virtual TVXOpenDialogAnswer Run(const TVXOpenDialogRequest& Request) = 0;
};

// The dialog in use: the installed one, or one that cancels every request.
IVXOpenDialog& VXOpenDialog();
// Installs Dialog (not owned; null restores the cancelling default) and returns the previous one
// (null when it was the default).
IVXOpenDialog* VXSetOpenDialog(IVXOpenDialog* Dialog);

// The display texts and mask lists of a filter string, pair by pair. A trailing text without
// masks gets an empty mask list.
struct TVXFilterEntry {
  std::string Text;
  std::string Masks;
};
std::vector<TVXFilterEntry> VXSplitFilter(const std::string& Filter);

}  // namespace vx
