// Fuzzes the animated PNG reader (see apng_harness.h): every frame of an input composed, up to a
// few. Run it with the PNG dictionary (which names the animation chunks) and the input cap, e.g.
//   fuzz_apng -dict=fuzz/png.dict -max_len=4096 NEW_CORPUS fuzz/corpus/apng
#include <cstdio>
#include <cstdlib>

#include "fuzz/apng_harness.h"
#include "settings/global_settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every structure of an animation fits in a small canvas; larger ones only cost time.
  vx::VXGlobalSettings().SetMaxImagePixels(int64_t(1) << 18);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > vx::kVXFuzzApngMaxInput) return -1;  // not added to the corpus
  if (const char* failure = vx::VXFuzzApngCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
