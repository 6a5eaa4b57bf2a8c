// Fuzzes the writers' colour conversion of CMYK and L*a*b* images by round trips through the PNG
// writer (see write_color_harness.h). Run it with the input cap, e.g.
//   fuzz_write_color -max_len=1027 NEW_CORPUS fuzz/corpus/write_color
#include <cstdio>
#include <cstdlib>

#include "fuzz/write_color_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > vx::kVXFuzzWriteColorMaxInput) return -1;  // not added to the corpus
  if (const char* failure = vx::VXFuzzWriteColorCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
