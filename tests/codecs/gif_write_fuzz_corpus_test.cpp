// The GIF writer fuzzer's seeds (fuzz/corpus/gif_write) replayed through the fuzzer's round trip.
#include <gtest/gtest.h>

#include "fuzz/gif_write_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(GifWriteFuzzCorpus, SeedsPassTheRoundTrip) { test::ExpectFuzzSeedsPass("gif_write", VXFuzzGifWriteCheck); }
