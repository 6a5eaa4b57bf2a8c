// The PNG writer fuzzer's seeds (fuzz/corpus/png_write) replayed through the fuzzer's round trip.
#include <gtest/gtest.h>

#include "fuzz/png_write_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(CodecPngWriteFuzzCorpus, SeedsPassTheRoundTrip) { test::ExpectFuzzSeedsPass("png_write", VXFuzzPngWriteCheck); }
