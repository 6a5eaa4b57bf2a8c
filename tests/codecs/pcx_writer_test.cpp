// The PCX writer: round trips through our reader for every pixel format, with and without alpha
// (which is left out with a warning), run-coded and plain; the header; Pillow reading what it
// writes; the size limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "codecs/common/fields.h"
#include "io/vantrix_io.h"
#include "tests/codecs/codec_test_util.h"
#include "tests/codecs/writer_test_util.h"

using namespace vx;

namespace {

using TBytes = std::vector<uint8_t>;

void Plain(TIOParams& p) { p.SetPCX_Compression(ioPCX_UNCOMPRESSED); }
void Coded(TIOParams& p) { p.SetPCX_Compression(ioPCX_RLE); }

const char kNoAlpha[] = "the PCX format cannot hold an alpha channel: it was left out";

// What the writer makes of each pixel format: bits a plane pixel, planes, palette type, and the
// format of the image it holds (what the loaded image must equal).
struct TFormatCase {
  TVXPixelFormat pf;
  int bits, planes, paletteType;
  TVXPixelFormat held;
};
const TFormatCase kFormats[] = {
    {vx1g, 1, 1, 1, vx1g},        {vx8p, 8, 1, 1, vx8p},        {vx8g, 8, 1, 2, vx8g},
    {vx16g, 8, 1, 2, vx8g},       {vx32f, 8, 1, 2, vx8g},       {vx24RGB, 8, 3, 1, vx24RGB},
    {vx32RGB, 8, 3, 1, vx24RGB},  {vx48RGB, 8, 3, 1, vx24RGB},  {vxCMYK, 8, 3, 1, vx24RGB},
    {vxCIELab, 8, 3, 1, vx24RGB},
};

}  // namespace

TEST(CodecPcxWriter, RoundTripsEveryPixelFormatRunCodedAndPlainAlphaLeftOut) {
  for (bool rle : {false, true})
    for (const TFormatCase& c : kFormats)
      for (bool alpha : {false, true}) {
        SCOPED_TRACE(std::string(VXPixelFormatName(c.pf)) + (alpha ? " alpha" : "") + (rle ? " RLE" : ""));
        TVXBitmap src;
        test::FillTestImage(src, c.pf, 37, 11, alpha);
        const test::TSaved s = test::SaveAs(src, fftPCX, rle ? Coded : Plain);
        ASSERT_TRUE(s.ok) << s.error;
        EXPECT_EQ(s.warnings, alpha ? std::vector<std::string>{kNoAlpha} : std::vector<std::string>{});
        const uint8_t* h = s.bytes.data();
        EXPECT_EQ(h[0], 10);
        EXPECT_EQ(h[1], 5);
        EXPECT_EQ(h[2], rle ? 1 : 0);
        EXPECT_EQ(h[3], c.bits);
        EXPECT_EQ(VXGetU16LE(h + 8), 36);
        EXPECT_EQ(VXGetU16LE(h + 10), 10);
        EXPECT_EQ(h[65], c.planes);
        EXPECT_EQ(VXGetU16LE(h + 66), c.bits == 1 ? 6 : 38);  // even
        EXPECT_EQ(VXGetU16LE(h + 68), c.paletteType);
        if (c.bits == 8 && c.planes == 1) {  // palette marker
          EXPECT_EQ(s.bytes[s.bytes.size() - 769], 12);
        }
        if (!rle) {
          EXPECT_EQ(s.bytes.size(), 128 + size_t(VXGetU16LE(h + 66)) * c.planes * 11 + (c.bits == 8 && c.planes == 1 ? 769 : 0));
        }

        test::TLoaded l = test::LoadAs(s.bytes, fftPCX);
        ASSERT_TRUE(l.ok) << l.error();
        EXPECT_FALSE(l.bmp().HasAlphaChannel());
        TVXBitmap want;
        test::ConvertedCopy(src, c.held, want);
        test::ExpectSameImage(l.bmp(), want, nullptr);
        if (c.pf == vx1g) {
          EXPECT_EQ(l.bmp().PixelFormat(), vx1g);
        }
        if (c.pf == vx8p) {
          EXPECT_EQ(l.params().ColorMap()[255], src.GetPalette(255));
        }
      }
}

// Run codes: long runs shrink the file; widths around a run's 63 bytes and bytes of 0xC0 and
// above (which must be coded as runs) decode the same.
TEST(CodecPcxWriter, RunCodesOfEveryLengthDecodeTheSame) {
  for (int w : {1, 2, 62, 63, 64, 65, 126, 127, 600}) {
    SCOPED_TRACE(w);
    TVXBitmap src;
    src.Allocate(w, 4, vx24RGB);
    for (int x = 0; x < w; ++x) {
      src.SetPixels_vx24RGB(x, 0, TRGB{0xC0, 0xFF, 0x10});       // runs of high and low bytes
      src.SetPixels_vx24RGB(x, 1, TRGB{uint8_t(0xC0 + x % 64), uint8_t(x), uint8_t(x / 7)});
      src.SetPixels_vx24RGB(x, 2, TRGB{uint8_t(x / 3 * 50), uint8_t(255 - x), 0xC1});
      src.SetPixels_vx24RGB(x, 3, TRGB{uint8_t(x * 37), uint8_t(x * 11), uint8_t(x * 3)});
    }
    const test::TSaved plain = test::SaveAs(src, fftPCX, Plain);
    const test::TSaved rle = test::SaveAs(src, fftPCX, Coded);
    ASSERT_TRUE(plain.ok && rle.ok);
    test::TLoaded l = test::LoadAs(rle.bytes, fftPCX);
    ASSERT_TRUE(l.ok) << l.error();
    test::ExpectSameImage(l.bmp(), src, nullptr);
    if (w == 600) {
      EXPECT_LT(rle.bytes.size(), plain.bytes.size());
    }
  }
}

TEST(CodecPcxWriter, ResolutionRoundTrips) {
  TVXBitmap src;
  test::FillTestImage(src, vx8g, 4, 4);
  for (auto [x, y] : {std::pair{300, 150}, std::pair{72, 72}, std::pair{65535, 2}}) {
    const test::TSaved s = test::SaveAs(src, fftPCX, [&](TIOParams& p) {
      p.SetDpiX(x);
      p.SetDpiY(y);
    });
    ASSERT_TRUE(s.ok);
    test::TLoaded l = test::LoadAs(s.bytes, fftPCX);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.params().DpiX(), x);
    EXPECT_EQ(l.params().DpiY(), y);
  }
}

// Pillow reads the run-coded layouts (it knows no plain PCX: it run-decodes whatever the header
// says) as the same pixels.
TEST(CodecPcxWriter, PillowReadsEveryRunCodedLayout) {
  struct TCase {
    const char* name;
    TVXPixelFormat pf;
  };
  const TCase cases[] = {{"mono", vx1g}, {"palette", vx8p}, {"grey", vx8g}, {"rgb", vx24RGB}};
  std::map<std::string, TBytes> files;
  std::map<std::string, TVXBitmap> images;
  for (const TCase& c : cases)
    for (int w : {37, 64}) {
      const std::string name = std::string(c.name) + std::to_string(w);
      test::FillTestImage(images[name], c.pf, w, 11);
      const test::TSaved s = test::SaveAs(images[name], fftPCX, Coded);
      ASSERT_TRUE(s.ok) << name;
      files[name] = s.bytes;
    }
  const auto decoded = test::PillowDecode(files);
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    ASSERT_EQ(decoded.count(name), 1u);
    test::ExpectPillowShows(decoded.at(name), images[name], nullptr);
  }
}

// The header's sides are 16-bit, and plane lines are even and at most 65535 bytes long.
TEST(CodecPcxWriter, SizeLimits) {
  struct TCase {
    int w, h;
    TVXPixelFormat pf;
    bool ok;
  };
  const TCase cases[] = {
      {65534, 1, vx24RGB, true}, {65535, 1, vx24RGB, false}, {65534, 1, vx8g, true},   {65535, 1, vx8p, false},
      {65536, 1, vx1g, true},    {65537, 1, vx1g, false},    {1, 65536, vx8g, true},   {1, 65537, vx8g, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " " + VXPixelFormatName(c.pf));
    TVXBitmap src;
    test::FillTestImage(src, c.pf, c.w, c.h);
    const test::TSaved s = test::SaveAs(src, fftPCX);
    EXPECT_EQ(s.ok, c.ok) << s.error;
    if (!c.ok) {
      EXPECT_NE(s.error.find("too large for a PCX file"), std::string::npos) << s.error;
      continue;
    }
    test::TLoaded l = test::LoadAs(s.bytes, fftPCX);
    ASSERT_TRUE(l.ok) << l.error();
    test::ExpectSameImage(l.bmp(), src, nullptr);
  }
}
