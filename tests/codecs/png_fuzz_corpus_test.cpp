// The PNG fuzzer's regression corpus (fuzz/corpus/png) replayed through the fuzzer's own checks.
#include <gtest/gtest.h>

#include "codecs/png/png_whole_read.h"
#include "fuzz/png_harness.h"
#include "tests/test_files.h"

using namespace vx;

// The seeds also reach the whole-image decoding, which the fuzzer compares with libpng's.
TEST(CodecPngFuzzCorpus, SeedsPassTheFuzzerChecks) {
  const int64_t before = VXPngWholeImagesRead();
  test::ExpectFuzzSeedsPass("png", VXFuzzPngCheck);
  EXPECT_GT(VXPngWholeImagesRead(), before);
}
