// JPEG XR / HD Photo through libjxr: its descriptor.
#include "codecs/jxr/jxr_codec.h"
#include "io/format_descriptor.h"
#include "io/signatures.h"

namespace vx {

namespace {
// The detection has a single step, VXTestHDP, with 80 as its number.
constexpr TVXDetectStep kHDPDetect[] = {{80, &VXTestHDP}};
}  // namespace

extern constinit const TVXFormatDescriptor kHDPFormat = {
    .FileType = fftHDP,
    .FullName = "Microsoft HD Photo",
    .Extensions = "WDP;HDP;JXR",
    .MimeTypes = "image/jxr",
    .Readable = true,
    .Writable = true,
    .Read = &VXReadPlatformCodecImage,
    .ParamPrefix = "HDP_",
    .Detect = kHDPDetect,
    .LibraryAdapter = true,
    .Adapter = &kVXJXRCodec,
};

}  // namespace vx
