#pragma once
// The libwebp adapter: WebP, stills and animations (id 34).
#include "codecs/adapters/platform_codecs.h"
#include "io/file_formats.h"

namespace vx {

extern const TVXPlatformCodec kVXWebPCodec;

}  // namespace vx
