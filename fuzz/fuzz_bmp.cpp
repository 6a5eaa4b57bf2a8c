// Fuzzes the BMP, ICO and CUR readers through the IO component (see bmp_harness.h).
#include <cstdio>
#include <cstdlib>

#include "fuzz/bmp_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (const char* failure = vx::VXFuzzBmpCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
