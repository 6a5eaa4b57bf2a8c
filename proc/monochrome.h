#pragma once
// Black-and-white conversions of vx24RGB images into vx1g images (white = set bit): ordered
// dither, global threshold (fixed, grey of the mean colour, maximum entropy), Floyd-Steinberg
// error diffusion and local threshold. Each reads Src and writes Dst, a vx1g bitmap of Src's size
// allocated by the caller; a Src that is not vx24RGB, or a Dst of another shape, is left alone.
#include <cstdint>

#include "bitmap/bitmap.h"
#include "bitmap/progress.h"
#include "proc/tone_rows.h"

namespace vx {

// The statistic of the local threshold.
enum TVXThreshMode : uint8_t { vxtMean = 0, vxtMedian = 1, vxtMeanMinMax = 2 };

// Bit set when M[(x mod 8) x 8 + (y mod 8)] < e, e = 64 for a pixel whose components are all at
// least 251, else its grey div 4. Progress Trunc((r + 1) x (100 / (H + 0.5))).
void VXBWOrdered(TVXBitmap& Src, TVXBitmap& Dst, const TVXGreyWeights& W, const TVXProgressSink& Progress = {});

// Bit set when the grey reaches Threshold. Progress as the ordered dither.
void VXBWThreshold(TVXBitmap& Src, TVXBitmap& Dst, int Threshold, const TVXGreyWeights& W,
                   const TVXProgressSink& Progress = {});
// The grey of the mean colour (per row each component's sum div the width, the row means summed
// div the height).
int VXMeanColorThreshold(TVXBitmap& Src, const TVXGreyWeights& W);
// The maximum-entropy threshold of the grey histogram (the first of equal maxima); -2 when no
// level splits the image (a single grey level), which makes every pixel white.
int VXMaxEntropyThreshold(TVXBitmap& Src, const TVXGreyWeights& W);

// Serpentine error diffusion in double precision: 7/16 ahead, 3/16, 5/16 and 1/16 to the next
// row; white where Floor(v + 0.5) >= 128. Progress Trunc(r x (100 / H)), r from 0.
void VXBWFloydSteinberg(TVXBitmap& Src, TVXBitmap& Dst, const TVXGreyWeights& W,
                        const TVXProgressSink& Progress = {});

// Bit set when the grey reaches statistic - Offset over the window of rows y - h + 1 .. y + h and
// columns x - h + 1 .. x + h inside the image, h = WinSize div 2 (a WinSize below 2: the pixel
// alone). Mean: sum div count; median: the value at position count div 2 of the sorted window;
// mean of min and max: (min + max) div 2. The cost per pixel does not grow with the window's
// area (running column sums, column histograms of coarse and fine bins, sliding minimum and
// maximum). Progress Trunc(r / H x 100), r from 0, only when it changes.
void VXBWLocalThreshold(TVXBitmap& Src, TVXBitmap& Dst, int WinSize, TVXThreshMode Mode, int Offset,
                        const TVXGreyWeights& W, const TVXProgressSink& Progress = {});

}  // namespace vx
