#pragma once
// Running a per-row kernel over an image, in bands of rows on several threads when the thread
// budget allows it, with progress reported from the caller's thread in row order.
#include <functional>
#include <initializer_list>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/progress.h"

namespace vx {

// Reports Trunc(y * (100 / H)) after row y, with 100 / H computed once.
class TVXRowProgress {
public:
  TVXRowProgress(const TVXProgressSink& Sink, int Height);
  void Row(int y) const;

private:
  const TVXProgressSink& fSink;
  double fStep;
};

// Threads an operation over these bitmaps may use: the settings' budget for a Width x Height
// image, and 1 unless every bitmap keeps its row addresses valid across ScanLine calls (memory
// and platform-bitmap storage do, temporary-file and virtual storage do not).
int VXRowThreads(int Width, int Height, std::initializer_list<TVXBitmap*> Bitmaps);

// Calls Kernel(y) for every row 0..Height-1. With Threads > 1 the rows are split into bands;
// the caller's thread runs the first band and reports each of its rows as it goes, the others
// are reported in order once their bands are done. Kernel must touch only its own row.
void VXRunRows(int Height, int Threads, const std::function<void(int)>& Kernel, const TVXRowProgress& Progress);

// Calls Kernel(y) for every row 0..Height-1 on up to Threads threads, the caller's included, with
// no progress: the rows are handed out in chunks to whichever thread asks next, so a thread that
// starts late or is held up by other work on the machine takes fewer rows instead of holding up
// the end. Kernel must touch only its own row. An exception from Kernel on any thread stops the
// handing out and is raised again on the caller's thread once every thread has ended.
void VXShareRows(int Height, int Threads, const std::function<void(int)>& Kernel);

// Row addresses of a bitmap for a row kernel: collected up front in the caller's thread when the
// kernel runs on several threads, fetched through ScanLine as it goes otherwise.
class TVXRowAccess {
public:
  TVXRowAccess(TVXBitmap& Bitmap, bool Collect);
  uint8_t* operator()(int y) const {
    return fRows.empty() ? static_cast<uint8_t*>(fBitmap.ScanLine(y)) : fRows[static_cast<size_t>(y)];
  }

private:
  TVXBitmap& fBitmap;
  std::vector<uint8_t*> fRows;
};

}  // namespace vx
