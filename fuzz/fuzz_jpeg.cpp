// Fuzzes the JPEG reader (see jpeg_harness.h). Run it with the dictionary of marker codes and the
// input cap, e.g.
//   fuzz_jpeg -dict=fuzz/jpeg.dict -max_len=8192 -rss_limit_mb=512 -malloc_limit_mb=512 NEW_CORPUS fuzz/corpus/jpeg
#include <cstdio>
#include <cstdlib>

#include "fuzz/jpeg_harness.h"
#include "settings/global_settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Declared sizes up to 16 million pixels are tried (a few bytes may declare them: the reader must
  // refuse what its data cannot fill before allocating it), under a load budget of 256 MB, below
  // the -malloc_limit_mb=512 the fuzzer runs with, so that an allocation the budget does not see
  // is reported. Larger images only cost time without reaching new code.
  vx::VXGlobalSettings().SetMaxImagePixels(int64_t(1) << 24);
  vx::VXGlobalSettings().SetMaxLoadMemory(int64_t(256) << 20);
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
