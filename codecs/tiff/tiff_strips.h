#pragma once
// The strip and tile loops of the TIFF reader: they read the bytes of each strip or tile (never
// more than the stream holds), run the row fetch of the image's compression over them and hand
// each normalised row to the row converter. Rows past the end of the data a strip holds are
// zero; rows of strips or tiles the file lacks stay black. Progress is reported per row.
// Strips and tiles are decoded side by side on the thread budget's threads (the block loop
// below), each thread with row buffers, strip bytes (of every plane, for planar data) and a
// converter of its own; the program's own LZW decoder or colour conversion, subsampled YCbCr
// blocks of a part of a block row, and packed bilevel tiles not on whole bytes stay on the
// caller's thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "codecs/common/row_progress.h"
#include "codecs/tiff/tiff_context.h"
#include "codecs/tiff/tiff_convert.h"
#include "codecs/tiff/tiff_fetch.h"

namespace vx {

struct TTIFFDecodeJob {
  TTIFFReaderContext& Ctx;
  TVXBitmap& Bitmap;
  TVXStream& Stream;
  TProgressRec& Progress;
  TTIFFRowConverter& Converter;
  const TTIFFDecompressor& Decompressor;
  int GetTile;  // -1: every tile
};

// Reads up to Count bytes at the stream base + Offset (Count 0: the rest of the stream), never
// more than the stream holds past that point, into the start of Buffer (which only grows).
// Returns the bytes read. Lock, when given, is held while the stream is read.
int64_t VXTIFFReadBlock(TTIFFDecodeJob& Job, uint64_t Offset, uint64_t Count, std::vector<uint8_t>& Buffer,
                        std::mutex* Lock = nullptr);

// Strips and tiles side by side. Each strip or tile (a block) decodes from its own bytes into its
// own pixels, so the loop hands the blocks out in file order to one or more threads, each with
// buffers of its own; they read the stream one at a time (StreamLock). Only the caller's thread
// (thread 0) reports progress, counting what all threads have done so that the figure never goes
// back, and reads the abort flag; it then tells the others to stop. A block that cannot be
// decoded fails the load with its reason, and of several the first in file order: once one
// failed, no later block is started, and those before it still run. A block that raises an
// exception fails so too; the exception then passes to the caller of Run.
class TTIFFBlockLoop {
public:
  // Decode(Thread, K) decodes block K on thread Thread (0 .. Threads - 1) and answers false
  // when it failed (after Fail) or was told to stop (by Step).
  using TDecode = std::function<bool(int Thread, size_t K)>;

  // Blocks blocks; progress goes from 0 to Units (rows, or blocks).
  TTIFFBlockLoop(TProgressRec& Progress, size_t Blocks, int64_t Units)
      : fProgress(Progress), fBlocks(Blocks), fUnits(Units) {}
  // Runs the blocks on Threads threads (1: all on the caller's thread). False after VXAbort with
  // the reason of the first failed block, or when the load was cancelled.
  bool Run(int Threads, const TDecode& Decode);
  // Counts Units more done by thread Thread on block Block; false when Block is to stop.
  bool Step(int Thread, size_t Block, int64_t Units);
  // Records that block Block cannot be decoded, for Reason; false.
  bool Fail(size_t Block, std::string Reason);
  // Whether block K is still to be decoded: not cancelled, and no block before it failed.
  bool Wanted(size_t K) const { return !fStop && K < fFailedAt; }
  // The first block in file order that failed; SIZE_MAX when none did.
  size_t FailedAt() const { return fFailedAt; }

  std::mutex StreamLock;

private:
  static constexpr size_t kNone = SIZE_MAX;
  void Work(int Thread, const TDecode& Decode);
  void Failed(size_t Block, std::string Reason, std::exception_ptr Error);
  void Finish(int Thread);
  void Report();

  TProgressRec& fProgress;
  size_t fBlocks;
  int64_t fUnits;
  TVXRowProgress* fCallerProgress = nullptr;
  std::atomic<size_t> fNext{0};
  std::atomic<int64_t> fDone{0};
  std::atomic<bool> fStop{false};
  std::atomic<size_t> fFailedAt{kNone};
  std::mutex fMutex;
  std::condition_variable fChanged;
  int fRunning = 0;
  std::string fReason;
  std::exception_ptr fError;  // what a failed block raised, if it raised
};

// How many threads may decode the Blocks blocks of the job: the thread budget for the image's
// size, or one where the bitmap's rows may move or the colour conversion is the program's own.
int VXTIFFBlockThreads(TTIFFDecodeJob& Job, size_t Blocks);

// Each answers false after VXAbort (or when the load was cancelled).
bool VXTIFFDecodeStrips(TTIFFDecodeJob& Job);
bool VXTIFFDecodePlanarStrips(TTIFFDecodeJob& Job);
bool VXTIFFDecodeTiles(TTIFFDecodeJob& Job);

}  // namespace vx
