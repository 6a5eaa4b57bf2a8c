// The PNG fuzzer's regression corpus (fuzz/corpus/png) replayed through the fuzzer's own checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/png_harness.h"

using namespace vx;
namespace fs = std::filesystem;

TEST(CodecPngFuzzCorpus, SeedsPassTheFuzzerChecks) {
  const fs::path d = fs::path(VX_TEST_DATA_DIR).parent_path().parent_path() / "fuzz" / "corpus" / "png";
  std::error_code ec;
  ASSERT_TRUE(fs::is_directory(d, ec)) << d;
  int n = 0;
  for (const auto& e : fs::directory_iterator(d)) {
    std::ifstream in(e.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const char* failure = VXFuzzPngCheck(bytes.data(), bytes.size());
    EXPECT_EQ(failure, nullptr) << e.path() << ": " << (failure ? failure : "");
    ++n;
  }
  EXPECT_GT(n, 0);
}
