// Fuzzes the PNG reader through the IO component (see png_harness.h).
#include <cstdio>
#include <cstdlib>

#include "fuzz/png_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (const char* failure = vx::VXFuzzPngCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
