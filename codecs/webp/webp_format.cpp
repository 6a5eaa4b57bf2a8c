// WebP through libwebp: its descriptor.
#include "codecs/webp/webp_codec.h"
#include "io/format_descriptor.h"

namespace vx {

namespace {
constexpr TVXDetectStep kWebPDetect[] = {
    {293, [](TVXStream& s, int64_t) { return VXPlatformCodecDetect(s, fftWEBP); }},
};
}  // namespace

extern constinit const TVXFormatDescriptor kWebPFormat = {
    .FileType = fftWEBP,
    .FullName = "WebP",
    .Extensions = "WEBP",
    .MimeTypes = "image/webp",
    .Readable = true,
    .Read = &VXReadPlatformCodecImage,
    .Detect = kWebPDetect,
    .LibraryAdapter = true,
    .Adapter = &kVXWebPCodec,
};

}  // namespace vx
