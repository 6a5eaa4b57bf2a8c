#pragma once
// Exact nearest-palette-entry search for many pixels: the colour cube is cut into 32 x 32 x 32
// cells, and for each cell met the entries that can be nearest to some colour of it are listed
// once (those whose least distance to the cell is within the smallest farthest distance of any
// entry); a pixel then compares only its cell's few candidates. Distances are city-block
// (|dr| + |dg| + |db|) or squared (dr^2 + dg^2 + db^2).
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bitmap/pixel_formats.h"

namespace vx {

class TVXNearestColor {
public:
  // Count (1 .. 1024) palette entries.
  TVXNearestColor(const TRGB* Palette, int Count, bool Squared = false);

  // Index of the entry nearest to c, the lowest index of equals.
  int Nearest(TRGB c) {
    const uint32_t cell = (uint32_t(c.r >> 3) << 10) | (uint32_t(c.g >> 3) << 5) | uint32_t(c.b >> 3);
    if (fCellStart[cell] < 0) BuildCell(cell);
    const uint16_t* cand = fCandidates.data() + fCellStart[cell];
    const int n = fCellCount[cell];
    int best = cand[0], bestd = INT32_MAX;
    for (int i = 0; i < n; ++i) {
      const TRGB& p = fPalette[cand[i]];
      const int dr = p.r - c.r, dg = p.g - c.g, db = p.b - c.b;
      const int d = fSquared ? dr * dr + dg * dg + db * db : std::abs(dr) + std::abs(dg) + std::abs(db);
      if (d < bestd) {
        bestd = d;
        best = cand[i];
      }
    }
    return best;
  }

private:
  void BuildCell(uint32_t Cell);

  std::vector<TRGB> fPalette;
  std::vector<int32_t> fCellStart;   // offset into fCandidates, -1 before the cell is met
  std::vector<uint16_t> fCellCount;
  std::vector<uint16_t> fCandidates;  // per cell, in index order
  bool fSquared = false;
};

}  // namespace vx
