#pragma once
// Splitting a 24-bit colour image into one grey image per component, and merging three such
// images back. Channel images are vx24RGB with the component's value in all three bytes, so
// any 24-bit consumer can show them. Progress is reported after each row as
// Trunc(y * (100 / H)), H being the height of the image read.
//
// Channels are TVXChannel (proc/channel.h). Every routine refuses what it cannot use before it
// touches anything: the splits and extractions tell by their result (false, null) and leave the
// targets as they were; the merge, whose refusal reaches the user, raises EVXException with
// the message of CheckChannelImages.
#include <memory>

#include "bitmap/bitmap.h"
#include "bitmap/progress.h"
#include "proc/channel.h"

namespace vx {

// Fills R, G and B with the red, green and blue components of Source. False, with the targets
// untouched, when Source is not vx24RGB.
bool SplitChannelsRGB(TVXBitmap& Source, TVXBitmap& R, TVXBitmap& G, TVXBitmap& B,
                      const TVXProgressSink& Progress = {});

// One channel as a new grey image; null when Source is not vx24RGB or Channel is none of the
// three.
std::unique_ptr<TVXBitmap> ExtractChannel(TVXBitmap& Source, TVXChannel Channel, const TVXProgressSink& Progress = {});
// The same by the byte position in a vx24RGB pixel (0 blue, 1 green, 2 red; above 2 reads as 2,
// below 0 as 0): the reverse order of TVXChannel, hence a name of its own.
std::unique_ptr<TVXBitmap> ExtractChannelRGB(TVXBitmap& Source, int ByteIndex, const TVXProgressSink& Progress = {});

// Raises EVXException "Bitmaps are not 24bit" when R, G or B is not vx24RGB, else "Bitmaps are
// not same size" when their sizes differ: the merge's refusal, which callers may check first.
void CheckChannelImages(TVXBitmap& R, TVXBitmap& G, TVXBitmap& B);
// Replaces Target with the colour image made of the three channel images, after
// CheckChannelImages (which raises before Target is touched).
void MergeChannelsRGB(TVXBitmap& Target, TVXBitmap& R, TVXBitmap& G, TVXBitmap& B,
                      const TVXProgressSink& Progress = {});

// Hue, saturation and value images (each scaled to 0..255). False, with the targets untouched,
// when Source is not vx24RGB.
bool SplitChannelsHSV(TVXBitmap& Source, TVXBitmap& H, TVXBitmap& S, TVXBitmap& V,
                      const TVXProgressSink& Progress = {});
// Channel 0 hue, 1 saturation, 2 value, anything else hue; null when Source is not vx24RGB.
std::unique_ptr<TVXBitmap> ExtractChannelHSV(TVXBitmap& Source, int Channel, const TVXProgressSink& Progress = {});

}  // namespace vx
