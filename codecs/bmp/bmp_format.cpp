// Windows bitmaps, icons and cursors: their descriptors.
#include "codecs/bmp/bmp_reader.h"
#include "codecs/bmp/bmp_writer.h"
#include "io/format_descriptor.h"
#include "io/io_params.h"
#include "io/signatures.h"

namespace vx {

namespace {

// Gives the BMP version held in the parameters as a short name, for this format's Describe entry.
std::string DescribeBMP(const TIOParams& p) {
  static const char* const kNames[] = {"v1", "v3", "OS/2 v1", "OS/2 v2", "v4", "v5"};
  // The version indexes kNames directly, so the table's order has to follow the enum's values up
  // to ioBMP_V5; any larger version gives an empty name.
  return p.BMP_Version() <= ioBMP_V5 ? kNames[p.BMP_Version()] : "";
}

constexpr TVXDetectStep kBMPDetect[] = {
    {50, [](TVXStream& s, int64_t S) { return S > 14 && VXTestStartsWith(s, "BM", 2); }},
};
constexpr TVXDetectStep kICODetect[] = {{120, &VXTestICO}};
constexpr TVXDetectStep kCURDetect[] = {{130, &VXTestCUR}};

}  // namespace

// The BMP descriptor sends reads to VXReadBMPStream and writes to VXWriteBMP.
extern constinit const TVXFormatDescriptor kBMPFormat = {
    .FileType = fftBMP,
    .FullName = "Windows Bitmap",
    .Extensions = "BMP;DIB;RLE",
    .MimeTypes = "image/bmp",
    .DialogPage = {ppBMP},
    .Readable = true,
    .Writable = true,
    .Read = &VXReadBMPStream,
    .Write = &VXWriteBMP,
    .ParamPrefix = "BMP_",
    .Describe = &DescribeBMP,
    .Detect = kBMPDetect,
};

extern constinit const TVXFormatDescriptor kICOFormat = {
    .FileType = fftICO,
    .FullName = "Windows Icon",
    .Extensions = "ICO",
    .MimeTypes = "image/vnd.microsoft.icon",
    .Readable = true,
    .Writable = true,
    .Read = &VXReadICOStream,
    .ParamPrefix = "ICO_",
    .Detect = kICODetect,
};

// The cursor descriptor is read-only and has no Write entry.
extern constinit const TVXFormatDescriptor kCURFormat = {
    .FileType = fftCUR,
    .FullName = "Windows Cursor",
    .Extensions = "CUR",
    .MimeTypes = "image/x-win-bitmap",
    .Readable = true,
    .Read = &VXReadCURStream,
    .ParamPrefix = "CUR_",
    .Detect = kCURDetect,
};

}  // namespace vx
