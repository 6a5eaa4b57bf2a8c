#pragma once
// What rendering does to a pixel on its way from a source bitmap to a 24-bit destination: the
// display adjustments the source carries (channel offsets, contrast, black and white points) and
// the render operation that combines the adjusted source pixel with the destination pixel.
#include <cstdint>

#include "bitmap/pixel_formats.h"
#include "settings/settings_types.h"

namespace vx {

class TVXBitmap;

// The result of RenderOperation for source pixel s over destination pixel d. Row is the
// destination row (the two stereo row operations look at its parity).
TRGB VXRenderOp(TVXRenderOperation Op, TRGB s, TRGB d, int Row);

// Whether the result depends on the destination row number (so equal source rows over an equal
// background do not give equal destination rows).
constexpr bool VXRenderOpUsesRow(TVXRenderOperation Op) { return Op == vxlStereoEven || Op == vxlStereoOdd; }

// Contrast factor in 16.16 fixed point: Trunc((1 - sqrt(-c)/10) * 65536) for c < 0,
// Trunc((c/10 + 1) * 65536) otherwise.
int64_t VXContrastFactor(int Contrast);

// A 16-bit grey value stretched from [Trunc(Black), Trunc(White)] to 0..255 (as drawing and the
// conversion to 24 bits do for vx16g images, whose black and white points are 16-bit levels).
struct TVXGrey16Stretch {
  bool On = false;
  int64_t Lo = 0, Hi = 0;
  double Range = 0;
  uint8_t operator()(uint16_t v) const;
};

// The display adjustments of a source bitmap, as one table per channel: offsets added (when
// enabled), contrast, then the black/white stretch. For a vx16g source the stretch is applied to
// the 16-bit value instead (Grey16) and the tables hold only offsets and contrast.
struct TVXDisplayAdjust {
  bool Active = false;  // the tables change some value
  TVXGrey16Stretch Grey16;
  uint8_t R[256], G[256], B[256];

  // Reads the adjustment fields of Src.
  void Setup(TVXBitmap& Src);
  TRGB operator()(TRGB c) const { return TRGB{B[c.b], G[c.g], R[c.r]}; }
};

// One adjusted channel value: (v + offset - 128) * F div 65536 + 128 clamped, then, when the two
// points differ, clamped to [Trunc(Black), Trunc(White)] and stretched to 0..255.
uint8_t VXAdjustValue(int v, int Offset, int64_t Factor, bool Stretch, double Black, double White);

}  // namespace vx
