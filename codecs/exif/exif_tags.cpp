// The table of the Exif and GPS tags the EXIF_ fields hold (see exif_tags.h).
#include "codecs/exif/exif_tags.h"

#include <type_traits>
#include <utility>

namespace vx {

namespace {

using P_ = TIOEXIFParams;
using D = TVXExifDir;
using K = TVXExifKind;
using TGetText = const std::string& (*)(const P_&);
using TSetText = void (*)(P_&, std::string);
using TGetNumber = double (*)(const P_&);
using TSetNumber = void (*)(P_&, double);

// Builds a table row for a text field. Only the text accessors are set; the number ones stay null,
// and Item 0, Count 1 and Default 0 are fixed. The field reader chooses the accessor by Kind:
// Text, WideText and IntegerText call SetText, so a row built here must carry one of those kinds.
// An IntegerText row such as GPS tag 5 reads item 0 as an integer with this fixed default, so an
// absent tag sets the text "0".
constexpr TVXExifTag Text(D Dir, uint16_t Tag, K Kind, uint16_t Type, TGetText Get, TSetText Set) {
  // The values go in by position in TVXExifTag's member order, the same order that Number uses
  // below. A member added to the type needs its place in both helpers.
  return TVXExifTag{Dir, Tag, Kind, Type, 0, 1, false, false, 0, Get, Set, nullptr, nullptr};
}

// Builds a table row for a number field (Kind Integer or Real): the number accessors are set and
// the text ones stay null. Item is the element of the tag's array that this row reads, and Count
// is the number of elements the tag holds. A tag of several values therefore takes one row per
// element, as tag 319 takes six rows with Items 0 to 5 and Count 6. The reader gives Default when
// the tag has no element at Item. For example, tag 34855 holding one value leaves its Item 1 row
// at 0.
constexpr TVXExifTag Number(D Dir, uint16_t Tag, K Kind, uint16_t Type, double Default, TGetNumber Get, TSetNumber Set,
                            uint8_t Item, uint8_t Count, bool Trim, bool Unsigned) {
  // For an Integer row, Default is cast to int32_t before the reader uses it; a Real row passes it
  // as a double. Unsigned makes a Real row use the reader's unsigned rational read instead of the
  // signed one. In the table, only the GPS minutes and seconds rows set it.
  return TVXExifTag{Dir, Tag, Kind, Type, Item, Count, Trim, Unsigned, Default, nullptr, nullptr, Get, Set};
}

// The accessors of a text field, a number field and item K of an array field.
#define VX_T(Name)                                                        \
  [](const P_& p) -> const std::string& { return p.Name(); },             \
  [](P_& p, std::string v) { p.Set##Name(std::move(v)); }
// VX_N gives the accessors of a number field. The getter widens the field to double. The setter
// casts the double back to the type the getter returns, so an integer field takes the value
// truncated toward zero: 2.9 gives 2. The lambdas capture nothing, which lets them convert to the
// plain function pointers TGetNumber and TSetNumber that the helpers take; adding a capture would
// break that conversion. VX_T does the same for text and moves the new string into the setter. Two
// rows may use VX_N on different fields of one tag, as tag 41492 does with Items 0 and 1.
#define VX_N(Name)                                                        \
  [](const P_& p) { return double(p.Name()); },                           \
  [](P_& p, double v) { p.Set##Name(static_cast<decltype(p.Name())>(v)); }
// VX_A gives the accessors of element K of an array field that Name() returns by reference. The
// getter reads the element on a const record. The setter writes through the reference, casting to
// the element type after removing the reference that decltype of a subscript carries. K is the
// macro's index argument, substituted as text, and has nothing to do with the alias K for
// TVXExifKind used in the rows. In the table the index always equals the row's Item, so element 2
// of EXIF_PrimaryChromaticities holds item 2 of tag 319.
#define VX_A(Name, K)                                                     \
  [](const P_& p) { return double(p.Name()[K]); },                        \
  [](P_& p, double v) { p.Name()[K] = static_cast<std::remove_reference_t<decltype(p.Name()[K])>>(v); }

// clang-format off
const TVXExifTag kTags[] = {
    // ---- main directory ----
    Text(D::Main, 270, K::Text, kVXTiffAscii, VX_T(EXIF_ImageDescription)),
    Text(D::Main, 271, K::Text, kVXTiffAscii, VX_T(EXIF_Make)),
    Text(D::Main, 272, K::Text, kVXTiffAscii, VX_T(EXIF_Model)),
    Number(D::Main, 274, K::Integer, kVXTiffShort, 1, VX_N(EXIF_Orientation), 0, 1, false, false),
    Text(D::Main, 305, K::Text, kVXTiffAscii, VX_T(EXIF_Software)),
    Text(D::Main, 306, K::Text, kVXTiffAscii, VX_T(EXIF_DateTime)),
    Text(D::Main, 315, K::Text, kVXTiffAscii, VX_T(EXIF_Artist)),
    Number(D::Main, 318, K::Real, kVXTiffRational, -1, VX_A(EXIF_WhitePoint, 0), 0, 2, false, false),
    Number(D::Main, 318, K::Real, kVXTiffRational, -1, VX_A(EXIF_WhitePoint, 1), 1, 2, false, false),
    Number(D::Main, 319, K::Real, kVXTiffRational, -1, VX_A(EXIF_PrimaryChromaticities, 0), 0, 6, false, false),
    Number(D::Main, 319, K::Real, kVXTiffRational, -1, VX_A(EXIF_PrimaryChromaticities, 1), 1, 6, false, false),
    Number(D::Main, 319, K::Real, kVXTiffRational, -1, VX_A(EXIF_PrimaryChromaticities, 2), 2, 6, false, false),
    Number(D::Main, 319, K::Real, kVXTiffRational, -1, VX_A(EXIF_PrimaryChromaticities, 3), 3, 6, false, false),
    Number(D::Main, 319, K::Real, kVXTiffRational, -1, VX_A(EXIF_PrimaryChromaticities, 4), 4, 6, false, false),
    Number(D::Main, 319, K::Real, kVXTiffRational, -1, VX_A(EXIF_PrimaryChromaticities, 5), 5, 6, false, false),
    Number(D::Main, 529, K::Real, kVXTiffRational, -1, VX_A(EXIF_YCbCrCoefficients, 0), 0, 3, false, false),
    Number(D::Main, 529, K::Real, kVXTiffRational, -1, VX_A(EXIF_YCbCrCoefficients, 1), 1, 3, false, false),
    Number(D::Main, 529, K::Real, kVXTiffRational, -1, VX_A(EXIF_YCbCrCoefficients, 2), 2, 3, false, false),
    Number(D::Main, 531, K::Integer, kVXTiffShort, -1, VX_N(EXIF_YCbCrPositioning), 0, 1, false, false),
    Number(D::Main, 532, K::Real, kVXTiffRational, -1, VX_A(EXIF_ReferenceBlackWhite, 0), 0, 6, false, false),
    Number(D::Main, 532, K::Real, kVXTiffRational, -1, VX_A(EXIF_ReferenceBlackWhite, 1), 1, 6, false, false),
    Number(D::Main, 532, K::Real, kVXTiffRational, -1, VX_A(EXIF_ReferenceBlackWhite, 2), 2, 6, false, false),
    Number(D::Main, 532, K::Real, kVXTiffRational, -1, VX_A(EXIF_ReferenceBlackWhite, 3), 3, 6, false, false),
    Number(D::Main, 532, K::Real, kVXTiffRational, -1, VX_A(EXIF_ReferenceBlackWhite, 4), 4, 6, false, false),
    Number(D::Main, 532, K::Real, kVXTiffRational, -1, VX_A(EXIF_ReferenceBlackWhite, 5), 5, 6, false, false),
    Number(D::Main, 18246, K::Integer, kVXTiffShort, -1, VX_N(EXIF_XPRating), 0, 1, false, false),
    Text(D::Main, 33432, K::Text, kVXTiffAscii, VX_T(EXIF_Copyright)),
    Text(D::Main, 40091, K::WideText, kVXTiffByte, VX_T(EXIF_XPTitle)),
    Text(D::Main, 40092, K::WideText, kVXTiffByte, VX_T(EXIF_XPComment)),
    Text(D::Main, 40093, K::WideText, kVXTiffByte, VX_T(EXIF_XPAuthor)),
    Text(D::Main, 40094, K::WideText, kVXTiffByte, VX_T(EXIF_XPKeywords)),
    Text(D::Main, 40095, K::WideText, kVXTiffByte, VX_T(EXIF_XPSubject)),
    // ---- Exif directory ----
    Number(D::Exif, 33434, K::Real, kVXTiffRational, -1, VX_N(EXIF_ExposureTime), 0, 1, false, false),
    Number(D::Exif, 33437, K::Real, kVXTiffRational, -1, VX_N(EXIF_FNumber), 0, 1, false, false),
    Number(D::Exif, 34850, K::Integer, kVXTiffShort, -1, VX_N(EXIF_ExposureProgram), 0, 1, false, false),
    Number(D::Exif, 34855, K::Integer, kVXTiffShort, 0, VX_A(EXIF_ISOSpeedRatings, 0), 0, 2, true, false),
    Number(D::Exif, 34855, K::Integer, kVXTiffShort, 0, VX_A(EXIF_ISOSpeedRatings, 1), 1, 2, true, false),
    Text(D::Exif, 36864, K::Text, kVXTiffUndefined, VX_T(EXIF_ExifVersion)),
    Text(D::Exif, 36867, K::Text, kVXTiffAscii, VX_T(EXIF_DateTimeOriginal)),
    Text(D::Exif, 36868, K::Text, kVXTiffAscii, VX_T(EXIF_DateTimeDigitized)),
    Number(D::Exif, 37122, K::Real, kVXTiffRational, 0, VX_N(EXIF_CompressedBitsPerPixel), 0, 1, false, false),
    Number(D::Exif, 37377, K::Real, kVXTiffSRational, -1, VX_N(EXIF_ShutterSpeedValue), 0, 1, false, false),
    Number(D::Exif, 37378, K::Real, kVXTiffRational, -1, VX_N(EXIF_ApertureValue), 0, 1, false, false),
    Number(D::Exif, 37379, K::Real, kVXTiffSRational, -1000, VX_N(EXIF_BrightnessValue), 0, 1, false, false),
    Number(D::Exif, 37380, K::Real, kVXTiffSRational, -1000, VX_N(EXIF_ExposureBiasValue), 0, 1, false, false),
    Number(D::Exif, 37381, K::Real, kVXTiffRational, -1000, VX_N(EXIF_MaxApertureValue), 0, 1, false, false),
    Number(D::Exif, 37382, K::Real, kVXTiffRational, -1, VX_N(EXIF_SubjectDistance), 0, 1, false, false),
    Number(D::Exif, 37383, K::Integer, kVXTiffShort, -1, VX_N(EXIF_MeteringMode), 0, 1, false, false),
    Number(D::Exif, 37384, K::Integer, kVXTiffShort, -1, VX_N(EXIF_LightSource), 0, 1, false, false),
    Number(D::Exif, 37385, K::Integer, kVXTiffShort, -1, VX_N(EXIF_Flash), 0, 1, false, false),
    Number(D::Exif, 37386, K::Real, kVXTiffRational, -1, VX_N(EXIF_FocalLength), 0, 1, false, false),
    Number(D::Exif, 37396, K::Integer, kVXTiffShort, -1, VX_A(EXIF_SubjectArea, 0), 0, 4, true, false),
    Number(D::Exif, 37396, K::Integer, kVXTiffShort, -1, VX_A(EXIF_SubjectArea, 1), 1, 4, true, false),
    Number(D::Exif, 37396, K::Integer, kVXTiffShort, -1, VX_A(EXIF_SubjectArea, 2), 2, 4, true, false),
    Number(D::Exif, 37396, K::Integer, kVXTiffShort, -1, VX_A(EXIF_SubjectArea, 3), 3, 4, true, false),
    Text(D::Exif, 37520, K::Text, kVXTiffAscii, VX_T(EXIF_SubsecTime)),
    Text(D::Exif, 37521, K::Text, kVXTiffAscii, VX_T(EXIF_SubsecTimeOriginal)),
    Text(D::Exif, 37522, K::Text, kVXTiffAscii, VX_T(EXIF_SubsecTimeDigitized)),
    Text(D::Exif, 40960, K::Text, kVXTiffUndefined, VX_T(EXIF_FlashPixVersion)),
    Number(D::Exif, 40961, K::Integer, kVXTiffShort, -1, VX_N(EXIF_ColorSpace), 0, 1, false, false),
    Number(D::Exif, 40962, K::Integer, kVXTiffLong, 0, VX_N(EXIF_ExifImageWidth), 0, 1, false, false),
    Number(D::Exif, 40963, K::Integer, kVXTiffLong, 0, VX_N(EXIF_ExifImageHeight), 0, 1, false, false),
    Text(D::Exif, 40964, K::Text, kVXTiffAscii, VX_T(EXIF_RelatedSoundFile)),
    Number(D::Exif, 41486, K::Real, kVXTiffRational, -1, VX_N(EXIF_FocalPlaneXResolution), 0, 1, false, false),
    Number(D::Exif, 41487, K::Real, kVXTiffRational, -1, VX_N(EXIF_FocalPlaneYResolution), 0, 1, false, false),
    Number(D::Exif, 41488, K::Integer, kVXTiffShort, -1, VX_N(EXIF_FocalPlaneResolutionUnit), 0, 1, false, false),
    Number(D::Exif, 41492, K::Integer, kVXTiffShort, -1, VX_N(EXIF_SubjectLocationX), 0, 2, false, false),
    Number(D::Exif, 41492, K::Integer, kVXTiffShort, -1, VX_N(EXIF_SubjectLocationY), 1, 2, false, false),
    Number(D::Exif, 41493, K::Real, kVXTiffRational, -1, VX_N(EXIF_ExposureIndex), 0, 1, false, false),
    Number(D::Exif, 41495, K::Integer, kVXTiffShort, -1, VX_N(EXIF_SensingMethod), 0, 1, false, false),
    Number(D::Exif, 41728, K::Integer, kVXTiffUndefined, -1, VX_N(EXIF_FileSource), 0, 1, false, false),
    Number(D::Exif, 41729, K::Integer, kVXTiffUndefined, -1, VX_N(EXIF_SceneType), 0, 1, false, false),
    Number(D::Exif, 41986, K::Integer, kVXTiffShort, -1, VX_N(EXIF_ExposureMode), 0, 1, false, false),
    Number(D::Exif, 41987, K::Integer, kVXTiffShort, -1, VX_N(EXIF_WhiteBalance), 0, 1, false, false),
    Number(D::Exif, 41988, K::Real, kVXTiffRational, -1, VX_N(EXIF_DigitalZoomRatio), 0, 1, false, false),
    Number(D::Exif, 41989, K::Integer, kVXTiffShort, -1, VX_N(EXIF_FocalLengthIn35mmFilm), 0, 1, false, false),
    Number(D::Exif, 41990, K::Integer, kVXTiffShort, -1, VX_N(EXIF_SceneCaptureType), 0, 1, false, false),
    Number(D::Exif, 41991, K::Integer, kVXTiffShort, -1, VX_N(EXIF_GainControl), 0, 1, false, false),
    Number(D::Exif, 41992, K::Integer, kVXTiffShort, -1, VX_N(EXIF_Contrast), 0, 1, false, false),
    Number(D::Exif, 41993, K::Integer, kVXTiffShort, -1, VX_N(EXIF_Saturation), 0, 1, false, false),
    Number(D::Exif, 41994, K::Integer, kVXTiffShort, -1, VX_N(EXIF_Sharpness), 0, 1, false, false),
    Number(D::Exif, 41996, K::Integer, kVXTiffShort, -1, VX_N(EXIF_SubjectDistanceRange), 0, 1, false, false),
    Text(D::Exif, 42016, K::Text, kVXTiffAscii, VX_T(EXIF_ImageUniqueID)),
    Text(D::Exif, 42032, K::Text, kVXTiffAscii, VX_T(EXIF_CameraOwnerName)),
    Text(D::Exif, 42033, K::Text, kVXTiffAscii, VX_T(EXIF_BodySerialNumber)),
    Text(D::Exif, 42035, K::Text, kVXTiffAscii, VX_T(EXIF_LensMake)),
    Text(D::Exif, 42036, K::Text, kVXTiffAscii, VX_T(EXIF_LensModel)),
    Text(D::Exif, 42037, K::Text, kVXTiffAscii, VX_T(EXIF_LensSerialNumber)),
    Number(D::Exif, 42240, K::Real, kVXTiffRational, -1, VX_N(EXIF_Gamma), 0, 1, false, false),
    // ---- GPS directory ----
    Text(D::Gps, 1, K::Text, kVXTiffAscii, VX_T(EXIF_GPSLatitudeRef)),
    Number(D::Gps, 2, K::Real, kVXTiffRational, 0, VX_N(EXIF_GPSLatitudeDegrees), 0, 3, false, false),
    Number(D::Gps, 2, K::Real, kVXTiffRational, 0, VX_N(EXIF_GPSLatitudeMinutes), 1, 3, false, true),
    Number(D::Gps, 2, K::Real, kVXTiffRational, 0, VX_N(EXIF_GPSLatitudeSeconds), 2, 3, false, true),
    Text(D::Gps, 3, K::Text, kVXTiffAscii, VX_T(EXIF_GPSLongitudeRef)),
    Number(D::Gps, 4, K::Real, kVXTiffRational, 0, VX_N(EXIF_GPSLongitudeDegrees), 0, 3, false, false),
    Number(D::Gps, 4, K::Real, kVXTiffRational, 0, VX_N(EXIF_GPSLongitudeMinutes), 1, 3, false, true),
    Number(D::Gps, 4, K::Real, kVXTiffRational, 0, VX_N(EXIF_GPSLongitudeSeconds), 2, 3, false, true),
    Text(D::Gps, 5, K::IntegerText, kVXTiffByte, VX_T(EXIF_GPSAltitudeRef)),
    Number(D::Gps, 6, K::Real, kVXTiffRational, 0, VX_N(EXIF_GPSAltitude), 0, 1, false, false),
    Number(D::Gps, 7, K::Real, kVXTiffRational, 0, VX_N(EXIF_GPSTimeStampHour), 0, 3, false, false),
    Number(D::Gps, 7, K::Real, kVXTiffRational, 0, VX_N(EXIF_GPSTimeStampMinute), 1, 3, false, false),
    Number(D::Gps, 7, K::Real, kVXTiffRational, 0, VX_N(EXIF_GPSTimeStampSecond), 2, 3, false, false),
    Text(D::Gps, 8, K::Text, kVXTiffAscii, VX_T(EXIF_GPSSatellites)),
    Text(D::Gps, 9, K::Text, kVXTiffAscii, VX_T(EXIF_GPSStatus)),
    Text(D::Gps, 10, K::Text, kVXTiffAscii, VX_T(EXIF_GPSMeasureMode)),
    Number(D::Gps, 11, K::Real, kVXTiffRational, 0, VX_N(EXIF_GPSDOP), 0, 1, false, false),
    Text(D::Gps, 12, K::Text, kVXTiffAscii, VX_T(EXIF_GPSSpeedRef)),
    Number(D::Gps, 13, K::Real, kVXTiffRational, 0, VX_N(EXIF_GPSSpeed), 0, 1, false, false),
    Text(D::Gps, 14, K::Text, kVXTiffAscii, VX_T(EXIF_GPSTrackRef)),
    Number(D::Gps, 15, K::Real, kVXTiffRational, 0, VX_N(EXIF_GPSTrack), 0, 1, false, false),
    Text(D::Gps, 16, K::Text, kVXTiffAscii, VX_T(EXIF_GPSImgDirectionRef)),
    Number(D::Gps, 17, K::Real, kVXTiffRational, 0, VX_N(EXIF_GPSImgDirection), 0, 1, false, false),
    Text(D::Gps, 18, K::Text, kVXTiffAscii, VX_T(EXIF_GPSMapDatum)),
    Text(D::Gps, 19, K::Text, kVXTiffAscii, VX_T(EXIF_GPSDestLatitudeRef)),
    Number(D::Gps, 20, K::Real, kVXTiffRational, 0, VX_N(EXIF_GPSDestLatitudeDegrees), 0, 3, false, false),
    Number(D::Gps, 20, K::Real, kVXTiffRational, 0, VX_N(EXIF_GPSDestLatitudeMinutes), 1, 3, false, true),
    Number(D::Gps, 20, K::Real, kVXTiffRational, 0, VX_N(EXIF_GPSDestLatitudeSeconds), 2, 3, false, true),
    Text(D::Gps, 21, K::Text, kVXTiffAscii, VX_T(EXIF_GPSDestLongitudeRef)),
    Number(D::Gps, 22, K::Real, kVXTiffRational, 0, VX_N(EXIF_GPSDestLongitudeDegrees), 0, 3, false, false),
    Number(D::Gps, 22, K::Real, kVXTiffRational, 0, VX_N(EXIF_GPSDestLongitudeMinutes), 1, 3, false, true),
    Number(D::Gps, 22, K::Real, kVXTiffRational, 0, VX_N(EXIF_GPSDestLongitudeSeconds), 2, 3, false, true),
    Text(D::Gps, 23, K::Text, kVXTiffAscii, VX_T(EXIF_GPSDestBearingRef)),
    Number(D::Gps, 24, K::Real, kVXTiffRational, 0, VX_N(EXIF_GPSDestBearing), 0, 1, false, false),
    Text(D::Gps, 25, K::Text, kVXTiffAscii, VX_T(EXIF_GPSDestDistanceRef)),
    Number(D::Gps, 26, K::Real, kVXTiffRational, 0, VX_N(EXIF_GPSDestDistance), 0, 1, false, false),
    Text(D::Gps, 29, K::Text, kVXTiffAscii, VX_T(EXIF_GPSDateStamp)),
    // ---- Interoperability directory ----
    Text(D::Interop, 1, K::Text, kVXTiffAscii, VX_T(EXIF_InteropIndex)),
    Text(D::Interop, 2, K::Text, kVXTiffUndefined, VX_T(EXIF_InteropVersion)),
};
// clang-format on

#undef VX_T
#undef VX_N
#undef VX_A

}  // namespace

// Returns the whole table in its written order: main, Exif, GPS, then Interoperability rows, with
// the rows of one tag next to each other. Readers walk every row and keep those whose Dir they
// want, so GPS tags 1 and 2 and Interoperability tags 1 and 2 do not clash. Some tags are read by
// their own code and have no row: the resolution tags 282, 283 and 296, the user comment 37510,
// the maker note 37500, the GPS version 0, and the pointers 34665, 34853 and 40965. The field
// reader calls the setter of every matching row, so a number row whose tag is absent takes its
// default.
std::span<const TVXExifTag> VXExifTags() { return kTags; }

}  // namespace vx
