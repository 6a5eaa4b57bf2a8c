// The load operations of TVantrixIO: by name with a content retry, the core load by format id
// with its aliases, streams and buffers, the one pipeline every reader runs in and the
// header-only reads. Every way a load or header read fails leaves its reason in LoadError,
// also when an exception (a file that cannot be opened, a view without a bitmap) reaches the
// caller.
#include <cstring>
#include <memory>

#include "base/exception.h"
#include "base/text.h"
#include "io/buffered_stream.h"
#include "io/detect.h"
#include "io/reader.h"
#include "io/vantrix_io.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

std::string LowerExt(const std::string& FileName) {
  return text::LowerCase(VXExtractFileExt(FileName));
}

bool IsURL(const std::string& Name) {
  const std::string l = text::LowerCase(Name.substr(0, 8));
  return l.rfind("http://", 0) == 0 || l.rfind("https://", 0) == 0 || l.rfind("ftp://", 0) == 0;
}

constexpr const char* kUnknownFormat = "unknown or unsupported file format";
constexpr const char* kNoURLLoader = "loading from a URL is not supported";
constexpr const char* kNoData = "no data";
constexpr const char* kNoBitmap = "no bitmap to load into";

std::string NoReaderReason(const TVXFileFormatInfo* E) {
  return E ? "this build cannot read " + E->FullName() + " files" : std::string(kUnknownFormat);
}

// Why a file named no format or could not be opened: what the file system says when the file
// cannot be read ("no such file", "is a directory", "permission denied"), else Otherwise.
std::string FileReason(const std::string& FileName, const std::string& Otherwise) {
  std::string problem = VXFileReadProblem(FileName);
  return problem.empty() ? Otherwise : problem;
}

// Why a reader stopped: its own words, or (a reader or the user set the flag without any) that
// the load was cancelled.
std::string AbortReason(const TProgressRec& Progress) {
  return Progress.AbortReason.empty() ? std::string("the load was cancelled") : Progress.AbortReason;
}

}  // namespace

// ---- failing --------------------------------------------------------------------------------

bool TVantrixIO::Refuse(const std::string& Reason, bool Finish) {
  fAborting = true;
  fLoadError = Reason;
  if (Finish) SignalFinish();
  return false;
}

bool TVantrixIO::RunLoad(const std::function<bool()>& Load) {
  fLoadError.clear();
  try {
    return Load();
  } catch (const std::exception& e) {
    fAborting = true;
    if (fLoadError.empty()) fLoadError = e.what();  // a step may have named the cause already
    throw;
  }
}

std::unique_ptr<TVXFileStream> TVantrixIO::OpenFile(const std::string& FileName) {
  fAborting = true;
  try {
    return std::make_unique<TVXFileStream>(FileName, fmOpenRead);
  } catch (const std::exception& e) {
    fLoadError = FileReason(FileName, e.what());  // the caller gets the exception, LoadError the cause
    throw;
  }
}

// ---- by name ----------------------------------------------------------------------------------

bool TVantrixIO::LoadFromFile(const std::string& FileName, bool bCheckUnknown) {
  fAborting = true;
  bool result = false;
  int32_t B = 0;
  if (IsURL(FileName)) return Refuse(kNoURLLoader, false);
  const int32_t A = LowerExt(FileName) == ".avi" ? fftAVI : VXFileTypeFromFileName(FileName);
  if (A != 0) result = LoadFromFile(FileName, A);
  if (!result && bCheckUnknown) {
    B = VXDetectFileFormat(FileName, dmContentOnly);
    if (B != A) {
      // When the content names no format either, the reader of the extension's format said
      // more about the file than "unknown format" can: keep its reason.
      const std::string firstReason = fLoadError;
      result = LoadFromFile(FileName, B);
      if (!result && B == 0 && A != 0) fLoadError = firstReason;
    }
  }
  if (A == 0 && (!bCheckUnknown || B == 0)) Refuse(FileReason(FileName, kUnknownFormat), true);
  return result;
}

bool TVantrixIO::LoadFromFileAuto(const std::string& FileName) {
  return LoadFromFile(FileName, VXDetectFileFormat(FileName, dmExtensionFallback));
}

// The aliases: a known id, no detection; otherwise the core's behaviour.
bool TVantrixIO::LoadFromFileFormat(const std::string& FileName, int32_t FileType) {
  return FileType != 0 ? LoadFromFile(FileName, FileType) : Refuse(kUnknownFormat, false);
}

bool TVantrixIO::LoadFormatFromFile(const std::string& FileName, int32_t FileType) {
  return LoadFromFileFormat(FileName, FileType);
}

// ---- core load --------------------------------------------------------------------------------

bool TVantrixIO::LoadFromFile(const std::string& FileName, int32_t FileType) {
  return RunLoad([&] {
    int32_t F = FileType;
    if (!fBitmap) return Refuse(kNoBitmap, false);
    if (FileName.empty()) return Refuse("no file name", true);
    if (IsURL(FileName)) return Refuse(kNoURLLoader, false);
    if (F == 0) F = VXDetectFileFormat(FileName, dmContentOnly);
    if (F == 0) return Refuse(FileReason(FileName, kUnknownFormat), true);
    if (F != fftLayers) CheckAttachedBitmap();
    if (F == fftSVG) {
      if (VXFileFormatByType(8214)) F = 8214;
      else if (VXFileFormatByType(4118)) F = 4118;
    }
    TVXFileFormatInfo* E = VXFileFormatByType(F);
    if (!E) return Refuse(kUnknownFormat, true);  // video and media files have no reader in this build
    const bool savedAsync = fAsyncMode;
    struct Restore {
      TVantrixIO* io;
      bool v;
      ~Restore() { io->fAsyncMode = v; }
    } restore{this, savedAsync};
    if (fView && fView->IOViewAsyncLoading()) {
      // A worker running this load must not wait for the others: two of them would wait for
      // each other.
      if (!InWorkerThread()) WaitThreads(true);
      fAsyncMode = true;
    }
    return LoadFileWithEntry(FileName, *E);
  });
}

// ---- the pipeline -----------------------------------------------------------------------------

bool TVantrixIO::RefuseEntryWithoutReader(const TVXFileFormatInfo& E) {
  if (VXHasReader(&E)) return false;
  TIOParams& params = ActiveParams();
  params.ResetInfo();
  params.SetFileName({});
  params.SetFileType(0);
  Refuse(NoReaderReason(&E), true);
  return true;
}

bool TVantrixIO::LoadFileWithEntry(const std::string& FileName, const TVXFileFormatInfo& E) {
  if (RefuseEntryWithoutReader(E)) return false;
  return LoadFileWithReader(FileName, E.FileType(), E.ReadFunction());
}

bool TVantrixIO::LoadFileWithReader(const std::string& FileName, int32_t FileType, TVXReadImageStream Reader) {
  CheckAttachedBitmap();
  if (ShouldGoAsync()) {
    StartThread([this, FileName, FileType, Reader] {
      RunLoad([&] { return LoadFileWithReader(FileName, FileType, Reader); });
    });
    return true;
  }
  std::unique_ptr<TVXFileStream> file = OpenFile(FileName);
  return LoadStreamWithReader(*file, FileName, FileType, Reader);
}

bool TVantrixIO::LoadStreamWithReader(TVXStream& Stream, const std::string& FileName, int32_t FileType,
                                      TVXReadImageStream Reader) {
  fAborting = false;
  fLoadError.clear();
  TProgressRec pr = MakeProgressRec();
  bool result = false;
  if (PrepareBitmap()) {
    TIOParams& params = ActiveParams();
    params.ResetInfo();
    // Readers may look at the name and id; they are set again below whatever the reader did.
    params.SetFileName(FileName);
    params.SetFileType(FileType);
    fBitmap->FreeAlphaChannel();
    // A layered file asked for its layers, loading into a view: the layers go to the view.
    TVXReadLayerList layers;
    const TVXReadLayersStream layersReader =
        fView && params.PSD_LoadLayers() ? VXBuiltinReadLayersFunction(FileType) : nullptr;
    if (layersReader) {
      VXGuardReader(pr, [&] { layersReader(Stream, *fBitmap, params, layers, pr); });
    } else {
      VXRunReader(Reader, Stream, *fBitmap, params, pr, false);
    }
    if (!layers.empty() && !VXAborted(pr)) {
      fView->IOViewSetLayers(layers, params.PSD_ReplaceLayers());
      CheckAttachedBitmap();  // the view's current bitmap may be another one now
    }
    if (params.DpiX() < 2) params.SetDpiX(VXGlobalSettings().DefaultDPIX());
    if (params.DpiY() < 2) params.SetDpiY(VXGlobalSettings().DefaultDPIY());
    MoveMaskToAlphaChannel(pr.AlphaMask);
    if (fAutoAdjustDPI) AdjustDPIToSquarePixels();
    params.SetFileName(FileName);
    params.SetFileType(FileType);
    Update();
    ClearModified(false);
    result = !fAborting;
  } else {
    VXAbort(pr, kNoBitmap);
  }
  if (!result) fLoadError = AbortReason(pr);
  NotifyImageLoaded();
  SignalFinish();
  return result;
}

void TVantrixIO::MoveMaskToAlphaChannel(std::unique_ptr<TVXMask>& Mask) {
  if (Mask && Mask->Width() == fBitmap->Width() && Mask->Height() == fBitmap->Height() && Mask->Bitsperpixel() == 8) {
    auto channel = std::make_unique<TVXBitmap>(fBitmap->Width(), fBitmap->Height(), vx8g);
    for (int y = 0; y < fBitmap->Height(); ++y)
      std::memcpy(channel->ScanLine(y), Mask->GetScanLine(y), static_cast<size_t>(fBitmap->Width()));
    fBitmap->ReplaceAlphaChannel(std::move(channel));
  }
  Mask.reset();
}

// ---- streams and buffers ----------------------------------------------------------------------

bool TVantrixIO::LoadFromStream(TVXStream& Stream, int32_t FileType) {
  return RunLoad([&] {
    int32_t F = FileType;
    if (!fBitmap) return Refuse(kNoBitmap, false);
    if (F == 0) {
      const int64_t pos = Stream.Position();
      F = VXDetectStreamFormat(Stream);
      Stream.Seek(pos, soBeginning);
    }
    TVXFileFormatInfo* E = F != 0 ? VXFileFormatByType(F) : nullptr;
    if (F != 0 && F != fftLayers) CheckAttachedBitmap();
    if (!E) return Refuse(kUnknownFormat, true);
    if (RefuseEntryWithoutReader(*E)) return false;
    return LoadStreamWithReader(Stream, std::string(), E->FileType(), E->ReadFunction());
  });
}

bool TVantrixIO::LoadFormatFromStream(TVXStream& Stream, int32_t FileType) {
  return FileType != 0 ? LoadFromStream(Stream, FileType) : Refuse(kUnknownFormat, false);
}

bool TVantrixIO::LoadFromBuffer(const void* Buffer, int64_t BufferSize, int32_t FileType) {
  if (!Buffer || BufferSize <= 0) return Refuse(kNoData, false);
  TVXMemoryStream s(Buffer, static_cast<size_t>(BufferSize));
  return LoadFromStream(s, FileType);
}

// ---- header-only reads ------------------------------------------------------------------------

bool TVantrixIO::ParamsRead(TVXStream& Stream, int32_t F) {
  TIOParams& params = ActiveParams();
  params.SetFileType(F);
  params.ResetInfo();
  fAborting = false;
  TProgressRec pr;
  pr.Sender = this;
  pr.Aborting = &fAborting;
  TVXBitmap scratch;  // readers in preview mode never touch it
  TVXBufferedReadStream buffered(Stream, false, 8192);
  TVXFileFormatInfo* E = VXFileFormatByType(F);
  if (VXHasReader(E)) VXRunReader(E->ReadFunction(), buffered, scratch, params, pr, true);
  else VXAbort(pr, NoReaderReason(E));
  fLoadError = fAborting ? AbortReason(pr) : std::string();
  return !fAborting;
}

bool TVantrixIO::ParamsFromFile(const std::string& FileName, int32_t FileType) {
  return RunLoad([&] {
    const int32_t F = FileType != 0 ? FileType : VXDetectFileFormat(FileName, dmExtensionFallback);
    if (F == 0) {
      ActiveParams().SetFileType(0);
      return Refuse(FileReason(FileName, kUnknownFormat), true);
    }
    std::unique_ptr<TVXFileStream> file = OpenFile(FileName);
    const bool r = ParamsRead(*file, F);
    if (r) ActiveParams().SetFileName(FileName);
    return r;
  });
}

bool TVantrixIO::ParamsFromFile(const std::string& FileName, bool bUseExtension) {
  return ParamsFromFile(FileName, bUseExtension ? VXFileTypeFromFileName(FileName) : 0);
}

bool TVantrixIO::ParamsFromStream(TVXStream& Stream, int32_t F) {
  if (F == 0) {
    const int64_t pos = Stream.Position();
    F = VXDetectStreamFormat(Stream);
    Stream.Seek(pos, soBeginning);
  }
  if (F == 0) {
    ActiveParams().SetFileType(0);
    return Refuse(kUnknownFormat, true);
  }
  return ParamsRead(Stream, F);
}

bool TVantrixIO::ParamsFromBuffer(const void* Buffer, int64_t BufferSize, int32_t FileType) {
  if (!Buffer || BufferSize <= 0) return Refuse(kNoData, false);
  TVXMemoryStream s(Buffer, static_cast<size_t>(BufferSize));
  return ParamsFromStream(s, FileType);
}

}  // namespace vx
