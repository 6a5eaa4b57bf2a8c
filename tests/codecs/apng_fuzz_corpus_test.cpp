// The animated PNG fuzzer's regression corpus (fuzz/corpus/apng) replayed through the fuzzer's
// own checks.
#include <gtest/gtest.h>

#include "fuzz/apng_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(CodecApngFuzzCorpus, SeedsPassTheFuzzerChecks) { test::ExpectFuzzSeedsPass("apng", VXFuzzApngCheck); }
