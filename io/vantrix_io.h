#pragma once
// TVantrixIO: the component through which images are loaded into a bitmap: the bitmap of an
// attached view, an attached bitmap, or a bitmap of its own. It chooses the format (from an
// explicit id, the extension or the content), resets and fills the parameters record, runs the
// format's reader with a progress record, adjusts the resolution, refreshes the attached view and
// fires the progress, finish and image-loaded events. With AsyncMode (and a bitmap it does not
// own) each load runs on a worker thread of its own.
//
// Every load returns success; afterwards Aborting() tells whether it failed and LoadError() why.
// Readers report bad data through the abort flag with a reason; a file that cannot be opened once
// its format is known raises the stream's EVXException, and LoadError() then says why as well.
//
// Every reader runs through one pipeline (LoadStreamWithReader): reset of the parameters record,
// the reader inside its exception boundary, the default DPI, the returned mask into the alpha
// channel, AutoAdjustDPI, file name and id, Update, the image-loaded and finish events. The
// readers come from the format registry; this component names none of them.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/object.h"
#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "bitmap/mask.h"
#include "io/file_formats.h"
#include "io/image_list.h"
#include "io/io_params.h"
#include "io/vantrix_io_view.h"

namespace vx {

enum TVXShowFormats : uint8_t;  // io/open_dialog.h

class TVantrixIO : public TVXComponent, public IVXParamsOwner {
public:
  explicit TVantrixIO(TVXComponent* AOwner = nullptr);
  ~TVantrixIO() override;

  // ---- loads (all return success) ----
  virtual bool LoadFromFile(const std::string& FileName, int32_t FileType);  // 0: detect by content
  virtual bool LoadFromFile(const std::string& FileName, bool bCheckUnknown);  // by extension, content retry
  virtual bool LoadFromFileAuto(const std::string& FileName);
  // The core without detection: id 0 fails at once (no events), any other id is the core load.
  virtual bool LoadFromFileFormat(const std::string& FileName, int32_t FileType);
  virtual bool LoadFromStream(TVXStream& Stream, int32_t FileType = 0);
  virtual bool LoadFromStreamFormat(TVXStream& Stream, int32_t FileType) { return LoadFromStream(Stream, FileType); }
  virtual bool LoadFromBuffer(const void* Buffer, int64_t BufferSize, int32_t FileType = 0);

  // ---- header-only reads: fill Params, leave the bitmap alone ----
  bool ParamsFromFile(const std::string& FileName, int32_t FileType);
  bool ParamsFromFile(const std::string& FileName, bool bUseExtension);
  bool ParamsFromFileFormat(const std::string& FileName, int32_t FileType) { return ParamsFromFile(FileName, FileType); }
  bool ParamsFromStream(TVXStream& Stream, int32_t FileType = 0);
  bool ParamsFromStreamFormat(TVXStream& Stream, int32_t FileType) { return ParamsFromStream(Stream, FileType); }
  bool ParamsFromBuffer(const void* Buffer, int64_t BufferSize, int32_t FileType = 0);

  // ---- per-format loads: the registry's reader of that format through the pipeline ----
  bool LoadFromFileBMP(const std::string& FileName) { return LoadFormatFromFile(FileName, fftBMP); }
  bool LoadFromStreamBMP(TVXStream& Stream) { return LoadFormatFromStream(Stream, fftBMP); }
  bool LoadFromFileICO(const std::string& FileName) { return LoadFormatFromFile(FileName, fftICO); }
  bool LoadFromStreamICO(TVXStream& Stream) { return LoadFormatFromStream(Stream, fftICO); }
  bool LoadFromFileCUR(const std::string& FileName) { return LoadFormatFromFile(FileName, fftCUR); }
  bool LoadFromStreamCUR(TVXStream& Stream) { return LoadFormatFromStream(Stream, fftCUR); }
  bool LoadFromFilePNG(const std::string& FileName) { return LoadFormatFromFile(FileName, fftPNG); }
  bool LoadFromStreamPNG(TVXStream& Stream) { return LoadFormatFromStream(Stream, fftPNG); }
  bool LoadFromFilePXM(const std::string& FileName) { return LoadFormatFromFile(FileName, fftPXM); }
  bool LoadFromStreamPXM(TVXStream& Stream) { return LoadFormatFromStream(Stream, fftPXM); }
  bool LoadFromFileWBMP(const std::string& FileName) { return LoadFormatFromFile(FileName, fftWBMP); }
  bool LoadFromStreamWBMP(TVXStream& Stream) { return LoadFormatFromStream(Stream, fftWBMP); }
  // The same for any format id: LoadFromFileFormat and its stream counterpart.
  bool LoadFormatFromFile(const std::string& FileName, int32_t FileType);
  bool LoadFormatFromStream(TVXStream& Stream, int32_t FileType);

  // ---- saves (io/io_save.cpp; all return success) ----
  // The bitmap as a file of the format its extension names, of FileType, or into a stream or a
  // buffer. The parameters record (ActiveParams) gives every writing option and the metadata
  // written; what the format cannot keep is listed in its Warnings. A file is written to a
  // temporary file beside it and renamed over it only once complete, so a failed save leaves an
  // existing file as it was. In AsyncMode (outside a worker) a file save runs on a worker thread on
  // a copy of the bitmap and returns true at once; OnFinishWork fires when it ends.
  bool SaveToFile(const std::string& FileName);
  bool SaveToFile(const std::string& FileName, int32_t FileType);
  bool SaveToStream(TVXStream& Stream, int32_t FileType);
  bool SaveToBuffer(std::vector<uint8_t>& Buffer, int32_t FileType);
  // ---- pages of a TIFF file (io/io_save.cpp) ----
  // AppendToFileTIFF adds the bitmap as a new last page of the TIFF file FileName (a file that does
  // not exist yet is created with this one page): how multi-page scans and faxes are built up.
  // ReplaceInFileTIFF puts the bitmap in place of page Index (0-based) of the file. The page is
  // written with the parameters record's TIFF options and metadata, in the file's own byte order
  // and form (classic or BigTIFF); the pages already there are kept byte for byte (a replaced
  // page's data stay in the file, unlinked). Both write a new file beside FileName and rename it
  // over it once complete, as SaveToFile does: when they fail (not a TIFF file, a damaged chain
  // of pages, no page Index, a compression the image cannot take, a full disk) the file is as it
  // was, and SaveError says why. They run on the calling thread, also in AsyncMode.
  bool AppendToFileTIFF(const std::string& FileName);
  bool ReplaceInFileTIFF(const std::string& FileName, int32_t Index);
  // ---- files of several images (io/io_images.cpp; all return success) ----
  // One way for every format that holds several images (an animation's frames, a document's
  // pages): a list of bitmaps, each with its own parameters record (io/image_list.h).
  // LoadImagesFromFile loads every image of the file, image 0 to ImageCount - 1 as its reader
  // gives them by ImageIndex (an animation's frames composed as a viewer shows them), each with a
  // copy of its load's record; ActiveParams is left as the last load's, ImageIndex 0. When an
  // image cannot be loaded Images keeps those before it and LoadError says why.
  // SaveImagesToFile writes Images as one file of the format the extension names (or FileType),
  // the per-image fields from each image's record and the file's fields from ActiveParams, through
  // the same temporary file and rename as SaveToFile. A format that holds one image takes a list
  // of one image, and fails with a reason for more. They run on the calling thread, also in
  // AsyncMode.
  bool LoadImagesFromFile(const std::string& FileName, TVXImageList& Images);
  bool SaveImagesToFile(const std::string& FileName, TVXImageList& Images);
  bool SaveImagesToFile(const std::string& FileName, TVXImageList& Images, int32_t FileType);
  bool SaveImagesToStream(TVXStream& Stream, TVXImageList& Images, int32_t FileType);
  bool SaveImagesToBuffer(std::vector<uint8_t>& Buffer, TVXImageList& Images, int32_t FileType);
  // Why the last save failed, in words for the user ("cannot write PCX files in this build", "disk
  // full"); empty after a success.
  const std::string& SaveError() const { return fSaveError; }

  // ---- the open dialog (io/open_dialog.cpp) ----
  // Shows the open dialog with a filter built from the registry (or Filter when given) and a
  // preview; returns the chosen file name, empty when the user cancels. A chosen frame of a
  // multi-frame file becomes Params().ImageIndex.
  std::string ExecuteOpenDialog(const std::string& InitialDir, const std::string& InitialFileName,
                                bool AlwaysAnimate, int32_t FilterIndex, const std::string& ExtendedFilters,
                                const std::string& Title, const std::string& Filter, int32_t DefaultFilter,
                                int32_t LimitToFileType, TVXShowFormats ShowFormats);
  std::string ExecuteOpenDialog(const std::string& Title, int32_t DefaultFilter, int32_t LimitToFileType,
                                bool AlwaysAnimate, TVXShowFormats ShowFormats);

  // ---- state ----
  TIOParams& Params() { return *fParams; }
  // The parameters record loads use: the bitmap's own when it has one enabled, else Params().
  TIOParams& ActiveParams();
  TVXBitmap* VXBitmap() const { return fBitmap; }
  bool Aborting() const { return fAborting; }
  // Why the last load or header read failed, in words for the user ("RLE run past the end of the
  // data", "unknown or unsupported file format", "no such file"); empty after a success.
  const std::string& LoadError() const { return fLoadError; }
  void SetAborting(bool v) { fAborting = v; }
  bool AsyncMode() const { return fAsyncMode; }
  void SetAsyncMode(bool v) { fAsyncMode = v; }
  // After a load, resample an image with unequal horizontal and vertical DPI to square pixels
  // (through the filtered resampler when FilteredAdjustDPI).
  bool AutoAdjustDPI() const { return fAutoAdjustDPI; }
  void SetAutoAdjustDPI(bool v) { fAutoAdjustDPI = v; }
  bool FilteredAdjustDPI() const { return fFilteredAdjustDPI; }
  void SetFilteredAdjustDPI(bool v) { fFilteredAdjustDPI = v; }
  // Read JPEG and PNG through the platform codecs.
  bool WicFastLoading() const { return fWicFastLoading; }
  void SetWicFastLoading(bool v) { fWicFastLoading = v; }
  bool NativePixelFormat() const { return fParams->NativePixelFormat(); }
  void SetNativePixelFormat(bool v) { fParams->SetNativePixelFormat(v); }

  TVXProgressEvent OnProgress;
  TVXNotifyEvent OnFinishWork;

  // ---- attachment ----
  IVXIOView* AttachedVantrix() const { return fView; }
  void SetAttachedVantrix(IVXIOView* View);
  // The attached view's bitmap object changed (another layer became current): follow it.
  void ViewBitmapChanged() { if (fView) BindBitmap(fView->IOViewBitmap()); }
  TVXBitmap* AttachedVXBitmap() const { return fOwnsBitmap ? nullptr : fBitmap; }
  void SetAttachedVXBitmap(TVXBitmap* Bitmap);

  // ---- worker threads ----
  // Waits until no worker thread of this component runs (a worker calling it does not wait for
  // itself); AbortAll sets Aborting first so that running loads stop early. Suspended workers are
  // resumed, since they could never end otherwise.
  void WaitThreads(bool AbortAll);
  // Stops every listed worker at its next progress report (or before it starts) and returns once
  // each one has stopped or finished its load; a worker calling it leaves itself running.
  // ResumeThreads lets the stopped workers go on. Workers started in between are not affected.
  void SuspendThreads();
  void ResumeThreads();
  int ThreadsCount() const { return fThreadCount.load(); }
  bool AsyncRunning() const { return ThreadsCount() > 0; }
  bool InWorkerThread() const;

  // ---- pipeline steps (public for the readers of other formats) ----
  void Update();
  void ClearModified(bool Force);
  bool PrepareBitmap(TVXPixelFormatSet Restriction = {});
  void CheckAttachedBitmap();
  void AdjustDPIToSquarePixels();
  virtual void SignalFinish();
  virtual void ReportProgress(TVXObject* Sender, int per);
  void NotifyImageLoaded();

  // IVXParamsOwner
  TVXBitmap* ParamsOwnerBitmap() override { return fBitmap; }

protected:
  void Notification(TVXComponent* AComponent, TOperation Operation) override;

private:
  TProgressRec MakeProgressRec();
  // The pipeline. An entry without a reader ends the load (true when it did). The file part opens
  // the file (raising when it cannot) or, with a bitmap not owned and AsyncMode outside a worker,
  // hands the whole load to a worker and returns true at once. The stream part runs the reader.
  bool RefuseEntryWithoutReader(const TVXFileFormatInfo& E);
  // Ends a load that cannot start: abort flag, reason, the finish event when Finish; false.
  bool Refuse(const std::string& Reason, bool Finish);
  // Runs one load or header read with the reason cleared; an exception leaving it reaches the
  // caller with the abort flag set and its reason kept (unless a step named a closer one).
  bool RunLoad(const std::function<bool()>& Load);
  // Opens a file to read; when that raises, the file system's reason goes to LoadError first.
  std::unique_ptr<TVXFileStream> OpenFile(const std::string& FileName);
  bool LoadFileWithEntry(const std::string& FileName, const TVXFileFormatInfo& E);
  bool LoadFileWithReader(const std::string& FileName, int32_t FileType, TVXReadImageStream Reader);
  bool LoadStreamWithReader(TVXStream& Stream, const std::string& FileName, int32_t FileType,
                            TVXReadImageStream Reader);
  void MoveMaskToAlphaChannel(std::unique_ptr<TVXMask>& Mask);
  bool ParamsRead(TVXStream& Stream, int32_t FileType);
  // The save pipeline: runs the writer of FileType on Bitmap into Stream; false with fSaveError.
  // While the writer runs, Params' FileName is Name (the file written, empty for a stream), so that
  // a writer may take a choice from its extension; afterwards it is as it was.
  bool SaveStreamWith(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& Params, int32_t FileType,
                      const std::string& Name);
  bool SaveFileWith(const std::string& FileName, TVXBitmap& Bitmap, TIOParams& Params, int32_t FileType);
  // Runs Write on a temporary file renamed over FileName when Write succeeds (io/save_file.h), or,
  // when the save cannot start, on a stream in memory so that it fails with its reason and nothing
  // is created; a file error fails the save with its text. Ends the save (SignalFinish).
  bool SaveThroughFile(const std::string& FileName, bool CanStart, const std::function<bool(TVXStream&)>& Write);
  // The format id a file name's extension names for a save; 0 after failing the save with the
  // reason (no name, no extension, an extension of no format).
  int32_t SaveTypeFromName(const std::string& FileName);
  // AppendToFileTIFF (Index < 0) and ReplaceInFileTIFF.
  bool SaveTIFFPage(const std::string& FileName, int32_t Index);
  // The same for a list of images (io/io_images.cpp).
  bool SaveImagesStreamWith(TVXStream& Stream, TVXImageList& Images, int32_t FileType, const std::string& Name);
  void StartThread(std::function<void()> Work);
  bool ShouldGoAsync();
  // Where a worker of this component parks while it is asked to be suspended.
  void SuspensionPoint();
  void BindBitmap(TVXBitmap* Bitmap);

  std::unique_ptr<TIOParams> fParams;
  TVXBitmap* fBitmap = nullptr;
  std::unique_ptr<TVXBitmap> fOwnedBitmap;
  bool fOwnsBitmap = true;
  IVXIOView* fView = nullptr;
  bool fAborting = false;
  std::string fLoadError;
  std::string fSaveError;
  bool fAsyncMode = false;
  bool fAutoAdjustDPI = false, fFilteredAdjustDPI = false, fWicFastLoading = false;

  // One listed worker thread. State: running, parked at a suspension point, or done with its
  // load (only removing itself from the list is left).
  struct TWorker {
    enum : int { Running, Parked, Done };
    std::atomic<bool> SuspendRequested{false};
    std::atomic<int> State{Running};
  };
  std::mutex fThreadLock;  // guards the list; held throughout suspending and resuming
  std::condition_variable fNoThreadsLeft;
  std::vector<std::shared_ptr<TWorker>> fWorkers;
  std::atomic<int> fThreadCount{0};  // the list's length, readable without the lock
  std::mutex fSuspendLock;           // parks and wakes suspended workers
  std::condition_variable fResume;
};

}  // namespace vx
