// The WebP writer fuzzer's seeds (fuzz/corpus/webp_write) replayed through the fuzzer's round trip.
#include <gtest/gtest.h>

#include "fuzz/webp_write_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(CodecWebPWriteFuzzCorpus, SeedsPassTheRoundTrip) { test::ExpectFuzzSeedsPass("webp_write", VXFuzzWebPWriteCheck); }
