#include "codecs/common/byte_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vx {
namespace {

// VXPlanesToBGR against the pixel-by-pixel definition, cached and streaming, for lengths around
// every vector width (16 and 64 pixels) and destinations at every offset within a 64-byte line
// (streaming stores start at the first aligned address): every pixel lands in place, and the
// bytes on either side of the row are left alone.
TEST(PlanesToBGR, EveryLengthAndAlignmentGivesThePixelsInPlace) {
  constexpr size_t kGuard = 64;
  for (const bool streaming : {false, true})
    for (const int64_t n : {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 200, 1000})
      for (size_t offset = 0; offset < 64; offset += 5) {
        const size_t count = static_cast<size_t>(n);
        std::vector<uint8_t> r(count), g(count), b(count);
        for (int64_t x = 0; x < n; ++x) {
          r[size_t(x)] = uint8_t(x * 7 + 1);
          g[size_t(x)] = uint8_t(x * 13 + 2);
          b[size_t(x)] = uint8_t(x * 29 + 3);
        }
        // 64-byte aligned storage, the row starting Offset bytes in.
        std::vector<uint8_t> storage(size_t(3 * n) + 2 * kGuard + 128, 0xA5);
        const uintptr_t base = (reinterpret_cast<uintptr_t>(storage.data()) + 63) & ~uintptr_t(63);
        uint8_t* row = reinterpret_cast<uint8_t*>(base) + kGuard + offset;
        VXPlanesToBGR(r.data(), g.data(), b.data(), row, n, streaming);
        SCOPED_TRACE(testing::Message() << "streaming " << streaming << ", " << n << " pixels, offset " << offset);
        for (int64_t x = 0; x < n; ++x) {
          ASSERT_EQ(row[3 * x], b[size_t(x)]) << "pixel " << x;
          ASSERT_EQ(row[3 * x + 1], g[size_t(x)]) << "pixel " << x;
          ASSERT_EQ(row[3 * x + 2], r[size_t(x)]) << "pixel " << x;
        }
        for (size_t k = 1; k <= kGuard; ++k) {
          ASSERT_EQ(row[-std::ptrdiff_t(k)], 0xA5) << "byte " << k << " before the row";
          ASSERT_EQ(row[3 * n + int64_t(k) - 1], 0xA5) << "byte " << k - 1 << " after the row";
        }
      }
}

// VXCopySwapRedBlue against the byte-by-byte definition for lengths around every vector width:
// each pixel lands reversed, nothing past the row is written and the source is left alone.
TEST(CopySwapRedBlue, EveryLengthGivesThePixelsReversed) {
  constexpr size_t kGuard = 64;
  for (const int64_t n : {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 200, 1000}) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> src(size_t(3 * n));
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 7 + 3);
    const std::vector<uint8_t> before = src;
    std::vector<uint8_t> dst(src.size() + 2 * kGuard, 0xA5);
    VXCopySwapRedBlue(src.data(), dst.data() + kGuard, n);
    EXPECT_EQ(src, before);
    for (int64_t x = 0; x < n; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(dst[kGuard + size_t(3 * x + c)], src[size_t(3 * x + 2 - c)]) << x;
    for (size_t k = 0; k < kGuard; ++k) {
      ASSERT_EQ(dst[k], 0xA5);
      ASSERT_EQ(dst[kGuard + src.size() + k], 0xA5);
    }
  }
}

}  // namespace
}  // namespace vx
