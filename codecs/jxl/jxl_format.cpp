// JPEG XL through libjxl: its adapter joins "Other images" (id 99), where its extension and probe
// serve; its writer is the one "Other images" takes for a .jxl file (codecs/adapters/other_format.cpp).
#include "codecs/jxl/jxl_codec.h"
#include "codecs/jxl/jxl_writer.h"
#include "io/format_descriptor.h"

namespace vx {

extern constinit const TVXFormatDescriptor kJXLFormat = {
    .FileType = fftOtherWIC,
    .MimeTypes = "image/jxl",
    .Writable = true,
    .Write = &VXWriteJXL,
    .Adapter = &kVXJXLCodec,
};

}  // namespace vx
