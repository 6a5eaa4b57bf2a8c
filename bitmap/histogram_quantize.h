#pragma once
// Histogram-based palette reduction: the colours of an image counted in 32 x 32 x 32 cells (five
// bits per component), the cells split by median cut into at most N boxes, and each box
// represented by its population-weighted mean cell. Palette components are cell values times 8,
// so every component is a multiple of 8.
#include <cstdint>
#include <vector>

#include "bitmap/pixel_formats.h"

namespace vx {

class TVXColorHistogram {
public:
  TVXColorHistogram();

  void Add(const TRGB* Row, int Count);

  // Builds a palette of at most Colors (1 .. 1024) entries and the map from cells to the index of
  // the nearest entry.
  void Reduce(int Colors);

  const std::vector<TRGB>& Palette() const { return fPalette; }
  uint16_t IndexOf(TRGB c) const { return fMap[Cell(c)]; }

  static uint32_t Cell(TRGB c) { return (uint32_t(c.r >> 3) << 10) | (uint32_t(c.g >> 3) << 5) | uint32_t(c.b >> 3); }

private:
  std::vector<uint32_t> fCount;  // per cell
  std::vector<uint16_t> fMap;    // cell -> palette index
  std::vector<TRGB> fPalette;
};

}  // namespace vx
