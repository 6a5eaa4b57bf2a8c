// Histogram-based palette reduction by median cut over 5-bit cells.
#include "bitmap/histogram_quantize.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vx {

namespace {
constexpr int kSide = 32;
constexpr int kCells = kSide * kSide * kSide;

inline int CellOf(int r, int g, int b) { return (r << 10) | (g << 5) | b; }

// An axis-aligned box of cells (inclusive bounds), shrunk to its populated cells.
struct TBox {
  std::array<int, 3> lo{0, 0, 0}, hi{kSide - 1, kSide - 1, kSide - 1};  // r, g, b
  uint64_t count = 0;
  bool splittable = true;
};

uint32_t CountAt(const std::vector<uint32_t>& h, const std::array<int, 3>& c) {
  return h[static_cast<size_t>(CellOf(c[0], c[1], c[2]))];
}

// Shrinks the box to the bounds of its populated cells and recounts it.
void Shrink(const std::vector<uint32_t>& h, TBox& box) {
  std::array<int, 3> lo{kSide, kSide, kSide}, hi{-1, -1, -1};
  uint64_t count = 0;
  std::array<int, 3> c{};
  for (c[0] = box.lo[0]; c[0] <= box.hi[0]; ++c[0])
    for (c[1] = box.lo[1]; c[1] <= box.hi[1]; ++c[1])
      for (c[2] = box.lo[2]; c[2] <= box.hi[2]; ++c[2]) {
        const uint32_t n = CountAt(h, c);
        if (!n) continue;
        count += n;
        for (int a = 0; a < 3; ++a) {
          lo[static_cast<size_t>(a)] = std::min(lo[static_cast<size_t>(a)], c[static_cast<size_t>(a)]);
          hi[static_cast<size_t>(a)] = std::max(hi[static_cast<size_t>(a)], c[static_cast<size_t>(a)]);
        }
      }
  box.count = count;
  if (count) {
    box.lo = lo;
    box.hi = hi;
  }
  box.splittable = count && (lo != hi);
}

// Population along one axis of the box, per slice.
std::array<uint64_t, kSide> Slices(const std::vector<uint32_t>& h, const TBox& box, int axis) {
  std::array<uint64_t, kSide> s{};
  std::array<int, 3> c{};
  for (c[0] = box.lo[0]; c[0] <= box.hi[0]; ++c[0])
    for (c[1] = box.lo[1]; c[1] <= box.hi[1]; ++c[1])
      for (c[2] = box.lo[2]; c[2] <= box.hi[2]; ++c[2]) s[static_cast<size_t>(c[static_cast<size_t>(axis)])] += CountAt(h, c);
  return s;
}

// The box's population-weighted mean cell, rounded and kept inside the box (boxes are disjoint,
// so no two share a representative).
std::array<int, 3> Representative(const std::vector<uint32_t>& h, const TBox& box) {
  std::array<double, 3> sum{};
  std::array<int, 3> c{};
  for (c[0] = box.lo[0]; c[0] <= box.hi[0]; ++c[0])
    for (c[1] = box.lo[1]; c[1] <= box.hi[1]; ++c[1])
      for (c[2] = box.lo[2]; c[2] <= box.hi[2]; ++c[2]) {
        const uint32_t n = CountAt(h, c);
        for (size_t a = 0; a < 3; ++a) sum[a] += static_cast<double>(n) * c[a];
      }
  std::array<int, 3> mean{};
  for (size_t a = 0; a < 3; ++a)
    mean[a] = std::clamp(static_cast<int>(std::lround(sum[a] / static_cast<double>(box.count))), box.lo[a], box.hi[a]);
  return mean;
}
}  // namespace

TVXColorHistogram::TVXColorHistogram() : fCount(kCells, 0), fMap(kCells, 0) {}

void TVXColorHistogram::Add(const TRGB* Row, int Count) {
  for (int x = 0; x < Count; ++x) ++fCount[Cell(Row[x])];
}

void TVXColorHistogram::Reduce(int Colors) {
  Colors = std::clamp(Colors, 1, 1024);
  std::vector<TBox> boxes(1);
  Shrink(fCount, boxes[0]);
  if (boxes[0].count == 0) {
    fPalette.assign(1, TRGB{0, 0, 0});
    std::fill(fMap.begin(), fMap.end(), 0);
    return;
  }
  // Split the box with the largest population times longest side, along that side, at the
  // population's median, until there are enough boxes or none can be split.
  while (static_cast<int>(boxes.size()) < Colors) {
    int pick = -1;
    double bestScore = -1;
    for (size_t i = 0; i < boxes.size(); ++i) {
      const TBox& b = boxes[i];
      if (!b.splittable) continue;
      const int side = std::max({b.hi[0] - b.lo[0], b.hi[1] - b.lo[1], b.hi[2] - b.lo[2]});
      const double score = static_cast<double>(b.count) * side;
      if (score > bestScore) {
        bestScore = score;
        pick = static_cast<int>(i);
      }
    }
    if (pick < 0) break;
    TBox& box = boxes[static_cast<size_t>(pick)];
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (box.hi[static_cast<size_t>(a)] - box.lo[static_cast<size_t>(a)] >
          box.hi[static_cast<size_t>(axis)] - box.lo[static_cast<size_t>(axis)])
        axis = a;
    const auto ax = static_cast<size_t>(axis);
    const std::array<uint64_t, kSide> slices = Slices(fCount, box, axis);
    // Cut after the slice where half the population is reached, leaving both halves non-empty
    // (the box is shrunk, so its first and last slices are populated).
    uint64_t acc = 0;
    int cut = box.lo[ax];
    for (int s = box.lo[ax]; s < box.hi[ax]; ++s) {
      acc += slices[static_cast<size_t>(s)];
      cut = s;
      if (acc * 2 >= box.count) break;
    }
    TBox upper = box;
    upper.lo[ax] = cut + 1;
    box.hi[ax] = cut;
    Shrink(fCount, box);
    Shrink(fCount, upper);
    boxes.push_back(upper);
  }

  fPalette.clear();
  for (const TBox& b : boxes) {
    const std::array<int, 3> m = Representative(fCount, b);
    fPalette.push_back(CreateRGB(uint8_t(m[0] * 8), uint8_t(m[1] * 8), uint8_t(m[2] * 8)));
  }
  // Every populated cell takes the palette entry nearest to its own colour (squared distance in
  // cells; the first of equals).
  for (int cell = 0; cell < kCells; ++cell) {
    if (!fCount[static_cast<size_t>(cell)]) continue;
    const int r = cell >> 10, g = (cell >> 5) & 31, b = cell & 31;
    int best = 0, bestd = INT32_MAX;
    for (size_t i = 0; i < fPalette.size(); ++i) {
      const int dr = fPalette[i].r / 8 - r, dg = fPalette[i].g / 8 - g, db = fPalette[i].b / 8 - b;
      const int d = dr * dr + dg * dg + db * db;
      if (d < bestd) {
        bestd = d;
        best = static_cast<int>(i);
        if (d == 0) break;
      }
    }
    fMap[static_cast<size_t>(cell)] = static_cast<uint16_t>(best);
  }
}

}  // namespace vx
