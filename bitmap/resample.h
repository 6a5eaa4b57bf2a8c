#pragma once
// The general resampler: scales a bitmap (or a rectangle of one) to the size of a destination
// bitmap through a resample filter. Rendering uses it for zoomed views; processing operations use
// it to resize images.
//
// Formats: vx8g -> vx8g and vx16g -> vx16g stay single-channel; rfBilinear and rfBicubic keep
// vx24RGB, vx8g, vx32RGB, vx48RGB and vx16g when source and destination share the format; a vx1g
// source into a vx1g destination with rfProjectBW/rfProjectWB stays 1-bit; everything else is
// taken to vx24RGB (the destination is reallocated as vx24RGB at its size when it is not).
//
// Filters: rfFastLinear (linear when enlarging, a box mean when reducing), the kernel filters
// rfTriangle ... rfLinear (8-bit fixed-point contributor weights, horizontal pass in bands of rows
// on worker threads), rfBilinear and rfBicubic (dedicated interpolators), rfProjectBW/rfProjectWB
// (per-channel minimum / maximum over each destination pixel's source area: black or white wins)
// and rfNone (nearest source pixel, Trunc(i x source / destination)). The platform scaler of the
// rfWIC... filters does not exist here: they fall back to the settings' DefaultResampleFilter, as
// rfBilinear/rfBicubic do for formats they cannot keep.
#include "base/types.h"
#include "bitmap/bitmap.h"
#include "bitmap/progress.h"

namespace vx {

// Resamples the whole of Src into Dst (already allocated at the target size). DstRect (may be
// null: all of Dst) limits the destination pixels computed; it is inclusive (Left..Right,
// Top..Bottom) like the update rectangle of rendering, and clipped to Dst. Progress, when given,
// receives percentages from the fast linear and kernel resamplers.
void VXResample(TVXBitmap& Src, TVXBitmap& Dst, TResampleFilter Filter, const TRect* DstRect = nullptr,
                const TVXProgressSink* Progress = nullptr);

// The same from the area of Src with its top-left at (X, Y) and size W x H (cut to Src).
void VXResampleArea(TVXBitmap& Src, int X, int Y, int W, int H, TVXBitmap& Dst, TResampleFilter Filter,
                    const TRect* DstRect = nullptr, const TVXProgressSink* Progress = nullptr);

// Reduces a vx1g area by area averaging: each destination pixel is the share of white among the
// source pixels it covers, as a grey level (rounded) in all three bytes. Dst becomes vx24RGB.
void VXReduce1Bit(TVXBitmap& Src, int X, int Y, int W, int H, TVXBitmap& Dst, const TRect* DstRect = nullptr);

// Resamples a vx1g area: rfProjectBW / rfProjectWB give a vx1g destination whose pixel is black
// (white) when any source pixel it covers is black (white); other filters resample the area as
// 8-bit grey and give vx24RGB grey.
void VXResample1Bit(TVXBitmap& Src, int X, int Y, int W, int H, TVXBitmap& Dst, TResampleFilter Filter,
                    const TRect* DstRect = nullptr);

// The filter that replaces one the resampler cannot serve (the platform-scaler filters, and
// rfBilinear/rfBicubic between formats they do not keep): the settings' default resample filter,
// or rfFastLinear when that one cannot serve either.
TResampleFilter VXFallbackResampleFilter();

}  // namespace vx
