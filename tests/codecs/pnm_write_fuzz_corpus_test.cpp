// The PNM/PAM and WBMP writers' round-trip fuzzer's corpus (fuzz/corpus/pnm_write) replayed
// through the fuzzer's own checks.
#include <gtest/gtest.h>

#include "fuzz/pnm_write_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(CodecPnmWriteFuzzCorpus, SeedsPassTheFuzzerChecks) { test::ExpectFuzzSeedsPass("pnm_write", VXFuzzPnmWriteCheck); }
