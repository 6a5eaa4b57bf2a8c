// Property access by name: the key list, a round trip for every writable key, the text forms of
// each kind of value, the "STR" keys of enumerations, rules reached through keys, and what
// unknown keys, read-only keys and bad values do.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "io/file_formats.h"
#include "io/io_params.h"
#include "io/io_params_test_util.h"
#include "base/text.h"

using namespace vx;
using namespace vx::testing_params;

namespace {

TEST(IoParamsProperty, KeysAreUniqueUpperCaseAndCoverTheGroups) {
  const auto names = TIOParams::PropertyNames();
  std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size());
  for (const std::string& k : names) EXPECT_EQ(k, text::UpperCase(k)) << k;
  for (const char* k : {"FILENAME", "FILETYPE", "BITSPERSAMPLE", "WIDTH", "DPIX", "TIFF_COMPRESSION",
                        "TIFF_COMPRESSIONSTR", "GIF_DELAYTIME", "JPEG_SCALE", "PNG_FILTER", "ICO_SIZES",
                        "DICOM_RANGE", "TGA_DATE", "EXIF_GPSLATITUDEDEGREES", "RAW_CAMERA", "XMP_INFO",
                        "WIC_CODECVERSION", "FILETYPESTR", "IMAGEINFOSTR"})
    EXPECT_TRUE(unique.count(k)) << k;
  // Common fields come first, in declaration order.
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names[0], "FILENAME");
  EXPECT_EQ(names[1], "FILETYPE");
}

TEST(IoParamsProperty, EveryWritableKeyRoundTrips) {
  TIOParams p;
  const auto written = MutateAll(p);  // each value checked to read back when chosen
  ASSERT_FALSE(written.empty());
  // Later keys of the same family (TIFF_IMAGEINDEX after IMAGEINDEX, EXIF_XRESOLUTION after
  // DPIX) were written after the rule ran, so every key still reads what was written.
  for (const auto& [k, v] : written) EXPECT_EQ(p.GetProperty(k), v) << k;
}

struct TTextCase {
  const char* Key;
  const char* Written;
  const char* ReadBack;  // null: same as written
};

TEST(IoParamsProperty, ValueTextForms) {
  const TTextCase cases[] = {
      {"FileName", "/tmp/ä b.tif", nullptr},             // any case of the key; UTF-8 kept
      {"WIDTH", " 640 ", "640"},                          // blanks trimmed
      {"width", "+12", "12"},
      {"DPIX", "-5", nullptr},
      {"GETTHUMBNAIL", "yes", "True"},
      {"GETTHUMBNAIL", "0", "False"},
      {"GETTHUMBNAIL", "-1", "True"},
      {"GETTHUMBNAIL", "TRUE", "True"},
      {"J2000_RATE", "0.5", nullptr},
      {"J2000_RATE", "1e-3", "0.001"},
      {"TGA_GAMMA", "2", nullptr},
      {"GIF_BACKGROUND", "#a0b1c2", "#A0B1C2"},
      {"GIF_COMMENTS", "one\r\ntwo\n\nfour", "one\ntwo\n\nfour"},  // one item per line
      {"GIF_COMMENTS", "", nullptr},
      {"TGA_DATE", "2020-02-29 23:59:58", nullptr},
      {"TGA_DATE", "2021-07-04", "2021-07-04 00:00:00"},
      {"EXIF_WHITEPOINT", "0.3127,0.329", nullptr},
      {"EXIF_ISOSPEEDRATINGS", "100, 200", "100,200"},
      {"ICO_SIZES", "16x16,32x32,48x48,0x0,0x0,0x0,0x0,0x0,0x0,0x0,0x0,0x0,0x0,0x0,0x0,256x256", nullptr},
      {"TIFF_COMPRESSION", "5", nullptr},
      {"TIFF_COMPRESSION", "ioTIFF_ZIP", "9"},              // full name
      {"TIFF_COMPRESSION", "packbits", "8"},                // short name, any case
      {"TIFF_COMPRESSIONSTR", "G4FAX", nullptr},
      {"TIFF_COMPRESSIONSTR", "1", "CCITT1D"},
      {"TIFF_PHOTOMETINTERPRET", "8", nullptr},             // the TIFF tag value
      {"TIFF_PHOTOMETINTERPRETSTR", "CIELAB", nullptr},
      {"GIF_ACTIONSTR", "RestorePrev", nullptr},
      {"GIF_ACTION", "6", nullptr},                         // 4 to 7 kept as the file has them
      {"GIF_ACTIONSTR", "5", nullptr},
      {"JPEG_SCALESTR", "EIGHTH", nullptr},
      {"DICOM_RANGESTR", "SetBlackWhite", nullptr},
      {"RAW_OUTPUTCOLORSPACESTR", "ProPhoto", nullptr},
      {"BMPRAW_CHANNELORDERSTR", "BGR", nullptr},
      {"EXIF_USERCOMMENTCODE", "ASCII", nullptr},
  };
  for (const TTextCase& c : cases) {
    TIOParams p;
    EXPECT_TRUE(p.SetProperty(c.Key, c.Written)) << c.Key << " = " << c.Written;
    EXPECT_EQ(p.GetProperty(c.Key), c.ReadBack ? c.ReadBack : c.Written) << c.Key;
  }
}

TEST(IoParamsProperty, EnumerationAndItsStrKeyShareTheField) {
  TIOParams p;
  p.SetTIFF_Compression(ioTIFF_LZW);
  EXPECT_EQ(p.GetProperty("TIFF_COMPRESSION"), "5");
  EXPECT_EQ(p.GetProperty("TIFF_COMPRESSIONSTR"), "LZW");
  ASSERT_TRUE(p.SetProperty("tiff_compressionstr", "deflate"));
  EXPECT_EQ(p.TIFF_Compression(), ioTIFF_DEFLATE);
  p.SetGIF_Action(static_cast<TVXGIFAction>(7));
  EXPECT_EQ(p.GetProperty("GIF_ACTIONSTR"), "7");
  p.SetJPEG_ColorSpace(ioJPEG_YCbCrK);
  EXPECT_EQ(p.GetProperty("JPEG_COLORSPACESTR"), "YCbCrK");
}

TEST(IoParamsProperty, RulesApplyThroughKeys) {
  TIOParams p;
  ASSERT_TRUE(p.SetProperty("DPIY", "96"));
  EXPECT_EQ(p.GetProperty("EXIF_YRESOLUTION"), "96");
  ASSERT_TRUE(p.SetProperty("IMAGEINDEX", "3"));
  EXPECT_EQ(p.GetProperty("GIF_IMAGEINDEX"), "3");
  EXPECT_EQ(p.GetProperty("CUR_IMAGEINDEX"), "3");
  ASSERT_TRUE(p.SetProperty("IMAGECOUNT", "9"));
  EXPECT_EQ(p.GetProperty("AVI_FRAMECOUNT"), "9");
  ASSERT_TRUE(p.SetProperty("FILETYPE", "2"));
  ASSERT_TRUE(p.SetProperty("IMAGEDELAYTIME", "75"));
  EXPECT_EQ(p.GetProperty("GIF_DELAYTIME"), "7");
  EXPECT_EQ(p.GetProperty("IMAGEDELAYTIME"), "70");
  ASSERT_TRUE(p.SetProperty("COLORMAPCOUNT", "16"));
  EXPECT_EQ(p.ColorMapCount(), 16);
}

TEST(IoParamsProperty, UnknownReadOnlyAndBadValuesChangeNothing) {
  struct TCase {
    const char* Key;
    const char* Value;
  };
  const TCase rejected[] = {
      {"NOSUCHKEY", "1"},
      {"", "1"},
      {"TIFF_", "1"},
      {"DPIX ", "72"},                // keys are not trimmed
      {"FILETYPESTR", "TIFF"},        // read-only
      {"IMAGEINFOSTR", "x"},
      {"WIDTH", "abc"},
      {"WIDTH", "12px"},
      {"WIDTH", ""},
      {"WIDTH", "4294967296"},        // beyond 32 bits
      {"WIDTH", "1.5"},
      {"GETMETADATA", "maybe"},
      {"J2000_RATE", "fast"},
      {"J2000_RATE", "inf"},
      {"J2000_RATE", "nan"},
      {"TIFF_COMPRESSION", "12"},      // not a listed value
      {"TIFF_COMPRESSION", "-1"},
      {"TIFF_COMPRESSIONSTR", "BOGUS"},
      {"GIF_ACTION", "8"},             // beyond the 3-bit disposal field
      {"GIF_BACKGROUND", "123456"},
      {"GIF_BACKGROUND", "#12345G"},
      {"TGA_DATE", "2020-13-01"},
      {"TGA_DATE", "yesterday"},
      {"EXIF_WHITEPOINT", "0.3"},      // needs exactly two numbers
      {"EXIF_WHITEPOINT", "1,2,3"},
      {"ICO_SIZES", "16x16"},
      {"ICO_BITCOUNT", "8,8"},
  };
  for (const TCase& c : rejected) {
    TIOParams p;
    const auto before = Snapshot(p);
    EXPECT_FALSE(p.SetProperty(c.Key, c.Value)) << "\"" << c.Key << "\" = " << c.Value;
    EXPECT_EQ(ChangedKeys(before, Snapshot(p)), std::vector<std::string>{}) << c.Key;
  }
  TIOParams p;
  EXPECT_EQ(p.GetProperty("NOSUCHKEY"), "");
  EXPECT_EQ(p.GetProperty(""), "");
}

}  // namespace
