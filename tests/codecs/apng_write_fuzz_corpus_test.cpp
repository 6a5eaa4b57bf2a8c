// The animated PNG writer fuzzer's seeds (fuzz/corpus/apng_write) replayed through its round trip.
#include <gtest/gtest.h>

#include "fuzz/apng_write_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(CodecApngWriteFuzzCorpus, SeedsPassTheRoundTrip) { test::ExpectFuzzSeedsPass("apng_write", VXFuzzApngWriteCheck); }
