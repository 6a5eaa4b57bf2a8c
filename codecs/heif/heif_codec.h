#pragma once
// The libheif adapter: HEIF and AVIF (id 33).
#include "codecs/adapters/platform_codecs.h"
#include "io/file_formats.h"

namespace vx {

extern const TVXPlatformCodec kVXHEIFCodec;

}  // namespace vx
