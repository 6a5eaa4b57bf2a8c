// Fuzzes the TIFF writer by round trips (see tiff_write_harness.h).
#include <cstdio>
#include <cstdlib>

#include "fuzz/tiff_write_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (const char* failure = vx::VXFuzzTiffWriteCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
