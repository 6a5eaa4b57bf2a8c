// The row stores the platform codec adapters share, and the prefault of a bitmap's rows before
// such a store.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "codecs/adapters/child_decode.h"
#include "codecs/adapters/codec_output.h"

using namespace vx;

namespace {

uint8_t Sample(int Row, int Index) { return uint8_t(Row * 31 + Index * 7 + 3); }

}  // namespace

// Interleaved 8-bit rows into a vx24RGB bitmap: blue first, grey spread over the three, alpha
// into the alpha channel; a segment leaves the pixels outside it as they were. Widths cover the
// vector kernels' whole blocks and their remainders.
TEST(CodecOutput, Rows8IntoBlueFirstPixels) {
  struct TCase {
    int Width, Channels, X, Count;
  } const cases[] = {
      {1, 3, 0, -1},  {5, 3, 0, -1}, {16, 3, 0, -1}, {67, 3, 0, -1}, {67, 3, 5, 40}, {67, 3, 66, 1},
      {33, 4, 0, -1}, {33, 4, 3, 17}, {33, 1, 0, -1}, {33, 2, 4, 9},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.Width) + ", channels " + std::to_string(c.Channels) + ", x " +
                 std::to_string(c.X) + ", count " + std::to_string(c.Count));
    const int h = 3;
    TVXBitmap b;
    ASSERT_TRUE(b.Allocate(c.Width, h, vx24RGB));
    const bool alpha = c.Channels == 2 || c.Channels == 4;
    if (alpha) {
      ASSERT_NE(b.AlphaChannel(), nullptr);
    }
    for (int y = 0; y < h; ++y) std::memset(b.ScanLine(y), 0xEE, size_t(c.Width) * 3);
    const int count = c.Count < 0 ? c.Width - c.X : c.Count;
    for (int y = 0; y < h; ++y) {
      std::vector<uint8_t> src(size_t(count) * size_t(c.Channels));
      for (size_t i = 0; i < src.size(); ++i) src[i] = Sample(y, int(i));
      VXCodecStoreRow8(b, y, src.data(), c.Channels, c.X, c.Count);
    }
    for (int y = 0; y < h; ++y) {
      const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
      for (int x = 0; x < c.Width; ++x) {
        const uint8_t* p = row + size_t(x) * 3;
        if (x < c.X || x >= c.X + count) {
          ASSERT_TRUE(p[0] == 0xEE && p[1] == 0xEE && p[2] == 0xEE) << "outside the segment: row " << y << ", x " << x;
          continue;
        }
        const int s = (x - c.X) * c.Channels;
        const bool grey = c.Channels <= 2;
        ASSERT_EQ(p[0], Sample(y, grey ? s : s + 2)) << "row " << y << ", x " << x;
        ASSERT_EQ(p[1], Sample(y, grey ? s : s + 1)) << "row " << y << ", x " << x;
        ASSERT_EQ(p[2], Sample(y, s)) << "row " << y << ", x " << x;
        if (alpha) {
          const auto* a = static_cast<const uint8_t*>(b.AlphaChannelOpt()->ScanLine(y));
          ASSERT_EQ(a[x], Sample(y, s + c.Channels - 1)) << "alpha: row " << y << ", x " << x;
        }
      }
    }
  }
}

// The prefault changes no pixel, in either row order, also when the pages were made copy-on-write
// by a child that wrote into its own copy of them.
TEST(CodecOutput, PrefaultRowsKeepsThePixels) {
  for (const TVXBitmapOrigin origin : {vxboBOTTOMLEFT, vxboTOPLEFT}) {
    SCOPED_TRACE(origin == vxboTOPLEFT ? "top-left origin" : "bottom-left origin");
    TVXBitmap b;
    ASSERT_TRUE(b.Allocate(1001, 37, vx24RGB));
    b.SetOrigin(origin);
    std::ptrdiff_t step = 0;
    ASSERT_NE(b.RowBlock(step), nullptr);
    for (int y = 0; y < b.Height(); ++y) {
      auto* row = static_cast<uint8_t*>(b.ScanLine(y));
      for (int i = 0; i < b.Width() * 3; ++i) row[i] = Sample(y, i);
    }
    TProgressRec progress;
    const TVXChildOutcome r = VXRunChildDecode(
        [&] {
          for (int y = 0; y < b.Height(); ++y) std::memset(b.ScanLine(y), 0, size_t(b.Width()) * 3);
          return std::string();
        },
        20000, progress);
    ASSERT_EQ(r.Kind, TVXChildOutcome::Done) << r.Text;
    VXCodecPrefaultRows(b);
    for (int y = 0; y < b.Height(); ++y) {
      const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
      for (int i = 0; i < b.Width() * 3; ++i) ASSERT_EQ(row[i], Sample(y, i)) << "row " << y << ", byte " << i;
    }
  }
}
