// JPEG XL through libjxl: its adapter joins "Other images" (id 99), where its extension and probe
// serve.
#include "codecs/jxl/jxl_codec.h"
#include "io/format_descriptor.h"

namespace vx {

extern constinit const TVXFormatDescriptor kJXLFormat = {
    .FileType = fftOtherWIC,
    .MimeTypes = "image/jxl",
    .Adapter = &kVXJXLCodec,
};

}  // namespace vx
