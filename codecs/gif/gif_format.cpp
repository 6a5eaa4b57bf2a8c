// GIF: its descriptor, and the LZW coders that start-up installs for it.
#include "codecs/gif/gif_lzw.h"
#include "codecs/gif/gif_lzw_encode.h"
#include "codecs/gif/gif_reader.h"
#include "codecs/gif/gif_writer.h"
#include "io/format_descriptor.h"
#include "io/io_params.h"
#include "io/signatures.h"

namespace vx {

namespace {

// The Describe hook reports only the interlace flag; a frame without it gives an empty label.
std::string DescribeGIF(const TIOParams& p) { return p.GIF_Interlaced() ? "Interlaced" : ""; }

// The stream must hold more than the 13 bytes of signature and screen descriptor and start with
// "GIF"; the version bytes are left for the reader to check.
constexpr TVXDetectStep kDetect[] = {
    {20, [](TVXStream& s, int64_t S) { return S > 13 && VXTestStartsWith(s, "GIF", 3); }},
};

}  // namespace

extern constinit const TVXFormatDescriptor kGIFFormat = {
    .FileType = fftGIF,
    .FullName = "GIF Image",
    .Extensions = "GIF",
    .MimeTypes = "image/gif",
    .DialogPage = {ppGIF},
    .Readable = true,
    .Writable = true,
    .Read = &VXReadGIF,
    .Write = &VXWriteGIF,
    .WriteImages = &VXWriteGIFImages,
    .ParamPrefix = "GIF_",
    .Describe = &DescribeGIF,
    .Detect = kDetect,
};

// The built-in coders in the hook shapes; a frame's own GIF_LZWDecompFunc, when set, is used ahead
// of the global default.
TGIFLZWDecompFunc VXBuiltinGIFLZWDecompFunc() { return &VXGIFLZWDecompress; }
TGIFLZWCompFunc VXBuiltinGIFLZWCompFunc() { return &VXGIFLZWCompress; }

}  // namespace vx
