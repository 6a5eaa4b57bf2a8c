#pragma once
// What every reader owes its caller, checked by the fuzzers that call a reader directly: nothing
// thrown out of it, a failure always with a reason, and a header-only read that leaves the bitmap
// alone. A TVXFuzzRead holds one read of an input in memory: set Params before Run, look at
// Bitmap, Params and Progress (the alpha mask a reader hands back) after it.
#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

struct TVXFuzzRead {
  TVXFuzzRead(const uint8_t* Data, size_t Size) : Stream(Data, Size) { Progress.Aborting = &Aborting; }
  TVXFuzzRead(const TVXFuzzRead&) = delete;  // Progress points at this read's own flag
  TVXFuzzRead& operator=(const TVXFuzzRead&) = delete;

  // Runs Reader: null when the contract held and the read succeeded or failed cleanly (Failed
  // tells which), else what broke.
  const char* Run(TVXReadImageStream Reader, bool Preview) {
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
  // Whether the bitmap has the size the parameters report.
  bool SizeMatches() { return Bitmap.Width() == Params.Width() && Bitmap.Height() == Params.Height(); }

  TVXMemoryStream Stream;
  TVXBitmap Bitmap;
  TIOParams Params;
  bool Aborting = false;
  TProgressRec Progress;
  bool Failed = false;
};

}  // namespace vx
