// JPEG inside TIFF through the reader, on the small JPEG files of tests/data/tiffjpeg (a 16 x 16
// picture of four coloured quadrants): new-style strips with and without JPEGTables, RGB data
// stored with component ids 1, 2, 3 and no markers (which a JPEG decoder takes for YCbCr), a
// strip running past the image's last row; old-style JPEG at the interchange format with no
// strip tags (how Exif thumbnails are stored) and at the first strip, measured by its markers;
// a marker segment whose length is below 2 fails the read instead of looping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "codecs/codec_test_util.h"
#include "codecs/tiff_builder.h"
#include "io/file_formats.h"
#include "tests/test_files.h"

using namespace vx;
using namespace vxtest;
using test::TLoaded;
using TBytes = std::vector<uint8_t>;

namespace {

TBytes Jpeg(const char* Name) { return test::ReadFileBytes(std::filesystem::path(vx::test::TestDataDir()) / "tiffjpeg" / Name); }

// The picture's quadrants: red-ish and blue left/top, as the JPEG holds them (within its loss).
void ExpectQuadrants(TLoaded& l, int Rows) {
  ASSERT_TRUE(l.ok) << l.error();
  ASSERT_EQ(l.bmp().Width(), 16);
  ASSERT_EQ(l.bmp().Height(), Rows);
  auto near = [&](int x, int y, int r, int g, int b) {
    const TRGB c = l.bmp().Pixels(x, y);
    EXPECT_LE(std::abs(c.r - r) + std::abs(c.g - g) + std::abs(c.b - b), 24)
        << x << "," << y << ": " << int(c.r) << " " << int(c.g) << " " << int(c.b);
  };
  near(2, 2, 200, 60, 220);
  near(13, 2, 30, 60, 220);
  near(2, Rows - 2, 200, 40 + (Rows - 2) * 10, 20);
  near(13, Rows - 2, 30, 40 + (Rows - 2) * 10, 20);
}

TTiffPage JpegPage(int Photometric, uint32_t Height, TBytes Strip) {
  TTiffPage p = StripPage(16, Height, 3, 8, Photometric, {}, 16);
  p.Add(259, tSHORT, {7});
  p.Blocks = {std::move(Strip)};
  return p;
}

// The DQT and DHT segments of a JPEG file as a tables-only datastream.
TBytes TablesOf(const TBytes& J) {
  TBytes t = {0xFF, 0xD8};
  for (size_t i = 2; i + 4 <= J.size() && J[i] == 0xFF && J[i + 1] != 0xDA;) {
    const size_t len = size_t(J[i + 2]) << 8 | J[i + 3];
    if (J[i + 1] == 0xDB || J[i + 1] == 0xC4) t.insert(t.end(), J.begin() + long(i), J.begin() + long(i + 2 + len));
    i += 2 + len;
  }
  t.insert(t.end(), {0xFF, 0xD9});
  return t;
}

TEST(TiffJpeg, NewStyleStripCutAtTheImageHeight) {
  TLoaded l = test::LoadAs(BuildTiff(JpegPage(6, 12, Jpeg("quadrants.jpg"))), fftTIFF);
  ExpectQuadrants(l, 12);
}

TEST(TiffJpeg, RgbDataWithTablesIsTakenAsRedGreenBlue) {
  const TBytes j = Jpeg("rgb_ids123.jpg");
  ASSERT_FALSE(j.empty());
  TTiffPage p = JpegPage(2, 16, j);
  p.Bytes(347, tUNDEFINED, TablesOf(j));
  TLoaded l = test::LoadAs(BuildTiff(p), fftTIFF);
  ExpectQuadrants(l, 16);
}

// An old-style page whose JPEG lies in a private tag's data, at the interchange format.
TBytes OldStyleAtInterchangeFormat(const TBytes& J) {
  auto build = [&](uint64_t At) {
    TTiffPage p;
    p.Add(256, tLONG, {16}).Add(257, tLONG, {16}).Add(277, tSHORT, {3}).Add(258, tSHORT, {8, 8, 8});
    p.Add(262, tSHORT, {6}).Add(259, tSHORT, {6}).Add(513, tLONG, {At}).Add(514, tLONG, {J.size()});
    p.Bytes(65000, tUNDEFINED, J);
    return BuildTiff(p);
  };
  const TBytes first = build(0);
  const auto at = std::search(first.begin(), first.end(), J.begin(), J.end());
  return build(uint64_t(at - first.begin()));
}

TEST(TiffJpeg, OldStyleAtTheInterchangeFormatWithoutStrips) {
  TLoaded l = test::LoadAs(OldStyleAtInterchangeFormat(Jpeg("quadrants.jpg")), fftTIFF);
  ExpectQuadrants(l, 16);
}

TEST(TiffJpeg, OldStyleAtTheFirstStripMeasuredByItsMarkers) {
  TTiffPage p = JpegPage(6, 16, Jpeg("quadrants.jpg"));
  for (TTiffTag& t : p.Tags)
    if (t.Tag == 259) t.Values = {6};
  p.WithByteCounts = false;
  p.Blocks[0].insert(p.Blocks[0].end(), 100, 0xFF);  // what follows the EOI is not part of it
  TLoaded l = test::LoadAs(BuildTiff(p), fftTIFF);
  ExpectQuadrants(l, 16);
}

TEST(TiffJpeg, OldStyleSegmentLengthBelowTwoEndsTheScan) {
  TLoaded l = test::LoadAs(OldStyleAtInterchangeFormat({0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x01, 0xFF, 0xD9}), fftTIFF);
  EXPECT_FALSE(l.ok);
  EXPECT_FALSE(l.error().empty());
}

}  // namespace
