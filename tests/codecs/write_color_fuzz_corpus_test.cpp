// The seeds of the writers' colour-conversion fuzzer pass its round trip.
#include <gtest/gtest.h>

#include "fuzz/write_color_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(WriteColorFuzzCorpus, SeedsPassTheRoundTrip) { test::ExpectFuzzSeedsPass("write_color", VXFuzzWriteColorCheck); }
