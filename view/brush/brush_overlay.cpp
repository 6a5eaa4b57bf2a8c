/*
 * Keeps a brush stroke's per-pixel alpha, and optionally colour, in 64 x 64 tiles held in a hash
 * map keyed by packed tile coordinates, with a one-entry cache of the last tile found. Start must
 * come before any write; until then, and after Free, every lookup returns null and reads give the
 * background. Pixel and Pieces find or create tiles through Find and Make. ReadRow reads through
 * Pieces without creating tiles and fills the gaps with alpha 0 in the background colour.
 */
#include "view/brush/brush_overlay.h"

#include <algorithm>
#include <cstring>

namespace vx {

void TVXBrushOverlay::Start(const TRect& Window, TRGB Color, TRGB Background, bool PerPixelColor) {
  Free();
  fExists = true;
  fWindow = Window.IsEmpty() ? TRect{} : Window;
  fColor = Color;
  fBackground = Background;
  fPerPixelColor = PerPixelColor;
}

void TVXBrushOverlay::Free() {
  fTiles.clear();
  // The cache is reset together with the map so Find cannot hand out a pointer to a destroyed
  // tile.
  fLastKey = ~uint64_t{0};
  fLastTile = nullptr;
  fExists = false;
  fBounds = fWindow = TRect{};
}

void TVXBrushOverlay::Include(const TRect& r) {
  if (!fExists || r.IsEmpty()) return;
  if (fBounds.IsEmpty()) fBounds = r;
  else
    fBounds = TRect{std::min(fBounds.Left, r.Left), std::min(fBounds.Top, r.Top), std::max(fBounds.Right, r.Right),
                    std::max(fBounds.Bottom, r.Bottom)};
}

TVXBrushOverlay::Tile* TVXBrushOverlay::Find(int64_t tx, int64_t ty) const {
  const uint64_t k = Key(tx, ty);
  // Repeated calls for the same tile skip the hash lookup.
  if (k == fLastKey) return fLastTile;
  auto it = fTiles.find(k);
  Tile* t = it == fTiles.end() ? nullptr : it->second.get();
  // Only hits are cached, so a miss leaves the cached tile in place.
  if (t) {
    fLastKey = k;
    fLastTile = t;
  }
  return t;
}

TVXBrushOverlay::Tile* TVXBrushOverlay::Make(int64_t tx, int64_t ty) {
  if (Tile* t = Find(tx, ty)) return t;
  auto t = std::make_unique<Tile>();
  // Untouched pixels of a new tile must read as alpha 0, and their colours as the background.
  std::memset(t->alpha, 0, sizeof t->alpha);
  if (fPerPixelColor) {
    t->color = std::make_unique<TRGB[]>(kTile * kTile);
    std::fill_n(t->color.get(), kTile * kTile, fBackground);
  }
  Tile* p = t.get();
  fTiles.emplace(Key(tx, ty), std::move(t));
  fLastKey = Key(tx, ty);
  fLastTile = p;
  return p;
}

uint8_t* TVXBrushOverlay::Pixel(int x, int y, bool Create, TRGB** Colour) {
  if (Colour) *Colour = nullptr;
  if (!fExists || !fWindow.Contains(TPoint{x, y})) return nullptr;
  Tile* t = Create ? Make(x >> kTileShift, y >> kTileShift) : Find(x >> kTileShift, y >> kTileShift);
  if (!t) return nullptr;
  // With the arithmetic shift, x = -1 falls in tile -1 at column 63, so offsets stay within 0 ..
  // 4095 for negative coordinates too.
  const int off = (y & (kTile - 1)) * kTile + (x & (kTile - 1));
  if (Colour && t->color) *Colour = t->color.get() + off;
  return t->alpha + off;
}

void TVXBrushOverlay::ReadRow(int y, int x, int n, TRGB* Colors, uint8_t* Alphas) const {
  if (n <= 0) return;
  // Pixels outside the window or in missing tiles get no callback from Pieces, so the output is
  // cleared first.
  std::memset(Alphas, 0, static_cast<size_t>(n));
  if (Colors) std::fill_n(Colors, n, fBackground);
  if (!fExists) return;
  // Pieces without making tiles; the const overlay is only read.
  auto* self = const_cast<TVXBrushOverlay*>(this);
  self->Pieces(y, x, int64_t{x} + n, false, [&](int px, int cnt, uint8_t* a, TRGB* c) {
    const int at = px - x;
    std::memcpy(Alphas + at, a, static_cast<size_t>(cnt));
    if (!Colors) return;
    // Without a colour plane, only pixels with alpha > 0 take the stroke colour; the rest keep the
    // background.
    if (c) std::memcpy(Colors + at, c, static_cast<size_t>(cnt) * sizeof(TRGB));
    else
      for (int i = 0; i < cnt; ++i)
        if (a[i]) Colors[at + i] = fColor;
  });
}

size_t TVXBrushOverlay::Bytes() const {
  // Counts the tile storage only, not the map's own overhead.
  const size_t per = sizeof(Tile) + (fPerPixelColor ? sizeof(TRGB) * kTile * kTile : 0);
  return fTiles.size() * per;
}

}  // namespace vx
