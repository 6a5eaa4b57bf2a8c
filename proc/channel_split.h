#pragma once
// Splitting a 24-bit colour image into one grey image per component, and merging three such
// images back. Channel images are vx24RGB with the component's value in all three bytes, so
// any 24-bit consumer can show them. Progress is reported after each row as
// Trunc(y * (100 / H)), H being the height of the image read.
#include <memory>

#include "bitmap/bitmap.h"
#include "bitmap/progress.h"

namespace vx {

// Fills R, G and B with the red, green and blue components of Source. A Source that is not
// vx24RGB leaves the targets untouched.
void SplitChannelsRGB(TVXBitmap& Source, TVXBitmap& R, TVXBitmap& G, TVXBitmap& B,
                      const TVXProgressSink& Progress = {});

// One component (byte index 0 blue, 1 green, 2 red; above 2 reads as 2, below 0 as 0) as a new
// grey image, or null when Source is not vx24RGB.
std::unique_ptr<TVXBitmap> ExtractChannelRGB(TVXBitmap& Source, int Index, const TVXProgressSink& Progress = {});

// Replaces Target with the colour image made of the three channel images. Raises EVXException
// "Bitmaps are not 24bit" or "Bitmaps are not same size" before touching Target.
void MergeChannelsRGB(TVXBitmap& Target, TVXBitmap& R, TVXBitmap& G, TVXBitmap& B,
                      const TVXProgressSink& Progress = {});

// Hue, saturation and value images (each scaled to 0..255).
void SplitChannelsHSV(TVXBitmap& Source, TVXBitmap& H, TVXBitmap& S, TVXBitmap& V,
                      const TVXProgressSink& Progress = {});
// Channel 0 hue, 1 saturation, 2 value, anything else hue; null when Source is not vx24RGB.
std::unique_ptr<TVXBitmap> ExtractChannelHSV(TVXBitmap& Source, int Channel, const TVXProgressSink& Progress = {});

}  // namespace vx
