#pragma once
// The platform codec service: the image libraries of this system (libwebp, libheif, libopenjp2,
// libjxl, libjxr), one adapter each (codecs/webp, codecs/heif, codecs/jp2, codecs/jxl,
// codecs/jxr), behind one interface. An adapter joins the service through the format descriptor
// that carries it (io/format_descriptor.h); the descriptors use this header for their read
// function and detection probe, io/ and settings/ reach the service through their hooks
// (VXLibraryAdaptersAvailable, VXDefaultWICFileTypes), and readers that meet one of its codings
// inside their own files (JPEG 2000 in DICOM) decode from memory through it.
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

// The adapters of this build, in probing order: those the format descriptors carry, in list order.
const std::vector<const TVXPlatformCodec*>& VXPlatformCodecList();
// True when the service has at least one adapter.
bool VXPlatformCodecServiceAvailable();
// The wildcard extensions of every adapter that serves id 99 ("*.avif;*.jp2;..."): the default of
// the global setting WICFileTypes on this platform.
std::string VXPlatformCodecFileTypes();

// The adapter whose probe accepts these leading bytes, or null.
const TVXPlatformCodec* VXPlatformCodecFor(const uint8_t* Head, size_t Len);
// True when an adapter of registry id FileType (32 DirectDraw Surface: none here) recognises the
// stream's content from its position. Reads kVXCodecProbeBytes at most; the caller puts the
// position back.
bool VXPlatformCodecProbe(TVXStream& Stream, int32_t FileType);
// Detection's probe of the adapters of id FileType: VXPlatformCodecProbe, unless the global setting
// WICFileTypes turns the service off ("-").
bool VXPlatformCodecDetect(TVXStream& Stream, int32_t FileType);

// The registry reader of the rows the service serves: reads the stream's remaining bytes and
// hands them to the adapter whose probe accepts them.
void VXReadPlatformCodecImage(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams,
                              TProgressRec& Progress, bool Preview);

// Decodes an image held in memory (a JPEG 2000 code stream of a DICOM frame, say) through the
// adapter that recognises it; fails with "no codec of this system reads the image" when none does.
void VXPlatformCodecDecode(const uint8_t* Data, size_t Size, TVXBitmap& Bitmap, TIOParams& IOParams,
                           TProgressRec& Progress, bool Preview);

}  // namespace vx
