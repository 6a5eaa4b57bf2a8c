// Fuzzes the selection stream reader of the view (see selection_harness.h).
#include <cstdio>
#include <cstdlib>

#include "fuzz/selection_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (const char* failure = vx::VXFuzzSelectionCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
