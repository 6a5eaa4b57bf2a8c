// Fuzzes the animated PNG writer by round trips (see apng_write_harness.h): random small
// animations of every pixel format, with and without alpha, random delays, loop counts and
// writing parameters, saved to memory and every frame composed back by the library's reader. Run
// it with the input cap, e.g.
//   fuzz_apng_write -max_len=4096 NEW_CORPUS fuzz/corpus/apng_write
#include <cstdio>
#include <cstdlib>

#include "fuzz/apng_write_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > vx::kVXFuzzApngWriteMaxInput) return -1;  // not added to the corpus
  if (const char* failure = vx::VXFuzzApngWriteCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
