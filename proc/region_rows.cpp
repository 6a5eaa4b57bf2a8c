/*
 * Cuts a region to the bitmap and walks its rows one by one, handing each row's storage and column
 * span to the caller's kernel and reporting a percentage after every row.
 */
#include "proc/region_rows.h"

#include <algorithm>

#include "base/math.h"

namespace vx {

TVXRegion VXClipRegion(TVXBitmap& Bitmap, const TVXRegion& Region) {
  TVXRegion r;
  r.X1 = std::max(Region.X1, 0);
  r.Y1 = std::max(Region.Y1, 0);
  r.X2 = std::min(Region.X2, Bitmap.Width());
  r.Y2 = std::min(Region.Y2, Bitmap.Height());
  return r;
}

// LastRow is the region's last row (Y2 - 1), so the per-row factor is computed once for the whole
// run.
TVXRegionProgress::TVXRegionProgress(const TVXProgressSink& Sink, int Y1, int LastRow)
    : fSink(Sink), fY1(Y1), fFactor(100.0 / (LastRow - Y1 + 0.5)) {}

void TVXRegionProgress::Row(int r) const {
  if (!fSink) return;
  const int64_t per = Trunc((r - fY1 + 1) * fFactor);
  // Rows 0..9 give a factor of 100 / 9.5 = 10.53, so row 9 would report Trunc(105.3) = 105; the
  // clamp holds it to 100.
  fSink.OnProgress(fSink.Sender, static_cast<int>(std::clamp<int64_t>(per, 0, 100)));
}

void VXRunRegionRows(TVXBitmap& Bitmap, const TVXRegion& Region, const TVXRegionRowKernel& Kernel,
                     const TVXProgressSink& Progress) {
  const TVXRegion r = VXClipRegion(Bitmap, Region);
  if (r.IsEmpty()) return;
  const TVXRegionProgress progress(Progress, r.Y1, r.Y2 - 1);
  for (int y = r.Y1; y < r.Y2; ++y) {
    // A row without storage is skipped, yet its progress is still reported, so the count stays in
    // step.
    if (auto* row = static_cast<uint8_t*>(Bitmap.ScanLine(y))) Kernel(row, y, r.X1, r.X2);
    progress.Row(y);
  }
}

}  // namespace vx
