#pragma once
// Compositing of a source with an alpha channel into a destination that may have one (the pixel
// rule of TVXBitmap::MergeWithAlpha), exposed per row for callers that hold their source in
// pieces of their own (the brush's stroke overlay).
//
// For a source pixel s with alpha sa and a destination pixel d with alpha da (255 where the
// destination has no alpha channel): G = min(sa, Transparency) / 255 (times Opacity),
// H = (1 - G) x da / 255, I = G + H, c = the render operation applied to s and d; each channel
// becomes Round((c x G + d x H) / I) when I is not 0, else c, and the alpha Round(I x 255). The
// arithmetic is exact (integers), so Round's ties go to even as everywhere else.
#include <cstdint>

#include "bitmap/pixel_formats.h"
#include "settings/settings_types.h"

namespace vx {

// Destination formats MergeRowWithAlpha writes directly.
constexpr bool VXMergeRowFormat(TVXPixelFormat pf) { return pf == vx24RGB || pf == vx32RGB || pf == vx8g; }

// The weight of the source, 0..255: min(sa, Transparency) scaled by Opacity.
int VXMergeWeight(int SourceAlpha, int Transparency, double Opacity);

// One pixel: d (and *da when da is not null) take the composite of s with weight g (0..255).
void VXMergePixelWithAlpha(TRGB s, int g, TRGB& d, uint8_t* da, TVXRenderOperation Op, int DestRow);

// Count pixels: Src colours with SrcAlpha (null: 255) into Dst, a row segment in DstFormat (one
// of VXMergeRowFormat), with its alpha bytes DstAlpha (null: the destination has no alpha channel,
// which then stays opaque). A grey destination takes the grey of the combined colour.
void VXMergeRowWithAlpha(const TRGB* Src, const uint8_t* SrcAlpha, uint8_t* Dst, TVXPixelFormat DstFormat,
                         uint8_t* DstAlpha, int Count, int Transparency, TVXRenderOperation Op, int DestRow,
                         double Opacity = 1.0);

}  // namespace vx
