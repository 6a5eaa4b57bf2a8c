// Fuzzes the TIFF reader and the TIFF directory reader (see tiff_harness.h). Run it with the
// dictionary of tags and the input cap, e.g.
//   fuzz_tiff -dict=fuzz/tiff.dict -max_len=8192 NEW_CORPUS fuzz/corpus/tiff
#include <cstdio>
#include <cstdlib>

#include "fuzz/tiff_harness.h"
#include "settings/global_settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every structure of the format fits in a small image; 2^18 pixels is 512 x 512.
  vx::VXGlobalSettings().SetMaxImagePixels(int64_t(1) << 18);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > vx::kVXFuzzTiffMaxInput) return -1;  // not added to the corpus
  if (const char* failure = vx::VXFuzzTiffCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
