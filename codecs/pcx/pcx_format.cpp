// PCX and multipage PCX (DCX): their descriptors.
#include "codecs/pcx/dcx_reader.h"
#include "codecs/pcx/pcx_reader.h"
#include "codecs/pcx/pcx_writer.h"
#include "io/format_descriptor.h"
#include "io/io_params.h"
#include "io/probe_reader.h"
#include "io/signatures.h"

namespace vx {

namespace {

// Only an uncompressed image gets a description; RLE gives an empty one.
std::string DescribePCX(const TIOParams& p) { return p.PCX_Compression() == ioPCX_UNCOMPRESSED ? "Uncompressed" : ""; }

// A bare PCX header: the manufacturer byte 0x0A and a version up to 5.
bool ProbePCXHeader(TVXStream& s, int64_t S) {
  // A stream of 128 bytes or fewer has no room for pixel data after the 128-byte header.
  if (S <= 128) return false;
  TVXProbeReader r(s);
  uint8_t h[2];
  return r.ReadAt(0, h, 2) && h[0] == 0x0A && h[1] <= 5;
}

// Two text tests at the start of the stream come first, then the bare header probe.
constexpr TVXDetectStep kPCXDetect[] = {
    {30, [](TVXStream& s, int64_t S) { return S > 12 && VXTestStartsWith(s, "PCX2", 5); }},
    {40, [](TVXStream& s, int64_t S) { return S > 4 && VXTestStartsWith(s, "PCX", 4); }},
    {60, &ProbePCXHeader},
};

// DCX is recognised by VXTestDCX alone.
constexpr TVXDetectStep kDCXDetect[] = {{190, &VXTestDCX}};

}  // namespace

// The PCX descriptor both reads and writes, and has its own dialog page.
extern constinit const TVXFormatDescriptor kPCXFormat = {
    .FileType = fftPCX,
    .FullName = "PaintBrush",
    .Extensions = "PCX",
    .MimeTypes = "image/vnd.zbrush.pcx",
    .DialogPage = {ppPCX},
    .Readable = true,
    .Writable = true,
    .Read = &VXReadPCX,
    .Write = &VXWritePCX,
    .ParamPrefix = "PCX_",
    .Describe = &DescribePCX,
    .Detect = kPCXDetect,
};

// Reading goes through VXReadDCX, which picks the page by DCX_ImageIndex under the DCX_ prefix.
extern constinit const TVXFormatDescriptor kDCXFormat = {
    .FileType = fftDCX,
    .FullName = "Multipage PCX",
    .Extensions = "DCX",
    .Readable = true,
    .Writable = true,
    .Read = &VXReadDCX,
    .ParamPrefix = "DCX_",
    .Detect = kDCXDetect,
};

}  // namespace vx
