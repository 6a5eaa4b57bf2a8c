// The list of formats: the one place that names every format of the library, in registry order.
// The registry's rows, detection's tests, the parameter prefixes, FileTypeStr, the library
// adapters' service and the desktop entry's MIME types all come from these descriptors
// (io/format_descriptor.h). A new format is its folder under codecs/, with its descriptor, and
// one line here.
#include "io/format_descriptor.h"

namespace vx {

// The rows in registry order; descriptors without a row (they add to an id's row, or name an id
// that detection gives) after them. One line each: the descriptor and where it is defined.
#define VX_FORMAT_LIST(FORMAT)                                                 \
  FORMAT(kTIFFFormat)           /* codecs/tiff */                              \
  FORMAT(kGIFFormat)            /* codecs/gif */                               \
  FORMAT(kJPEGFormat)           /* codecs/jpeg */                              \
  FORMAT(kPCXFormat)            /* codecs/pcx */                               \
  FORMAT(kBMPFormat)            /* codecs/bmp */                               \
  FORMAT(kBMPRAWFormat)         /* codecs/formats_without_codec.cpp */         \
  FORMAT(kICOFormat)            /* codecs/bmp */                               \
  FORMAT(kCURFormat)            /* codecs/bmp */                               \
  FORMAT(kPNGFormat)            /* codecs/png */                               \
  FORMAT(kDICOMFormat)          /* codecs/dicom */                             \
  FORMAT(kWMFFormat)            /* codecs/formats_without_codec.cpp */         \
  FORMAT(kEMFFormat)            /* codecs/formats_without_codec.cpp */         \
  FORMAT(kTGAFormat)            /* codecs/tga */                               \
  FORMAT(kPXMFormat)            /* codecs/pnm */                               \
  FORMAT(kWBMPFormat)           /* codecs/pnm */                               \
  FORMAT(kJP2Format)            /* codecs/jp2 */                               \
  FORMAT(kJ2KFormat)            /* codecs/jp2 */                               \
  FORMAT(kPSFormat)             /* codecs/formats_without_codec.cpp */         \
  FORMAT(kPDFFormat)            /* codecs/formats_without_codec.cpp */         \
  FORMAT(kDCXFormat)            /* codecs/pcx */                               \
  FORMAT(kRAWFormat)            /* codecs/camera_raw */                        \
  FORMAT(kPSDFormat)            /* codecs/psd */                               \
  FORMAT(kVectorObjectsFormat)  /* codecs/formats_without_codec.cpp */         \
  FORMAT(kVectorAllFormat)      /* codecs/formats_without_codec.cpp */         \
  FORMAT(kLayersFormat)         /* codecs/formats_without_codec.cpp */         \
  FORMAT(kHDPFormat)            /* codecs/jxr */                               \
  FORMAT(kSVGFormat)            /* codecs/formats_without_codec.cpp */         \
  FORMAT(kDDSFormat)            /* codecs/formats_without_codec.cpp */         \
  FORMAT(kHEIFFormat)           /* codecs/heif */                              \
  FORMAT(kWebPFormat)           /* codecs/webp */                              \
  FORMAT(kOtherImagesFormat)    /* codecs/adapters */                          \
  FORMAT(kJPXFormat)            /* codecs/jp2 */                               \
  FORMAT(kJXLFormat)            /* codecs/jxl */                               \
  FORMAT(kAVIFormat)            /* codecs/formats_without_codec.cpp */         \

#define VX_DECLARE_FORMAT(Name) extern const TVXFormatDescriptor Name;
VX_FORMAT_LIST(VX_DECLARE_FORMAT)

namespace {
#define VX_FORMAT_ADDRESS(Name) &Name,
const TVXFormatDescriptor* const kFormats[] = {VX_FORMAT_LIST(VX_FORMAT_ADDRESS)};
}  // namespace

std::span<const TVXFormatDescriptor* const> VXFormatDescriptors() { return kFormats; }

}  // namespace vx
