// The PCX/DCX fuzzer's regression corpus (fuzz/corpus/pcx) replayed through the fuzzer's own
// checks.
#include <gtest/gtest.h>

#include "fuzz/pcx_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(CodecPcxFuzzCorpus, SeedsPassTheFuzzerChecks) { test::ExpectFuzzSeedsPass("pcx", VXFuzzPcxCheck); }
