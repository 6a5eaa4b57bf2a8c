// The writers' round-trip fuzzer's regression corpus (fuzz/corpus/write) replayed through the
// fuzzer's own checks.
#include <gtest/gtest.h>

#include "fuzz/write_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(WriteFuzzCorpus, SeedsPassTheFuzzerChecks) { test::ExpectFuzzSeedsPass("write", VXFuzzWriteCheck); }
