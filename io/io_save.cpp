// The save operations of TVantrixIO: by name (format from the extension or an id), into a stream
// or a buffer, and the one pipeline every writer runs in.
#include <filesystem>
#include <memory>
#include <string>

#include "base/exception.h"
#include "io/adapter_writer.h"
#include "io/save_file.h"
#include "io/vantrix_io.h"
#include "io/writer.h"

namespace vx {

namespace {

std::string NoWriterReason(const TVXFileFormatInfo* E) {
  return E ? "this build cannot write " + E->FullName() + " files" : std::string("unknown file format");
}

// Gives the record the name of the file being written for the life of the object.
class TScopedFileName {
public:
  TScopedFileName(TIOParams& Params, const std::string& Name) : fParams(Params), fOld(Params.FileName()) {
    Params.SetFileName(Name);
  }
  ~TScopedFileName() { fParams.SetFileName(fOld); }
  TScopedFileName(const TScopedFileName&) = delete;
  TScopedFileName& operator=(const TScopedFileName&) = delete;

private:
  TIOParams& fParams;
  std::string fOld;
};

}  // namespace

int32_t TVantrixIO::SaveTypeFromName(const std::string& FileName) {
  int32_t type = VXFileTypeFromFileName(FileName);
  // "Other images" has no writer: an extension of it that a format of its own writes goes there
  // (".avif": the HEIF writer, which codes AV1 for that name).
  if (type == fftOtherWIC) {
    const std::string ext = VXExtractFileExt(FileName);
    if (const int32_t writer = VXLibraryAdapterWriterType(ext.empty() ? ext : ext.substr(1))) type = writer;
  }
  if (type == 0) {
    fAborting = true;
    const std::string ext = VXExtractFileExt(FileName);
    fSaveError = FileName.empty() ? "no file name"
                 : ext.empty()    ? "the file name has no extension naming its format"
                                  : "the file name's extension \"" + ext + "\" names no image format";
    SignalFinish();
  }
  return type;
}

bool TVantrixIO::SaveToFile(const std::string& FileName) {
  const int32_t type = SaveTypeFromName(FileName);
  return type != 0 && SaveToFile(FileName, type);
}

bool TVantrixIO::SaveToFile(const std::string& FileName, int32_t FileType) {
  if (FileName.empty()) {
    fAborting = true;
    fSaveError = "no file name";
    SignalFinish();
    return false;
  }
  CheckAttachedBitmap();
  if (ShouldGoAsync()) {
    // The worker saves a copy, so that the caller may go on changing the image meanwhile.
    auto bitmap = std::make_shared<TVXBitmap>();
    bitmap->Assign(fBitmap);
    auto params = std::make_shared<TIOParams>();
    params->Assign(ActiveParams());
    StartThread([this, FileName, FileType, bitmap, params] {
      SaveFileWith(FileName, *bitmap, *params, FileType);
      ActiveParams().Warnings() = params->Warnings();
    });
    return true;
  }
  if (!fBitmap) {
    fAborting = true;
    fSaveError = "no image to save";
    SignalFinish();
    return false;
  }
  return SaveFileWith(FileName, *fBitmap, ActiveParams(), FileType);
}

bool TVantrixIO::SaveToStream(TVXStream& Stream, int32_t FileType) {
  CheckAttachedBitmap();
  bool result = false;
  if (!fBitmap) {
    fAborting = true;
    fSaveError = "no image to save";
  } else {
    result = SaveStreamWith(Stream, *fBitmap, ActiveParams(), FileType, std::string());
  }
  SignalFinish();
  return result;
}

bool TVantrixIO::SaveToBuffer(std::vector<uint8_t>& Buffer, int32_t FileType) {
  TVXMemoryStream stream;
  const bool result = SaveToStream(stream, FileType);
  if (result) Buffer.assign(stream.Memory(), stream.Memory() + stream.Size());
  return result;
}

bool TVantrixIO::SaveThroughFile(const std::string& FileName, bool CanStart,
                                 const std::function<bool(TVXStream&)>& Write) {
  bool result = false;
  try {
    // Nothing is created for a save that cannot start: the writer fails on a stream in memory.
    if (!CanStart) {
      TVXMemoryStream none;
      result = Write(none);
    } else {
      TVXSaveFileStream file(FileName);
      result = Write(file);
      if (result) file.Commit();  // otherwise the destructor removes the temporary file
    }
  } catch (const std::exception& e) {
    fAborting = true;
    fSaveError = e.what();
    result = false;
  }
  SignalFinish();
  return result;
}

bool TVantrixIO::SaveFileWith(const std::string& FileName, TVXBitmap& Bitmap, TIOParams& Params, int32_t FileType) {
  return SaveThroughFile(FileName, VXHasWriter(VXFileFormatByType(FileType)) && !Bitmap.IsEmpty(),
                         [&](TVXStream& Stream) { return SaveStreamWith(Stream, Bitmap, Params, FileType, FileName); });
}

bool TVantrixIO::AppendToFileTIFF(const std::string& FileName) { return SaveTIFFPage(FileName, -1); }

bool TVantrixIO::ReplaceInFileTIFF(const std::string& FileName, int32_t Index) {
  if (Index < 0) {
    fAborting = true;
    fSaveError = "the TIFF file has no page " + std::to_string(Index);
    SignalFinish();
    return false;
  }
  return SaveTIFFPage(FileName, Index);
}

bool TVantrixIO::SaveTIFFPage(const std::string& FileName, int32_t Index) {
  CheckAttachedBitmap();
  std::error_code ec;
  // Appending to a file that is not there yet starts it.
  if (Index < 0 && !FileName.empty() && !std::filesystem::exists(FileName, ec)) return SaveToFile(FileName, fftTIFF);
  fAborting = false;
  fSaveError.clear();
  TIOParams& params = ActiveParams();
  params.Warnings().clear();
  TProgressRec pr = MakeProgressRec();
  const TVXWriteTIFFPageInto write = VXBuiltinTIFFPageWriter();
  const std::string problem = FileName.empty() ? std::string("no file name") : VXFileReadProblem(FileName);
  if (!fBitmap || fBitmap->IsEmpty()) {
    VXAbort(pr, "no image to save");
  } else if (!write) {
    VXAbort(pr, "this build cannot write TIFF files");
  } else if (!problem.empty()) {
    VXAbort(pr, "the TIFF file cannot be read: " + problem);
  } else {
    try {
      TVXFileStream source(FileName, fmOpenRead);
      TVXSaveFileStream file(FileName);
      TScopedFileName name(params, FileName);
      VXRunGuardedWrite([&] { write(source, Index, file, *fBitmap, params, pr); }, pr);
      if (!fAborting) file.Commit();  // otherwise the destructor removes the temporary file
    } catch (const std::exception& e) {
      VXAbort(pr, e.what());
    }
  }
  if (fAborting) fSaveError = pr.AbortReason.empty() ? std::string("the save was cancelled") : pr.AbortReason;
  SignalFinish();
  return !fAborting;
}

bool TVantrixIO::SaveStreamWith(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& Params, int32_t FileType,
                                const std::string& Name) {
  fAborting = false;
  fSaveError.clear();
  Params.Warnings().clear();
  TProgressRec pr = MakeProgressRec();
  const TVXFileFormatInfo* E = VXFileFormatByType(FileType);
  if (Bitmap.IsEmpty()) {
    VXAbort(pr, "no image to save");
  } else if (!VXHasWriter(E)) {
    VXAbort(pr, NoWriterReason(E));
  } else {
    TScopedFileName name(Params, Name);
    VXRunWriter(E->WriteFunction(), Stream, Bitmap, Params, pr);
  }
  if (fAborting) fSaveError = pr.AbortReason.empty() ? std::string("the save was cancelled") : pr.AbortReason;
  return !fAborting;
}

}  // namespace vx
