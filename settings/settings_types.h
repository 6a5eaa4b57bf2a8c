#pragma once
// Enumerations and hook types that the global settings hold on behalf of other subsystems.
#include <cstdint>

namespace vx {

class TVXStream;
class TIOParams;

enum TMsgLanguage : uint8_t {
  msSystem, msEnglish, msItalian, msGerman, msSpanish, msFrench, msPortuguese, msGreek, msRussian,
  msDutch, msSwedish, msPolish, msJapanese, msCzech, msFinnish, msFarsi, msChinese,
  msChineseTraditionalBig5, msDanish, msTurkish, msKorean, msHungarian, msArabic, msSerbian,
  msNorwegian
};

enum TResampleFilter : uint8_t {
  rfNone, rfTriangle, rfHermite, rfBell, rfBSpline, rfLanczos3, rfMitchell, rfNearest, rfLinear,
  rfFastLinear, rfBilinear, rfBicubic, rfProjectBW, rfProjectWB, rfWICNearestNeighbor, rfWICLinear,
  rfWICCubic, rfWICFant
};

// How a rendered source pixel combines with the destination pixel (one value per blend mode).
enum TVXRenderOperation : uint8_t {
  vxlNormal, vxlAdd, vxlSub, vxlDiv, vxlMul, vxlOR, vxlAND, vxlXOR, vxlMAX, vxlMIN, vxlAverage,
  vxlScreen, vxlNegation, vxlExclusion, vxlOverlay, vxlHardLight, vxlSoftLight, vxlXFader,
  vxlColorEdge, vxlColorBurn, vxlInverseColorDodge, vxlInverseColorBurn, vxlSoftDodge, vxlSoftBurn,
  vxlReflect, vxlGlow, vxlFreeze, vxlEat, vxlSubtractive, vxlInterpolation, vxlStamp, vxlRed,
  vxlGreen, vxlBlue, vxlHue, vxlSaturation, vxlColor, vxlLuminosity, vxlStereoBW, vxlStereoColor,
  vxlStereoColorDubois, vxlStereoEven, vxlStereoOdd, vxlLuminosity2
};

enum TVXMakerNoteHandling : uint8_t { vxmhDecodeOrDiscardRaw, vxmhDiscard };

enum TIOJPEGScale : uint8_t { ioJPEG_AUTOCALC, ioJPEG_FULLSIZE, ioJPEG_HALF, ioJPEG_QUARTER, ioJPEG_EIGHTH };
enum TIOJPEGDctMethod : uint8_t { ioJPEG_ISLOW, ioJPEG_IFAST, ioJPEG_FLOAT };
enum TVXDicomRange : uint8_t { vxdrAdjust, vxdrSetBlackWhite };

// Where a grey DICOM image without a usable window takes one from (the file's window, when it
// gives one, always comes first).
enum TVXDICOMWindowingStrategy : uint8_t {
  vxwsUseProvidedPixelRanges,     // the smallest and largest pixel values the file declares
  vxwsCalculateFromBitsStored,    // the whole range of the stored bits
  vxwsCalculateFromActualPixels,  // the lowest and highest value in the image
};

// Converts one row of decoded pixels from a file's colour space into another (the colour spaces
// are the codecs' own enumeration, passed as integers here).
using TVXConvertColorFunction = void (*)(const void* InputScanline, int InputColorSpace,
                                         void* OutputScanline, int OutputColorSpace,
                                         int ImageWidth, TIOParams* IOParams);
// The built-in conversion, ConvertColorFunction's default (described and implemented in
// codecs/common/convert_color.{h,cpp}).
void VXConvertColorRow(const void* InputScanline, int InputColorSpace, void* OutputScanline,
                       int OutputColorSpace, int ImageWidth, TIOParams* IOParams);
// GIF LZW coder hooks: the decoder fills Width x Height bytes from the stream.
using TGIFLZWDecompFunc = void (*)(TVXStream& Stream, int Height, int Width, bool Interlaced,
                                   uint8_t* FData);
using TGIFLZWCompFunc = void (*)(TVXStream& Stream, int Height, int Width, bool Interlaced,
                                 const uint8_t* FData, int BitsPerPixel);
// TIFF LZW coder hooks: the decoder returns LineSize decoded bytes, or null on corrupt data.
using TTIFFLZWDecompFunc = uint8_t* (*)(const uint8_t* CompBuf, int LineSize, void** Id, int FillOrder);
using TTIFFLZWCompFunc = void (*)(const uint8_t* Scanline, int LineSize, TVXStream& Stream, void** Id);

// The defaults that resetting a parameters record copies.
struct TIOParamDefaults {
  bool EnableAdjustOrientation = false;
  TIOJPEGDctMethod JPEG_DCTMethod = ioJPEG_ISLOW;
  int32_t JPEG_Quality = 80;
  TIOJPEGScale JPEG_Scale = ioJPEG_FULLSIZE;
  bool PSD_LoadLayers = false;
  TVXDicomRange DICOM_Range = vxdrAdjust;
  bool RAW_AutoAdjustColors = false;
  bool RAW_HalfSize = false;
  bool RAW_GetEmbeddedJpeg = false;
  int32_t RAW_EmbeddedJpegMinWidth = 800;
  int32_t RAW_EmbeddedJpegMinHeight = 800;
  bool RAW_QuickInterpolate = true;
  bool RAW_UseAutoWB = false;
  bool RAW_UseCameraWB = false;
};

// Settings of the palette reduction of images converted to a palette.
struct TVXColorReduction {
  // 0: neural-network quantisation; 1: histogram reduction; -1 (default, or any other value):
  // 1 when fewer than 128 colours are asked for, 0 otherwise.
  int32_t ColorReductionAlgorithm = -1;
  // Sampling quality of the neural network: the network learns from one pixel in Q, Q = 1 (every
  // pixel: best, slowest) to 30. -1 (default, or any other value): automatic, about one million
  // pixels learned from (Q = ceil(pixels / 1,000,000) kept within 1 .. 30).
  int32_t ColorReductionQuality = -1;
};

}  // namespace vx
