// The load operations of TVantrixIO: by name with a content retry, the core load by format id,
// streams and buffers, the per-format dispatch, the generic registry path, the per-format loads
// of the BMP family and PNG, and the header-only reads.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "base/exception.h"
#include "codecs/bmp/bmp_reader.h"
#include "codecs/png/png_reader.h"
#include "io/buffered_stream.h"
#include "io/detect.h"
#include "io/vantrix_io.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

std::string LowerExt(const std::string& FileName) {
  std::string e = VXExtractFileExt(FileName);
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return e;
}

bool IsURL(const std::string& Name) {
  std::string l = Name.substr(0, 8);
  std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return l.rfind("http://", 0) == 0 || l.rfind("https://", 0) == 0 || l.rfind("ftp://", 0) == 0;
}

// A registry entry whose read function is the shared placeholder has no reader in this build.
bool HasRealReader(const TVXFileFormatInfo* E) {
  return E && E->ReadFunction && E->ReadFunction != &VXInternalReadImageStream;
}

// The readers of the BMP family as the per-format loads call them.
TVantrixIO::TInternalReader BMPReader() {
  return [](TVXStream& s, TVXBitmap& b, TIOParams& p, TProgressRec& pr, std::unique_ptr<TVXMask>& a) {
    VXReadBMP(s, b, 0, p, pr, false, false, a, !p.BMP_HandleTransparency);
  };
}
TVantrixIO::TInternalReader ICOReader() {
  return [](TVXStream& s, TVXBitmap& b, TIOParams& p, TProgressRec& pr, std::unique_ptr<TVXMask>& a) {
    VXReadICO(s, b, p, false, pr, a, false, 0);
  };
}
TVantrixIO::TInternalReader CURReader() {
  return [](TVXStream& s, TVXBitmap& b, TIOParams& p, TProgressRec& pr, std::unique_ptr<TVXMask>& a) {
    VXReadCUR(s, b, p, false, pr, a, false);
  };
}
// The PNG reader writes transparency straight into the bitmap's alpha channel: no mask.
TVantrixIO::TInternalReader PNGReader() {
  return [](TVXStream& s, TVXBitmap& b, TIOParams& p, TProgressRec& pr, std::unique_ptr<TVXMask>&) {
    VXReadPNG(s, b, p, pr, false);
  };
}

}  // namespace

// ---- by name ----------------------------------------------------------------------------------

bool TVantrixIO::LoadFromFile(const std::string& FileName, bool bCheckUnknown) {
  fAborting = true;
  bool result = false;
  int32_t B = 0;
  if (IsURL(FileName)) return false;  // no URL loader in this build
  const int32_t A = LowerExt(FileName) == ".avi" ? fftAVI : VXFileTypeFromExtension(std::filesystem::path(FileName));
  if (A != 0) result = LoadFromFile(FileName, A);
  if (!result && bCheckUnknown) {
    B = VXDetectFileFormat(FileName, dmContentOnly);
    if (B != A) result = LoadFromFile(FileName, B);
  }
  if (A == 0 && (!bCheckUnknown || B == 0)) SignalFinish();
  return result;
}

bool TVantrixIO::LoadFromFileAuto(const std::string& FileName) {
  return LoadFromFile(FileName, VXDetectFileFormat(FileName, dmExtensionFallback));
}

bool TVantrixIO::LoadFromFileFormat(const std::string& FileName, int32_t FileType) {
  fAborting = true;
  if (FileType == 0) return false;
  return LoadFromFile(FileName, FileType);
}

// ---- core load --------------------------------------------------------------------------------

bool TVantrixIO::LoadFromFile(const std::string& FileName, int32_t F) {
  if (!fBitmap) return false;
  if (FileName.empty()) {
    fAborting = true;
    SignalFinish();
    return false;
  }
  if (IsURL(FileName)) {
    fAborting = true;
    return false;  // no URL loader in this build
  }
  if (F == 0) F = VXDetectFileFormat(FileName, dmContentOnly);
  if (F == 0) {
    fAborting = true;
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
  bool handled = false;
  const bool r = DispatchFile(FileName, F, handled);
  if (handled) return r;
  return GenericLoad(nullptr, FileName, E);
}

bool TVantrixIO::DispatchFile(const std::string& FileName, int32_t F, bool& Handled) {
  Handled = true;
  switch (F) {
    case fftBMP: return LoadFromFileBMP(FileName);
    case fftICO: return LoadFromFileICO(FileName);
    case fftCUR: return LoadFromFileCUR(FileName);
    case fftPNG: return LoadFromFilePNG(FileName);
    default: Handled = false; return false;
  }
}

bool TVantrixIO::DispatchStream(TVXStream& Stream, int32_t F, bool& Handled) {
  Handled = true;
  switch (F) {
    case fftBMP: return LoadFromStreamBMP(Stream);
    case fftICO: return LoadFromStreamICO(Stream);
    case fftCUR: return LoadFromStreamCUR(Stream);
    case fftPNG: return LoadFromStreamPNG(Stream);
    default: Handled = false; return false;
  }
}

// The registry path: any format whose entry carries a reader of its own.
bool TVantrixIO::GenericLoad(TVXStream* Stream, const std::string& FileName, TVXFileFormatInfo* E) {
  fAborting = true;
  TIOParams& params = ActiveParams();
  params.ResetInfo();
  params.FileName.clear();
  params.FileType = 0;
  // An internal format whose reader is not part of this build cannot be read.
  if (!HasRealReader(E)) {
    SignalFinish();
    return false;
  }
  if (!Stream && ShouldGoAsync()) {
    const int32_t F = E->FileType;
    StartThread([this, FileName, F] { LoadFromFile(FileName, F); });
    return false;
  }
  TProgressRec pr = MakeProgressRec();
  if (!PrepareBitmap()) return false;
  bool result = false;
  std::unique_ptr<TVXFileStream> file;
  try {
    if (!Stream) {
      fAborting = true;
      file = std::make_unique<TVXFileStream>(FileName, fmOpenRead);
      Stream = file.get();
    }
    fAborting = false;
    params.FileName = file ? FileName : std::string();
    params.FileType = E->FileType;
    E->ReadFunction(*Stream, *fBitmap, params, pr, false);
    if (AutoAdjustDPI) AdjustDPIToSquarePixels();
    Update();
    ClearModified(false);
    result = !fAborting;
  } catch (...) {
    file.reset();
    NotifyImageLoaded();
    SignalFinish();
    throw;
  }
  file.reset();
  NotifyImageLoaded();
  SignalFinish();
  return result;
}

// ---- streams and buffers ----------------------------------------------------------------------

bool TVantrixIO::LoadFromStream(TVXStream& Stream, int32_t F) {
  if (!fBitmap) return false;
  if (F == 0) {
    const int64_t pos = Stream.Position();
    F = VXDetectStreamFormat(Stream);
    Stream.Seek(pos, soBeginning);
  }
  if (F == 0) {
    fAborting = true;
    SignalFinish();
    return false;
  }
  if (F != fftLayers) CheckAttachedBitmap();
  TVXFileFormatInfo* E = VXFileFormatByType(F);
  if (!E) {
    fAborting = true;
    SignalFinish();
    return false;
  }
  bool handled = false;
  const bool r = DispatchStream(Stream, F, handled);
  if (handled) return r;
  return GenericLoad(&Stream, std::string(), E);
}

bool TVantrixIO::LoadFromBuffer(const void* Buffer, int64_t BufferSize, int32_t FileType) {
  fAborting = true;
  if (!Buffer || BufferSize <= 0) return false;
  TVXMemoryStream s(Buffer, static_cast<size_t>(BufferSize));
  return LoadFromStream(s, FileType);
}

// ---- per-format loads -------------------------------------------------------------------------

bool TVantrixIO::RunInternalReader(TVXStream& Stream, int32_t FileType, const std::string& FileName,
                                   const TInternalReader& Reader) {
  fAborting = false;
  TProgressRec pr = MakeProgressRec();
  bool result = false;
  if (PrepareBitmap()) {
    TIOParams& params = ActiveParams();
    params.ResetInfo();
    fBitmap->FreeAlphaChannel();
    std::unique_ptr<TVXMask> alpha;
    try {
      Reader(Stream, *fBitmap, params, pr, alpha);
    } catch (...) {
      NotifyImageLoaded();
      SignalFinish();
      throw;
    }
    if (params.DpiX < 2) params.DpiX = VXGlobalSettings().DefaultDPIX;
    if (params.DpiY < 2) params.DpiY = VXGlobalSettings().DefaultDPIY;
    if (alpha && alpha->Width() == fBitmap->Width() && alpha->Height() == fBitmap->Height()) {
      auto channel = std::make_unique<TVXBitmap>(fBitmap->Width(), fBitmap->Height(), vx8g);
      for (int y = 0; y < fBitmap->Height(); ++y)
        std::memcpy(channel->ScanLine(y), alpha->GetScanLine(y), static_cast<size_t>(fBitmap->Width()));
      fBitmap->ReplaceAlphaChannel(std::move(channel));
    }
    alpha.reset();
    if (AutoAdjustDPI) AdjustDPIToSquarePixels();
    params.FileName = FileName;
    params.FileType = FileType;
    Update();
    ClearModified(false);
    result = !fAborting;
  } else {
    fAborting = true;  // no bitmap to load into: the load did not happen
  }
  NotifyImageLoaded();
  SignalFinish();
  return result;
}

bool TVantrixIO::RunInternalFileLoad(const std::string& FileName, int32_t FileType, const TInternalReader& Reader) {
  CheckAttachedBitmap();
  if (ShouldGoAsync()) {
    StartThread([this, FileName, FileType, Reader] { RunInternalFileLoad(FileName, FileType, Reader); });
    return true;
  }
  fAborting = true;
  TVXFileStream file(FileName, fmOpenRead);
  return RunInternalReader(file, FileType, FileName, Reader);
}

bool TVantrixIO::LoadFromFileBMP(const std::string& FileName) { return RunInternalFileLoad(FileName, fftBMP, BMPReader()); }
bool TVantrixIO::LoadFromStreamBMP(TVXStream& Stream) { return RunInternalReader(Stream, fftBMP, {}, BMPReader()); }
bool TVantrixIO::LoadFromFileICO(const std::string& FileName) { return RunInternalFileLoad(FileName, fftICO, ICOReader()); }
bool TVantrixIO::LoadFromStreamICO(TVXStream& Stream) { return RunInternalReader(Stream, fftICO, {}, ICOReader()); }
bool TVantrixIO::LoadFromFileCUR(const std::string& FileName) { return RunInternalFileLoad(FileName, fftCUR, CURReader()); }
bool TVantrixIO::LoadFromStreamCUR(TVXStream& Stream) { return RunInternalReader(Stream, fftCUR, {}, CURReader()); }
bool TVantrixIO::LoadFromFilePNG(const std::string& FileName) { return RunInternalFileLoad(FileName, fftPNG, PNGReader()); }
bool TVantrixIO::LoadFromStreamPNG(TVXStream& Stream) { return RunInternalReader(Stream, fftPNG, {}, PNGReader()); }

// ---- header-only reads ------------------------------------------------------------------------

bool TVantrixIO::ParamsRead(TVXStream& Stream, int32_t F) {
  TIOParams& params = ActiveParams();
  params.FileType = F;
  params.ResetInfo();
  fAborting = false;
  TProgressRec pr;
  pr.Sender = this;
  pr.Aborting = &fAborting;
  TVXBitmap scratch;  // readers in preview mode never touch it
  TVXBufferedReadStream buffered(Stream, false, 8192);
  switch (F) {
    case fftBMP: VXReadBMPStream(buffered, scratch, params, pr, true); break;
    case fftICO: VXReadICOStream(buffered, scratch, params, pr, true); break;
    case fftCUR: VXReadCURStream(buffered, scratch, params, pr, true); break;
    case fftPNG: VXReadPNG(buffered, scratch, params, pr, true); break;
    default: {
      TVXFileFormatInfo* E = VXFileFormatByType(F);
      if (!HasRealReader(E)) fAborting = true;
      else E->ReadFunction(buffered, scratch, params, pr, true);
    }
  }
  return !fAborting;
}

bool TVantrixIO::ParamsFromFile(const std::string& FileName, int32_t F) {
  if (F == 0) F = VXDetectFileFormat(FileName, dmExtensionFallback);
  if (F == 0) {
    ActiveParams().FileType = 0;
    fAborting = true;
    SignalFinish();
    return false;
  }
  TVXFileStream file(FileName, fmOpenRead);
  const bool r = ParamsRead(file, F);
  if (r) ActiveParams().FileName = FileName;
  return r;
}

bool TVantrixIO::ParamsFromFile(const std::string& FileName, bool bUseExtension) {
  return ParamsFromFile(FileName, bUseExtension ? VXFileTypeFromExtension(std::filesystem::path(FileName)) : 0);
}

bool TVantrixIO::ParamsFromStream(TVXStream& Stream, int32_t F) {
  if (F == 0) {
    const int64_t pos = Stream.Position();
    F = VXDetectStreamFormat(Stream);
    Stream.Seek(pos, soBeginning);
  }
  if (F == 0) {
    ActiveParams().FileType = 0;
    fAborting = true;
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
