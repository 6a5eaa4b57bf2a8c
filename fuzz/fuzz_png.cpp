// Fuzzes the PNG reader (see png_harness.h). Run it with the dictionary of chunk names and the
// input cap, e.g.
//   fuzz_png -dict=fuzz/png.dict -max_len=4096 NEW_CORPUS fuzz/corpus/png
#include <cstdio>
#include <cstdlib>

#include "fuzz/png_harness.h"
#include "settings/global_settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The size check is the same code at any limit, and every structure of the format fits in a
  // small image: images of millions of pixels (a few KB of 1-bit data may declare them) only cost
  // time without reaching new code. 2^18 pixels is 512 x 512.
  vx::VXGlobalSettings().SetMaxImagePixels(int64_t(1) << 18);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > vx::kVXFuzzPngMaxInput) return -1;  // not added to the corpus
  if (const char* failure = vx::VXFuzzPngCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
