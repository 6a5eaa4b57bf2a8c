// The raw-record fuzzer's regression corpus (fuzz/corpus/raw) replayed through its own checks.
#include <gtest/gtest.h>

#include "fuzz/raw_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(BitmapRawFuzzCorpus, SeedsPassTheFuzzerChecks) { test::ExpectFuzzSeedsPass("raw", VXFuzzRawCheck); }
