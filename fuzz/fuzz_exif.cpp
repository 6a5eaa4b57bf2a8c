// Fuzzes the Exif block loader (see exif_harness.h). Run it with the dictionary of identifiers,
// headers and tags and the input cap, e.g.
//   fuzz_exif -dict=fuzz/exif.dict -max_len=8192 NEW_CORPUS fuzz/corpus/exif
#include <cstdio>
#include <cstdlib>

#include "fuzz/exif_harness.h"
#include "settings/global_settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Thumbnails are at most 400 x 400 pixels.
  vx::VXGlobalSettings().SetMaxImagePixels(int64_t(1) << 18);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > vx::kVXFuzzExifMaxInput) return -1;  // not added to the corpus
  if (const char* failure = vx::VXFuzzExifCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
