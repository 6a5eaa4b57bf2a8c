#pragma once
// The automatic histogram equalisation of a vx24RGB image: a grey-level histogram spread evenly
// over the 256 output levels gives each grey level a span of output levels (Lo..Hi); a pixel
// whose 3 x 3 neighbourhood mean falls inside its span takes that mean, otherwise the span's
// end mapped per channel.
#include <array>
#include <cstdint>

#include "bitmap/bitmap.h"
#include "bitmap/progress.h"
#include "proc/region_rows.h"
#include "proc/tone_rows.h"

namespace vx {

// The spans of the grey levels for Count pixels with histogram Hist: running sum s and output
// level i from 0; for each level v, Lo[v] = clamp(i); s += Hist[v]; while s > Count / 256 the
// level advances; Hi[v] = clamp(i).
struct TVXEqualizeSpans {
  std::array<uint8_t, 256> Lo, Hi;
};
TVXEqualizeSpans VXEqualizeSpans(const std::array<int64_t, 256>& Hist, double Count);

// Equalises the Region of a vx24RGB Bitmap in place (anything else is left alone). The histogram
// covers the whole bitmap; neighbourhoods (rows and columns limited to the image) are read from
// the unchanged image: three source rows are held as copies, so file-backed bitmaps work too.
void VXHistAutoEqualize(TVXBitmap& Bitmap, const TVXRegion& Region, const TVXGreyWeights& Weights,
                        const TVXProgressSink& Progress = {});

}  // namespace vx
