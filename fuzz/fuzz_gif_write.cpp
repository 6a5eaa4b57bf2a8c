// Fuzzes the GIF writer by round trips (see gif_write_harness.h): random small images and
// animations of every pixel format, with and without alpha, random writing parameters, saved to
// memory and composed back by the library's reader; and the LZW encoder against the decoder.
// Run it with the input cap, e.g.
//   fuzz_gif_write -max_len=4096 NEW_CORPUS fuzz/corpus/gif_write
#include <cstdio>
#include <cstdlib>

#include "fuzz/gif_write_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > vx::kVXFuzzGifWriteMaxInput) return -1;  // not added to the corpus
  if (const char* failure = vx::VXFuzzGifWriteCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
