// Fuzzes the TIFF decompressors on raw strips (see tiff_strip_harness.h), e.g.
//   fuzz_tiff_strip -max_len=16384 NEW_CORPUS fuzz/corpus/tiff_strip
#include <cstdio>
#include <cstdlib>

#include "fuzz/tiff_strip_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > vx::kVXFuzzTiffStripMaxInput) return -1;
  if (const char* failure = vx::VXFuzzTiffStripCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
