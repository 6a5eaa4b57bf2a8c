// The bytes of a DICOM element's value: kept inline up to kInline bytes, on the heap beyond.
// Every way a value changes size or owner must keep exactly its bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "io/io_params_meta.h"

namespace vx {
namespace {

std::vector<uint8_t> Pattern(size_t n, uint8_t Seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(Seed + i * 7);
  return v;
}

TVXDICOMValue Made(const std::vector<uint8_t>& Bytes) {
  TVXDICOMValue v;
  v.assign(Bytes.data(), Bytes.data() + Bytes.size());
  return v;
}

TEST(DicomValue, KeepsItsBytesAcrossTheInlineLimit) {
  constexpr size_t k = TVXDICOMValue::kInline;
  for (const size_t n : {size_t(0), size_t(1), k - 1, k, k + 1, size_t(70000)})
    for (const size_t m : {size_t(0), size_t(3), k, k + 1, size_t(5000)}) {
      SCOPED_TRACE(testing::Message() << n << " then " << m << " bytes");
      const std::vector<uint8_t> a = Pattern(n, 1), b = Pattern(m, 100);
      TVXDICOMValue v = Made(a);
      EXPECT_EQ(v, a);

      TVXDICOMValue copy(v);  // a copy owns its own bytes
      TVXDICOMValue moved(std::move(v));
      EXPECT_EQ(copy, a);
      EXPECT_EQ(moved, a);
      EXPECT_TRUE(v.empty());  // NOLINT(bugprone-use-after-move): a moved-from value is empty

      copy.assign(b.data(), b.data() + b.size());  // heap or inline, larger or smaller
      EXPECT_EQ(copy, b);
      EXPECT_EQ(moved, a);
      moved = copy;
      EXPECT_EQ(moved, b);
      copy = Made(a);
      EXPECT_EQ(copy, a);
      EXPECT_EQ(moved, b);

      // Growing keeps the bytes and adds zeros; shrinking keeps the first ones.
      TVXDICOMValue grown = Made(a);
      grown.resize(n + m);
      std::vector<uint8_t> want = a;
      want.resize(n + m, 0);
      EXPECT_EQ(grown, want);
      grown.resize(n / 2);
      want.resize(n / 2);
      EXPECT_EQ(grown, want);
    }
}

TEST(DicomValue, EqualityLooksAtEveryByte) {
  const std::vector<uint8_t> a = Pattern(200, 3);
  std::vector<uint8_t> b = a;
  b[199] ^= 1;
  EXPECT_FALSE(Made(a) == Made(b));
  EXPECT_FALSE(Made(a) == std::vector<uint8_t>(a.begin(), a.end() - 1));
  EXPECT_TRUE(TVXDICOMValue{} == std::vector<uint8_t>{});
  EXPECT_EQ((TVXDICOMValue{'1', '.', '2'}), (std::vector<uint8_t>{'1', '.', '2'}));
}

}  // namespace
}  // namespace vx
