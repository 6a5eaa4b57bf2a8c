// The PNG fuzzer's regression corpus (fuzz/corpus/png) replayed through the fuzzer's own checks.
#include <gtest/gtest.h>

#include "fuzz/png_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(CodecPngFuzzCorpus, SeedsPassTheFuzzerChecks) { test::ExpectFuzzSeedsPass("png", VXFuzzPngCheck); }
