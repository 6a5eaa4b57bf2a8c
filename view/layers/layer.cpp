/*
 * Holds the behaviour shared by every layer kind. Each setter that moves or resizes a layer goes
 * through MarkChanged, which does nothing while BeginUpdate is nested. Otherwise it sets the
 * changed flag, drops cached drawing state when the size changed, and notifies the owning view.
 * Align values of a position are resolved against layer 0 when they are set. An image layer with a
 * stored size of 0 takes its bitmap's size. Coordinate conversion combines the layer's offset, the
 * view's zoom mapping and the ratio of original to drawn size.
 */
#include "view/layers/layer.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "base/math.h"
#include "view/vantrix_view.h"

namespace vx {

TVXGuid TVXGuid::NewGuid() {
  // One generator per thread, seeded once; its two 64-bit draws fill the 16 bytes low byte first.
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  TVXGuid g;
  for (size_t i = 0; i < 16; i += 8) {
    const uint64_t v = gen();
    for (size_t j = 0; j < 8; ++j) g.Bytes[i + j] = static_cast<uint8_t>(v >> (8 * j));
  }
  // Version 4, variant 1, as random identifiers are marked.
  g.Bytes[6] = static_cast<uint8_t>((g.Bytes[6] & 0x0F) | 0x40);
  // Sets the top two bits of byte 8 to 10.
  g.Bytes[8] = static_cast<uint8_t>((g.Bytes[8] & 0x3F) | 0x80);
  return g;
}

TVXLayer::TVXLayer(TVantrixView* Owner, TVXLayerKind Kind) : fOwner(Owner), fKind(Kind), fGuid(TVXGuid::NewGuid()) {}

void TVXLayer::SetDefaults() {
  fName.clear();
  fTag = 0;
  fUserData = nullptr;
  fUserDataLen = 0;
  fVisible = fVisibleBox = fSelectable = fAntiAlias = true;
  fLocked = fSelected = fCropped = fIsMask = fMaskInverted = fDrawOuter = false;
  fGroupIndex = 0;
  fPosX = fPosY = fWidth = fHeight = 0;
  fRotate = 0;
  fRotateCenterX = fRotateCenterY = 0.5;
  fFlip = fdNone;
  fTransparency = 255;
  fOpacity = 1.0;
  fOperation = vxlNormal;
  fAlphaEdgeFeathering = 0;
  fFillColor = fFillColor2 = clNone;
  fFillGradient = vxgNone;
  fFillOpacity = 1.0;
  fBorderColor = clNone;
  fBorderWidth = 1;
  fSoftShadow = TVXLayerEffect{};
  fInnerGlow = TVXLayerEffect{false, 3.0, 0, 0, 0, clWhite};
  // Size counts as changed, so the drawing cache is dropped; a layer inside BeginUpdate is not
  // marked.
  MarkChanged(true);
}

void TVXLayer::SetVisible(bool v) {
  if (fVisible == v) return;
  fVisible = v;
  // The layers' rectangle counts visible layers only.
  MarkChanged(false);
}

// ---- marking changed ---------------------------------------------------------------------------

void TVXLayer::MarkChanged(bool SizeChanged) {
  // EndUpdate does not replay skipped changes, so a caller must mark the layer itself after an
  // update block.
  if (fUpdating > 0) return;
  fChanged = true;
  if (SizeChanged) DropCache();
  if (fOwner) fOwner->LayerChanged(this);
}

// ---- position and size -------------------------------------------------------------------------

int TVXLayer::PosX() const { return VXSatTrunc(fPosX); }
int TVXLayer::PosY() const { return VXSatTrunc(fPosY); }

void TVXLayer::SetPos(double& Field, double v, bool Horizontal) {
  if (std::isnan(v)) return;
  // Positions above 2147483635 are the align values. Example: layer 0 at x=10 and 101 wide, this
  // layer 30 wide, centre: 10 + (71/2) = 45, with integer halving.
  if (v > 2147483635.0) {
    // Placed against layer 0 (itself, for layer 0: its position stays).
    TVXLayer* l0 = fOwner && fOwner->LayersCount() > 0 ? fOwner->Layers(0) : nullptr;
    if (!l0 || l0 == this) return;
    const double base = Horizontal ? l0->fPosX : l0->fPosY;
    const int64_t size0 = Horizontal ? l0->Width() : l0->Height();
    const int64_t size = Horizontal ? Width() : Height();
    if (v == VXLayerAlignNear) v = base;
    else if (v == VXLayerAlignCenter) v = base + static_cast<double>((size0 - size) / 2);
    else if (v == VXLayerAlignFar) v = base + static_cast<double>(size0 - size);
    else return;
  }
  const double old = Field;
  Field = v;
  // The field always takes v, but a shift that rounds to 0 does not notify the view.
  if (Round(v - old) != 0) MarkChanged(false);
}

void TVXLayer::SetPosX(double v) { SetPos(fPosX, v, true); }
void TVXLayer::SetPosY(double v) { SetPos(fPosY, v, false); }

int TVXLayer::Width() const {
  // The drawn size never goes below 1, even for an empty bitmap or a negative stored size.
  const double w = fWidth == 0 && fKind == vxlkImage ? OriginalWidth() : fWidth;
  return std::max(1, VXSatRound(w));
}

int TVXLayer::Height() const {
  const double h = fHeight == 0 && fKind == vxlkImage ? OriginalHeight() : fHeight;
  return std::max(1, VXSatRound(h));
}

void TVXLayer::SetWidth(double v) {
  if (std::isnan(v)) return;
  const int old = Width();
  fWidth = v;
  // Compares drawn sizes, so storing 0 on an image layer already drawn at its bitmap's width marks
  // nothing.
  if (Width() != old) MarkChanged(true);
}

void TVXLayer::SetHeight(double v) {
  if (std::isnan(v)) return;
  const int old = Height();
  fHeight = v;
  if (Height() != old) MarkChanged(true);
}

TRect TVXLayer::GetLayerRect() const {
  // The sums are saturated so a layer near the int range gets a clamped edge instead of wrapping.
  return TRect{PosX(), PosY(), VXSatTrunc(double(PosX()) + Width()), VXSatTrunc(double(PosY()) + Height())};
}

// ---- coordinates -------------------------------------------------------------------------------

int TVXLayer::ConvXScr2Bmp(int x) const {
  if (!fOwner || Width() == 0) return 0;
  // The layer's offset in screen pixels at the view's zoom percent. Example: PosX 10 at zoom 200
  // gives 20. A bitmap 100 wide drawn 50 wide then doubles the view's result.
  const int shift = VXSatTrunc(fPosX * fOwner->ZoomX() / 100.0);
  return VXSatTrunc(double(fOwner->XScr2Bmp(VXSatTrunc(double(x) - shift))) * OriginalWidth() / Width());
}

int TVXLayer::ConvYScr2Bmp(int y) const {
  if (!fOwner || Height() == 0) return 0;
  const int shift = VXSatTrunc(fPosY * fOwner->ZoomY() / 100.0);
  return VXSatTrunc(double(fOwner->YScr2Bmp(VXSatTrunc(double(y) - shift))) * OriginalHeight() / Height());
}

int TVXLayer::ConvXBmp2Scr(int x) const {
  if (!fOwner || OriginalWidth() <= 0) return 0;
  const int shift = VXSatTrunc(fPosX * fOwner->ZoomX() / 100.0);
  // This is the inverse: scale to the drawn size, map through the view, then add the zoomed
  // offset.
  return VXSatTrunc(double(fOwner->XBmp2Scr(VXSatTrunc(double(Width()) * x / OriginalWidth()))) + shift);
}

int TVXLayer::ConvYBmp2Scr(int y) const {
  if (!fOwner || OriginalHeight() <= 0) return 0;
  const int shift = VXSatTrunc(fPosY * fOwner->ZoomY() / 100.0);
  return VXSatTrunc(double(fOwner->YBmp2Scr(VXSatTrunc(double(Height()) * y / OriginalHeight()))) + shift);
}

int TVXLayer::GetIndex() const {
  if (!fOwner) return -1;
  // A linear search of the owner's list; a layer that was removed answers -1.
  for (int i = 0; i < fOwner->LayersCount(); ++i)
    if (fOwner->Layers(i) == this) return i;
  return -1;
}

}  // namespace vx
