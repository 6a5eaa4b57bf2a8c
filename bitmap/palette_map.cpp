/*
 * Maps colours to indexes of Dest's palette and caches each answer by packed colour, so a repeated
 * colour costs one lookup. A miss scans the entries in use and stops at an exact match; otherwise
 * it appends the colour while room remains.
 */
#include "bitmap/palette_map.h"

#include <algorithm>
#include <climits>

#include "bitmap/bitmap.h"

namespace vx {

TVXPaletteMapper::TVXPaletteMapper(TVXBitmap& Dest) : fDest(Dest) {}

uint8_t TVXPaletteMapper::IndexOf(TRGB c) {
  const uint32_t key = TRGBToInt(c);
  if (auto it = fKnown.find(key); it != fKnown.end()) return it->second;
  TRGB* pal = fDest.GetPaletteBuffer();
  // Capped at 256 because the index returned is a byte.
  const int len = std::min(fDest.GetPaletteLength(), 256);
  const int used = std::clamp(fDest.PaletteUsed(), 0, len);
  uint8_t index = 0;
  if (pal && len > 0) {
    int best = -1, bestd = INT_MAX;
    for (int i = 0; i < used && bestd > 0; ++i) {
      const int dr = pal[i].r - c.r, dg = pal[i].g - c.g, db = pal[i].b - c.b;
      const int d = dr * dr + dg * dg + db * db;
      if (d < bestd) {
        bestd = d;
        best = i;
      }
    }
    if (bestd > 0 && used < len) {  // room for the exact colour
      fDest.SetPalette(used, c);
      fDest.SetPaletteUsed(used + 1);
      best = used;
    }
    // With nothing in use and no room, best stays -1 and the colour maps to entry 0.
    index = static_cast<uint8_t>(std::max(best, 0));
  }
  fKnown.emplace(key, index);
  return index;
}

}  // namespace vx
