/*
 * Provides the nine preset 3 x 3 filters and applies one to a clipped region of a vx24RGB bitmap.
 * Each weight's products with every byte value are tabulated once, three neighbouring rows are
 * copied per output row, and each channel is taken as |sum| div divisor capped at 255. Results go
 * into a separate bitmap the size of the region, which is copied back into place only after every
 * row is done, so all taps read original pixels.
 */
#include "proc/graph_filter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/math.h"

namespace vx {

const std::array<TVXNamedFilter, VXFilterPresetCount>& VXFilterPresets() {
  static const std::array<TVXNamedFilter, VXFilterPresetCount> presets{{
      {"None", {{0, 0, 0, 0, 1, 0, 0, 0, 0}, 0}},
      {"Blur", {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 9}},
      {"Edges", {{1, 1, 1, 1, -8, 1, 1, 1, 1}, 1}},
      {"Emboss", {{-1, 0, 1, -1, 1, 1, -1, 0, 1}, 1}},
      {"High Pass 1", {{0, -1, 0, -1, 5, -1, 0, -1, 0}, 1}},
      {"High Pass 2", {{-1, -1, -1, -1, 9, -1, -1, -1, -1}, 1}},
      {"High Pass 3", {{1, -2, 1, -2, 5, -2, 1, -2, 1}, 1}},
      {"Low Pass 1", {{1, 1, 1, 1, 1, 1, 1, 1, 1}, 10}},
      {"Low Pass 2", {{1, 2, 1, 2, 4, 2, 1, 2, 1}, 16}},
  }};
  return presets;
}

void VXApplyGraphFilter(TVXBitmap& Bitmap, const TVXRegion& Region, const TGraphFilter& Filter,
                        const TVXProgressSink& Progress) {
  if (Bitmap.PixelFormat() != vx24RGB) return;
  const TVXRegion r = VXClipRegion(Bitmap, Region);
  if (r.IsEmpty()) return;
  // A divisor of 0 acts as 1; int64_t keeps the division in the same width as the sums.
  const int64_t divisor = Filter.Divisor == 0 ? 1 : Filter.Divisor;
  // Product tables: T[k][v] = weight k x v.
  std::vector<int64_t> table(9 * 256);
  // Entry k * 256 + v holds weight k times byte v, so the inner loop only looks values up and adds
  // them.
  for (int k = 0; k < 9; ++k)
    for (int v = 0; v < 256; ++v) table[static_cast<size_t>(k * 256 + v)] = int64_t{Filter.Weights[static_cast<size_t>(k)]} * v;

  const int w = Bitmap.Width(), h = Bitmap.Height();
  const auto rowBytes = static_cast<size_t>(3) * static_cast<size_t>(w);
  TVXBitmap result(r.Width(), r.Height(), vx24RGB);
  if (result.IsEmpty()) return;
  std::vector<uint8_t> rows(3 * rowBytes), out(3 * static_cast<size_t>(r.Width()));
  // Row y reports Trunc((y - Y1 + 1) x factor), which can pass 100 on the last row and is capped
  // there. For example, with a region height of 2 the factor is 66.67, giving 66 and then 133,
  // reported as 100.
  const double factor = 100.0 / (r.Y2 - 1 - r.Y1 + 0.5);
  int last = -1;
  for (int y = r.Y1; y < r.Y2; ++y) {
    // The three rows held at once (copied, so any storage serves).
    for (int i = 0; i < 3; ++i) {
      // Rows are clamped to the whole image rather than the region, so neighbours outside the
      // region but inside the image are read as they are.
      const int sy = std::clamp(y - 1 + i, 0, h - 1);
      const void* s = Bitmap.GetRow(sy);
      if (s) std::memcpy(rows.data() + i * rowBytes, s, rowBytes);
      Bitmap.FreeRow(sy);
    }
    for (int x = r.X1; x < r.X2; ++x) {
      const size_t cols[3] = {3 * static_cast<size_t>(std::max(x - 1, 0)), 3 * static_cast<size_t>(x),
                              3 * static_cast<size_t>(std::min(x + 1, w - 1))};
      for (int c = 0; c < 3; ++c) {
        int64_t s = 0;
        for (int k = 0; k < 9; ++k)
          s += table[static_cast<size_t>(k * 256 + rows[static_cast<size_t>(k / 3) * rowBytes + cols[k % 3] + static_cast<size_t>(c)])];
        // The absolute value is taken before dividing, so a sum of -40 with divisor 1 gives 40,
        // not 0.
        const int64_t v = (s < 0 ? -s : s) / divisor;
        out[3 * static_cast<size_t>(x - r.X1) + static_cast<size_t>(c)] = static_cast<uint8_t>(std::min<int64_t>(v, 255));
      }
    }
    if (void* d = result.ScanLine(y - r.Y1)) std::memcpy(d, out.data(), out.size());
    if (Progress) {
      const int per = static_cast<int>(std::min<int64_t>(Trunc((y - r.Y1 + 1) * factor), 100));
      if (per != last) Progress.OnProgress(Progress.Sender, last = per);
    }
  }
  result.CopyRectTo(Bitmap, 0, 0, r.X1, r.Y1, r.Width(), r.Height(), false);
}

}  // namespace vx
