// The parameters record: defaults of the common fields and of every format group, attachment to
// an owner, the setter rules, ResetInfo and ContainsInfo by group, Assign and
// AssignCompressionInfo, UpdateBPSAndSPP, the GPS normalisation and the two descriptions.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/object.h"
#include "bitmap/bitmap.h"
#include "io/file_formats.h"
#include "io/io_params.h"
#include "io/io_params_test_util.h"
#include "settings/global_settings.h"

using namespace vx;
using namespace vx::testing_params;

namespace {

// An IO component stand-in: owns a record attached to itself and may have a bitmap.
class TFakeIO : public TVXComponent, public IVXParamsOwner {
public:
  // The bitmap pointer is borrowed; a null one stands for a component with no image yet.
  explicit TFakeIO(TVXBitmap* Bitmap) : fBitmap(Bitmap) {}
  // The record asks its owner for this bitmap to take Width and Height from it.
  TVXBitmap* ParamsOwnerBitmap() override { return fBitmap; }

private:
  TVXBitmap* fBitmap;
};

// ---- defaults ---------------------------------------------------------------------------------

struct TDefaultCase {
  // Property name, matched in any case by GetProperty.
  const char* Key;
  // Text GetProperty must return for a fresh record.
  const char* Expected;
};

// Every default that differs from zero, empty or False, read back by name.
const TDefaultCase kDefaults[] = {
    {"FILENAME", ""}, {"FILETYPE", "0"}, {"BITSPERSAMPLE", "8"}, {"SAMPLESPERPIXEL", "3"},
    {"DPIX", "300"}, {"DPIY", "300"}, {"GETMETADATA", "True"}, {"IMAGEINDEX", "0"},
    {"ENABLEADJUSTORIENTATION", "False"},
    {"TIFF_PHOTOMETINTERPRET", "2"}, {"TIFF_PHOTOMETINTERPRETSTR", "RGB"}, {"TIFF_PLANARCONF", "1"},
    {"TIFF_SUBINDEX", "-1"}, {"TIFF_GETTILE", "-1"}, {"TIFF_PAGENUMBER", "-1"}, {"TIFF_PAGECOUNT", "-1"},
    {"TIFF_ORIENTATION", "1"}, {"TIFF_JPEGQUALITY", "80"}, {"TIFF_JPEGCOLORSPACESTR", "YCbCr"},
    {"TIFF_FILLORDER", "1"}, {"TIFF_ZIPCOMPRESSION", "1"}, {"TIFF_BYTEORDERSTR", "LittleEndian"},
    {"TIFF_NORMALIZE32FIMAGES", "True"}, {"TIFF_COMPRESSIONSTR", "UNCOMPRESSED"},
    {"GIF_VERSION", "GIF89a"}, {"GIF_ACTIONSTR", "DrawBackground"}, {"GIF_TRANSPCOLOR", "#000000"},
    {"GIF_BACKGROUND", "#000000"},
    {"JPEG_COLORSPACESTR", "YCbCr"}, {"JPEG_QUALITY", "80"}, {"JPEG_DCTMETHODSTR", "ISLOW"},
    {"JPEG_CROMASUBSAMPLINGSTR", "HIGH"}, {"JPEG_SCALESTR", "FULLSIZE"}, {"JPEG_SCALE_USED", "1"},
    {"J2000_COLORSPACESTR", "RGB"}, {"J2000_RATE", "0.95"}, {"J2000_SCALABLEBYSTR", "Rate"},
    {"J2000_SUBSAMPLINGH", "1"}, {"J2000_SUBSAMPLINGV", "1"}, {"J2000_QUALITY", "100"},
    {"PCX_VERSION", "5"}, {"PCX_COMPRESSIONSTR", "RLE"},
    {"BMP_VERSIONSTR", "BM3"}, {"BMP_COMPRESSIONSTR", "UNCOMPRESSED"}, {"BMP_HANDLETRANSPARENCY", "False"},
    {"ICO_BACKGROUND", "#FFFFFF"}, {"CUR_BACKGROUND", "#FFFFFF"}, {"ICO_FORMATSTR", "ICO"},
    {"ICO_SIZES", "0x0,0x0,0x0,0x0,0x0,0x0,0x0,0x0,0x0,0x0,0x0,0x0,0x0,0x0,0x0,0x0"},
    {"ICO_BITCOUNT", "8,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"}, {"CUR_XHOTSPOT", "0"}, {"CUR_YHOTSPOT", "0"},
    {"PNG_FILTERSTR", "NONE"}, {"PNG_COMPRESSION", "5"}, {"PNG_BACKGROUND", "#000000"},
    {"DICOM_RANGESTR", "Adjust"}, {"DICOM_RESCALESLOPE", "1"}, {"DICOM_COMPRESSIONSTR", "Uncompressed"},
    {"DICOM_CONTAINSIMAGE", "True"}, {"DICOM_JPEGQUALITY", "80"}, {"DICOM_J2000RATE", "0.07"},
    {"PSD_LOADLAYERS", "False"}, {"PSD_REPLACELAYERS", "True"}, {"PSD_HASMERGEDIMAGE", "True"},
    {"HDP_IMAGEQUALITY", "0.9"},
    {"TGA_COMPRESSED", "True"}, {"TGA_ASPECTRATIO", "1"}, {"TGA_GAMMA", "2.2"}, {"TGA_BACKGROUND", "#000000"},
    {"PS_PAPERWIDTH", "595"}, {"PS_PAPERHEIGHT", "842"}, {"PS_COMPRESSIONSTR", "G4FAX"}, {"PS_TITLE", "No Title"},
    {"PDF_PAPERWIDTH", "595"}, {"PDF_PAPERHEIGHT", "842"}, {"PDF_COMPRESSIONSTR", "G4FAX"},
    {"EXIF_XRESOLUTION", "300"}, {"EXIF_YRESOLUTION", "300"}, {"EXIF_ORIENTATION", "1"},
    {"EXIF_RESOLUTIONUNIT", "2"}, {"EXIF_EXPOSURETIME", "-1"}, {"EXIF_BRIGHTNESSVALUE", "-1000"},
    {"EXIF_COMPRESSEDBITSPERPIXEL", "0"}, {"EXIF_XPRATING", "-1"}, {"EXIF_WHITEPOINT", "-1,-1"},
    {"EXIF_ISOSPEEDRATINGS", "0,0"}, {"EXIF_SUBJECTAREA", "-1,-1,-1,-1"},
    {"RAW_GAMMA", "2.222"}, {"RAW_GAMMATOESLOPE", "4.5"}, {"RAW_BRIGHT", "1"}, {"RAW_REDSCALE", "1"},
    {"RAW_BLUESCALE", "1"}, {"RAW_AUTOBRIGHT", "True"}, {"RAW_HIGHLIGHTSTR", "Clip"},
    {"RAW_OUTPUTCOLORSPACESTR", "SRGB"}, {"RAW_QUICKINTERPOLATE", "True"},
    {"RAW_EMBEDDEDJPEGMINWIDTH", "800"}, {"RAW_EMBEDDEDJPEGMINHEIGHT", "800"},
    {"RAW_INTERPOLATIONSTR", "Linear"}, {"RAW_EMBEDDEDJPEGLOADINGSTR", "Default"},
    {"BMPRAW_CHANNELORDERSTR", "RGB"}, {"BMPRAW_PLANESSTR", "Interleaved"}, {"BMPRAW_ROWALIGN", "8"},
    {"BMPRAW_DATAFORMATSTR", "Binary"},
    {"VXN_COMPRESSION", "-1"}, {"VXN_STOREBACKGROUND", "True"}, {"SVG_IMAGECOMPRESSION", "8"},
};

// Every entry of kDefaults is read by name, and a fresh record also has no palette, no dictionary
// entries and no meta groups.
TEST(IoParamsDefaults, EveryGroupStartsWithItsDefaults) {
  TIOParams p;
  for (const TDefaultCase& c : kDefaults) EXPECT_EQ(p.GetProperty(c.Key), c.Expected) << c.Key;
  EXPECT_TRUE(p.ColorMap().empty());
  EXPECT_TRUE(p.Dict().IsEmpty());
  EXPECT_EQ(p.ContainsInfo(), TVXMetaInfoItems{});
}

// TGA_Date starts as the current day, so the test compares it with Today.
TEST(IoParamsDefaults, TgaDateIsToday) {
  TIOParams p;
  const TVXDateTime today = TVXDateTime::Today();
  EXPECT_EQ(p.TGA_Date(), today);
  EXPECT_GE(today.Year, 2024);
}

// OutputICCProfile reads back an sRGB profile, and InputICCProfile an empty one; creating these on
// read must not make HasInputICCProfile or ContainsInfo report anything.
TEST(IoParamsDefaults, ProfilesAndImagingAnnotationsAppearOnFirstRead) {
  TIOParams p;
  EXPECT_FALSE(p.HasInputICCProfile());
  EXPECT_FALSE(p.HasEXIF_Bitmap());
  ASSERT_NE(p.OutputICCProfile(), nullptr);
  EXPECT_TRUE(p.OutputICCProfile()->IsSRGB());
  EXPECT_TRUE(p.OutputICCProfile()->IsValid());
  EXPECT_TRUE(p.InputICCProfile()->IsEmpty());
  EXPECT_FALSE(p.DefaultICCProfile()->IsValid());
  EXPECT_TRUE(p.ImagingAnnot()->IsEmpty());
  // Merely reading creates nothing that counts as meta information.
  EXPECT_FALSE(p.HasInputICCProfile());
  EXPECT_EQ(p.ContainsInfo(), TVXMetaInfoItems{});
}

// Restores the global settings this suite changes.
class IoParamsGlobalDefaults : public ::testing::Test {
protected:
  void SetUp() override {
    VXInitializeFileFormats();  // start-up's coder hooks installed first, so that they are the ones restored
    auto& s = VXGlobalSettings();
    // Copies of the defaults, both DPI values and all four coder hooks, taken after start-up so
    // that TearDown can put exactly these back.
    fSaved = s.IOParamDefaults();
    fDpiX = s.DefaultDPIX();
    fDpiY = s.DefaultDPIY();
    fTiffDecomp = s.DefTIFF_LZWDECOMPFUNC();
    fTiffComp = s.DefTIFF_LZWCOMPFUNC();
    fGifDecomp = s.DefGIF_LZWDECOMPFUNC();
    fGifComp = s.DefGIF_LZWCOMPFUNC();
  }
  // Restores every global the tests change so that later suites see the start-up values.
  void TearDown() override {
    auto& s = VXGlobalSettings();
    s.SetIOParamDefaults(fSaved);
    s.SetDefaultDPIX(fDpiX);
    s.SetDefaultDPIY(fDpiY);
    s.SetDefTIFF_LZWDECOMPFUNC(fTiffDecomp);
    s.SetDefTIFF_LZWCOMPFUNC(fTiffComp);
    s.SetDefGIF_LZWDECOMPFUNC(fGifDecomp);
    s.SetDefGIF_LZWCOMPFUNC(fGifComp);
  }

private:
  TIOParamDefaults fSaved;
  int32_t fDpiX = 0, fDpiY = 0;
  TTIFFLZWDecompFunc fTiffDecomp = nullptr;
  TTIFFLZWCompFunc fTiffComp = nullptr;
  TGIFLZWDecompFunc fGifDecomp = nullptr;
  TGIFLZWCompFunc fGifComp = nullptr;
};

// Coder hooks that do nothing; only their addresses are compared.
uint8_t* FakeTiffDecomp(const uint8_t*, int, void**, int) { return nullptr; }
void FakeTiffComp(const uint8_t*, int, TVXStream&, void**) {}
void FakeGifDecomp(TVXStream&, int, int, bool, uint8_t*) {}
void FakeGifComp(TVXStream&, int, int, bool, const uint8_t*, int) {}

// A new record reads the global defaults when built. Some of them fan out: EnableAdjustOrientation
// reaches the TIFF and JPEG switches, JPEG_Quality also sets TIFF_JPEGQuality, and the DPI values
// also set the Exif resolutions.
TEST_F(IoParamsGlobalDefaults, NewRecordsTakeTheGlobalDefaults) {
  auto& s = VXGlobalSettings();
  TIOParamDefaults& d = s.IOParamDefaults();
  d.EnableAdjustOrientation = true;
  d.JPEG_Quality = 55;
  d.JPEG_DCTMethod = ioJPEG_FLOAT;
  d.JPEG_Scale = ioJPEG_QUARTER;
  d.PSD_LoadLayers = true;
  d.DICOM_Range = vxdrSetBlackWhite;
  d.RAW_AutoAdjustColors = true;
  d.RAW_HalfSize = true;
  d.RAW_GetEmbeddedJpeg = true;
  d.RAW_EmbeddedJpegMinWidth = 640;
  d.RAW_EmbeddedJpegMinHeight = 480;
  d.RAW_QuickInterpolate = false;
  d.RAW_UseAutoWB = true;
  d.RAW_UseCameraWB = true;
  s.SetDefaultDPIX(72);
  s.SetDefaultDPIY(96);
  s.SetDefTIFF_LZWDECOMPFUNC(FakeTiffDecomp);
  s.SetDefTIFF_LZWCOMPFUNC(FakeTiffComp);
  s.SetDefGIF_LZWDECOMPFUNC(FakeGifDecomp);
  s.SetDefGIF_LZWCOMPFUNC(FakeGifComp);

  TIOParams p;
  EXPECT_TRUE(p.EnableAdjustOrientation());
  EXPECT_TRUE(p.TIFF_EnableAdjustOrientation());
  EXPECT_TRUE(p.JPEG_EnableAdjustOrientation());
  EXPECT_EQ(p.JPEG_Quality(), 55);
  EXPECT_EQ(p.TIFF_JPEGQuality(), 55);
  EXPECT_EQ(p.JPEG_DCTMethod(), ioJPEG_FLOAT);
  EXPECT_EQ(p.JPEG_Scale(), ioJPEG_QUARTER);
  EXPECT_TRUE(p.PSD_LoadLayers());
  EXPECT_EQ(p.DICOM_Range(), vxdrSetBlackWhite);
  EXPECT_TRUE(p.RAW_AutoAdjustColors());
  EXPECT_TRUE(p.RAW_HalfSize());
  EXPECT_TRUE(p.RAW_GetEmbeddedJpeg());
  EXPECT_EQ(p.RAW_EmbeddedJpegMinWidth(), 640);
  EXPECT_EQ(p.RAW_EmbeddedJpegMinHeight(), 480);
  EXPECT_FALSE(p.RAW_QuickInterpolate());
  EXPECT_TRUE(p.RAW_UseAutoWB());
  EXPECT_TRUE(p.RAW_UseCameraWB());
  EXPECT_EQ(p.DpiX(), 72);
  EXPECT_EQ(p.DpiY(), 96);
  EXPECT_EQ(p.EXIF_XResolution(), 72);
  EXPECT_EQ(p.EXIF_YResolution(), 96);
  EXPECT_EQ(p.TIFF_LZWDecompFunc(), &FakeTiffDecomp);
  EXPECT_EQ(p.TIFF_LZWCompFunc(), &FakeTiffComp);
  EXPECT_EQ(p.GIF_LZWDecompFunc(), &FakeGifDecomp);
  EXPECT_EQ(p.GIF_LZWCompFunc(), &FakeGifComp);
}

// After FillMeta and MutateAll, SetDefaultParams must give back the snapshot of a fresh record and
// empty every holder, including the thumbnail and the maker note.
TEST_F(IoParamsGlobalDefaults, SetDefaultParamsRestoresEverythingAfterChanges) {
  TIOParams p;
  const auto fresh = Snapshot(p);
  FillMeta(p);
  MutateAll(p);
  p.SetDefaultParams();
  EXPECT_EQ(ChangedKeys(fresh, Snapshot(p)), std::vector<std::string>{});
  EXPECT_TRUE(p.ColorMap().empty());
  EXPECT_TRUE(p.Dict().IsEmpty());
  EXPECT_FALSE(p.HasInputICCProfile());
  EXPECT_FALSE(p.HasEXIF_Bitmap());
  EXPECT_FALSE(p.DefaultICCProfile()->IsValid());
  EXPECT_FALSE(p.OutputICCProfile()->IsApplied());
  EXPECT_TRUE(p.EXIF_MakerNote().IsEmpty());
  EXPECT_TRUE(p.TIFF_PhotoshopImageResources().empty());
  EXPECT_EQ(p.ContainsInfo(), TVXMetaInfoItems{});
}

// ---- attachment -------------------------------------------------------------------------------

TEST(IoParamsAttach, IOComponentWithoutBitmapGivesZeroSizeAndDefaultDpi) {
  // A component owner with no bitmap gives a size of 0 by 0 and the default 300 dpi.
  TFakeIO io(nullptr);
  TIOParams p(&io);
  EXPECT_EQ(p.AttachedTo(), &io);
  EXPECT_EQ(p.Width(), 0);
  EXPECT_EQ(p.Height(), 0);
  EXPECT_EQ(p.DpiX(), 300);
  EXPECT_EQ(p.DpiY(), 300);
}

TEST(IoParamsAttach, IOComponentWithBitmapTakesItsSize) {
  TVXBitmap bmp(7, 5, vx24RGB);
  TFakeIO io(&bmp);
  TIOParams p(&io);
  EXPECT_EQ(p.Width(), 7);
  EXPECT_EQ(p.Height(), 5);
  EXPECT_EQ(p.DpiX(), 300);
}

// With a bitmap as owner the record starts at 0 dpi. After SetDpi(150) and a reallocation,
// SetDefaultParams keeps 150 dpi (also in EXIF_XResolution) instead of the default 300, while the
// size is read again as 9 by 8.
TEST(IoParamsAttach, BitmapRecordKeepsItsResolution) {
  TVXBitmap bmp(4, 3, vx8g);
  TIOParams p(&bmp);
  EXPECT_EQ(p.AttachedTo(), &bmp);
  EXPECT_EQ(p.Width(), 4);
  EXPECT_EQ(p.Height(), 3);
  EXPECT_EQ(p.DpiX(), 0);  // new: 0
  EXPECT_EQ(p.DpiY(), 0);
  p.SetDpi(150);
  bmp.Allocate(9, 8, vx8g);
  p.SetDefaultParams();
  EXPECT_EQ(p.DpiX(), 150);
  EXPECT_EQ(p.DpiY(), 150);
  EXPECT_EQ(p.EXIF_XResolution(), 150);
  EXPECT_EQ(p.Width(), 9);
  EXPECT_EQ(p.Height(), 8);
}

// A component that is neither a bitmap nor a params owner is not kept as owner, so the record
// behaves like a free one with 300 dpi.
TEST(IoParamsAttach, OtherOwnersAreIgnored) {
  TVXComponent plain;
  TIOParams p(&plain);
  EXPECT_EQ(p.AttachedTo(), nullptr);
  EXPECT_EQ(p.DpiX(), 300);
  TIOParams none(nullptr);
  EXPECT_EQ(none.AttachedTo(), nullptr);
}

// ---- setter rules -----------------------------------------------------------------------------

TEST(IoParamsSetters, ResolutionWritesFollowIntoExif) {
  // SetDpiX copies into EXIF_XResolution only; the Y resolution keeps its 300 until SetDpiY.
  TIOParams p;
  p.SetDpiX(72);  // field form
  EXPECT_EQ(p.DpiX(), 72);
  EXPECT_EQ(p.EXIF_XResolution(), 72);
  EXPECT_EQ(p.EXIF_YResolution(), 300);
  p.SetDpiY(96);
  EXPECT_EQ(p.DpiY(), 96);
  EXPECT_EQ(p.EXIF_YResolution(), 96);
  p.SetDpi(600);
  EXPECT_EQ(p.DpiX(), 600);
  EXPECT_EQ(p.DpiY(), 600);
  EXPECT_EQ(p.EXIF_XResolution(), 600);
  EXPECT_EQ(p.EXIF_YResolution(), 600);
  // The Exif value may differ afterwards (a reader rescales it); the resolution stays.
  p.SetEXIF_XResolution(236.22);
  EXPECT_EQ(p.DpiX(), 600);
  // Copying one resolution field from another record goes through the rule too.
  TIOParams q;
  q.SetDpiX(p.DpiX());
  EXPECT_EQ(q.DpiX(), 600);
  EXPECT_EQ(q.EXIF_XResolution(), 600);
}

// SetImageIndex writes the common index and the index of each multi-image format.
TEST(IoParamsSetters, ImageIndexReachesEveryMultiImageFormat) {
  TIOParams p;
  p.SetImageIndex(3);
  EXPECT_EQ(p.ImageIndex(), 3);
  EXPECT_EQ(p.GIF_ImageIndex(), 3);
  EXPECT_EQ(p.TIFF_ImageIndex(), 3);
  EXPECT_EQ(p.DCX_ImageIndex(), 3);
  EXPECT_EQ(p.ICO_ImageIndex(), 3);
  EXPECT_EQ(p.CUR_ImageIndex(), 3);
  // The format fields are plain: writing one leaves the common index alone.
  p.SetTIFF_ImageIndex(1);
  EXPECT_EQ(p.ImageIndex(), 3);
}

// SetImageCount writes the common count and each format's frame or image count.
TEST(IoParamsSetters, ImageCountReachesEveryCountingFormat) {
  TIOParams p;
  p.SetImageCount(12);
  EXPECT_EQ(p.ImageCount(), 12);
  EXPECT_EQ(p.TIFF_ImageCount(), 12);
  EXPECT_EQ(p.AVI_FrameCount(), 12);
  EXPECT_EQ(p.GIF_ImageCount(), 12);
  EXPECT_EQ(p.MEDIAFILE_FrameCount(), 12);
}

struct TDelayCase {
  int32_t FileType;
  int32_t Written;      // value given to SetImageDelayTime
  int32_t ReadBack;     // ImageDelayTime afterwards
  int32_t Gif;          // GIF_DelayTime afterwards
  // The AVI, media-file and DICOM delay fields afterwards, all stored as doubles.
  double Avi, Media, Dicom;
};

// The file type picks the field that holds the delay. For GIF, 75 ms is stored as 75 / 10 = 7
// hundredths and reads back as 70; -25 gives -2 and -20, truncating toward zero. TIFF and unknown
// types have no delay field, so the write is dropped and 0 is read.
TEST(IoParamsSetters, ImageDelayTimeLivesInTheFormatsField) {
  const TDelayCase cases[] = {
      {fftGIF, 75, 70, 7, 0, 0, 0},    // hundredths: integer division on write
      {fftGIF, -25, -20, -2, 0, 0, 0},
      {fftAVI, 40, 40, 0, 40, 0, 0},
      {fftWMV, 33, 33, 0, 0, 33, 0},
      {fftMPEG, 20, 20, 0, 0, 20, 0},
      {fftDICOM, 100, 100, 0, 0, 0, 100},
      {fftPNG, 40, 40, 0, 0, 0, 0},    // animated PNG and WebP: milliseconds in their own fields
      {fftWEBP, 70, 70, 0, 0, 0, 0},
      {fftTIFF, 500, 0, 0, 0, 0, 0},   // no delay: ignored
      {fftUnknown, 500, 0, 0, 0, 0, 0},
  };
  // Each case starts from a fresh record and sets the file type before the delay, because the type
  // decides where the delay goes.
  for (const TDelayCase& c : cases) {
    TIOParams p;
    p.SetFileType(c.FileType);
    p.SetImageDelayTime(c.Written);
    EXPECT_EQ(p.ImageDelayTime(), c.ReadBack) << c.FileType;
    EXPECT_EQ(p.GIF_DelayTime(), c.Gif) << c.FileType;
    EXPECT_EQ(p.AVI_FrameDelayTime(), c.Avi) << c.FileType;
    EXPECT_EQ(p.MEDIAFILE_FrameDelayTime(), c.Media) << c.FileType;
    EXPECT_EQ(p.DICOM_FrameTime(), c.Dicom) << c.FileType;
  }
}

// An animation loaded in one format and saved in another keeps its timing: the target format's
// own field wins when set, else the loaded format's.
TEST(IoParamsSetters, AnimationTimingCarriesAcrossFormats) {
  // For WebP, with no WebP delay set, the GIF delay of 12 hundredths becomes 120 ms; once
  // WEBP_DelayTime is 40, that value wins, while the GIF target still yields 120.
  TIOParams gif;
  gif.SetFileType(fftGIF);
  gif.SetGIF_DelayTime(12);
  gif.SetGIF_LoopCount(-1);  // plays once
  EXPECT_EQ(gif.DelayTimeFor(fftWEBP), 120);
  EXPECT_EQ(gif.LoopCountFor(fftWEBP), -1);
  EXPECT_EQ(gif.LoopCountFor(fftPNG), -1);
  gif.SetWEBP_DelayTime(40);
  gif.SetWEBP_LoopCount(3);
  EXPECT_EQ(gif.DelayTimeFor(fftWEBP), 40);
  EXPECT_EQ(gif.LoopCountFor(fftWEBP), 3);
  EXPECT_EQ(gif.DelayTimeFor(fftGIF), 120);

  // A WebP record reports its own loop count 0 even though the GIF loop count is 7.
  TIOParams webp;  // a WebP that loops for ever stays so, whatever GIF's field says
  webp.SetFileType(fftWEBP);
  webp.SetGIF_LoopCount(7);
  EXPECT_EQ(webp.LoopCountFor(fftWEBP), 0);
  TIOParams none;  // a record of no animation format: the target's own fields
  none.SetPNG_DelayTime(25);
  EXPECT_EQ(none.DelayTimeFor(fftPNG), 25);
  EXPECT_EQ(none.LoopCountFor(fftPNG), 0);
}

TEST(IoParamsSetters, ImageDelayTimeReadsRoundedFields) {
  struct TCase {
    int32_t FileType;
    double Value;
    int32_t Expected;
  };
  // Round: to nearest, ties to even; huge values saturate.
  const TCase cases[] = {{fftAVI, 40.5, 40}, {fftAVI, 41.5, 42}, {fftWMV, 16.6, 17},
                         {fftMPEG, -2.5, -2}, {fftDICOM, 33.4, 33}, {fftDICOM, 1e30, INT32_MAX}};
  for (const TCase& c : cases) {
    TIOParams p;
    p.SetFileType(c.FileType);
    p.SetAVI_FrameDelayTime(c.Value);
    p.SetMEDIAFILE_FrameDelayTime(c.Value);
    p.SetDICOM_FrameTime(c.Value);
    EXPECT_EQ(p.ImageDelayTime(), c.Expected) << c.FileType << " " << c.Value;
  }
  // GIF hundredths are scaled by ten: 7 reads as 70 ms.
  TIOParams gif;
  gif.SetFileType(fftGIF);
  gif.SetGIF_DelayTime(7);
  EXPECT_EQ(gif.ImageDelayTime(), 70);
}

// Growing fills the new entries with black, shrinking keeps the leading ones, a negative count
// gives 0, a huge one is clamped to kMaxColorMapCount, and FreeColorMap empties the palette.
TEST(IoParamsSetters, ColorMapCountResizesThePalette) {
  TIOParams p;
  p.SetColorMapCount(4);
  ASSERT_EQ(p.ColorMapCount(), 4);
  EXPECT_EQ(p.ColorMap()[3], CreateRGB(0, 0, 0));
  p.ColorMap()[1] = CreateRGB(9, 8, 7);
  p.SetColorMapCount(2);
  EXPECT_EQ(p.ColorMap()[1], CreateRGB(9, 8, 7));
  p.SetColorMapCount(-3);
  EXPECT_EQ(p.ColorMapCount(), 0);
  p.SetColorMapCount(INT32_MAX);  // no palette is larger than 16-bit indexes reach
  EXPECT_EQ(p.ColorMapCount(), TIOParams::kMaxColorMapCount);
  p.SetColorMapCount(2);
  p.FreeColorMap();
  EXPECT_EQ(p.ColorMapCount(), 0);
}

// Each pixel format sets bits per sample and samples per pixel, for instance vx24RGB gives 8 and
// 3, and vxCMYK gives 8 and 4. Only vx8g switches JPEG_ColorSpace to gray; vxnull leaves the
// earlier 5 and 7 untouched.
TEST(IoParamsSetters, UpdateBPSAndSPPFollowsThePixelFormat) {
  struct TCase {
    TVXPixelFormat Format;
    int32_t Bps, Spp;
  };
  const TCase cases[] = {{vx1g, 1, 1},    {vx8p, 8, 1},    {vx8g, 8, 1},     {vx16g, 16, 1},
                         {vx24RGB, 8, 3}, {vx32f, 32, 1},  {vxCMYK, 8, 4},   {vx48RGB, 16, 3},
                         {vxCIELab, 8, 3}, {vx32RGB, 8, 4}};
  for (const TCase& c : cases) {
    TIOParams p;
    p.UpdateBPSAndSPP(c.Format);
    EXPECT_EQ(p.BitsPerSample(), c.Bps) << VXPixelFormatName(c.Format);
    EXPECT_EQ(p.SamplesPerPixel(), c.Spp) << VXPixelFormatName(c.Format);
    EXPECT_EQ(p.JPEG_ColorSpace(), c.Format == vx8g ? ioJPEG_GRAYLEV : ioJPEG_YCbCr) << VXPixelFormatName(c.Format);
  }
  TIOParams p;
  p.SetBitsPerSample(5);
  p.SetSamplesPerPixel(7);
  p.UpdateBPSAndSPP(vxnull);
  EXPECT_EQ(p.BitsPerSample(), 5);
  EXPECT_EQ(p.SamplesPerPixel(), 7);
}

// The same values go to the latitude and the destination longitude, so both triples must normalise
// alike. Example 10°59'75": 75 seconds carry one minute, leaving 15; 60 minutes carry one degree,
// which gives 11°0'15".
TEST(IoParamsSetters, AdjustGPSCoordinatesNormalises) {
  struct TCase {
    double D, M, S;
    double ED, EM, ES;
  };
  const TCase cases[] = {
      {45.5, 0, 0, 45, 30, 0},          // fraction of degrees into minutes
      {10, 30.25, 0, 10, 30, 15},       // fraction of minutes into seconds
      {10, 59, 75, 11, 0, 15},          // seconds carry into minutes, minutes into degrees
      {-12.5, 0, 0, -12, 30, 0},        // sign stays on the degrees
      {0, -30, 0, 0, -30, 0},           // or on the first part that is not zero
      {48, 51, 29.5, 48, 51, 29.5},     // already normal: unchanged
  };
  for (const TCase& c : cases) {
    TIOParams p;
    p.SetEXIF_GPSLatitudeDegrees(c.D);
    p.SetEXIF_GPSLatitudeMinutes(c.M);
    p.SetEXIF_GPSLatitudeSeconds(c.S);
    p.SetEXIF_GPSDestLongitudeDegrees(c.D);
    p.SetEXIF_GPSDestLongitudeMinutes(c.M);
    p.SetEXIF_GPSDestLongitudeSeconds(c.S);
    p.AdjustGPSCoordinates();
    EXPECT_DOUBLE_EQ(p.EXIF_GPSLatitudeDegrees(), c.ED) << c.D << " " << c.M << " " << c.S;
    EXPECT_DOUBLE_EQ(p.EXIF_GPSLatitudeMinutes(), c.EM) << c.D << " " << c.M << " " << c.S;
    // Seconds are compared within a tolerance because the carried fractions are not exact in
    // binary.
    EXPECT_NEAR(p.EXIF_GPSLatitudeSeconds(), c.ES, 1e-9) << c.D << " " << c.M << " " << c.S;
    EXPECT_DOUBLE_EQ(p.EXIF_GPSDestLongitudeDegrees(), c.ED);
    EXPECT_DOUBLE_EQ(p.EXIF_GPSDestLongitudeMinutes(), c.EM);
  }
}

// ---- ResetInfo and ContainsInfo ---------------------------------------------------------------

const TVXMetaInfoItems kAll{vxrAnnotations, vxrDicomTags, vxrEXIF, vxrICC,
                            vxrIPTC, vxrJPEGMarkers, vxrXMP, vxrOtherTextMeta};

// FillMeta puts something into every meta group, so ContainsInfo reports all of kAll.
TEST(IoParamsReset, FilledRecordContainsEveryGroup) {
  TIOParams p;
  FillMeta(p);
  EXPECT_EQ(p.ContainsInfo(), kAll);
}

struct TResetCase {
  TVXMetaInfoItem Item;
  // Keys outside this set must read the same after the reset; for vxrEXIF the EXIF_ keys may
  // change as well.
  std::set<std::string> MayChange;  // property keys the reset of this group may touch
};

// rfind from position 0 matches only at the start, so this is a prefix test for "EXIF_".
bool IsExifKey(const std::string& k) { return k.rfind("EXIF_", 0) == 0; }

// For each group, a record with every property changed and all meta filled is reset for that group
// alone; changed keys must be allowed by MayChange, and ContainsInfo must lose exactly that group.
TEST(IoParamsReset, EachGroupClearsOnlyItself) {
  const std::set<std::string> textMeta = {
      "GIF_COMMENTS", "PNG_TEXTKEYS", "PNG_TEXTVALUES", "TIFF_DOCUMENTNAME", "TIFF_IMAGEDESCRIPTION",
      "TIFF_PAGENAME", "TGA_DESCRIPTOR", "TGA_AUTHOR", "TGA_IMAGENAME", "PXM_COMMENTS",
      "VXN_DESCRIPTION", "PS_TITLE", "PDF_TITLE", "PDF_AUTHOR", "PDF_SUBJECT", "PDF_KEYWORDS",
      "PDF_CREATOR", "PDF_PRODUCER", "RAW_CAMERA", "WIC_CODECNAME", "WIC_CODECAUTHOR",
      "WIC_CODECVERSION", "FILETYPESTR"};
  const TResetCase cases[] = {
      {vxrAnnotations, {}},
      {vxrDicomTags, {"DICOM_RESCALEINTERCEPT", "DICOM_RESCALESLOPE", "DICOM_WINDOWCENTER", "DICOM_WINDOWWIDTH"}},
      {vxrEXIF, {}},  // plus every EXIF_ key
      {vxrICC, {}},
      {vxrIPTC, {}},
      {vxrJPEGMarkers, {}},
      {vxrXMP, {"XMP_INFO"}},
      {vxrOtherTextMeta, textMeta},
  };
  for (const TResetCase& c : cases) {
    SCOPED_TRACE(int(c.Item));
    TIOParams p;
    MutateAll(p);
    FillMeta(p);
    p.SetFileName("/tmp/a.tif");
    p.SetFileType(fftTIFF);
    const auto before = Snapshot(p);
    p.ResetInfo({c.Item});
    for (const std::string& k : ChangedKeys(before, Snapshot(p)))
      EXPECT_TRUE(c.MayChange.count(k) || (c.Item == vxrEXIF && IsExifKey(k))) << "changed: " << k;
    TVXMetaInfoItems expected = kAll;
    expected.erase(c.Item);
    EXPECT_EQ(p.ContainsInfo(), expected);
    // Holders of other groups are untouched.
    EXPECT_EQ(p.Dict().Count(), 4);
    EXPECT_EQ(p.ColorMapCount(), 2);
    EXPECT_TRUE(p.OutputICCProfile()->IsApplied());
    EXPECT_EQ(p.IPTC_Info().Count(), c.Item == vxrIPTC ? 0 : 2);
    EXPECT_EQ(p.HasEXIF_Bitmap(), c.Item != vxrEXIF);
    EXPECT_EQ(p.DICOM_Tags().IsEmpty(), c.Item == vxrDicomTags);
  }
}

TEST(IoParamsReset, GroupSpecificValues) {
  TIOParams p;
  FillMeta(p);
  // A DICOM reset sets the rescale slope back to 1, not 0, and zeroes the intercept and the
  // window.
  p.ResetInfo({vxrDicomTags});
  EXPECT_EQ(p.DICOM_RescaleIntercept(), 0);
  EXPECT_EQ(p.DICOM_RescaleSlope(), 1.0);
  EXPECT_EQ(p.DICOM_WindowCenter(), 0);
  EXPECT_EQ(p.DICOM_WindowWidth(), 0);

  // The Exif resolution is set apart from DpiX, and the Exif reset sets it back to the record's
  // 72.
  p.SetDpiX(72);
  p.SetEXIF_XResolution(28.35);
  p.ResetInfo({vxrEXIF});
  EXPECT_EQ(p.EXIF_XResolution(), 72);  // the Exif resolution follows the record's again
  EXPECT_FALSE(p.EXIF_HasEXIFData());
  EXPECT_TRUE(p.EXIF_MakerNote().IsEmpty());

  // Resetting text meta empties PS_Title instead of restoring its "No Title" default, and leaves
  // the IPTC change flag set; only the IPTC reset clears it.
  p.ResetInfo({vxrOtherTextMeta});
  EXPECT_EQ(p.PS_Title(), "");  // cleared, not back to its default
  EXPECT_EQ(p.IPTC_Info().UserChanged(), true);
  p.ResetInfo({vxrIPTC});
  EXPECT_FALSE(p.IPTC_Info().UserChanged());
}

TEST(IoParamsReset, MarkersKeepApp2UnlessIccIsResetToo) {
  TIOParams p;
  FillMeta(p);
  // A marker reset keeps the single APP2, as it carries the ICC profile that is still present;
  // with vxrICC in the same call, the APP2 and the profile go too.
  p.ResetInfo({vxrJPEGMarkers});
  ASSERT_EQ(p.JPEG_MarkerList().Count(), 1);
  EXPECT_EQ(p.JPEG_MarkerList().MarkerType(0), JPEG_APP2);
  EXPECT_TRUE(p.HasInputICCProfile());
  p.ResetInfo({vxrJPEGMarkers, vxrICC});
  EXPECT_EQ(p.JPEG_MarkerList().Count(), 0);
  EXPECT_FALSE(p.HasInputICCProfile());
}

TEST(IoParamsReset, EmptySetClearsEveryGroupAndLeavesSwitches) {
  TIOParams p;
  MutateAll(p);
  FillMeta(p);
  const auto before = Snapshot(p);
  // An empty set resets every group, but image fields and switches such as the file name, size,
  // DPI and compression keep their values.
  p.ResetInfo({});
  EXPECT_EQ(p.ContainsInfo(), TVXMetaInfoItems{});
  EXPECT_EQ(p.JPEG_MarkerList().Count(), 0);
  for (const char* k : {"FILENAME", "FILETYPE", "WIDTH", "HEIGHT", "DPIX", "IMAGEINDEX",
                        "TIFF_COMPRESSION", "JPEG_SCALE", "NATIVEPIXELFORMAT", "BMP_HANDLETRANSPARENCY"})
    EXPECT_EQ(p.GetProperty(k), before.at(k)) << k;
}

TEST(IoParamsReset, ContainsInfoConditions) {
  TIOParams p;
  // A single APP2 marker does not count as marker meta; a second APP2 or any other marker type
  // does.
  p.JPEG_MarkerList().AddMarker(JPEG_APP2, "x", 1);
  EXPECT_FALSE(p.ContainsInfo().contains(vxrJPEGMarkers));  // one APP2 alone: the ICC carrier
  p.JPEG_MarkerList().AddMarker(JPEG_APP2, "y", 1);
  EXPECT_TRUE(p.ContainsInfo().contains(vxrJPEGMarkers));
  p.JPEG_MarkerList().Clear();
  p.JPEG_MarkerList().AddMarker(JPEG_COM, "c", 1);
  EXPECT_TRUE(p.ContainsInfo().contains(vxrJPEGMarkers));

  TIOParams q;
  // Holders created by reading stay empty and add nothing; the PS title also does not count, but
  // the TGA image name does.
  q.InputICCProfile();  // created but empty
  q.ImagingAnnot();
  EXPECT_EQ(q.ContainsInfo(), TVXMetaInfoItems{});
  q.VantrixAnnot().LoadFromBuffer("v", 1);
  q.SetPS_Title("titled");  // not a text-meta witness
  EXPECT_EQ(q.ContainsInfo(), TVXMetaInfoItems{vxrAnnotations});
  q.SetTGA_ImageName("job");
  EXPECT_EQ(q.ContainsInfo(), (TVXMetaInfoItems{vxrAnnotations, vxrOtherTextMeta}));
}

// ---- Assign -----------------------------------------------------------------------------------

template <class TGroup>
bool SameGroup(const TIOParams& a, const TIOParams& b) {
  return static_cast<const TGroup&>(a) == static_cast<const TGroup&>(b);
}

// Assign must copy each property, the function hooks and a copy of every holder; the Exif
// resolution of 48.4 must be kept as it is, not derived again from DpiX 123.
TEST(IoParamsAssign, CopiesEveryPropertyAndHolder) {
  TIOParams src;
  MutateAll(src, 1);
  FillMeta(src);
  src.SetImageIndex(2);
  src.SetImageCount(5);
  src.SetDpiX(123);
  src.SetEXIF_XResolution(48.4);  // differs from DpiX: must survive as is
  src.SetTIFF_LZWDecompFunc(FakeTiffDecomp);

  TIOParams dst;
  dst.Assign(src);
  EXPECT_EQ(ChangedKeys(Snapshot(src), Snapshot(dst)), std::vector<std::string>{});
  EXPECT_EQ(dst.ImageIndex(), 2);
  EXPECT_EQ(dst.ImageCount(), 5);
  EXPECT_EQ(dst.DpiX(), 123);
  EXPECT_EQ(dst.EXIF_XResolution(), 48.4);
  EXPECT_EQ(dst.TIFF_LZWDecompFunc(), &FakeTiffDecomp);
  EXPECT_EQ(dst.ColorMap(), src.ColorMap());
  EXPECT_EQ(dst.Dict(), src.Dict());
  EXPECT_EQ(dst.IPTC_Info(), src.IPTC_Info());
  EXPECT_EQ(dst.JPEG_MarkerList(), src.JPEG_MarkerList());
  EXPECT_EQ(dst.DICOM_Tags(), src.DICOM_Tags());
  EXPECT_EQ(dst.EXIF_MakerNote(), src.EXIF_MakerNote());
  EXPECT_EQ(dst.VantrixAnnot(), src.VantrixAnnot());
  EXPECT_EQ(dst.TIFF_PhotoshopImageResources(), src.TIFF_PhotoshopImageResources());
  EXPECT_EQ(*dst.InputICCProfile(), *src.InputICCProfile());
  EXPECT_EQ(*dst.DefaultICCProfile(), *src.DefaultICCProfile());
  EXPECT_EQ(*dst.OutputICCProfile(), *src.OutputICCProfile());
  EXPECT_EQ(*dst.ImagingAnnot(), *src.ImagingAnnot());
  EXPECT_EQ(dst.ContainsInfo(), src.ContainsInfo());
  ASSERT_TRUE(dst.HasEXIF_Bitmap());
  EXPECT_EQ(dst.EXIF_Bitmap()->Width(), 3);
  EXPECT_EQ(dst.EXIF_Bitmap()->Pixels_vx24RGB(1, 1), CreateRGB(10, 20, 30));
  // Every group compares equal as a whole, so no field was left out of the copy.
  EXPECT_TRUE(SameGroup<TIOCommonParams>(dst, src));
  EXPECT_TRUE(SameGroup<TIOTIFFParams>(dst, src));
  EXPECT_TRUE(SameGroup<TIOGIFParams>(dst, src));
  EXPECT_TRUE(SameGroup<TIOJPEGParams>(dst, src));
  EXPECT_TRUE(SameGroup<TIODICOMParams>(dst, src));
  EXPECT_TRUE(SameGroup<TIOEXIFParams>(dst, src));
  EXPECT_TRUE(SameGroup<TIOTGAParams>(dst, src));
  EXPECT_TRUE(SameGroup<TIORAWParams>(dst, src));
}

// After the copy, the source's holders are changed and then the source is freed; dst must still
// show FillMeta's values, so no holder may be shared.
TEST(IoParamsAssign, CopiesAreIndependent) {
  auto src = std::make_unique<TIOParams>();
  FillMeta(*src);
  TIOParams dst;
  dst.Assign(*src);
  EXPECT_NE(dst.InputICCProfile(), src->InputICCProfile());
  EXPECT_NE(dst.EXIF_Bitmap(), src->EXIF_Bitmap());
  EXPECT_NE(dst.ImagingAnnot(), src->ImagingAnnot());
  src->EXIF_Bitmap()->SetPixels_vx24RGB(1, 1, CreateRGB(0, 0, 0));
  src->InputICCProfile()->Clear();
  src->Dict().Insert("Text", std::string("changed"));
  src->IPTC_Info().Clear();
  src->DICOM_Tags().Tags[1].Items[0].Tags[0].Data = {'9'};
  src.reset();  // nothing of dst may point into the freed source
  EXPECT_EQ(dst.EXIF_Bitmap()->Pixels_vx24RGB(1, 1), CreateRGB(10, 20, 30));
  EXPECT_TRUE(dst.HasInputICCProfile());
  EXPECT_EQ(dst.Dict().GetString("text"), "value");
  EXPECT_EQ(dst.IPTC_Info().Count(), 2);
  EXPECT_EQ(dst.DICOM_Tags().Tags[1].Items[0].Tags[0].Data, (std::vector<uint8_t>{'1', '.', '2'}));
}

// Holders missing from the source must also be missing from the destination afterwards, and
// assigning a record to itself must change nothing.
TEST(IoParamsAssign, AbsentHoldersStayAbsentAndSelfAssignIsHarmless) {
  TIOParams src, dst;
  FillMeta(dst);
  dst.Assign(src);
  EXPECT_FALSE(dst.HasInputICCProfile());
  EXPECT_FALSE(dst.HasImagingAnnot());
  EXPECT_FALSE(dst.HasEXIF_Bitmap());
  EXPECT_EQ(dst.ContainsInfo(), TVXMetaInfoItems{});
  FillMeta(dst);
  const auto before = Snapshot(dst);
  dst.Assign(dst);
  EXPECT_EQ(ChangedKeys(before, Snapshot(dst)), std::vector<std::string>{});
  EXPECT_TRUE(dst.HasEXIF_Bitmap());
}

// Assign copies the values but keeps the target's own owner.
TEST(IoParamsAssign, AttachmentIsNotCopied) {
  TVXBitmap bmp(2, 2, vx8g);
  TIOParams attached(&bmp), other;
  attached.Assign(other);
  EXPECT_EQ(attached.AttachedTo(), &bmp);
}

// Only the compression-related keys listed below may differ from a fresh record; keys that
// IsDerivedKey reports are left out before the comparison.
TEST(IoParamsAssign, CompressionInfoOnly) {
  TIOParams src;
  MutateAll(src, 1);
  TIOParams dst;
  const auto before = Snapshot(dst);
  dst.AssignCompressionInfo(src);
  const std::set<std::string> expected = {
      "BITSPERSAMPLE", "SAMPLESPERPIXEL", "TIFF_COMPRESSION", "TIFF_PHOTOMETINTERPRET",
      "TIFF_JPEGQUALITY", "TIFF_JPEGCOLORSPACE", "TIFF_ZIPCOMPRESSION", "JPEG_COLORSPACE",
      "JPEG_QUALITY", "JPEG_DCTMETHOD", "JPEG_CROMASUBSAMPLING", "JPEG_PROGRESSIVE", "JPEG_OPTIMALHUFFMAN",
      "JPEG_SMOOTH", "JPEG_RESTARTINTERVAL", "J2000_COLORSPACE", "J2000_RATE", "J2000_SCALABLEBY", "J2000_SUBSAMPLINGH", "J2000_SUBSAMPLINGV",
      "J2000_QUALITY", "PCX_COMPRESSION", "BMP_COMPRESSION", "PNG_FILTER", "PNG_COMPRESSION",
      "PNG_INTERLACED", "DICOM_COMPRESSION", "DICOM_JPEGQUALITY", "DICOM_J2000RATE",
      "HDP_IMAGEQUALITY", "TGA_COMPRESSED", "PS_COMPRESSION", "PDF_COMPRESSION", "VXN_COMPRESSION",
      "SVG_IMAGECOMPRESSION"};
  std::set<std::string> changed;
  for (const std::string& k : ChangedKeys(before, Snapshot(dst)))
    if (!IsDerivedKey(k)) changed.insert(k);
  EXPECT_EQ(changed, expected);
}

// ---- descriptions -----------------------------------------------------------------------------

class IoParamsDescription : public ::testing::Test {
protected:
  void SetUp() override { VXFinalizeFileFormats(); }  // the built-in registry, rebuilt on use
  // Also reset after the test, so that the registered format 4200 and the removed GIF entry do not
  // reach later tests.
  void TearDown() override { VXFinalizeFileFormats(); }
};

TEST_F(IoParamsDescription, FileTypeStrByFormat) {
  struct TCase {
    int32_t FileType;
    // Optional; null leaves the record's defaults, which also pick a description (BMP v3, TARGA
    // Compressed).
    void (*Setup)(TIOParams&);
    const char* Expected;
  };
  // The text is the format's name with the upper-case first extension and a detail from the format
  // fields in brackets. Camera names are trimmed, and the sixteen-character name is not shown.
  const TCase cases[] = {
      {fftUnknown, nullptr, ""},
      {fftAVI, nullptr, ""},  // used id without a registry entry
      {fftTIFF, [](TIOParams& p) { p.SetTIFF_Compression(ioTIFF_LZW); }, "TIFF Image (TIFF LZW)"},
      {fftTIFF, [](TIOParams& p) { p.SetTIFF_Compression(ioTIFF_UNCOMPRESSED); }, "TIFF Image (TIFF Uncompressed)"},
      {fftTIFF, [](TIOParams& p) { p.SetTIFF_Compression(ioTIFF_DEFLATE); }, "TIFF Image (TIFF Deflate)"},
      {fftTIFF, [](TIOParams& p) { p.SetTIFF_Compression(ioTIFF_OLDJPEG); }, "TIFF Image (TIFF Jpeg v5)"},
      {fftTIFF, [](TIOParams& p) { p.SetTIFF_Compression(ioTIFF_UNKNOWN); }, "TIFF Image (TIFF)"},
      {fftGIF, [](TIOParams& p) { p.SetGIF_Interlaced(true); }, "GIF Image (GIF Interlaced)"},
      {fftGIF, nullptr, "GIF Image (GIF)"},
      {fftJPEG, [](TIOParams& p) { p.SetJPEG_ColorSpace(ioJPEG_GRAYLEV); }, "JPEG Image (JPEG Gray Scale)"},
      {fftJPEG, [](TIOParams& p) { p.SetJPEG_ColorSpace(ioJPEG_YCbCrK); }, "JPEG Image (JPEG YCbCrK)"},
      {fftJPEG, [](TIOParams& p) { p.SetJPEG_ColorSpace(ioJPEG_RGB); }, "JPEG Image (JPEG)"},
      {fftPCX, [](TIOParams& p) { p.SetPCX_Compression(ioPCX_UNCOMPRESSED); }, "PaintBrush (PCX Uncompressed)"},
      {fftPCX, nullptr, "PaintBrush (PCX)"},
      {fftBMP, nullptr, "Windows Bitmap (BMP v3)"},
      {fftBMP, [](TIOParams& p) { p.SetBMP_Version(ioBMP_BMOS2V2); }, "Windows Bitmap (BMP OS/2 v2)"},
      {fftPNG, [](TIOParams& p) { p.SetPNG_Interlaced(true); }, "Portable Network Graphics (PNG Interlaced)"},
      {fftTGA, nullptr, "Targa Image (TARGA Compressed)"},
      {fftTGA, [](TIOParams& p) { p.SetTGA_Compressed(false); }, "Targa Image (TARGA Uncompressed)"},
      {fftJP2, [](TIOParams& p) { p.SetJ2000_ColorSpace(ioJ2000_YCbCr); }, "JPEG2000 (JP2 YCbCr)"},
      {fftJ2K, [](TIOParams& p) { p.SetJ2000_ColorSpace(ioJ2000_GRAYLEV); }, "JPEG2000 Code Stream (J2K Gray Scale)"},
      {fftRAW, [](TIOParams& p) { p.SetRAW_Camera("  Canon EOS 5D "); }, "Camera Raw Image (CRW Canon EOS 5D)"},
      {fftRAW, [](TIOParams& p) { p.SetRAW_Camera("Sixteen chars..."); }, "Camera Raw Image (CRW)"},
      {fftRAW, nullptr, "Camera Raw Image (CRW)"},
      {fftICO, nullptr, "Windows Icon (ICO)"},
      {fftDICOM, nullptr, "DICOM Medical Image (DICOM)"},
      {fftBMPRAW, nullptr, "Raw Bitmap"},  // no extension: no empty brackets
  };
  for (const TCase& c : cases) {
    TIOParams p;
    p.SetFileType(c.FileType);
    if (c.Setup) c.Setup(p);
    EXPECT_EQ(p.FileTypeStr(), c.Expected) << c.FileType;
    EXPECT_EQ(p.GetProperty("FileTypeStr"), c.Expected) << c.FileType;
  }
}

// The description is looked up in the registry each time: the unknown id 4200 gives nothing until
// it is registered, and then "Plug Image (PLG)" uses the first of its ';'-separated extensions;
// unregistering GIF empties GIF's text.
TEST_F(IoParamsDescription, FileTypeStrFollowsTheRegistry) {
  TIOParams p;
  p.SetFileType(4200);
  EXPECT_EQ(p.FileTypeStr(), "");
  VXRegisterFileFormat(std::make_unique<TVXFileFormatInfo>(4200, "Plug Image", "PLG;PLUG", false,
                                                           TPreviewParams{}, nullptr, nullptr, nullptr));
  EXPECT_EQ(p.FileTypeStr(), "Plug Image (PLG)");
  VXUnregisterFileFormat(fftGIF);
  p.SetFileType(fftGIF);
  EXPECT_EQ(p.FileTypeStr(), "");
}

// Bit depth is BitsPerSample × SamplesPerPixel, so 8 × 3 gives 24. While ImageCount is unset there
// is no image part; after that the part is added, with index 2 shown one-based as "image 3 of 4".
TEST_F(IoParamsDescription, ImageInfoStr) {
  TIOParams p;
  p.SetWidth(640);
  p.SetHeight(480);
  p.SetBitsPerSample(8);
  p.SetSamplesPerPixel(3);
  p.SetDpi(72);
  EXPECT_EQ(p.ImageInfoStr(), "640 x 480 pixels, 24 bit, 72 x 72 dpi");
  p.SetImageCount(4);
  p.SetImageIndex(2);
  p.SetBitsPerSample(1);
  p.SetSamplesPerPixel(1);
  p.SetDpiY(200);
  EXPECT_EQ(p.ImageInfoStr(), "640 x 480 pixels, 1 bit, 72 x 200 dpi, image 3 of 4");
  EXPECT_EQ(p.GetProperty("imageinfostr"), p.ImageInfoStr());
}

}  // namespace
