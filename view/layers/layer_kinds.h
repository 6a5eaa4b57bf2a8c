#pragma once
// The layer kinds drawn from their properties: shapes, lines, polylines, texts and angles. They
// hold the layer properties (with the fill and border defaults of their kind) and draw nothing
// yet; while one of them is current the view's bitmap is layer 0's and is reported as not
// valid, so bitmap operations refuse to run on it.
#include <memory>

#include "view/layers/layer.h"

namespace vx {

// One class per kind; Kind is the kind's enumeration value.
template <TVXLayerKind K>
class TVXVectorLayer : public TVXLayer {
public:
  explicit TVXVectorLayer(TVantrixView* Owner) : TVXLayer(Owner, K) {
    BeginUpdate();
    SetDefaults();
    EndUpdate();
    SetChanged(false);
  }
  void SetDefaults() override;
  void PaintTo(TVXBitmap&, const TRect*, TResampleFilter, bool) override {}
  std::unique_ptr<TVXLayer> Create(TVantrixView* Owner) const override {
    return std::make_unique<TVXVectorLayer<K>>(Owner);
  }
};

using TVXShapeLayer = TVXVectorLayer<vxlkShape>;
using TVXLineLayer = TVXVectorLayer<vxlkLine>;
using TVXPolylineLayer = TVXVectorLayer<vxlkPolyline>;
using TVXTextLayer = TVXVectorLayer<vxlkText>;
using TVXAngleLayer = TVXVectorLayer<vxlkAngle>;

extern template class TVXVectorLayer<vxlkShape>;
extern template class TVXVectorLayer<vxlkLine>;
extern template class TVXVectorLayer<vxlkPolyline>;
extern template class TVXVectorLayer<vxlkText>;
extern template class TVXVectorLayer<vxlkAngle>;

// A new layer of Kind with its defaults; null for a number outside the kinds.
std::unique_ptr<TVXLayer> VXCreateLayer(TVantrixView* Owner, int Kind);

}  // namespace vx
