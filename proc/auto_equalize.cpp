/*
 * Equalises a vx24RGB image in place. VXEqualizeSpans turns a grey histogram into a span of output
 * levels for each grey level. VXHistAutoEqualize builds that histogram over the whole bitmap and
 * then rewrites the region row by row, reading each pixel's neighbourhood from copies of the
 * unchanged rows. Rows must go top to bottom, because each row's neighbours are copied before that
 * row is written back.
 */
#include "proc/auto_equalize.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vx {

// Lo[v] is the level before v's pixels are added, and Hi[v] the level after. For example, Count
// 512 gives a target of 2; Hist[0] = 5 takes the sum from 5 to 3 and then to 1, so Lo[0] = 0 and
// Hi[0] = 2, and an empty Hist[1] then gets 2..2. A Count of 0 leaves every span at 0..0.
TVXEqualizeSpans VXEqualizeSpans(const std::array<int64_t, 256>& Hist, double Count) {
  const double target = Count / 256;
  TVXEqualizeSpans s{};
  double sum = 0;
  int64_t level = 0;
  auto clamp = [](int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); };
  for (int v = 0; v < 256; ++v) {
    s.Lo[static_cast<size_t>(v)] = clamp(level);
    sum += static_cast<double>(Hist[static_cast<size_t>(v)]);
    // At most about 256 steps in all: the histogram sums to Count = 256 targets.
    while (target > 0 && sum > target) {
      sum -= target;
      ++level;
    }
    s.Hi[static_cast<size_t>(v)] = clamp(level);
  }
  return s;
}

void VXHistAutoEqualize(TVXBitmap& Bitmap, const TVXRegion& Region, const TVXGreyWeights& Weights,
                        const TVXProgressSink& Progress) {
  if (Bitmap.PixelFormat() != vx24RGB) return;
  const TVXRegion r = VXClipRegion(Bitmap, Region);
  const int w = Bitmap.Width(), h = Bitmap.Height();
  if (r.IsEmpty()) return;
  const size_t rowBytes = static_cast<size_t>(w) * 3;

  // Counted over the whole bitmap, not only Region; rows without a scan line add nothing, yet
  // Count stays w * h.
  std::array<int64_t, 256> hist{};
  for (int y = 0; y < h; ++y) {
    const auto* p = static_cast<const uint8_t*>(Bitmap.ScanLine(y));
    if (!p) continue;
    for (int x = 0; x < w; ++x, p += 3) ++hist[Weights.Grey(p[2], p[1], p[0])];
  }
  const TVXEqualizeSpans spans = VXEqualizeSpans(hist, static_cast<double>(w) * h);

  // Copies of the original rows y - 1, y and y + 1 (limited to the image), taken before row y is
  // written back: slot (row mod 3).
  std::vector<uint8_t> rows(3 * rowBytes), out(rowBytes);
  int held[3] = {-1, -1, -1};
  // Consecutive rows fall in different slots, so the three rows of one step never evict each
  // other. Row y, copied before it is overwritten, is still held as row y - 1 in the next step.
  auto original = [&](int y) -> const uint8_t* {
    y = std::clamp(y, 0, h - 1);
    const auto slot = static_cast<size_t>(y % 3);
    uint8_t* buf = &rows[slot * rowBytes];
    if (held[slot] != y) {
      const void* p = Bitmap.ScanLine(y);
      if (p) std::memcpy(buf, p, rowBytes);
      else std::memset(buf, 0, rowBytes);
      held[slot] = y;
    }
    return buf;
  };
  const TVXRegionProgress progress(Progress, r.Y1, r.Y2 - 1);
  for (int y = r.Y1; y < r.Y2; ++y) {
    const uint8_t* n[3] = {original(y - 1), original(y), original(y + 1)};
    for (int x = r.X1; x < r.X2; ++x) {
      // Columns clamped at the edges count the border pixel twice in the mean.
      const int cols[3] = {std::max(x - 1, 0), x, std::min(x + 1, w - 1)};
      int sum[3] = {0, 0, 0};
      for (const uint8_t* row : n)
        for (int c : cols)
          for (int k = 0; k < 3; ++k) sum[k] += row[3 * c + k];
      const uint8_t mb = static_cast<uint8_t>(sum[0] / 9), mg = static_cast<uint8_t>(sum[1] / 9),
                    mr = static_cast<uint8_t>(sum[2] / 9);
      const uint8_t* px = n[1] + 3 * x;
      const uint8_t g = Weights.Grey(px[2], px[1], px[0]);
      const int V = Weights.Grey(mr, mg, mb);
      const uint8_t lo = spans.Lo[g], hi = spans.Hi[g];
      uint8_t* o = &out[static_cast<size_t>(3 * x)];
      if (lo != hi && V >= lo && V <= hi) {
        o[0] = mb, o[1] = mg, o[2] = mr;
      } else {
        // A grey level of one output level, or a mean beyond the span: the span's end per channel.
        const auto& table = lo != hi && V > hi ? spans.Hi : spans.Lo;
        // Each channel byte indexes the span table directly, not through the grey level.
        o[0] = table[px[0]], o[1] = table[px[1]], o[2] = table[px[2]];
      }
    }
    // Only the Region's columns of out are copied back.
    if (auto* d = static_cast<uint8_t*>(Bitmap.ScanLine(y)))
      std::memcpy(d + 3 * r.X1, &out[static_cast<size_t>(3 * r.X1)], static_cast<size_t>(r.Width()) * 3);
    progress.Row(y);
  }
}

}  // namespace vx
