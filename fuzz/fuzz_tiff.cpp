// Fuzzes the TIFF reader and the TIFF directory reader (see tiff_harness.h). Run it with the
// dictionary of tags, the input cap and memory limits low enough that a small input allocating
// much is reported, e.g.
//   fuzz_tiff -dict=fuzz/tiff.dict -max_len=8192 -rss_limit_mb=512 -malloc_limit_mb=512 NEW_CORPUS fuzz/corpus/tiff
#include <cstdio>
#include <cstdlib>

#include "fuzz/tiff_harness.h"
#include "settings/global_settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every structure of the format fits in a small image; 2^18 pixels is 512 x 512. A load's
  // budget of 64 MB keeps what the reader claims far below the memory limits above.
  vx::VXGlobalSettings().SetMaxImagePixels(int64_t(1) << 18);
  vx::VXGlobalSettings().SetMaxLoadMemory(int64_t(64) << 20);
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
