/*
 * Implements TIOParams, the record that readers fill and writers consult. It resets every
 * per-format group of fields to defaults, partly taken from the global settings, and keeps the
 * general image index, image count, delay and loop count in step with the matching per-format
 * fields. ICC profiles, imaging annotations and the Exif bitmap are created only when first asked
 * for, and Assign copies them into new objects. ResetInfo and ContainsInfo clear and report the
 * same kinds of metadata. A record is attached at construction to a bitmap or to an
 * IVXParamsOwner, and that attachment decides where the image size comes from and whether the
 * global resolution applies.
 */
#include "io/io_params.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <optional>

#include "base/math.h"
#include "bitmap/bitmap.h"
#include "io/file_formats.h"
#include "io/format_descriptor.h"
#include "base/text.h"
#include "settings/global_settings.h"

namespace vx {

using namespace text;

// localtime_r gives the local calendar date, with tm_year counted from 1900 and tm_mon from 0,
// hence the offsets; SetDefaultParams uses it as the TGA date.
TVXDateTime TVXDateTime::Today() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  TVXDateTime d;
  d.Year = tm.tm_year + 1900;
  d.Month = tm.tm_mon + 1;
  d.Day = tm.tm_mday;
  return d;
}

namespace {

// The registry's display name and upper-case preferred extension of a format; false when the id
// has no entry.
bool LookupFormatNames(int32_t FileType, std::string& FullName, std::string& Extension) {
  const TVXFileFormatInfo* info = VXFileFormatByType(FileType);
  if (!info) return false;
  FullName = info->FullName();
  Extension = UpperCase(info->SuitableExtension());
  return true;
}

// Only NaN compares unequal to itself, so NaN maps to 0. Other values are clamped to the int32
// range before rounding, so the cast cannot overflow: 3e10 becomes 2147483647.
int32_t RoundToInt32(double v) {
  if (!(v == v)) return 0;  // NaN
  v = std::clamp(v, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max()));
  return static_cast<int32_t>(Round(v));
}

// Removes trailing NULs and turns carriage returns into blanks.
std::string CleanIPTCText(std::string s) {
  while (!s.empty() && s.back() == '\0') s.pop_back();
  std::replace(s.begin(), s.end(), '\r', ' ');
  return s;
}

// Degrees, minutes and seconds with the fractions moved down and overflows carried up.
void NormaliseDMS(double& d, double& m, double& s) {
  // The sign comes from the first part that is not zero, so d=0, m=-30 counts as negative.
  const bool negative = d < 0 || (d == 0 && (m < 0 || (m == 0 && s < 0)));
  // The work is done on magnitudes, so mixed signs such as d=-1, m=30 are read as minus 1°30'.
  double D = std::fabs(d), M = std::fabs(m), S = std::fabs(s);
  // Example: d=10.5, m=0, s=90 gives D=10 and M=30, then S=90 carries one minute, giving
  // 10°31'30".
  double whole = std::trunc(D);
  M += (D - whole) * 60;
  D = whole;
  whole = std::trunc(M);
  S += (M - whole) * 60;
  M = whole;
  if (S >= 60) {
    M += std::floor(S / 60);
    S = std::fmod(S, 60);
  }
  if (M >= 60) {
    D += std::floor(M / 60);
    M = std::fmod(M, 60);
  }
  if (negative) {  // the sign goes on the first part that is not zero
    if (D != 0) D = -D;
    else if (M != 0) M = -M;
    else S = -S;
  }
  d = D;
  m = M;
  s = S;
}

// The set that ResetInfo uses when it is given an empty one: every kind of metadata.
constexpr TVXMetaInfoItems kAllMetaInfo{vxrAnnotations, vxrDicomTags, vxrEXIF, vxrICC,
                                        vxrIPTC, vxrJPEGMarkers, vxrXMP, vxrOtherTextMeta};

}  // namespace

// ---- life cycle -------------------------------------------------------------------------------

// ---- the bitmap's attachment ------------------------------------------------------------------

TIOParams* VXCreateBitmapParams(TVXBitmap& Owner) { return new TIOParams(&Owner); }
// Hooks for a bitmap's own record: it is created with the bitmap as its owner, copied with Assign
// and freed with delete.
void VXAssignBitmapParams(TIOParams& Dest, const TIOParams& Source) { Dest.Assign(Source); }
void VXFreeBitmapParams(TIOParams* Params) { delete Params; }

// Only a TVXBitmap or an IVXParamsOwner becomes the attachment; for any other object this
// constructor sets neither field. SetDefaultParams runs afterwards because it reads the attachment
// for the size and the resolution.
TIOParams::TIOParams(TVXObject* AttachTo) {
  if (dynamic_cast<TVXBitmap*>(AttachTo)) {
    fAttachedTo = AttachTo;
    fAttachKind = akBitmap;
  } else if (dynamic_cast<IVXParamsOwner*>(AttachTo)) {
    fAttachedTo = AttachTo;
    fAttachKind = akIO;
  }
  SetDefaultParams();
}

TIOParams::~TIOParams() = default;

TVXBitmap* TIOParams::OwnerBitmap() const {
  switch (fAttachKind) {
    case akBitmap: return static_cast<TVXBitmap*>(fAttachedTo);
    // Asks the owner each time, so the result follows whichever bitmap the owner holds now.
    case akIO: return dynamic_cast<IVXParamsOwner*>(fAttachedTo)->ParamsOwnerBitmap();
    default: return nullptr;
  }
}

void TIOParams::SetDefaultParams() {
  const TVXVantrixGlobalSettings& gs = VXGlobalSettings();
  const TIOParamDefaults& d = gs.IOParamDefaults();

  // Each group is reset by assigning it a value-initialised group. The Exif group is not in this
  // list; ResetEXIF below handles it once the common group has its fresh resolution.
  static_cast<TIOCommonParams&>(*this) = TIOCommonParams{};
  static_cast<TIOTIFFParams&>(*this) = TIOTIFFParams{};
  static_cast<TIODCXParams&>(*this) = TIODCXParams{};
  static_cast<TIOGIFParams&>(*this) = TIOGIFParams{};
  static_cast<TIOJPEGParams&>(*this) = TIOJPEGParams{};
  static_cast<TIOJ2000Params&>(*this) = TIOJ2000Params{};
  static_cast<TIOPCXParams&>(*this) = TIOPCXParams{};
  static_cast<TIOBMPParams&>(*this) = TIOBMPParams{};
  static_cast<TIOICOParams&>(*this) = TIOICOParams{};
  static_cast<TIOCURParams&>(*this) = TIOCURParams{};
  static_cast<TIOPNGParams&>(*this) = TIOPNGParams{};
  static_cast<TIODICOMParams&>(*this) = TIODICOMParams{};
  static_cast<TIOPSDParams&>(*this) = TIOPSDParams{};
  static_cast<TIOHDPParams&>(*this) = TIOHDPParams{};
  static_cast<TIOWEBPParams&>(*this) = TIOWEBPParams{};
  static_cast<TIOHEIFParams&>(*this) = TIOHEIFParams{};
  static_cast<TIOJXLParams&>(*this) = TIOJXLParams{};
  static_cast<TIOTGAParams&>(*this) = TIOTGAParams{};
  static_cast<TIOAVIParams&>(*this) = TIOAVIParams{};
  static_cast<TIOMEDIAFILEParams&>(*this) = TIOMEDIAFILEParams{};
  static_cast<TIOPXMParams&>(*this) = TIOPXMParams{};
  static_cast<TIOPSParams&>(*this) = TIOPSParams{};
  static_cast<TIOPDFParams&>(*this) = TIOPDFParams{};
  static_cast<TIORAWParams&>(*this) = TIORAWParams{};
  static_cast<TIOBMPRAWParams&>(*this) = TIOBMPRAWParams{};
  static_cast<TIOXMPParams&>(*this) = TIOXMPParams{};
  static_cast<TIOVXNParams&>(*this) = TIOVXNParams{};
  static_cast<TIOSVGParams&>(*this) = TIOSVGParams{};
  static_cast<TIOWICParams&>(*this) = TIOWICParams{};
  // Index and count sit outside the groups. The owned objects are dropped and are created again on
  // the next access.
  fImageIndex = 0;
  fImageCount = 0;
  fInputICC.reset();
  fOutputICC.reset();
  fDefaultICC.reset();
  fImagingAnnot.reset();
  ResetEXIF();

  // A record with no owner bitmap keeps the group's default size.
  if (TVXBitmap* bmp = OwnerBitmap()) {
    SetWidth(bmp->Width());
    SetHeight(bmp->Height());
  }
  // A bitmap's record keeps its resolution (0 when new); the others take the global default.
  if (fAttachKind != akBitmap) {
    SetDpiX(gs.DefaultDPIX());
    SetDpiY(gs.DefaultDPIY());
  }

  // One global orientation flag drives the common, TIFF and JPEG switches, and one JPEG quality
  // feeds both the JPEG and the TIFF-JPEG settings.
  SetEnableAdjustOrientation(d.EnableAdjustOrientation);
  SetTIFF_EnableAdjustOrientation(d.EnableAdjustOrientation);
  SetJPEG_EnableAdjustOrientation(d.EnableAdjustOrientation);
  SetTIFF_JPEGQuality(d.JPEG_Quality);
  SetTIFF_LZWDecompFunc(gs.DefTIFF_LZWDECOMPFUNC());
  SetTIFF_LZWCompFunc(gs.DefTIFF_LZWCOMPFUNC());
  SetGIF_LZWDecompFunc(gs.DefGIF_LZWDECOMPFUNC());
  SetGIF_LZWCompFunc(gs.DefGIF_LZWCOMPFUNC());
  SetJPEG_Quality(d.JPEG_Quality);
  SetJPEG_DCTMethod(d.JPEG_DCTMethod);
  SetJPEG_Scale(d.JPEG_Scale);
  SetDICOM_Range(d.DICOM_Range);
  SetPSD_LoadLayers(d.PSD_LoadLayers);
  SetTGA_Date(TVXDateTime::Today());
  SetRAW_AutoAdjustColors(d.RAW_AutoAdjustColors);
  SetRAW_HalfSize(d.RAW_HalfSize);
  SetRAW_GetEmbeddedJpeg(d.RAW_GetEmbeddedJpeg);
  SetRAW_EmbeddedJpegMinWidth(d.RAW_EmbeddedJpegMinWidth);
  SetRAW_EmbeddedJpegMinHeight(d.RAW_EmbeddedJpegMinHeight);
  SetRAW_QuickInterpolate(d.RAW_QuickInterpolate);
  SetRAW_UseAutoWB(d.RAW_UseAutoWB);
  SetRAW_UseCameraWB(d.RAW_UseCameraWB);
}

// ---- setter rules -----------------------------------------------------------------------------

void TIOParams::SetImageIndex(int32_t Value) {
  // The general index is also written into each multi-image format's own index, so whichever
  // reader runs reads the requested image; LoadImagesFromFile depends on this.
  fImageIndex = Value;
  SetTIFF_ImageIndex(Value);
  SetDCX_ImageIndex(Value);
  SetGIF_ImageIndex(Value);
  SetICO_ImageIndex(Value);
  SetCUR_ImageIndex(Value);
}

void TIOParams::SetImageCount(int32_t Value) {
  // Same for the count; AVI and media files hold it as their frame count.
  fImageCount = Value;
  SetTIFF_ImageCount(Value);
  SetAVI_FrameCount(Value);
  SetGIF_ImageCount(Value);
  SetMEDIAFILE_FrameCount(Value);
}

// GIF keeps delays in hundredths of a second, so its value is multiplied by 10 in 64 bits and
// clamped: 7 becomes 70. The floating delays are rounded, and formats without a delay give 0.
int32_t TIOParams::DelayTimeOf(int32_t Type) const {
  switch (Type) {
    case fftGIF: return static_cast<int32_t>(std::clamp<int64_t>(int64_t(GIF_DelayTime()) * 10, INT32_MIN, INT32_MAX));
    case fftPNG: return PNG_DelayTime();
    case fftWEBP: return WEBP_DelayTime();
    case fftAVI: return RoundToInt32(AVI_FrameDelayTime());
    case fftWMV:
    case fftMPEG: return RoundToInt32(MEDIAFILE_FrameDelayTime());
    case fftDICOM: return RoundToInt32(DICOM_FrameTime());
    default: return 0;
  }
}

int32_t TIOParams::ImageDelayTime() const { return DelayTimeOf(FileType()); }

// The reverse of DelayTimeOf, keyed by the record's own FileType. The division for GIF truncates,
// so 75 is stored as 7 and reads back as 70. Any other type ignores the value.
void TIOParams::SetImageDelayTime(int32_t Value) {
  switch (FileType()) {
    case fftGIF: SetGIF_DelayTime(Value / 10); break;
    case fftPNG: SetPNG_DelayTime(Value); break;
    case fftWEBP: SetWEBP_DelayTime(Value); break;
    case fftAVI: SetAVI_FrameDelayTime(Value); break;
    case fftWMV:
    case fftMPEG: SetMEDIAFILE_FrameDelayTime(Value); break;
    case fftDICOM: SetDICOM_FrameTime(Value); break;
    default: break;
  }
}

// The target format's own field wins; when it is 0, the field of the format the record came from
// is used. A record loaded from a GIF with delay 7 and saved as PNG with PNG delay 0 gives 70.
int32_t TIOParams::DelayTimeFor(int32_t Target) const {
  const int32_t own = DelayTimeOf(Target);
  return own != 0 ? own : DelayTimeOf(FileType());
}

namespace {
// The loop count an animation format keeps, or nothing for a format without one.
std::optional<int32_t> LoopCountOf(const TIOParams& p, int32_t Type) {
  switch (Type) {
    case fftGIF: return p.GIF_LoopCount();
    case fftPNG: return p.PNG_LoopCount();
    case fftWEBP: return p.WEBP_LoopCount();
    default: return std::nullopt;
  }
}
}  // namespace

// A 0 counts as a real value when the target is the record's own format. Otherwise a 0 falls back
// to the source format's count, and a source without loop counts keeps the 0. A WEBP with loop
// count 3 saved as GIF with GIF count 0 gives 3.
int32_t TIOParams::LoopCountFor(int32_t Target) const {
  const int32_t own = LoopCountOf(*this, Target).value_or(0);
  if (own != 0 || FileType() == Target) return own;
  return LoopCountOf(*this, FileType()).value_or(own);
}

void TIOParams::SetColorMapCount(int32_t Value) {
  // The value is clamped to 0..kMaxColorMapCount: -5 empties the map, growing adds black entries
  // and shrinking drops the tail.
  ColorMap().resize(static_cast<size_t>(std::clamp(Value, 0, kMaxColorMapCount)), TRGB{0, 0, 0});
}

// ---- owned objects ----------------------------------------------------------------------------

TVXICC* TIOParams::InputICCProfile() {
  // These getters never return null. The output profile starts as sRGB, while the input and
  // default profiles start empty.
  if (!fInputICC) fInputICC = std::make_unique<TVXICC>();
  return fInputICC.get();
}

TVXICC* TIOParams::OutputICCProfile() {
  if (!fOutputICC) {
    fOutputICC = std::make_unique<TVXICC>();
    fOutputICC->LoadSRGB();
  }
  return fOutputICC.get();
}

TVXICC* TIOParams::DefaultICCProfile() {
  if (!fDefaultICC) fDefaultICC = std::make_unique<TVXICC>();
  return fDefaultICC.get();
}

TVXImagingAnnot* TIOParams::ImagingAnnot() {
  if (!fImagingAnnot) fImagingAnnot = std::make_unique<TVXImagingAnnot>();
  return fImagingAnnot.get();
}

TVXBitmap* TIOParams::EXIF_Bitmap() {
  if (!fEXIF_Bitmap) fEXIF_Bitmap = std::make_unique<TVXBitmap>();
  return fEXIF_Bitmap.get();
}

// Creates nothing, so calling InputICCProfile alone does not make ContainsInfo report an ICC
// profile; an empty profile does not count.
bool TIOParams::HasInputICCProfile() const { return fInputICC && !fInputICC->IsEmpty(); }

bool TIOParams::HasImagingAnnot() const { return fImagingAnnot && !fImagingAnnot->IsEmpty(); }

// ---- resets -----------------------------------------------------------------------------------

void TIOParams::ResetEXIF() {
  // The thumbnail is dropped, and the Exif resolution is taken from the record's current DpiX and
  // DpiY.
  static_cast<TIOEXIFParams&>(*this) = TIOEXIFParams{};
  fEXIF_Bitmap.reset();
  SetEXIF_XResolution(DpiX());
  SetEXIF_YResolution(DpiY());
}

void TIOParams::ResetInfo(TVXMetaInfoItems ResetItems) {
  if (ResetItems.empty()) ResetItems = kAllMetaInfo;
  if (ResetItems.contains(vxrIPTC)) {
    IPTC_Info().Clear();
    IPTC_Info().SetUserChanged(false);
  }
  if (ResetItems.contains(vxrAnnotations)) {
    fImagingAnnot.reset();
    VantrixAnnot().Clear();
  }
  // Markers are cleared completely only when the ICC profile is reset too. Otherwise APP2
  // survives, keeping the markers consistent with fInputICC, which stays.
  if (ResetItems.contains(vxrJPEGMarkers)) {
    if (ResetItems.contains(vxrICC))
      JPEG_MarkerList().Clear();
    else
      JPEG_MarkerList().ClearExcept(JPEG_APP2);  // the APP2 markers carry the ICC profile
  }
  if (ResetItems.contains(vxrEXIF)) ResetEXIF();
  // The rescale is set to identity (slope 1, intercept 0) and the window to 0 along with the tags.
  if (ResetItems.contains(vxrDicomTags)) {
    DICOM_Tags().Clear();
    SetDICOM_RescaleIntercept(0);
    SetDICOM_RescaleSlope(1.0);
    SetDICOM_WindowCenter(0);
    SetDICOM_WindowWidth(0);
  }
  if (ResetItems.contains(vxrOtherTextMeta)) {
    GIF_Comments().clear();
    PNG_TextKeys().clear();
    PNG_TextValues().clear();
    SetTIFF_DocumentName({});
    SetTIFF_ImageDescription({});
    SetTIFF_PageName({});
    SetTGA_Descriptor({});
    SetTGA_Author({});
    SetTGA_ImageName({});
    PXM_Comments().clear();
    SetVXN_Description({});
    SetPS_Title({});
    SetPDF_Title({});
    SetPDF_Author({});
    SetPDF_Subject({});
    SetPDF_Keywords({});
    SetPDF_Creator({});
    SetPDF_Producer({});
    SetRAW_Camera({});
    SetWIC_CodecName({});
    SetWIC_CodecAuthor({});
    SetWIC_CodecVersion({});
  }
  if (ResetItems.contains(vxrXMP)) SetXMP_Info({});
  // Only the input profile is dropped; the output and default profiles remain.
  if (ResetItems.contains(vxrICC)) fInputICC.reset();
}

// Reports the kinds of metadata that ResetInfo can clear. A lone APP2 marker is treated as part of
// the ICC profile, and the text check covers the GIF, PNG, PXM, TIFF and TGA fields.
TVXMetaInfoItems TIOParams::ContainsInfo() const {
  TVXMetaInfoItems r;
  if (HasImagingAnnot() || !VantrixAnnot().IsEmpty()) r.insert(vxrAnnotations);
  if (!DICOM_Tags().IsEmpty()) r.insert(vxrDicomTags);
  if (EXIF_HasEXIFData()) r.insert(vxrEXIF);
  if (HasInputICCProfile()) r.insert(vxrICC);
  if (IPTC_Info().Count() > 0) r.insert(vxrIPTC);
  const int markers = JPEG_MarkerList().Count();
  if (markers > 1 || (markers == 1 && JPEG_MarkerList().MarkerType(0) != JPEG_APP2)) r.insert(vxrJPEGMarkers);
  if (!XMP_Info().empty()) r.insert(vxrXMP);
  if (!GIF_Comments().empty() || !PNG_TextKeys().empty() || !PNG_TextValues().empty() ||
      !PXM_Comments().empty() || !TIFF_DocumentName().empty() || !TIFF_ImageDescription().empty() ||
      !TIFF_PageName().empty() || !TGA_Descriptor().empty() || !TGA_Author().empty() || !TGA_ImageName().empty())
    r.insert(vxrOtherTextMeta);
  return r;
}

void TIOParams::UpdateBPSAndSPP(TVXPixelFormat PixelFormat) {
  // A format with an unknown channel count leaves the record unchanged. Otherwise bits per sample
  // is total bits divided by channels: a 24-bit, three-channel format gives 8 and 3.
  const int channels = ChannelsOf(PixelFormat);
  if (channels == 0) return;
  SetBitsPerSample(BitsOf(PixelFormat) / channels);
  SetSamplesPerPixel(channels);
  if (PixelFormat == vx8g) SetJPEG_ColorSpace(ioJPEG_GRAYLEV);
}

void TIOParams::AdjustGPSCoordinates() {
// Token pasting builds the getter and setter names, so each of the four GPS triples is read,
// normalised by NormaliseDMS and written back.
#define VX_ADJUST_DMS(Prefix)                                                   \
  {                                                                             \
    double d = Prefix##Degrees(), m = Prefix##Minutes(), s = Prefix##Seconds(); \
    NormaliseDMS(d, m, s);                                                      \
    Set##Prefix##Degrees(d);                                                    \
    Set##Prefix##Minutes(m);                                                    \
    Set##Prefix##Seconds(s);                                                    \
  }
  VX_ADJUST_DMS(EXIF_GPSLatitude)
  VX_ADJUST_DMS(EXIF_GPSLongitude)
  VX_ADJUST_DMS(EXIF_GPSDestLatitude)
  VX_ADJUST_DMS(EXIF_GPSDestLongitude)
#undef VX_ADJUST_DMS
}

// ---- copies -----------------------------------------------------------------------------------

void TIOParams::CopyOwned(const TIOParams& Source) {
  // Each owned object is copied into a new one that this record owns, or released when the source
  // has none, so the two records never share these objects.
  auto copyICC = [](const std::unique_ptr<TVXICC>& src) {
    return src ? std::make_unique<TVXICC>(*src) : nullptr;
  };
  fInputICC = copyICC(Source.fInputICC);
  fOutputICC = copyICC(Source.fOutputICC);
  fDefaultICC = copyICC(Source.fDefaultICC);
  fImagingAnnot = Source.fImagingAnnot ? std::make_unique<TVXImagingAnnot>(*Source.fImagingAnnot) : nullptr;
  if (Source.fEXIF_Bitmap) {
    auto bmp = std::make_unique<TVXBitmap>();
    bmp->AssignEx(Source.fEXIF_Bitmap.get(), false);
    fEXIF_Bitmap = std::move(bmp);
  } else {
    fEXIF_Bitmap.reset();
  }
}

void TIOParams::Assign(const TIOParams& Source) {
  // Assigning a record to itself does nothing.
  if (&Source == this) return;
  // The resolutions first: their writes also set the Exif resolution, which the Exif group copy
  // below then replaces with the source's own (a reader may have rescaled it).
  SetDpiX(Source.DpiX());
  SetDpiY(Source.DpiY());
  // Slice assignment copies each group from Source; unlike SetDefaultParams, this list includes
  // the Exif group.
  static_cast<TIOCommonParams&>(*this) = Source;
  static_cast<TIOTIFFParams&>(*this) = Source;
  static_cast<TIODCXParams&>(*this) = Source;
  static_cast<TIOGIFParams&>(*this) = Source;
  static_cast<TIOJPEGParams&>(*this) = Source;
  static_cast<TIOJ2000Params&>(*this) = Source;
  static_cast<TIOPCXParams&>(*this) = Source;
  static_cast<TIOBMPParams&>(*this) = Source;
  static_cast<TIOICOParams&>(*this) = Source;
  static_cast<TIOCURParams&>(*this) = Source;
  static_cast<TIOPNGParams&>(*this) = Source;
  static_cast<TIODICOMParams&>(*this) = Source;
  static_cast<TIOPSDParams&>(*this) = Source;
  static_cast<TIOHDPParams&>(*this) = Source;
  static_cast<TIOWEBPParams&>(*this) = Source;
  static_cast<TIOHEIFParams&>(*this) = Source;
  static_cast<TIOJXLParams&>(*this) = Source;
  static_cast<TIOTGAParams&>(*this) = Source;
  static_cast<TIOAVIParams&>(*this) = Source;
  static_cast<TIOMEDIAFILEParams&>(*this) = Source;
  static_cast<TIOPXMParams&>(*this) = Source;
  static_cast<TIOPSParams&>(*this) = Source;
  static_cast<TIOPDFParams&>(*this) = Source;
  static_cast<TIOEXIFParams&>(*this) = Source;
  static_cast<TIORAWParams&>(*this) = Source;
  static_cast<TIOBMPRAWParams&>(*this) = Source;
  static_cast<TIOXMPParams&>(*this) = Source;
  static_cast<TIOVXNParams&>(*this) = Source;
  static_cast<TIOSVGParams&>(*this) = Source;
  static_cast<TIOWICParams&>(*this) = Source;
  // Index and count are copied as well, so the copy refers to the same image of a multi-image
  // file.
  fImageIndex = Source.fImageIndex;
  fImageCount = Source.fImageCount;
  CopyOwned(Source);
}

// Copies only the sample layout and the compression and quality settings of each format; size,
// resolution and metadata stay untouched.
void TIOParams::AssignCompressionInfo(const TIOParams& Source) {
  if (&Source == this) return;
  SetBitsPerSample(Source.BitsPerSample());
  SetSamplesPerPixel(Source.SamplesPerPixel());
  SetTIFF_Compression(Source.TIFF_Compression());
  SetTIFF_PhotometInterpret(Source.TIFF_PhotometInterpret());
  SetTIFF_JPEGQuality(Source.TIFF_JPEGQuality());
  SetTIFF_JPEGColorSpace(Source.TIFF_JPEGColorSpace());
  SetTIFF_ZIPCompression(Source.TIFF_ZIPCompression());
  SetJPEG_ColorSpace(Source.JPEG_ColorSpace());
  SetJPEG_Quality(Source.JPEG_Quality());
  SetJPEG_DCTMethod(Source.JPEG_DCTMethod());
  SetJPEG_CromaSubsampling(Source.JPEG_CromaSubsampling());
  SetJPEG_Progressive(Source.JPEG_Progressive());
  SetJPEG_OptimalHuffman(Source.JPEG_OptimalHuffman());
  SetJPEG_Smooth(Source.JPEG_Smooth());
  SetJPEG_RestartInterval(Source.JPEG_RestartInterval());
  SetJ2000_ColorSpace(Source.J2000_ColorSpace());
  SetJ2000_Rate(Source.J2000_Rate());
  SetJ2000_ScalableBy(Source.J2000_ScalableBy());
  SetJ2000_SubSamplingH(Source.J2000_SubSamplingH());
  SetJ2000_SubSamplingV(Source.J2000_SubSamplingV());
  SetJ2000_Quality(Source.J2000_Quality());
  SetPCX_Compression(Source.PCX_Compression());
  SetBMP_Compression(Source.BMP_Compression());
  SetPNG_Filter(Source.PNG_Filter());
  SetPNG_Compression(Source.PNG_Compression());
  SetPNG_Interlaced(Source.PNG_Interlaced());
  SetDICOM_Compression(Source.DICOM_Compression());
  SetDICOM_JPEGQuality(Source.DICOM_JPEGQuality());
  SetDICOM_J2000Rate(Source.DICOM_J2000Rate());
  SetHDP_ImageQuality(Source.HDP_ImageQuality());
  SetTGA_Compressed(Source.TGA_Compressed());
  SetPS_Compression(Source.PS_Compression());
  SetPDF_Compression(Source.PDF_Compression());
  SetVXN_Compression(Source.VXN_Compression());
  SetSVG_ImageCompression(Source.SVG_ImageCompression());
}

// ---- descriptions -----------------------------------------------------------------------------

std::string TIOParams::FileTypeStr() const {
  // An id with no registry entry gives an empty string. A format called "X" with extension "Y" and
  // no detail gives "X (Y)"; with detail "Z" it gives "X (Y Z)".
  std::string name, ext;
  if (!LookupFormatNames(FileType(), name, ext)) return {};
  // The format's own detail: the compression, the colour space, the camera...
  const TVXFormatDescriptor* d = VXFormatDescriptorOf(FileType());
  const std::string detail = d && d->Describe ? d->Describe(*this) : std::string();
  // A format without extensions (the raw bitmap) shows no empty brackets.
  std::string inside = ext;
  if (!detail.empty()) inside += (inside.empty() ? "" : " ") + detail;
  return inside.empty() ? name : name + " (" + inside + ")";
}

std::string TIOParams::ImageInfoStr() const {
  // Bits are computed in 64 bits as BitsPerSample times SamplesPerPixel. A record of 1000 by 800
  // at 8 bits and 3 samples reads "1000 x 800 pixels, 24 bit, 96 x 96 dpi" at 96 dpi. The image
  // position is shown, counted from 1, only when the count is above 1.
  std::string s = std::to_string(Width()) + " x " + std::to_string(Height()) + " pixels, " +
                  std::to_string(int64_t(BitsPerSample()) * SamplesPerPixel()) + " bit, " +
                  std::to_string(DpiX()) + " x " + std::to_string(DpiY()) + " dpi";
  if (fImageCount > 1)
    s += ", image " + std::to_string(int64_t(fImageIndex) + 1) + " of " + std::to_string(fImageCount);
  return s;
}

// ---- IPTC text access -------------------------------------------------------------------------

std::string TIOParams::ReadIPTCField(int iRecNo, int iFieldIndex) const {
  // For record 2, dataset 25, every matching item is joined with ", ". Any other field returns its
  // first match, and an empty string when there is none.
  const bool keywords = iRecNo == 2 && iFieldIndex == 25;
  std::string r;
  bool first = true;
  for (int i = 0; i < IPTC_Info().Count(); ++i) {
    if (IPTC_Info().GetRecordNumber(i) != iRecNo || IPTC_Info().GetDataSet(i) != iFieldIndex) continue;
    const std::string text = CleanIPTCText(IPTC_Info().GetStrings(i));
    if (!keywords) return text;
    if (!first) r += ", ";
    r += text;
    first = false;
  }
  return r;
}

// Collects every matching item in list order, cleaned the same way.
void TIOParams::ReadIPTCField(int iRecNo, int iFieldIndex, TVXStringList& Dest) const {
  Dest.clear();
  for (int i = 0; i < IPTC_Info().Count(); ++i)
    if (IPTC_Info().GetRecordNumber(i) == iRecNo && IPTC_Info().GetDataSet(i) == iFieldIndex)
      Dest.push_back(CleanIPTCText(IPTC_Info().GetStrings(i)));
}

void TIOParams::WriteIPTCField(int iRecNo, int iFieldIndex, const std::string& Value) {
  // The keyword string is split at commas and trimmed, and the list overload skips empty parts:
  // "a, b,,c" is stored as a, b and c.
  if (iRecNo == 2 && iFieldIndex == 25) {
    TVXStringList parts;
    for (const std::string& p : Split(Value, ',')) parts.emplace_back(Trim(p));
    WriteIPTCField(iRecNo, iFieldIndex, parts);
    return;
  }
  // Only the first matching item is touched: it is deleted for an empty Value and rewritten only
  // when its text differs. A missing field is added only for a non-empty Value.
  const int idx = IPTC_Info().IndexOf(iRecNo, iFieldIndex);
  if (idx >= 0) {
    if (Value.empty())
      IPTC_Info().DeleteItem(idx);
    else if (IPTC_Info().GetStrings(idx) != Value)
      IPTC_Info().SetStrings(idx, Value);
  } else if (!Value.empty()) {
    IPTC_Info().AddStringItem(iRecNo, iFieldIndex, Value);
  }
}

void TIOParams::WriteIPTCField(int iRecNo, int iFieldIndex, const TVXStringList& ssValues) {
  // Replaces every item of the field, skipping empty values.
  ClearIPTCField(iRecNo, iFieldIndex);
  for (const std::string& v : ssValues)
    if (!v.empty()) IPTC_Info().AddStringItem(iRecNo, iFieldIndex, v);
}

void TIOParams::ClearIPTCField(int iRecNo, int iFieldIndex) {
  // Walks backwards, so deleting an item never shifts an index still to be visited.
  for (int i = IPTC_Info().Count() - 1; i >= 0; --i)
    if (IPTC_Info().GetRecordNumber(i) == iRecNo && IPTC_Info().GetDataSet(i) == iFieldIndex)
      IPTC_Info().DeleteItem(i);
}

}  // namespace vx
