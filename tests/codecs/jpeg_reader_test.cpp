// The JPEG reader on files made in the test by libjpeg's encoder: pixels held to libjpeg's own
// decode by colour space, scale, coding process and DCT method; the parameters it fills; the
// options the TIFF reader uses (tables stream, row limit, raw colour, CMYK inversion); the start
// search; and bad files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitmap/color_space.h"
#include "codecs/jpeg/jpeg_reader.h"
#include "io/vantrix_io.h"
#include "settings/global_settings.h"
#include "tests/codecs/codec_test_util.h"
#include "tests/codecs/jpeg_test_util.h"

using namespace vx;
using namespace vx::test;

namespace {

// One row of the pixel table: the file to encode, the reader options to set (Native, Scale, Dct),
// the libjpeg output colour space the reference decode uses, and the pixel format, colour space
// and scale denominator the reader must report.
struct TPixelCase {
  const char* Name;
  TJpegSpec Spec;
  bool Native;
  TIOJPEGScale Scale;
  TIOJPEGDctMethod Dct;
  J_COLOR_SPACE Out;       // libjpeg's output the bitmap must equal
  TVXPixelFormat Format;
  TIOJPEGColorspace Space;
  // Denominator both given to the reference decode and expected back from JPEG_Scale_Used; it must
  // agree with Scale (1 full, 2 half, 4 quarter, 8 eighth) or the two decodes differ in size.
  int Denom;
};

// 45 x 37 is a multiple of neither 8 nor 16, so the last MCU column and row are partial in every
// case built from this. Stored stays JCS_UNKNOWN unless a case names the coded colour space.
TJpegSpec Spec(int comps, J_COLOR_SPACE in, J_COLOR_SPACE stored = JCS_UNKNOWN) {
  TJpegSpec s;
  s.Width = 45;
  s.Height = 37;
  s.Components = comps;
  s.Input = in;
  s.Stored = stored;
  return s;
}
// Sets all three coding choices together, so a case that wants one of them passes the others'
// plain values; restart 0 asks for no restart rows.
TJpegSpec With(TJpegSpec s, bool progressive, bool arith, int restart) {
  s.Progressive = progressive;
  s.Arithmetic = arith;
  s.RestartRows = restart;
  return s;
}

// Non-native colour cases are held to libjpeg's JCS_EXT_BGR output, so the 24-bit bitmap's bytes
// are in BGR order; native grey is held to JCS_GRAYSCALE as vx8g and native CMYK or YCCK to
// JCS_CMYK as vxCMYK.
const TPixelCase kPixelCases[] = {
    {"YCbCrTo24", Spec(3, JCS_RGB), false, ioJPEG_FULLSIZE, ioJPEG_ISLOW, JCS_EXT_BGR, vx24RGB, ioJPEG_YCbCr, 1},
    {"YCbCrHalf", Spec(3, JCS_RGB), false, ioJPEG_HALF, ioJPEG_ISLOW, JCS_EXT_BGR, vx24RGB, ioJPEG_YCbCr, 2},
    {"YCbCrQuarter", Spec(3, JCS_RGB), false, ioJPEG_QUARTER, ioJPEG_ISLOW, JCS_EXT_BGR, vx24RGB, ioJPEG_YCbCr, 4},
    {"YCbCrEighth", Spec(3, JCS_RGB), false, ioJPEG_EIGHTH, ioJPEG_ISLOW, JCS_EXT_BGR, vx24RGB, ioJPEG_YCbCr, 8},
    {"YCbCrFast", Spec(3, JCS_RGB), false, ioJPEG_FULLSIZE, ioJPEG_IFAST, JCS_EXT_BGR, vx24RGB, ioJPEG_YCbCr, 1},
    {"YCbCrFloat", Spec(3, JCS_RGB), false, ioJPEG_FULLSIZE, ioJPEG_FLOAT, JCS_EXT_BGR, vx24RGB, ioJPEG_YCbCr, 1},
    {"Progressive", With(Spec(3, JCS_RGB), true, false, 0), false, ioJPEG_FULLSIZE, ioJPEG_ISLOW, JCS_EXT_BGR, vx24RGB, ioJPEG_YCbCr, 1},
    {"ProgressiveHalf", With(Spec(3, JCS_RGB), true, false, 0), false, ioJPEG_HALF, ioJPEG_ISLOW, JCS_EXT_BGR, vx24RGB, ioJPEG_YCbCr, 2},
    {"Arithmetic", With(Spec(3, JCS_RGB), false, true, 0), false, ioJPEG_FULLSIZE, ioJPEG_ISLOW, JCS_EXT_BGR, vx24RGB, ioJPEG_YCbCr, 1},
    {"Restarts", With(Spec(3, JCS_RGB), false, false, 1), false, ioJPEG_FULLSIZE, ioJPEG_ISLOW, JCS_EXT_BGR, vx24RGB, ioJPEG_YCbCr, 1},
    // An RGB-coded file (Adobe transform 0): libjpeg orders its output, no second exchange.
    {"RGBStored", Spec(3, JCS_RGB, JCS_RGB), false, ioJPEG_FULLSIZE, ioJPEG_ISLOW, JCS_EXT_BGR, vx24RGB, ioJPEG_RGB, 1},
    {"GreyTo24", Spec(1, JCS_GRAYSCALE), false, ioJPEG_FULLSIZE, ioJPEG_ISLOW, JCS_EXT_BGR, vx24RGB, ioJPEG_GRAYLEV, 1},
    {"GreyNative", Spec(1, JCS_GRAYSCALE), true, ioJPEG_FULLSIZE, ioJPEG_ISLOW, JCS_GRAYSCALE, vx8g, ioJPEG_GRAYLEV, 1},
    {"GreyNativeQuarter", Spec(1, JCS_GRAYSCALE), true, ioJPEG_QUARTER, ioJPEG_ISLOW, JCS_GRAYSCALE, vx8g, ioJPEG_GRAYLEV, 4},
    {"YCCKNative", Spec(4, JCS_CMYK, JCS_YCCK), true, ioJPEG_FULLSIZE, ioJPEG_ISLOW, JCS_CMYK, vxCMYK, ioJPEG_YCbCrK, 1},
    {"CMYKStoredNative", Spec(4, JCS_CMYK, JCS_CMYK), true, ioJPEG_FULLSIZE, ioJPEG_ISLOW, JCS_CMYK, vxCMYK, ioJPEG_CMYK, 1},
};

class JpegPixels : public ::testing::TestWithParam<TPixelCase> {};

TEST_P(JpegPixels, EqualLibjpegsOwnDecode) {
  const TPixelCase& c = GetParam();
  const std::vector<uint8_t> file = EncodeJpeg(c.Spec);
  // Maps the reader's DCT option onto libjpeg's; anything other than IFAST or FLOAT falls to
  // JDCT_ISLOW, which is what the ISLOW cases rely on.
  J_DCT_METHOD dct = c.Dct == ioJPEG_IFAST ? JDCT_IFAST : c.Dct == ioJPEG_FLOAT ? JDCT_FLOAT : JDCT_ISLOW;
  const TPlainDecode want = DecodeJpegPlain(file, c.Out, c.Denom, dct);
  // A zero width means the reference decode itself failed, and every comparison below would be
  // meaningless.
  ASSERT_GT(want.Width, 0);
  TJpegRead r;
  ReadJpegFile(r, file, [&](TIOParams& p) {
    p.SetNativePixelFormat(c.Native);
    p.SetJPEG_Scale(c.Scale);
    p.SetJPEG_DCTMethod(c.Dct);
  });
  ASSERT_FALSE(r.Aborting) << r.Reason();
  EXPECT_EQ(r.Bitmap.PixelFormat(), c.Format);
  EXPECT_TRUE(SameRows(r.Bitmap, want));
  EXPECT_EQ(r.Params.JPEG_ColorSpace(), c.Space);
  EXPECT_EQ(r.Params.JPEG_Scale_Used(), c.Denom);
  // Width and Height are the scaled output, e.g. at an eighth 45 x 37 becomes 6 x 5 (libjpeg
  // rounds up), while the Original fields keep the coded size.
  EXPECT_EQ(r.Params.Width(), want.Width);
  EXPECT_EQ(r.Params.Height(), want.Height);
  EXPECT_EQ(r.Params.OriginalWidth(), c.Spec.Width);
  EXPECT_EQ(r.Params.OriginalHeight(), c.Spec.Height);
  EXPECT_EQ(r.Params.SamplesPerPixel(), c.Spec.Components);
  EXPECT_EQ(r.Params.BitsPerSample(), 8);
  EXPECT_EQ(r.Params.JPEG_Progressive(), c.Spec.Progressive);
  EXPECT_EQ(r.Params.JPEG_WarningTot(), 0);
}

// The test names come from Name, so each Name must stay unique and made of letters and digits
// only.
INSTANTIATE_TEST_SUITE_P(CodecJpeg, JpegPixels, ::testing::ValuesIn(kPixelCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A red picture stays red whichever way the file codes its colours.
TEST(CodecJpeg, RedStaysRedInEveryColourCoding) {
  // JCS_YCbCr lets the encoder convert to YCbCr; JCS_RGB stores the samples as they are, so both
  // colour paths are checked against the same picture.
  for (J_COLOR_SPACE stored : {JCS_YCbCr, JCS_RGB}) {
    TJpegSpec s = Spec(3, JCS_RGB, stored);
    std::vector<uint8_t> px(size_t(s.Width) * s.Height * 3, 0);
    // The input is RGB, so setting every third byte from 0 fills red only, leaving green and blue
    // at 0.
    for (size_t i = 0; i < px.size(); i += 3) px[i] = 255;
    TJpegRead r;
    ReadJpegFile(r, EncodeJpeg(s, px));
    ASSERT_FALSE(r.Aborting) << r.Reason();
    // An interior pixel, away from the partial edge blocks; the margins of 15 allow for the lossy
    // coding.
    const TRGB p = r.Bitmap.Pixels_vx24RGB(10, 10);
    EXPECT_GT(p.r, 240) << stored;
    EXPECT_LT(p.b, 15) << stored;
  }
}

// Without native format a CMYK file must come out 24-bit, so the expected rows are libjpeg's CMYK
// output passed through the same global colour conversion, with the read's own parameters.
TEST(CodecJpeg, CMYKInto24BitGoesThroughTheRowColourConversion) {
  const std::vector<uint8_t> file = EncodeJpeg(Spec(4, JCS_CMYK));
  const TPlainDecode cmyk = DecodeJpegPlain(file, JCS_CMYK);
  TJpegRead r;
  ReadJpegFile(r, file);
  ASSERT_FALSE(r.Aborting) << r.Reason();
  ASSERT_EQ(r.Bitmap.PixelFormat(), vx24RGB);
  std::vector<uint8_t> want(size_t(cmyk.Width) * 3);
  for (int y = 0; y < cmyk.Height; ++y) {
    // Each source row starts y * width * 4 bytes in (4 bytes a CMYK pixel) and converts into one
    // 3-byte BGR row.
    VXGlobalSettings().ConvertColorFunction()(cmyk.Pixels.data() + size_t(y) * cmyk.Width * 4, vxcmsCMYK, want.data(),
                                              vxcmsBGR, cmyk.Width, &r.Params);
    ASSERT_EQ(0, std::memcmp(r.Bitmap.ScanLine(y), want.data(), want.size())) << "row " << y;
  }
}

// The TIFF strip options complement CMYK that is not in Adobe form, in both pixel formats.
TEST(CodecJpeg, InvertCMYKAppliesToNativeAndConvertedRows) {
  // The second TIFFStrip argument picks the native format here, so the first read keeps CMYK and
  // the second converts it.
  const std::vector<uint8_t> file = EncodeJpeg(Spec(4, JCS_CMYK));
  TPlainDecode want = DecodeJpegPlain(file, JCS_CMYK);
  // Expected rows are libjpeg's CMYK complemented byte by byte; the converted read is then held to
  // the conversion of these complemented values.
  for (uint8_t& v : want.Pixels) v = uint8_t(255 - v);
  TJpegRead native;
  ReadJpegInto(native, file, TVXJPEGReadOptions::TIFFStrip(nullptr, true, false));
  ASSERT_FALSE(native.Aborting) << native.Reason();
  EXPECT_TRUE(SameRows(native.Bitmap, want));

  TJpegRead rgb;
  ReadJpegInto(rgb, file, TVXJPEGReadOptions::TIFFStrip(nullptr, false, false));
  ASSERT_FALSE(rgb.Aborting) << rgb.Reason();
  std::vector<uint8_t> row(size_t(want.Width) * 3);
  VXGlobalSettings().ConvertColorFunction()(want.Pixels.data(), vxcmsCMYK, row.data(), vxcmsBGR, want.Width, &rgb.Params);
  // Only row 0 of the converted bitmap is compared.
  EXPECT_EQ(0, std::memcmp(rgb.Bitmap.ScanLine(0), row.data(), row.size()));
}

// The third TIFFStrip argument set true asks for raw colour: the bitmap must equal libjpeg's
// JCS_YCbCr output, the samples with no conversion to RGB.
TEST(CodecJpeg, RawColourLeavesYCbCrUnconverted) {
  const std::vector<uint8_t> file = EncodeJpeg(Spec(3, JCS_RGB));
  TJpegRead r;
  ReadJpegInto(r, file, TVXJPEGReadOptions::TIFFStrip(nullptr, false, true));
  ASSERT_FALSE(r.Aborting) << r.Reason();
  EXPECT_TRUE(SameRows(r.Bitmap, DecodeJpegPlain(file, JCS_YCbCr)));
}

// A TIFF's JPEGTables: an abbreviated tables datastream, then an image datastream without tables.
TEST(CodecJpeg, TablesStreamIsReadBeforeTheData) {
  // EncodeJpeg with a tables vector puts the tables there and leaves image without them; whole is
  // the same picture self-contained and serves as the reference.
  const TJpegSpec s = Spec(3, JCS_RGB);
  std::vector<uint8_t> tables;
  const std::vector<uint8_t> image = EncodeJpeg(s, JpegTestPixels(s.Width, s.Height, 3), &tables);
  const std::vector<uint8_t> whole = EncodeJpeg(s);
  TJpegRead r;
  r.Rows = VXReadJPEGBuffer(image.data(), image.size(), tables.data(), tables.size(), r.Bitmap,
                            TVXJPEGReadOptions::TIFFStrip(nullptr, false, false), r.Progress, r.Params);
  ASSERT_FALSE(r.Aborting) << r.Reason();
  EXPECT_EQ(r.Rows, s.Height);
  EXPECT_TRUE(SameRows(r.Bitmap, DecodeJpegPlain(whole, JCS_EXT_BGR)));

  TJpegRead without;
  VXReadJPEGBuffer(image.data(), image.size(), nullptr, 0, without.Bitmap, TVXJPEGReadOptions::TIFFStrip(nullptr, false, false),
                   without.Progress, without.Params);
  EXPECT_TRUE(without.Aborting);
  // Without the tables the image stream has no quantisation table, and libjpeg's own message is
  // passed through as the reason.
  EXPECT_EQ(without.Reason(), "JPEG error: Quantization table 0x00 was not defined");
}

// One decompressor for a run of datastreams: each is read as it would be alone. A datastream's
// own tables do not outlast it, neither where the tables stream has tables of its own nor where
// it has none; an error leaves the sequence usable.
TEST(CodecJpeg, SequenceReadsEachDatastreamAsAlone) {
  // rough at quality 20 carries tables unlike those of the tables stream, so a leak of its tables
  // into a later read would change that read's pixels.
  const TJpegSpec colour = Spec(3, JCS_RGB);
  TJpegSpec rough = colour;
  rough.Quality = 20;
  TJpegSpec grey = Spec(1, JCS_GRAYSCALE);
  std::vector<uint8_t> tables, greyTables;
  const std::vector<uint8_t> image = EncodeJpeg(colour, JpegTestPixels(colour.Width, colour.Height, 3), &tables);
  const std::vector<uint8_t> greyImage = EncodeJpeg(grey, JpegTestPixels(grey.Width, grey.Height, 1), &greyTables);
  const std::vector<uint8_t> own = EncodeJpeg(rough);  // whole, with its own tables in slots 0 and 1
  const TPlainDecode wantImage = DecodeJpegPlain(EncodeJpeg(colour), JCS_EXT_BGR);
  const TPlainDecode wantOwn = DecodeJpegPlain(own, JCS_EXT_BGR);
  auto read = [](TVXJPEGSequence& q, const std::vector<uint8_t>& d, TJpegRead& r) {
    r.Rows = q.Read(d.data(), d.size(), nullptr, r.Bitmap, nullptr, r.Progress, r.Params);
  };
  const TVXJPEGReadOptions o = TVXJPEGReadOptions::TIFFStrip(nullptr, false, false);

  TVXJPEGSequence q(tables.data(), tables.size(), o);
  TJpegRead a, b, c;
  read(q, image, a);
  read(q, own, b);
  // Reading image again after own checks that own's tables were dropped and the tables stream's
  // restored.
  read(q, image, c);
  for (TJpegRead* r : {&a, &b, &c}) ASSERT_FALSE(r->Aborting) << r->Reason();
  EXPECT_TRUE(SameRows(a.Bitmap, wantImage));
  EXPECT_TRUE(SameRows(b.Bitmap, wantOwn));
  EXPECT_TRUE(SameRows(c.Bitmap, wantImage));

  // Tables of slot 0 only (libjpeg writes each table in a segment of its own): the colour
  // datastream needs slot 1 whether or not a whole file filled it before.
  std::vector<uint8_t> slot0 = {0xFF, 0xD8};
  // Walks the tables stream's segments after the SOI up to the EOI; each length is big-endian at i
  // + 2 and counts itself but not the marker, so a segment spans 2 + len bytes. The low nibble of
  // the first payload byte is the table slot, and only slot-0 segments are copied.
  for (size_t i = 2; i + 5 <= greyTables.size() && greyTables[i] == 0xFF && greyTables[i + 1] != 0xD9;) {
    const size_t len = size_t(greyTables[i + 2]) << 8 | greyTables[i + 3];
    if ((greyTables[i + 4] & 0x0F) == 0) slot0.insert(slot0.end(), greyTables.begin() + long(i), greyTables.begin() + long(i + 2 + len));
    i += 2 + len;
  }
  slot0.insert(slot0.end(), {0xFF, 0xD9});
  TJpegRead alone;
  VXReadJPEGBuffer(image.data(), image.size(), slot0.data(), slot0.size(), alone.Bitmap, o, alone.Progress, alone.Params);
  // The colour image needs slot-1 tables for its chroma, so with slot 0 alone it must fail; its
  // reason is the one e must give.
  ASSERT_TRUE(alone.Aborting);
  TVXJPEGSequence g(slot0.data(), slot0.size(), o);
  TJpegRead d, e, f;
  // own fills slots 0 and 1 itself; e failing afterwards with alone's reason shows those tables
  // did not outlast own, and f shows the grey image still reads from slot 0.
  read(g, own, d);
  read(g, image, e);
  read(g, greyImage, f);
  EXPECT_FALSE(d.Aborting) << d.Reason();
  EXPECT_TRUE(e.Aborting);
  EXPECT_EQ(e.Reason(), alone.Reason());
  EXPECT_FALSE(f.Aborting) << f.Reason();
  EXPECT_TRUE(SameRows(f.Bitmap, DecodeJpegPlain(EncodeJpeg(grey), JCS_EXT_BGR)));
}

// A window of another image takes the rows in place, cut at its limits; the pixels around it are
// left alone. A window of another pixel format is not used: the bitmap gets the rows.
TEST(CodecJpeg, WindowTakesTheRowsInPlaceCutAtItsLimits) {
  // Rows land at X, Y of the 60 x 30 image and are cut at column Width and row Height: columns 10
  // to 49 (40 of the 45) and rows 5 to 29 (25 of the 37).
  const std::vector<uint8_t> file = EncodeJpeg(Spec(3, JCS_RGB));  // 45 x 37
  const TPlainDecode want = DecodeJpegPlain(file, JCS_EXT_BGR);
  TVXBitmap image(60, 30, vx24RGB);
  image.Fill(0x4D4D4D);
  TVXJPEGWindow w;
  // RowBlock hands back the first row and fills Step with the distance between rows.
  w.Row0 = image.RowBlock(w.Step);
  ASSERT_NE(w.Row0, nullptr);
  w.Width = 50;
  w.Height = 30;
  w.X = 10;
  w.Y = 5;
  TVXJPEGSequence q(nullptr, 0, TVXJPEGReadOptions::TIFFStrip(nullptr, false, false));
  TJpegRead r;
  bool inWindow = false;
  r.Rows = q.Read(file.data(), file.size(), &w, r.Bitmap, &inWindow, r.Progress, r.Params);
  ASSERT_FALSE(r.Aborting) << r.Reason();
  EXPECT_TRUE(inWindow);
  // Rows still counts all 37 decoded rows though only 25 fit; the bitmap stays empty because
  // nothing went to it.
  EXPECT_EQ(r.Rows, 37);
  EXPECT_EQ(r.Bitmap.Width(), 0);
  for (int y = 0; y < 30; ++y) {
    const auto* row = static_cast<const uint8_t*>(image.ScanLine(y));
    for (int x = 0; x < 60; ++x) {
      const bool inside = x >= 10 && x < 50 && y >= 5;
      for (int c = 0; c < 3; ++c) {
        // Window pixel (x, y) comes from decoded pixel (x - 10, y - 5), 3 bytes a pixel, 45 pixels
        // a decoded row.
        const int expected = inside ? want.Pixels[(size_t(y - 5) * want.Width + size_t(x - 10)) * 3 + size_t(c)] : 0x4D;
        ASSERT_EQ(row[x * 3 + c], expected) << x << "," << y;
      }
    }
  }

  // A vx8g window does not match the 24-bit decode, so the read sets inWindow false and fills the
  // bitmap instead.
  w.Format = vx8g;
  TJpegRead other;
  other.Rows = q.Read(file.data(), file.size(), &w, other.Bitmap, &inWindow, other.Progress, other.Params);
  EXPECT_FALSE(inWindow);
  EXPECT_TRUE(SameRows(other.Bitmap, want));
}

// A bitmap kept in a file hands out one row at a time: every row still arrives.
TEST(CodecJpeg, RowsReachABitmapStoredInAFile) {
  const std::vector<uint8_t> file = EncodeJpeg(Spec(3, JCS_RGB));
  TJpegRead r;
  // A minimum file size of 1 makes the bitmap keep its pixels in a temporary file, which the name
  // check then confirms.
  r.Bitmap.SetMinFileSize(1);
  ReadJpegInto(r, file, TVXJPEGReadOptions::File(r.Params));
  ASSERT_FALSE(r.Aborting) << r.Reason();
  ASSERT_FALSE(r.Bitmap.TempFileName().empty());
  EXPECT_TRUE(SameRows(r.Bitmap, DecodeJpegPlain(file, JCS_EXT_BGR)));
}

// Old-style JPEG in TIFF decodes a strip's rows only: a deliberate stop, not an error.
TEST(CodecJpeg, RowLimitStopsCleanlyAndMoreRowsThanTheImageAbort) {
  const std::vector<uint8_t> file = EncodeJpeg(Spec(3, JCS_RGB));
  TJpegRead r;
  // A limit of 8 rows stops after row 7 without aborting; that last row must still equal
  // libjpeg's.
  ReadJpegInto(r, file, TVXJPEGReadOptions::OldStyleTIFF(8, false));
  EXPECT_FALSE(r.Aborting) << r.Reason();
  EXPECT_EQ(r.Rows, 8);
  const TPlainDecode want = DecodeJpegPlain(file, JCS_EXT_BGR);
  EXPECT_EQ(0, std::memcmp(r.Bitmap.ScanLine(7), want.Pixels.data() + size_t(7) * want.Width * 3, size_t(want.Width) * 3));

  TJpegRead more;
  // 40 rows asked of a 37-row image: all 37 are delivered, then the read aborts with the count in
  // its reason.
  ReadJpegInto(more, file, TVXJPEGReadOptions::OldStyleTIFF(40, false));
  EXPECT_TRUE(more.Aborting);
  EXPECT_EQ(more.Rows, 37);
  EXPECT_EQ(more.Reason(), "the JPEG data holds 37 of the 40 rows wanted");
}

// Picks the largest denominator whose output still reaches the wanted width and height, from 800 x
// 600: 100 x 75 fits an eighth; 101 wide needs a quarter (200); 300 x 300 takes half (400 x 300, a
// quarter's 150 falls short); 401 wide only full size; 400 x 300 exactly half. A wanted width of 0
// gives full size although 300 high alone would allow half.
TEST(CodecJpeg, AutoCalcScaleIsTheLargestThatKeepsTheWantedSize) {
  TJpegSpec s = Spec(3, JCS_RGB);
  s.Width = 800;
  s.Height = 600;
  const std::vector<uint8_t> file = EncodeJpeg(s);
  struct {
    int W, H, Used, OutW;
  } cases[] = {{100, 75, 8, 100}, {101, 75, 4, 200}, {300, 300, 2, 400}, {0, 300, 1, 800}, {401, 10, 1, 800}, {400, 300, 2, 400}};
  for (const auto& c : cases) {
    TJpegRead r;
    ReadJpegFile(r, file, [&](TIOParams& p) {
      p.SetJPEG_Scale(ioJPEG_AUTOCALC);
      p.SetWidth(c.W);
      p.SetHeight(c.H);
    });
    ASSERT_FALSE(r.Aborting) << r.Reason();
    EXPECT_EQ(r.Params.JPEG_Scale_Used(), c.Used) << c.W << "x" << c.H;
    EXPECT_EQ(r.Bitmap.Width(), c.OutW) << c.W << "x" << c.H;
  }
}

// Unit 1 is dots per inch as written; unit 2 is dots per cm, 100 * 2.54 = 254 and 118 * 2.54 =
// 299.72, cut to 299; unit 0 with 1:1 gives 1 and 1.
TEST(CodecJpeg, ResolutionFromTheJFIFDensity) {
  struct {
    int Unit, X, Y, DpiX, DpiY;
  } cases[] = {{1, 300, 150, 300, 150}, {2, 100, 118, 254, 299}, {0, 1, 1, 1, 1}};
  for (const auto& c : cases) {
    TJpegSpec s = Spec(3, JCS_RGB);
    s.DensityUnit = c.Unit;
    s.XDensity = c.X;
    s.YDensity = c.Y;
    TJpegRead r;
    // The last argument true reads the header only, which is enough for the density.
    ReadJpegFile(r, EncodeJpeg(s), {}, true);
    EXPECT_EQ(r.Params.DpiX(), c.DpiX) << c.Unit;
    EXPECT_EQ(r.Params.DpiY(), c.DpiY) << c.Unit;
  }
}

// Three segments come back with the given APP0 at index 1, so an earlier APP0 in the file is the
// one left out while a later one is kept, in file order.
TEST(CodecJpeg, MarkerListKeepsEverySegmentButTheFirstAPP0) {
  TJpegSpec s = Spec(3, JCS_RGB);
  s.Markers = {TextMarker(0xFE, "a comment"), TextMarker(0xE0, "second APP0"), TextMarker(0xEF, "APP15")};
  TJpegRead r;
  ReadJpegFile(r, EncodeJpeg(s), {}, true);
  const TVXJPEGMarkerList& m = r.Params.JPEG_MarkerList();
  ASSERT_EQ(m.Count(), 3);
  EXPECT_EQ(m.MarkerType(0), 0xFE);
  EXPECT_EQ(std::string(m.MarkerData(0).begin(), m.MarkerData(0).end()), "a comment");
  EXPECT_EQ(m.MarkerType(1), 0xE0);
  EXPECT_EQ(m.MarkerType(2), 0xEF);
}

struct TIccCase {
  const char* Name;
  std::vector<TJpegMarker> Markers;
  bool Loaded;
};

// Filler chunk data of n copies of c, for chunks the reader must throw away.
std::vector<uint8_t> Part(char c, size_t n) { return std::vector<uint8_t>(n, uint8_t(c)); }

// A profile-shaped block of 3 x 100 bytes ("acsp" at 36, its size at 0), in three parts.
std::vector<uint8_t> IccBytes() {
  std::vector<uint8_t> p(300, 7);
  // 0 * 2^24 + 0 * 2^16 + 1 * 256 + 44 = 300, the whole block's length.
  p[0] = 0, p[1] = 0, p[2] = 1, p[3] = 44;  // 300
  std::memcpy(&p[36], "acsp", 4);
  return p;
}
// Part i, for i from 0 to 2, is bytes i * 100 up to (i + 1) * 100 of the block.
std::vector<uint8_t> IccPart(int i) {
  const std::vector<uint8_t> p = IccBytes();
  return std::vector<uint8_t>(p.begin() + i * 100, p.begin() + (i + 1) * 100);
}

TEST(CodecJpeg, IccProfileChunks) {
  // An APP2 with the identifier and a sequence number but no chunk count, too short to be a chunk.
  TJpegMarker shortSegment{0xE2, {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1}};
  const TIccCase cases[] = {
      {"InOrder", {IccChunk(1, 3, IccPart(0)), IccChunk(2, 3, IccPart(1)), IccChunk(3, 3, IccPart(2))}, true},
      {"Shuffled", {IccChunk(2, 3, IccPart(1)), IccChunk(1, 3, IccPart(0)), IccChunk(3, 3, IccPart(2))}, true},
      {"BadNumbersIgnored",
       {IccChunk(0, 3, Part('x', 5)), IccChunk(2, 3, IccPart(1)), IccChunk(4, 3, Part('y', 5)), shortSegment,
        IccChunk(1, 3, IccPart(0)), IccChunk(3, 3, IccPart(2))},
       true},
      {"RepeatedChunkDoesNotCountTwice", {IccChunk(1, 3, IccPart(0)), IccChunk(1, 3, IccPart(0)), IccChunk(3, 3, IccPart(2))}, false},
      {"OtherCountIgnored", {IccChunk(1, 3, IccPart(0)), IccChunk(2, 2, IccPart(1)), IccChunk(3, 3, IccPart(2))}, false},
      {"Missing", {IccChunk(1, 3, IccPart(0)), IccChunk(3, 3, IccPart(2))}, false},
  };
  for (const TIccCase& c : cases) {
    TJpegSpec s = Spec(3, JCS_RGB);
    s.Markers = c.Markers;
    TJpegRead r;
    ReadJpegFile(r, EncodeJpeg(s), {}, true);
    // No case fails the load: a profile that cannot be put together is left out, not an error.
    ASSERT_FALSE(r.Aborting) << c.Name << ": " << r.Reason();
    EXPECT_EQ(r.Params.HasInputICCProfile(), c.Loaded) << c.Name;
    if (c.Loaded) {
      // When loaded, the profile must be the three parts joined by sequence number, whatever order
      // they came in, with the bogus chunks left out.
      EXPECT_EQ(r.Params.InputICCProfile()->Raw(), IccBytes()) << c.Name;
    }
  }
}

TEST(CodecJpeg, XmpAndIptcFromTheirMarkers) {
  const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'></x:xmpmeta>";
  std::string app1("http://ns.adobe.com/xap/1.0/");
  app1.push_back('\0');
  app1 += xmp;
  // An IIM data set 2:120 (caption) "Hello" after the Photoshop resource header.
  std::vector<uint8_t> app13;
  // Photoshop resource data holding one IIM data set, the form the IPTC reader looks for in APP13.
  const std::string ps = "Photoshop 3.0";
  app13.insert(app13.end(), ps.begin(), ps.end());
  app13.push_back(0);
  const uint8_t res[] = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0, 0, 0, 0, 10, 0x1C, 2, 120, 0, 5, 'H', 'e', 'l', 'l', 'o'};
  app13.insert(app13.end(), std::begin(res), std::end(res));
  TJpegSpec s = Spec(3, JCS_RGB);
  s.Markers = {TextMarker(0xE1, "not xmp"), TextMarker(0xE1, app1), TJpegMarker{0xED, app13}};
  TJpegRead r;
  ReadJpegFile(r, EncodeJpeg(s));
  ASSERT_FALSE(r.Aborting) << r.Reason();
  EXPECT_EQ(r.Params.XMP_Info(), xmp);
  EXPECT_EQ(r.Params.ReadIPTCField(2, 120), "Hello");

  TJpegRead off;
  // With metadata off the same file yields no XMP and no IPTC fields.
  ReadJpegFile(off, EncodeJpeg(s), [](TIOParams& p) { p.SetGetMetaData(false); });
  EXPECT_TRUE(off.Params.XMP_Info().empty());
  EXPECT_EQ(off.Params.IPTC_Info().Count(), 0);
}

TEST(CodecJpeg, StartIsFoundWithinTheFirst150Bytes) {
  const std::vector<uint8_t> file = EncodeJpeg(Spec(3, JCS_RGB));
  // 149 bytes of junk still leave the SOI inside the search, 150 push it past.
  for (size_t junk : {size_t(0), size_t(1), size_t(149), size_t(150)}) {
    std::vector<uint8_t> f(junk, 0xAA);
    f.insert(f.end(), file.begin(), file.end());
    TJpegRead r;
    ReadJpegFile(r, f);
    EXPECT_EQ(r.Aborting, junk >= 150) << junk;
    if (junk >= 150) EXPECT_EQ(r.Reason(), "no JPEG start of image within the first 150 bytes");
    else EXPECT_EQ(r.Bitmap.Width(), 45) << junk;
  }
}

// Truncated data: libjpeg pads the missing rows and warns; the load succeeds with the count.
TEST(CodecJpeg, TruncatedFileLoadsPaddedWithWarnings) {
  TJpegSpec s = Spec(3, JCS_RGB);
  s.Width = 64;
  s.Height = 64;
  std::vector<uint8_t> file = EncodeJpeg(s);
  // Keeping two thirds cuts into the entropy data, so libjpeg warns and fills the rest.
  file.resize(file.size() * 2 / 3);
  const TPlainDecode want = DecodeJpegPlain(file, JCS_EXT_BGR);
  ASSERT_GT(want.Warnings, 0);
  TJpegRead r;
  ReadJpegFile(r, file);
  ASSERT_FALSE(r.Aborting) << r.Reason();
  EXPECT_TRUE(SameRows(r.Bitmap, want));
  EXPECT_GT(r.Params.JPEG_WarningTot(), 0);
  // The warning count and last code must equal the reference decode's, not only be nonzero.
  EXPECT_EQ(r.Params.JPEG_WarningTot(), want.Warnings);
  EXPECT_EQ(r.Params.JPEG_WarningCode(), want.LastWarning);
}

// A small file declaring 65500 x 65500: refused by the size check before libjpeg's buffers or the
// bitmap are allocated.
TEST(CodecJpeg, HugeDeclaredSizeIsRefusedBeforeAllocating) {
  // In the SOF0 segment the height sits at marker + 5 and the width at + 7, both big-endian; 0xFF
  // * 256 + 0xDC = 65500. The loop bound keeps i + 8 inside the file.
  std::vector<uint8_t> file = EncodeJpeg(Spec(3, JCS_RGB));
  for (size_t i = 0; i + 8 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xC0) {
      file[i + 5] = file[i + 7] = 0xFF;
      file[i + 6] = file[i + 8] = 0xDC;
      break;
    }
  TJpegRead r;
  ReadJpegFile(r, file);
  EXPECT_TRUE(r.Aborting);
  EXPECT_NE(r.Reason().find("65500"), std::string::npos) << r.Reason();
  // An empty bitmap shows the refusal came before the bitmap was sized.
  EXPECT_TRUE(r.Bitmap.IsEmpty());
}

// Each scan of a progressive file passes over the whole image: a small file repeating one scan
// over and over is refused past the scan limit instead of keeping the decoder busy.
TEST(CodecJpeg, ProgressiveScansAreLimited) {
  // The last SOS up to the EOI is copied; the file without its EOI then gets that scan repeated
  // and an EOI put back.
  TJpegSpec s = Spec(3, JCS_RGB);
  s.Progressive = true;
  const std::vector<uint8_t> file = EncodeJpeg(s);
  size_t lastScan = 0;
  for (size_t i = 0; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xDA) lastScan = i;
  ASSERT_GT(lastScan, 0u);
  const std::vector<uint8_t> scan(file.begin() + std::ptrdiff_t(lastScan), file.end() - 2);
  // 20 below the limit leaves room for the file's own scans, so that file stays within it; one
  // past the limit must be refused.
  for (int repeats : {kVXJpegMaxScans - 20, kVXJpegMaxScans + 1}) {
    std::vector<uint8_t> f(file.begin(), file.end() - 2);
    for (int i = 0; i < repeats; ++i) f.insert(f.end(), scan.begin(), scan.end());
    f.insert(f.end(), {0xFF, 0xD9});
    TJpegRead r;
    ReadJpegFile(r, f);
    if (repeats > kVXJpegMaxScans) {
      EXPECT_TRUE(r.Aborting);
      EXPECT_EQ(r.Reason(), "JPEG error: too many scans in the JPEG data");
    } else {
      EXPECT_FALSE(r.Aborting) << r.Reason();
      EXPECT_GT(r.Params.JPEG_WarningTot(), 0);  // the repeated scans are bogus progression
    }
  }
}

// Each bad file goes through the general loader as JPEG, checking that the reason reaches the
// caller unchanged.
TEST(CodecJpeg, BadFilesFailWithTheirReason) {
  const std::vector<uint8_t> good = EncodeJpeg(Spec(3, JCS_RGB));
  std::vector<uint8_t> noFrame(good.begin(), good.begin() + 2);
  noFrame.insert(noFrame.end(), {0xFF, 0xD9});
  std::vector<uint8_t> badMarker = good;
  // Byte 2 is the 0xFF of the segment after the SOI, byte 3 its code.
  badMarker[3] = 0x02;  // the APP0 code after the SOI becomes a reserved marker
  struct {
    const char* Name;
    std::vector<uint8_t> File;
    const char* Reason;
  } cases[] = {
      {"NoStart", std::vector<uint8_t>(200, 0xFF), "no JPEG start of image within the first 150 bytes"},
      {"SOIOnly", {0xFF, 0xD8, 0xFF}, "JPEG error: JPEG datastream contains no image"},
      {"NoFrame", noFrame, "JPEG error: JPEG datastream contains no image"},
      {"BadMarker", badMarker, "JPEG error: Unsupported marker type 0x02"},
  };
  for (const auto& c : cases) {
    TLoaded l = LoadAs(c.File, fftJPEG);
    EXPECT_FALSE(l.ok) << c.Name;
    EXPECT_EQ(l.error(), c.Reason) << c.Name;
  }
}

TEST(CodecJpeg, FailingStreamEndsTheReadWithAReason) {
  TJpegSpec s = Spec(3, JCS_RGB);
  s.Width = s.Height = 300;
  const std::vector<uint8_t> file = EncodeJpeg(s);
  // The stream fails half way through a 300 x 300 file, inside the entropy data; the stream's own
  // error text ends the reason.
  TFailingStream stream(file, int64_t(file.size() / 2));
  TJpegRead r;
  VXReadJPEG(stream, r.Bitmap, r.Params, r.Progress, false);
  EXPECT_TRUE(r.Aborting);
  EXPECT_EQ(r.Reason(), "the JPEG data could not be read: disk read error");
}

// A header-only read at an eighth reports the coded 45 x 37 as Width and Height, unlike the full
// decode's scaled size, while Scale_Used still says 8.
TEST(CodecJpeg, HeaderOnlyReadGivesTheFullSizeAndLeavesTheBitmap) {
  TJpegRead r;
  ReadJpegFile(r, EncodeJpeg(Spec(3, JCS_RGB)), [](TIOParams& p) { p.SetJPEG_Scale(ioJPEG_EIGHTH); }, true);
  ASSERT_FALSE(r.Aborting) << r.Reason();
  EXPECT_TRUE(r.Bitmap.IsEmpty());
  EXPECT_EQ(r.Params.Width(), 45);
  EXPECT_EQ(r.Params.Height(), 37);
  EXPECT_EQ(r.Params.JPEG_Scale_Used(), 8);
}

// Without an Exif thumbnail, a full-size thumbnail request decodes the image reduced, at least
// 300 x 300 where it can.
TEST(CodecJpeg, ThumbnailRequestWithoutExifDecodesReduced) {
  // 1300 x 1250 at a quarter is 325 x 313, still at least 300 each way; an eighth (163 x 157) is
  // not, so 4 is chosen. The requested Scale and flag are left as set.
  TJpegSpec s = Spec(3, JCS_RGB);
  s.Width = 1300;
  s.Height = 1250;
  TJpegRead r;
  ReadJpegFile(r, EncodeJpeg(s), [](TIOParams& p) { p.SetJPEG_GetExifThumbnail(true); });
  ASSERT_FALSE(r.Aborting) << r.Reason();
  EXPECT_EQ(r.Bitmap.Width(), 325);
  EXPECT_EQ(r.Params.JPEG_Scale_Used(), 4);
  EXPECT_EQ(r.Params.JPEG_Scale(), ioJPEG_FULLSIZE);
  EXPECT_TRUE(r.Params.JPEG_GetExifThumbnail());
}

// Same checks as the banded test, here on the default path with 200 rows; setting Aborting from
// the callback once 50 is reached must end the read.
TEST(CodecJpeg, ProgressReachesOneHundredAndAStopEndsTheRead) {
  TJpegSpec s = Spec(3, JCS_RGB);
  s.Height = 200;
  const std::vector<uint8_t> file = EncodeJpeg(s);
  TJpegRead r;
  std::vector<int> seen;
  r.Progress.fOnProgress = [&](TVXObject*, int per) { seen.push_back(per); };
  ReadJpegFile(r, file);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100);

  TJpegRead stopped;
  stopped.Progress.fOnProgress = [&](TVXObject*, int per) {
    if (per >= 50) stopped.Aborting = true;
  };
  ReadJpegFile(stopped, file);
  EXPECT_TRUE(stopped.Aborting);
}

// The grey file arrives through the loader as 8-bit grey, with grey colour space reported.
TEST(CodecJpeg, LoadsThroughTheIOComponent) {
  TLoaded l = LoadAs(EncodeJpeg(Spec(1, JCS_GRAYSCALE)), fftJPEG, true);
  ASSERT_TRUE(l.ok) << l.error();
  EXPECT_EQ(l.bmp().PixelFormat(), vx8g);
  EXPECT_EQ(l.params().JPEG_ColorSpace(), ioJPEG_GRAYLEV);
}

}  // namespace
