// The regression corpora of the TIFF fuzzers (fuzz/corpus/tiff, fuzz/corpus/tiff_strip) replayed
// through the fuzzers' own checks.
#include <gtest/gtest.h>

#include "fuzz/tiff_harness.h"
#include "fuzz/tiff_strip_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(CodecTiffFuzzCorpus, SeedsPassTheFuzzerChecks) { test::ExpectFuzzSeedsPass("tiff", VXFuzzTiffCheck); }

TEST(CodecTiffFuzzCorpus, StripSeedsPassTheFuzzerChecks) {
  test::ExpectFuzzSeedsPass("tiff_strip", VXFuzzTiffStripCheck);
}
