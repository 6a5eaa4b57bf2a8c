// Photoshop documents: their descriptor.
#include "codecs/psd/psd_reader.h"
#include "io/format_descriptor.h"
#include "io/signatures.h"

namespace vx {

namespace {
// The one detection step for this format, which hands the check to VXTestPSD.
constexpr TVXDetectStep kDetect[] = {{220, &VXTestPSD}};
}  // namespace

// Registers both the PSD and PSB extensions under one descriptor: whole images load through
// VXReadPSD, layer lists through VXReadPSDLayerList, and this format's parameters carry the "PSD_"
// prefix.
extern constinit const TVXFormatDescriptor kPSDFormat = {
    .FileType = fftPSD,
    .FullName = "Photoshop PSD",
    .Extensions = "PSD;PSB",
    .MimeTypes = "image/vnd.adobe.photoshop",
    .Readable = true,
    .Writable = true,
    .Read = &VXReadPSD,
    .ReadLayers = &VXReadPSDLayerList,
    .ParamPrefix = "PSD_",
    .Detect = kDetect,
};

}  // namespace vx
