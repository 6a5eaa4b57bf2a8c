// The PSD fuzzer's regression corpus (fuzz/corpus/psd) replayed through the fuzzer's own checks.
#include <gtest/gtest.h>

#include "fuzz/psd_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(CodecPsdFuzzCorpus, SeedsPassTheFuzzerChecks) { test::ExpectFuzzSeedsPass("psd", VXFuzzPsdCheck); }
