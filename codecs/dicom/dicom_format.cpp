// DICOM: its descriptor.
#include "codecs/dicom/dicom_reader.h"
#include "io/format_descriptor.h"
#include "io/signatures.h"

namespace vx {

namespace {
// A single detection step, which runs VXTestDICOM.
constexpr TVXDetectStep kDetect[] = {{110, &VXTestDICOM}};
}  // namespace

// Reads through VXReadDICOM. The extensions are separated by semicolons, and the format's own
// parameters take the prefix "DICOM_".
extern constinit const TVXFormatDescriptor kDICOMFormat = {
    .FileType = fftDICOM,
    .FullName = "DICOM Medical Image",
    .Extensions = "DICOM;DCM;DIC;V2",
    .MimeTypes = "application/dicom",
    .Readable = true,
    .Writable = true,
    .Read = &VXReadDICOM,
    .ParamPrefix = "DICOM_",
    .Detect = kDetect,
};

}  // namespace vx
