// Portable pixmaps (PBM, PGM, PPM) and wireless bitmaps: their descriptors.
#include "codecs/pnm/pnm_reader.h"
#include "codecs/pnm/pnm_writer.h"
#include "codecs/pnm/wbmp_reader.h"
#include "codecs/pnm/wbmp_writer.h"
#include "io/format_descriptor.h"
#include "io/signatures.h"

namespace vx {

namespace {
constexpr TVXDetectStep kPXMDetect[] = {{150, &VXTestPXM}};
}  // namespace

extern constinit const TVXFormatDescriptor kPXMFormat = {
    .FileType = fftPXM,
    .FullName = "Portable Pixmap",
    .Extensions = "PXM;PPM;PGM;PBM",
    .MimeTypes = "image/x-portable-bitmap;image/x-portable-graymap;image/x-portable-pixmap;image/x-portable-anymap",
    .Readable = true,
    .Writable = true,
    .Read = &VXReadPXM,
    .Write = &VXWritePXM,
    .ParamPrefix = "PXM_",
    .Detect = kPXMDetect,
};

// A wireless bitmap has no signature: it is found by its extension only.
extern constinit const TVXFormatDescriptor kWBMPFormat = {
    .FileType = fftWBMP,
    .FullName = "Wireless Bitmap",
    .Extensions = "WBMP",
    .MimeTypes = "image/vnd.wap.wbmp",
    .Readable = true,
    .Writable = true,
    .Read = &VXReadWBMP,
    .Write = &VXWriteWBMP,
};

}  // namespace vx
