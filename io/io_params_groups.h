#pragma once
// The per-format groups of the parameters record. Each group is a plain value type whose member
// initialisers are its fixed defaults; TIOParams inherits all of them, so a field reads as
// `Params.TIFF_Compression`. Defaults that depend on the global settings (IOParamDefaults, the
// LZW hooks) or on the clock are applied by TIOParams::SetDefaultParams on top of these.
// Copying a group copies everything in it, holders included.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bitmap/pixel_formats.h"
#include "io/io_params_iptc.h"
#include "io/io_params_meta.h"
#include "io/io_params_types.h"
#include "settings/settings_types.h"

namespace vx {

using TVXStringList = std::vector<std::string>;

// Fields shared by every format, except those with setter rules (TIOParams holds those).
struct TIOCommonParams {
  std::string FileName;
  int32_t FileType = 0;
  int32_t BitsPerSample = 8;
  int32_t SamplesPerPixel = 3;
  int32_t Width = 0, Height = 0;
  std::vector<TRGB> ColorMap;  // the file's palette; ColorMapCount() is its length
  bool GetMetaData = true;
  TVXDictionary Dict;
  bool NativePixelFormat = false;
  bool IsResource = false;
  bool GetThumbnail = false;
  bool EnableAdjustOrientation = false;
  int32_t OriginalWidth = 0, OriginalHeight = 0;
  TVXIPTCInfoList IPTC_Info;
  TVXVantrixAnnot VantrixAnnot;
  bool operator==(const TIOCommonParams&) const = default;
};

struct TIOTIFFParams {
  TIOTIFFCompression TIFF_Compression = ioTIFF_UNCOMPRESSED;
  int32_t TIFF_ImageIndex = 0;
  int32_t TIFF_SubIndex = -1;
  TIOTIFFPhotometInterpret TIFF_PhotometInterpret = ioTIFF_RGB;
  int32_t TIFF_PlanarConf = 1;
  int32_t TIFF_XPos = 0, TIFF_YPos = 0;
  int32_t TIFF_GetTile = -1;
  std::string TIFF_DocumentName, TIFF_ImageDescription, TIFF_PageName;
  int32_t TIFF_PageNumber = -1, TIFF_PageCount = -1;
  int32_t TIFF_Orientation = 1;
  TTIFFLZWDecompFunc TIFF_LZWDecompFunc = nullptr;
  TTIFFLZWCompFunc TIFF_LZWCompFunc = nullptr;
  bool TIFF_EnableAdjustOrientation = false;
  int32_t TIFF_JPEGQuality = 80;
  TIOJPEGColorspace TIFF_JPEGColorSpace = ioJPEG_YCbCr;
  int32_t TIFF_FillOrder = 1;
  int32_t TIFF_ZIPCompression = 1;
  int32_t TIFF_ImageCount = 0;
  TIOByteOrder TIFF_ByteOrder = ioLittleEndian;
  bool TIFF_BigTIFF = false;
  int32_t TIFF_NewSubfileType = 0;
  std::vector<uint8_t> TIFF_PhotoshopImageResources;
  std::vector<uint8_t> TIFF_PhotoshopImageSourceData;
  bool TIFF_Normalize32fImages = true;
  bool operator==(const TIOTIFFParams&) const = default;
};

struct TIODCXParams {
  int32_t DCX_ImageIndex = 0;
  bool operator==(const TIODCXParams&) const = default;
};

struct TIOGIFParams {
  std::string GIF_Version = "GIF89a";
  int32_t GIF_ImageIndex = 0;
  int32_t GIF_ImageCount = 0;
  int32_t GIF_XPos = 0, GIF_YPos = 0;
  int32_t GIF_DelayTime = 0;  // hundredths of a second
  bool GIF_FlagTranspColor = false;
  TRGB GIF_TranspColor{0, 0, 0};
  bool GIF_Interlaced = false;
  int32_t GIF_WinWidth = 0, GIF_WinHeight = 0;
  TRGB GIF_Background{0, 0, 0};
  int32_t GIF_Ratio = 0;
  TVXStringList GIF_Comments;
  TVXGIFAction GIF_Action = ioGIF_DrawBackground;
  bool GIF_RAWLoad = false;
  TGIFLZWDecompFunc GIF_LZWDecompFunc = nullptr;
  TGIFLZWCompFunc GIF_LZWCompFunc = nullptr;
  bool operator==(const TIOGIFParams&) const = default;
};

struct TIOJPEGParams {
  TIOJPEGColorspace JPEG_ColorSpace = ioJPEG_YCbCr;
  int32_t JPEG_Quality = 80;
  TIOJPEGDctMethod JPEG_DCTMethod = ioJPEG_ISLOW;
  TIOJPEGCromaSubsampling JPEG_CromaSubsampling = ioJPEG_HIGH;
  bool JPEG_Progressive = false;
  TIOJPEGScale JPEG_Scale = ioJPEG_FULLSIZE;
  int32_t JPEG_Scale_Used = 1;
  TVXJPEGMarkerList JPEG_MarkerList;
  int32_t JPEG_WarningTot = 0, JPEG_WarningCode = 0;
  bool JPEG_EnableAdjustOrientation = false;
  bool JPEG_GetExifThumbnail = false;
  bool operator==(const TIOJPEGParams&) const = default;
};

struct TIOJ2000Params {
  TIOJ2000ColorSpace J2000_ColorSpace = ioJ2000_RGB;
  double J2000_Rate = 0.95;
  TIOJ2000ScalableBy J2000_ScalableBy = ioJ2000_Rate;
  int32_t J2000_SubSamplingH = 1, J2000_SubSamplingV = 1;
  int32_t J2000_Quality = 100;
  bool operator==(const TIOJ2000Params&) const = default;
};

struct TIOPCXParams {
  int32_t PCX_Version = 5;
  TIOPCXCompression PCX_Compression = ioPCX_RLE;
  bool operator==(const TIOPCXParams&) const = default;
};

struct TIOBMPParams {
  TIOBMPVersion BMP_Version = ioBMP_BM3;
  TIOBMPCompression BMP_Compression = ioBMP_UNCOMPRESSED;
  bool BMP_HandleTransparency = false;
  bool operator==(const TIOBMPParams&) const = default;
};

struct TIOICOParams {
  int32_t ICO_ImageIndex = 0;
  TRGB ICO_Background{255, 255, 255};
  TIOICOFormat ICO_Format = vxifICO;
  TIOICOSizes ICO_Sizes{};
  TIOICOBitCount ICO_BitCount{8};  // first entry 8, the other 15 zero
  bool operator==(const TIOICOParams&) const = default;
};

struct TIOCURParams {
  int32_t CUR_ImageIndex = 0;
  int32_t CUR_XHotSpot = 0, CUR_YHotSpot = 0;
  TRGB CUR_Background{255, 255, 255};
  bool operator==(const TIOCURParams&) const = default;
};

struct TIOPNGParams {
  bool PNG_Interlaced = false;
  TRGB PNG_Background{0, 0, 0};
  TIOPNGFilter PNG_Filter = ioPNG_FILTER_NONE;
  int32_t PNG_Compression = 5;
  TVXStringList PNG_TextKeys, PNG_TextValues;
  bool operator==(const TIOPNGParams&) const = default;
};

struct TIODICOMParams {
  TVXDicomRange DICOM_Range = vxdrAdjust;
  double DICOM_RescaleIntercept = 0.0;
  double DICOM_RescaleSlope = 1.0;
  double DICOM_WindowCenter = 0.0, DICOM_WindowWidth = 0.0;
  double DICOM_WindowCenterOffset = 0.0;
  bool DICOM_ContainsImage = true;
  TVXDicomCompression DICOM_Compression = vxdcUncompressed;
  int32_t DICOM_JPEGQuality = 80;
  double DICOM_J2000Rate = 0.07;
  double DICOM_FrameTime = 0.0;  // display time of one frame, milliseconds
  TVXDICOMTags DICOM_Tags;
  bool operator==(const TIODICOMParams&) const = default;
};

struct TIOPSDParams {
  bool PSD_LoadLayers = false;
  bool PSD_ReplaceLayers = true;
  bool PSD_HasMergedImage = true;
  bool PSD_HasPremultipliedAlpha = false;
  std::string PSD_SelectLayer;  // when set, only the layer of this name is decoded
  bool operator==(const TIOPSDParams&) const = default;
};

struct TIOHDPParams {
  double HDP_ImageQuality = 0.9;
  bool operator==(const TIOHDPParams&) const = default;
};

struct TIOTGAParams {
  int32_t TGA_XPos = 0, TGA_YPos = 0;
  bool TGA_Compressed = true;
  std::string TGA_Descriptor, TGA_Author, TGA_ImageName;
  TVXDateTime TGA_Date;  // SetDefaultParams: today
  TRGB TGA_Background{0, 0, 0};
  double TGA_AspectRatio = 1.0;
  double TGA_Gamma = 2.2;
  bool TGA_GrayLevel = false;
  bool operator==(const TIOTGAParams&) const = default;
};

struct TIOAVIParams {
  int32_t AVI_FrameCount = 0;
  double AVI_FrameDelayTime = 0.0;  // milliseconds
  bool operator==(const TIOAVIParams&) const = default;
};

struct TIOMEDIAFILEParams {
  int32_t MEDIAFILE_FrameCount = 0;
  double MEDIAFILE_FrameDelayTime = 0.0;  // milliseconds
  bool operator==(const TIOMEDIAFILEParams&) const = default;
};

struct TIOPXMParams {
  TVXStringList PXM_Comments;
  bool operator==(const TIOPXMParams&) const = default;
};

struct TIOPSParams {
  int32_t PS_PaperWidth = 595, PS_PaperHeight = 842;  // points
  TIOPSCompression PS_Compression = ioPS_G4FAX;
  std::string PS_Title = "No Title";
  bool operator==(const TIOPSParams&) const = default;
};

struct TIOPDFParams {
  int32_t PDF_PaperWidth = 595, PDF_PaperHeight = 842;  // points
  TIOPDFCompression PDF_Compression = ioPDF_G4FAX;
  std::string PDF_Title, PDF_Author, PDF_Subject, PDF_Keywords, PDF_Creator, PDF_Producer;
  bool operator==(const TIOPDFParams&) const = default;
};

// Exif and GPS fields. The initialisers are the values a file without the tag gives
// (rationals and integers -1 where "unknown" must differ from 0). ResetEXIF restores them.
struct TIOEXIFParams {
  bool EXIF_HasEXIFData = false;
  // IFD 0
  std::string EXIF_ImageDescription, EXIF_Make, EXIF_Model, EXIF_DateTime, EXIF_Software,
      EXIF_Artist, EXIF_Copyright;
  int32_t EXIF_Orientation = 1;
  double EXIF_XResolution = 0.0, EXIF_YResolution = 0.0;  // follow DpiX and DpiY
  int32_t EXIF_ResolutionUnit = 2;
  int32_t EXIF_XPRating = -1;
  std::string EXIF_XPTitle, EXIF_XPComment, EXIF_XPAuthor, EXIF_XPKeywords, EXIF_XPSubject;
  std::array<double, 2> EXIF_WhitePoint{-1, -1};
  int32_t EXIF_YCbCrPositioning = -1;
  std::array<double, 6> EXIF_PrimaryChromaticities{-1, -1, -1, -1, -1, -1};
  std::array<double, 3> EXIF_YCbCrCoefficients{-1, -1, -1};
  std::array<double, 6> EXIF_ReferenceBlackWhite{-1, -1, -1, -1, -1, -1};
  // Exif IFD: rationals
  double EXIF_ExposureTime = -1, EXIF_FNumber = -1, EXIF_CompressedBitsPerPixel = 0,
         EXIF_ShutterSpeedValue = -1, EXIF_ApertureValue = -1, EXIF_BrightnessValue = -1000,
         EXIF_ExposureBiasValue = -1000, EXIF_MaxApertureValue = -1000, EXIF_SubjectDistance = -1,
         EXIF_FocalLength = -1, EXIF_FocalPlaneXResolution = -1, EXIF_FocalPlaneYResolution = -1,
         EXIF_ExposureIndex = -1, EXIF_DigitalZoomRatio = -1, EXIF_Gamma = -1;
  // Exif IFD: integers
  int32_t EXIF_ExposureProgram = -1;
  std::array<int32_t, 2> EXIF_ISOSpeedRatings{0, 0};
  int32_t EXIF_MeteringMode = -1, EXIF_LightSource = -1, EXIF_Flash = -1, EXIF_ColorSpace = -1,
          EXIF_ExifImageWidth = 0, EXIF_ExifImageHeight = 0, EXIF_FocalPlaneResolutionUnit = -1,
          EXIF_SensingMethod = -1, EXIF_FileSource = -1, EXIF_SceneType = -1,
          EXIF_ExposureMode = -1, EXIF_WhiteBalance = -1, EXIF_FocalLengthIn35mmFilm = -1,
          EXIF_SceneCaptureType = -1, EXIF_GainControl = -1, EXIF_Contrast = -1,
          EXIF_Saturation = -1, EXIF_Sharpness = -1, EXIF_SubjectDistanceRange = -1;
  std::array<int32_t, 4> EXIF_SubjectArea{-1, -1, -1, -1};
  int32_t EXIF_SubjectLocationX = -1, EXIF_SubjectLocationY = -1;
  // Exif IFD: texts
  std::string EXIF_ExifVersion, EXIF_DateTimeOriginal, EXIF_DateTimeDigitized, EXIF_SubsecTime,
      EXIF_SubsecTimeOriginal, EXIF_SubsecTimeDigitized, EXIF_FlashPixVersion,
      EXIF_RelatedSoundFile, EXIF_ImageUniqueID, EXIF_CameraOwnerName, EXIF_BodySerialNumber,
      EXIF_LensMake, EXIF_LensModel, EXIF_LensSerialNumber;
  std::string EXIF_UserCommentCode;  // the 8-byte character code
  std::string EXIF_UserComment;
  // GPS IFD
  std::string EXIF_GPSVersionID, EXIF_GPSLatitudeRef, EXIF_GPSLongitudeRef, EXIF_GPSAltitudeRef;
  double EXIF_GPSLatitudeDegrees = 0, EXIF_GPSLatitudeMinutes = 0, EXIF_GPSLatitudeSeconds = 0;
  double EXIF_GPSLongitudeDegrees = 0, EXIF_GPSLongitudeMinutes = 0, EXIF_GPSLongitudeSeconds = 0;
  double EXIF_GPSAltitude = 0;
  double EXIF_GPSTimeStampHour = 0, EXIF_GPSTimeStampMinute = 0, EXIF_GPSTimeStampSecond = 0;
  std::string EXIF_GPSSatellites, EXIF_GPSStatus, EXIF_GPSMeasureMode;
  double EXIF_GPSDOP = 0;
  std::string EXIF_GPSSpeedRef;
  double EXIF_GPSSpeed = 0;
  std::string EXIF_GPSTrackRef;
  double EXIF_GPSTrack = 0;
  std::string EXIF_GPSImgDirectionRef;
  double EXIF_GPSImgDirection = 0;
  std::string EXIF_GPSMapDatum, EXIF_GPSDestLatitudeRef;
  double EXIF_GPSDestLatitudeDegrees = 0, EXIF_GPSDestLatitudeMinutes = 0, EXIF_GPSDestLatitudeSeconds = 0;
  std::string EXIF_GPSDestLongitudeRef;
  double EXIF_GPSDestLongitudeDegrees = 0, EXIF_GPSDestLongitudeMinutes = 0, EXIF_GPSDestLongitudeSeconds = 0;
  std::string EXIF_GPSDestBearingRef;
  double EXIF_GPSDestBearing = 0;
  std::string EXIF_GPSDestDistanceRef;
  double EXIF_GPSDestDistance = 0;
  std::string EXIF_GPSDateStamp;
  // Interoperability IFD
  std::string EXIF_InteropIndex, EXIF_InteropVersion;
  TVXEXIFMakerNote EXIF_MakerNote;
  bool operator==(const TIOEXIFParams&) const = default;
};

struct TIORAWParams {
  double RAW_Gamma = 2.222, RAW_GammaToeSlope = 4.5;
  double RAW_Bright = 1.0, RAW_RedScale = 1.0, RAW_BlueScale = 1.0;
  bool RAW_AutoBright = true;
  TVXRAWHighlight RAW_Highlight = vxRAWHighlightClip;
  TVXRAWOutputColorSpace RAW_OutputColorSpace = vxrcsSRGB;
  bool RAW_QuickInterpolate = true;
  TVXRAWInterpolation RAW_Interpolation = vxRAWInterpolationLinear;
  bool RAW_AutoAdjustColors = false;
  bool RAW_HalfSize = false;
  bool RAW_UseAutoWB = false, RAW_UseCameraWB = false;
  bool RAW_GetEmbeddedJpeg = false;
  int32_t RAW_EmbeddedJpegMinWidth = 800, RAW_EmbeddedJpegMinHeight = 800;
  TVXRAWEmbeddedJpegLoading RAW_EmbeddedJpegLoading = vxrlDefault;
  std::string RAW_Camera;  // camera make and model
  bool operator==(const TIORAWParams&) const = default;
};

struct TIOBMPRAWParams {
  TVXBMPRAWChannelOrder BMPRAW_ChannelOrder = coRGB;
  TVXBMPRAWPlanes BMPRAW_Planes = plInterleaved;
  int32_t BMPRAW_RowAlign = 8;
  TVXBMPRAWDataFormat BMPRAW_DataFormat = dfBinary;
  bool operator==(const TIOBMPRAWParams&) const = default;
};

struct TIOXMPParams {
  std::string XMP_Info;  // the XMP packet as stored
  bool operator==(const TIOXMPParams&) const = default;
};

struct TIOVXNParams {  // the layers file
  int32_t VXN_Compression = -1;
  bool VXN_StoreBackground = true;
  std::string VXN_Description;
  bool operator==(const TIOVXNParams&) const = default;
};

struct TIOSVGParams {
  int32_t SVG_ImageCompression = 8;
  bool operator==(const TIOSVGParams&) const = default;
};

struct TIOWICParams {  // the platform codec that read the file
  std::string WIC_CodecName, WIC_CodecAuthor, WIC_CodecVersion;
  bool operator==(const TIOWICParams&) const = default;
};

}  // namespace vx
