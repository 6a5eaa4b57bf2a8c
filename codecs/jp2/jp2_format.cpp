// JPEG 2000: the rows of JP2 files and code streams, which the platform codec service reads and
// the JPEG 2000 writer writes (jp2_writer.h), and the libopenjp2 adapter, which serves the other
// JPEG 2000 files (JPX, JPF) under id 99.
#include "codecs/jp2/jp2_codec.h"
#include "codecs/jp2/jp2_writer.h"
#include "io/format_descriptor.h"
#include "io/io_params.h"
#include "io/signatures.h"

namespace vx {

namespace {

std::string DescribeJ2000(const TIOParams& p) {
  static const char* const kNames[] = {"Gray Scale", "RGB", "YCbCr"};
  return p.J2000_ColorSpace() <= ioJ2000_YCbCr ? kNames[p.J2000_ColorSpace()] : "";
}

constexpr TVXDetectStep kJP2Detect[] = {{160, &VXTestJP2}};
constexpr TVXDetectStep kJ2KDetect[] = {{170, &VXTestJ2K}};

}  // namespace

extern constinit const TVXFormatDescriptor kJP2Format = {
    .FileType = fftJP2,
    .FullName = "JPEG2000",
    .Extensions = "JP2",
    .MimeTypes = "image/jp2",
    .DialogPage = {ppJ2000},
    .Readable = true,
    .Writable = true,
    .Read = &VXReadPlatformCodecImage,
    .Write = &VXWriteJP2,
    .ParamPrefix = "J2000_",
    .Describe = &DescribeJ2000,
    .Detect = kJP2Detect,
};

extern constinit const TVXFormatDescriptor kJ2KFormat = {
    .FileType = fftJ2K,
    .FullName = "JPEG2000 Code Stream",
    .Extensions = "J2K;JPC;J2C",
    .MimeTypes = "image/x-jp2-codestream",
    .DialogPage = {ppJ2000},
    .Readable = true,
    .Writable = true,
    .Read = &VXReadPlatformCodecImage,
    .Write = &VXWriteJ2K,
    .ParamPrefix = "J2000_",
    .Describe = &DescribeJ2000,
    .Detect = kJ2KDetect,
};

// The adapter itself joins "Other images" (id 99), where its extensions and probe serve. That row
// reads only: JPX's extended features are beyond libopenjp2's encoder, and JP2 files and code
// streams are saved through the two rows above.
extern constinit const TVXFormatDescriptor kJPXFormat = {
    .FileType = fftOtherWIC,
    .MimeTypes = "image/jpx",
    .Adapter = &kVXJP2Codec,
};

}  // namespace vx
