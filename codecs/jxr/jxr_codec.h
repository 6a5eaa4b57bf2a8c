#pragma once
// The libjxr adapter: JPEG XR / HD Photo (id 29).
#include "codecs/adapters/platform_codecs.h"
#include "io/file_formats.h"

namespace vx {

extern const TVXPlatformCodec kVXJXRCodec;

}  // namespace vx
