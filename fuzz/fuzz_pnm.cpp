// Fuzzes the PBM/PGM/PPM and WBMP readers through the IO component (see pnm_harness.h).
#include <cstdio>
#include <cstdlib>

#include "fuzz/pnm_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (const char* failure = vx::VXFuzzPnmCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
