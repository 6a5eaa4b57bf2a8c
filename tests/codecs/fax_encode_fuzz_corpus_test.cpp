// The fax encoder's round-trip fuzzer's regression corpus (fuzz/corpus/fax_encode) replayed
// through the fuzzer's own checks.
#include <gtest/gtest.h>

#include "fuzz/fax_encode_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(FaxEncodeFuzzCorpus, SeedsPassTheFuzzerChecks) { test::ExpectFuzzSeedsPass("fax_encode", VXFuzzFaxEncodeCheck); }
