#include "view/layers/layer.h"

#include <algorithm>
#include <cmath>

#include "base/math.h"
#include "view/vantrix_view.h"

namespace vx {

TVXLayer::TVXLayer(TVantrixView* Owner, TVXLayerKind Kind) : fOwner(Owner), fKind(Kind) {}

void TVXLayer::SetDefaults() {
  fVisible = true;
  fVisibleBox = true;
  fLocked = false;
  fSelectable = true;
  fSelected = false;
  fRotate = 0;
  fTransparency = 255;
  fOpacity = 1.0;
  fOperation = vxlNormal;
  fPosX = fPosY = 0;
  fWidth = fHeight = 0;
}

int TVXLayer::PosX() const { return VXSatTrunc(fPosX); }
int TVXLayer::PosY() const { return VXSatTrunc(fPosY); }
void TVXLayer::SetPosX(double v) { fPosX = v; }
void TVXLayer::SetPosY(double v) { fPosY = v; }

int TVXLayer::Width() const {
  const double w = fWidth == 0 && fKind == vxlkImage ? OriginalWidth() : fWidth;
  return std::max(1, VXSatRound(w));
}

int TVXLayer::Height() const {
  const double h = fHeight == 0 && fKind == vxlkImage ? OriginalHeight() : fHeight;
  return std::max(1, VXSatRound(h));
}

void TVXLayer::SetWidth(double v) { fWidth = v; }
void TVXLayer::SetHeight(double v) { fHeight = v; }

TRect TVXLayer::GetLayerRect() const {
  return TRect{PosX(), PosY(), PosX() + Width(), PosY() + Height()};
}

int TVXLayer::ConvXScr2Bmp(int x) const {
  if (!fOwner || Width() == 0) return 0;
  const int shift = VXSatTrunc(fPosX * fOwner->ZoomX() / 100.0);
  return VXSatTrunc(double(fOwner->XScr2Bmp(x - shift)) * OriginalWidth() / Width());
}

int TVXLayer::ConvYScr2Bmp(int y) const {
  if (!fOwner || Height() == 0) return 0;
  const int shift = VXSatTrunc(fPosY * fOwner->ZoomY() / 100.0);
  return VXSatTrunc(double(fOwner->YScr2Bmp(y - shift)) * OriginalHeight() / Height());
}

int TVXLayer::ConvXBmp2Scr(int x) const {
  if (!fOwner || OriginalWidth() <= 0) return 0;
  const int shift = VXSatTrunc(fPosX * fOwner->ZoomX() / 100.0);
  return fOwner->XBmp2Scr(VXSatTrunc(double(Width()) * x / OriginalWidth())) + shift;
}

int TVXLayer::ConvYBmp2Scr(int y) const {
  if (!fOwner || OriginalHeight() <= 0) return 0;
  const int shift = VXSatTrunc(fPosY * fOwner->ZoomY() / 100.0);
  return fOwner->YBmp2Scr(VXSatTrunc(double(Height()) * y / OriginalHeight())) + shift;
}

int TVXLayer::GetIndex() const {
  if (!fOwner) return -1;
  for (int i = 0; i < fOwner->LayersCount(); ++i)
    if (fOwner->Layers(i) == this) return i;
  return -1;
}

}  // namespace vx
