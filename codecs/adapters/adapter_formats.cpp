// The descriptors of the formats the library adapters serve, kept together here until each moves
// into its adapter's folder.
#include "codecs/jxl/jxl_codec.h"
#include "io/format_descriptor.h"

namespace vx {

// ---- jxl -----------------------------------------------------------------------------------------

extern constinit const TVXFormatDescriptor kJXLFormat = {
    .FileType = fftOtherWIC,
    .MimeTypes = "image/jxl",
    .Adapter = &kVXJXLCodec,
};

}  // namespace vx
