// The Exif block loader and the Exif mapping of the TIFF reader, on blocks built in code in every
// layout (classic and BigTIFF, either byte order): the fields of the main, Exif, GPS and
// Interoperability directories with their defaults, the user comment codes, the maker note and its
// bounds, the GPS coordinates brought into range, the resolution converted to per inch once, the
// identifier check, and the thumbnail turned upright by the block's own orientation.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "base/stream.h"
#include "codecs/exif/exif_block.h"
#include "codecs/exif/exif_fields.h"
#include "codecs/exif_builder.h"
#include "codecs/tiff/tiff_reader.h"
#include "settings/global_settings.h"
#include "tests/setting_scope.h"

using namespace vx;
using namespace vxtest;

namespace {

// Test layout of a built block. Big picks BigTIFF over classic TIFF, and Little picks
// little-endian ("II") over big-endian ("MM") byte order, as the names in kLayouts show.
struct TLayout {
  const char* Name;
  bool Big, Little;
};
// Every combination of the two flags. Entry 0, classic little-endian, is the default layout for
// Tiff().
const TLayout kLayouts[] = {{"ClassicII", false, true}, {"ClassicMM", false, false}, {"BigII", true, true}, {"BigMM", true, false}};

// An ASCII value with its terminating NUL.
std::string Z(const std::string& s) { return s + '\0'; }

// Bytes of a whole TIFF stream whose first directory is IFD0, optionally followed by a thumbnail
// directory, written in layout L. The result has no APP1 identifier in front of it.
std::vector<uint8_t> Tiff(const TExifDir& IFD0, const TExifDir* Thumb = nullptr, const TLayout& L = kLayouts[0]) {
  return TExifWriter(L.Big, L.Little).Build(IFD0, Thumb);
}

// With APP1 set, the loader expects the payload to start with the Exif identifier. With it clear,
// the payload is a bare TIFF stream, as the "no identifier expected" case in IdentifierIsChecked
// shows. Returns the loader's own result.
bool Load(const std::vector<uint8_t>& Payload, TIOParams& P, bool APP1 = true) {
  return VXLoadExifBlock(Payload.data(), Payload.size(), APP1, P);
}

// Where Needle first occurs in Hay (for offsets of values the builder placed).
int64_t Find(const std::vector<uint8_t>& Hay, const std::vector<uint8_t>& Needle) {
  // Returns the first match, or -1 when Needle is absent. Callers must use a needle that occurs
  // only once in the block, or the offset can point at the wrong copy.
  const auto it = std::search(Hay.begin(), Hay.end(), Needle.begin(), Needle.end());
  return it == Hay.end() ? -1 : it - Hay.begin();
}

// A camera's block: every kind of value in each of the four directories.
TExifDir CameraIFD0() {
  // Tag 2 is stored as UNDEFINED without a NUL, yet it must read back as "0100", just like the
  // NUL-terminated tag 1.
  TExifDir interop;
  interop.Text(1, Z("R98")).Text(2, "0100", xUNDEFINED);
  // Rationals are numerator and denominator pairs: 1/250 reads back as 0.004 and 28/10 as 2.8.
  // Signed rationals keep their sign, so -2/3 stays negative. Tag 41492 carries two shorts that
  // come back as SubjectLocation X and Y.
  TExifDir exif;
  exif.Num(33434, xRATIONAL, {1, 250})
      .Num(33437, xRATIONAL, {28, 10})
      .Num(37380, xSRATIONAL, {-2, 3})
      .Num(37377, xSRATIONAL, {8, 1})
      .Num(34855, xSHORT, {200})
      .Num(37385, xSHORT, {16})
      .Num(40962, xLONG, {4000})
      .Num(40963, xSHORT, {3000})
      .Num(37396, xSHORT, {10, 20, 30, 40})
      .Num(41492, xSHORT, {7, 9})
      .Text(36864, "0230", xUNDEFINED)
      .Text(36867, Z("2024:05:07 09:33:04"))
      .Text(37521, Z("046"))
      .Text(42036, Z("Lens 6.81mm f/1.85"))
      .Sub(40965, interop);
  TExifDir gps;
  gps.Bytes(0, xBYTE, {2, 3, 0, 0})
      .Text(1, Z("N"))
      .Num(2, xRATIONAL, {30, 1, 375, 10, 0, 1})  // 30 deg 37.5 min
      .Text(3, Z("E"))
      .Num(4, xRATIONAL, {119, 1, 44, 1, 1956, 100})
      .Bytes(5, xBYTE, {1})
      .Num(6, xRATIONAL, {989, 10})
      .Num(7, xRATIONAL, {1, 1, 32, 1, 9, 1})
      .Text(18, Z("WGS-84"))
      .Num(17, xRATIONAL, {99, 1})
      .Text(29, Z("2024:05:07"));
  // Orientation 6, resolution 72 with unit 2, which is left unconverted. White point 3127/10000
  // and 329/1000 read back as 0.3127 and 0.329. Tag 34665 points to the Exif directory and tag
  // 34853 to the GPS one; the Interoperability directory hangs off the Exif directory through tag
  // 40965.
  TExifDir d;
  d.Text(271, Z("Google"))
      .Text(272, Z("Pixel 6"))
      .Text(270, Z("a description"))
      .Text(305, Z("HDR+ 1.0"))
      .Text(306, Z("2024:05:07 09:33:04"))
      .Text(315, Z("Artist"))
      .Text(33432, Z("(c) nobody"))
      .Num(274, xSHORT, {6})
      .Num(282, xRATIONAL, {72, 1})
      .Num(283, xRATIONAL, {72, 1})
      .Num(296, xSHORT, {2})
      .Num(531, xSHORT, {1})
      .Num(318, xRATIONAL, {3127, 10000, 329, 1000})
      .Num(18246, xSHORT, {4})
      .Bytes(40091, xBYTE, {'T', 0, 0xEF, 0, 't', 0, 0, 0})  // "Tït" in UTF-16LE with its NUL
      .Sub(34665, exif)
      .Sub(34853, gps);
  return d;
}

// Lets gtest print a layout by its name in failure messages.
void PrintTo(const TLayout& L, std::ostream* os) { *os << L.Name; }

class ExifLayout : public ::testing::TestWithParam<TLayout> {};

// Loads the same camera block in each of the four layouts, so every field below must read the same
// whatever the byte order or offset width.
TEST_P(ExifLayout, FieldsOfAllFourDirectories) {
  TIOParams p;
  ASSERT_TRUE(Load(WithAPP1Identifier(Tiff(CameraIFD0(), nullptr, GetParam())), p));
  EXPECT_TRUE(p.EXIF_HasEXIFData());
  // Main directory.
  EXPECT_EQ(p.EXIF_Make(), "Google");
  EXPECT_EQ(p.EXIF_Model(), "Pixel 6");
  EXPECT_EQ(p.EXIF_ImageDescription(), "a description");
  EXPECT_EQ(p.EXIF_Software(), "HDR+ 1.0");
  EXPECT_EQ(p.EXIF_DateTime(), "2024:05:07 09:33:04");
  EXPECT_EQ(p.EXIF_Artist(), "Artist");
  EXPECT_EQ(p.EXIF_Copyright(), "(c) nobody");
  EXPECT_EQ(p.EXIF_Orientation(), 6);
  // Unit 2 is per inch, so 72 passes through unchanged; contrast
  // ResolutionPerCentimetreIsConvertedOnce.
  EXPECT_EQ(p.EXIF_XResolution(), 72);
  EXPECT_EQ(p.EXIF_ResolutionUnit(), 2);
  EXPECT_EQ(p.EXIF_YCbCrPositioning(), 1);
  EXPECT_DOUBLE_EQ(p.EXIF_WhitePoint()[0], 0.3127);
  EXPECT_DOUBLE_EQ(p.EXIF_WhitePoint()[1], 0.329);
  EXPECT_EQ(p.EXIF_XPRating(), 4);
  // The UTF-16LE bytes of tag 40091 come back as UTF-8, with the terminating NUL dropped.
  EXPECT_EQ(p.EXIF_XPTitle(), "T\xC3\xAFt");
  // Exif directory.
  EXPECT_DOUBLE_EQ(p.EXIF_ExposureTime(), 0.004);
  EXPECT_DOUBLE_EQ(p.EXIF_FNumber(), 2.8);
  EXPECT_DOUBLE_EQ(p.EXIF_ExposureBiasValue(), -2.0 / 3.0);
  EXPECT_DOUBLE_EQ(p.EXIF_ShutterSpeedValue(), 8);
  EXPECT_EQ(p.EXIF_ISOSpeedRatings()[0], 200);
  // Only one ISO value was stored, so the second slot keeps its default of 0.
  EXPECT_EQ(p.EXIF_ISOSpeedRatings()[1], 0);
  EXPECT_EQ(p.EXIF_Flash(), 16);
  EXPECT_EQ(p.EXIF_ExifImageWidth(), 4000);
  EXPECT_EQ(p.EXIF_ExifImageHeight(), 3000);
  EXPECT_EQ(p.EXIF_SubjectArea(), (TIOInts4{10, 20, 30, 40}));
  EXPECT_EQ(p.EXIF_SubjectLocationX(), 7);
  EXPECT_EQ(p.EXIF_SubjectLocationY(), 9);
  EXPECT_EQ(p.EXIF_ExifVersion(), "0230");
  EXPECT_EQ(p.EXIF_DateTimeOriginal(), "2024:05:07 09:33:04");
  EXPECT_EQ(p.EXIF_SubsecTimeOriginal(), "046");
  EXPECT_EQ(p.EXIF_LensModel(), "Lens 6.81mm f/1.85");
  // Interoperability directory (inside the Exif one).
  EXPECT_EQ(p.EXIF_InteropIndex(), "R98");
  EXPECT_EQ(p.EXIF_InteropVersion(), "0100");
  // GPS directory, the latitude's fraction of minutes moved into seconds.
  EXPECT_EQ(p.EXIF_GPSVersionID(), "2.3.0.0");
  EXPECT_EQ(p.EXIF_GPSLatitudeRef(), "N");
  EXPECT_DOUBLE_EQ(p.EXIF_GPSLatitudeDegrees(), 30);
  EXPECT_DOUBLE_EQ(p.EXIF_GPSLatitudeMinutes(), 37);
  // The stored 37.5 minutes are split into 37 minutes and 0.5 × 60 = 30 seconds. The result comes
  // from floating-point arithmetic, hence the tolerance.
  EXPECT_NEAR(p.EXIF_GPSLatitudeSeconds(), 30, 1e-9);
  EXPECT_EQ(p.EXIF_GPSLongitudeRef(), "E");
  EXPECT_DOUBLE_EQ(p.EXIF_GPSLongitudeDegrees(), 119);
  EXPECT_DOUBLE_EQ(p.EXIF_GPSLongitudeMinutes(), 44);
  EXPECT_DOUBLE_EQ(p.EXIF_GPSLongitudeSeconds(), 19.56);
  // A byte tag comes back as its decimal digits in text.
  EXPECT_EQ(p.EXIF_GPSAltitudeRef(), "1");
  EXPECT_DOUBLE_EQ(p.EXIF_GPSAltitude(), 98.9);
  EXPECT_DOUBLE_EQ(p.EXIF_GPSTimeStampHour(), 1);
  EXPECT_DOUBLE_EQ(p.EXIF_GPSTimeStampMinute(), 32);
  EXPECT_DOUBLE_EQ(p.EXIF_GPSTimeStampSecond(), 9);
  EXPECT_DOUBLE_EQ(p.EXIF_GPSImgDirection(), 99);
  EXPECT_EQ(p.EXIF_GPSMapDatum(), "WGS-84");
  EXPECT_EQ(p.EXIF_GPSDateStamp(), "2024:05:07");
}

INSTANTIATE_TEST_SUITE_P(Exif, ExifLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.Name); });

// With only Make present, each field shows its default. Counts and sizes default to 0, most other
// numbers to -1, and values that can be negative (brightness, exposure bias, max aperture) to
// -1000. The X resolution falls back to the global default DPI.
TEST(ExifBlock, AbsentTagsGiveTheirDefaults) {
  TExifDir d;
  d.Text(271, Z("Make"));
  TIOParams p;
  ASSERT_TRUE(Load(WithAPP1Identifier(Tiff(d)), p));
  EXPECT_TRUE(p.EXIF_HasEXIFData());
  EXPECT_EQ(p.EXIF_Orientation(), 1);
  EXPECT_EQ(p.EXIF_ResolutionUnit(), 2);
  EXPECT_EQ(p.EXIF_XResolution(), VXGlobalSettings().DefaultDPIX());
  EXPECT_EQ(p.EXIF_XPRating(), -1);
  EXPECT_EQ(p.EXIF_WhitePoint()[1], -1);
  EXPECT_EQ(p.EXIF_ReferenceBlackWhite()[5], -1);
  EXPECT_EQ(p.EXIF_ExposureTime(), -1);
  EXPECT_EQ(p.EXIF_BrightnessValue(), -1000);
  EXPECT_EQ(p.EXIF_ExposureBiasValue(), -1000);
  EXPECT_EQ(p.EXIF_MaxApertureValue(), -1000);
  EXPECT_EQ(p.EXIF_CompressedBitsPerPixel(), 0);
  EXPECT_EQ(p.EXIF_ISOSpeedRatings()[0], 0);
  EXPECT_EQ(p.EXIF_ExifImageWidth(), 0);
  EXPECT_EQ(p.EXIF_MeteringMode(), -1);
  EXPECT_EQ(p.EXIF_SubjectArea(), (TIOInts4{-1, -1, -1, -1}));
  EXPECT_EQ(p.EXIF_UserCommentCode(), "");
  EXPECT_EQ(p.EXIF_GPSVersionID(), "");  // no GPS directory
  // Without a GPS directory the altitude ref is empty. GpsVersionAndCoordinates shows it becomes
  // "0" once a GPS directory exists.
  EXPECT_EQ(p.EXIF_GPSAltitudeRef(), "");
  EXPECT_EQ(p.EXIF_InteropIndex(), "");
  EXPECT_TRUE(p.EXIF_MakerNote().IsEmpty());
  EXPECT_TRUE(p.EXIF_Bitmap()->IsEmpty());
}

// Within a block, Exif-only tags and the Interoperability pointer are found even when placed
// directly in IFD0. NoExifDirectoryNoExifData shows a TIFF file does not accept them there.
TEST(ExifBlock, ExifTagsStoredInDirectoryZeroAreFound) {
  TExifDir interop;
  interop.Text(1, Z("R03"));
  TExifDir d;
  d.Text(36867, Z("2001:02:03 04:05:06")).Num(33434, xRATIONAL, {1, 60}).Sub(40965, interop);
  TIOParams p;
  ASSERT_TRUE(Load(WithAPP1Identifier(Tiff(d)), p));
  EXPECT_EQ(p.EXIF_DateTimeOriginal(), "2001:02:03 04:05:06");
  EXPECT_DOUBLE_EQ(p.EXIF_ExposureTime(), 1.0 / 60);
  EXPECT_EQ(p.EXIF_InteropIndex(), "R03");
}

// Directory 0 describes the image around the block: image tags that describe no image do not
// keep its metadata from loading.
TEST(ExifBlock, UnusableImageTagsStillGiveTheMetadata) {
  // Tag 277 (SamplesPerPixel) set to 0 and to 1000, and tag 258 (BitsPerSample) set to 99,
  // describe no decodable image. The block's other fields must load anyway.
  const std::vector<std::pair<uint16_t, int64_t>> kTags = {{277, 0}, {277, 1000}, {258, 99}};
  for (const auto& [tag, value] : kTags) {
    TExifDir exif;
    exif.Num(33437, xRATIONAL, {28, 10});
    TExifDir d;
    d.Text(271, Z("Make")).Num(tag, xSHORT, {value}).Sub(34665, exif);
    TIOParams p;
    ASSERT_TRUE(Load(WithAPP1Identifier(Tiff(d)), p));
    EXPECT_EQ(p.EXIF_Make(), "Make") << tag << " = " << value;
    EXPECT_DOUBLE_EQ(p.EXIF_FNumber(), 2.8) << tag << " = " << value;
  }
}

// Each latitude is normalised so minutes and seconds stay below 60. Worked cases: 305/10 degrees
// gives 30° 30′. 10° 59′ 90″ carries 60″ into a minute, making 60′, which then carries into a
// degree, giving 11° 0′ 30″. A zero denominator is read as 1, so 12/0 gives 12.
TEST(ExifBlock, GpsVersionAndCoordinates) {
  struct TCase {
    const char* Name;
    std::vector<int64_t> Latitude;  // three rationals
    double D, M, S;
  };
  const TCase kCases[] = {
      {"whole", {35, 1, 35, 1, 59995, 1000}, 35, 35, 59.995},
      {"fractional degrees", {305, 10, 0, 1, 0, 1}, 30, 30, 0},
      {"seconds past a minute", {10, 1, 59, 1, 90, 1}, 11, 0, 30},
      {"zero denominators count as 1", {12, 0, 3, 0, 4, 0}, 12, 3, 4},
  };
  for (const TCase& c : kCases) {
    TExifDir gps;
    gps.Text(1, Z("S")).Num(2, xRATIONAL, c.Latitude);
    TExifDir d;
    d.Sub(34853, gps);
    TIOParams p;
    ASSERT_TRUE(Load(WithAPP1Identifier(Tiff(d)), p)) << c.Name;
    EXPECT_EQ(p.EXIF_GPSVersionID(), "2.2.0.0") << c.Name;  // no version tag
    // A GPS directory without an altitude ref tag gives "0", not the empty text of an absent
    // directory.
    EXPECT_EQ(p.EXIF_GPSAltitudeRef(), "0") << c.Name;
    EXPECT_EQ(p.EXIF_GPSLatitudeRef(), "S") << c.Name;
    EXPECT_NEAR(p.EXIF_GPSLatitudeDegrees(), c.D, 1e-9) << c.Name;
    EXPECT_NEAR(p.EXIF_GPSLatitudeMinutes(), c.M, 1e-9) << c.Name;
    EXPECT_NEAR(p.EXIF_GPSLatitudeSeconds(), c.S, 1e-9) << c.Name;
    // No longitude was stored, so its degrees stay 0.
    EXPECT_EQ(p.EXIF_GPSLongitudeDegrees(), 0) << c.Name;
  }
}

// VXExifUserComment splits a value into its 8-byte character code and the text after it. Results
// per case: a value of 8 bytes or fewer yields the UNICODE code and no text. An unknown code
// yields the all-NUL code with the whole value as text. ASCII text keeps embedded NULs. Unicode
// text is read in the block's byte order unless a leading FE FF mark switches to big-endian; the
// mark itself is dropped. An odd final byte still becomes a character.
TEST(ExifBlock, UserCommentCodes) {
  // Each code is exactly 8 bytes, padded with NULs. "none" is the all-NUL code used for undefined
  // text.
  const std::string unicode("UNICODE\0", 8), ascii("ASCII\0\0\0", 8), jis("JIS\0\0\0\0\0", 8), none(8, '\0');
  struct TCase {
    const char* Name;
    std::string Value;
    bool Little;
    std::string Code, Text;
  };
  const TCase kCases[] = {
      {"eight bytes", ascii, true, unicode, ""},
      {"shorter", "ASC", true, unicode, ""},
      {"ascii, not cut at NUL", ascii + std::string("Hi\0there", 8), true, ascii, std::string("Hi\0there", 8)},
      {"jis", jis + "\x1b$B", true, jis, "\x1b$B"},
      {"undefined", none + "abc", true, none, "abc"},
      {"unicode little-endian", unicode + std::string("H\0i\0", 4), true, unicode, "Hi"},
      {"unicode big-endian", unicode + std::string("\0H\0i", 4), false, unicode, "Hi"},
      {"unicode byte order mark", unicode + std::string("\xFE\xFF\0H", 4), true, unicode, "H"},
      {"unicode odd length", unicode + std::string("H\0i", 3), true, unicode, "Hi"},
      {"unicode odd length big-endian", unicode + std::string("\0Hi", 3), false, unicode, "Hi"},
      {"unknown code", std::string("Foo\0\0\0\0\0xyz", 11), true, none, std::string("Foo\0\0\0\0\0xyz", 11)},
  };
  for (const TCase& c : kCases) {
    std::string code, text;
    VXExifUserComment(std::vector<uint8_t>(c.Value.begin(), c.Value.end()), c.Little, code, text);
    EXPECT_EQ(code, c.Code) << c.Name;
    EXPECT_EQ(text, c.Text) << c.Name;
  }
  // Through a block: the tag's bytes, in the Exif directory.
  TExifDir exif;
  // The same split must happen when the comment is read from tag 37510 inside a loaded block.
  exif.Text(37510, ascii + "comment", xUNDEFINED);
  TExifDir d;
  d.Sub(34665, exif);
  TIOParams p;
  ASSERT_TRUE(Load(WithAPP1Identifier(Tiff(d)), p));
  EXPECT_EQ(p.EXIF_UserCommentCode(), ascii);
  EXPECT_EQ(p.EXIF_UserComment(), "comment");
}

// The maker note is kept only when the setting allows it and the tag's byte count fits inside the
// block. Both a count far past the end and a count near the 32-bit limit must drop it.
TEST(ExifBlock, MakerNoteKeptWithinTheBlock) {
  const std::vector<uint8_t> note = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0, 'M', 'M'};
  struct TCase {
    const char* Name;
    bool Little;
    uint64_t Count;  // 0: the note's size
    TVXMakerNoteHandling Handling;
    bool Kept;
  };
  const TCase kCases[] = {
      {"little-endian", true, 0, vxmhDecodeOrDiscardRaw, true},
      {"big-endian", false, 0, vxmhDecodeOrDiscardRaw, true},
      {"past the end of the block", true, 100000, vxmhDecodeOrDiscardRaw, false},
      {"count overflowing", true, uint64_t(0xFFFFFFFF), vxmhDecodeOrDiscardRaw, false},
      {"discarded by the setting", true, 0, vxmhDiscard, false},
  };
  for (const TCase& c : kCases) {
    // Sets the maker-note handling global setting to this case's value, through the setting's
    // getter and setter.
    test::SettingScope<TVXMakerNoteHandling> handling(&TVXVantrixGlobalSettings::EXIFMakerNotesHandling,
                                                      &TVXVantrixGlobalSettings::SetEXIFMakerNotesHandling, c.Handling);
    TExifDir exif;
    exif.Bytes(37500, xUNDEFINED, note);
    // Overrides the count written for the note tag, the last tag added. A count of 0 leaves the
    // note's true size.
    exif.Tags.back().Count = c.Count;
    TExifDir d;
    d.Sub(34665, exif);
    // Classic layout in the case's byte order; the name is unused.
    const std::vector<uint8_t> tiff = Tiff(d, nullptr, {"", false, c.Little});
    TIOParams p;
    // Stale data must be cleared when the note is not kept, not left behind.
    p.EXIF_MakerNote().Data = {1, 2, 3};  // left from an earlier load
    ASSERT_TRUE(Load(WithAPP1Identifier(tiff), p)) << c.Name;
    if (!c.Kept) {
      EXPECT_TRUE(p.EXIF_MakerNote().IsEmpty()) << c.Name;
      continue;
    }
    EXPECT_EQ(p.EXIF_MakerNote().Data, note) << c.Name;
    EXPECT_EQ(p.EXIF_MakerNote().LittleEndian, c.Little) << c.Name;
    // Position is measured from the start of the TIFF data, since tiff here has no identifier in
    // front of it.
    EXPECT_EQ(p.EXIF_MakerNote().DataPosition, Find(tiff, note)) << c.Name;
  }
}

// Unit 3 (per centimetre) values are multiplied by 2.54: 200 gives 508 and 100 gives 254. A second
// conversion would give 1290.32. The unit itself stays as stored, and the image's own DPI set
// before loading is left alone.
TEST(ExifBlock, ResolutionPerCentimetreIsConvertedOnce) {
  struct TCase {
    int Unit;
    int64_t X, Y;
    double ExpectX, ExpectY;
  };
  const TCase kCases[] = {{3, 200, 100, 508, 254}, {2, 72, 96, 72, 96}, {1, 300, 300, 300, 300}};
  for (const TCase& c : kCases) {
    TExifDir d;
    d.Num(282, xRATIONAL, {c.X, 1}).Num(283, xRATIONAL, {c.Y, 1}).Num(296, xSHORT, {c.Unit});
    TIOParams p;
    p.SetDpi(96);
    ASSERT_TRUE(Load(WithAPP1Identifier(Tiff(d)), p));
    EXPECT_DOUBLE_EQ(p.EXIF_XResolution(), c.ExpectX) << c.Unit;
    EXPECT_DOUBLE_EQ(p.EXIF_YResolution(), c.ExpectY) << c.Unit;
    EXPECT_EQ(p.EXIF_ResolutionUnit(), c.Unit);
    EXPECT_EQ(p.DpiX(), 96);  // the image's resolution is the caller's to decide
  }
}

TEST(ExifBlock, IdentifierIsChecked) {
  TExifDir d;
  d.Text(271, Z("Make"));
  const std::vector<uint8_t> tiff = Tiff(d);
  // Prefixes the given identifier bytes to the same bare TIFF stream.
  auto with = [&](std::string id) {
    std::vector<uint8_t> v(id.begin(), id.end());
    v.insert(v.end(), tiff.begin(), tiff.end());
    return v;
  };
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Payload;
    bool APP1, Result;
    std::string Make;
  };
  // A rejected identifier returns false, leaves earlier fields ("kept") untouched and sets no Exif
  // data. An accepted one clears earlier fields even when no valid TIFF follows, so Make becomes
  // empty. "Exif" with a single NUL is accepted, while "ExifX", "Exig", lower case, or a missing
  // NUL are refused.
  const TCase kCases[] = {
      {"identifier", with(std::string("Exif\0\0", 6)), true, true, "Make"},
      {"no identifier expected", tiff, false, true, "Make"},
      {"other text", with(std::string("Exig\0\0", 6)), true, false, "kept"},
      {"longer text", with(std::string("ExifX\0", 6)), true, false, "kept"},
      {"lower case", with(std::string("exif\0\0", 6)), true, false, "kept"},
      {"no NUL", {'E', 'x', 'i', 'f'}, true, false, "kept"},
      {"empty", {}, true, false, "kept"},
      {"identifier alone", {'E', 'x', 'i', 'f', 0}, true, true, ""},
      {"identifier and no TIFF", with(std::string("Exif\0\0garbage", 13)), true, true, ""},
  };
  for (const TCase& c : kCases) {
    TIOParams p;
    p.SetEXIF_Make("kept");
    EXPECT_EQ(VXLoadExifBlock(c.Payload.data(), c.Payload.size(), c.APP1, p), c.Result) << c.Name;
    EXPECT_EQ(p.EXIF_Make(), c.Make) << c.Name;
    EXPECT_EQ(p.EXIF_HasEXIFData(), c.Result) << c.Name;
  }
  TIOParams p;
  // A null payload is refused even with a nonzero size.
  EXPECT_FALSE(VXLoadExifBlock(nullptr, 10, true, p));
}

// A 3 x 2 thumbnail, pixels A B C over D E F.
const TRGB kA{1, 2, 3}, kB{4, 5, 6}, kC{7, 8, 9}, kD{10, 11, 12}, kE{13, 14, 15}, kF{16, 17, 18};

// An uncompressed (tag 259 = 1) RGB (tag 262 = 2) thumbnail of three 8-bit samples per pixel, held
// in one strip (tag 278 equals the height). Only the 3 × 2 size holds the distinct pixels A to F;
// other sizes are filled with 0x80.
TExifDir ThumbDir(int64_t Width = 3, int64_t Height = 2) {
  TExifDir t;
  t.Num(256, xSHORT, {Width}).Num(257, xSHORT, {Height}).Num(258, xSHORT, {8, 8, 8}).Num(277, xSHORT, {3});
  t.Num(262, xSHORT, {2}).Num(259, xSHORT, {1}).Num(278, xSHORT, {Height});
  if (Width == 3 && Height == 2) {
    for (const TRGB& c : {kA, kB, kC, kD, kE, kF}) t.Strip.insert(t.Strip.end(), {c.r, c.g, c.b});
  } else {
    t.Strip.assign(size_t(Width * Height * 3), 0x80);
  }
  return t;
}

// Reads the bitmap row by row, so orientation results can be compared as whole grids.
std::vector<std::vector<TRGB>> Pixels(TVXBitmap& b) {
  std::vector<std::vector<TRGB>> rows(size_t(b.Height()));
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) rows[size_t(y)].push_back(b.Pixels(x, y));
  return rows;
}

// For each layout, the thumbnail is turned by the block's tag 274. 3 gives a half turn. 6 gives a
// quarter turn clockwise, so the 3 × 2 image becomes 2 × 3 with rows D A, E B, F C. 8 gives a
// quarter turn the other way. The TIFF orientation already in the params neither drives the turn
// nor is overwritten.
TEST(ExifBlock, ThumbnailTurnedByTheBlocksOwnOrientation) {
  struct TCase {
    int Orientation;
    std::vector<std::vector<TRGB>> Expect;
  };
  const TCase kCases[] = {
      {1, {{kA, kB, kC}, {kD, kE, kF}}},
      {3, {{kF, kE, kD}, {kC, kB, kA}}},
      {6, {{kD, kA}, {kE, kB}, {kF, kC}}},
      {8, {{kC, kF}, {kB, kE}, {kA, kD}}},
  };
  for (const TLayout& layout : kLayouts)
    for (const TCase& c : kCases) {
      TExifDir d;
      d.Num(274, xSHORT, {c.Orientation});
      const TExifDir thumb = ThumbDir();
      TIOParams p;
      p.SetTIFF_Orientation(3);  // left from an earlier TIFF load: not the block's
      ASSERT_TRUE(Load(WithAPP1Identifier(Tiff(d, &thumb, layout)), p));
      EXPECT_EQ(Pixels(*p.EXIF_Bitmap()), c.Expect) << layout.Name << " orientation " << c.Orientation;
      EXPECT_EQ(p.TIFF_Orientation(), 3);
    }
}

// A 400-pixel side loads, while a 401-pixel width or height does not. Before each bad case a good
// thumbnail is loaded first. This proves that a failed or absent thumbnail empties the bitmap left
// from the previous load while the fields still load.
TEST(ExifBlock, ThumbnailThatCannotBeReadLeavesAnEmptyBitmap) {
  TExifDir d;
  d.Text(271, Z("Make"));
  const TExifDir small = ThumbDir(), wide = ThumbDir(401, 1), tall = ThumbDir(1, 401), edge = ThumbDir(400, 2);
  TIOParams p;
  ASSERT_TRUE(Load(WithAPP1Identifier(Tiff(d, &small)), p));
  EXPECT_EQ(p.EXIF_Bitmap()->Width(), 3);
  ASSERT_TRUE(Load(WithAPP1Identifier(Tiff(d, &edge)), p));
  EXPECT_EQ(p.EXIF_Bitmap()->Width(), 400);
  for (const TExifDir* t : {&wide, &tall, static_cast<const TExifDir*>(nullptr)}) {
    ASSERT_TRUE(Load(WithAPP1Identifier(Tiff(d, &small)), p));
    ASSERT_FALSE(p.EXIF_Bitmap()->IsEmpty());
    EXPECT_TRUE(Load(WithAPP1Identifier(Tiff(d, t)), p));  // the fields still load
    EXPECT_EQ(p.EXIF_Make(), "Make");
    EXPECT_TRUE(p.EXIF_Bitmap()->IsEmpty());
  }
}

// A TIFF file with Exif, GPS and Interoperability directories, read from inside a larger stream:
// every directory's offsets are relative to where the TIFF starts.
TEST(ExifTiff, SubDirectoriesShareTheMainDirectorysBase) {
  for (const TLayout& layout : kLayouts) {
    TExifDir d = CameraIFD0();
    d.Num(256, xSHORT, {1}).Num(257, xSHORT, {1}).Num(258, xSHORT, {8}).Num(262, xSHORT, {1});
    d.Strip = {0x42};
    std::vector<uint8_t> file(37, 0xEE);
    const std::vector<uint8_t> tiff = Tiff(d, nullptr, layout);
    file.insert(file.end(), tiff.begin(), tiff.end());
    TVXMemoryStream stream(file.data(), file.size());
    stream.Seek(37, soBeginning);
    TVXBitmap b;
    TIOParams p;
    bool aborting = false;
    TProgressRec progress;
    // The reader reports failure through this flag and AbortReason.
    progress.Aborting = &aborting;
    VXReadTIFF(stream, b, p, progress, false);
    ASSERT_FALSE(aborting) << layout.Name << ": " << progress.AbortReason;
    EXPECT_EQ(b.Pixels_vx8(0, 0), 0x42);
    EXPECT_TRUE(p.EXIF_HasEXIFData()) << layout.Name;
    EXPECT_EQ(p.EXIF_Make(), "Google") << layout.Name;
    EXPECT_DOUBLE_EQ(p.EXIF_FNumber(), 2.8) << layout.Name;
    EXPECT_EQ(p.EXIF_InteropIndex(), "R98") << layout.Name;
    EXPECT_EQ(p.EXIF_GPSLatitudeRef(), "N") << layout.Name;
    EXPECT_DOUBLE_EQ(p.EXIF_GPSAltitude(), 98.9) << layout.Name;
    // In a TIFF file, IFD0's orientation tag (6) also sets the TIFF orientation, unlike a loaded
    // block.
    EXPECT_EQ(p.TIFF_Orientation(), 6);
  }
}

// In a TIFF file, Exif tags count only inside the Exif directory.
TEST(ExifTiff, NoExifDirectoryNoExifData) {
  TExifDir d;
  d.Num(256, xSHORT, {1}).Num(257, xSHORT, {1}).Num(258, xSHORT, {8}).Num(262, xSHORT, {1});
  d.Text(271, Z("Make")).Text(36867, Z("2001:02:03 04:05:06"));
  d.Strip = {0};
  const std::vector<uint8_t> tiff = Tiff(d);
  TVXMemoryStream stream(tiff.data(), tiff.size());
  TVXBitmap b;
  TIOParams p;
  bool aborting = false;
  TProgressRec progress;
  progress.Aborting = &aborting;
  VXReadTIFF(stream, b, p, progress, true);
  ASSERT_FALSE(aborting) << progress.AbortReason;
  EXPECT_FALSE(p.EXIF_HasEXIFData());
  EXPECT_EQ(p.EXIF_Make(), "Make");
  EXPECT_EQ(p.EXIF_DateTimeOriginal(), "");
}

}  // namespace
