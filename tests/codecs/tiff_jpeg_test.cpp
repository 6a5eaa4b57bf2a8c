// JPEG inside TIFF through the reader, on the small JPEG files of tests/data/tiffjpeg (a 16 x 16
// picture of four coloured quadrants): new-style strips with and without JPEGTables, RGB data
// stored with component ids 1, 2, 3 and no markers (which a JPEG decoder takes for YCbCr), a
// strip running past the image's last row; old-style JPEG at the interchange format with no
// strip tags (how Exif thumbnails are stored) and at the first strip, measured by its markers;
// a marker segment whose length is below 2 fails the read instead of looping. Tiled pages made
// with libjpeg (abbreviated tiles after shared JPEGTables): edge tiles clipped to the image,
// datastreams smaller than their tile, one larger refused, missing tiles, a corrupt tile, a bitmap
// reused from an earlier load (for strips too).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "codecs/codec_test_util.h"
#include "codecs/tiff_builder.h"
#include "io/file_formats.h"
#include "io/vantrix_io.h"
#include "tests/codecs/jpeg_builder.h"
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

// ---- tiles ----

// A W x H picture of Components samples cut into T x T tiles (edge tiles padded with black), each
// an abbreviated datastream after the shared tables; Decoded: libjpeg's own decode of each tile.
struct TJpegTiles {
  int W = 0, H = 0, T = 0, Components = 3;
  TBytes Tables;
  std::vector<TBytes> Tiles;
  std::vector<test::TPlainDecode> Decoded;
};

test::TJpegSpec TileSpec(int Side, int Components) {
  test::TJpegSpec s;
  s.Width = s.Height = Side;
  s.Components = Components;
  s.Input = Components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  s.WriteJFIF = false;
  return s;
}

// libjpeg's decode as the bitmap holds it: grey as one byte (Native) or as blue, green, red.
test::TPlainDecode Plain(const TBytes& Whole, int Components, bool Native) {
  return test::DecodeJpegPlain(Whole, Components == 1 && Native ? JCS_GRAYSCALE : JCS_EXT_BGR);
}

TJpegTiles MakeTiles(int W, int H, int T, int Components, bool Native) {
  TJpegTiles r;
  r.W = W, r.H = H, r.T = T, r.Components = Components;
  const std::vector<uint8_t> pic = test::JpegTestPixels(W, H, Components);
  const test::TJpegSpec s = TileSpec(T, Components);
  for (int ty = 0; ty < H; ty += T)
    for (int tx = 0; tx < W; tx += T) {
      std::vector<uint8_t> tile(size_t(T) * T * Components, 0);
      for (int y = 0; y < T && ty + y < H; ++y)
        std::memcpy(&tile[size_t(y) * T * Components], &pic[(size_t(ty + y) * W + tx) * Components],
                    size_t(std::min(T, W - tx)) * Components);
      r.Tiles.push_back(test::EncodeJpeg(s, tile, &r.Tables));
      r.Decoded.push_back(Plain(test::EncodeJpeg(s, tile), Components, Native));
    }
  return r;
}

// The tiled page, its tile data in a private tag; tile Missing (if any) points past the file.
// Strips: the same datastreams as strips of T rows (for tiles as wide as the image).
TBytes BuildTiled(const TJpegTiles& t, size_t Missing = SIZE_MAX, bool Strips = false) {
  TBytes blob;
  std::vector<uint64_t> at, counts;
  for (const TBytes& b : t.Tiles) {
    at.push_back(blob.size());
    counts.push_back(b.size());
    blob.insert(blob.end(), b.begin(), b.end());
  }
  auto build = [&](uint64_t Base) {
    TTiffPage p;
    p.Add(256, tLONG, {uint64_t(t.W)}).Add(257, tLONG, {uint64_t(t.H)}).Add(277, tSHORT, {uint64_t(t.Components)});
    p.Add(258, tSHORT, std::vector<uint64_t>(size_t(t.Components), 8)).Add(262, tSHORT, {t.Components == 1 ? 1u : 6u});
    p.Add(259, tSHORT, {7});
    if (Strips) p.Add(278, tLONG, {uint64_t(t.T)});
    else p.Add(322, tLONG, {uint64_t(t.T)}).Add(323, tLONG, {uint64_t(t.T)});
    std::vector<uint64_t> offsets;
    for (size_t i = 0; i < at.size(); ++i) offsets.push_back(i == Missing ? 0x7FFFFFF0 : Base + at[i]);
    p.Add(Strips ? 273 : 324, tLONG, offsets).Add(Strips ? 279 : 325, tLONG, counts);
    p.Bytes(347, tUNDEFINED, t.Tables);
    p.Bytes(65000, tUNDEFINED, blob);
    return BuildTiff(p);
  };
  const TBytes first = build(0);
  const auto pos = std::search(first.begin(), first.end(), blob.begin(), blob.end());
  return build(uint64_t(pos - first.begin()));
}

// Cell K of the loaded image (clipped to it) holds the top-left of Expected, black where Expected
// has no pixels; null Expected: all black.
::testing::AssertionResult CellIs(TVXBitmap& B, const TJpegTiles& t, int K, const test::TPlainDecode* Expected) {
  const int across = (t.W + t.T - 1) / t.T;
  const int x0 = K % across * t.T, y0 = K / across * t.T;
  const int bpp = B.PixelFormat() == vx8g ? 1 : 3;
  for (int y = y0; y < std::min(t.H, y0 + t.T); ++y) {
    const auto* row = static_cast<const uint8_t*>(B.ScanLine(y));
    for (int x = x0; x < std::min(t.W, x0 + t.T); ++x)
      for (int c = 0; c < bpp; ++c) {
        const int ex = x - x0, ey = y - y0;
        const bool inside = Expected && ex < Expected->Width && ey < Expected->Height;
        const int want = inside ? Expected->Pixels[(size_t(ey) * Expected->Width + ex) * bpp + size_t(c)] : 0;
        if (row[x * bpp + c] != want)
          return ::testing::AssertionFailure() << "cell " << K << " pixel " << x << "," << y << " byte " << c << ": "
                                               << int(row[x * bpp + c]) << ", expected " << want;
      }
  }
  return ::testing::AssertionSuccess();
}

// Every tile in its cell, the tiles of the right and bottom edges cut at the image.
TEST(TiffJpegTiles, EveryTileInItsCellEdgeTilesClipped) {
  struct Case {
    int Components;
    bool Native;
    TVXPixelFormat Format;
  };
  for (const Case c : {Case{3, false, vx24RGB}, Case{1, true, vx8g}, Case{1, false, vx24RGB}}) {
    SCOPED_TRACE(c.Components * 10 + c.Native);
    const TJpegTiles t = MakeTiles(40, 24, 16, c.Components, c.Native);
    TLoaded l = test::LoadAs(BuildTiled(t), fftTIFF, c.Native);
    ASSERT_TRUE(l.ok) << l.error();
    ASSERT_EQ(l.bmp().PixelFormat(), c.Format);
    ASSERT_EQ(l.bmp().Width(), 40);
    ASSERT_EQ(l.bmp().Height(), 24);
    for (int k = 0; k < 6; ++k) EXPECT_TRUE(CellIs(l.bmp(), t, k, &t.Decoded[size_t(k)]));
  }
}

// A datastream smaller than its tile leaves the rest of its tile black, and so does a tile past
// the end of the file; one declaring more than its tile is refused before it is decoded.
TEST(TiffJpegTiles, DatastreamsWithinTheirTileAndMissingTilesBlack) {
  TJpegTiles t = MakeTiles(40, 24, 16, 3, false);
  const test::TJpegSpec small = TileSpec(8, 3);
  t.Tiles[4] = test::EncodeJpeg(small, test::JpegTestPixels(8, 8, 3));
  const test::TPlainDecode smallDecoded = Plain(t.Tiles[4], 3, false);
  TLoaded l = test::LoadAs(BuildTiled(t, 2), fftTIFF);
  ASSERT_TRUE(l.ok) << l.error();
  EXPECT_TRUE(CellIs(l.bmp(), t, 0, &t.Decoded[0]));
  EXPECT_TRUE(CellIs(l.bmp(), t, 1, &t.Decoded[1]));
  EXPECT_TRUE(CellIs(l.bmp(), t, 2, nullptr));
  EXPECT_TRUE(CellIs(l.bmp(), t, 3, &t.Decoded[3]));
  EXPECT_TRUE(CellIs(l.bmp(), t, 4, &smallDecoded));
  EXPECT_TRUE(CellIs(l.bmp(), t, 5, &t.Decoded[5]));

  t.Tiles[1] = test::EncodeJpeg(TileSpec(32, 3), test::JpegTestPixels(32, 32, 3));
  TLoaded big = test::LoadAs(BuildTiled(t), fftTIFF);
  EXPECT_FALSE(big.ok);
  EXPECT_EQ(big.error(), "the JPEG data of the TIFF tile 1 declares 32 x 32 pixels, more than its 16 x 16");
}

// The image is not cleared before the datastreams are decoded: a missing tile or strip is black
// also in a bitmap that held an earlier picture of the same size (strips that cover every row
// left such rows as the earlier picture had them).
TEST(TiffJpegTiles, MissingTileOrStripIsBlackInAReusedBitmap) {
  struct Case {
    int W;
    size_t Missing;
    bool Strips;
  };
  for (const Case c : {Case{40, 3, false}, Case{16, 0, true}}) {
    SCOPED_TRACE(c.Strips);
    const TJpegTiles t = MakeTiles(c.W, 24, 16, 3, false);
    TVantrixIO io;
    const TBytes whole = BuildTiled(t, SIZE_MAX, c.Strips), holed = BuildTiled(t, c.Missing, c.Strips);
    ASSERT_TRUE(io.LoadFromBuffer(whole.data(), int64_t(whole.size()), fftTIFF)) << io.LoadError();
    ASSERT_TRUE(io.LoadFromBuffer(holed.data(), int64_t(holed.size()), fftTIFF)) << io.LoadError();
    EXPECT_TRUE(CellIs(*io.VXBitmap(), t, int(c.Missing), nullptr));
    EXPECT_TRUE(CellIs(*io.VXBitmap(), t, int(c.Missing) + 1, &t.Decoded[c.Missing + 1]));
  }
}

// A corrupt tile between good ones fails the read with libjpeg's reason.
TEST(TiffJpegTiles, CorruptTileAbortsTheRead) {
  TJpegTiles t = MakeTiles(40, 24, 16, 3, false);
  TBytes& bad = t.Tiles[2];
  const uint8_t frame[] = {0xFF, 0xC0};
  const size_t sof = size_t(std::search(bad.begin(), bad.end(), std::begin(frame), std::end(frame)) - bad.begin());
  ASSERT_LT(sof + 9, bad.size());
  bad[sof + 9] = 9;  // nine components in a three-component frame
  TLoaded l = test::LoadAs(BuildTiled(t), fftTIFF);
  EXPECT_FALSE(l.ok);
  EXPECT_NE(l.error().find("JPEG"), std::string::npos) << l.error();
}

}  // namespace
