#pragma once
// Decoding a set of channels (the merged image, or one layer) into a bitmap, and turning the
// decoded bitmap into vx24RGB where the caller does not want the native format.
#include <vector>

#include "bitmap/bitmap.h"
#include "codecs/common/memory_claim.h"
#include "codecs/psd/psd_channels.h"
#include "codecs/psd/psd_context.h"

namespace vx::psddetail {

struct TPsdChannel {
  int Id = 0;  // merged: the channel's index; layer: its id (-1 transparency)
  TPsdChannelRows Rows;
  int64_t Bytes = 0;     // the channel's bytes present in the stream
  TVXMemoryClaim Claim;  // the rows it holds inflated
};

// Counts channel rows for the progress record across every image of the read.
struct TPsdProgress {
  TPsdProgress(TProgressRec& R, int64_t Total) : Rows(R, Total) {}
  TVXRowProgress Rows;
  int64_t Done = 0;
};

// Decodes Channels into Bitmap, allocated Width x Height in the format of the header's depth and
// mode (vx8g and the channel's first sample when AsGray8: a layer mask). False when the load
// stops (abort) or the format has no decoding; the size has been checked by the caller.
bool PsdDecodeImage(TPsdContext& C, int Width, int Height, std::vector<TPsdChannel>& Channels, TVXBitmap& Bitmap,
                    bool AsGray8, TPsdProgress& Progress);

// Takes the channel of Length bytes at the stream's position (fewer when the stream ends first)
// as the rows of a Width x Height image: its compression and row counts are read now, its rows
// when decoded (a zlib-coded channel is inflated now). A channel whose data could not fill its
// rows even at its coding's largest expansion (raw rows are held to PackBits' bound, so that a
// channel cut short keeps its rows) is left out before anything is allocated for it; its plane
// stays as the bitmap was made. Advances the stream by Length; false when that fails or the
// memory budget refuses the inflated rows.
bool PsdReadChannel(TPsdContext& C, int Id, int64_t Length, int64_t Width, int64_t Height,
                    std::vector<TPsdChannel>& Out);

// vx24RGB, through the input ICC profile when the file had one and colour management is on;
// 1-bit bitmaps stay as they are.
void PsdTo24Bit(TPsdContext& C, TVXBitmap& Bitmap);

}  // namespace vx::psddetail
