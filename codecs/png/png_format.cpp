// PNG: its descriptor.
#include "codecs/png/apng_writer.h"
#include "codecs/png/png_reader.h"
#include "codecs/png/png_writer.h"
#include "io/format_descriptor.h"
#include "io/io_params.h"
#include "io/signatures.h"

namespace vx {

namespace {

// Only interlacing is named. A non-interlaced file gets no description text.
std::string DescribePNG(const TIOParams& p) { return p.PNG_Interlaced() ? "Interlaced" : ""; }

// The only detection step: a stream of more than 8 bytes whose first four bytes match the start of
// the PNG signature.
constexpr TVXDetectStep kDetect[] = {
    {100, [](TVXStream& s, int64_t S) { return S > 8 && VXTestStartsWith(s, "\x89PNG", 4); }},
};

}  // namespace

// Read and Write handle one image each, while WriteImages takes a whole image list through the
// APNG writer.
extern constinit const TVXFormatDescriptor kPNGFormat = {
    .FileType = fftPNG,
    .FullName = "Portable Network Graphics",
    .Extensions = "PNG",
    .MimeTypes = "image/png",
    .DialogPage = {ppPNG},
    .Readable = true,
    .Writable = true,
    .Read = &VXReadPNG,
    .Write = &VXWritePNG,
    .WriteImages = &VXWritePNGImages,
    .ParamPrefix = "PNG_",
    .Describe = &DescribePNG,
    .Detect = kDetect,
};

}  // namespace vx
