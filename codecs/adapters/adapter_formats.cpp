// The descriptors of the formats the library adapters serve, kept together here until each moves
// into its adapter's folder.
#include "codecs/jxl/jxl_codec.h"
#include "codecs/jxr/jxr_codec.h"
#include "io/format_descriptor.h"
#include "io/signatures.h"

namespace vx {

// ---- jxr -----------------------------------------------------------------------------------------

namespace {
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

// ---- jxl -----------------------------------------------------------------------------------------

extern constinit const TVXFormatDescriptor kJXLFormat = {
    .FileType = fftOtherWIC,
    .MimeTypes = "image/jxl",
    .Adapter = &kVXJXLCodec,
};

}  // namespace vx
