// The TGA writer: round trips through our reader for every pixel format, with and without alpha,
// plain and run-length coded; the header's type and depth; the origin, image ID and extension
// area's fields read back; packets that stay within a row; Pillow reading what it writes.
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

void Plain(TIOParams& p) { p.SetTGA_Compressed(false); }
void Packed(TIOParams& p) { p.SetTGA_Compressed(true); }

// What the writer makes of each pixel format: the image type and depth without and with alpha,
// and the format of the image it holds (what the loaded image must equal).
struct TFormatCase {
  TVXPixelFormat pf;
  int type, depth, typeAlpha, depthAlpha;
  TVXPixelFormat held, heldAlpha;
};
const TFormatCase kFormats[] = {
    {vx1g, 3, 8, 3, 16, vx8g, vx8g},           {vx8g, 3, 8, 3, 16, vx8g, vx8g},
    {vx16g, 3, 8, 3, 16, vx8g, vx8g},          {vx32f, 3, 8, 3, 16, vx8g, vx8g},
    {vx8p, 1, 8, 2, 32, vx8p, vx24RGB},        {vx24RGB, 2, 24, 2, 32, vx24RGB, vx24RGB},
    {vx32RGB, 2, 24, 2, 32, vx24RGB, vx24RGB}, {vx48RGB, 2, 24, 2, 32, vx24RGB, vx24RGB},
    {vxCMYK, 2, 24, 2, 32, vx24RGB, vx24RGB},  {vxCIELab, 2, 24, 2, 32, vx24RGB, vx24RGB},
};

// The stored data of a run-length coded file: checks that the packets of each of the h rows of w
// values of B bytes end with the row; false (with a failure) when one crosses.
bool PacketsStayInRows(const TBytes& f, size_t At, int w, int h, int B) {
  size_t i = At;
  for (int row = 0; row < h; ++row) {
    int x = 0;
    while (x < w) {
      if (i >= f.size()) {
        ADD_FAILURE() << "data ends in row " << row;
        return false;
      }
      const int n = (f[i] & 127) + 1;
      i += 1 + size_t(f[i] & 128 ? B : n * B);
      x += n;
    }
    if (x != w) {
      ADD_FAILURE() << "a packet crosses the end of row " << row;
      return false;
    }
  }
  return true;
}

}  // namespace

TEST(CodecTgaWriter, RoundTripsEveryPixelFormatWithAndWithoutAlphaPlainAndPacked) {
  for (bool rle : {false, true})
    for (const TFormatCase& c : kFormats)
      for (bool alpha : {false, true}) {
        SCOPED_TRACE(std::string(VXPixelFormatName(c.pf)) + (alpha ? " alpha" : "") + (rle ? " RLE" : ""));
        TVXBitmap src;
        test::FillTestImage(src, c.pf, 37, 11, alpha, 200);
        const test::TSaved s = test::SaveAs(src, fftTGA, rle ? Packed : Plain);
        ASSERT_TRUE(s.ok) << s.error;
        EXPECT_TRUE(s.warnings.empty());
        const int depth = alpha ? c.depthAlpha : c.depth;
        EXPECT_EQ(s.bytes[2], (alpha ? c.typeAlpha : c.type) + (rle ? 8 : 0));
        EXPECT_EQ(s.bytes[16], depth);
        EXPECT_EQ(s.bytes[17], alpha ? 8 : 0);  // alpha bits, bottom-up rows
        const bool mapped = !alpha && c.pf == vx8p;
        EXPECT_EQ(s.bytes[1], mapped ? 1 : 0);
        if (mapped) {
          EXPECT_EQ(VXGetU16LE(&s.bytes[5]), 200);
        }
        if (rle) PacketsStayInRows(s.bytes, 18 + (mapped ? 3 * 200 : 0), 37, 11, depth / 8);

        test::TLoaded l = test::LoadAs(s.bytes, fftTGA);
        ASSERT_TRUE(l.ok) << l.error();
        EXPECT_EQ(l.params().TGA_Compressed(), rle);
        TVXBitmap want;
        test::ConvertedCopy(src, alpha ? c.heldAlpha : c.held, want);
        test::ExpectSameImage(l.bmp(), want, alpha ? src.AlphaChannel() : nullptr);
      }
}

// Packets: repeats shrink the file; rows of every width up past one packet's 128 values decode the
// same; packets never cross a row.
TEST(CodecTgaWriter, PacketsOfEveryLengthStayInTheirRow) {
  for (TVXPixelFormat pf : {vx8g, vx24RGB}) {
    for (int w : {1, 2, 3, 127, 128, 129, 256, 257, 600}) {
      SCOPED_TRACE(std::string(VXPixelFormatName(pf)) + " width " + std::to_string(w));
      TVXBitmap src;
      test::FillTestImage(src, pf, w, 6);
      for (int x = 0; x < w; ++x) src.SetPixels(x, 0, TRGB{9, 9, 9});  // one long repeat
      const test::TSaved plain = test::SaveAs(src, fftTGA, Plain);
      const test::TSaved rle = test::SaveAs(src, fftTGA, Packed);
      ASSERT_TRUE(plain.ok && rle.ok);
      PacketsStayInRows(rle.bytes, 18, w, 6, pf == vx8g ? 1 : 3);
      test::TLoaded l = test::LoadAs(rle.bytes, fftTGA);
      ASSERT_TRUE(l.ok) << l.error();
      test::ExpectSameImage(l.bmp(), src, nullptr);
      if (w == 600) {
        EXPECT_LT(rle.bytes.size(), plain.bytes.size());
      }
    }
  }
}

// The origin, image ID and extension area's fields come back as they were given.
TEST(CodecTgaWriter, OriginIdAndExtensionFieldsReadBack) {
  struct TCase {
    int x, y;
    std::string id, author, name;
    TVXDateTime date;
    TRGB key;
    double aspect, gamma;
  };
  const TCase cases[] = {
      {0, 0, "", "", "", {2024, 2, 29, 23, 59, 58}, {0, 0, 0}, 1.0, 2.2},
      {640, 65535, "scan 7", "A. Painter", "Harbour at dusk", {1999, 12, 31, 0, 0, 1}, {10, 20, 30}, 16.0 / 9, 1.8},
      {1, 2, std::string(255, 'i'), std::string(40, 'a'), std::string(40, 'n'), {1, 1, 1, 0, 0, 0}, {255, 128, 1}, 0.5, 1.0},
      {65535, 0, "x", "me", "it", {2499, 6, 15, 12, 30, 45}, {1, 2, 3}, 0.9, 10.0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.author + " " + std::to_string(c.aspect));
    TVXBitmap src;
    test::FillTestImage(src, vx24RGB, 5, 3);
    const test::TSaved s = test::SaveAs(src, fftTGA, [&](TIOParams& p) {
      p.SetTGA_XPos(c.x);
      p.SetTGA_YPos(c.y);
      p.SetTGA_Descriptor(c.id);
      p.SetTGA_Author(c.author);
      p.SetTGA_ImageName(c.name);
      p.SetTGA_Date(c.date);
      p.SetTGA_Background(c.key);
      p.SetTGA_AspectRatio(c.aspect);
      p.SetTGA_Gamma(c.gamma);
    });
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_TRUE(s.warnings.empty());
    test::TLoaded l = test::LoadAs(s.bytes, fftTGA);
    ASSERT_TRUE(l.ok) << l.error();
    const TIOParams& p = l.params();
    EXPECT_EQ(p.TGA_XPos(), c.x);
    EXPECT_EQ(p.TGA_YPos(), c.y);
    EXPECT_EQ(p.TGA_Descriptor(), c.id);
    EXPECT_EQ(p.TGA_Author(), c.author);
    EXPECT_EQ(p.TGA_ImageName(), c.name);
    EXPECT_EQ(p.TGA_Date(), c.date);
    EXPECT_EQ(p.TGA_Background(), c.key);
    EXPECT_EQ(p.TGA_AspectRatio(), c.aspect);
    EXPECT_EQ(p.TGA_Gamma(), c.gamma);
    test::ExpectSameImage(l.bmp(), src, nullptr);
  }
}

// What does not fit is cut or kept in range, with a warning each; a date that is not one is left
// out (the reader then gives today's); fractions that have no exact 16-bit form come back as the
// nearest.
TEST(CodecTgaWriter, FieldsThatDoNotFitAreCutWithAWarning) {
  TVXBitmap src;
  test::FillTestImage(src, vx8g, 4, 4);
  const test::TSaved s = test::SaveAs(src, fftTGA, [](TIOParams& p) {
    p.SetTGA_XPos(70000);
    p.SetTGA_YPos(-5);
    p.SetTGA_Descriptor(std::string(300, 'd'));
    p.SetTGA_Author(std::string(41, 'a') + "tail");
    p.SetTGA_ImageName(std::string(50, 'n'));
    p.SetTGA_Date(TVXDateTime{2023, 2, 29, 0, 0, 0});
    p.SetTGA_AspectRatio(3.14159265);
    p.SetTGA_Gamma(0);
  });
  ASSERT_TRUE(s.ok) << s.error;
  const std::vector<std::string> warnings = {
      "the TGA image ID was cut to 255 characters",
      "the TGA X origin lies outside 0 to 65535: it was kept within that range",
      "the TGA Y origin lies outside 0 to 65535: it was kept within that range",
      "the TGA author name was cut to 40 characters",
      "the TGA image name was cut to 40 characters",
  };
  EXPECT_EQ(s.warnings, warnings);
  test::TLoaded l = test::LoadAs(s.bytes, fftTGA);
  ASSERT_TRUE(l.ok) << l.error();
  EXPECT_EQ(l.params().TGA_XPos(), 65535);
  EXPECT_EQ(l.params().TGA_YPos(), 0);
  EXPECT_EQ(l.params().TGA_Descriptor(), std::string(255, 'd'));
  EXPECT_EQ(l.params().TGA_Author(), std::string(40, 'a'));
  EXPECT_EQ(l.params().TGA_ImageName(), std::string(40, 'n'));
  EXPECT_EQ(l.params().TGA_Date(), TVXDateTime::Today());
  EXPECT_NEAR(l.params().TGA_AspectRatio(), 3.14159265, 2e-7);  // 355 / 113 is 2.7e-7 away
  EXPECT_EQ(l.params().TGA_Gamma(), 2.2);  // not given: the reader's default
}

// Pillow reads every layout the writer makes, plain and packed, as the same pixels and alpha.
TEST(CodecTgaWriter, PillowReadsEveryLayout) {
  struct TCase {
    const char* name;
    TVXPixelFormat pf;
    bool alpha;
  };
  const TCase kinds[] = {{"grey", vx8g, false}, {"grey_alpha", vx8g, true}, {"palette", vx8p, false},
                         {"rgb", vx24RGB, false}, {"rgba", vx24RGB, true}, {"palette_alpha", vx8p, true}};
  std::map<std::string, TBytes> files;
  std::map<std::string, TVXBitmap> images;
  for (const TCase& c : kinds)
    for (bool rle : {false, true}) {
      const std::string name = std::string(c.name) + (rle ? "_rle" : "");
      test::FillTestImage(images[name], c.pf, 37, 11, c.alpha, 100);
      const test::TSaved s = test::SaveAs(images[name], fftTGA, rle ? Packed : Plain);
      ASSERT_TRUE(s.ok) << name;
      files[name] = s.bytes;
    }
  const auto decoded = test::PillowDecode(files);
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    ASSERT_EQ(decoded.count(name), 1u);
    TVXBitmap& im = images[name];
    test::ExpectPillowShows(decoded.at(name), im, im.HasAlphaChannel() ? im.AlphaChannel() : nullptr);
  }
}

TEST(CodecTgaWriter, SidesPast65535AreRefused) {
  for (auto [w, h] : {std::pair{65536, 1}, std::pair{1, 65536}}) {
    TVXBitmap big;
    big.SetIsVirtual(true);
    ASSERT_TRUE(big.Allocate(w, h, vx24RGB));
    TVXMemoryStream none;
    TVantrixIO io;
    io.SetAttachedVXBitmap(&big);
    EXPECT_FALSE(io.SaveToStream(none, fftTGA));
    EXPECT_NE(io.SaveError().find("too large for a TGA file"), std::string::npos) << io.SaveError();
    EXPECT_EQ(none.Size(), 0);
  }
}
