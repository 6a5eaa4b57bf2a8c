#pragma once
// The progress step every row-based reader uses: before the rows, per1 = 100 / rows; after each
// row the percentage Trunc(rows done x per1) is reported when it differs from the last one, and
// the abort flag is read so that a cancelled load stops at the next row.
#include "base/math.h"
#include "io/reader.h"

namespace vx {

class TVXRowProgress {
public:
  TVXRowProgress(TProgressRec& Progress, int64_t Rows)
      : fRec(Progress), fPer1(Rows > 0 ? 100.0 / static_cast<double>(Rows) : 0) {
    Progress.per1 = fPer1;
  }
  // Reports Done rows (Always: even when the percentage did not change). False when the load is
  // to stop.
  bool Step(int64_t Done, bool Always = false) {
    if (fRec.fOnProgress) {
      const int per = static_cast<int>(Trunc(static_cast<double>(Done) * fPer1));
      if (Always || per != fLast) {
        fLast = per;
        fRec.fOnProgress(fRec.Sender, per);
      }
    }
    return !VXAborted(fRec);
  }

private:
  TProgressRec& fRec;
  double fPer1;
  int fLast = -1;
};

}  // namespace vx
