// Fuzzes the PNM/PAM and WBMP writers by round trips (see pnm_write_harness.h).
#include <cstdio>
#include <cstdlib>

#include "fuzz/pnm_write_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (const char* failure = vx::VXFuzzPnmWriteCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
