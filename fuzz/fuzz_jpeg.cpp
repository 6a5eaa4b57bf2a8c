// Fuzzes the JPEG reader (see jpeg_harness.h). Run it with the dictionary of marker codes and the
// input cap, e.g.
//   fuzz_jpeg -dict=fuzz/jpeg.dict -max_len=8192 NEW_CORPUS fuzz/corpus/jpeg
#include <cstdio>
#include <cstdlib>

#include "fuzz/jpeg_harness.h"
#include "settings/global_settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every structure of the format fits in a small image: images of millions of pixels (a few bytes
  // of entropy-coded data may declare them) only cost time without reaching new code.
  vx::VXGlobalSettings().SetMaxImagePixels(int64_t(1) << 18);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > vx::kVXFuzzJpegMaxInput) return -1;  // not added to the corpus
  if (const char* failure = vx::VXFuzzJpegCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
