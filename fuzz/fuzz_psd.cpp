// Fuzzes the PSD reader (see psd_harness.h). Run it with the dictionary of the format's markers,
// the input cap and memory limits that report an input costing more than its load's budget, e.g.
//   fuzz_psd -dict=fuzz/psd.dict -max_len=8192 -rss_limit_mb=512 -malloc_limit_mb=512 NEW_CORPUS fuzz/corpus/psd
#include <cstdio>
#include <cstdlib>

#include "fuzz/psd_harness.h"
#include "settings/global_settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The size check is the same code at any limit, and every structure of the format fits in a
  // small image: images of millions of pixels only cost time without reaching new code. 2^18
  // pixels is 512 x 512.
  vx::VXGlobalSettings().SetMaxImagePixels(int64_t(1) << 18);
  // A load claims at most this much; with the limits above, anything it allocates unclaimed
  // beyond that shows.
  vx::VXGlobalSettings().SetMaxLoadMemory(int64_t(128) << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > vx::kVXFuzzPsdMaxInput) return -1;  // not added to the corpus
  if (const char* failure = vx::VXFuzzPsdCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
