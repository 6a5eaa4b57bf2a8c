// Fuzzes the platform codec service's JPEG XR adapter (see platform_codec_harness.h). The adapter
// decodes in a child process (codecs/adapters/child_decode.h), so a fault inside libjxr ends only
// that child: the decode must then fail with a reason like any other, and the fuzzer goes on; a
// fault in this process (the header read, the adapter) is still the fuzzer's to report. Run it
// with the dictionary and the input cap, e.g.
//   fuzz_jxr -dict=fuzz/jxr.dict -max_len=8192 NEW_CORPUS fuzz/corpus/jxr
#include <cstdio>
#include <cstdlib>

#include "fuzz/platform_codec_harness.h"
#include "settings/global_settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every structure of the format fits in a small image; large declared images only cost time.
  vx::VXGlobalSettings().SetMaxImagePixels(int64_t(1) << 18);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > vx::kVXFuzzPlatformCodecMaxInput) return -1;  // not added to the corpus
  if (const char* failure = vx::VXFuzzJXRCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
