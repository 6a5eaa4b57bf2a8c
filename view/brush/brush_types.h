#pragma once
// Enumerations of the brush tool.
#include <cstdint>

#include "platform/raster.h"  // TVXGDIPlusGradient
#include "view/view_types.h"     // TVXCursorShape

namespace vx {

// What a stamp contains.
enum TVXBrushFill : uint8_t {
  vxbfSolid, vxbfGradient, vxbfSpray, vxbfTextured, vxbfCenteredTexture, vxbfTexturedSpray, vxbfImage,
  vxbfEraser, vxbfSmartEraser
};

// Continuous strokes, one committed stamp per mouse position, or one stamp per click.
enum TVXPaintMode : uint8_t { vxpmContinuous, vxpmDiscrete, vxpmStamp };

// How the stroke's alpha meets the image's alpha.
enum TVXTransparencyMode : uint8_t { vxtmCompositing, vxtmReplace };

// The colour key of the smart eraser, as the view's chroma-key options give it. Tolerance is the
// fraction (0..1) of the largest colour distance within which a pixel counts as the key.
struct TVXBrushChromaKey {
  double Tolerance = 0.1;
};

}  // namespace vx
