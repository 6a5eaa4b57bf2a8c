#pragma once
// The body of the Exif block fuzzer, shared by fuzz_exif.cpp and the test that replays its
// corpus. One input is loaded as an APP1 payload (identifier first) and as a bare block, twice
// into the same parameters record (so that what one load leaves behind meets the next). Each
// load must answer false exactly when the identifier does not match and leave the record alone
// then; otherwise it must report Exif data and a thumbnail of at most 400 x 400 pixels. The input
// is then loaded as the other containers carry a block (exif_container.h: after a 4-byte offset
// to the TIFF header, and with an optional identifier): each must load exactly when its wrapping
// leaves a block, and give the same EXIF_ fields and thumbnail as the APP1 loader gives for that
// block; likewise as a JPEG XR file's directory, when it loads. Faults (out-of-bounds access, leaks, unbounded allocations) are the sanitizers' to find.
// VXFuzzExifCheck returns null when everything held, else what failed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "bitmap/bitmap.h"
#include "codecs/exif/exif_block.h"
#include "codecs/exif/exif_container.h"
#include "io/io_params.h"
#include "io/io_params_props.h"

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

// True when A and B hold the same EXIF_ fields (compared as text, so that a value that is no
// number equals itself) and thumbnails of the same size.
inline bool VXFuzzSameExif(TIOParams& A, TIOParams& B) {
  for (const std::string& key : VXParamsDeclaredNames())
    if (key.rfind("EXIF_", 0) == 0 && A.GetProperty(key) != B.GetProperty(key)) return false;
  return A.EXIF_Bitmap()->Width() == B.EXIF_Bitmap()->Width() && A.EXIF_Bitmap()->Height() == B.EXIF_Bitmap()->Height();
}

inline const char* VXFuzzExifContainerCheck(const uint8_t* Data, size_t Size, TVXExifWrapping Wrapping) {
  // The block the wrapping leaves, found here on its own.
  size_t at = 0;
  bool wrapped = true;
  if (Wrapping == TVXExifWrapping::TiffHeaderOffset) {
    const uint64_t offset =
        Size >= 4 ? (uint64_t(Data[0]) << 24 | uint64_t(Data[1]) << 16 | uint64_t(Data[2]) << 8 | Data[3]) : 0;
    wrapped = Size >= 4 && offset < Size - 4;
    at = wrapped ? size_t(4 + offset) : 0;
  }
  if (wrapped && Size - at >= 6 && std::memcmp(Data + at, "Exif\0\0", 6) == 0) at += 6;
  wrapped = wrapped && at < Size;
  TIOParams params;
  params.SetEXIF_Make("before");
  const bool loaded = VXLoadContainerExif(Data, Size, Wrapping, params);
  if (loaded != wrapped) return "a container's block loads other than its wrapping says";
  if (!loaded) return params.EXIF_Make() == "before" ? nullptr : "a container's refused block changed the parameters";
  TIOParams app1;
  VXLoadExifBlock(Data + at, Size - at, false, app1);
  if (!VXFuzzSameExif(params, app1)) return "a container's block gives other fields than the APP1 loader";
  return nullptr;
}

// A JPEG XR file's directory: when it loads, the same fields as the APP1 loader gives for the file
// under TIFF's mark.
inline const char* VXFuzzExifJpegXRCheck(const uint8_t* Data, size_t Size) {
  TIOParams params;
  params.SetEXIF_Make("before");
  if (!VXLoadContainerExif(Data, Size, TVXExifWrapping::JpegXRFile, params))
    return params.EXIF_Make() == "before" ? nullptr : "a JPEG XR directory without Exif changed the parameters";
  if (Size < 4 || Data[0] != 'I' || Data[1] != 'I' || Data[2] != 0xBC) return "a file without JPEG XR's header loaded";
  std::string tiff(reinterpret_cast<const char*>(Data), Size);
  tiff[2] = 42;
  tiff[3] = 0;
  TIOParams app1;
  VXLoadExifBlock(reinterpret_cast<const uint8_t*>(tiff.data()), tiff.size(), false, app1);
  return VXFuzzSameExif(params, app1) ? nullptr : "a JPEG XR directory gives other fields than the APP1 loader";
}

inline const char* VXFuzzExifCheck(const uint8_t* Data, size_t Size) {
  TIOParams params;
  params.SetEXIF_Make("before");
  for (int pass = 0; pass < 2; ++pass)
    for (bool app1 : {true, false})
      if (const char* f = VXFuzzExifLoadCheck(Data, Size, app1, params)) return f;
  for (TVXExifWrapping w : {TVXExifWrapping::TiffHeaderOffset, TVXExifWrapping::OptionalIdentifier})
    if (const char* f = VXFuzzExifContainerCheck(Data, Size, w)) return f;
  return VXFuzzExifJpegXRCheck(Data, Size);
}

}  // namespace vx
