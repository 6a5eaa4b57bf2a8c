// HEIF and AVIF through libheif: its descriptor. AVIF files are found by their content here and
// by their extension under "Other images" (the adapter lists "*.avif"). The writer codes HEIC or
// AVIF files (HEIF_Codec, or the file name's extension).
#include "codecs/heif/heif_codec.h"
#include "codecs/heif/heif_writer.h"
#include "io/format_descriptor.h"

namespace vx {

namespace {
constexpr TVXDetectStep kHEIFDetect[] = {
    {292, [](TVXStream& s, int64_t) { return VXPlatformCodecDetect(s, fftHEIF); }},
};
}  // namespace

extern constinit const TVXFormatDescriptor kHEIFFormat = {
    .FileType = fftHEIF,
    .FullName = "High Efficiency Image File",
    .Extensions = "HEIC;HEIF;HEICS;AVCS;HEIFS",
    .MimeTypes = "image/heif;image/heic;image/avif",
    .Readable = true,
    .Writable = true,
    .Read = &VXReadPlatformCodecImage,
    .Write = &VXWriteHEIF,
    .Detect = kHEIFDetect,
    .LibraryAdapter = true,
    .Adapter = &kVXHEIFCodec,
};

}  // namespace vx
