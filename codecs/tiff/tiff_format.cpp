// TIFF: its descriptor, the LZW coders that start-up installs for it, and its page writer.
#include "codecs/tiff/tiff_lzw.h"
#include "codecs/tiff/tiff_lzw_encode.h"
#include "codecs/tiff/tiff_reader.h"
#include "codecs/tiff/tiff_writer.h"
#include "io/format_descriptor.h"
#include "io/io_params.h"
#include "io/signatures.h"

namespace vx {

namespace {

std::string DescribeTIFF(const TIOParams& p) {
  static const char* const kNames[] = {"Uncompressed", "Huffman", "Group 3 Fax", "Group 3 Fax 2D", "Group 4 Fax", "LZW",
                                       "Jpeg v5",      "Jpeg",    "PackBits RLE", "ZIP",          "Deflate"};
  return p.TIFF_Compression() <= ioTIFF_DEFLATE ? kNames[p.TIFF_Compression()] : "";
}

constexpr TVXDetectStep kDetect[] = {
    {70, [](TVXStream& s, int64_t S) { return S > 12 && VXTestStartsWith(s, "TIFF", 5); }},
    // A TIFF container of sensor data (a DNG, say) is left to the later tests and the raw engine;
    // one that carries a camera-raw signature is taken by the camera-raw test just before this.
    {91, [](TVXStream& s, int64_t S) { return VXTestTIFF(s, S) && !VXTestRawInTIFF(s, S); }},
};

}  // namespace

extern constinit const TVXFormatDescriptor kTIFFFormat = {
    .FileType = fftTIFF,
    .FullName = "TIFF Image",
    .Extensions = "TIFF;TIF;FAX;G3N;G3F;XIF",
    .MimeTypes = "image/tiff",
    .DialogPage = {ppTIFF},
    .Readable = true,
    .Writable = true,
    .Read = &VXReadTIFF,
    .Write = &VXWriteTIFF,
    .WriteImages = &VXWriteTIFFImages,
    .ParamPrefix = "TIFF_",
    .Describe = &DescribeTIFF,
    .Detect = kDetect,
};

TTIFFLZWDecompFunc VXBuiltinTIFFLZWDecompFunc() { return &VXTIFFLZWDecompress; }
TTIFFLZWCompFunc VXBuiltinTIFFLZWCompFunc() { return &VXTIFFLZWCompress; }
TVXWriteTIFFPageInto VXBuiltinTIFFPageWriter() { return &VXWriteTIFFPageInto; }

}  // namespace vx
