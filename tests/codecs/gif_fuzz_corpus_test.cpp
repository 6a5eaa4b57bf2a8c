// The GIF fuzzer's regression corpus (fuzz/corpus/gif) replayed through the fuzzer's own checks.
#include <gtest/gtest.h>

#include "fuzz/gif_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(CodecGifFuzzCorpus, SeedsPassTheFuzzerChecks) { test::ExpectFuzzSeedsPass("gif", VXFuzzGifCheck); }
