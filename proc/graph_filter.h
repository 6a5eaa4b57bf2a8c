#pragma once
// The 3 x 3 integer filter with a divisor, and its nine presets.
#include <array>
#include <cstdint>
#include <string>

#include "bitmap/bitmap.h"
#include "proc/region_rows.h"

namespace vx {

// Nine weights in row order (top row first, each row left to right), then the divisor (0 acts
// as 1).
struct TGraphFilter {
  std::array<int32_t, 9> Weights{};
  uint32_t Divisor = 0;
};

struct TVXNamedFilter {
  const char* Name;
  TGraphFilter Filter;
};

constexpr int VXFilterPresetCount = 9;
// The presets by number: 0 "None", 1 "Blur", 2 "Edges", 3 "Emboss", 4..6 "High Pass 1..3",
// 7 and 8 "Low Pass 1..2".
const std::array<TVXNamedFilter, VXFilterPresetCount>& VXFilterPresets();

// Filters the region of Bitmap (vx24RGB; other formats are left alone), reading each pixel's
// neighbours (rows and columns clamped to the image) from the unchanged image: each channel
// becomes clamp(|sum of weight x sample| div Divisor) with 64-bit sums. Progress after each row
// by the selection rule, only when it changes.
void VXApplyGraphFilter(TVXBitmap& Bitmap, const TVXRegion& Region, const TGraphFilter& Filter,
                        const TVXProgressSink& Progress = {});

}  // namespace vx
