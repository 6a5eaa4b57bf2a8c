// Targa: its descriptor.
#include "codecs/tga/tga_reader.h"
#include "codecs/tga/tga_writer.h"
#include "io/format_descriptor.h"
#include "io/io_params.h"
#include "io/signatures.h"

namespace vx {

namespace {

// The short description of a file's read parameters says only whether its image data was
// run-length coded.
std::string DescribeTGA(const TIOParams& p) { return p.TGA_Compressed() ? "Compressed" : "Uncompressed"; }

// Detection is a single step, and it calls VXTestTGA.
constexpr TVXDetectStep kDetect[] = {{140, &VXTestTGA}};

}  // namespace

// Registers Targa for reading and writing: the reader and writer, the file extensions, the TGA_
// parameter prefix, the describer and the detection step above.
extern constinit const TVXFormatDescriptor kTGAFormat = {
    .FileType = fftTGA,
    .FullName = "Targa Image",
    .Extensions = "TARGA;TGA;VDA;ICB;VST;PIX",
    .MimeTypes = "image/x-tga",
    .DialogPage = {ppTGA},
    .Readable = true,
    .Writable = true,
    .Read = &VXReadTGA,
    .Write = &VXWriteTGA,
    .ParamPrefix = "TGA_",
    .Describe = &DescribeTGA,
    .Detect = kDetect,
};

}  // namespace vx
