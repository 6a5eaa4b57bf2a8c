// TVantrixProc: channel operations. The splits read the bound image (brought to vx24RGB by the
// gate) into the caller's bitmaps or a new one; the merge replaces the bound image, with an undo
// snapshot first when AutoUndo is on.
#include "proc/channel_split.h"
#include "proc/vantrix_proc.h"
#include "settings/words.h"

namespace vx {

namespace {

const TVXPixelFormatSet k24RGB{vx24RGB};

}  // namespace

void TVantrixProc::GetRGBChannelAll(TVXBitmap& BitmapR, TVXBitmap& BitmapG, TVXBitmap& BitmapB) {
  if (!PrepareOperation(k24RGB, true)) return;
  SplitChannelsRGB(*fVXBitmap, BitmapR, BitmapG, BitmapB, ProgressSink());
  FinishOperation();
}

std::unique_ptr<TVXBitmap> TVantrixProc::GetRGBChannel(TVXChannel ch) {
  if (!PrepareOperation(k24RGB, true)) return nullptr;
  auto result = ExtractChannel(*fVXBitmap, ch, ProgressSink());  // null for a value outside TVXChannel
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
  // Checked before the work starts, so that bad input costs no rollback and leaves the bound
  // image untouched (the routine checks again).
  CheckChannelImages(BitmapR, BitmapG, BitmapB);
  RunEdit(snapshot, [&] { MergeChannelsRGB(*fVXBitmap, BitmapR, BitmapG, BitmapB, ProgressSink()); });
  Update();
  FinishOperation();
}

}  // namespace vx
