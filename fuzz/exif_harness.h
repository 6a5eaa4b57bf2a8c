#pragma once
// The body of the Exif block fuzzer, shared by fuzz_exif.cpp and the test that replays its
// corpus. One input is loaded as an APP1 payload (identifier first) and as a bare block, twice
// into the same parameters record (so that what one load leaves behind meets the next). Each
// load must answer false exactly when the identifier does not match and leave the record alone
// then; otherwise it must report Exif data and a thumbnail of at most 400 x 400 pixels. Faults
// (out-of-bounds access, leaks, unbounded allocations) are the sanitizers' to find.
// VXFuzzExifCheck returns null when everything held, else what failed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "bitmap/bitmap.h"
#include "codecs/exif/exif_block.h"
#include "io/io_params.h"

namespace vx {

// The APP1 segment that carries an Exif block holds at most 64 KB.
constexpr size_t kVXFuzzExifMaxInput = 65533;

inline const char* VXFuzzExifLoadCheck(const uint8_t* Data, size_t Size, bool APP1, TIOParams& Params) {
  const bool identified = !APP1 || (Size >= 5 && std::memcmp(Data, "Exif", 5) == 0);
  const std::string make = Params.EXIF_Make();
  const bool loaded = VXLoadExifBlock(Data, Size, APP1, Params);
  if (loaded != identified) return "the result differs from the identifier check";
  if (!loaded) return Params.EXIF_Make() == make ? nullptr : "a refused block changed the parameters";
  if (!Params.EXIF_HasEXIFData()) return "a loaded block reports no Exif data";
  TVXBitmap* thumb = Params.EXIF_Bitmap();
  if (thumb->Width() > 400 || thumb->Height() > 400) return "thumbnail larger than 400 x 400";
  if (thumb->Width() < 0 || thumb->Height() < 0) return "thumbnail of negative size";
  return nullptr;
}

inline const char* VXFuzzExifCheck(const uint8_t* Data, size_t Size) {
  TIOParams params;
  params.SetEXIF_Make("before");
  for (int pass = 0; pass < 2; ++pass)
    for (bool app1 : {true, false})
      if (const char* f = VXFuzzExifLoadCheck(Data, Size, app1, params)) return f;
  return nullptr;
}

}  // namespace vx
