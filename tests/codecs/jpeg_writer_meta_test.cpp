// The JPEG writer's metadata: every field of the shared Exif table, the user comment, the maker
// note and GPS back through our reader in both byte orders; values a tag's type cannot hold; ICC
// profiles split over APP2 segments; XMP and IPTC; the markers of the marker list; a loaded file
// saved again keeps its metadata once, and what the user clears stays cleared; exiftool reads the
// fields we write.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/exif/exif_tags.h"
#include "io/vantrix_io.h"
#include "tests/codecs/exif_builder.h"
#include "tests/codecs/jpeg_builder.h"
#include "tests/codecs/jpeg_writer_test_util.h"

using namespace vx;

namespace {

using TBytes = std::vector<uint8_t>;

// Every field of the Exif table set to a value other than its default that its tag's type holds,
// and the fields outside the table.
void SetEveryExifField(TIOParams& P, bool LittleEndian) {
  for (const TVXExifTag& t : VXExifTags()) {
    const int k = t.Tag + t.Item;
    switch (t.Kind) {
      case TVXExifKind::Text:
        t.SetText(P, t.Type == kVXTiffAscii ? "text " + std::to_string(t.Tag) : "U" + std::to_string(t.Tag % 1000));
        break;
      case TVXExifKind::WideText: t.SetText(P, "wide \xE2\x98\x83 " + std::to_string(t.Tag)); break;
      case TVXExifKind::IntegerText: t.SetText(P, "1"); break;
      case TVXExifKind::Integer:
        t.SetNumber(P, t.Type == kVXTiffShort ? 2 + k % 60000 : t.Type == kVXTiffLong ? 70000 + k : 2 + k % 200);
        break;
      case TVXExifKind::Real: t.SetNumber(P, (t.Type == kVXTiffSRational ? -1 : 1) * (1.25 + k % 50)); break;
    }
  }
  P.SetEXIF_Orientation(6);
  // Coordinates as the reader normalises them: whole degrees and minutes.
  P.SetEXIF_GPSLatitudeDegrees(48), P.SetEXIF_GPSLatitudeMinutes(51), P.SetEXIF_GPSLatitudeSeconds(29.5);
  P.SetEXIF_GPSLongitudeDegrees(2), P.SetEXIF_GPSLongitudeMinutes(17), P.SetEXIF_GPSLongitudeSeconds(40.25);
  P.SetEXIF_GPSDestLatitudeDegrees(10), P.SetEXIF_GPSDestLatitudeMinutes(20), P.SetEXIF_GPSDestLatitudeSeconds(30);
  P.SetEXIF_GPSDestLongitudeDegrees(11), P.SetEXIF_GPSDestLongitudeMinutes(21), P.SetEXIF_GPSDestLongitudeSeconds(31.5);
  P.SetEXIF_GPSVersionID("2.3.0.0");
  P.SetEXIF_UserCommentCode(std::string("UNICODE\0", 8));
  P.SetEXIF_UserComment("a comment \xE2\x98\x83 with a snowman");
  TVXEXIFMakerNote& note = P.EXIF_MakerNote();
  note.Data.resize(300);
  for (size_t i = 0; i < note.Data.size(); ++i) note.Data[i] = uint8_t(i * 7);
  note.LittleEndian = LittleEndian;
  note.DataPosition = 3000;  // where the writer puts it back
  P.SetEXIF_HasEXIFData(true);
  P.SetDpiX(300);
  P.SetDpiY(150);
}

// Every field back as it was set, through a save and our reader, in either byte order (the maker
// note's sets the block's).
TEST(JpegWriterMeta, EveryExifFieldComesBackInBothByteOrders) {
  for (bool little : {true, false}) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    TVXBitmap src;
    test::FillPhotoLike(src, vx24RGB, 24, 16);
    TIOParams want;
    SetEveryExifField(want, little);
    const test::TSaved s = test::SaveAs(src, fftJPEG, [&](TIOParams& p) { SetEveryExifField(p, little); });
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_TRUE(s.warnings.empty()) << s.warnings.front();
    auto back = test::LoadJpeg(s.bytes);
    ASSERT_TRUE(back->ok) << back->error;
    const TIOParams& got = back->Params();
    for (const TVXExifTag& t : VXExifTags()) {
      SCOPED_TRACE("tag " + std::to_string(t.Tag) + " item " + std::to_string(t.Item));
      if (t.GetText) {
        EXPECT_EQ(t.GetText(got), t.GetText(want));
      } else {
        EXPECT_EQ(t.GetNumber(got), t.GetNumber(want));
      }
    }
    EXPECT_EQ(got.EXIF_UserCommentCode(), want.EXIF_UserCommentCode());
    EXPECT_EQ(got.EXIF_UserComment(), want.EXIF_UserComment());
    EXPECT_EQ(got.EXIF_GPSVersionID(), "2.3.0.0");
    EXPECT_EQ(got.EXIF_MakerNote(), want.EXIF_MakerNote());
    EXPECT_EQ(got.EXIF_XResolution(), 300);
    EXPECT_EQ(got.EXIF_YResolution(), 150);
    // And the whole group, so that a field added to the record without a tag shows here.
    EXPECT_TRUE(static_cast<const TIOEXIFParams&>(got) == static_cast<const TIOEXIFParams&>(want));
  }
}

// A value its tag's type cannot hold is left out with a warning naming the tag; the others are
// written. Numbers that are ratios of small integers come back exactly; a per-centimetre
// resolution unit is kept.
TEST(JpegWriterMeta, ValuesATypeCannotHoldAreLeftOutAndNamed) {
  TVXBitmap src;
  test::FillPhotoLike(src, vx24RGB, 8, 8);
  const test::TSaved s = test::SaveAs(src, fftJPEG, [](TIOParams& p) {
    p.SetEXIF_FocalLengthIn35mmFilm(70000);  // SHORT
    p.SetEXIF_XPRating(-5);                  // SHORT
    p.SetEXIF_GPSAltitudeRef("x");           // BYTE
    p.SetEXIF_ExposureTime(1.0 / 3);
    p.SetEXIF_FNumber(5.6);
    p.SetEXIF_ShutterSpeedValue(-2.321928);
    p.SetEXIF_ResolutionUnit(3);
    p.SetDpi(254);
  });
  ASSERT_TRUE(s.ok) << s.error;
  EXPECT_EQ(s.warnings, std::vector<std::string>{"Exif tags whose values their type cannot hold were left out (tags 18246, 41989, 5)"});
  auto back = test::LoadJpeg(s.bytes);
  const TIOParams& p = back->Params();
  EXPECT_EQ(p.EXIF_FocalLengthIn35mmFilm(), -1);
  EXPECT_EQ(p.EXIF_XPRating(), -1);
  EXPECT_EQ(p.EXIF_GPSAltitudeRef(), "");
  EXPECT_EQ(p.EXIF_ExposureTime(), 1.0 / 3);
  EXPECT_EQ(p.EXIF_FNumber(), 5.6);
  EXPECT_EQ(p.EXIF_ShutterSpeedValue(), -2.321928);
  EXPECT_EQ(p.EXIF_ResolutionUnit(), 3);
  EXPECT_NEAR(p.EXIF_XResolution(), 254, 1e-9);
}

// XMP, IPTC (a data set past 32767 bytes in the extended form), an ICC profile over 64 KB in as
// many APP2 chunks as it needs, and the list's comment and APP12 markers, each back as it was.
TEST(JpegWriterMeta, XmpIptcIccAndKeptMarkersComeBack) {
  const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF/></x:xmpmeta>";
  for (size_t iccSize : {size_t(3000), size_t(65519), size_t(140000)}) {
    SCOPED_TRACE("profile of " + std::to_string(iccSize) + " bytes");
    const TBytes icc = test::TestProfile(iccSize);
    TVXBitmap src;
    test::FillPhotoLike(src, vx24RGB, 16, 16);
    auto fill = [&](TIOParams& p) {
      p.SetXMP_Info(xmp);
      p.IPTC_Info().AddStringItem(2, 120, "A caption");
      p.IPTC_Info().AddStringItem(2, 25, "one");
      p.IPTC_Info().AddStringItem(2, 25, "two");
      p.IPTC_Info().AddStringItem(2, 202, std::string(40000, 'x'));
      p.InputICCProfile()->LoadFromBuffer(icc.data(), icc.size());
      p.JPEG_MarkerList().AddMarker(0xFE, "a comment", 9);
      p.JPEG_MarkerList().AddMarker(0xEC, "Ducky\0\1", 7);
    };
    TIOParams want;
    fill(want);
    const test::TSaved s = test::SaveAs(src, fftJPEG, fill);
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(test::CountSegments(s.bytes, 0xE2, std::string("ICC_PROFILE\0", 12)), int((iccSize + 65518) / 65519));
    auto back = test::LoadJpeg(s.bytes);
    ASSERT_TRUE(back->ok) << back->error;
    TIOParams& got = back->Params();
    EXPECT_EQ(got.XMP_Info(), xmp);
    EXPECT_TRUE(got.IPTC_Info() == want.IPTC_Info());
    ASSERT_TRUE(got.HasInputICCProfile());
    EXPECT_EQ(got.InputICCProfile()->Raw(), icc);
    EXPECT_EQ(test::CountSegments(s.bytes, 0xFE, "a comment"), 1);
    EXPECT_EQ(test::CountSegments(s.bytes, 0xEC, "Ducky"), 1);
  }
}

// ---- a loaded file saved again ----

// A camera-like file: Exif with GPS, XMP, an ICC profile in two chunks, Photoshop resources (a
// resolution record and IPTC), a comment, an APP12 and a multi-picture index.
TBytes CameraFile() {
  using namespace vxtest;
  TExifDir gps;
  gps.Text(1, "N").Num(2, xRATIONAL, {48, 1, 51, 1, 295, 10});
  TExifDir exif;
  exif.Num(33434, xRATIONAL, {1, 250}).Num(34855, xSHORT, {400}).Text(36864, "0231", xUNDEFINED);
  TExifDir d;
  d.Text(271, "Maker").Text(272, "Model X").Num(274, xSHORT, {6}).Sub(34665, exif).Sub(34853, gps);
  const TBytes exifBlock = WithAPP1Identifier(TExifWriter(false, false).Build(d));
  std::string xmp("http://ns.adobe.com/xap/1.0/");
  xmp.push_back('\0');
  xmp += "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
  TBytes ps = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0};
  const TBytes resolution = {'8', 'B', 'I', 'M', 0x03, 0xED, 0, 0, 0, 0, 0, 16, 0, 0x48, 0, 0, 0, 1, 0, 1,
                             0, 0x48, 0, 0, 0, 1, 0, 1};
  const TBytes iptc = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0, 0, 0, 0, 10, 0x1C, 2, 120, 0, 5, 'H', 'e', 'l', 'l', 'o'};
  ps.insert(ps.end(), resolution.begin(), resolution.end());
  ps.insert(ps.end(), iptc.begin(), iptc.end());
  const TBytes icc = test::TestProfile(70000);
  test::TJpegSpec s;
  s.Width = 32;
  s.Height = 16;
  s.Markers = {test::TJpegMarker{0xE1, exifBlock},
               test::TextMarker(0xE1, xmp),
               test::IccChunk(1, 2, TBytes(icc.begin(), icc.begin() + 60000)),
               test::IccChunk(2, 2, TBytes(icc.begin() + 60000, icc.end())),
               test::TJpegMarker{0xED, ps},
               test::TextMarker(0xFE, "camera comment"),
               test::TextMarker(0xEC, "Ducky"),
               test::TextMarker(0xE2, std::string("MPF\0II*\0", 8))};
  return test::EncodeJpeg(s);
}

// Loads, saves and loads again: the metadata is the same and each kind is written once; the
// other Photoshop resources and the list's markers are kept; the multi-picture index is left out
// with a warning.
TEST(JpegWriterMeta, ALoadedFileSavedAgainKeepsItsMetadataOnce) {
  const TBytes original = CameraFile();
  auto first = test::LoadJpeg(original);
  ASSERT_TRUE(first->ok) << first->error;
  ASSERT_TRUE(first->Params().EXIF_HasEXIFData());
  ASSERT_EQ(first->Params().EXIF_Make(), "Maker");
  TBytes saved;
  ASSERT_TRUE(first->io->SaveToBuffer(saved, fftJPEG)) << first->io->SaveError();
  EXPECT_EQ(first->Params().Warnings(),
            std::vector<std::string>{"the multi-picture index (APP2 MPF) was left out: the images it lists are not written"});
  auto second = test::LoadJpeg(saved);
  ASSERT_TRUE(second->ok) << second->error;
  TIOParams& a = first->Params();
  TIOParams& b = second->Params();
  EXPECT_TRUE(static_cast<const TIOEXIFParams&>(a) == static_cast<const TIOEXIFParams&>(b));
  EXPECT_EQ(b.EXIF_ExposureTime(), 0.004);
  EXPECT_EQ(b.EXIF_GPSLatitudeSeconds(), 29.5);
  EXPECT_EQ(b.XMP_Info(), a.XMP_Info());
  EXPECT_TRUE(b.IPTC_Info() == a.IPTC_Info());
  EXPECT_EQ(b.ReadIPTCField(2, 120), "Hello");
  EXPECT_EQ(b.InputICCProfile()->Raw(), a.InputICCProfile()->Raw());
  EXPECT_EQ(test::CountSegments(saved, 0xE1, std::string("Exif\0", 5)), 1);
  EXPECT_EQ(test::CountSegments(saved, 0xE1, "http://ns.adobe.com/xap/1.0/"), 1);
  EXPECT_EQ(test::CountSegments(saved, 0xE2, "ICC_PROFILE"), 2);
  EXPECT_EQ(test::CountSegments(saved, 0xED, "Photoshop 3.0"), 1);
  EXPECT_EQ(test::CountSegments(saved, 0xFE, "camera comment"), 1);
  EXPECT_EQ(test::CountSegments(saved, 0xEC, "Ducky"), 1);
  EXPECT_EQ(test::CountSegments(saved, 0xE2, "MPF"), 0);
  EXPECT_EQ(test::CountSegments(saved, 0xE0, "JFIF"), 1);
  for (const auto& [code, data] : test::JpegSegments(saved))
    if (code == 0xED) {
      const std::string ps(data.begin(), data.end());
      EXPECT_NE(ps.find(std::string("8BIM\x03\xED", 6)), std::string::npos) << "the resolution resource is kept";
    }
  // A third generation is the second's bytes: nothing grows or moves from save to save.
  TBytes again;
  ASSERT_TRUE(second->io->SaveToBuffer(again, fftJPEG));
  auto third = test::LoadJpeg(again);
  TBytes thrice;
  ASSERT_TRUE(third->io->SaveToBuffer(thrice, fftJPEG));
  EXPECT_TRUE(test::JpegSegments(again) == test::JpegSegments(thrice));
}

// What the user clears before saving is not written again from the marker list.
TEST(JpegWriterMeta, WhatTheUserClearsStaysCleared) {
  struct TCase {
    const char* name;
    std::function<void(TIOParams&)> clear;
    int code;
    std::string prefix;
  };
  const TCase cases[] = {
      {"Exif", [](TIOParams& p) { p.ResetInfo({vxrEXIF}); }, 0xE1, std::string("Exif\0", 5)},
      {"XMP", [](TIOParams& p) { p.SetXMP_Info({}); }, 0xE1, "http://ns.adobe.com/xap/1.0/"},
      {"ICC", [](TIOParams& p) { p.InputICCProfile()->Clear(); }, 0xE2, "ICC_PROFILE"},
      {"IPTC", [](TIOParams& p) { p.IPTC_Info().Clear(); }, 0xED, std::string("Photoshop 3.0\0" "8BIM\x03\xED", 20)},
      {"markers", [](TIOParams& p) { p.JPEG_MarkerList().Clear(); }, 0xFE, "camera comment"},
  };
  const TBytes original = CameraFile();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = test::LoadJpeg(original);
    ASSERT_TRUE(loaded->ok);
    c.clear(loaded->Params());
    TBytes saved;
    ASSERT_TRUE(loaded->io->SaveToBuffer(saved, fftJPEG)) << loaded->io->SaveError();
    auto back = test::LoadJpeg(saved);
    const TIOParams& p = back->Params();
    if (std::string(c.name) == "IPTC") {
      // The Photoshop segment stays for the resolution resource, without the IPTC.
      EXPECT_EQ(test::CountSegments(saved, c.code, c.prefix), 1);
      EXPECT_EQ(p.IPTC_Info().Count(), 0);
      continue;
    }
    EXPECT_EQ(test::CountSegments(saved, c.code, c.prefix), 0);
    EXPECT_EQ(p.EXIF_HasEXIFData(), std::string(c.name) != "Exif");
    EXPECT_EQ(p.XMP_Info().empty(), std::string(c.name) == "XMP");
    EXPECT_EQ(p.HasInputICCProfile(), std::string(c.name) != "ICC");
    EXPECT_EQ(p.IPTC_Info().Count(), 1);
  }
}

// An Exif thumbnail (upright in EXIF_Bitmap, as the reader leaves it) is stored turned back by
// the orientation, so that the reader turns it upright again.
TEST(JpegWriterMeta, ExifThumbnailIsStoredAndComesBackUpright) {
  for (int orientation : {1, 6, 3}) {
    SCOPED_TRACE(orientation);
    TVXBitmap src;
    test::FillPhotoLike(src, vx24RGB, 64, 48);
    TVXBitmap thumb;
    test::FillPhotoLike(thumb, vx24RGB, 40, 24);
    const test::TSaved s = test::SaveAs(src, fftJPEG, [&](TIOParams& p) {
      p.SetEXIF_Orientation(orientation);
      p.EXIF_Bitmap()->Assign(&thumb);
    });
    ASSERT_TRUE(s.ok) << s.error;
    auto back = test::LoadJpeg(s.bytes);
    TVXBitmap* got = back->Params().EXIF_Bitmap();
    ASSERT_FALSE(got->IsEmpty());
    const test::TError e = test::SampleError(*got, thumb);
    EXPECT_LE(e.Mean, 4.0);
  }
}

// ---- exiftool ----

// The values exiftool prints (numbers as numbers) of one file: "Group:Tag" -> value.
std::map<std::string, std::string> Exiftool(const std::string& File, const std::string& Args) {
  std::map<std::string, std::string> out;
  std::istringstream lines(test::RunCommand("exiftool -n -s -a -G1 " + Args + " " + File + " 2>&1"));
  for (std::string line; std::getline(lines, line);) {
    // "[Group]  Tag   : value"
    const size_t close = line.find(']'), colon = line.find(" : ");
    if (line.empty() || line[0] != '[' || close == std::string::npos || colon == std::string::npos) continue;
    std::string tag = line.substr(close + 1, colon - close - 1);
    tag.erase(0, tag.find_first_not_of(' '));
    tag.erase(tag.find_last_not_of(' ') + 1);
    out[line.substr(1, close - 1) + ":" + tag] = line.substr(colon + 3);
  }
  return out;
}

TEST(JpegWriterMeta, ExiftoolReadsTheFieldsWeWrite) {
  TVXBitmap src;
  test::FillPhotoLike(src, vx24RGB, 32, 32);
  const TBytes icc = test::TestProfile(70000);
  const std::string packet = "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
                             "<rdf:Description xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='4'/></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
  const test::TSaved s = test::SaveAs(src, fftJPEG, [&](TIOParams& p) {
    p.SetEXIF_Make("Vantrix Camera");
    p.SetEXIF_Model("VX-1");
    p.SetEXIF_Orientation(6);
    p.SetEXIF_Artist("A. Photographer");
    p.SetEXIF_XPTitle("T\xC3\xAFtle");
    p.SetEXIF_ExposureTime(0.004);
    p.SetEXIF_FNumber(2.8);
    p.EXIF_ISOSpeedRatings()[0] = 400;
    p.SetEXIF_DateTimeOriginal("2024:05:06 07:08:09");
    p.SetEXIF_ExposureBiasValue(-0.7);
    p.SetEXIF_LensModel("VX 35mm");
    p.SetEXIF_UserComment("A comment");
    p.SetEXIF_GPSLatitudeRef("N");
    p.SetEXIF_GPSLatitudeDegrees(48), p.SetEXIF_GPSLatitudeMinutes(51), p.SetEXIF_GPSLatitudeSeconds(29.5);
    p.SetEXIF_GPSLongitudeRef("W");
    p.SetEXIF_GPSLongitudeDegrees(2), p.SetEXIF_GPSLongitudeMinutes(17), p.SetEXIF_GPSLongitudeSeconds(40.25);
    p.SetEXIF_GPSAltitudeRef("0");
    p.SetEXIF_GPSAltitude(35.5);
    p.SetDpi(300);
    p.SetXMP_Info(packet);
    p.IPTC_Info().AddStringItem(2, 120, "A caption");
    p.IPTC_Info().AddStringItem(2, 25, "one");
    p.IPTC_Info().AddStringItem(2, 25, "two");
    p.InputICCProfile()->LoadFromBuffer(icc.data(), icc.size());
  });
  ASSERT_TRUE(s.ok) << s.error;
  test::TTempDir dir;
  const std::string file = dir.File("meta.jpg");
  test::WriteBytes(file, s.bytes);
  const auto v = Exiftool(file, "");
  const std::map<std::string, std::string> want = {
      {"IFD0:Make", "Vantrix Camera"},      {"IFD0:Model", "VX-1"},
      {"IFD0:Orientation", "6"},            {"IFD0:Artist", "A. Photographer"},
      {"IFD0:XPTitle", "T\xC3\xAFtle"},     {"IFD0:XResolution", "300"},
      {"IFD0:ResolutionUnit", "2"},         {"ExifIFD:ExposureTime", "0.004"},
      {"ExifIFD:FNumber", "2.8"},           {"ExifIFD:ISO", "400"},
      {"ExifIFD:DateTimeOriginal", "2024:05:06 07:08:09"},
      {"ExifIFD:ExposureCompensation", "-0.7"},
      {"ExifIFD:LensModel", "VX 35mm"},     {"ExifIFD:UserComment", "A comment"},
      {"ExifIFD:ExifVersion", "0232"},      {"GPS:GPSLatitudeRef", "N"},
      {"GPS:GPSLongitudeRef", "W"},         {"GPS:GPSAltitudeRef", "0"},
      {"GPS:GPSAltitude", "35.5"},          {"GPS:GPSVersionID", "2 2 0 0"},
      {"JFIF:XResolution", "300"},          {"JFIF:ResolutionUnit", "1"},
      {"XMP-xmp:Rating", "4"},              {"IPTC:Caption-Abstract", "A caption"},
      {"IPTC:Keywords", "one, two"},
  };
  for (const auto& [tag, value] : want) {
    SCOPED_TRACE(tag);
    ASSERT_TRUE(v.count(tag)) << "exiftool does not show it";
    EXPECT_EQ(v.at(tag), value);
  }
  EXPECT_NEAR(std::stod(v.at("GPS:GPSLatitude")), 48 + 51 / 60.0 + 29.5 / 3600, 1e-6);
  EXPECT_NEAR(std::stod(v.at("GPS:GPSLongitude")), 2 + 17 / 60.0 + 40.25 / 3600, 1e-6);
  // The ICC profile and the XMP packet, byte for byte.
  EXPECT_EQ(test::RunCommand("exiftool -b -icc_profile " + file), std::string(icc.begin(), icc.end()));
  EXPECT_EQ(test::RunCommand("exiftool -b -xmp " + file), packet);
  // exiftool's check of the structure finds nothing wrong.
  const std::string check = test::RunCommand("exiftool -validate -warning -error -a " + file + " 2>&1");
  EXPECT_EQ(check.find("Warning"), std::string::npos) << check;
  EXPECT_EQ(check.find("Error"), std::string::npos) << check;
}

}  // namespace
