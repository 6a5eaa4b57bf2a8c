// The interaction sets' normalisation and the operations every interaction shares.
#include "view/user_interaction.h"

#include "view/vantrix_view.h"

namespace vx {

namespace {

// Modes that exclude each other: drag scrolling and everything from the rectangle selection on.
constexpr bool IsExclusive(int n) { return n == miScroll || (n >= miSelect && n <= miColorPicker); }

// Modes under which a click must not zoom: the tools and the picker, the angle measure, and the
// selections that are made of clicks.
constexpr bool ExcludesZoom(int n) {
  return (n >= miCropTool && n <= miAlphaFill) || n == miColorPicker || n == miMeasureAngle ||
         n == miSelectPolygon || n == miSelectMagicWand || n == miSelectLasso || n == miSelectChromaKey;
}

}  // namespace

TVXMouseInteract VXNormalizeMouseInteract(TVXMouseInteract Old, TVXMouseInteract New, bool& ClearLayers) {
  ClearLayers = false;
  int winner = -1;
  // The exclusive mode that was just added wins; otherwise the first one asked for.
  for (int n = 0; n <= miColorPicker && winner < 0; ++n) {
    const auto item = static_cast<TVXMouseInteractItems>(n);
    if (IsExclusive(n) && New.contains(item) && !Old.contains(item)) winner = n;
  }
  for (int n = 0; n <= miColorPicker && winner < 0; ++n)
    if (IsExclusive(n) && New.contains(static_cast<TVXMouseInteractItems>(n))) winner = n;
  if (winner < 0) {
    if (New.contains(miZoom)) ClearLayers = true;
    return New;
  }
  constexpr uint32_t kKnownItems = (uint32_t{1} << (miColorPicker + 1)) - 1;
  TVXMouseInteract r = TVXMouseInteract::FromBits(New.bits() & ~kKnownItems);
  r.insert(static_cast<TVXMouseInteractItems>(winner));
  if (New.contains(miZoom) && !ExcludesZoom(winner)) r.insert(miZoom);
  if (New.contains(miMovingScroll)) r.insert(miMovingScroll);
  ClearLayers = true;
  return r;
}

void TVXUserInteraction::SetTempCursor(TVXCursor Value) {
  if (fParent) fParent->SetTempCursor(Value, false);
}

void TVXUserInteraction::RestoreCursor() {
  if (fParent) fParent->RestoreCursor();
}

void TVXUserInteraction::Notify(TVXUserInteractionEvent Event, int Info) {
  if (fParent) fParent->UserInteractionEvent(Event, Info);
}

}  // namespace vx
