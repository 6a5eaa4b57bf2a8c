// Fuzzes the JPEG 2000 writer by round trips (see jp2_write_harness.h): random small images of
// every pixel format, with and without alpha, random coding parameters, JP2 files and bare code
// streams, saved to memory and decoded back by the library's JPEG 2000 decoder.
// Run it with the input cap, e.g.
//   fuzz_jp2_write -max_len=4096 NEW_CORPUS fuzz/corpus/jp2_write
#include <cstdio>
#include <cstdlib>

#include "fuzz/jp2_write_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > vx::kVXFuzzJp2WriteMaxInput) return -1;  // not added to the corpus
  if (const char* failure = vx::VXFuzzJp2WriteCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
