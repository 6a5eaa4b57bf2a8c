// Fuzzes the raw bitmap record reader (see raw_harness.h). Run it with the dictionary of field
// values and the input cap, e.g.
//   fuzz_raw -dict=fuzz/raw.dict -max_len=8192 NEW_CORPUS fuzz/corpus/raw
#include <cstdio>
#include <cstdlib>

#include "fuzz/raw_harness.h"
#include "settings/global_settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The size check is the same code at any limit; 2^18 pixels (512 x 512) keeps images small.
  vx::VXGlobalSettings().SetMaxImagePixels(int64_t(1) << 18);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > vx::kVXFuzzRawMaxInput) return -1;  // not added to the corpus
  if (const char* failure = vx::VXFuzzRawCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
