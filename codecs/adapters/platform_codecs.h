#pragma once
// The platform codec service: the image libraries of this system (libwebp, libheif, libopenjp2,
// libjxl, libjxr), one adapter each, behind one interface. The rest of the library knows the
// service only through this header: whether it exists, a signature probe per registry id
// (detection), the read function of the registry rows it serves, and a decode from memory for
// readers that meet one of its codings inside their own files (JPEG 2000 in DICOM).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "io/reader.h"

namespace vx {

class TVXStream;
class TIOParams;

// The most leading bytes a probe looks at; a probe never decodes.
constexpr size_t kVXCodecProbeBytes = 64;

// One adapter: a library that decodes one family of images.
struct TVXPlatformCodec {
  int32_t FileType;            // the registry id detection gives its files (29, 33, 34 or 99)
  const char* Name;            // WIC_CodecName of the parameters record ("libwebp")
  const char* Author;          // WIC_CodecAuthor
  std::string (*Version)();    // WIC_CodecVersion: the version of the library loaded at run time
  const char* FileTypes;       // wildcard extensions it serves under id 99 ("*.jxl"), or ""
  // True when the first Len bytes of a file (kVXCodecProbeBytes, fewer for a shorter file) carry
  // the library's signature.
  bool (*Probe)(const uint8_t* Head, size_t Len);
  // Decodes the file held in Data following the reader contract (io/reader.h): parameters first,
  // the size check before any decode, library errors through VXAbort with the library's message.
  void (*Decode)(const uint8_t* Data, size_t Size, TVXBitmap& Bitmap, TIOParams& IOParams,
                 TProgressRec& Progress, bool Preview);
};

// The adapters of this build, in probing order.
const std::vector<const TVXPlatformCodec*>& VXPlatformCodecList();
// True when the service has at least one adapter.
bool VXPlatformCodecServiceAvailable();
// The wildcard extensions of every adapter that serves id 99 ("*.avif;*.jp2;..."): the default of
// the global setting WICFileTypes on this platform.
std::string VXPlatformCodecFileTypes();

// The adapter whose probe accepts these leading bytes, or null.
const TVXPlatformCodec* VXPlatformCodecFor(const uint8_t* Head, size_t Len);
// Detection: true when an adapter of registry id FileType (32 DirectDraw Surface: none here)
// recognises the stream's content from its position. Reads kVXCodecProbeBytes at most; the caller
// puts the position back.
bool VXPlatformCodecProbe(TVXStream& Stream, int32_t FileType);

// The registry reader of the rows the service serves: reads the stream's remaining bytes and
// hands them to the adapter whose probe accepts them.
void VXReadPlatformCodecImage(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams,
                              TProgressRec& Progress, bool Preview);
// That reader for the ids it serves (29, 33, 34, 99 and the JPEG 2000 rows 13 and 14), null for
// any other id: DirectDraw Surface (32) has no library here, its row keeps the placeholder that
// fails a load.
TVXReadImageStream VXPlatformCodecReadFunction(int32_t FileType);

// Decodes an image held in memory (a JPEG 2000 code stream of a DICOM frame, say) through the
// adapter that recognises it; fails with "no codec of this system reads the image" when none does.
void VXPlatformCodecDecode(const uint8_t* Data, size_t Size, TVXBitmap& Bitmap, TIOParams& IOParams,
                           TProgressRec& Progress, bool Preview);

}  // namespace vx
