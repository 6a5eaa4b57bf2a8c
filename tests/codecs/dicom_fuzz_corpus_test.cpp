// The DICOM fuzzer's regression corpus (fuzz/corpus/dicom) replayed through the fuzzer's own checks.
#include <gtest/gtest.h>

#include "fuzz/dicom_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(CodecDicomFuzzCorpus, SeedsPassTheFuzzerChecks) { test::ExpectFuzzSeedsPass("dicom", VXFuzzDicomCheck); }
