#pragma once
// The per-format groups of the parameters record. Each group is a value type; TIOParams inherits
// all of them. Every field is a property made by the macros of base/property.h: a private
// `fName` initialised with its fixed default, a getter `Name()` and a setter `SetName(v)`
// (`Params.TIFF_Compression()`, `Params.SetTIFF_Compression(ioTIFF_LZW)`). Getters of numbers,
// switches, enumerations, colours, dates and hooks return the value (VX_PROPERTY), those of texts a
// const reference (VX_PROPERTY_CREF). The containers and holders that readers fill in place (the
// colour map, text lists, byte blocks, fixed arrays, the dictionary, the IPTC, annotation, marker,
// DICOM and maker-note holders) also have a getter returning a reference on a writable record
// (VX_PROPERTY_REF: `Params.PXM_Comments().push_back(s)`).
// Defaults that depend on the global settings (IOParamDefaults, the LZW hooks) or on the clock are
// applied by TIOParams::SetDefaultParams on top of these. Copying or comparing a group copies or
// compares everything in it, holders included.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/property.h"
#include "bitmap/pixel_formats.h"
#include "io/io_params_iptc.h"
#include "io/io_params_meta.h"
#include "io/io_params_types.h"
#include "settings/settings_types.h"

namespace vx {

using TVXStringList = std::vector<std::string>;
using TIOColorMap = std::vector<TRGB>;
using TIOBytes = std::vector<uint8_t>;
using TIODoubles2 = std::array<double, 2>;
using TIODoubles3 = std::array<double, 3>;
using TIODoubles6 = std::array<double, 6>;
using TIOInts2 = std::array<int32_t, 2>;
using TIOInts4 = std::array<int32_t, 4>;

// Fields shared by every format, except those with setter rules (TIOParams holds those).
struct TIOCommonParams {
  VX_PROPERTY_CREF(std::string, FileName)
  VX_PROPERTY(int32_t, FileType, 0)
  VX_PROPERTY(int32_t, BitsPerSample, 8)
  VX_PROPERTY(int32_t, SamplesPerPixel, 3)
  VX_PROPERTY(int32_t, Width, 0)
  VX_PROPERTY(int32_t, Height, 0)
  VX_PROPERTY_REF(TIOColorMap, ColorMap)  // the file's palette; ColorMapCount() is its length
  VX_PROPERTY(bool, GetMetaData, true)
  VX_PROPERTY_REF(TVXDictionary, Dict)
  VX_PROPERTY(bool, NativePixelFormat, false)
  VX_PROPERTY(bool, IsResource, false)
  VX_PROPERTY(bool, GetThumbnail, false)
  VX_PROPERTY(bool, EnableAdjustOrientation, false)
  VX_PROPERTY(int32_t, OriginalWidth, 0)
  VX_PROPERTY(int32_t, OriginalHeight, 0)
  VX_PROPERTY_REF(TVXIPTCInfoList, IPTC_Info)
  VX_PROPERTY_REF(TVXVantrixAnnot, VantrixAnnot)
  // What the last save could not keep or had to change ("the PCX format cannot hold an alpha
  // channel: it was left out"); each save starts it empty.
  VX_PROPERTY_REF(TVXStringList, Warnings)
  bool operator==(const TIOCommonParams&) const = default;
};

struct TIOTIFFParams {
  VX_PROPERTY(TIOTIFFCompression, TIFF_Compression, ioTIFF_UNCOMPRESSED)
  VX_PROPERTY(int32_t, TIFF_ImageIndex, 0)
  VX_PROPERTY(int32_t, TIFF_SubIndex, -1)
  VX_PROPERTY(TIOTIFFPhotometInterpret, TIFF_PhotometInterpret, ioTIFF_RGB)
  VX_PROPERTY(int32_t, TIFF_PlanarConf, 1)
  VX_PROPERTY(int32_t, TIFF_XPos, 0)
  VX_PROPERTY(int32_t, TIFF_YPos, 0)
  VX_PROPERTY(int32_t, TIFF_GetTile, -1)
  VX_PROPERTY_CREF(std::string, TIFF_DocumentName)
  VX_PROPERTY_CREF(std::string, TIFF_ImageDescription)
  VX_PROPERTY_CREF(std::string, TIFF_PageName)
  VX_PROPERTY(int32_t, TIFF_PageNumber, -1)
  VX_PROPERTY(int32_t, TIFF_PageCount, -1)
  VX_PROPERTY(int32_t, TIFF_Orientation, 1)
  VX_PROPERTY(TTIFFLZWDecompFunc, TIFF_LZWDecompFunc, nullptr)
  VX_PROPERTY(TTIFFLZWCompFunc, TIFF_LZWCompFunc, nullptr)
  VX_PROPERTY(bool, TIFF_EnableAdjustOrientation, false)
  VX_PROPERTY(int32_t, TIFF_JPEGQuality, 80)
  VX_PROPERTY(TIOJPEGColorspace, TIFF_JPEGColorSpace, ioJPEG_YCbCr)
  VX_PROPERTY(int32_t, TIFF_FillOrder, 1)
  VX_PROPERTY(int32_t, TIFF_ZIPCompression, 1)
  VX_PROPERTY(int32_t, TIFF_ImageCount, 0)
  VX_PROPERTY(TIOByteOrder, TIFF_ByteOrder, ioLittleEndian)
  VX_PROPERTY(bool, TIFF_BigTIFF, false)
  VX_PROPERTY(int32_t, TIFF_NewSubfileType, 0)
  // Written files: the page in tiles of this size (multiples of 16) instead of strips; 0: strips.
  VX_PROPERTY(int32_t, TIFF_TileWidth, 0)
  VX_PROPERTY(int32_t, TIFF_TileHeight, 0)
  VX_PROPERTY_REF(TIOBytes, TIFF_PhotoshopImageResources)
  VX_PROPERTY_REF(TIOBytes, TIFF_PhotoshopImageSourceData)
  VX_PROPERTY(bool, TIFF_Normalize32fImages, true)
  bool operator==(const TIOTIFFParams&) const = default;
};

struct TIODCXParams {
  VX_PROPERTY(int32_t, DCX_ImageIndex, 0)
  bool operator==(const TIODCXParams&) const = default;
};

struct TIOGIFParams {
  VX_PROPERTY_CREF(std::string, GIF_Version, "GIF89a")
  VX_PROPERTY(int32_t, GIF_ImageIndex, 0)
  VX_PROPERTY(int32_t, GIF_ImageCount, 0)
  VX_PROPERTY(int32_t, GIF_XPos, 0)
  VX_PROPERTY(int32_t, GIF_YPos, 0)
  VX_PROPERTY(int32_t, GIF_DelayTime, 0)  // hundredths of a second
  VX_PROPERTY(bool, GIF_FlagTranspColor, false)
  VX_PROPERTY(TRGB, GIF_TranspColor, 0, 0, 0)
  VX_PROPERTY(bool, GIF_Interlaced, false)
  VX_PROPERTY(int32_t, GIF_WinWidth, 0)
  VX_PROPERTY(int32_t, GIF_WinHeight, 0)
  VX_PROPERTY(TRGB, GIF_Background, 0, 0, 0)
  VX_PROPERTY(int32_t, GIF_Ratio, 0)
  VX_PROPERTY_REF(TVXStringList, GIF_Comments)
  VX_PROPERTY(TVXGIFAction, GIF_Action, ioGIF_DrawBackground)
  VX_PROPERTY(bool, GIF_RAWLoad, false)
  // Times an animation plays again after the first time, 0 for ever; -1: the file says nothing
  // (it plays once). Written for files of more than one frame.
  VX_PROPERTY(int32_t, GIF_LoopCount, 0)
  // Written files: colours reduced to a palette are spread by error diffusion.
  VX_PROPERTY(bool, GIF_Dithering, false)
  VX_PROPERTY(TGIFLZWDecompFunc, GIF_LZWDecompFunc, nullptr)
  VX_PROPERTY(TGIFLZWCompFunc, GIF_LZWCompFunc, nullptr)
  bool operator==(const TIOGIFParams&) const = default;
};

struct TIOJPEGParams {
  VX_PROPERTY(TIOJPEGColorspace, JPEG_ColorSpace, ioJPEG_YCbCr)
  VX_PROPERTY(int32_t, JPEG_Quality, 80)
  VX_PROPERTY(TIOJPEGDctMethod, JPEG_DCTMethod, ioJPEG_ISLOW)
  VX_PROPERTY(TIOJPEGCromaSubsampling, JPEG_CromaSubsampling, ioJPEG_HIGH)
  VX_PROPERTY(bool, JPEG_Progressive, false)
  VX_PROPERTY(bool, JPEG_OptimalHuffman, false)   // written files: Huffman tables made for the image
  VX_PROPERTY(int32_t, JPEG_Smooth, 0)            // written files: smoothing before coding, 0 to 100
  VX_PROPERTY(int32_t, JPEG_RestartInterval, 0)   // written files: a restart marker every N MCU rows, 0 none
  VX_PROPERTY(TIOJPEGScale, JPEG_Scale, ioJPEG_FULLSIZE)
  VX_PROPERTY(int32_t, JPEG_Scale_Used, 1)
  VX_PROPERTY_REF(TVXJPEGMarkerList, JPEG_MarkerList)
  VX_PROPERTY(int32_t, JPEG_WarningTot, 0)
  VX_PROPERTY(int32_t, JPEG_WarningCode, 0)
  VX_PROPERTY(bool, JPEG_EnableAdjustOrientation, false)
  VX_PROPERTY(bool, JPEG_GetExifThumbnail, false)
  bool operator==(const TIOJPEGParams&) const = default;
};

struct TIOJ2000Params {
  VX_PROPERTY(TIOJ2000ColorSpace, J2000_ColorSpace, ioJ2000_RGB)
  VX_PROPERTY(double, J2000_Rate, 0.95)
  VX_PROPERTY(TIOJ2000ScalableBy, J2000_ScalableBy, ioJ2000_Rate)
  VX_PROPERTY(int32_t, J2000_SubSamplingH, 1)
  VX_PROPERTY(int32_t, J2000_SubSamplingV, 1)
  VX_PROPERTY(int32_t, J2000_Quality, 100)
  bool operator==(const TIOJ2000Params&) const = default;
};

struct TIOPCXParams {
  VX_PROPERTY(int32_t, PCX_Version, 5)
  VX_PROPERTY(TIOPCXCompression, PCX_Compression, ioPCX_RLE)
  bool operator==(const TIOPCXParams&) const = default;
};

struct TIOBMPParams {
  VX_PROPERTY(TIOBMPVersion, BMP_Version, ioBMP_BM3)
  VX_PROPERTY(TIOBMPCompression, BMP_Compression, ioBMP_UNCOMPRESSED)
  VX_PROPERTY(bool, BMP_HandleTransparency, false)
  bool operator==(const TIOBMPParams&) const = default;
};

struct TIOICOParams {
  VX_PROPERTY(int32_t, ICO_ImageIndex, 0)
  VX_PROPERTY(TRGB, ICO_Background, 255, 255, 255)
  VX_PROPERTY(TIOICOFormat, ICO_Format, vxifICO)
  VX_PROPERTY_REF(TIOICOSizes, ICO_Sizes)
  VX_PROPERTY_REF(TIOICOBitCount, ICO_BitCount, 8)  // first entry 8, the other 15 zero
  bool operator==(const TIOICOParams&) const = default;
};

struct TIOCURParams {
  VX_PROPERTY(int32_t, CUR_ImageIndex, 0)
  VX_PROPERTY(int32_t, CUR_XHotSpot, 0)
  VX_PROPERTY(int32_t, CUR_YHotSpot, 0)
  VX_PROPERTY(TRGB, CUR_Background, 255, 255, 255)
  bool operator==(const TIOCURParams&) const = default;
};

struct TIOPNGParams {
  VX_PROPERTY(bool, PNG_Interlaced, false)
  VX_PROPERTY(TRGB, PNG_Background, 0, 0, 0)
  VX_PROPERTY(TIOPNGFilter, PNG_Filter, ioPNG_FILTER_NONE)
  VX_PROPERTY(int32_t, PNG_Compression, 5)
  VX_PROPERTY_REF(TVXStringList, PNG_TextKeys)
  VX_PROPERTY_REF(TVXStringList, PNG_TextValues)
  // An animated PNG's frame: its display time in milliseconds, and the times the animation plays
  // again after the first, 0 for ever.
  VX_PROPERTY(int32_t, PNG_DelayTime, 0)
  VX_PROPERTY(int32_t, PNG_LoopCount, 0)
  bool operator==(const TIOPNGParams&) const = default;
};

struct TIODICOMParams {
  VX_PROPERTY(TVXDicomRange, DICOM_Range, vxdrAdjust)
  VX_PROPERTY(double, DICOM_RescaleIntercept, 0.0)
  VX_PROPERTY(double, DICOM_RescaleSlope, 1.0)
  VX_PROPERTY(double, DICOM_WindowCenter, 0.0)
  VX_PROPERTY(double, DICOM_WindowWidth, 0.0)
  VX_PROPERTY(double, DICOM_WindowCenterOffset, 0.0)
  VX_PROPERTY(bool, DICOM_ContainsImage, true)
  VX_PROPERTY(TVXDicomCompression, DICOM_Compression, vxdcUncompressed)
  VX_PROPERTY(int32_t, DICOM_JPEGQuality, 80)
  VX_PROPERTY(double, DICOM_J2000Rate, 0.07)
  VX_PROPERTY(double, DICOM_FrameTime, 0.0)  // display time of one frame, milliseconds
  VX_PROPERTY_REF(TVXDICOMTags, DICOM_Tags)
  bool operator==(const TIODICOMParams&) const = default;
};

struct TIOPSDParams {
  VX_PROPERTY(bool, PSD_LoadLayers, false)
  VX_PROPERTY(bool, PSD_ReplaceLayers, true)
  VX_PROPERTY(bool, PSD_HasMergedImage, true)
  VX_PROPERTY(bool, PSD_HasPremultipliedAlpha, false)
  VX_PROPERTY_CREF(std::string, PSD_SelectLayer)  // when set, only the layer of this name is decoded
  bool operator==(const TIOPSDParams&) const = default;
};

struct TIOHDPParams {
  VX_PROPERTY(double, HDP_ImageQuality, 0.9)
  bool operator==(const TIOHDPParams&) const = default;
};

// Written WebP files: lossy at WEBP_Quality (0-100) or lossless; WEBP_Method trades speed for
// size (0 fastest, 6 smallest). An animation's frame time in milliseconds and its loop count (0:
// for ever) are read and written here.
struct TIOWEBPParams {
  VX_PROPERTY(int32_t, WEBP_Quality, 75)
  VX_PROPERTY(bool, WEBP_Lossless, false)
  VX_PROPERTY(int32_t, WEBP_Method, 4)
  VX_PROPERTY(int32_t, WEBP_DelayTime, 0)
  VX_PROPERTY(int32_t, WEBP_LoopCount, 0)
  bool operator==(const TIOWEBPParams&) const = default;
};

// Written HEIF files: the coding (HEVC for .heic/.heif, AV1 for .avif when ioHEIF_Auto), the
// quality (0-100) or lossless, and 8 or 10 bits a sample.
struct TIOHEIFParams {
  VX_PROPERTY(TIOHEIFCodec, HEIF_Codec, ioHEIF_Auto)
  VX_PROPERTY(int32_t, HEIF_Quality, 50)
  VX_PROPERTY(bool, HEIF_Lossless, false)
  VX_PROPERTY(int32_t, HEIF_BitDepth, 8)
  bool operator==(const TIOHEIFParams&) const = default;
};

// Written JPEG XL files: the distance from the original (0.1 visually lossless to 25; 1.0 is the
// usual high quality) or lossless, and the effort (1 fastest to 9).
struct TIOJXLParams {
  VX_PROPERTY(double, JXL_Distance, 1.0)
  VX_PROPERTY(bool, JXL_Lossless, false)
  VX_PROPERTY(int32_t, JXL_Effort, 7)
  bool operator==(const TIOJXLParams&) const = default;
};

struct TIOTGAParams {
  VX_PROPERTY(int32_t, TGA_XPos, 0)
  VX_PROPERTY(int32_t, TGA_YPos, 0)
  VX_PROPERTY(bool, TGA_Compressed, true)
  VX_PROPERTY_CREF(std::string, TGA_Descriptor)
  VX_PROPERTY_CREF(std::string, TGA_Author)
  VX_PROPERTY_CREF(std::string, TGA_ImageName)
  VX_PROPERTY(TVXDateTime, TGA_Date)  // SetDefaultParams: today
  VX_PROPERTY(TRGB, TGA_Background, 0, 0, 0)
  VX_PROPERTY(double, TGA_AspectRatio, 1.0)
  VX_PROPERTY(double, TGA_Gamma, 2.2)
  VX_PROPERTY(bool, TGA_GrayLevel, false)
  bool operator==(const TIOTGAParams&) const = default;
};

struct TIOAVIParams {
  VX_PROPERTY(int32_t, AVI_FrameCount, 0)
  VX_PROPERTY(double, AVI_FrameDelayTime, 0.0)  // milliseconds
  bool operator==(const TIOAVIParams&) const = default;
};

struct TIOMEDIAFILEParams {
  VX_PROPERTY(int32_t, MEDIAFILE_FrameCount, 0)
  VX_PROPERTY(double, MEDIAFILE_FrameDelayTime, 0.0)  // milliseconds
  bool operator==(const TIOMEDIAFILEParams&) const = default;
};

struct TIOPXMParams {
  VX_PROPERTY_REF(TVXStringList, PXM_Comments)
  // Writing: the text raster ("P1" to "P3") instead of the binary one; the reader sets it for
  // plain files, so that a file saved again keeps its form.
  VX_PROPERTY(bool, PXM_Plain, false)
  VX_PROPERTY(TIOPXMKind, PXM_Kind, ioPXM_AUTO)  // writing: PBM, PGM, PPM or PAM, or chosen
  bool operator==(const TIOPXMParams&) const = default;
};

struct TIOPSParams {
  VX_PROPERTY(int32_t, PS_PaperWidth, 595)  // points
  VX_PROPERTY(int32_t, PS_PaperHeight, 842)
  VX_PROPERTY(TIOPSCompression, PS_Compression, ioPS_G4FAX)
  VX_PROPERTY_CREF(std::string, PS_Title, "No Title")
  bool operator==(const TIOPSParams&) const = default;
};

struct TIOPDFParams {
  VX_PROPERTY(int32_t, PDF_PaperWidth, 595)  // points
  VX_PROPERTY(int32_t, PDF_PaperHeight, 842)
  VX_PROPERTY(TIOPDFCompression, PDF_Compression, ioPDF_G4FAX)
  VX_PROPERTY_CREF(std::string, PDF_Title)
  VX_PROPERTY_CREF(std::string, PDF_Author)
  VX_PROPERTY_CREF(std::string, PDF_Subject)
  VX_PROPERTY_CREF(std::string, PDF_Keywords)
  VX_PROPERTY_CREF(std::string, PDF_Creator)
  VX_PROPERTY_CREF(std::string, PDF_Producer)
  bool operator==(const TIOPDFParams&) const = default;
};

// Exif and GPS fields. The initialisers are the values a file without the tag gives
// (rationals and integers -1 where "unknown" must differ from 0). ResetEXIF restores them.
struct TIOEXIFParams {
  VX_PROPERTY(bool, EXIF_HasEXIFData, false)
  // IFD 0
  VX_PROPERTY_CREF(std::string, EXIF_ImageDescription)
  VX_PROPERTY_CREF(std::string, EXIF_Make)
  VX_PROPERTY_CREF(std::string, EXIF_Model)
  VX_PROPERTY_CREF(std::string, EXIF_DateTime)
  VX_PROPERTY_CREF(std::string, EXIF_Software)
  VX_PROPERTY_CREF(std::string, EXIF_Artist)
  VX_PROPERTY_CREF(std::string, EXIF_Copyright)
  VX_PROPERTY(int32_t, EXIF_Orientation, 1)
  VX_PROPERTY(double, EXIF_XResolution, 0.0)  // follow DpiX and DpiY
  VX_PROPERTY(double, EXIF_YResolution, 0.0)
  VX_PROPERTY(int32_t, EXIF_ResolutionUnit, 2)
  VX_PROPERTY(int32_t, EXIF_XPRating, -1)
  VX_PROPERTY_CREF(std::string, EXIF_XPTitle)
  VX_PROPERTY_CREF(std::string, EXIF_XPComment)
  VX_PROPERTY_CREF(std::string, EXIF_XPAuthor)
  VX_PROPERTY_CREF(std::string, EXIF_XPKeywords)
  VX_PROPERTY_CREF(std::string, EXIF_XPSubject)
  VX_PROPERTY_REF(TIODoubles2, EXIF_WhitePoint, -1, -1)
  VX_PROPERTY(int32_t, EXIF_YCbCrPositioning, -1)
  VX_PROPERTY_REF(TIODoubles6, EXIF_PrimaryChromaticities, -1, -1, -1, -1, -1, -1)
  VX_PROPERTY_REF(TIODoubles3, EXIF_YCbCrCoefficients, -1, -1, -1)
  VX_PROPERTY_REF(TIODoubles6, EXIF_ReferenceBlackWhite, -1, -1, -1, -1, -1, -1)
  // Exif IFD: rationals
  VX_PROPERTY(double, EXIF_ExposureTime, -1)
  VX_PROPERTY(double, EXIF_FNumber, -1)
  VX_PROPERTY(double, EXIF_CompressedBitsPerPixel, 0)
  VX_PROPERTY(double, EXIF_ShutterSpeedValue, -1)
  VX_PROPERTY(double, EXIF_ApertureValue, -1)
  VX_PROPERTY(double, EXIF_BrightnessValue, -1000)
  VX_PROPERTY(double, EXIF_ExposureBiasValue, -1000)
  VX_PROPERTY(double, EXIF_MaxApertureValue, -1000)
  VX_PROPERTY(double, EXIF_SubjectDistance, -1)
  VX_PROPERTY(double, EXIF_FocalLength, -1)
  VX_PROPERTY(double, EXIF_FocalPlaneXResolution, -1)
  VX_PROPERTY(double, EXIF_FocalPlaneYResolution, -1)
  VX_PROPERTY(double, EXIF_ExposureIndex, -1)
  VX_PROPERTY(double, EXIF_DigitalZoomRatio, -1)
  VX_PROPERTY(double, EXIF_Gamma, -1)
  // Exif IFD: integers
  VX_PROPERTY(int32_t, EXIF_ExposureProgram, -1)
  VX_PROPERTY_REF(TIOInts2, EXIF_ISOSpeedRatings, 0, 0)
  VX_PROPERTY(int32_t, EXIF_MeteringMode, -1)
  VX_PROPERTY(int32_t, EXIF_LightSource, -1)
  VX_PROPERTY(int32_t, EXIF_Flash, -1)
  VX_PROPERTY(int32_t, EXIF_ColorSpace, -1)
  VX_PROPERTY(int32_t, EXIF_ExifImageWidth, 0)
  VX_PROPERTY(int32_t, EXIF_ExifImageHeight, 0)
  VX_PROPERTY(int32_t, EXIF_FocalPlaneResolutionUnit, -1)
  VX_PROPERTY(int32_t, EXIF_SensingMethod, -1)
  VX_PROPERTY(int32_t, EXIF_FileSource, -1)
  VX_PROPERTY(int32_t, EXIF_SceneType, -1)
  VX_PROPERTY(int32_t, EXIF_ExposureMode, -1)
  VX_PROPERTY(int32_t, EXIF_WhiteBalance, -1)
  VX_PROPERTY(int32_t, EXIF_FocalLengthIn35mmFilm, -1)
  VX_PROPERTY(int32_t, EXIF_SceneCaptureType, -1)
  VX_PROPERTY(int32_t, EXIF_GainControl, -1)
  VX_PROPERTY(int32_t, EXIF_Contrast, -1)
  VX_PROPERTY(int32_t, EXIF_Saturation, -1)
  VX_PROPERTY(int32_t, EXIF_Sharpness, -1)
  VX_PROPERTY(int32_t, EXIF_SubjectDistanceRange, -1)
  VX_PROPERTY_REF(TIOInts4, EXIF_SubjectArea, -1, -1, -1, -1)
  VX_PROPERTY(int32_t, EXIF_SubjectLocationX, -1)
  VX_PROPERTY(int32_t, EXIF_SubjectLocationY, -1)
  // Exif IFD: texts
  VX_PROPERTY_CREF(std::string, EXIF_ExifVersion)
  VX_PROPERTY_CREF(std::string, EXIF_DateTimeOriginal)
  VX_PROPERTY_CREF(std::string, EXIF_DateTimeDigitized)
  VX_PROPERTY_CREF(std::string, EXIF_SubsecTime)
  VX_PROPERTY_CREF(std::string, EXIF_SubsecTimeOriginal)
  VX_PROPERTY_CREF(std::string, EXIF_SubsecTimeDigitized)
  VX_PROPERTY_CREF(std::string, EXIF_FlashPixVersion)
  VX_PROPERTY_CREF(std::string, EXIF_RelatedSoundFile)
  VX_PROPERTY_CREF(std::string, EXIF_ImageUniqueID)
  VX_PROPERTY_CREF(std::string, EXIF_CameraOwnerName)
  VX_PROPERTY_CREF(std::string, EXIF_BodySerialNumber)
  VX_PROPERTY_CREF(std::string, EXIF_LensMake)
  VX_PROPERTY_CREF(std::string, EXIF_LensModel)
  VX_PROPERTY_CREF(std::string, EXIF_LensSerialNumber)
  VX_PROPERTY_CREF(std::string, EXIF_UserCommentCode)  // the 8-byte character code
  VX_PROPERTY_CREF(std::string, EXIF_UserComment)
  // GPS IFD
  VX_PROPERTY_CREF(std::string, EXIF_GPSVersionID)
  VX_PROPERTY_CREF(std::string, EXIF_GPSLatitudeRef)
  VX_PROPERTY_CREF(std::string, EXIF_GPSLongitudeRef)
  VX_PROPERTY_CREF(std::string, EXIF_GPSAltitudeRef)
  VX_PROPERTY(double, EXIF_GPSLatitudeDegrees, 0)
  VX_PROPERTY(double, EXIF_GPSLatitudeMinutes, 0)
  VX_PROPERTY(double, EXIF_GPSLatitudeSeconds, 0)
  VX_PROPERTY(double, EXIF_GPSLongitudeDegrees, 0)
  VX_PROPERTY(double, EXIF_GPSLongitudeMinutes, 0)
  VX_PROPERTY(double, EXIF_GPSLongitudeSeconds, 0)
  VX_PROPERTY(double, EXIF_GPSAltitude, 0)
  VX_PROPERTY(double, EXIF_GPSTimeStampHour, 0)
  VX_PROPERTY(double, EXIF_GPSTimeStampMinute, 0)
  VX_PROPERTY(double, EXIF_GPSTimeStampSecond, 0)
  VX_PROPERTY_CREF(std::string, EXIF_GPSSatellites)
  VX_PROPERTY_CREF(std::string, EXIF_GPSStatus)
  VX_PROPERTY_CREF(std::string, EXIF_GPSMeasureMode)
  VX_PROPERTY(double, EXIF_GPSDOP, 0)
  VX_PROPERTY_CREF(std::string, EXIF_GPSSpeedRef)
  VX_PROPERTY(double, EXIF_GPSSpeed, 0)
  VX_PROPERTY_CREF(std::string, EXIF_GPSTrackRef)
  VX_PROPERTY(double, EXIF_GPSTrack, 0)
  VX_PROPERTY_CREF(std::string, EXIF_GPSImgDirectionRef)
  VX_PROPERTY(double, EXIF_GPSImgDirection, 0)
  VX_PROPERTY_CREF(std::string, EXIF_GPSMapDatum)
  VX_PROPERTY_CREF(std::string, EXIF_GPSDestLatitudeRef)
  VX_PROPERTY(double, EXIF_GPSDestLatitudeDegrees, 0)
  VX_PROPERTY(double, EXIF_GPSDestLatitudeMinutes, 0)
  VX_PROPERTY(double, EXIF_GPSDestLatitudeSeconds, 0)
  VX_PROPERTY_CREF(std::string, EXIF_GPSDestLongitudeRef)
  VX_PROPERTY(double, EXIF_GPSDestLongitudeDegrees, 0)
  VX_PROPERTY(double, EXIF_GPSDestLongitudeMinutes, 0)
  VX_PROPERTY(double, EXIF_GPSDestLongitudeSeconds, 0)
  VX_PROPERTY_CREF(std::string, EXIF_GPSDestBearingRef)
  VX_PROPERTY(double, EXIF_GPSDestBearing, 0)
  VX_PROPERTY_CREF(std::string, EXIF_GPSDestDistanceRef)
  VX_PROPERTY(double, EXIF_GPSDestDistance, 0)
  VX_PROPERTY_CREF(std::string, EXIF_GPSDateStamp)
  // Interoperability IFD
  VX_PROPERTY_CREF(std::string, EXIF_InteropIndex)
  VX_PROPERTY_CREF(std::string, EXIF_InteropVersion)
  VX_PROPERTY_REF(TVXEXIFMakerNote, EXIF_MakerNote)
  bool operator==(const TIOEXIFParams&) const = default;
};

struct TIORAWParams {
  VX_PROPERTY(double, RAW_Gamma, 2.222)
  VX_PROPERTY(double, RAW_GammaToeSlope, 4.5)
  VX_PROPERTY(double, RAW_Bright, 1.0)
  VX_PROPERTY(double, RAW_RedScale, 1.0)
  VX_PROPERTY(double, RAW_BlueScale, 1.0)
  VX_PROPERTY(bool, RAW_AutoBright, true)
  VX_PROPERTY(TVXRAWHighlight, RAW_Highlight, vxRAWHighlightClip)
  VX_PROPERTY(TVXRAWOutputColorSpace, RAW_OutputColorSpace, vxrcsSRGB)
  VX_PROPERTY(bool, RAW_QuickInterpolate, true)
  VX_PROPERTY(TVXRAWInterpolation, RAW_Interpolation, vxRAWInterpolationLinear)
  VX_PROPERTY(bool, RAW_AutoAdjustColors, false)
  VX_PROPERTY(bool, RAW_HalfSize, false)
  VX_PROPERTY(bool, RAW_UseAutoWB, false)
  VX_PROPERTY(bool, RAW_UseCameraWB, false)
  VX_PROPERTY(bool, RAW_GetEmbeddedJpeg, false)
  VX_PROPERTY(int32_t, RAW_EmbeddedJpegMinWidth, 800)
  VX_PROPERTY(int32_t, RAW_EmbeddedJpegMinHeight, 800)
  VX_PROPERTY(TVXRAWEmbeddedJpegLoading, RAW_EmbeddedJpegLoading, vxrlDefault)
  VX_PROPERTY_CREF(std::string, RAW_Camera)  // camera make and model
  bool operator==(const TIORAWParams&) const = default;
};

struct TIOBMPRAWParams {
  VX_PROPERTY(TVXBMPRAWChannelOrder, BMPRAW_ChannelOrder, coRGB)
  VX_PROPERTY(TVXBMPRAWPlanes, BMPRAW_Planes, plInterleaved)
  VX_PROPERTY(int32_t, BMPRAW_RowAlign, 8)
  VX_PROPERTY(TVXBMPRAWDataFormat, BMPRAW_DataFormat, dfBinary)
  bool operator==(const TIOBMPRAWParams&) const = default;
};

struct TIOXMPParams {
  VX_PROPERTY_CREF(std::string, XMP_Info)  // the XMP packet as stored
  bool operator==(const TIOXMPParams&) const = default;
};

struct TIOVXNParams {  // the layers file
  VX_PROPERTY(int32_t, VXN_Compression, -1)
  VX_PROPERTY(bool, VXN_StoreBackground, true)
  VX_PROPERTY_CREF(std::string, VXN_Description)
  bool operator==(const TIOVXNParams&) const = default;
};

struct TIOSVGParams {
  VX_PROPERTY(int32_t, SVG_ImageCompression, 8)
  bool operator==(const TIOSVGParams&) const = default;
};

struct TIOWICParams {  // the platform codec that read the file
  VX_PROPERTY_CREF(std::string, WIC_CodecName)
  VX_PROPERTY_CREF(std::string, WIC_CodecAuthor)
  VX_PROPERTY_CREF(std::string, WIC_CodecVersion)
  bool operator==(const TIOWICParams&) const = default;
};

}  // namespace vx
