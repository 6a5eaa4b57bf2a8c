#pragma once
// Enumerations and small value types of the parameters record (TIOParams). The enumerations that
// the global settings hold defaults for (TIOJPEGScale, TIOJPEGDctMethod, TVXDicomRange) live in
// settings/settings_types.h.
#include <array>
#include <cstdint>

#include "base/set.h"

namespace vx {

// Groups of meta information that ResetInfo clears and ContainsInfo reports (bit n = value n).
enum TVXMetaInfoItem : uint8_t {
  vxrAnnotations, vxrDicomTags, vxrEXIF, vxrICC, vxrIPTC, vxrJPEGMarkers, vxrXMP, vxrOtherTextMeta
};
using TVXMetaInfoItems = TVXSet<TVXMetaInfoItem, uint8_t>;

// ---- TIFF ----
enum TIOTIFFCompression : uint8_t {
  ioTIFF_UNCOMPRESSED, ioTIFF_CCITT1D, ioTIFF_G3FAX1D, ioTIFF_G3FAX2D, ioTIFF_G4FAX, ioTIFF_LZW,
  ioTIFF_OLDJPEG, ioTIFF_JPEG, ioTIFF_PACKBITS, ioTIFF_ZIP, ioTIFF_DEFLATE, ioTIFF_UNKNOWN
};
// Values are those of the TIFF PhotometricInterpretation tag.
enum TIOTIFFPhotometInterpret : uint8_t {
  ioTIFF_WHITEISZERO = 0, ioTIFF_BLACKISZERO = 1, ioTIFF_RGB = 2, ioTIFF_RGBPALETTE = 3,
  ioTIFF_TRANSPMASK = 4, ioTIFF_CMYK = 5, ioTIFF_YCBCR = 6, ioTIFF_CIELAB = 8
};
enum TIOByteOrder : uint8_t { ioBigEndian, ioLittleEndian };

// ---- JPEG ----
enum TIOJPEGColorspace : uint8_t { ioJPEG_RGB, ioJPEG_GRAYLEV, ioJPEG_YCbCr, ioJPEG_CMYK, ioJPEG_YCbCrK };
// Chroma subsampling of written files: 4:1:1, 4:2:0, 4:2:2, none (4:4:4).
enum TIOJPEGCromaSubsampling : uint8_t { ioJPEG_LOW, ioJPEG_MEDIUM, ioJPEG_HIGH, ioJPEG_NONE };

// ---- GIF ---- (disposal method of a frame; the file's values 4 to 7 are stored as they are)
enum TVXGIFAction : uint8_t { ioGIF_None, ioGIF_DontRemove, ioGIF_DrawBackground, ioGIF_RestorePrev };

// ---- JPEG 2000 ----
enum TIOJ2000ColorSpace : uint8_t { ioJ2000_GRAYLEV, ioJ2000_RGB, ioJ2000_YCbCr };
enum TIOJ2000ScalableBy : uint8_t { ioJ2000_Rate, ioJ2000_Resolution, ioJ2000_Position };

// ---- PCX, BMP, ICO ----
enum TIOPCXCompression : uint8_t { ioPCX_UNCOMPRESSED, ioPCX_RLE };
enum TIOBMPVersion : uint8_t { ioBMP_BM, ioBMP_BM3, ioBMP_BMOS2V1, ioBMP_BMOS2V2, ioBMP_V4, ioBMP_V5 };
enum TIOBMPCompression : uint8_t { ioBMP_UNCOMPRESSED, ioBMP_RLE };
enum TIOICOFormat : uint8_t { vxifICO, vxifPNG };

struct TIOICOSize {
  int32_t cx = 0, cy = 0;
  constexpr bool operator==(const TIOICOSize&) const = default;
};
using TIOICOSizes = std::array<TIOICOSize, 16>;
using TIOICOBitCount = std::array<int32_t, 16>;

// ---- PNG ----
enum TIOHEIFCodec : uint8_t { ioHEIF_Auto, ioHEIF_HEVC, ioHEIF_AV1 };
enum TIOPNGFilter : uint8_t {
  ioPNG_FILTER_NONE, ioPNG_FILTER_SUB, ioPNG_FILTER_UP, ioPNG_FILTER_AVG, ioPNG_FILTER_PAETH,
  ioPNG_FILTER_ALL
};

// ---- PBM, PGM, PPM, PAM ----
// The kind of file the portable pixmap writer makes; ioPXM_AUTO lets the file name's extension or
// the image choose (codecs/pnm/pnm_writer.h).
enum TIOPXMKind : uint8_t { ioPXM_AUTO, ioPXM_PBM, ioPXM_PGM, ioPXM_PPM, ioPXM_PAM };

// ---- DICOM ----
enum TVXDicomCompression : uint8_t { vxdcUncompressed, vxdcRLE, vxdcJPEG, vxdcJPEG2000 };

// ---- PostScript, PDF ----
enum TIOPSCompression : uint8_t { ioPS_RLE, ioPS_G4FAX, ioPS_G3FAX2D, ioPS_JPEG };
enum TIOPDFCompression : uint8_t { ioPDF_UNCOMPRESSED, ioPDF_RLE, ioPDF_G4FAX, ioPDF_G3FAX2D, ioPDF_JPEG };

// ---- camera raw ----
enum TVXRAWHighlight : uint8_t {
  vxRAWHighlightClip, vxRAWHighlightUnclip, vxRAWHighlightBlend, vxRAWHighlightRebuild
};
enum TVXRAWOutputColorSpace : uint8_t { vxrcsRaw, vxrcsSRGB, vxrcsAdobe, vxrcsWide, vxrcsProPhoto, vxrcsXYZ };
enum TVXRAWInterpolation : uint8_t {
  vxRAWInterpolationLinear, vxRAWInterpolationVNG, vxRAWInterpolationPPG, vxRAWInterpolationAHD
};
// When the embedded preview JPEG of a raw file replaces the raw decode.
enum TVXRAWEmbeddedJpegLoading : uint8_t { vxrlDefault, vxrlAlways, vxrlNever };

// ---- raw bitmap ----
enum TVXBMPRAWChannelOrder : uint8_t { coRGB, coBGR };
enum TVXBMPRAWPlanes : uint8_t { plInterleaved, plPlanar };
enum TVXBMPRAWDataFormat : uint8_t { dfBinary, dfTextDecimal, dfTextHex };

// A calendar date and time of day (local time), as file headers store it.
struct TVXDateTime {
  int32_t Year = 0, Month = 0, Day = 0;
  int32_t Hour = 0, Minute = 0, Second = 0;
  constexpr bool operator==(const TVXDateTime&) const = default;
  // Today's date at midnight.
  static TVXDateTime Today();
};

}  // namespace vx
