// Fuzzes the library adapters' service (codecs/adapters/platform_codecs.h): detection, the
// registry reader that picks an adapter by its probe, and the decode from memory, on inputs of any
// of the adapters' formats or none (see platform_codec_harness.h). Its seeds are a few files of
// each adapter's corpus and files no adapter reads. Run it with the input cap, e.g.
//   fuzz_adapters -max_len=8192 NEW_CORPUS fuzz/corpus/adapters
#include <cstdio>
#include <cstdlib>

#include "fuzz/platform_codec_harness.h"
#include "settings/global_settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every structure of the formats fits in a small image; large declared images only cost time.
  vx::VXGlobalSettings().SetMaxImagePixels(int64_t(1) << 18);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > vx::kVXFuzzPlatformCodecMaxInput) return -1;  // not added to the corpus
  if (const char* failure = vx::VXFuzzAdaptersCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
