#pragma once
// TVXBrushToolInteraction: the view's brush tool. This is the interaction's place in the view's
// list only: it follows miBrushTool but paints nothing yet.
#include "view/user_interaction.h"

namespace vx {

class TVXBrushToolInteraction : public TVXUserInteraction {
public:
  using TVXUserInteraction::TVXUserInteraction;
};

}  // namespace vx
