// The reader contract's two helpers: the abort with a reason and the exception boundary.
#include "io/reader.h"

#include <algorithm>

#include "settings/global_settings.h"

namespace vx {

// A later call still sets the flag but keeps the first reason; with no flag attached only the
// reason is recorded.
bool VXAbort(TProgressRec& Progress, const std::string& Reason) {
  if (Progress.Aborting) *Progress.Aborting = true;
  if (Progress.AbortReason.empty()) Progress.AbortReason = Reason;
  return false;
}

namespace {

int64_t Limit(TProgressRec& Progress) {
  // Any negative limit is resolved once from the settings and stored, so later calls in the same
  // load reuse it; a negative setting becomes a budget of 0.
  if (Progress.MemoryLimit < 0) Progress.MemoryLimit = std::max<int64_t>(VXGlobalSettings().MaxLoadMemory(), 0);
  return Progress.MemoryLimit;
}

// Rounds up to whole megabytes: 1 byte gives "1 MB", 1048577 bytes "2 MB".
std::string Megabytes(int64_t Bytes) { return std::to_string((Bytes + (1 << 20) - 1) >> 20) + " MB"; }

}  // namespace

bool VXClaimMemory(TProgressRec& Progress, int64_t Bytes, const char* What) {
  const int64_t limit = Limit(Progress);
  // Comparing against limit minus used keeps a huge declared size from overflowing the sum.
  if (Bytes < 0 || Bytes > limit - Progress.MemoryUsed)
    return VXAbort(Progress, std::string(What) + " needs " + (Bytes < 0 ? std::string("an impossible amount of memory") : Megabytes(Bytes)) +
                                 ", more than the memory budget of " + Megabytes(limit) + " per image allows");
  Progress.MemoryUsed += Bytes;
  return true;
}

void VXReleaseMemory(TProgressRec& Progress, int64_t Bytes) {
  // A negative release counts as zero.
  Progress.MemoryUsed = std::max<int64_t>(Progress.MemoryUsed - std::max<int64_t>(Bytes, 0), 0);
}

int64_t VXMemoryLeft(TProgressRec& Progress) { return std::max<int64_t>(Limit(Progress) - Progress.MemoryUsed, 0); }

void VXRunReader(TVXReadImageStream Reader, TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams,
                 TProgressRec& Progress, bool Preview) {
  if (!Reader) {
    VXAbort(Progress, "the format cannot be read");
    return;
  }
  VXGuardReader(Progress, [&] { Reader(Stream, Bitmap, IOParams, Progress, Preview); });
}

}  // namespace vx
