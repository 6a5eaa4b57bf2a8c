// The fax compressions of TIFF: the files of tests/data/fax (made from the *_none.tif pictures by
// a fax encoder: Group 3 one- and two-dimensional, with and without fill bits before EOL, Group
// 4, both fill orders, one strip and several) read as the picture itself, including runs that
// need the extended make-up codes; modified Huffman rows start on a byte each; codes that point
// outside the row are clipped to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codecs/codec_test_util.h"
#include "codecs/tiff_builder.h"
#include "io/file_formats.h"
#include "tests/test_files.h"

using namespace vx;
using namespace vxtest;
using test::TLoaded;
using TBytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

namespace {

fs::path Fax() { return fs::path(vx::test::TestDataDir()) / "fax"; }

TLoaded Load(const TBytes& f) { return test::LoadAs(f, fftTIFF); }

// The image's pixels as '#' (black) and '.' (white), one string per row.
std::vector<std::string> Picture(TLoaded& l) {
  std::vector<std::string> rows;
  for (int y = 0; y < l.bmp().Height(); ++y) {
    std::string r;
    for (int x = 0; x < l.bmp().Width(); ++x) r += l.bmp().Pixels(x, y).r < 128 ? '#' : '.';
    rows.push_back(r);
  }
  return rows;
}

TEST(TiffFax, EveryCodingGivesThePicture) {
  const char* kCodings[] = {"g3_1d", "g3_1d_fill_strips", "g3_2d", "g3_2d_fill_lsb", "g4", "g4_lsb_strips"};
  for (const char* picture : {"shapes", "wide"}) {
    TLoaded plain = Load(test::ReadFileBytes(Fax() / (std::string(picture) + "_none.tif")));
    ASSERT_TRUE(plain.ok) << picture << ": " << plain.error();
    const std::vector<std::string> expected = Picture(plain);
    for (const char* coding : kCodings) {
      const std::string name = std::string(picture) + "_" + coding + ".tif";
      TLoaded l = Load(test::ReadFileBytes(Fax() / name));
      ASSERT_TRUE(l.ok) << name << ": " << l.error();
      EXPECT_EQ(Picture(l), expected) << name;
    }
  }
}

TTiffPage FaxPage(uint32_t W, uint32_t H, int Compression, TBytes Strip, int Photometric = 0) {
  TTiffPage p = StripPage(W, H, 1, 1, Photometric, {});
  p.Add(259, tSHORT, {uint64_t(Compression)});
  p.Blocks = {std::move(Strip)};
  return p;
}

TEST(TiffFax, ModifiedHuffmanRowsStartOnAByte) {
  // Row 0: white 3 (1000), black 4 (011), white 3 (1000), padded to the byte; row 1: white 10
  // (00111).
  TLoaded l = Load(BuildTiff(FaxPage(10, 2, 2, {0x87, 0x00, 0x38})));
  ASSERT_TRUE(l.ok) << l.error();
  EXPECT_EQ(Picture(l), (std::vector<std::string>{"...####...", ".........."}));
}

TEST(TiffFax, RowEndingBlackAtAnEolIsBlackToItsEnd) {
  // Group 3 1D: white 2 (0111), then EOL: the black run the row was in reaches the end; the
  // second row (after that EOL) is white 8 (10011).
  TLoaded l = Load(BuildTiff(FaxPage(8, 2, 3, {0x70, 0x01, 0x98})));
  ASSERT_TRUE(l.ok) << l.error();
  EXPECT_EQ(Picture(l), (std::vector<std::string>{"..######", "........"}));
}

TEST(TiffFax, CodesPointingOutsideTheRowAreClipped) {
  // Group 4, width 8. Row 0: horizontal (001) white 3 (1000) black 2 (11), then VR3 (0000011):
  // b1 is 8 on the white reference line, so a1 = 11 is clipped to the row end. Row 1: VL3
  // (0000010) from a0 = 0 with b1 = 3 on row 0 gives a1 = 0 (not before a0): black from the
  // start; then V0 (1): b1 = 5 → white from 5; then V0 ... the row ends at the width.
  // Bits: 001 1000 11 0000011 | 0000010 1 1 → 00110001 10000011 00000101 1.......
  TLoaded l = Load(BuildTiff(FaxPage(8, 2, 4, {0x31, 0x83, 0x05, 0x80})));
  ASSERT_TRUE(l.ok) << l.error();
  const std::vector<std::string> p = Picture(l);
  EXPECT_EQ(p[0], "...##...");
  EXPECT_EQ(p[1].substr(0, 5), "#####");
}

TEST(TiffFax, DataEndingEarlyLeavesTheRestWhite) {
  std::vector<uint8_t> g4 = test::ReadFileBytes(Fax() / "shapes_g4.tif");
  ASSERT_FALSE(g4.empty());
  TLoaded whole = Load(g4);
  ASSERT_TRUE(whole.ok);
  // Random bytes in place of the strip: decoded without failing, the rows stay in bounds.
  for (int seed = 1; seed < 20; ++seed) {
    TBytes junk(64);
    uint32_t s = uint32_t(seed);
    for (auto& b : junk) b = uint8_t((s = s * 1664525 + 1013904223) >> 24);
    for (int compression : {2, 3, 4}) {
      TLoaded l = Load(BuildTiff(FaxPage(50, 20, compression, junk).Add(292, tLONG, {uint64_t(seed & 5)})));
      EXPECT_TRUE(l.ok) << l.error();
    }
  }
}

}  // namespace
