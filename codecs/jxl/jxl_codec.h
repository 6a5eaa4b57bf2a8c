#pragma once
// The libjxl adapter: JPEG XL (id 99).
#include "codecs/adapters/platform_codecs.h"
#include "io/file_formats.h"

namespace vx {

extern const TVXPlatformCodec kVXJXLCodec;

}  // namespace vx
