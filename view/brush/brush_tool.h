#pragma once
// TVXBrushToolInteraction: the view's brush tool. It holds the brush's properties (the engine);
// the mouse handling that paints with it is added on top.
#include "view/brush/brush_engine.h"
#include "view/user_interaction.h"

namespace vx {

class TVXBrushToolInteraction : public TVXUserInteraction, public TVXBrushEngine {
public:
  using TVXUserInteraction::TVXUserInteraction;
};

}  // namespace vx
