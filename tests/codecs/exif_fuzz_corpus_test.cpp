// The Exif block fuzzer's regression corpus (fuzz/corpus/exif) replayed through the fuzzer's own
// checks.
#include <gtest/gtest.h>

#include "fuzz/exif_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(CodecExifFuzzCorpus, SeedsPassTheFuzzerChecks) { test::ExpectFuzzSeedsPass("exif", VXFuzzExifCheck); }
