// The JPEG 2000 writer fuzzer's seeds (fuzz/corpus/jp2_write) replayed through the fuzzer's round trip.
#include <gtest/gtest.h>

#include "fuzz/jp2_write_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(CodecJp2WriteFuzzCorpus, SeedsPassTheRoundTrip) { test::ExpectFuzzSeedsPass("jp2_write", VXFuzzJp2WriteCheck); }
