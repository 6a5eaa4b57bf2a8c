#pragma once
// TIOParams: the parameters of the image file most recently read (or about to be written): its
// name and format id, geometry and sample layout, resolution, the index and count of images in a
// multi-image file, one group of fields per format (TIFF_, GIF_, JPEG_, ... see
// io_params_groups.h) and the meta information found in the file (Exif, IPTC, XMP, ICC profiles,
// annotations, JPEG markers, text comments). Readers fill it; writers read it.
//
// Every field is a property: a getter `Name()` and a setter `SetName(v)` (`Params.Width()`,
// `Params.SetTIFF_Compression(ioTIFF_LZW)`); io_params_groups.h says which getters return a value,
// a const reference or, for holders filled in place, a reference. Fields with setter rules
// (DpiX and DpiY, ImageIndex, ImageCount, ImageDelayTime, ColorMapCount) have the same shape;
// their setters do more than store the value.
//
// The implementation is split by topic: io_params.cpp (life cycle, setter rules, reset, assign,
// descriptions), io_params_props.cpp (property access by name), io_params_stream.cpp (the
// record's own stream form), io_params_meta.cpp and io_params_iptc.cpp (the holders).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/object.h"
#include "io/io_params_groups.h"

namespace vx {

class TVXBitmap;
class TVXStream;

// Implemented by the components that own a parameters record (the IO component): the bitmap
// whose size a record attached to them starts with (null when there is none).
class IVXParamsOwner {
public:
  virtual ~IVXParamsOwner() = default;
  virtual TVXBitmap* ParamsOwnerBitmap() = 0;
};

class TIOParams : public TVXObject,
                  public TIOCommonParams,
                  public TIOTIFFParams,
                  public TIODCXParams,
                  public TIOGIFParams,
                  public TIOJPEGParams,
                  public TIOJ2000Params,
                  public TIOPCXParams,
                  public TIOBMPParams,
                  public TIOICOParams,
                  public TIOCURParams,
                  public TIOPNGParams,
                  public TIODICOMParams,
                  public TIOPSDParams,
                  public TIOHDPParams,
                  public TIOWEBPParams,
                  public TIOHEIFParams,
                  public TIOJXLParams,
                  public TIOTGAParams,
                  public TIOAVIParams,
                  public TIOMEDIAFILEParams,
                  public TIOPXMParams,
                  public TIOPSParams,
                  public TIOPDFParams,
                  public TIOEXIFParams,
                  public TIORAWParams,
                  public TIOBMPRAWParams,
                  public TIOXMPParams,
                  public TIOVXNParams,
                  public TIOSVGParams,
                  public TIOWICParams {
public:
  // Attaches the record to its owner: a bitmap, or a component implementing IVXParamsOwner (the
  // IO component). Any other object, or null, leaves it unattached. Then SetDefaultParams.
  explicit TIOParams(TVXObject* AttachTo = nullptr);
  ~TIOParams() override;

  // The owner given at creation when it was a bitmap or an IVXParamsOwner, else null.
  TVXObject* AttachedTo() const { return fAttachedTo; }

  // ---- fields with setter rules ----
  // Resolution in dots per inch; setting also sets EXIF_XResolution / EXIF_YResolution.
  int32_t DpiX() const { return fDpiX; }
  int32_t DpiY() const { return fDpiY; }
  void SetDpiX(int32_t Value) {
    fDpiX = Value;
    SetEXIF_XResolution(Value);
  }
  void SetDpiY(int32_t Value) {
    fDpiY = Value;
    SetEXIF_YResolution(Value);
  }
  void SetDpi(int32_t Value) {  // both resolutions
    SetDpiX(Value);
    SetDpiY(Value);
  }

  // Setting also sets TIFF_, DCX_, GIF_, ICO_ and CUR_ImageIndex.
  int32_t ImageIndex() const { return fImageIndex; }
  void SetImageIndex(int32_t Value);
  // Setting also sets TIFF_ImageCount, AVI_FrameCount, GIF_ImageCount and MEDIAFILE_FrameCount.
  int32_t ImageCount() const { return fImageCount; }
  void SetImageCount(int32_t Value);
  // Display time of the current image in milliseconds, kept in the field of the file's format:
  // GIF_DelayTime (hundredths) for GIF, PNG_DelayTime for animated PNG, WEBP_DelayTime for WebP,
  // AVI_FrameDelayTime for AVI, MEDIAFILE_FrameDelayTime for WMV and MPEG, DICOM_FrameTime for
  // DICOM; 0 (and writes ignored) for every other format.
  int32_t ImageDelayTime() const;
  void SetImageDelayTime(int32_t Value);
  // What a writer of animations of format Target takes, so an animation loaded in one format and
  // saved in another keeps its timing: Target's own field when it is set (non-zero), else the one
  // of the format the record was loaded from (FileType). Delays in milliseconds; loop counts are
  // the times the animation plays again after the first, 0 for ever, -1 once (GIF_LoopCount's
  // "the file says nothing").
  int32_t DelayTimeFor(int32_t Target) const;
  int32_t LoopCountFor(int32_t Target) const;

  // Entries of ColorMap; setting resizes it (new entries black), to at most kMaxColorMapCount
  // entries (the largest palette a file format holds: 16-bit indexes).
  static constexpr int32_t kMaxColorMapCount = 65536;
  int32_t ColorMapCount() const { return static_cast<int32_t>(ColorMap().size()); }
  void SetColorMapCount(int32_t Value);

  // ---- owned objects created on first read ----
  TVXICC* InputICCProfile();
  TVXICC* OutputICCProfile();   // created holding the sRGB profile
  TVXICC* DefaultICCProfile();
  TVXImagingAnnot* ImagingAnnot();
  TVXBitmap* EXIF_Bitmap();     // the Exif thumbnail (empty bitmap when there is none)
  // Whether an input profile with profile data exists (does not create one).
  bool HasInputICCProfile() const;
  bool HasImagingAnnot() const;  // created and non-empty
  bool HasEXIF_Bitmap() const { return fEXIF_Bitmap != nullptr; }

  // ---- descriptions ----
  // "<format name> (<EXT> <detail>)" or "<format name> (<EXT>)"; empty when FileType has no
  // registry entry.
  std::string FileTypeStr() const;
  // "<Width> x <Height> pixels, <bits> bit, <DpiX> x <DpiY> dpi", followed by
  // ", image <ImageIndex + 1> of <ImageCount>" for files with more than one image.
  std::string ImageInfoStr() const;

  // ---- resets and copies ----
  // Gives every field its default; clears the dictionary, colour map, comments, markers, IPTC,
  // Exif, annotations, DICOM tags and frees the three ICC profiles.
  void SetDefaultParams();
  // Clears the meta information of the chosen groups (an empty set means all eight). Geometry,
  // file name and type and every format switch are left alone.
  void ResetInfo(TVXMetaInfoItems ResetItems = {});
  // The meta-information groups that hold something.
  TVXMetaInfoItems ContainsInfo() const;
  // The Exif and GPS fields back to their defaults, thumbnail and maker note freed; the Exif
  // resolution follows DpiX and DpiY again.
  void ResetEXIF();
  void FreeColorMap() { ColorMap().clear(); }
  // BitsPerSample and SamplesPerPixel of a pixel format; vx8g also sets JPEG_ColorSpace to
  // ioJPEG_GRAYLEV. vxnull changes nothing.
  void UpdateBPSAndSPP(TVXPixelFormat PixelFormat);
  // Brings the GPS coordinates into whole degrees, whole minutes and seconds below 60 (the
  // fractions of degrees and minutes move down; the sign of the degrees is kept).
  void AdjustGPSCoordinates();
  // Copies every field and every owned object (as a copy, never shared). The attachment stays.
  void Assign(const TIOParams& Source);
  // Copies only what decides how pixels are encoded: BitsPerSample, SamplesPerPixel and, for
  // every format, its compression, quality and colour-space fields.
  void AssignCompressionInfo(const TIOParams& Source);

  // ---- property access by name ----
  // Prop is compared without regard to case with the property names ("FILENAME", "DPIX",
  // "TIFF_COMPRESSION", ...). Enumerations read as their numeric value; their "...STR" key reads
  // the short name ("TIFF_COMPRESSIONSTR" -> "LZW"). Booleans read "True"/"False", colours
  // "#RRGGBB", text lists one item per line, fixed arrays comma-separated. An unknown key reads
  // empty.
  std::string GetProperty(const std::string& Prop) const;
  // Writes the property from text in the form GetProperty gives (enumerations also accept their
  // name, with or without its prefix; booleans also "1"/"0", "Yes"/"No"). False, with nothing
  // changed, for an unknown or read-only key or a value that does not parse.
  bool SetProperty(const std::string& Prop, const std::string& Value);
  // Every key GetProperty knows, in declaration order.
  static std::vector<std::string> PropertyNames();

  // ---- IPTC text access over IPTC_Info ----
  // The cleaned text (trailing NULs removed, CR as blank) of the first item with these numbers;
  // keywords (2:25) are all joined with ", ". Empty when none matches.
  std::string ReadIPTCField(int iRecNo, int iFieldIndex) const;
  void ReadIPTCField(int iRecNo, int iFieldIndex, TVXStringList& Dest) const;
  void WriteIPTCField(int iRecNo, int iFieldIndex, const std::string& Value);
  void WriteIPTCField(int iRecNo, int iFieldIndex, const TVXStringList& ssValues);
  void ClearIPTCField(int iRecNo, int iFieldIndex);
  std::string IPTC_Photoshop(int DataSet) const { return ReadIPTCField(2, DataSet); }
  void SetIPTC_Photoshop(int DataSet, const std::string& Value) { WriteIPTCField(2, DataSet, Value); }

  // ---- the record's own stream form ----
  void SaveToStream(TVXStream& Stream) const;
  // Raises EVXException ("Invalid TIOParams stream. ...") for anything not written by SaveToStream.
  void LoadFromStream(TVXStream& Stream);
  void SaveToFile(const std::string& FileName) const;
  void LoadFromFile(const std::string& FileName);

private:
  int32_t DelayTimeOf(int32_t Type) const;  // the display time the fields of format Type keep
  enum TAttachKind : uint8_t { akNone, akIO, akBitmap };
  TVXBitmap* OwnerBitmap() const;
  void CopyOwned(const TIOParams& Source);

  TVXObject* fAttachedTo = nullptr;
  TAttachKind fAttachKind = akNone;
  int32_t fDpiX = 0, fDpiY = 0;
  int32_t fImageIndex = 0;
  int32_t fImageCount = 0;
  std::unique_ptr<TVXICC> fInputICC, fOutputICC, fDefaultICC;
  std::unique_ptr<TVXImagingAnnot> fImagingAnnot;
  std::unique_ptr<TVXBitmap> fEXIF_Bitmap;
};

}  // namespace vx
