// The load operations of TVantrixIO: by name with a content retry, the core load by format id,
// streams and buffers, the one pipeline every reader runs in, the per-format loads and the
// header-only reads.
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

std::string NoReaderReason(const TVXFileFormatInfo* E) {
  return E ? "this build cannot read " + E->FullName() + " files" : std::string(kUnknownFormat);
}

}  // namespace

// ---- by name ----------------------------------------------------------------------------------

bool TVantrixIO::LoadFromFile(const std::string& FileName, bool bCheckUnknown) {
  fAborting = true;
  bool result = false;
  int32_t B = 0;
  if (IsURL(FileName)) {
    fLoadError = kNoURLLoader;
    return false;
  }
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
  if (A == 0 && (!bCheckUnknown || B == 0)) {
    fLoadError = kUnknownFormat;
    SignalFinish();
  }
  return result;
}

bool TVantrixIO::LoadFromFileAuto(const std::string& FileName) {
  return LoadFromFile(FileName, VXDetectFileFormat(FileName, dmExtensionFallback));
}

bool TVantrixIO::LoadFromFileFormat(const std::string& FileName, int32_t FileType) {
  fAborting = true;
  if (FileType == 0) {
    fLoadError = kUnknownFormat;
    return false;
  }
  return LoadFromFile(FileName, FileType);
}

// ---- core load --------------------------------------------------------------------------------

bool TVantrixIO::LoadFromFile(const std::string& FileName, int32_t F) {
  if (!fBitmap) return false;
  if (FileName.empty()) {
    fAborting = true;
    fLoadError = "no file name";
    SignalFinish();
    return false;
  }
  if (IsURL(FileName)) {
    fAborting = true;
    fLoadError = kNoURLLoader;
    return false;
  }
  if (F == 0) F = VXDetectFileFormat(FileName, dmContentOnly);
  if (F == 0) {
    fAborting = true;
    fLoadError = kUnknownFormat;
    SignalFinish();
    return false;
  }
  if (F != fftLayers) CheckAttachedBitmap();
  if (F == fftSVG) {
    if (VXFileFormatByType(8214)) F = 8214;
    else if (VXFileFormatByType(4118)) F = 4118;
  }
  TVXFileFormatInfo* E = VXFileFormatByType(F);
  if (!E) {  // video and media files have no reader in this build
    fAborting = true;
    fLoadError = kUnknownFormat;
    SignalFinish();
    return false;
  }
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
}

// ---- the pipeline -----------------------------------------------------------------------------

bool TVantrixIO::RefuseEntryWithoutReader(const TVXFileFormatInfo& E) {
  if (VXHasReader(&E)) return false;
  fAborting = true;
  TIOParams& params = ActiveParams();
  params.ResetInfo();
  params.SetFileName({});
  params.SetFileType(0);
  fLoadError = NoReaderReason(&E);
  SignalFinish();
  return true;
}

bool TVantrixIO::LoadFileWithEntry(const std::string& FileName, const TVXFileFormatInfo& E) {
  if (RefuseEntryWithoutReader(E)) return false;
  return LoadFileWithReader(FileName, E.FileType(), E.ReadFunction());
}

bool TVantrixIO::LoadFileWithReader(const std::string& FileName, int32_t FileType, TVXReadImageStream Reader) {
  CheckAttachedBitmap();
  if (ShouldGoAsync()) {
    StartThread([this, FileName, FileType, Reader] { LoadFileWithReader(FileName, FileType, Reader); });
    return true;
  }
  fAborting = true;
  std::unique_ptr<TVXFileStream> file;
  try {
    file = std::make_unique<TVXFileStream>(FileName, fmOpenRead);
  } catch (const std::exception& e) {
    fLoadError = e.what();  // the caller gets the exception; the reason stays for whoever asks
    throw;
  }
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
    VXAbort(pr, "no bitmap to load into");
  }
  if (!result) fLoadError = pr.AbortReason.empty() ? std::string("the load was cancelled") : pr.AbortReason;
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

bool TVantrixIO::LoadFromStream(TVXStream& Stream, int32_t F) {
  if (!fBitmap) return false;
  if (F == 0) {
    const int64_t pos = Stream.Position();
    F = VXDetectStreamFormat(Stream);
    Stream.Seek(pos, soBeginning);
  }
  TVXFileFormatInfo* E = F != 0 ? VXFileFormatByType(F) : nullptr;
  if (F != 0 && F != fftLayers) CheckAttachedBitmap();
  if (!E) {
    fAborting = true;
    fLoadError = kUnknownFormat;
    SignalFinish();
    return false;
  }
  if (RefuseEntryWithoutReader(*E)) return false;
  return LoadStreamWithReader(Stream, std::string(), E->FileType(), E->ReadFunction());
}

bool TVantrixIO::LoadFromBuffer(const void* Buffer, int64_t BufferSize, int32_t FileType) {
  fAborting = true;
  if (!Buffer || BufferSize <= 0) {
    fLoadError = "no data";
    return false;
  }
  TVXMemoryStream s(Buffer, static_cast<size_t>(BufferSize));
  return LoadFromStream(s, FileType);
}

// ---- per-format loads -------------------------------------------------------------------------
// Each runs the registry's reader of its format through the pipeline above.

bool TVantrixIO::LoadFormatFromFile(const std::string& FileName, int32_t FileType) {
  TVXFileFormatInfo* E = EntryOrFinish(FileType);
  return E && LoadFileWithEntry(FileName, *E);
}

bool TVantrixIO::LoadFormatFromStream(TVXStream& Stream, int32_t FileType) {
  TVXFileFormatInfo* E = EntryOrFinish(FileType);
  if (!E || RefuseEntryWithoutReader(*E)) return false;
  return LoadStreamWithReader(Stream, std::string(), E->FileType(), E->ReadFunction());
}

TVXFileFormatInfo* TVantrixIO::EntryOrFinish(int32_t FileType) {
  TVXFileFormatInfo* E = VXFileFormatByType(FileType);
  if (!E) {
    fAborting = true;
    fLoadError = NoReaderReason(nullptr);
    SignalFinish();
  }
  return E;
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
  fLoadError = fAborting ? pr.AbortReason : std::string();
  return !fAborting;
}

bool TVantrixIO::ParamsFromFile(const std::string& FileName, int32_t F) {
  if (F == 0) F = VXDetectFileFormat(FileName, dmExtensionFallback);
  if (F == 0) {
    ActiveParams().SetFileType(0);
    fAborting = true;
    fLoadError = kUnknownFormat;
    SignalFinish();
    return false;
  }
  TVXFileStream file(FileName, fmOpenRead);
  const bool r = ParamsRead(file, F);
  if (r) ActiveParams().SetFileName(FileName);
  return r;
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
    fAborting = true;
    fLoadError = kUnknownFormat;
    SignalFinish();
    return false;
  }
  return ParamsRead(Stream, F);
}

bool TVantrixIO::ParamsFromBuffer(const void* Buffer, int64_t BufferSize, int32_t FileType) {
  fAborting = true;
  if (!Buffer || BufferSize <= 0) return false;
  TVXMemoryStream s(Buffer, static_cast<size_t>(BufferSize));
  return ParamsFromStream(s, FileType);
}

}  // namespace vx
