// Fuzzes the JPEG writer by round trips (see jpeg_write_harness.h): each input is an image, the
// options of a save and Exif fields, saved into memory, held to libjpeg's coding of the same
// pixels, loaded back and compared. Run it with the input cap, e.g.
//   fuzz_jpeg_write -max_len=29984 NEW_CORPUS fuzz/corpus/jpeg_write
#include <cstdio>
#include <cstdlib>

#include "fuzz/jpeg_write_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > vx::kVXFuzzJpegWriteMaxInput) return -1;  // not added to the corpus
  if (const char* failure = vx::VXFuzzJpegWriteCheck(Data, Size)) {
    std::fprintf(stderr, "%s\n", failure);
    std::abort();
  }
  return 0;
}
