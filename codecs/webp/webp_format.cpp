// WebP through libwebp: its descriptor.
#include "codecs/webp/webp_codec.h"
#include "codecs/webp/webp_writer.h"
#include "io/format_descriptor.h"

namespace vx {

namespace {
// The only detect step: the lambda asks the platform codec registered for fftWEBP whether the
// stream holds WebP, and ignores its second argument.
constexpr TVXDetectStep kWebPDetect[] = {
    {293, [](TVXStream& s, int64_t) { return VXPlatformCodecDetect(s, fftWEBP); }},
};
}  // namespace

// Reading goes through the generic platform-codec reader and Adapter; writing goes straight to the
// WebP writer, one bitmap or a list of frames.
extern constinit const TVXFormatDescriptor kWebPFormat = {
    .FileType = fftWEBP,
    .FullName = "WebP",
    .Extensions = "WEBP",
    .MimeTypes = "image/webp",
    .Readable = true,
    .Writable = true,
    .Read = &VXReadPlatformCodecImage,
    .Write = &VXWriteWebP,
    .WriteImages = &VXWriteWebPImages,
    .Detect = kWebPDetect,
    .LibraryAdapter = true,
    .Adapter = &kVXWebPCodec,
};

}  // namespace vx
