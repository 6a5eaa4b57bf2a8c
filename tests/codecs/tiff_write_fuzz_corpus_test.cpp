// The TIFF writer's round-trip fuzzer's corpus (fuzz/corpus/tiff_write) replayed through the
// fuzzer's own checks.
#include <gtest/gtest.h>

#include "fuzz/tiff_write_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(TiffWriteFuzzCorpus, SeedsPassTheFuzzerChecks) { test::ExpectFuzzSeedsPass("tiff_write", VXFuzzTiffWriteCheck); }
