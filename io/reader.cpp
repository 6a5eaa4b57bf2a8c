// The reader contract's two helpers: the abort with a reason and the exception boundary.
#include "io/reader.h"


namespace vx {

bool VXAbort(TProgressRec& Progress, const std::string& Reason) {
  if (Progress.Aborting) *Progress.Aborting = true;
  if (Progress.AbortReason.empty()) Progress.AbortReason = Reason;
  return false;
}

void VXRunReader(TVXReadImageStream Reader, TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams,
                 TProgressRec& Progress, bool Preview) {
  if (!Reader) {
    VXAbort(Progress, "the format cannot be read");
    return;
  }
  VXGuardReader(Progress, [&] { Reader(Stream, Bitmap, IOParams, Progress, Preview); });
}

}  // namespace vx
