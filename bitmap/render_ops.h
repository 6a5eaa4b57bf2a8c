#pragma once
// The per-pixel combination of a source colour with the destination colour under it, one rule per
// TVXRenderOperation (blend modes of layers, brushes and rendering). The result replaces the
// destination colour before any blending with alpha.
#include "bitmap/pixel_formats.h"
#include "settings/settings_types.h"

namespace vx {

// s over d; DestRow is the destination row (the stereo interlacing modes depend on it).
TRGB VXRenderOperationPixel(TVXRenderOperation Op, TRGB s, TRGB d, int DestRow);

}  // namespace vx
