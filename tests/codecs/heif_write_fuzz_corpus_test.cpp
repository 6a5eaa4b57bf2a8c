// The HEIF writer fuzzer's seeds (fuzz/corpus/heif_write) replayed through the fuzzer's round trip.
#include <gtest/gtest.h>

#include "fuzz/heif_write_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(CodecHeifWriteFuzzCorpus, SeedsPassTheRoundTrip) { test::ExpectFuzzSeedsPass("heif_write", VXFuzzHeifWriteCheck); }
