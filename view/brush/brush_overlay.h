#pragma once
// The overlay a brush stroke is collected in before it is merged into the image: colours with an
// alpha value per pixel, positioned in bitmap coordinates.
//
// Its rectangle (Bounds) is the union of the stamp rectangles of the stroke, which may reach
// outside the image. Only the pixels inside a storage window (the image plus a margin the caller
// chooses) are kept, in 64 x 64 tiles made when a stamp first touches them, so a stroke costs
// memory and time for what it touches: never for the image's size, never for the empty parts of
// its bounding box, never for what lies far outside the image. Pixels never touched read as
// alpha 0 in the background colour.
//
// Colours: a stroke of one colour (solid, spray, texture, eraser fills) keeps no colour planes:
// its pixels are the stroke colour where alpha > 0 and the background colour elsewhere. Strokes
// with varying colours (gradient, image fills) keep a colour plane per tile.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "base/types.h"
#include "bitmap/pixel_formats.h"

namespace vx {

class TVXBrushOverlay {
public:
  static constexpr int kTileShift = 6;
  static constexpr int kTile = 1 << kTileShift;

  // Starts an empty overlay (no pixels, empty Bounds) that keeps pixels inside Window only.
  void Start(const TRect& Window, TRGB Color, TRGB Background, bool PerPixelColor);
  void Free();
  bool Exists() const { return fExists; }

  TRect Bounds() const { return fBounds; }
  void Include(const TRect& r);
  TRect Window() const { return fWindow; }
  bool PerPixelColor() const { return fPerPixelColor; }
  TRGB Color() const { return fColor; }
  TRGB Background() const { return fBackground; }

  // Calls f(x, n, alpha, colours) for the pieces of row y between x0 and x1 (exclusive) that lie
  // in the storage window, one per tile: alpha points at the n alpha bytes of pixels x .. x+n-1,
  // colours at their colours (null without colour planes). With Create, missing tiles are made
  // first; without it, pieces in missing tiles are left out.
  template <class F>
  void Pieces(int y, int64_t x0, int64_t x1, bool Create, F&& f);
  // The alpha byte (and colour, when kept) of one pixel; null outside the window or, without
  // Create, in a missing tile.
  uint8_t* Pixel(int x, int y, bool Create, TRGB** Colour = nullptr);

  // Colours and alphas of the n pixels from (x, y), missing pixels as alpha 0 in the background.
  // Colors may be null.
  void ReadRow(int y, int x, int n, TRGB* Colors, uint8_t* Alphas) const;

  size_t TileCount() const { return fTiles.size(); }
  size_t Bytes() const;

private:
  struct Tile {
    uint8_t alpha[kTile * kTile];
    std::unique_ptr<TRGB[]> color;
  };
  static uint64_t Key(int64_t tx, int64_t ty) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(ty)) << 32) | static_cast<uint32_t>(tx);
  }
  Tile* Find(int64_t tx, int64_t ty) const;
  Tile* Make(int64_t tx, int64_t ty);

  bool fExists = false;
  TRect fBounds, fWindow;
  TRGB fColor{0, 0, 0}, fBackground{255, 255, 255};
  bool fPerPixelColor = false;
  std::unordered_map<uint64_t, std::unique_ptr<Tile>> fTiles;
  mutable uint64_t fLastKey = ~uint64_t{0};
  mutable Tile* fLastTile = nullptr;
};

template <class F>
void TVXBrushOverlay::Pieces(int y, int64_t x0, int64_t x1, bool Create, F&& f) {
  if (!fExists || y < fWindow.Top || y >= fWindow.Bottom) return;
  x0 = std::max<int64_t>(x0, fWindow.Left);
  x1 = std::min<int64_t>(x1, fWindow.Right);
  const int64_t ty = y >> kTileShift;
  const int row = (y & (kTile - 1)) * kTile;
  while (x0 < x1) {
    const int64_t tx = x0 >> kTileShift;
    const int64_t end = std::min<int64_t>(x1, (tx + 1) << kTileShift);
    Tile* t = Create ? Make(tx, ty) : Find(tx, ty);
    if (t) {
      const int off = row + static_cast<int>(x0 & (kTile - 1));
      f(static_cast<int>(x0), static_cast<int>(end - x0), t->alpha + off, t->color ? t->color.get() + off : nullptr);
    }
    x0 = end;
  }
}

}  // namespace vx
