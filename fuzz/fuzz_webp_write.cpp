// Fuzzes the WebP writer by round trips (see webp_write_harness.h): random small images and
// animations of every pixel format, with and without alpha, lossy or lossless at random settings,
// saved to memory and read back by the library's reader. Run it with the input cap, e.g.
//   fuzz_webp_write -max_len=4096 NEW_CORPUS fuzz/corpus/webp_write
#include <cstdio>
#include <cstdlib>

#include "fuzz/webp_write_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > vx::kVXFuzzWebPWriteMaxInput) return -1;  // not added to the corpus
  if (const char* failure = vx::VXFuzzWebPWriteCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
