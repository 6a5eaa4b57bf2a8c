// Fuzzes the writers by round trips (see write_harness.h): each input is an image and the options
// of a save, saved into memory, loaded back and compared. Run it with the input cap, e.g.
//   fuzz_write -max_len=28680 NEW_CORPUS fuzz/corpus/write
#include <cstdio>
#include <cstdlib>

#include "fuzz/write_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > vx::kVXFuzzWriteMaxInput) return -1;  // not added to the corpus
  if (const char* failure = vx::VXFuzzWriteCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
