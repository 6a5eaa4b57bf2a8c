#pragma once
// The adapters of the platform codec service, one per library (webp_codec.cpp, heif_codec.cpp,
// jp2_codec.cpp, jxl_codec.cpp, jxr_codec.cpp). Only the service's list names them.
#include "io/file_formats.h"
#include "codecs/adapters/platform_codecs.h"

namespace vx {

extern const TVXPlatformCodec kVXWebPCodec;   // WebP, stills and animations (34)
extern const TVXPlatformCodec kVXHEIFCodec;   // HEIF and AVIF (33)
extern const TVXPlatformCodec kVXJP2Codec;    // JPEG 2000 files and code streams (99)
extern const TVXPlatformCodec kVXJXLCodec;    // JPEG XL (99)
extern const TVXPlatformCodec kVXJXRCodec;    // JPEG XR / HD Photo (29)

}  // namespace vx
