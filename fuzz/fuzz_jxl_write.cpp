// Fuzzes the JPEG XL writer by round trips (see jxl_write_harness.h): random small bitmaps of every
// pixel format, with and without alpha, lossless or lossy at a low effort, saved to memory and
// decoded by the library's JPEG XL adapter. Run it with the input cap, e.g.
//   fuzz_jxl_write -max_len=2048 NEW_CORPUS fuzz/corpus/jxl_write
#include <cstdio>
#include <cstdlib>

#include "fuzz/jxl_write_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > vx::kVXFuzzJxlWriteMaxInput) return -1;  // not added to the corpus
  if (const char* failure = vx::VXFuzzJxlWriteCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
