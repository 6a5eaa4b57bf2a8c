// Fuzzes the fax encoder by round trips through the TIFF reader's fax fetches (see
// fax_encode_harness.h), e.g.
//   fuzz_fax_encode -max_len=4096 NEW_CORPUS fuzz/corpus/fax_encode
#include <cstdio>
#include <cstdlib>

#include "fuzz/fax_encode_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > vx::kVXFuzzFaxEncodeMaxInput) return -1;  // not added to the corpus
  if (const char* failure = vx::VXFuzzFaxEncodeCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
