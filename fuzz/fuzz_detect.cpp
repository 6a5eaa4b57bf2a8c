// Fuzzes format detection and the buffered read stream (see detect_harness.h).
#include <cstdio>
#include <cstdlib>

#include "fuzz/detect_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (const char* failure = vx::VXFuzzDetectCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
