// The TIFF fuzzer's regression corpus (fuzz/corpus/tiff) replayed through the fuzzer's own checks.
#include <gtest/gtest.h>

#include "fuzz/tiff_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(CodecTiffFuzzCorpus, SeedsPassTheFuzzerChecks) { test::ExpectFuzzSeedsPass("tiff", VXFuzzTiffCheck); }
