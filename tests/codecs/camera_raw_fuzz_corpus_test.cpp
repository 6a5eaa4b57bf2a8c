// The camera-raw fuzzer's regression corpus (fuzz/corpus/camera_raw) replayed through its checks.
#include <gtest/gtest.h>

#include "fuzz/camera_raw_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(CameraRawFuzzCorpus, SeedsPassTheFuzzerChecks) { test::ExpectFuzzSeedsPass("camera_raw", VXFuzzCameraRawCheck); }
