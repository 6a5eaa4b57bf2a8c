#include "codecs/common/packbits.h"

#include <gtest/gtest.h>

#include <vector>

namespace vx {
namespace {

struct PackBitsCase {
  const char* Name;
  std::vector<uint8_t> Src;
  size_t DstSize;
  std::vector<uint8_t> Expected;  // the destination after the call (pre-filled with 0xEE)
  size_t Consumed;
};

class PackBitsTest : public testing::TestWithParam<PackBitsCase> {};

TEST_P(PackBitsTest, DecodesWithinBothBuffers) {
  const PackBitsCase& c = GetParam();
  std::vector<uint8_t> dst(c.DstSize + 4, 0xEE);  // guard bytes after the destination
  const TVXPackBitsResult r = VXUnpackBits(c.Src.data(), c.Src.size(), dst.data(), c.DstSize);
  std::vector<uint8_t> expected = c.Expected;
  expected.resize(c.DstSize + 4, 0xEE);
  EXPECT_EQ(dst, expected);
  EXPECT_EQ(r.Consumed, c.Consumed);
  size_t produced = 0;
  while (produced < c.Expected.size() && produced < c.DstSize) ++produced;
  EXPECT_EQ(r.Produced, produced);
}

const PackBitsCase kCases[] = {
    {"LiteralThenRun", {2, 1, 2, 3, 0xFE, 9}, 6, {1, 2, 3, 9, 9, 9}, 6},
    {"MinusOneTwentyEightIsNoOp", {0x80, 0, 7}, 1, {7}, 3},
    {"RunCrossingRowEndConsumedWhole", {0x81, 5, 0, 6}, 4, {5, 5, 5, 5}, 2},
    {"LiteralCrossingRowEndConsumedWhole", {3, 1, 2, 3, 4, 0, 9}, 2, {1, 2}, 5},
    {"LiteralCutByEndOfSource", {5, 1, 2}, 6, {1, 2}, 3},
    {"RunWithoutValueStops", {0xFD}, 4, {}, 1},
    {"EmptySource", {}, 3, {}, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, PackBitsTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(PackBitsReverse, ReversesHeadersAndData) {
  // Header 1 (literal of two) reversed is 0x80; data 0x01 reversed is 0x80, 0x03 is 0xC0.
  const uint8_t src[] = {0x80, 0x01, 0x03};
  uint8_t dst[2] = {};
  const TVXPackBitsResult r = VXUnpackBits(src, sizeof src, dst, sizeof dst, true);
  EXPECT_EQ(r.Produced, 2u);
  EXPECT_EQ(dst[0], 0x80);
  EXPECT_EQ(dst[1], 0xC0);
}

}  // namespace
}  // namespace vx
