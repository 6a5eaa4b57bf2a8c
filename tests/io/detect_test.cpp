// Format detection by content: every format's minimal header and its one-byte-off variant, the
// order between formats whose signatures overlap, the size conditions on the whole stream, the
// restored position, swallowed failures, plug-in tests, and the extension policies of file
// detection.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/stream.h"
#include "io/detect.h"
#include "io/file_formats.h"
#include "io/signatures.h"
#include "settings/global_settings.h"
#include "tests/io/detect_samples.h"

using namespace vx;
using namespace vx::testing_io;
namespace fs = std::filesystem;

namespace {

// Runs detection from position 0 of a memory stream over the bytes. A result of 0 means no test
// accepted the content, and that is what every refused case below expects.
int32_t Detect(const Bytes& b) {
  TVXMemoryStream s(b.data(), b.size());
  return VXDetectStreamFormat(s);
}

// One parametrised case: a name that also becomes the gtest suffix, the input bytes, and the
// expected format id, where 0 means detection must refuse the content.
struct TCase {
  const char* name;
  Bytes bytes;
  int32_t expected;
};

// Lets gtest print a failing parameter by its name instead of dumping the whole byte vector.
void PrintTo(const TCase& c, std::ostream* os) { *os << c.name; }

// Each format's smallest accepted header is paired with variants one byte or one length unit off,
// which must give 0. The pairs pin the exact thresholds: for example, GIF is accepted at 14 bytes
// and refused at 13, and BMP is accepted at 15 and refused at 14.
std::vector<TCase> SignatureCases() {
  std::vector<TCase> c;
  auto add = [&](const char* name, Bytes b, int32_t id) { c.push_back({name, std::move(b), id}); };

  // JFIF needs the text, a zero byte right after it, and at least 13 bytes in all. A non-zero byte
  // after the text, or a total of 12 bytes, is refused.
  add("JFIF", TBytes().Text("JFIF").Raw({0}).PadTo(13), fftJPEG);
  add("JFIF_NoTerminator", TBytes().Text("JFIF").Raw({1}).PadTo(13), 0);
  add("JFIF_TwelveBytes", TBytes().Text("JFIF").Raw({0}).PadTo(12), 0);

  add("GIF", TBytes().Text("GIF89a").PadTo(14), fftGIF);
  add("GIF_ThirteenBytes", TBytes().Text("GIF89a").PadTo(13), 0);
  add("GIF_WrongLetter", TBytes().Text("GIE89a").PadTo(14), 0);

  // Two PCX text forms: "PCX2" needs a zero terminator and 13 bytes, while "PCX" plus a zero needs
  // only 5 bytes. The 4-byte version of the short form is refused.
  add("PCX2", TBytes().Text("PCX2").Raw({0}).PadTo(13), fftPCX);
  add("PCX2_NoTerminator", TBytes().Text("PCX2").Raw({'!'}).PadTo(13), 0);
  add("PCXText", TBytes().Text("PCX").Raw({0}).PadTo(5), fftPCX);
  add("PCXText_FourBytes", TBytes().Text("PCX").Raw({0}), 0);

  add("BMP", TBytes().Text("BM").PadTo(15), fftBMP);
  add("BMP_FourteenBytes", TBytes().Text("BM").PadTo(14), 0);
  add("BMP_WrongLetter", TBytes().Text("BN").PadTo(15), 0);

  // The binary PCX header is accepted with 0x05 as its second byte and refused with 0x06. It needs
  // 129 bytes, so the 128-byte version is refused.
  add("PCXHeader", TBytes().Raw({0x0A, 0x05}).PadTo(129), fftPCX);
  add("PCXHeader_Version6", TBytes().Raw({0x0A, 0x06}).PadTo(129), 0);
  add("PCXHeader_128Bytes", TBytes().Raw({0x0A, 0x05}).PadTo(128), 0);

  add("TIFFText", TBytes().Text("TIFF").Raw({0}).PadTo(13), fftTIFF);
  add("TIFFText_TwelveBytes", TBytes().Text("TIFF").Raw({0}).PadTo(12), 0);

  add("HDPhoto", HDPhoto(), fftHDP);
  add("HDPhoto_TagMissing", HDPhoto(0xBCC2), 0);

  // The second header word may hold any value (TIFF_OtherMagic), but byte 1 must repeat the
  // byte-order mark. The directory offset at byte 4 must be non-zero and lie inside the data, and
  // the whole directory must fit: cutting 5 bytes off the end refuses it.
  add("TIFF_LittleEndian", PlainTIFF(true), fftTIFF);
  add("TIFF_BigEndian", PlainTIFF(false), fftTIFF);
  add("TIFF_OtherMagic", PlainTIFF(true, 0x1234), fftTIFF);
  add("TIFF_NoImageLength", ClassicTIFF(true, 42, {{256, 3, 1, 10}, {258, 3, 1, 8}}), 0);
  add("TIFF_WrongMark", TBytes(PlainTIFF(true)).Set(1, 'J'), 0);
  add("TIFF_OffsetZero", TBytes(PlainTIFF(true)).Set(4, 0), 0);
  add("TIFF_OffsetAtSize", TBytes(PlainTIFF(true)).Set(4, 38), 0);
  add("TIFF_DirectoryCut", [] { Bytes b = PlainTIFF(true); b.resize(b.size() - 5); return b; }(), 0);
  // BigTIFF needs 8 in its offset-size field and accepts a directory placed further on (at 40). An
  // offset of 16, which points into the padding instead of at that directory, is refused.
  add("BigTIFF", BigTIFF(), fftTIFF);
  add("BigTIFF_OffsetSize4", BigTIFF(4), 0);
  add("BigTIFF_DirectoryFurtherOn", BigTIFF(8, 40), fftTIFF);
  add("BigTIFF_OffsetIntoPadding", TBytes(BigTIFF(8, 40)).Set(8, 16), 0);

  // The full signature is required: PNG_EightBytes drops the last byte, so one byte less than
  // PNGSignature() is refused.
  add("PNG", PNGSignature(), fftPNG);
  add("PNG_EightBytes", [] { Bytes b = PNGSignature(); b.pop_back(); return b; }(), 0);
  add("PNG_WrongLetter", TBytes(PNGSignature()).Set(3, 'H'), 0);

  // "DICM" must sit exactly 128 bytes after the entry position. At 127 it is refused.
  add("DICOM", TBytes().Fill(128).Text("DICM"), fftDICOM);
  add("DICOM_WrongLetter", TBytes().Fill(128).Text("DICN"), 0);
  add("DICOM_Shifted", TBytes().Fill(127).Text("DICM"), 0);

  // The entry pairs read as {size, offset}: 22 is 6 + 16, the first byte after a one-entry
  // directory, so an offset of 21 lies inside the entry. With two entries the data starts at 6 +
  // 32 = 38. An entry of size 0, a set reserved byte, or data cut short is refused.
  add("ICO", IconDirectory(1, {{40, 22}}), fftICO);
  add("ICO_ReservedByteSet", IconDirectory(1, {{40, 22}}, 1), 0);
  add("ICO_OffsetInsideEntry", IconDirectory(1, {{40, 21}}), 0);
  add("ICO_SecondEntryEmpty", IconDirectory(1, {{40, 38}, {0, 60}}), 0);
  add("ICO_TwoEntries", IconDirectory(1, {{40, 38}, {40, 60}}), fftICO);
  add("ICO_EntryCut", [] {  // the second entry runs past the data
        Bytes b = IconDirectory(1, {{40, 38}, {40, 60}});
        // 6 + 16 + 10 = 32 bytes keeps the header, the whole first entry and only 10 bytes of the
        // second.
        b.resize(6 + 16 + 10);
        return b;
      }(), 0);
  add("ICO_TwentyTwoBytes", [] { Bytes b = IconDirectory(1, {{40, 22}}); b.resize(22); return b; }(), 0);

  // The directory type decides between icon (1) and cursor (2). A type of 3 is refused.
  add("CUR", IconDirectory(2, {{40, 22}}), fftCUR);
  add("CUR_Type3", IconDirectory(3, {{40, 22}}), 0);

  // Each single change to a valid Targa header is refused: a depth of 23, zero at byte 12, 2 at
  // byte 1, 4 at byte 2, or one byte less than Targa() returns.
  add("TGA", Targa(), fftTGA);
  add("TGA_Depth23", Targa(23), 0);
  add("TGA_ZeroWidth", TBytes(Targa()).Set(12, 0), 0);
  add("TGA_ColourMapType2", TBytes(Targa()).Set(1, 2), 0);
  add("TGA_Type4", TBytes(Targa()).Set(2, 4), 0);
  add("TGA_SeventeenBytes", [] { Bytes b = Targa(); b.pop_back(); return b; }(), 0);

  // The PXM header is read as tokens. A "#" comment runs to the end of its line, and bytes other
  // than digits separate tokens (so "-4 +8" reads as 4 and 8). Width and height must be non-zero,
  // all digits and not overflowing. Only the upper-case "P" forms shown pass, and P7 is refused.
  add("PXM", TBytes().Text("P6\n3 2\n255\n"), fftPXM);
  add("PXM_Comments", TBytes().Text("# made by hand\n#\nP1 # odd\n 7\r\n# and\n9"), fftPXM);
  add("PXM_SkipsAnyOtherByte", TBytes().Text("P5 -4 +8"), fftPXM);
  add("PXM_P7", TBytes().Text("P7\n3 2\n255\n"), 0);
  add("PXM_ZeroWidth", TBytes().Text("P6 0 2 255"), 0);
  add("PXM_LetterInHeight", TBytes().Text("P6 3 2x 255"), 0);
  add("PXM_OnlyWidth", TBytes().Text("P6 3"), 0);
  add("PXM_LowerCase", TBytes().Text("p6 3 2"), 0);
  // The unterminated comment swallows "3 2", so no width or height remains.
  add("PXM_CommentNotEnded", TBytes().Text("P6 #3 2"), 0);
  add("PXM_HugeWidth", TBytes().Text("P6 99999999999 2"), 0);

  // All 12 bytes must match: changing only the last byte refuses it.
  add("JP2", TBytes().U32BE(12).U32BE(0x6A502020).U32BE(0x0D0A870A), fftJP2);
  add("JP2_LastByte", TBytes().U32BE(12).U32BE(0x6A502020).U32BE(0x0D0A870B), 0);

  add("J2K", TBytes().Raw({0xFF, 0x4F, 0xFF, 0x51}), fftJ2K);
  add("J2K_WrongMarker", TBytes().Raw({0xFF, 0x4F, 0xFF, 0x52}), 0);

  // The four bytes after the RIFF size must match the form type exactly.
  add("AVI", TBytes().Text("RIFF").U32LE(100).Text("AVI "), fftAVI);
  add("AVI_WAVE", TBytes().Text("RIFF").U32LE(100).Text("AVI!"), 0);

  // Page offsets follow the magic until a zero entry. Each offset must point inside the data: 22
  // is inside 24 bytes, while 24 is refused.
  add("DCX", TBytes().U32LE(0x3ADE68B1).U32LE(20).U32LE(22).U32LE(0).PadTo(24), fftDCX);
  add("DCX_OffsetAtSize", TBytes().U32LE(0x3ADE68B1).U32LE(20).U32LE(24).U32LE(0).PadTo(24), 0);
  add("DCX_WrongMagic", TBytes().U32LE(0x3ADE68B2).U32LE(20).U32LE(0).PadTo(24), 0);

  add("WMF", Metafile(), fftWMF);
  // The header-size field at byte 2 is checked for both the plain and the placeable form, and a
  // value of 10 is refused in each.
  add("WMF_HeaderSize10", TBytes(Metafile()).Set(2, 10), 0);
  add("WMF_Placeable", PlaceableMetafile(), fftWMF);
  add("WMF_PlaceableHeaderSize10", PlaceableMetafile(10), 0);

  add("EMF", EnhancedMetafile(), fftEMF);
  add("EMF_Signature", EnhancedMetafile(0x464D4521), 0);
  // The enhanced metafile needs every byte EnhancedMetafile() returns; one byte less is refused.
  add("EMF_43Bytes", [] { Bytes b = EnhancedMetafile(); b.pop_back(); return b; }(), 0);

  // Each Photoshop field is range-checked on its own: 25 channels, version 3 at byte 5, depth 17
  // at byte 23 and mode 10 at byte 25 are each refused.
  add("PSD", Photoshop(), fftPSD);
  add("PSD_25Channels", Photoshop(25), 0);
  add("PSD_Version3", TBytes(Photoshop()).Set(5, 3), 0);
  add("PSD_Depth17", TBytes(Photoshop()).Set(23, 17), 0);
  add("PSD_Mode10", TBytes(Photoshop()).Set(25, 10), 0);

  // The version character after "VXV" is accepted up to 'W' and refused at 'X'.
  add("VectorObjects", TBytes().Text("VXV1"), fftVectorObjects);
  add("VectorObjects_LastVersion", TBytes().Text("VXVW"), fftVectorObjects);
  add("VectorObjects_VersionX", TBytes().Text("VXVX"), 0);

  // The layer count after the text must be positive. Both 0 and 0x80000000, which is negative as a
  // signed 32-bit value, are refused.
  add("Layers", TBytes().Text("VANTRIXLAYERS").U32LE(1), fftLayers);
  add("Layers_NoLayer", TBytes().Text("VANTRIXLAYERS").U32LE(0), 0);
  add("Layers_NegativeCount", TBytes().Text("VANTRIXLAYERS").U32LE(0x80000000u), 0);

  add("VectorAll", VectorAll(), fftVectorAll);
  add("VectorAll_OffsetPastSize", VectorAll(26), 0);

  // The JPEG start bytes FF D8 FF are searched for near the front. A start at 149 is found, one at
  // 150 or 200 is not, and FF D8 FE does not count.
  add("JPEGSearch_Start", TBytes().Raw({0xFF, 0xD8, 0xFF, 0xDB}).PadTo(20), fftJPEG);
  add("JPEGSearch_After50", TBytes().Fill(50, 0xEE).Raw({0xFF, 0xD8, 0xFF, 0xDB}).PadTo(100), fftJPEG);
  add("JPEGSearch_At149", TBytes().Fill(149, 0xEE).Raw({0xFF, 0xD8, 0xFF}), fftJPEG);
  add("JPEGSearch_At150", TBytes().Fill(150, 0xEE).Raw({0xFF, 0xD8, 0xFF}), 0);
  add("JPEGSearch_After200", TBytes().Fill(200, 0xEE).Raw({0xFF, 0xD8, 0xFF, 0xDB}).PadTo(300), 0);
  add("JPEGSearch_Incomplete", TBytes().Fill(10, 0xEE).Raw({0xFF, 0xD8, 0xFE}).PadTo(40), 0);

  // Inputs too short for any test give 0 rather than failing.
  add("Empty", Bytes{}, 0);
  add("OneByte", Bytes{0xFF}, 0);
  return c;
}

class IoDetectSignature : public ::testing::TestWithParam<TCase> {};

// Each case runs twice: from position 0, and after 100 bytes of 0xEE with the stream at 100. The
// second run shows that offsets count from the entry position and that the position is restored
// either way.
TEST_P(IoDetectSignature, FromTheStartAndEmbedded) {
  const TCase& c = GetParam();
  EXPECT_EQ(Detect(c.bytes), c.expected);

  // The same content after 100 bytes of something else: offsets count from the entry position,
  // and the position comes back.
  Bytes embedded(100 + c.bytes.size(), 0xEE);
  // Copies the case bytes after the 100 filler bytes, so they start at the entry position.
  std::copy(c.bytes.begin(), c.bytes.end(), embedded.begin() + 100);
  TVXMemoryStream s(embedded.data(), embedded.size());
  s.Seek(100, soBeginning);
  int32_t inside = VXDetectStreamFormat(s);
  EXPECT_EQ(s.Position(), 100);
  // Refused cases are not compared inside, because a case refused for its size can pass there:
  // BMP_FourteenBytes becomes a 114-byte stream.
  if (c.expected != 0) {
    EXPECT_EQ(inside, c.expected);  // size conditions only get easier
  }
}

// The lambda names each instance after its case. gtest requires these names to be unique and made
// only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(IoFormats, IoDetectSignature, ::testing::ValuesIn(SignatureCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Where two tests could both accept the content, the earlier one decides.
std::vector<TCase> OrderCases() {
  // Each content here could satisfy more than one format test, so the expected id records which
  // test comes first.
  std::vector<TCase> c;
  auto add = [&](const char* name, Bytes b, int32_t id) { c.push_back({name, std::move(b), id}); };

  // "BM" at 0 and FF D8 FF at 2 both match, and BMP is expected.
  add("BMPBeforeJPEGSearch", TBytes().Text("BM").Raw({0xFF, 0xD8, 0xFF}).PadTo(20), fftBMP);
  // PadTo(128) puts "DICM" at offset 128, so both the PCX header and DICOM match. PCX is expected.
  add("PCXHeaderBeforeDICOM", TBytes().Raw({0x0A, 0x05}).PadTo(128).Text("DICM"), fftPCX);
  add("HDPhotoBeforeTIFF", [] {
        TBytes t;
        // The header is "II", the bytes BC 01, a directory offset of 8 and 7 entries. Each entry
        // is 12 bytes with type 4, count 1 and value 1, and a zero next-directory offset ends it:
        // 8 + 2 + 84 + 4 = 98 bytes.
        t.Text("II").Raw({0xBC, 0x01}).U32LE(8).U16LE(7);
        for (uint16_t tag : {256, 257, 0xBC01, 0xBC80, 0xBC81, 0xBCC0, 0xBCC1})
          t.U16LE(tag).U16LE(4).U32LE(1).U32LE(1);
        return Bytes(t.U32LE(0));
      }(), fftHDP);
  // Canon raw: a TIFF with "CR" at 8.
  add("CanonRawIsRaw", [] {
        TBytes t;
        // The directory offset is 16: 8 header bytes, then "CR" at 8 followed by a 2-byte and a
        // 4-byte field, so the 2-entry directory starts at 16.
        t.Text("II").U16LE(42).U32LE(16).Text("CR").U16LE(2).U32LE(0).U16LE(2);
        for (uint16_t tag : {256, 257}) t.U16LE(tag).U16LE(3).U32LE(1).U32LE(100);
        return Bytes(t.U32LE(0));
      }(), fftRAW);
  add("CanonRawOneOff", [] {
        TBytes t;
        // The same layout with "CQ" at 8 is an ordinary TIFF, so only those two letters make it
        // raw.
        t.Text("II").U16LE(42).U32LE(16).Text("CQ").U16LE(2).U32LE(0).U16LE(2);
        for (uint16_t tag : {256, 257}) t.U16LE(tag).U16LE(3).U32LE(1).U32LE(100);
        return Bytes(t.U32LE(0));
      }(), fftTIFF);
  add("OlympusRawIsRaw", TBytes(PlainTIFF(true, 0x4F52)).PadTo(40), fftRAW);  // "IIRO"
  // TIFF containers of sensor data go on to the later tests; nothing else claims them here.
  add("DNGIsLeftToTheRawEngine",
      ClassicTIFF(true, 42, {{256, 3, 1, 10}, {257, 3, 1, 10}, {50706, 1, 4, 0x00000401}}), 0);
  // The same directory whose tag 50706 has a count of 3 instead of 4 is no longer left to later
  // tests and counts as a plain TIFF.
  add("DNGWrongCount",
      ClassicTIFF(true, 42, {{256, 3, 1, 10}, {257, 3, 1, 10}, {50706, 1, 3, 0x00000401}}), fftTIFF);
  add("CFAPhotometricIsLeftToTheRawEngine",
      ClassicTIFF(false, 42, {{256, 3, 1, 10}, {257, 3, 1, 10}, {262, 3, 1, 32803}}), 0);
  add("LinearRawPhotometricIsLeftToTheRawEngine",
      ClassicTIFF(true, 42, {{256, 3, 1, 10}, {257, 3, 1, 10}, {262, 3, 1, 34892}}), 0);
  // Among the tag-262 values tested, 32803 and 34892 give 0 while 2 gives TIFF.
  add("RGBPhotometricIsTIFF",
      ClassicTIFF(true, 42, {{256, 3, 1, 10}, {257, 3, 1, 10}, {262, 3, 1, 2}}), fftTIFF);
  // With tags 330 and 37398 present, a width of 160 gives 0 and a width of 200 gives TIFF. Only
  // these two widths are tested.
  add("SmallPreviewWithSubIFDsIsLeftToTheRawEngine",
      ClassicTIFF(true, 42, {{256, 3, 1, 160}, {257, 3, 1, 120}, {330, 4, 1, 8}, {37398, 1, 4, 1}}), 0);
  add("LargeImageWithSubIFDsIsTIFF",
      ClassicTIFF(true, 42, {{256, 3, 1, 200}, {257, 3, 1, 120}, {330, 4, 1, 8}, {37398, 1, 4, 1}}), fftTIFF);
  // A raw container with a JPEG start of image near the front is found by the JPEG search...
  add("DNGWithJPEGStart", [] {
        TBytes t(ClassicTIFF(true, 42, {{256, 3, 1, 10}, {257, 3, 1, 10}, {50706, 1, 4, 0x401}}));
        return Bytes(t.Raw({0xFF, 0xD8, 0xFF, 0xE1}));
      }(), fftJPEG);
  // ...but not when the raw signature matched.
  add("FujiRawSkipsJPEGSearch", TBytes().Text("FUJIFILMCCD-RAW ").Raw({0xFF, 0xD8, 0xFF, 0xE1}).PadTo(64), 0);
  // The JPEG start at offset 20 lies well inside the search range, yet the earlier raw match still
  // gives 0.
  add("MinoltaRawSkipsJPEGSearch", TBytes().Raw({0}).Text("MRM").PadTo(20).Raw({0xFF, 0xD8, 0xFF}), 0);
  add("ICOBeforeTGA", [] {
        // A Targa header that is also a valid icon directory.
        TBytes t;
        // A 6-byte directory header for one icon is followed by a 16-byte entry whose last field
        // is 40. The 40 filler bytes after it put that offset inside the data.
        t.Raw({0, 0, 1, 0, 1, 0}).Raw({16, 16, 0, 0}).Raw({0, 0}).U16LE(8).U16LE(8).Raw({8, 0}).U32LE(40);
        return Bytes(t.Fill(40, 0xEE));
      }(), fftICO);
  // The 128-byte preamble of a DICOM file may hold anything, another format's header included.
  add("DICOMBeforeTGA", TBytes(Targa()).PadTo(128).Text("DICM"), fftDICOM);
  add("DICOMBeforePXM", TBytes().Text("P6 3 2\n").PadTo(128).Text("DICM"), fftDICOM);
  // The TIFF is accepted before the search reaches the JPEG start appended after its directory.
  add("TIFFBeforeJPEGSearch", TBytes(PlainTIFF(true)).Raw({0xFF, 0xD8, 0xFF, 0xE0}), fftTIFF);
  // "GIFBM" padded to 20 bytes is expected to be GIF, so the GIF test passes here without the rest
  // of the GIF89a text.
  add("GIFBeforeBMP", TBytes().Text("GIFBM").PadTo(20), fftGIF);
  // The JFIF text at 0 decides, even though the GIF and BMP letters follow it.
  add("JFIFTextBeforeAll", TBytes().Text("JFIF").Raw({0}).Text("GIFBM").PadTo(30), fftJPEG);
  return c;
}

class IoDetectOrder : public ::testing::TestWithParam<TCase> {};

TEST_P(IoDetectOrder, EarlierTestDecides) { EXPECT_EQ(Detect(GetParam().bytes), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(IoOverlaps, IoDetectOrder, ::testing::ValuesIn(OrderCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The same 14 "BM" bytes on their own are refused (BMP_FourteenBytes), so the size condition
// counts the whole stream, not what follows the entry position.
TEST(IoDetectStream, SizeConditionsUseTheWholeStream) {
  // 14 bytes of "BM" content after a 10-byte prefix: the whole stream is 24 bytes, so it is BMP.
  Bytes b(10, 0xEE);
  b.push_back('B');
  b.push_back('M');
  b.resize(24, 0);
  TVXMemoryStream s(b.data(), b.size());
  s.Seek(10, soBeginning);
  EXPECT_EQ(VXDetectStreamFormat(s), fftBMP);
  EXPECT_EQ(s.Position(), 10);
}

TEST(IoDetectStream, EntryPositionAtOrPastTheEnd) {
  Bytes b = PlainTIFF(true);
  TVXMemoryStream s(b.data(), b.size());
  // Both positions give 0 without a read error. The second, 50 bytes past the end, must also be
  // kept as it was.
  for (int64_t at : {static_cast<int64_t>(b.size()), static_cast<int64_t>(b.size()) + 50}) {
    s.Seek(at, soBeginning);
    EXPECT_EQ(VXDetectStreamFormat(s), 0);
    EXPECT_EQ(s.Position(), at);
  }
}

TEST(IoDetectStream, PXMReadsAtMost501Tokens) {
  // 498 comments + "P6" + width + height = 501 tokens: accepted; one comment more: refused.
  for (int comments : {498, 499}) {
    std::string text;
    // Each "#\n" is one comment token, so 498 of them plus "P6", "1" and "1" make 501 tokens.
    for (int i = 0; i < comments; ++i) text += "#\n";
    text += "P6 1 1";
    Bytes b(text.begin(), text.end());
    EXPECT_EQ(Detect(b), comments == 498 ? fftPXM : 0) << comments;
  }
}

TEST(IoDetectStream, DCXPageTableEndsAtTheDataOrAfter1024Entries) {
  // 1024 offsets, none zero, all inside: accepted; an offset beyond the 1024th is not looked at.
  TBytes t;
  t.U32LE(0x3ADE68B1);
  // Every entry is 8, which is inside the 4 + 4096 + 4 = 4104-byte data.
  for (int i = 0; i < 1024; ++i) t.U32LE(8);
  // This value follows the 1024th entry and is never read, so it doesn't stop the table from being
  // accepted.
  t.U32LE(0xFFFFFFFF);
  EXPECT_EQ(Detect(t), fftDCX);
  // Byte 4 + 1023 * 4 + 3 is the top byte of the little-endian 1024th entry, which turns 8 into
  // 0xFF000008, beyond the data.
  t.b[4 + 1023 * 4 + 3] = 0xFF;  // the 1024th entry now points far outside
  EXPECT_EQ(Detect(t), 0);
}

// A stream whose reads fail with an exception after a number of calls.
class TFailingStream : public TVXMemoryStream {
public:
  // okReads counts the Read calls that succeed before every later one throws. Seek and Position
  // are inherited, so the position can still be restored after a failure.
  TFailingStream(const Bytes& b, int okReads) : TVXMemoryStream(b.data(), b.size()), fOk(okReads) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    // Post-decrement: with okReads = 2, calls one and two read and the third throws. fOk keeps
    // falling, so each later call throws too.
    if (fOk-- <= 0) throw std::runtime_error("device gone");
    return TVXMemoryStream::Read(Buffer, Count);
  }

private:
  int fOk;
};

TEST(IoDetectStream, FailuresInsideTestsGiveZeroAndRestoreThePosition) {
  Bytes b = PlainTIFF(true);
  b.insert(b.begin(), 7, 0xEE);
  // Reads fail from the 1st, 2nd, 3rd or 6th call onward.
  for (int ok : {0, 1, 2, 5}) {
    TFailingStream s(b, ok);
    s.Seek(7, soBeginning);
    int32_t r = -1;
    EXPECT_NO_THROW(r = VXDetectStreamFormat(s));
    // Whether the TIFF test finishes before the failure is left open. Only the missing exception
    // and the restored position at 7 are pinned.
    EXPECT_TRUE(r == 0 || r == fftTIFF) << r;
    EXPECT_EQ(s.Position(), 7);
  }
}

// ---- plug-in tests ---------------------------------------------------------------------------

int64_t gSeenPosition = -1;
// Records where the plug-in was called and accepts only "ZZ" at that position. It also requires
// format 4200, so detection must pass the id the test was registered under.
bool AcceptsZZ(TVXStream& s, int32_t format) {
  gSeenPosition = s.Position();
  uint8_t h[2];
  return format == 4200 && s.Read(h, 2) == 2 && h[0] == 'Z' && h[1] == 'Z';
}
bool Throws(TVXStream&, int32_t) { throw std::runtime_error("plug-in failure"); }
bool AcceptsEverything(TVXStream&, int32_t) { return true; }
std::vector<int64_t> gPositions;
// Logs each call's position and refuses, so detection moves on to the next plug-in.
bool RecordsPosition(TVXStream& s, int32_t) {
  gPositions.push_back(s.Position());
  return false;
}

class IoDetectPlugins : public ::testing::Test {
protected:
  // Finalizing before and after each test drops the plug-ins registered here. The next use then
  // builds the list again from the built-in entries.
  void SetUp() override { VXFinalizeFileFormats(); }
  void TearDown() override { VXFinalizeFileFormats(); }
  // Registers a plug-in entry with the given extension and test function and no reader or writer.
  static void Register(int32_t id, const char* ext, TVXTryImageStream f) {
    VXRegisterFileFormat(std::make_unique<TVXFileFormatInfo>(id, "Plug-in", ext, false, TPreviewParams{},
                                                             nullptr, nullptr, f));
  }
};

TEST_F(IoDetectPlugins, PluginTestsRunAfterTheBuiltinOnes) {
  Register(4200, "ZZZ", &AcceptsZZ);
  Bytes zz = TBytes().Fill(5, 0xEE).Text("ZZ").PadTo(20);
  TVXMemoryStream s(zz.data(), zz.size());
  s.Seek(5, soBeginning);
  gSeenPosition = -1;
  EXPECT_EQ(VXDetectStreamFormat(s), 4200);
  EXPECT_EQ(gSeenPosition, 5);  // the plug-in starts at the entry position
  EXPECT_EQ(s.Position(), 5);

  // Every plug-in starts at the entry position, whatever the one before it read.
  Register(4250, "REC", &RecordsPosition);
  gPositions.clear();
  // "Z?" makes AcceptsZZ read its two bytes and refuse. RecordsPosition, registered after it, is
  // called exactly once and must still see 5.
  Bytes other = TBytes().Fill(5, 0xEE).Text("Z?").PadTo(20);
  TVXMemoryStream o(other.data(), other.size());
  o.Seek(5, soBeginning);
  EXPECT_EQ(VXDetectStreamFormat(o), 0);
  EXPECT_EQ(gPositions, std::vector<int64_t>{5});

  // This plug-in accepts anything, so from here on it answers whenever no built-in test or earlier
  // plug-in does.
  Register(4300, "ANY", &AcceptsEverything);
  EXPECT_EQ(Detect(TBytes().Text("BM").PadTo(20)), fftBMP);  // a built-in answer wins
  EXPECT_EQ(Detect(TBytes().Text("nothing known")), 4300);
  // AcceptsEverything would also accept this content, but 4200 was registered first.
  EXPECT_EQ(Detect(TBytes().Text("ZZ").PadTo(20)), 4200);  // list order
}

TEST_F(IoDetectPlugins, AThrowingPluginEndsDetectionWithZero) {
  // The throwing plug-in comes first, so 4300 is never reached: detection returns 0 instead of
  // moving on.
  Register(4400, "THR", &Throws);
  Register(4300, "ANY", &AcceptsEverything);
  Bytes b = TBytes().Text("nothing known");
  TVXMemoryStream s(b.data(), b.size());
  s.Seek(3, soBeginning);
  EXPECT_EQ(VXDetectStreamFormat(s), 0);
  EXPECT_EQ(s.Position(), 3);
}

// ---- file detection --------------------------------------------------------------------------

class IoDetectFile : public ::testing::Test {
protected:
  // The process id in the directory name keeps the temporary folders of concurrently running test
  // processes apart.
  void SetUp() override {
    VXFinalizeFileFormats();
    dir_ = fs::temp_directory_path() / ("vx_detect_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // The error_code overload keeps a failing cleanup from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
    VXFinalizeFileFormats();
  }
  std::string Write(const std::string& name, const Bytes& b) {
    fs::path p = dir_ / name;
    // Creates parent folders, which names like "dir.jpg/noext" need.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                             static_cast<std::streamsize>(b.size()));
    return p.string();
  }
  fs::path dir_;
};

// The expected id for one file under each detection mode, in the order contentOnly, verify,
// fallback.
struct TFileCase {
  const char* name;
  Bytes content;
  int32_t contentOnly, verify, fallback;
};

// Under verify, the content result must agree with the extension. An icon or cursor extension
// picks between the two directory types, and an unknown or disagreeing extension gives 0. Under
// fallback, content wins when it is recognised, and the extension's format is used only otherwise.
// Extensions match regardless of case.
TEST_F(IoDetectFile, ExtensionPolicies) {
  const Bytes garbage = TBytes().Text("just some text that is no image");
  const Bytes icon = IconDirectory(1, {{40, 22}});
  const Bytes cursor = IconDirectory(2, {{40, 22}});
  const Bytes png = TBytes(PNGSignature()).PadTo(40);
  const Bytes avi = TBytes().Text("RIFF").U32LE(100).Text("AVI ").PadTo(40);
  const TFileCase cases[] = {
      {"a.cur", icon, fftICO, fftCUR, fftICO},
      {"a.ico", cursor, fftCUR, fftICO, fftCUR},
      {"a.png", icon, fftICO, 0, fftICO},  // icons pass only for an icon or cursor extension
      {"a.bmp", png, fftPNG, 0, fftPNG},
      {"a.PNG", png, fftPNG, fftPNG, fftPNG},
      {"a.jpg", garbage, 0, 0, fftJPEG},
      {"a.JPG", garbage, 0, 0, fftJPEG},
      {"a.xyz", png, fftPNG, 0, fftPNG},
      {"noext", garbage, 0, 0, 0},
      {"a.avi", avi, fftAVI, fftAVI, fftAVI},
      {"a.mov", avi, fftAVI, 0, fftAVI},
      {"a.cr2", PlainTIFF(true), fftRAW, fftRAW, fftRAW},  // a raw extension settles a TIFF
      {"a.dng", garbage, 0, 0, fftRAW},
      {"a.tif", PlainTIFF(false), fftTIFF, fftTIFF, fftTIFF},
      {"a.tif", png, fftPNG, 0, fftPNG},
      {"empty.gif", Bytes{}, 0, 0, fftGIF},
      {"dir.jpg/noext", garbage, 0, 0, 0},  // the extension is that of the file's own name
  };
  for (const TFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Write(c.name, c.content);
    EXPECT_EQ(VXDetectFileFormat(path, dmContentOnly), c.contentOnly);
    EXPECT_EQ(VXDetectFileFormat(path, dmVerifyExtension), c.verify);
    EXPECT_EQ(VXDetectFileFormat(path, dmExtensionFallback), c.fallback);
    // Removing each file lets a later case reuse a name, such as the second "a.tif", with new
    // content.
    fs::remove(path);
  }
}

TEST_F(IoDetectFile, PluginExtensionDecidesWhateverTheContent) {
  VXRegisterFileFormat(std::make_unique<TVXFileFormatInfo>(4500, "Plug-in", "PLG", false, TPreviewParams{},
                                                           nullptr, nullptr, nullptr));
  // The lower-case ".plg" matches the upper-case "PLG" the entry was registered with, and the PNG
  // content is not consulted in any mode.
  std::string path = Write("image.plg", TBytes(PNGSignature()).PadTo(40));
  for (TVXDetectMode m : {dmContentOnly, dmVerifyExtension, dmExtensionFallback})
    EXPECT_EQ(VXDetectFileFormat(path, m), 4500) << static_cast<int>(m);
}

TEST_F(IoDetectFile, MissingEmptyOrUnopenableNames) {
  // An empty name, a missing file and a directory named like an image all give 0 in every mode,
  // even with extension fallback.
  for (TVXDetectMode m : {dmContentOnly, dmVerifyExtension, dmExtensionFallback}) {
    EXPECT_EQ(VXDetectFileFormat("", m), 0);
    EXPECT_EQ(VXDetectFileFormat((dir_ / "missing.jpg").string(), m), 0);
    // Creating an existing directory again does nothing, so repeating this in each loop pass is
    // harmless.
    fs::create_directories(dir_ / "folder.jpg");
    EXPECT_EQ(VXDetectFileFormat((dir_ / "folder.jpg").string(), m), 0);
  }
  if (::geteuid() != 0) {  // root reads anything
    std::string path = Write("locked.jpg", TBytes(PNGSignature()).PadTo(40));
    fs::permissions(path, fs::perms::none);
    EXPECT_EQ(VXDetectFileFormat(path, dmContentOnly), 0);
    // An existing file that cannot be read still falls back to its extension, unlike the missing
    // file and the directory above.
    EXPECT_EQ(VXDetectFileFormat(path, dmExtensionFallback), fftJPEG);
    fs::permissions(path, fs::perms::owner_all);
  }
}

}  // namespace
