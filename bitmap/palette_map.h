#pragma once
// Writing colours into a palette image whose palette must stay as it is for the pixels not
// written: each colour takes the first palette entry that holds it exactly, else a new entry
// while the palette has unused ones (PaletteUsed grows), else the nearest entry by squared
// distance (the first of equals). Used when pixels of one palette image are copied into
// another with a different palette, or when only part of a palette image is recoloured.
#include <cstdint>
#include <unordered_map>

#include "bitmap/pixel_formats.h"

namespace vx {

class TVXBitmap;

class TVXPaletteMapper {
public:
  // Dest must be vx8p; its palette (and PaletteUsed) may grow through IndexOf.
  explicit TVXPaletteMapper(TVXBitmap& Dest);
  uint8_t IndexOf(TRGB c);

private:
  TVXBitmap& fDest;
  std::unordered_map<uint32_t, uint8_t> fKnown;
};

}  // namespace vx
