#include "codecs/common/packbits.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// VXUnpackBitsPadded on Src and a destination of DstSize, both followed by spare bytes (junk that
// looks like codes in the source): the same counts and bytes up to Produced as Plain, the result
// of VXUnpackBits.
void ExpectPaddedMatches(const std::vector<uint8_t>& Src, size_t DstSize, const TVXPackBitsResult& Plain) {
  std::vector<uint8_t> src = Src, plain(DstSize);
  src.resize(Src.size() + kVXPackBitsPadding, 0x7F);
  VXUnpackBits(Src.data(), Src.size(), plain.data(), DstSize);
  std::vector<uint8_t> dst(DstSize + kVXPackBitsPadding, 0xEE);
  const TVXPackBitsResult r = VXUnpackBitsPadded(src.data(), Src.size(), dst.data(), DstSize);
  EXPECT_EQ(r.Consumed, Plain.Consumed);
  ASSERT_EQ(r.Produced, Plain.Produced);
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + std::ptrdiff_t(r.Produced), dst.begin()));
}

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
  ExpectPaddedMatches(c.Src, c.DstSize, r);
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

// The decoding as the header comment states it, one byte at a time.
TVXPackBitsResult Reference(const std::vector<uint8_t>& Src, std::vector<uint8_t>& Dst) {
  size_t in = 0, out = 0;
  while (out < Dst.size() && in < Src.size()) {
    const int n = int8_t(Src[in++]);
    if (n >= 0) {
      for (int i = 0; i <= n && in < Src.size(); ++i, ++in)
        if (out < Dst.size()) Dst[out++] = Src[in];
    } else if (n != -128) {
      if (in >= Src.size()) break;
      const uint8_t v = Src[in++];
      for (int i = 0; i < 1 - n && out < Dst.size(); ++i) Dst[out++] = v;
    }
  }
  return {in, out};
}

// Long streams of every kind of code (literals and runs of 1 to 128, no-ops, in random order)
// take the block-copying path far from the ends: the result matches the plain decoding for
// destinations shorter than, equal to and longer than what the codes produce, and for sources
// cut anywhere, and nothing past the destination is written; the padded form, which takes the
// block steps up to both ends, gives the same.
TEST(PackBitsLong, MatchesThePlainDecodingAtEveryLength) {
  uint32_t state = 12345;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  for (int stream = 0; stream < 40; ++stream) {
    std::vector<uint8_t> src;
    size_t produced = 0;
    while (src.size() < 3000) {
      const uint32_t n = next();
      const size_t count = 1 + (n >> 8) % ((n & 0x30) ? 128 : 6);
      if ((n & 3) == 0) {
        src.push_back(0x80);
      } else if (n & 1) {
        src.push_back(uint8_t(count - 1));
        for (size_t i = 0; i < count; ++i) src.push_back(uint8_t(next()));
        produced += count;
      } else if (count > 1) {
        src.push_back(uint8_t(257 - count));
        src.push_back(uint8_t(n >> 24));
        produced += count;
      }
    }
    for (const size_t cut : {src.size(), src.size() - 1, src.size() / 2 + size_t(stream)}) {
      const std::vector<uint8_t> part(src.begin(), src.begin() + std::ptrdiff_t(cut));
      for (const size_t dstSize : {produced, produced / 3 + size_t(stream), produced + 100}) {
        std::vector<uint8_t> expected(dstSize, 0);
        const TVXPackBitsResult e = Reference(part, expected);
        std::vector<uint8_t> dst(dstSize + 16, 0xEE);
        const TVXPackBitsResult r = VXUnpackBits(part.data(), part.size(), dst.data(), dstSize);
        ASSERT_EQ(r.Consumed, e.Consumed) << stream << " " << cut << " " << dstSize;
        ASSERT_EQ(r.Produced, e.Produced) << stream << " " << cut << " " << dstSize;
        EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + std::ptrdiff_t(e.Produced), dst.begin()));
        EXPECT_EQ(std::vector<uint8_t>(dst.begin() + std::ptrdiff_t(dstSize), dst.end()), std::vector<uint8_t>(16, 0xEE));
        ExpectPaddedMatches(part, dstSize, r);
      }
    }
  }
}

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
