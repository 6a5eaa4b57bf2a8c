// The platform codec fuzzers' regression corpora (fuzz/corpus/webp, heif, jp2, jxl,
// jxr, and adapters for the service around them) replayed
// through the fuzzers' own checks.
#include <gtest/gtest.h>

#include "fuzz/platform_codec_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(PlatformCodecFuzzCorpus, WebPSeedsPassTheFuzzerChecks) { test::ExpectFuzzSeedsPass("webp", VXFuzzWebPCheck); }
TEST(PlatformCodecFuzzCorpus, HEIFSeedsPassTheFuzzerChecks) { test::ExpectFuzzSeedsPass("heif", VXFuzzHEIFCheck); }
TEST(PlatformCodecFuzzCorpus, JP2SeedsPassTheFuzzerChecks) { test::ExpectFuzzSeedsPass("jp2", VXFuzzJP2Check); }
TEST(PlatformCodecFuzzCorpus, JXLSeedsPassTheFuzzerChecks) { test::ExpectFuzzSeedsPass("jxl", VXFuzzJXLCheck); }
TEST(PlatformCodecFuzzCorpus, JXRSeedsPassTheFuzzerChecks) { test::ExpectFuzzSeedsPass("jxr", VXFuzzJXRCheck); }
TEST(PlatformCodecFuzzCorpus, AdaptersSeedsPassTheServiceChecks) { test::ExpectFuzzSeedsPass("adapters", VXFuzzAdaptersCheck); }
