// The view taking the layers of a layered file from its IO component (IVXIOView).
#include "view/layers/image_layer.h"
#include "view/vantrix_view.h"

namespace vx {

namespace {

void ApplyRecord(TVXLayer& L, const TVXReadLayer& R) {
  L.SetPosX(R.PosX);
  L.SetPosY(R.PosY);
  L.SetOperation(R.Operation);
  L.SetOpacity(R.Opacity);
  L.SetName(R.Name);
  L.SetVisible(R.Visible);
  L.SetCropped(R.Cropped);
  L.SetIsMask(R.IsMask);
}

}  // namespace

void TVantrixView::IOViewSetLayers(TVXReadLayerList& Read, bool Replace) {
  if (Read.empty()) return;
  size_t next = 0;
  if (Replace) {
    // Layer 0 keeps its bitmap object (the components point at it) and takes the first layer's
    // pixels.
    LayersClear(false);
    TVXLayer& background = *Layers(0);
    if (TVXBitmap* b = background.GetBitmap(); b && Read[0].Bitmap) b->Assign(Read[0].Bitmap.get());
    ApplyRecord(background, Read[0]);
    next = 1;
  }
  for (; next < Read.size(); ++next) {
    if (!Read[next].Bitmap) continue;
    const int at = LayersAdd(std::move(Read[next].Bitmap), 0, 0);
    if (at >= 0) ApplyRecord(*Layers(at), Read[next]);
  }
  if (Replace) LayersCurrentEx(0, true, false, false);
  LayerChanged(nullptr);
  Update();
}

}  // namespace vx
