// TVantrixProc: channel operations. The splits read the bound image (brought to vx24RGB by the
// gate) into the caller's bitmaps or a new one; the merge replaces the bound image, with an undo
// snapshot first when AutoUndo is on.
#include "base/exception.h"
#include "proc/channel_split.h"
#include "proc/vantrix_proc.h"
#include "settings/words.h"

namespace vx {

namespace {

const TVXPixelFormatSet k24RGB{vx24RGB};

// The merge's own checks, made before the work starts so that bad input costs no rollback and
// leaves the bound image untouched (the routine makes them again).
void CheckChannelImages(TVXBitmap& R, TVXBitmap& G, TVXBitmap& B) {
  if (R.PixelFormat() != vx24RGB || G.PixelFormat() != vx24RGB || B.PixelFormat() != vx24RGB)
    throw EVXException("Bitmaps are not 24bit");
  if (R.Width() != G.Width() || G.Width() != B.Width() || R.Height() != G.Height() || G.Height() != B.Height())
    throw EVXException("Bitmaps are not same size");
}

}  // namespace

void TVantrixProc::GetRGBChannelAll(TVXBitmap& BitmapR, TVXBitmap& BitmapG, TVXBitmap& BitmapB) {
  if (!PrepareOperation(k24RGB, true)) return;
  SplitChannelsRGB(*fVXBitmap, BitmapR, BitmapG, BitmapB, ProgressSink());
  FinishOperation();
}

std::unique_ptr<TVXBitmap> TVantrixProc::GetRGBChannel(TVXChannel ch) {
  if (!PrepareOperation(k24RGB, true)) return nullptr;
  int index;
  switch (ch) {
    case vxcRed: index = 2; break;
    case vxcGreen: index = 1; break;
    case vxcBlue: index = 0; break;
    default:
      FinishOperation();
      return nullptr;
  }
  auto result = ExtractChannelRGB(*fVXBitmap, index, ProgressSink());
  FinishOperation();
  return result;
}

std::unique_ptr<TVXBitmap> TVantrixProc::GetRGBChannelByIndex(int ByteIndex) {
  if (!PrepareOperation(k24RGB, true)) return nullptr;
  auto result = ExtractChannelRGB(*fVXBitmap, ByteIndex, ProgressSink());
  FinishOperation();
  return result;
}

void TVantrixProc::GetHSVChannelAll(TVXBitmap& BitmapH, TVXBitmap& BitmapS, TVXBitmap& BitmapV) {
  if (!PrepareOperation(k24RGB, true)) return;
  SplitChannelsHSV(*fVXBitmap, BitmapH, BitmapS, BitmapV, ProgressSink());
  FinishOperation();
}

std::unique_ptr<TVXBitmap> TVantrixProc::GetHSVChannel(int ch) {
  if (!PrepareOperation(k24RGB, true)) return nullptr;
  auto result = ExtractChannelHSV(*fVXBitmap, ch, ProgressSink());
  FinishOperation();
  return result;
}

void TVantrixProc::SetFromRGBChannels(TVXBitmap& BitmapR, TVXBitmap& BitmapG, TVXBitmap& BitmapB) {
  if (!PrepareOperation(TVXPixelFormatSet{}, true)) return;
  TVXBitmap* snapshot = fAutoUndo ? SaveUndoImage(VXWord(VXWordAdjustRGB), true, VXOpSetFromRGBChannels) : nullptr;
  CheckChannelImages(BitmapR, BitmapG, BitmapB);
  RunEdit(snapshot, [&] { MergeChannelsRGB(*fVXBitmap, BitmapR, BitmapG, BitmapB, ProgressSink()); });
  Update();
  FinishOperation();
}

}  // namespace vx
