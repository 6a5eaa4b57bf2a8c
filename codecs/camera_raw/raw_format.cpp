// Camera raw images: their descriptor.
#include <string_view>

#include "base/text.h"
#include "codecs/camera_raw/raw_reader.h"
#include "io/format_descriptor.h"
#include "io/io_params.h"
#include "io/signatures.h"

namespace vx {

namespace {

// The camera's name, when it is short enough (15 characters at most) to stand beside the extension.
std::string DescribeRAW(const TIOParams& p) {
  const std::string_view camera = text::Trim(p.RAW_Camera());
  size_t chars = 0;
  for (char c : camera)
    if ((static_cast<uint8_t>(c) & 0xC0) != 0x80) ++chars;  // UTF-8 lead bytes
  return chars <= 15 ? std::string(camera) : std::string();
}

constexpr TVXDetectStep kDetect[] = {
    // A TIFF container (not one of sensor data, which the later tests and the engine decide) whose
    // first bytes carry a camera-raw signature; the TIFF test follows at once (tiff_format.cpp).
    {90, [](TVXStream& s, int64_t S) { return VXTestTIFF(s, S) && !VXTestRawInTIFF(s, S) && VXTestRawSignature(s, S); }},
    // The camera-raw engine's own identification, after the plug-ins' tests.
    {280, [](TVXStream& s, int64_t) { return VXRawEngineAccepts(s); }},
};

}  // namespace

extern constinit const TVXFormatDescriptor kRAWFormat = {
    .FileType = fftRAW,
    .FullName = "Camera Raw Image",
    // In a dialog filter's wildcard form; the registry stores them without "*.".
    .Extensions = "*.CRW;*.CR2;*.CR3;*.DNG;*.NEF;*.RAW;*.RAF;*.X3F;*.ORF;*.SRF;*.MRW;*.DCR;*.BAY;*.PEF;*.SR2;"
                  "*.ARW;*.KDC;*.MEF;*.3FR;*.K25;*.ERF;*.CAM;*.CS1;*.DC2;*.DCS;*.FFF;*.MDC;*.MOS;*.NRW;*.PTX;"
                  "*.PXN;*.RDC;*.RW2;*.RWL;*.IIQ;*.SRW",
    // The generic type and those of every raw format it has a name for.
    .MimeTypes = "image/x-dcraw;image/x-adobe-dng;image/x-canon-cr2;image/x-canon-cr3;image/x-canon-crw;"
                 "image/x-fuji-raf;image/x-kodak-dcr;image/x-kodak-k25;image/x-kodak-kdc;image/x-minolta-mrw;"
                 "image/x-nikon-nef;image/x-nikon-nrw;image/x-olympus-orf;image/x-panasonic-rw;"
                 "image/x-panasonic-rw2;image/x-pentax-pef;image/x-sigma-x3f;image/x-sony-arw;"
                 "image/x-sony-sr2;image/x-sony-srf",
    .Readable = true,
    .Read = &VXReadRAW,
    .Describe = &DescribeRAW,
    .Detect = kDetect,
};

}  // namespace vx
