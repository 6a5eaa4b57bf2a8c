// The BMP writer: round trips through our reader for every pixel format, with and without alpha,
// plain and RLE; the layouts and headers it chooses; resolution; Pillow reading what it writes;
// the clipboard's encoder, which is the writer's 24-bit file.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "codecs/bmp/bmp_encode.h"
#include "codecs/common/fields.h"
#include "io/vantrix_io.h"
#include "tests/codecs/codec_test_util.h"
#include "tests/codecs/writer_test_util.h"

using namespace vx;

namespace {

using TBytes = std::vector<uint8_t>;

// The fields of a written file the tests look at.
struct TBmpHeader {
  uint32_t fileSize, offBits, infoSize, compression, imageSize, clrUsed;
  int32_t width, height, ppmX, ppmY;
  int bits;
  uint32_t masks[4];
  explicit TBmpHeader(const TBytes& f) {
    const uint8_t* p = f.data();
    fileSize = VXGetU32LE(p + 2);
    offBits = VXGetU32LE(p + 10);
    infoSize = VXGetU32LE(p + 14);
    width = VXGetI32LE(p + 18);
    height = VXGetI32LE(p + 22);
    bits = VXGetU16LE(p + 28);
    compression = VXGetU32LE(p + 30);
    imageSize = VXGetU32LE(p + 34);
    ppmX = VXGetI32LE(p + 38);
    ppmY = VXGetI32LE(p + 42);
    clrUsed = VXGetU32LE(p + 46);
    for (int i = 0; i < 4; ++i) masks[i] = infoSize >= 108 ? VXGetU32LE(p + 54 + 4 * i) : 0;
  }
};

void Rle(TIOParams& p) { p.SetBMP_Compression(ioBMP_RLE); }
const char kNoRle[] = "the BMP format has RLE compression for 4 and 8-bit palette images only: the image was written "
                      "uncompressed";

// What the writer makes of each pixel format without alpha: the bits a pixel and the format of
// the image it holds (what the loaded image must equal).
struct TFormatCase {
  TVXPixelFormat pf;
  int bits;
  TVXPixelFormat held;
};
const TFormatCase kFormats[] = {
    {vx1g, 1, vx1g},       {vx8p, 8, vx8p},         {vx8g, 8, vx8g},         {vx16g, 8, vx8g},
    {vx32f, 8, vx8g},      {vx24RGB, 24, vx24RGB},  {vx32RGB, 24, vx24RGB},  {vx48RGB, 24, vx24RGB},
    {vxCMYK, 24, vx24RGB}, {vxCIELab, 24, vx24RGB},
};

}  // namespace

// Every pixel format, with and without alpha, plain and RLE: the loaded image equals the image
// in the format the writer holds it in (with alpha: 24-bit colour and the same alpha values).
TEST(CodecBmpWriter, RoundTripsEveryPixelFormatWithAndWithoutAlphaPlainAndRle) {
  // 36 pixels: 8 and 24-bit rows without padding, which are written from the bitmap's memory
  for (int width : {37, 36}) {
    for (bool rle : {false, true})
      for (const TFormatCase& c : kFormats)
        for (bool alpha : {false, true}) {
          SCOPED_TRACE(std::string(VXPixelFormatName(c.pf)) + (alpha ? " alpha" : "") + (rle ? " RLE" : "") + " width " +
                       std::to_string(width));
          TVXBitmap src;
          test::FillTestImage(src, c.pf, width, 11, alpha);
          const test::TSaved s = test::SaveAs(src, fftBMP, rle ? Rle : std::function<void(TIOParams&)>{});
          ASSERT_TRUE(s.ok) << s.error;
          const TBmpHeader h(s.bytes);
          const bool palette = !alpha && c.bits <= 8 && c.pf != vx1g;
          EXPECT_EQ(h.bits, alpha ? 32 : c.bits);
          EXPECT_EQ(h.compression, alpha ? 3u : rle && palette ? 1u : 0u);
          EXPECT_EQ(s.warnings, rle && !palette ? std::vector<std::string>{kNoRle} : std::vector<std::string>{});
          EXPECT_EQ(h.fileSize, s.bytes.size());
          EXPECT_EQ(h.imageSize, s.bytes.size() - h.offBits);
          EXPECT_EQ(h.height, 11);  // bottom-up

          test::TLoaded l = test::LoadAs(s.bytes, fftBMP, true, true);
          ASSERT_TRUE(l.ok) << l.error();
          TVXBitmap want;
          test::ConvertedCopy(src, alpha ? vx24RGB : c.held, want);
          test::ExpectSameImage(l.bmp(), want, alpha ? src.AlphaChannel() : nullptr);
          if (!alpha && c.pf == vx1g) {
            EXPECT_EQ(l.bmp().PixelFormat(), vx1g);
          }
          if (!alpha && c.pf == vx8p) {  // indexes and palette as they were
            ASSERT_EQ(l.bmp().PixelFormat(), vx8p);
            for (int y = 0; y < 11; ++y)
              for (int x = 0; x < width; ++x) ASSERT_EQ(l.bmp().Pixels_vx8(x, y), src.Pixels_vx8(x, y)) << x << "," << y;
            for (int i = 0; i < 256; ++i) ASSERT_EQ(l.bmp().GetPalette(i), src.GetPalette(i)) << i;
          }
        }
  }
}

// A palette image takes the fewest bits that index the entries it needs (its PaletteUsed, or more
// when a pixel uses a higher index); RLE has no 1-bit form and takes RLE4 up to 16 entries.
TEST(CodecBmpWriter, PaletteDepthFollowsTheEntriesTheImageNeeds) {
  struct TCase {
    int entries, highIndex;  // highIndex >= 0: one pixel set to it
    bool rle;
    int bits;
    uint32_t compression, clrUsed;
  };
  const TCase cases[] = {
      {2, -1, false, 1, 0, 2},   {3, -1, false, 4, 0, 3},    {16, -1, false, 4, 0, 16},  {17, -1, false, 8, 0, 17},
      {256, -1, false, 8, 0, 256}, {2, -1, true, 4, 2, 2},   {16, -1, true, 4, 2, 16},   {17, -1, true, 8, 1, 17},
      {4, 200, false, 8, 0, 201}, {4, 9, true, 4, 2, 10},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.entries) + " entries, high index " + std::to_string(c.highIndex) + (c.rle ? " RLE" : ""));
    TVXBitmap src;
    test::FillTestImage(src, vx8p, 29, 6, false, c.entries);
    if (c.highIndex >= 0) src.SetPixels_vx8(28, 5, uint8_t(c.highIndex));
    const test::TSaved s = test::SaveAs(src, fftBMP, c.rle ? Rle : std::function<void(TIOParams&)>{});
    ASSERT_TRUE(s.ok) << s.error;
    const TBmpHeader h(s.bytes);
    EXPECT_EQ(h.bits, c.bits);
    EXPECT_EQ(h.compression, c.compression);
    EXPECT_EQ(h.clrUsed, c.clrUsed);
    EXPECT_EQ(h.offBits, 14 + 40 + 4 * c.clrUsed);
    test::TLoaded l = test::LoadAs(s.bytes, fftBMP, true);
    ASSERT_TRUE(l.ok) << l.error();
    test::ExpectSameImage(l.bmp(), src, nullptr);
  }
}

// Alpha goes in 32-bit pixels with the masks in a version 4 header (version 5 when asked); our
// reader keeps it when asked to. An alpha channel that is all opaque is not written.
TEST(CodecBmpWriter, AlphaTakesAVersion4HeaderWithItsMask) {
  TVXBitmap src;
  test::FillTestImage(src, vx24RGB, 10, 4, true);
  struct TCase {
    TIOBMPVersion version;
    uint32_t infoSize;
    TIOBMPVersion readBack;
  };
  for (const TCase& c : {TCase{ioBMP_BM3, 108, ioBMP_V4}, TCase{ioBMP_V4, 108, ioBMP_V4}, TCase{ioBMP_V5, 124, ioBMP_V5}}) {
    const test::TSaved s = test::SaveAs(src, fftBMP, [&](TIOParams& p) { p.SetBMP_Version(c.version); });
    ASSERT_TRUE(s.ok) << s.error;
    const TBmpHeader h(s.bytes);
    EXPECT_EQ(h.infoSize, c.infoSize);
    EXPECT_EQ(h.compression, 3u);
    EXPECT_EQ(h.masks[0], 0x00FF0000u);
    EXPECT_EQ(h.masks[1], 0x0000FF00u);
    EXPECT_EQ(h.masks[2], 0x000000FFu);
    EXPECT_EQ(h.masks[3], 0xFF000000u);
    test::TLoaded with = test::LoadAs(s.bytes, fftBMP, false, true);
    ASSERT_TRUE(with.ok) << with.error();
    EXPECT_EQ(with.params().BMP_Version(), c.readBack);
    test::ExpectSameImage(with.bmp(), src, src.AlphaChannel());
    test::TLoaded without = test::LoadAs(s.bytes, fftBMP, false, false);
    ASSERT_TRUE(without.ok);
    EXPECT_FALSE(without.bmp().HasAlphaChannel());
  }
  src.AlphaFill(255);
  const test::TSaved opaque = test::SaveAs(src, fftBMP);
  EXPECT_EQ(TBmpHeader(opaque.bytes).bits, 24);
  EXPECT_EQ(TBmpHeader(opaque.bytes).infoSize, 40u);
}

// A version 4 or 5 header asked for an image without alpha: the colour space is sRGB, the pixels
// read back.
TEST(CodecBmpWriter, AskedHeaderVersionsWithoutAlpha) {
  TVXBitmap src;
  test::FillTestImage(src, vx8p, 9, 3, false, 16);
  for (TIOBMPVersion v : {ioBMP_V4, ioBMP_V5}) {
    const test::TSaved s = test::SaveAs(src, fftBMP, [&](TIOParams& p) { p.SetBMP_Version(v); });
    ASSERT_TRUE(s.ok);
    const TBmpHeader h(s.bytes);
    EXPECT_EQ(h.infoSize, v == ioBMP_V4 ? 108u : 124u);
    EXPECT_EQ(VXGetU32LE(s.bytes.data() + 14 + 56), 0x73524742u);  // 'sRGB'
    EXPECT_EQ(h.offBits, 14 + h.infoSize + 4 * 16);
    test::TLoaded l = test::LoadAs(s.bytes, fftBMP, true);
    ASSERT_TRUE(l.ok) << l.error();
    EXPECT_EQ(l.params().BMP_Version(), v);
    test::ExpectSameImage(l.bmp(), src, nullptr);
  }
}

TEST(CodecBmpWriter, ResolutionRoundTrips) {
  TVXBitmap src;
  test::FillTestImage(src, vx24RGB, 4, 4);
  struct TCase {
    int dpiX, dpiY;
    int32_t ppmX, ppmY;
  };
  for (const TCase& c : {TCase{300, 72, 11811, 2835}, TCase{96, 96, 3780, 3780}, TCase{2, 4800, 79, 188976}}) {
    const test::TSaved s = test::SaveAs(src, fftBMP, [&](TIOParams& p) {
      p.SetDpiX(c.dpiX);
      p.SetDpiY(c.dpiY);
    });
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(TBmpHeader(s.bytes).ppmX, c.ppmX);
    EXPECT_EQ(TBmpHeader(s.bytes).ppmY, c.ppmY);
    test::TLoaded l = test::LoadAs(s.bytes, fftBMP);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.params().DpiX(), c.dpiX);
    EXPECT_EQ(l.params().DpiY(), c.dpiY);
  }
}

// Runs shrink the file; absolute runs of odd lengths and odd widths (RLE4's half bytes) decode to
// the same pixels.
TEST(CodecBmpWriter, RleShrinksRunsAndKeepsEveryPixel) {
  for (int entries : {16, 256}) {
    for (int w : {1, 2, 3, 4, 5, 254, 255, 256, 257, 600}) {
      SCOPED_TRACE(std::to_string(entries) + " entries, width " + std::to_string(w));
      TVXBitmap src;
      src.Allocate(w, 5, vx8p);
      src.SetPaletteUsed(entries);
      for (int i = 0; i < entries; ++i) src.SetPalette(i, TRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < w; ++x) {
          // row 0 one run, row 1 all different, the rest runs and literals of every length
          const int v = y == 0 ? 3 : y == 1 ? x : (x * x / (y + 2)) % 7 == 0 ? x / 5 : x * 13 + y;
          src.SetPixels_vx8(x, y, uint8_t(v % entries));
        }
      const test::TSaved plain = test::SaveAs(src, fftBMP);
      const test::TSaved rle = test::SaveAs(src, fftBMP, Rle);
      ASSERT_TRUE(plain.ok && rle.ok);
      test::TLoaded l = test::LoadAs(rle.bytes, fftBMP, true);
      ASSERT_TRUE(l.ok) << l.error();
      test::ExpectSameImage(l.bmp(), src, nullptr);
      if (w == 600) {
        EXPECT_LT(rle.bytes.size(), plain.bytes.size());
      }
    }
  }
}

// Pillow reads every layout the writer makes, as the same pixels and alpha.
TEST(CodecBmpWriter, PillowReadsEveryLayout) {
  struct TCase {
    const char* name;
    TVXPixelFormat pf;
    int entries;
    bool alpha, rle;
  };
  const TCase cases[] = {
      {"mono", vx1g, 0, false, false},      {"p1", vx8p, 2, false, false},       {"p4", vx8p, 16, false, false},
      {"p8", vx8p, 256, false, false},      {"grey", vx8g, 0, false, false},     {"rgb", vx24RGB, 0, false, false},
      {"rgba", vx24RGB, 0, true, false},    {"pal_alpha", vx8p, 256, true, false}, {"rle4", vx8p, 16, false, true},
      {"rle8", vx8p, 256, false, true},     {"rle8grey", vx8g, 0, false, true},
  };
  std::map<std::string, TBytes> files;
  std::map<std::string, TVXBitmap> images;
  for (const TCase& c : cases) {
    test::FillTestImage(images[c.name], c.pf, 37, 11, c.alpha, c.entries ? c.entries : 256);
    const test::TSaved s = test::SaveAs(images[c.name], fftBMP, c.rle ? Rle : std::function<void(TIOParams&)>{});
    ASSERT_TRUE(s.ok) << c.name;
    files[c.name] = s.bytes;
  }
  const auto decoded = test::PillowDecode(files);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(decoded.count(c.name), 1u);
    test::ExpectPillowShows(decoded.at(c.name), images[c.name], c.alpha ? images[c.name].AlphaChannel() : nullptr);
  }
}

TEST(CodecBmpWriter, ImagesWhoseFileWouldPass4GBAreRefused) {
  TVXBitmap huge;  // 60000 x 3 x 24000 bytes > 4 GB; virtual: no storage behind it
  huge.SetIsVirtual(true);
  ASSERT_TRUE(huge.Allocate(60000, 24000, vx24RGB));
  TVXMemoryStream none;
  TVantrixIO io;
  io.SetAttachedVXBitmap(&huge);
  EXPECT_FALSE(io.SaveToStream(none, fftBMP));
  EXPECT_NE(io.SaveError().find("too large for a BMP file"), std::string::npos) << io.SaveError();
  EXPECT_EQ(none.Size(), 0);
}

// The clipboard's BMP is the writer's file of the 24-bit form: whatever the image's format and
// alpha, a 40-byte header and 24 bits a pixel, the same pixels and the resolution given.
TEST(CodecBmpWriter, ClipboardEncoderWritesThe24BitForm) {
  for (TVXPixelFormat pf : {vx8p, vx1g, vx48RGB}) {
    TVXBitmap src;
    test::FillTestImage(src, pf, 13, 5, true);
    const TBytes bmp = VXEncodeBMP(src, 150, 75);
    ASSERT_FALSE(bmp.empty());
    const TBmpHeader h(bmp);
    EXPECT_EQ(h.infoSize, 40u);
    EXPECT_EQ(h.bits, 24);
    EXPECT_EQ(h.compression, 0u);
    EXPECT_EQ(h.offBits, 54u);
    EXPECT_EQ(h.ppmX, 5906);
    EXPECT_EQ(h.ppmY, 2953);
    test::TLoaded l = test::LoadAs(bmp, fftBMP, false, true);
    ASSERT_TRUE(l.ok);
    EXPECT_FALSE(l.bmp().HasAlphaChannel());
    TVXBitmap want;
    test::ConvertedCopy(src, vx24RGB, want);
    test::ExpectSameImage(l.bmp(), want, nullptr);
  }
}
