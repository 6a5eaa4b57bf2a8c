// The IO component's files of several images: every image of a file into a list, and a list
// written as one file (see vantrix_io.h).
#include <memory>
#include <string>

#include "base/exception.h"
#include "io/save_file.h"
#include "io/vantrix_io.h"
#include "io/writer.h"

namespace vx {

namespace {

// Turns the component's AsyncMode off for the life of the object.
class TScopedSync {
public:
  // Keeps the caller's AsyncMode before forcing it off, so the destructor puts it back on every
  // return path and when an exception leaves the scope.
  explicit TScopedSync(TVantrixIO& IO) : fIO(IO), fOld(IO.AsyncMode()) { IO.SetAsyncMode(false); }
  ~TScopedSync() { fIO.SetAsyncMode(fOld); }
  TScopedSync(const TScopedSync&) = delete;
  TScopedSync& operator=(const TScopedSync&) = delete;

private:
  TVantrixIO& fIO;
  bool fOld;
};

}  // namespace

bool TVantrixIO::LoadImagesFromFile(const std::string& FileName, TVXImageList& Images) {
  // Each LoadFromFile below has to finish and fill fBitmap before its copy goes into the list,
  // which is why the loads run synchronously.
  TScopedSync sync(*this);
  Images.Clear();
  int count = 1;
  for (int i = 0; i < count; ++i) {
    ActiveParams().SetImageIndex(i);
    LoadFromFile(FileName, int32_t(0));
    // Images read before the failure stay in the list; the image index goes back to 0 either way.
    if (Aborting() || !fBitmap) {
      ActiveParams().SetImageIndex(0);
      return false;
    }
    // The count is known only once the first read has set ImageCount: a file that reports 3 is
    // read at indices 0, 1 and 2, and one that reports 0 still gives its single image.
    if (i == 0) count = std::max(1, ActiveParams().ImageCount());
    // Add copies both the bitmap and the record, so the next load into fBitmap leaves the stored
    // images unchanged.
    Images.Add(*fBitmap, ActiveParams());
  }
  ActiveParams().SetImageIndex(0);
  return true;
}

bool TVantrixIO::SaveImagesToFile(const std::string& FileName, TVXImageList& Images) {
  const int32_t type = SaveTypeFromName(FileName);
  return type != 0 && SaveImagesToFile(FileName, Images, type);
}

bool TVantrixIO::SaveImagesToFile(const std::string& FileName, TVXImageList& Images, int32_t FileType) {
  if (FileName.empty()) {
    fAborting = true;
    fSaveError = "no file name";
    SignalFinish();
    return false;
  }
  // The flag is true only when the format has a writer and the list holds at least one image.
  return SaveThroughFile(FileName, VXHasWriter(VXFileFormatByType(FileType)) && Images.Count() > 0,
                         [&](TVXStream& Stream) { return SaveImagesStreamWith(Stream, Images, FileType, FileName); });
}

bool TVantrixIO::SaveImagesToStream(TVXStream& Stream, TVXImageList& Images, int32_t FileType) {
  const bool result = SaveImagesStreamWith(Stream, Images, FileType, std::string());
  SignalFinish();
  return result;
}

bool TVantrixIO::SaveImagesToBuffer(std::vector<uint8_t>& Buffer, TVXImageList& Images, int32_t FileType) {
  TVXMemoryStream stream;
  const bool result = SaveImagesToStream(stream, Images, FileType);
  // Buffer is replaced only on success; after a failure it keeps its old contents.
  if (result) Buffer.assign(stream.Memory(), stream.Memory() + stream.Size());
  return result;
}

bool TVantrixIO::SaveImagesStreamWith(TVXStream& Stream, TVXImageList& Images, int32_t FileType,
                                      const std::string& Name) {
  TIOParams& params = ActiveParams();
  // The flags and messages of an earlier operation are cleared, so they cannot make this save
  // fail.
  fAborting = false;
  fSaveError.clear();
  params.Warnings().clear();
  TProgressRec pr = MakeProgressRec();
  const TVXFileFormatInfo* E = VXFileFormatByType(FileType);
  // A format with a writer for whole lists gets every image at once; when it has none, only a
  // one-image list can be written.
  const TVXWriteImagesStream many = VXHasWriter(E) ? VXBuiltinWriteImagesFunction(FileType) : nullptr;
  const std::string oldName = params.FileName();
  // Writers see the target name, which is empty for stream and buffer saves; the record's own name
  // is restored once the writer returns.
  params.SetFileName(Name);
  if (Images.Count() == 0) {
    VXAbort(pr, "no image to save");
  } else if (!VXHasWriter(E)) {
    VXAbort(pr, E ? "this build cannot write " + E->FullName() + " files" : std::string("unknown file format"));
  } else if (many) {
    VXRunWriter(many, Stream, Images, params, pr);
  } else if (Images.Count() > 1) {
    VXAbort(pr, "the " + E->FullName() + " format holds one image, not " + std::to_string(Images.Count()));
  } else if (!Images[0].Bitmap || Images[0].Bitmap->IsEmpty()) {
    VXAbort(pr, "no image to save");
  } else {
    // The single image is written with its own record, or with ActiveParams when it has none.
    VXRunWriter(E->WriteFunction(), Stream, *Images[0].Bitmap, Images.ParamsOf(0, params), pr);
  }
  params.SetFileName(oldName);
  if (fAborting) fSaveError = pr.AbortReason.empty() ? std::string("the save was cancelled") : pr.AbortReason;
  return !fAborting;
}

}  // namespace vx
