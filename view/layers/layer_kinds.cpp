#include "view/layers/layer_kinds.h"

#include "view/layers/image_layer.h"

namespace vx {

// Shapes are filled white inside a black frame; lines, polylines and angles are drawn in black
// with no fill; a text has no fill and no frame.
template <TVXLayerKind K>
void TVXVectorLayer<K>::SetDefaults() {
  TVXLayer::SetDefaults();
  const bool shape = K == vxlkShape;
  SetFillColor(shape ? clWhite : clNone);
  SetBorderColor(K == vxlkText ? clNone : clBlack);
}

template class TVXVectorLayer<vxlkShape>;
template class TVXVectorLayer<vxlkLine>;
template class TVXVectorLayer<vxlkPolyline>;
template class TVXVectorLayer<vxlkText>;
template class TVXVectorLayer<vxlkAngle>;

std::unique_ptr<TVXLayer> VXCreateLayer(TVantrixView* Owner, int Kind) {
  switch (Kind) {
    case vxlkImage: return std::make_unique<TVXImageLayer>(Owner);
    case vxlkShape: return std::make_unique<TVXShapeLayer>(Owner);
    case vxlkLine: return std::make_unique<TVXLineLayer>(Owner);
    case vxlkPolyline: return std::make_unique<TVXPolylineLayer>(Owner);
    case vxlkText: return std::make_unique<TVXTextLayer>(Owner);
    case vxlkAngle: return std::make_unique<TVXAngleLayer>(Owner);
    default: return nullptr;
  }
}

}  // namespace vx
