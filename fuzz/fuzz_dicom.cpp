// Fuzzes the DICOM data set scan and reader (see dicom_harness.h). Run it with the dictionary of
// the format's tags and the input cap, e.g.
//   fuzz_dicom -dict=fuzz/dicom.dict -max_len=8192 NEW_CORPUS fuzz/corpus/dicom
#include <cstdio>
#include <cstdlib>

#include "fuzz/dicom_harness.h"
#include "settings/global_settings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every structure of the format fits in a small image; 2^18 pixels is 512 x 512.
  vx::VXGlobalSettings().SetMaxImagePixels(int64_t(1) << 18);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > vx::kVXFuzzDicomMaxInput) return -1;  // not added to the corpus
  if (const char* failure = vx::VXFuzzDicomCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
