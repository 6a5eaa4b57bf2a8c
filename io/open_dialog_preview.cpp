#include "io/open_dialog_preview.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/text.h"
#include "io/detect.h"
#include "io/file_formats.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

std::string LowerExt(const std::string& FileName) {
  std::string ext = VXExtractFileExt(FileName);
  if (!ext.empty()) ext.erase(0, 1);
  return text::LowerCase(ext);
}

// Whether Ext is an item of a comma-separated list (items compared without regard to case,
// blanks and a leading dot ignored).
bool InExtensionList(const std::string& Ext, const std::string& List) {
  if (Ext.empty()) return false;
  size_t start = 0;
  while (start <= List.size()) {
    size_t comma = List.find(',', start);
    if (comma == std::string::npos) comma = List.size();
    std::string item;
    for (char c : List.substr(start, comma - start))
      if (c != ' ' && c != '\t') item += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (!item.empty() && item[0] == '.') item.erase(0, 1);
    if (item == Ext) return true;
    start = comma + 1;
  }
  return false;
}

bool IsPlatformCodecFormat(int32_t FileType) {
  return FileType == fftHDP || FileType == fftDDS || FileType == fftHEIF || FileType == fftWEBP ||
         FileType == fftOtherWIC;
}

}  // namespace

std::string VXFileSizeText(int64_t Bytes) {
  char buf[64];
  if (Bytes < 1024)
    std::snprintf(buf, sizeof buf, "%lld bytes", static_cast<long long>(Bytes));
  else if (Bytes < 1024 * 1024)
    std::snprintf(buf, sizeof buf, "%.1f KB", static_cast<double>(Bytes) / 1024);
  else
    std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(Bytes) / (1024.0 * 1024.0));
  return buf;
}

std::string VXPixelFormatText(TVXPixelFormat PixelFormat, bool HasAlpha) {
  std::string s;
  switch (PixelFormat) {
    case vx1g: s = "Black and white (1 bit)"; break;
    case vx8p: s = "Palette (8 bit)"; break;
    case vx8g: s = "Grey (8 bit)"; break;
    case vx16g: s = "Grey (16 bit)"; break;
    case vx24RGB: s = "Colour (24 bit)"; break;
    case vx32f: s = "Grey, floating point (32 bit)"; break;
    case vxCMYK: s = "CMYK (32 bit)"; break;
    case vx48RGB: s = "Colour (48 bit)"; break;
    case vxCIELab: s = "CIE Lab (24 bit)"; break;
    case vx32RGB: s = "Colour (32 bit)"; break;
    default: return {};
  }
  return HasAlpha ? s + " with alpha" : s;
}

TVXOpenDialogPreviewLogic::TVXOpenDialogPreviewLogic() : fIO(std::make_unique<TVantrixIO>()) {
  fIO->OnProgress = [this](TVXObject*, int per) {
    if (OnProgress) OnProgress(per);
  };
}

TVXOpenDialogPreviewLogic::~TVXOpenDialogPreviewLogic() = default;

TVXBitmap& TVXOpenDialogPreviewLogic::Bitmap() { return *fIO->VXBitmap(); }

void TVXOpenDialogPreviewLogic::SetSelectedFrame(int Index) {
  fSelectedFrame = Index < 0 ? 0 : (fInfo.FrameCount > 0 && Index >= fInfo.FrameCount ? fInfo.FrameCount - 1 : Index);
}

void TVXOpenDialogPreviewLogic::PrepareIO(TVantrixIO& io) {
  io.Params().SetDefaultParams();
  io.Params().SetGetThumbnail(GetExifThumbnail());
  // Readers that decode at a reduced size (JPEG scaling, JPEG 2000 resolution levels) give the
  // smallest picture that still fills the pane.
  io.Params().SetJPEG_Scale(ioJPEG_AUTOCALC);
  io.Params().SetWidth(FitWidth());
  io.Params().SetHeight(FitHeight());
  io.SetAutoAdjustDPI(AutoAdjustDPI());
  io.SetFilteredAdjustDPI(FilteredAdjustDPI());
}

// A file shown as frames: AVI, GIF or TIFF of more than one image, multipage PCX, an extension
// the settings list as multi-page, or DICOM and platform-codec formats of more than one frame.
bool TVXOpenDialogPreviewLogic::IsMultiFrame(const std::string& FileName, int32_t FileType) {
  const std::string ext = LowerExt(FileName);
  bool counted = FileType == fftGIF || FileType == fftTIFF || FileType == fftDICOM || IsPlatformCodecFormat(FileType);
  bool multi = ext == "avi" || FileType == fftDCX ||
               InExtensionList(ext, VXGlobalSettings().PreviewAdditionalMultipageExts());
  if (counted || multi) {
    // The header tells how many images there are (when a reader for the format exists).
    TVantrixIO probe;
    try {
      if (FileType != fftUnknown && probe.ParamsFromFile(FileName, FileType))
        fInfo.FrameCount = probe.Params().ImageCount();
    } catch (const std::exception&) {
      fInfo.FrameCount = 0;
    }
    if (counted && fInfo.FrameCount > 1) multi = true;
  }
  if (!multi) fInfo.FrameCount = 0;
  return multi;
}

const TVXOpenDialogPreviewInfo& TVXOpenDialogPreviewLogic::Select(const std::string& FileName) {
  fInfo = {};
  fInfo.FileName = FileName;
  fSelectedFrame = 0;
  fFrameDelays.clear();
  Bitmap().FreeImage(true);  // blank the image until the new one is read
  if (FileName.empty()) return fInfo;

  std::error_code ec;
  const std::filesystem::path path(FileName);
  if (!std::filesystem::is_regular_file(path, ec)) return fInfo;
  {
    std::ifstream probe(path, std::ios::binary);
    if (!probe) return fInfo;
  }
  fInfo.Exists = true;
  const auto size = std::filesystem::file_size(path, ec);
  fInfo.FileSize = ec ? 0 : static_cast<int64_t>(size);
  fInfo.FileSizeText = VXFileSizeText(fInfo.FileSize);
  if (!fEnabled) return fInfo;

  PrepareIO(*fIO);
  fInfo.FileType = VXDetectFileFormat(FileName, dmContentOnly);
  if (ShowAllFrames() && IsMultiFrame(FileName, fInfo.FileType)) {
    fInfo.MultiFrame = true;
    fInfo.FramesText = fInfo.FrameCount > 0 ? std::to_string(fInfo.FrameCount) + " frames" : "Several frames";
  } else {
    try {
      // Content first; a file whose content names no format still gets its extension's reader.
      const bool ok = fInfo.FileType != fftUnknown ? fIO->LoadFromFile(FileName, fInfo.FileType)
                                                    : fIO->LoadFromFile(FileName, true);
      fInfo.Loaded = ok && !Bitmap().IsEmpty();
    } catch (const std::exception&) {
      fInfo.Loaded = false;  // a file that vanished or cannot be opened: nothing to show
    }
    if (fInfo.Loaded) {
      // A reduced decode shows the size of the image in the file, which readers give as the
      // original size (JPEG) or as the size (JPEG 2000).
      const TIOParams& p = fIO->Params();
      int w = Bitmap().Width(), h = Bitmap().Height();
      if (p.OriginalWidth() > w && p.OriginalHeight() > h) {
        w = p.OriginalWidth();
        h = p.OriginalHeight();
      } else if (p.Width() > w && p.Height() > h) {
        w = p.Width();
        h = p.Height();
      }
      fInfo.DimensionsText = std::to_string(w) + " x " + std::to_string(h) + " pixels";
      fInfo.PixelFormatText = VXPixelFormatText(Bitmap().PixelFormat(), Bitmap().HasAlphaChannel());
    } else {
      Bitmap().FreeImage(true);  // no half-read picture
    }
  }
  TIOParams& params = fIO->Params();
  if (fInfo.Loaded && params.FileType() != fftUnknown) fInfo.FormatText = params.FileTypeStr();
  if (fInfo.FormatText.empty() && fInfo.FileType != fftUnknown)
    if (const TVXFileFormatInfo* e = VXFileFormatByType(fInfo.FileType)) fInfo.FormatText = e->FullName();
  if (OnPreviewFile) OnPreviewFile(FileName);
  return fInfo;
}

bool TVXOpenDialogPreviewLogic::LoadFrame(int Index, TVXBitmap& Dest) {
  if (!fInfo.MultiFrame || Index < 0 || (fInfo.FrameCount > 0 && Index >= fInfo.FrameCount)) return false;
  TVantrixIO io;
  io.SetAttachedVXBitmap(&Dest);
  PrepareIO(io);
  io.Params().SetImageIndex(Index);
  try {
    const bool ok = fInfo.FileType != fftUnknown && io.LoadFromFile(fInfo.FileName, fInfo.FileType);
    if (ok) {
      if (fFrameDelays.size() <= size_t(Index)) fFrameDelays.resize(size_t(Index) + 1, 0);
      fFrameDelays[size_t(Index)] = std::max(io.Params().ImageDelayTime(), 0);
    }
    return ok && !Dest.IsEmpty();
  } catch (const std::exception&) {
    return false;
  }
}

int TVXOpenDialogPreviewLogic::FrameDelay(int Index) const {
  return Index >= 0 && size_t(Index) < fFrameDelays.size() ? fFrameDelays[size_t(Index)] : 0;
}

}  // namespace vx
