// JPEG: its descriptor.
#include "codecs/jpeg/jpeg_reader.h"
#include "codecs/jpeg/jpeg_writer.h"
#include "io/format_descriptor.h"
#include "io/io_params.h"
#include "io/signatures.h"

namespace vx {

namespace {

std::string DescribeJPEG(const TIOParams& p) {
  static const char* const kNames[] = {"", "Gray Scale", "YCbCr", "CMYK", "YCbCrK"};
  return p.JPEG_ColorSpace() <= ioJPEG_YCbCrK ? kNames[p.JPEG_ColorSpace()] : "";
}

constexpr TVXDetectStep kDetect[] = {
    // "JFIF" and its terminating zero.
    {10, [](TVXStream& s, int64_t S) { return S > 12 && VXTestStartsWith(s, "JFIF", 5); }},
    // The last header test: a start of image among the first bytes, unless they carry a
    // camera-raw signature (raw files embed JPEG previews).
    {260, [](TVXStream& s, int64_t S) { return !VXTestRawSignature(s, S) && VXSearchJPEGStart(s, S); }},
};

}  // namespace

extern constinit const TVXFormatDescriptor kJPEGFormat = {
    .FileType = fftJPEG,
    .FullName = "JPEG Image",
    .Extensions = "JPEG;JPG;JPE;JIF",
    .MimeTypes = "image/jpeg",
    .DialogPage = {ppJPEG},
    .Readable = true,
    .Writable = true,
    .Read = &VXReadJPEG,
    .Write = &VXWriteJPEG,
    .ParamPrefix = "JPEG_",
    .Describe = &DescribeJPEG,
    .Detect = kDetect,
};

}  // namespace vx
