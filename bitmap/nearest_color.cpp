/*
 * Prepares nearest-palette lookup by cutting the RGB cube into 32 x 32 x 32 cells of 8 levels per
 * axis; BuildCell lists, for one cell, each palette entry that could be nearest to some colour
 * inside it.
 */
#include "bitmap/nearest_color.h"

#include <algorithm>
#include <cstdlib>

namespace vx {

TVXNearestColor::TVXNearestColor(const TRGB* Palette, int Count, bool Squared)
    : fPalette(Palette, Palette + std::clamp(Count, 1, 1024)), fCellStart(32768, -1), fCellCount(32768, 0),
      fSquared(Squared) {}

void TVXNearestColor::BuildCell(uint32_t Cell) {
  const int lo[3] = {int(Cell >> 10) * 8, int((Cell >> 5) & 31) * 8, int(Cell & 31) * 8};  // r, g, b
  auto span = [&](const TRGB& p, bool farthest) {
    const int v[3] = {p.r, p.g, p.b};
    int d = 0;
    for (int a = 0; a < 3; ++a) {
      const int l = lo[a], h = lo[a] + 7;
      const int e = farthest ? std::max(std::abs(v[a] - l), std::abs(v[a] - h)) : std::max({0, l - v[a], v[a] - h});
      d += fSquared ? e * e : e;
    }
    return d;
  };
  // An entry whose closest distance to the cell exceeds the smallest worst-case distance of any
  // entry can never win there, so it is left out.
  int limit = INT32_MAX;
  for (const TRGB& p : fPalette) limit = std::min(limit, span(p, true));
  fCellStart[Cell] = static_cast<int32_t>(fCandidates.size());
  for (size_t i = 0; i < fPalette.size(); ++i)
    if (span(fPalette[i], false) <= limit) fCandidates.push_back(static_cast<uint16_t>(i));
  fCellCount[Cell] = static_cast<uint16_t>(fCandidates.size() - static_cast<size_t>(fCellStart[Cell]));
}

}  // namespace vx
