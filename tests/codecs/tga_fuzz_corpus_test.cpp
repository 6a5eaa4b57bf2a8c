// The TGA fuzzer's regression corpus (fuzz/corpus/tga) replayed through the fuzzer's own checks.
#include <gtest/gtest.h>

#include "fuzz/tga_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(CodecTgaFuzzCorpus, SeedsPassTheFuzzerChecks) { test::ExpectFuzzSeedsPass("tga", VXFuzzTgaCheck); }
