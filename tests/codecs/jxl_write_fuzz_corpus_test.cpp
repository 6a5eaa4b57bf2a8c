// The JPEG XL writer fuzzer's seeds (fuzz/corpus/jxl_write) replayed through the fuzzer's round trip.
#include <gtest/gtest.h>

#include "fuzz/jxl_write_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(JxlWriteFuzzCorpus, SeedsPassTheRoundTrip) { test::ExpectFuzzSeedsPass("jxl_write", VXFuzzJxlWriteCheck); }
