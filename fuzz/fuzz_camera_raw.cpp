// Fuzzes the camera-raw engine: its probe and its reader over LibRaw (see camera_raw_harness.h).
// Run it with the dictionary of DNG tags and the input cap, e.g.
//   fuzz_camera_raw -dict=fuzz/camera_raw.dict -max_len=8192 NEW_CORPUS fuzz/corpus/camera_raw
#include <cstdio>
#include <cstdlib>

#include "fuzz/camera_raw_harness.h"
#include "settings/global_settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every structure of a raw file fits in a small image; larger declared sizes only cost time.
  // 2^16 pixels is 256 x 256, and LibRaw's own buffers are limited from the same setting.
  vx::VXGlobalSettings().SetMaxImagePixels(int64_t(1) << 16);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > vx::kVXFuzzCameraRawMaxInput) return -1;  // not added to the corpus
  if (const char* failure = vx::VXFuzzCameraRawCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
