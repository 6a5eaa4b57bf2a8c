// The clipboard-paste fuzzer's regression corpus (fuzz/corpus/clipboard) replayed through the
// fuzzer's own checks.
#include <gtest/gtest.h>

#include "fuzz/clipboard_harness.h"
#include "tests/test_files.h"

using namespace vx;

TEST(CodecClipboardFuzzCorpus, SeedsPassTheFuzzerChecks) {
  test::ExpectFuzzSeedsPass("clipboard", VXFuzzClipboardCheck);
}
