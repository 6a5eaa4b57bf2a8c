// The PBM/PGM/PPM and WBMP fuzzer's regression corpus (fuzz/corpus/pnm) replayed through the
// fuzzer's own checks.
#include <gtest/gtest.h>

#include "fuzz/pnm_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(CodecPnmFuzzCorpus, SeedsPassTheFuzzerChecks) { test::ExpectFuzzSeedsPass("pnm", VXFuzzPnmCheck); }
