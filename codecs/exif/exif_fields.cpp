// The EXIF_ fields of the parameters record from the main, Exif, GPS and Interoperability
// directories.
#include "codecs/exif/exif_fields.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>

#include "settings/global_settings.h"

namespace vx {

namespace {

constexpr int kExifIFDTag = 34665, kGpsIFDTag = 34853, kInteropIFDTag = 40965;
constexpr int kUserCommentTag = 37510, kMakerNoteTag = 37500;

using P_ = TIOEXIFParams;
using TTextSetter = void (P_::*)(std::string);
using TDoubleSetter = void (P_::*)(double);
using TIntSetter = void (P_::*)(int32_t);

int32_t ClampInt(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Whether item Index of the tag is stored (an item past the count reads as the field's default).
bool HasItem(const TVXTIFFIFDReader& d, int Tag, uint64_t Index) {
  const int i = d.FindTAG(Tag);
  return i >= 0 && Index < d.GetDataNum(i);
}

int32_t Integer(TVXTIFFIFDReader& d, int Tag, int32_t Default, uint64_t Index = 0) {
  return HasItem(d, Tag, Index) ? ClampInt(d.ReadInteger(Tag, Default, Index)) : Default;
}

double Rational(TVXTIFFIFDReader& d, int Tag, double Default, uint64_t Index = 0) {
  return HasItem(d, Tag, Index) ? d.ReadRational(Tag, Index, Default) : Default;
}

double URational(TVXTIFFIFDReader& d, int Tag, double Default, uint64_t Index = 0) {
  return HasItem(d, Tag, Index) ? d.ReadURational(Tag, Index, Default) : Default;
}

template <size_t N>
void Items(TVXTIFFIFDReader& d, int Tag, std::array<double, N>& Out, double Default) {
  for (size_t k = 0; k < N; ++k) Out[k] = Rational(d, Tag, Default, k);
}

// Sets up Sub, empty, to read directories of Main's stream exactly as Main does.
void SetUpLike(const TVXTIFFIFDReader& Main, TVXTIFFIFDReader& Sub) {
  Sub.SetStream(Main.Stream());
  Sub.SetLittleEndian(Main.LittleEndian());
  Sub.SetStreamBase(Main.StreamBase());
  Sub.SetIsBigTIFF(Main.IsBigTIFF());
  Sub.Clear();
}

// Loads into Sub the directory at the offset stored in Main's tag; false when the tag is absent
// or 0 or no directory is there.
bool LoadSubIFD(TVXTIFFIFDReader& Main, int Tag, TVXTIFFIFDReader& Sub) {
  SetUpLike(Main, Sub);
  const int i = Main.FindTAG(Tag);
  if (i < 0) return false;
  const uint64_t at = Main.GetItem(i, 0);
  if (at == 0) return false;
  int count = 0;
  return Sub.ReadIFD(0, count, at);
}

void ReadMainFields(TVXTIFFIFDReader& d, TIOParams& P) {
  static const std::pair<int, TTextSetter> kTexts[] = {
      {270, &P_::SetEXIF_ImageDescription}, {271, &P_::SetEXIF_Make},   {272, &P_::SetEXIF_Model},
      {306, &P_::SetEXIF_DateTime},         {305, &P_::SetEXIF_Software}, {315, &P_::SetEXIF_Artist},
      {33432, &P_::SetEXIF_Copyright}};
  for (const auto& [tag, set] : kTexts) (P.*set)(d.ReadString(tag));
  static const std::pair<int, TTextSetter> kWideTexts[] = {
      {40091, &P_::SetEXIF_XPTitle},    {40092, &P_::SetEXIF_XPComment}, {40093, &P_::SetEXIF_XPAuthor},
      {40094, &P_::SetEXIF_XPKeywords}, {40095, &P_::SetEXIF_XPSubject}};
  for (const auto& [tag, set] : kWideTexts) (P.*set)(d.ReadWideString(tag));
  P.SetEXIF_Orientation(Integer(d, 274, 1));
  P.SetEXIF_XPRating(Integer(d, 18246, -1));
  P.SetEXIF_YCbCrPositioning(Integer(d, 531, -1));
  Items(d, 318, P.EXIF_WhitePoint(), -1);
  Items(d, 319, P.EXIF_PrimaryChromaticities(), -1);
  Items(d, 529, P.EXIF_YCbCrCoefficients(), -1);
  Items(d, 532, P.EXIF_ReferenceBlackWhite(), -1);
}

void ReadMakerNote(TVXTIFFIFDReader& d, TIOParams& P) {
  TVXEXIFMakerNote& note = P.EXIF_MakerNote();
  note.Clear();
  if (VXGlobalSettings().EXIFMakerNotesHandling() == vxmhDiscard) return;
  const int i = d.FindTAG(kMakerNoteTag);
  if (i < 0 || d.GetDataNum(i) == 0) return;
  // Data that does not lie wholly inside the stream reads as absent.
  std::vector<uint8_t> data = d.ReadRawData(kMakerNoteTag);
  if (data.empty()) return;
  if (data.size() > d.GetDataNum(i)) data.resize(static_cast<size_t>(d.GetDataNum(i)));
  note.Data = std::move(data);
  note.LittleEndian = d.LittleEndian();
  // Where the bytes lie in the stream: after the base at the entry's offset (a note of up to
  // four bytes sits in the entry itself and has no offset of its own).
  note.DataPosition = d.DataInside(i) ? 0 : d.StreamBase() + static_cast<int64_t>(d.GetDataPos(i));
}

void ReadExifFields(TVXTIFFIFDReader& d, TIOParams& P) {
  static const std::tuple<int, TDoubleSetter, double> kRationals[] = {
      {33434, &P_::SetEXIF_ExposureTime, -1},         {33437, &P_::SetEXIF_FNumber, -1},
      {37122, &P_::SetEXIF_CompressedBitsPerPixel, 0}, {37377, &P_::SetEXIF_ShutterSpeedValue, -1},
      {37378, &P_::SetEXIF_ApertureValue, -1},        {37379, &P_::SetEXIF_BrightnessValue, -1000},
      {37380, &P_::SetEXIF_ExposureBiasValue, -1000}, {37381, &P_::SetEXIF_MaxApertureValue, -1000},
      {37382, &P_::SetEXIF_SubjectDistance, -1},      {37386, &P_::SetEXIF_FocalLength, -1},
      {41486, &P_::SetEXIF_FocalPlaneXResolution, -1}, {41487, &P_::SetEXIF_FocalPlaneYResolution, -1},
      {41493, &P_::SetEXIF_ExposureIndex, -1},        {41988, &P_::SetEXIF_DigitalZoomRatio, -1},
      {42240, &P_::SetEXIF_Gamma, -1}};
  for (const auto& [tag, set, def] : kRationals) (P.*set)(Rational(d, tag, def));
  static const std::tuple<int, TIntSetter, int32_t> kIntegers[] = {
      {34850, &P_::SetEXIF_ExposureProgram, -1},       {37383, &P_::SetEXIF_MeteringMode, -1},
      {37384, &P_::SetEXIF_LightSource, -1},           {37385, &P_::SetEXIF_Flash, -1},
      {40961, &P_::SetEXIF_ColorSpace, -1},            {40962, &P_::SetEXIF_ExifImageWidth, 0},
      {40963, &P_::SetEXIF_ExifImageHeight, 0},        {41488, &P_::SetEXIF_FocalPlaneResolutionUnit, -1},
      {41495, &P_::SetEXIF_SensingMethod, -1},         {41728, &P_::SetEXIF_FileSource, -1},
      {41729, &P_::SetEXIF_SceneType, -1},             {41986, &P_::SetEXIF_ExposureMode, -1},
      {41987, &P_::SetEXIF_WhiteBalance, -1},          {41989, &P_::SetEXIF_FocalLengthIn35mmFilm, -1},
      {41990, &P_::SetEXIF_SceneCaptureType, -1},      {41991, &P_::SetEXIF_GainControl, -1},
      {41992, &P_::SetEXIF_Contrast, -1},              {41993, &P_::SetEXIF_Saturation, -1},
      {41994, &P_::SetEXIF_Sharpness, -1},             {41996, &P_::SetEXIF_SubjectDistanceRange, -1}};
  for (const auto& [tag, set, def] : kIntegers) (P.*set)(Integer(d, tag, def));
  for (uint64_t k = 0; k < 2; ++k) P.EXIF_ISOSpeedRatings()[k] = Integer(d, 34855, 0, k);
  for (uint64_t k = 0; k < 4; ++k) P.EXIF_SubjectArea()[k] = Integer(d, 37396, -1, k);
  P.SetEXIF_SubjectLocationX(Integer(d, 41492, -1, 0));
  P.SetEXIF_SubjectLocationY(Integer(d, 41492, -1, 1));
  static const std::pair<int, TTextSetter> kTexts[] = {
      {36864, &P_::SetEXIF_ExifVersion},         {36867, &P_::SetEXIF_DateTimeOriginal},
      {36868, &P_::SetEXIF_DateTimeDigitized},   {37520, &P_::SetEXIF_SubsecTime},
      {37521, &P_::SetEXIF_SubsecTimeOriginal},  {37522, &P_::SetEXIF_SubsecTimeDigitized},
      {40960, &P_::SetEXIF_FlashPixVersion},     {40964, &P_::SetEXIF_RelatedSoundFile},
      {42016, &P_::SetEXIF_ImageUniqueID},       {42032, &P_::SetEXIF_CameraOwnerName},
      {42033, &P_::SetEXIF_BodySerialNumber},    {42035, &P_::SetEXIF_LensMake},
      {42036, &P_::SetEXIF_LensModel},           {42037, &P_::SetEXIF_LensSerialNumber}};
  for (const auto& [tag, set] : kTexts) (P.*set)(d.ReadString(tag));

  std::string code, text;
  if (d.FindTAG(kUserCommentTag) >= 0) {
    std::vector<uint8_t> value = d.ReadRawData(kUserCommentTag);
    const int i = d.FindTAG(kUserCommentTag);
    if (value.size() > d.GetDataNum(i)) value.resize(static_cast<size_t>(d.GetDataNum(i)));
    VXExifUserComment(value, d.LittleEndian(), code, text);
  }
  P.SetEXIF_UserCommentCode(code);
  P.SetEXIF_UserComment(text);
  ReadMakerNote(d, P);
}

// Degrees, minutes and seconds of a GPS coordinate tag.
void Coordinate(TVXTIFFIFDReader& d, int Tag, TDoubleSetter Degrees, TDoubleSetter Minutes, TDoubleSetter Seconds,
                TIOParams& P) {
  (P.*Degrees)(Rational(d, Tag, 0, 0));
  (P.*Minutes)(URational(d, Tag, 0, 1));
  (P.*Seconds)(URational(d, Tag, 0, 2));
}

void ReadGpsFields(TVXTIFFIFDReader& d, TIOParams& P) {
  std::vector<uint8_t> version = d.ReadRawData(0);
  if (version.empty()) version = {2, 2, 0, 0};
  std::string v;
  for (size_t k = 0; k < version.size(); ++k) v += (k ? "." : "") + std::to_string(version[k]);
  P.SetEXIF_GPSVersionID(v);
  static const std::pair<int, TTextSetter> kTexts[] = {
      {1, &P_::SetEXIF_GPSLatitudeRef},       {3, &P_::SetEXIF_GPSLongitudeRef},
      {8, &P_::SetEXIF_GPSSatellites},        {9, &P_::SetEXIF_GPSStatus},
      {10, &P_::SetEXIF_GPSMeasureMode},      {12, &P_::SetEXIF_GPSSpeedRef},
      {14, &P_::SetEXIF_GPSTrackRef},         {16, &P_::SetEXIF_GPSImgDirectionRef},
      {18, &P_::SetEXIF_GPSMapDatum},         {19, &P_::SetEXIF_GPSDestLatitudeRef},
      {21, &P_::SetEXIF_GPSDestLongitudeRef}, {23, &P_::SetEXIF_GPSDestBearingRef},
      {25, &P_::SetEXIF_GPSDestDistanceRef},  {29, &P_::SetEXIF_GPSDateStamp}};
  for (const auto& [tag, set] : kTexts) (P.*set)(d.ReadString(tag));
  Coordinate(d, 2, &P_::SetEXIF_GPSLatitudeDegrees, &P_::SetEXIF_GPSLatitudeMinutes, &P_::SetEXIF_GPSLatitudeSeconds, P);
  Coordinate(d, 4, &P_::SetEXIF_GPSLongitudeDegrees, &P_::SetEXIF_GPSLongitudeMinutes, &P_::SetEXIF_GPSLongitudeSeconds, P);
  Coordinate(d, 20, &P_::SetEXIF_GPSDestLatitudeDegrees, &P_::SetEXIF_GPSDestLatitudeMinutes,
             &P_::SetEXIF_GPSDestLatitudeSeconds, P);
  Coordinate(d, 22, &P_::SetEXIF_GPSDestLongitudeDegrees, &P_::SetEXIF_GPSDestLongitudeMinutes,
             &P_::SetEXIF_GPSDestLongitudeSeconds, P);
  P.SetEXIF_GPSAltitudeRef(std::to_string(Integer(d, 5, 0)));
  static const std::pair<int, TDoubleSetter> kRationals[] = {
      {6, &P_::SetEXIF_GPSAltitude}, {11, &P_::SetEXIF_GPSDOP},          {13, &P_::SetEXIF_GPSSpeed},
      {15, &P_::SetEXIF_GPSTrack},   {17, &P_::SetEXIF_GPSImgDirection}, {24, &P_::SetEXIF_GPSDestBearing},
      {26, &P_::SetEXIF_GPSDestDistance}};
  for (const auto& [tag, set] : kRationals) (P.*set)(Rational(d, tag, 0));
  P.SetEXIF_GPSTimeStampHour(Rational(d, 7, 0, 0));
  P.SetEXIF_GPSTimeStampMinute(Rational(d, 7, 0, 1));
  P.SetEXIF_GPSTimeStampSecond(Rational(d, 7, 0, 2));
  P.AdjustGPSCoordinates();
}

}  // namespace

void VXExifLocateIFDs(TVXTIFFIFDReader& Main, bool IsExifBlock, TVXTIFFIFDReader& Exif, TVXTIFFIFDReader& Gps,
                      TVXTIFFIFDReader& Interop, TIOParams& P) {
  const bool exifLoaded = LoadSubIFD(Main, kExifIFDTag, Exif);
  if (exifLoaded) P.SetEXIF_HasEXIFData(true);
  if (!exifLoaded && IsExifBlock) Exif.Assign(Main);
  LoadSubIFD(Main, kGpsIFDTag, Gps);
  // From the Exif directory, or from directory 0 standing in for it.
  LoadSubIFD(Exif, kInteropIFDTag, Interop);
}

void VXExifReadFields(TVXTIFFIFDReader& Main, TVXTIFFIFDReader& Exif, TVXTIFFIFDReader& Gps, TVXTIFFIFDReader& Interop,
                      TIOParams& P) {
  ReadMainFields(Main, P);
  ReadExifFields(Exif, P);
  if (Gps.NumTags() > 0) ReadGpsFields(Gps, P);
  P.SetEXIF_InteropIndex(Interop.ReadString(1));
  P.SetEXIF_InteropVersion(Interop.ReadString(2));
}

void VXExifUserComment(const std::vector<uint8_t>& Value, bool LittleEndian, std::string& Code, std::string& Text) {
  static const char kUnicode[8] = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0};
  static const char kAscii[8] = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
  static const char kJis[8] = {'J', 'I', 'S', 0, 0, 0, 0, 0};
  static const char kUndefined[8] = {};
  Text.clear();
  if (Value.size() <= 8) {
    Code.assign(kUnicode, 8);
    return;
  }
  Code.assign(reinterpret_cast<const char*>(Value.data()), 8);
  const uint8_t* rest = Value.data() + 8;
  const size_t n = Value.size() - 8;
  auto is = [&](const char* c) { return std::memcmp(Value.data(), c, 8) == 0; };
  if (is(kUnicode)) {
    std::vector<uint8_t> units(rest, rest + n);
    // A byte order mark says how the text was written; otherwise the block's byte order does.
    bool little = LittleEndian;
    size_t skip = 0;
    if (n >= 2 && ((rest[0] == 0xFF && rest[1] == 0xFE) || (rest[0] == 0xFE && rest[1] == 0xFF))) {
      little = rest[0] == 0xFF;
      skip = 1;
    }
    // An odd last byte is a unit of its own, its low byte.
    if (units.size() & 1) units.insert(little ? units.end() : units.end() - 1, 0);
    Text = VXUTF16ToUTF8(units.data() + 2 * skip, units.size() / 2 - skip, little);
  } else if (is(kAscii) || is(kJis) || is(kUndefined)) {
    Text.assign(reinterpret_cast<const char*>(rest), n);
  } else {
    Code.assign(kUndefined, 8);
    Text.assign(reinterpret_cast<const char*>(Value.data()), Value.size());
  }
}

}  // namespace vx
