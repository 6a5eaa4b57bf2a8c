// The JPEG fuzzer's regression corpus (fuzz/corpus/jpeg) replayed through the fuzzer's own checks.
#include <gtest/gtest.h>

#include "fuzz/jpeg_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(CodecJpegFuzzCorpus, SeedsPassTheFuzzerChecks) { test::ExpectFuzzSeedsPass("jpeg", VXFuzzJpegCheck); }
