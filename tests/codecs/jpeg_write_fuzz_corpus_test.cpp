// The JPEG writer's round-trip fuzzer's regression corpus (fuzz/corpus/jpeg_write) replayed
// through the fuzzer's own checks.
#include <gtest/gtest.h>

#include "fuzz/jpeg_write_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(JpegWriteFuzzCorpus, SeedsPassTheFuzzerChecks) { test::ExpectFuzzSeedsPass("jpeg_write", VXFuzzJpegWriteCheck); }
