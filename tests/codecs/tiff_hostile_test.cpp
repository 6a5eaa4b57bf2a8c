// Hostile TIFF files built by hand, one for each count, length and size the format declares:
// image and tile sizes the data cannot fill at the compression's largest expansion, byte counts
// and array counts past the file, array tags that all point at one large block, samples and bits
// out of range, JPEG datastreams declaring more than their tile or strip, tables and headers read
// again before each of many datastreams, SubIFDs, non-finite resolutions, and loads past a small
// memory budget. Each load must end as its row says (an image, or a failure with its reason) and
// stay cheap: the budget record's claims, the growth of resident memory and the bytes read from
// the file are bounded. The same files are seeds of the TIFF fuzzer (fuzz/corpus/tiff/hostile_*).
#include <gtest/gtest.h>

#include "io/file_formats.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codecs/exif/exif_block.h"
#include "codecs/tiff/tiff_reader.h"
#include "codecs/tiff_builder.h"
#include "settings/global_settings.h"
#include "tests/codecs/hostile_test_util.h"
#include "tests/codecs/jpeg_builder.h"
#include "tests/resident_peak.h"

using namespace vx;
using namespace vxtest;
using TBytes = std::vector<uint8_t>;

namespace {

constexpr int64_t kMB = int64_t(1) << 20;

// ---- files ---------------------------------------------------------------------------------

// A page of W x H pixels, one strip (or, with Tile, tiles of Tile x Tile) holding Data.
TTiffPage Declared(uint32_t W, uint32_t H, int Samples, int Bits, int Photometric, int Compression, TBytes Data,
                   uint32_t Tile = 0) {
  TTiffPage p;
  p.Add(256, tLONG, {W}).Add(257, tLONG, {H}).Add(277, tSHORT, {uint64_t(Samples)});
  p.Add(258, tSHORT, std::vector<uint64_t>(size_t(Samples), uint64_t(Bits))).Add(262, tSHORT, {uint64_t(Photometric)});
  p.Add(259, tSHORT, {uint64_t(Compression)});
  if (Tile != 0) {
    p.Add(322, tLONG, {Tile}).Add(323, tLONG, {Tile});
    p.Tiled = true;
  }
  p.Blocks = {std::move(Data)};
  return p;
}

// A page holding Blob in a private tag, where Page (given the blob's offset) points at it: built
// twice, the second time with the offset the first build gave.
TBytes WithBlob(const std::function<TTiffPage(uint64_t At)>& Page, const TBytes& Blob) {
  const auto build = [&](uint64_t At) { return BuildTiff(Page(At).Bytes(65000, tUNDEFINED, Blob)); };
  const TBytes first = build(8);
  const auto at = std::search(first.begin(), first.end(), Blob.begin(), Blob.end());
  return build(uint64_t(at - first.begin()));
}

// A 16 x 16 grey JPEG datastream whose frame states W x H; Tables: an abbreviated datastream,
// its tables put there.
TBytes GreyJpeg(int W, int H, TBytes* Tables = nullptr) {
  test::TJpegSpec s;
  s.Width = s.Height = 16;
  s.Components = 1;
  s.Input = JCS_GRAYSCALE;
  s.WriteJFIF = false;
  TBytes j = test::EncodeJpeg(s, test::JpegTestPixels(16, 16, 1), Tables);
  const uint8_t sof[] = {0xFF, 0xC0};
  const auto at = size_t(std::search(j.begin(), j.end(), std::begin(sof), std::end(sof)) - j.begin());
  j[at + 5] = uint8_t(H >> 8), j[at + 6] = uint8_t(H), j[at + 7] = uint8_t(W >> 8), j[at + 8] = uint8_t(W);
  return j;
}

// Where the first scan of a datastream starts.
size_t ScanStart(const TBytes& J) {
  const uint8_t sos[] = {0xFF, 0xDA};
  return size_t(std::search(J.begin(), J.end(), std::begin(sos), std::end(sos)) - J.begin());
}

// A comment segment of N bytes inserted after a datastream's SOI.
TBytes WithComment(TBytes J, size_t N) {
  TBytes com = {0xFF, 0xFE, uint8_t((N + 2) >> 8), uint8_t(N + 2)};
  com.resize(N + 4, 'c');
  J.insert(J.begin() + 2, com.begin(), com.end());
  return J;
}

// 24 tags of every kind the reader reads (offset and count arrays, colour map, transfer
// function, texts, metadata blocks) saying they hold Size bytes at one block of Size bytes of 8,
// over a 1 x 1 image whose strip is that block's first byte.
TBytes ArrayTagsOnOneBlock(size_t Size) {
  TTiffPage p;
  p.Bytes(65000, tUNDEFINED, TBytes(Size, 8));  // written first, at offset 8
  p.Add(256, tLONG, {1}).Add(257, tLONG, {1}).Add(277, tSHORT, {1}).Add(258, tSHORT, {8}).Add(262, tSHORT, {1});
  for (uint16_t tag : {273, 279, 324, 325, 320, 301, 347, 330}) p.Pointing(tag, tBYTE, Size, 8);
  for (uint16_t tag : {269, 270, 271, 272, 285, 305, 306, 315, 33432}) p.Pointing(tag, tASCII, Size, 8);
  for (uint16_t tag : {33723, 700, 34377, 37724, 32932, 40101, 34675}) p.Pointing(tag, tUNDEFINED, Size, 8);
  std::sort(p.Tags.begin() + 1, p.Tags.end(), [](const TTiffTag& a, const TTiffTag& b) { return a.Tag < b.Tag; });
  return BuildTiff(p);
}

// Old-style JPEG strips: the interchange format's header (the datastream before its scan, with
// a comment of Comment bytes) in a private tag, Strips strips of 16 rows all pointing at one scan.
TBytes OldStyleStrips(int FrameW, int Strips, size_t Comment) {
  const TBytes j = WithComment(GreyJpeg(FrameW, 16), Comment);
  const size_t scan = ScanStart(j);
  const TBytes header(j.begin(), j.begin() + std::ptrdiff_t(scan)), data(j.begin() + std::ptrdiff_t(scan), j.end());
  TBytes blob = header;
  blob.insert(blob.end(), data.begin(), data.end());
  return WithBlob(
      [&](uint64_t At) {
        TTiffPage p;
        p.Add(256, tLONG, {16}).Add(257, tLONG, {uint64_t(16 * Strips)}).Add(277, tSHORT, {1}).Add(258, tSHORT, {8});
        p.Add(262, tSHORT, {1}).Add(259, tSHORT, {6}).Add(278, tLONG, {16});
        p.Add(273, tLONG, std::vector<uint64_t>(size_t(Strips), At + header.size()));
        p.Add(279, tLONG, std::vector<uint64_t>(size_t(Strips), data.size()));
        p.Add(513, tLONG, {At}).Add(514, tLONG, {header.size()});
        return p;
      },
      blob);
}

// New-style JPEG strips of 16 rows, all pointing at one abbreviated datastream, after tables
// carrying a comment of Comment bytes.
TBytes SharedJpegStrips(int Strips, size_t Comment) {
  TBytes tables;
  const TBytes j = GreyJpeg(16, 16, &tables);
  return WithBlob(
      [&](uint64_t At) {
        TTiffPage p;
        p.Add(256, tLONG, {16}).Add(257, tLONG, {uint64_t(16 * Strips)}).Add(277, tSHORT, {1}).Add(258, tSHORT, {8});
        p.Add(262, tSHORT, {1}).Add(259, tSHORT, {7}).Add(278, tLONG, {16});
        p.Add(273, tLONG, std::vector<uint64_t>(size_t(Strips), At)).Add(279, tLONG, std::vector<uint64_t>(size_t(Strips), j.size()));
        p.Bytes(347, tUNDEFINED, WithComment(tables, Comment));
        return p;
      },
      j);
}

// The LZW codes Clear, 65, End (9 bits each, most significant first), then Pad zero bytes.
TBytes ShortLzw(size_t Pad) {
  TBytes d = {0x80, 0x10, 0x60, 0x20};
  d.resize(d.size() + Pad, 0);
  return d;
}

// ---- the table -------------------------------------------------------------------------------

struct THostileCase {
  const char* Name;
  std::function<TBytes()> File;
  const char* Reason = nullptr;  // a part of the reason the load fails with; null: it loads
  int64_t MaxClaimed = kMB;      // the budget record's claims when the load ends
  int64_t MaxResident = 24 * kMB;
  int64_t Budget = -1;           // the load's memory budget (-1: the default)
  std::function<void(TIOParams&)> Setup = nullptr;
  std::function<void(TVXBitmap&, TIOParams&)> Check = nullptr;
};

void PrintTo(const THostileCase& c, std::ostream* os) { *os << c.Name; }

const THostileCase kCases[] = {
    // ---- image sizes the data cannot fill ----
    {.Name = "Uncompressed12000Square",
     .File = [] { return BuildTiff(Declared(12000, 12000, 1, 8, 1, 1, TBytes(16))); },
     .Reason = "bytes of image data; a 12000 x 12000 image needs at least 144000000"},
    {.Name = "Lzw100MillionByOne",
     .File = [] { return BuildTiff(Declared(100000000, 1, 1, 8, 1, 5, {0x80, 0x10, 0x60, 0x20, 0})); },
     .Reason = "the file holds 5 bytes of image data; a 100000000 x 1 image needs at least 36617"},
    {.Name = "Deflate12000Square",
     .File = [] { return BuildTiff(Declared(12000, 12000, 1, 8, 1, 8, TBytes(20, 0x78))); },
     .Reason = "the file holds 20 bytes of image data; a 12000 x 12000 image needs at least 139535"},
    {.Name = "PackBits12000Square",
     .File = [] { return BuildTiff(Declared(12000, 12000, 1, 8, 1, 32773, {0x81, 0})); },
     .Reason = "the file holds 2 bytes of image data; a 12000 x 12000 image needs at least 2250000"},
    {.Name = "LzwRgbOneTinyTile",
     .File = [] { return BuildTiff(Declared(12000, 12000, 3, 8, 2, 5, ShortLzw(6), 16)); },
     .Reason = "the file holds 10 bytes of image data; a 12000 x 12000 image needs at least 158184"},
    // One-dimensional fax rows: at most 214 pixels a bit.
    {.Name = "ModifiedHuffmanPage",
     .File = [] { return BuildTiff(Declared(1728, 2200, 1, 1, 0, 2, TBytes(275, 0xFF))); },
     .Reason = "the file holds 275 bytes of image data; a 1728 x 2200 image needs at least 2221"},
    // Two-dimensional rows take a bit at least.
    {.Name = "Group4Tiny16000Square",
     .File = [] { return BuildTiff(Declared(16000, 16000, 1, 1, 0, 4, TBytes(10, 0xFF))); },
     .Reason = "the file holds 10 bytes of image data; a 16000 x 16000 image needs at least 2000"},
    // ... which a white page of one vertical code a row does: it loads.
    {.Name = "Group4WhitePageOneBitARow",
     .File = [] { return BuildTiff(Declared(1728, 2200, 1, 1, 0, 4, TBytes(275, 0xFF))); },
     .MaxClaimed = kMB,
     .Check = [](TVXBitmap& b, TIOParams&) {
       ASSERT_EQ(b.PixelFormat(), vx1g);
       EXPECT_TRUE(b.Pixels_vx1g(0, 0));
       EXPECT_TRUE(b.Pixels_vx1g(1727, 2199));
     }},
    {.Name = "Jpeg12000SquareStrip",
     .File = [] { return BuildTiff(Declared(12000, 12000, 1, 8, 1, 7, GreyJpeg(16, 16))); },
     .Reason = "bytes of image data; a 12000 x 12000 image needs at least 562500"},
    {.Name = "OldJpeg12000SquareAtTheInterchangeFormat",
     .File = [] {
       const TBytes j = GreyJpeg(16, 16);
       return WithBlob(
           [&](uint64_t At) {
             TTiffPage p = Declared(12000, 12000, 1, 8, 1, 6, {});
             p.Blocks.clear();
             return p.Add(513, tLONG, {At}).Add(514, tLONG, {j.size()});
           },
           j);
     },
     .Reason = "bytes of image data; a 12000 x 12000 image needs at least 562500"},
    {.Name = "ByteCountPastTheFile",
     .File = [] {
       TTiffPage p = Declared(12000, 12000, 1, 8, 1, 5, ShortLzw(12));
       p.WithByteCounts = false;
       return BuildTiff(p.Add(279, tLONG, {0xFFFFFFFF}));
     },
     .Reason = "a 12000 x 12000 image needs at least 52728"},
    // Wide stored samples: the row of 16-bit RGB is twice the image's.
    {.Name = "Rgb16TenMillionByOne",
     .File = [] { return BuildTiff(Declared(10000000, 1, 3, 16, 2, 1, TBytes(16))); },
     .Reason = "a 10000000 x 1 image needs at least 60000000"},
    // A short LZW strip of a wide row that can fill it: the rest of the row is zero, and the
    // decoder's buffer holds what the data decodes to, not the row.
    {.Name = "LzwTwoMillionByOneEndingEarly",
     .File = [] { return BuildTiff(Declared(2000000, 1, 1, 8, 1, 5, ShortLzw(800))); },
     .MaxClaimed = 14 * kMB,
     .Check = [](TVXBitmap& b, TIOParams&) {
       EXPECT_EQ(b.Pixels_vx24RGB(0, 0).g, 65);
       EXPECT_EQ(b.Pixels_vx24RGB(1999999, 0).g, 0);
     }},

    // ---- tiles ----
    // Every tile is decoded in its whole width: a tile of 16 million columns over a 16 x 16 image.
    {.Name = "HugeTileOverASmallImage",
     .File = [] {
       TTiffPage p = Declared(16, 16, 1, 8, 1, 5, ShortLzw(6));
       return BuildTiff(p.Add(322, tLONG, {16777216}).Add(323, tLONG, {16}));
     },
     .Reason = "the file holds 10 bytes of tile data; 1 tiles of 16777216 x 16 pixels need at least 98293"},

    // ---- counts and arrays ----
    {.Name = "StripOffsetsPastTheFile",
     .File = [] {
       TTiffPage p = Declared(1, 1, 1, 8, 1, 1, {});
       p.Blocks.clear();
       return BuildTiff(p.Pointing(273, tLONG, 0x3FFFFFFF, 8).Add(279, tLONG, {1}));
     },
     .Reason = "TIFF image without strip offsets"},
    // Kept: the first offset and count, 3 x 256 colours, the transfer function's 768 levels, and
    // the texts and blocks the parameters keep, once each.
    {.Name = "ArrayTagsOnOneBlock",
     .File = [] { return ArrayTagsOnOneBlock(size_t(kMB)); },
     .MaxClaimed = 24 * kMB,
     .MaxResident = 40 * kMB,
     .Check = [](TVXBitmap& b, TIOParams& P) {
       EXPECT_EQ(b.Pixels_vx24RGB(0, 0).g, 8);
       EXPECT_EQ(P.TIFF_ImageDescription().size(), size_t(kMB));
     }},
    {.Name = "ArrayTagsOnOneBlockPastTheBudget",
     .File = [] { return ArrayTagsOnOneBlock(size_t(kMB)); },
     .Reason = "more than the memory budget of 4 MB per image allows",
     .MaxClaimed = 4 * kMB,
     .Budget = 4 * kMB},
    {.Name = "SubIFDsPastTheFile",
     .File = [] { return BuildTiff(Declared(1, 1, 1, 8, 1, 1, {42}).Pointing(330, tLONG, 0x3FFFFFFF, 0x7FFFFFF0)); },
     .Setup = [](TIOParams& P) { P.SetTIFF_SubIndex(3); },
     .Check = [](TVXBitmap& b, TIOParams&) { EXPECT_EQ(b.Pixels_vx24RGB(0, 0).g, 42); }},

    // ---- samples ----
    {.Name = "FortyBitSamples",
     .File = [] { return BuildTiff(Declared(4, 4, 1, 40, 1, 1, TBytes(80))); },
     .Reason = "TIFF samples of 40 bits are not supported"},
    {.Name = "SixtyFiveSamples",
     .File = [] { return BuildTiff(Declared(4, 4, 65, 8, 1, 1, TBytes(16))); },
     .Reason = "TIFF image with 65 samples per pixel"},

    // ---- JPEG datastreams ----
    {.Name = "JpegTileDeclaring4096Square",
     .File = [] { return BuildTiff(Declared(16, 16, 1, 8, 1, 7, GreyJpeg(4096, 4096), 16)); },
     .Reason = "the JPEG data of the TIFF tile 0 declares 4096 x 4096 pixels, more than its 16 x 16"},
    {.Name = "OldJpegStripDeclaring16384Columns",
     .File = [] { return OldStyleStrips(16384, 1, 0); },
     .Reason = "the JPEG data of the TIFF strip 0 declares 16384 x 16 pixels, more than its 16 x 16"},
    {.Name = "JpegTablesBeforeEachOf500Strips",
     .File = [] { return SharedJpegStrips(500, 4000); },
     .Reason = "the JPEG tables of the TIFF image (4"},
    {.Name = "OldJpegHeaderBeforeEachOf500Strips",
     .File = [] { return OldStyleStrips(16, 500, 4000); },
     .Reason = "the old-style JPEG header of the TIFF image (4"},
    // The same with short tables: every strip is decoded.
    {.Name = "JpegShortTablesBeforeEachOf50Strips",
     .File = [] { return SharedJpegStrips(50, 10); },
     .MaxClaimed = 2 * kMB,
     .Check = [](TVXBitmap& b, TIOParams&) { EXPECT_EQ(b.Height(), 800); }},

    // ---- numbers ----
    {.Name = "NonFiniteResolutionsAndPositions",
     .File = [] {
       TTiffPage p = Declared(1, 1, 1, 8, 1, 1, {42});
       p.Add(282, tDOUBLE, {0x7FF0000000000000}).Add(283, tFLOAT, {0x7FC00000});
       p.Add(286, tDOUBLE, {0xFFF0000000000000}).Add(287, tDOUBLE, {0x7FF8000000000000});
       return BuildTiff(p);
     },
     .Check = [](TVXBitmap&, TIOParams& P) {
       EXPECT_EQ(P.DpiX(), VXGlobalSettings().DefaultDPIX());
       EXPECT_EQ(P.DpiY(), VXGlobalSettings().DefaultDPIY());
       EXPECT_EQ(P.TIFF_XPos(), 0);
       EXPECT_EQ(P.TIFF_YPos(), 0);
     }},

    // ---- the memory budget ----
    {.Name = "ImagePastTheBudget",
     .File = [] { return BuildTiff(Declared(4000, 4000, 1, 8, 1, 5, ShortLzw(8000))); },
     .Reason = "image size 4000 x 4000 needs more memory than the budget of ",
     .Budget = 16 * kMB},
    // The image fits; its row buffers do not.
    {.Name = "RowBuffersPastTheBudget",
     .File = [] { return BuildTiff(Declared(5000000, 1, 1, 8, 1, 5, ShortLzw(2000))); },
     .Reason = "the row buffers needs 15 MB, more than the memory budget of 24 MB per image allows",
     .MaxClaimed = 16 * kMB,
     .MaxResident = 40 * kMB,
     .Budget = 24 * kMB},
};

// The registry's start-up installs the built-in LZW decoder that the parameters record takes.
class TiffHostile : public ::testing::TestWithParam<THostileCase> {
protected:
  static void SetUpTestSuite() { VXInitializeFileFormats(); }
};

TEST_P(TiffHostile, EndsAsDeclaredAndStaysCheap) {
  const THostileCase& c = GetParam();
  const TBytes f = c.File();
  test::TCountingStream stream(f);
  TVXBitmap bitmap;
  TIOParams params;
  if (c.Setup) c.Setup(params);
  bool aborting = false;
  TProgressRec progress;
  progress.Aborting = &aborting;
  progress.MemoryLimit = c.Budget;
  test::TResidentPeak resident;
  ASSERT_TRUE(resident.Start());
  VXReadTIFF(stream, bitmap, params, progress, false);
  const int64_t grew = resident.Growth();
  if (c.Reason) {
    EXPECT_TRUE(aborting);
    EXPECT_NE(progress.AbortReason.find(c.Reason), std::string::npos) << progress.AbortReason;
  } else {
    ASSERT_FALSE(aborting) << progress.AbortReason;
    EXPECT_EQ(bitmap.Width(), params.Width());
    if (c.Check) c.Check(bitmap, params);
  }
  EXPECT_LE(progress.MemoryUsed, c.MaxClaimed);
  EXPECT_LE(grew, c.MaxResident);
  // Every tag and block may be read a few times, the file as a whole not many more.
  EXPECT_LE(stream.BytesRead, 32 * int64_t(f.size()) + kMB);
}

INSTANTIATE_TEST_SUITE_P(Files, TiffHostile, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// An Exif block whose thumbnail directory states no size, over a datastream declaring 8000 x 8000
// pixels: refused before it is decoded (the thumbnail may be 400 x 400 at most).
TEST(TiffHostileExif, ThumbnailDatastreamPastItsBoundIsNotDecoded) {
  const TBytes j = GreyJpeg(8000, 8000);
  const auto build = [&](uint64_t At) {
    TTiffPage main;
    main.Bytes(270, tASCII, std::string("main\0", 5));
    TTiffPage thumb;
    thumb.Add(259, tSHORT, {6}).Add(513, tLONG, {At}).Add(514, tLONG, {j.size()}).Bytes(65000, tUNDEFINED, j);
    return TTiffWriter(false, true).Build({main, thumb});
  };
  const TBytes first = build(8);
  const TBytes f = build(uint64_t(std::search(first.begin(), first.end(), j.begin(), j.end()) - first.begin()));
  TIOParams params;
  test::TResidentPeak resident;
  ASSERT_TRUE(resident.Start());
  EXPECT_TRUE(VXLoadExifBlock(f.data(), f.size(), false, params));
  EXPECT_LE(resident.Growth(), 16 * kMB);
  EXPECT_TRUE(params.EXIF_Bitmap()->IsEmpty());
  EXPECT_EQ(params.EXIF_ImageDescription(), "main");
  // The same datastream at 16 x 16 is the thumbnail.
  const TBytes small = GreyJpeg(16, 16);
  ASSERT_EQ(small.size(), j.size());
  TBytes g = f;
  std::copy(small.begin(), small.end(), std::search(g.begin(), g.end(), j.begin(), j.end()));
  EXPECT_TRUE(VXLoadExifBlock(g.data(), g.size(), false, params));
  EXPECT_EQ(params.EXIF_Bitmap()->Width(), 16);
}

}  // namespace
