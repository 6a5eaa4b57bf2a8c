/*
 * Implements the form-control records: a font's point size, anchored layout, check and click
 * dispatch, and window centring. Each ApplyAnchors call recomputes the current bounds from the
 * designed rectangle stored at construction, so repeated resizes never compound rounding.
 */
#include "app/form_controls.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "base/math.h"

namespace vx {

int TVXFont::PointSize(int PixelsPerInch) const {
  if (PixelsPerInch <= 0) return 0;
  // A positive height includes the internal leading; a negative one is the em height.
  return static_cast<int>(Round(std::abs(Height) * 72.0 / PixelsPerInch));
}

TVXFormControl::TVXFormControl(std::string AName, TVXControlKind AKind, int ALeft, int ATop, int AWidth, int AHeight)
    : fName(std::move(AName)),
      fKind(AKind),
      fLeft(ALeft),
      fTop(ATop),
      fWidth(AWidth),
      fHeight(AHeight),
      fDesigned{ALeft, ATop, ALeft + AWidth, ATop + AHeight} {}

namespace {

// One axis of the anchoring rule: the start and length of a control along it.
void AnchorAxis(bool Near, bool Far, int DesignedStart, int DesignedLength, int DesignedClient, int Client, int& Start,
                int& Length) {
  // With a designed client width of 1220 and a new one of 1420, delta is 200: a control on both
  // sides grows from 568 to 768 wide; a right-only control moves 200 right.
  const int delta = Client - DesignedClient;
  Length = DesignedLength;
  if (Near && Far) {
    Start = DesignedStart;
    // Clamped so a client smaller than designed cannot give a negative length.
    Length = std::max(DesignedLength + delta, 0);
  } else if (Far) {
    Start = DesignedStart + delta;
  } else if (Near) {
    Start = DesignedStart;
  } else {
    // Anchored to neither side: the centre keeps its relative place.
    const double centre = DesignedClient > 0 ? (DesignedStart + DesignedLength / 2.0) * Client / DesignedClient
                                             : DesignedStart + DesignedLength / 2.0;
    // A control at 100, 50 long, in a client going from 400 to 800 has its centre go from 125 to
    // 250, so it starts at 225.
    Start = static_cast<int>(Round(centre - DesignedLength / 2.0));
  }
}

}  // namespace

void TVXFormControl::ApplyAnchors(int DesignedClientWidth, int DesignedClientHeight, int ClientWidth,
                                  int ClientHeight) {
  AnchorAxis(fAnchors.contains(akLeft), fAnchors.contains(akRight), fDesigned.Left, fDesigned.Width(),
             DesignedClientWidth, ClientWidth, fLeft, fWidth);
  AnchorAxis(fAnchors.contains(akTop), fAnchors.contains(akBottom), fDesigned.Top, fDesigned.Height(),
             DesignedClientHeight, ClientHeight, fTop, fHeight);
}

void TVXFormControl::SetChecked(bool Value) {
  // Setting the current value returns early, so OnClick fires only on a real change.
  if (fChecked == Value) return;
  fChecked = Value;
  if (OnClick) OnClick(this);
}

void TVXFormControl::Click() {
  // A check box fires OnClick through SetChecked, so exactly once per click.
  if (fKind == ckCheckBox) {
    SetChecked(!fChecked);
    return;
  }
  if (OnClick) OnClick(this);
}

TPoint VXCenteredOrigin(const TRect& Area, int Width, int Height) {
  // Integer halving: an area 100 wide and a width of 51 give an offset of 24.
  return TPoint{Area.Left + std::max((Area.Width() - Width) / 2, 0), Area.Top + std::max((Area.Height() - Height) / 2, 0)};
}

}  // namespace vx
