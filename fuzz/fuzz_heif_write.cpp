// Fuzzes the HEIF writer by round trips (see heif_write_harness.h): random tiny bitmaps of every
// pixel format, with and without alpha, random codings and settings, saved to memory and decoded
// by libheif again. Run it with the input cap, e.g.
//   fuzz_heif_write -max_len=2048 NEW_CORPUS fuzz/corpus/heif_write
#include <cstdio>
#include <cstdlib>

#include "fuzz/heif_write_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > vx::kVXFuzzHeifWriteMaxInput) return -1;  // not added to the corpus
  if (const char* failure = vx::VXFuzzHeifWriteCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
