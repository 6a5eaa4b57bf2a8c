// Fuzzes the GIF reader (see gif_harness.h). Run it with the dictionary of block markers, the
// input cap and memory limits that report an input costing more than its load's budget, e.g.
//   fuzz_gif -dict=fuzz/gif.dict -max_len=4096 -rss_limit_mb=512 -malloc_limit_mb=512 NEW_CORPUS fuzz/corpus/gif
#include <cstdio>
#include <cstdlib>

#include "fuzz/gif_harness.h"
#include "settings/global_settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every structure of the format fits in a small image; large declared frames only cost time.
  vx::VXGlobalSettings().SetMaxImagePixels(int64_t(1) << 18);
  // A load claims at most this much; with the limits above, anything it allocates unclaimed
  // beyond that shows.
  vx::VXGlobalSettings().SetMaxLoadMemory(int64_t(128) << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > vx::kVXFuzzGifMaxInput) return -1;  // not added to the corpus
  if (const char* failure = vx::VXFuzzGifCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
