#pragma once
// The libopenjp2 adapter: JPEG 2000 files and code streams (id 99; it also reads the JPEG 2000 rows 13 and 14).
#include "codecs/adapters/platform_codecs.h"
#include "io/file_formats.h"

namespace vx {

extern const TVXPlatformCodec kVXJP2Codec;

}  // namespace vx
