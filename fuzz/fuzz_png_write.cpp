// Fuzzes the PNG writer by round trips (see png_write_harness.h): random small bitmaps of every
// pixel format, with and without alpha, random writing parameters, saved to memory and read back
// by libpng and by the library's reader. Run it with the input cap, e.g.
//   fuzz_png_write -max_len=4096 NEW_CORPUS fuzz/corpus/png_write
#include <cstdio>
#include <cstdlib>

#include "fuzz/png_write_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > vx::kVXFuzzPngWriteMaxInput) return -1;  // not added to the corpus
  if (const char* failure = vx::VXFuzzPngWriteCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
