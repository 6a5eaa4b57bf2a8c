// Fuzzes the clipboard paste (see clipboard_harness.h). Run it with the dictionary of the formats' markers
// and the input cap, e.g.
//   fuzz_clipboard -dict=fuzz/clipboard.dict -max_len=8192 NEW_CORPUS fuzz/corpus/clipboard
#include <cstdio>
#include <cstdlib>

#include "fuzz/clipboard_harness.h"
#include "settings/global_settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The size check is the same code at any limit, and every structure of the format fits in a
  // small image: images of millions of pixels only cost time without reaching new code. 2^18
  // pixels is 512 x 512.
  vx::VXGlobalSettings().SetMaxImagePixels(int64_t(1) << 18);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > vx::kVXFuzzClipboardMaxInput) return -1;  // not added to the corpus
  if (const char* failure = vx::VXFuzzClipboardCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
