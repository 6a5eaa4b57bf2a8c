#pragma once
// The region loop shared by the operations that honour a selection.
//
// How an operation uses it (see proc/proc_tone.cpp for examples):
//
//   void TVantrixProc::Negative() {
//     RunInSelection(TVXPixelFormatSet{}, VXWord(246), VXOpNegative, [&](TVXBitmap& b, const TVXRegion& r) {
//       VXRunRegionRows(b, r, [&](uint8_t* row, int y, int x1, int x2) { ...edit columns x1..x2-1... },
//                       ProgressSink());
//     });
//   }
//
// RunInSelection (vantrix_proc.h) is the frame: undo entry, gate, the region (a copy of the
// mask's bounding box when a view's mask selects), the copy back through the mask for every
// pixel format (TVXMask::CopyVXBitmap), Update and FinishOperation; a worker that raises leaves
// the bound image as it was. RunOnWholeImage is the frame of operations that ignore a selection.
// A colour given as TColor becomes a format's pixel bytes through VXEncodeFillColor
// (bitmap/fill_value.h).
#include <cstdint>
#include <functional>

#include "bitmap/bitmap.h"
#include "bitmap/progress.h"

namespace vx {

// A rectangle of a bitmap, Right and Bottom exclusive.
struct TVXRegion {
  int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  int Width() const { return X2 - X1; }
  int Height() const { return Y2 - Y1; }
  bool IsEmpty() const { return X2 <= X1 || Y2 <= Y1; }
};

// The region cut to the bitmap.
TVXRegion VXClipRegion(TVXBitmap& Bitmap, const TVXRegion& Region);

// Progress of the selection operations: after row r of rows Y1..L (L the last row),
// Trunc((r - Y1 + 1) x (100 / (L - Y1 + 0.5))), the factor computed once; reports are clamped to
// 100 (a one-row region would give 200).
class TVXRegionProgress {
public:
  TVXRegionProgress(const TVXProgressSink& Sink, int Y1, int LastRow);
  void Row(int r) const;

private:
  const TVXProgressSink& fSink;
  int fY1;
  double fFactor;
};

// Row kernel: edits columns X1..X2-1 of the row at Row (image row y); touches nothing else.
using TVXRegionRowKernel = std::function<void(uint8_t* Row, int y, int X1, int X2)>;

// Calls Kernel for the rows of the region cut to the bitmap, top row first, each row fetched
// through ScanLine (so every storage works) and reported through TVXRegionProgress.
void VXRunRegionRows(TVXBitmap& Bitmap, const TVXRegion& Region, const TVXRegionRowKernel& Kernel,
                     const TVXProgressSink& Progress = {});

}  // namespace vx
