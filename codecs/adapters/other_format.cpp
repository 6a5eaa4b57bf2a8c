// "Other images" (id 99): the files of the library adapters that have no row of their own. Its
// extensions are the setting WICFileTypes (by default those the adapters list), its probe asks
// every adapter of id 99, and the adapters that serve it carry their own descriptors.
#include "codecs/adapters/platform_codecs.h"
#include "io/format_descriptor.h"

namespace vx {

namespace {
constexpr TVXDetectStep kOtherDetect[] = {
    {294, [](TVXStream& s, int64_t) { return VXPlatformCodecDetect(s, fftOtherWIC); }},
};
}  // namespace

extern constinit const TVXFormatDescriptor kOtherImagesFormat = {
    .FileType = fftOtherWIC,
    .FullName = "Other Windows Images",
    .Readable = true,
    .Read = &VXReadPlatformCodecImage,
    .Detect = kOtherDetect,
    .LibraryAdapter = true,
};

}  // namespace vx
