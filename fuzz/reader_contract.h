#pragma once
// What every reader owes its caller, checked by the fuzzers that call a reader directly: nothing
// thrown out of it, a failure always with a reason, and a header-only read that leaves the bitmap
// alone. VXFuzzReaderContract runs the reader (Progress.Aborting must point at the caller's flag)
// and returns null when those held and the read succeeded or failed cleanly, else what broke;
// Failed tells which of the two it was.
#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

inline const char* VXFuzzReaderContract(TVXReadImageStream Reader, TVXStream& Stream, TVXBitmap& Bitmap,
                                        TIOParams& Params, TProgressRec& Progress, bool Preview, bool& Failed) {
  try {
    Reader(Stream, Bitmap, Params, Progress, Preview);
  } catch (...) {
    return "an exception left the reader";
  }
  Failed = VXAborted(Progress);
  if (Failed && Progress.AbortReason.empty()) return "failure without a reason";
  if (Preview && !Bitmap.IsEmpty()) return "header-only read touched the bitmap";
  return nullptr;
}

}  // namespace vx
