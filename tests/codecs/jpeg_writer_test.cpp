// The JPEG writer: round trips through our reader within the quality's error for every pixel
// format; the same bytes as libjpeg's cjpeg for the same pixels and switches; parameters out of
// range; the alpha warning; orientation kept as a tag.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/jpeg/jpeg_writer.h"
#include "io/vantrix_io.h"
#include "tests/codecs/jpeg_writer_test_util.h"

using namespace vx;

namespace {

using TBytes = std::vector<uint8_t>;

// What the writer codes each pixel format as: the image a load in the native pixel format shows
// (grey as vx8g, CMYK as vxCMYK, the rest as vx24RGB).
struct TFormatCase {
  const char* name;
  TVXPixelFormat pf;
  TVXPixelFormat held;
  bool greyPalette = false;
};
const TFormatCase kFormats[] = {
    {"1-bit", vx1g, vx8g},          {"colour palette", vx8p, vx24RGB},
    {"grey palette", vx8p, vx8g, true}, {"8-bit grey", vx8g, vx8g},
    {"16-bit grey", vx16g, vx8g},   {"float grey", vx32f, vx8g},
    {"24-bit", vx24RGB, vx24RGB},   {"32-bit", vx32RGB, vx24RGB},
    {"48-bit", vx48RGB, vx24RGB},   {"CIELab", vxCIELab, vx24RGB},
    {"CMYK", vxCMYK, vxCMYK},
};

void MakeImage(const TFormatCase& c, TVXBitmap& b, int w, int h, bool alpha = false) {
  test::FillPhotoLike(b, c.pf, w, h, alpha);
  if (c.greyPalette)
    for (int i = 0; i < 256; ++i) b.SetPalette(i, TRGB{uint8_t(i * 3), uint8_t(i * 3), uint8_t(i * 3)});
}

// Every pixel format, with and without alpha, at two qualities and two samplings: the file loads
// back in the held pixel format, within an error that falls with the quality; alpha is left out
// with the warning.
TEST(JpegWriter, RoundTripWithinTheQualitysErrorForEveryPixelFormat) {
  struct TQuality {
    int q;
    TIOJPEGCromaSubsampling s;
    double mean;  // largest mean error of a sample
    int max;      // largest error of one sample
  };
  const TQuality qualities[] = {{95, ioJPEG_NONE, 1.5, 12}, {75, ioJPEG_MEDIUM, 4.0, 48}};
  for (const TFormatCase& c : kFormats)
    for (bool alpha : {false, true})
      for (const TQuality& q : qualities) {
        SCOPED_TRACE(std::string(c.name) + (alpha ? " with alpha" : "") + " quality " + std::to_string(q.q));
        TVXBitmap src;
        MakeImage(c, src, 67, 45, alpha);
        const test::TSaved s = test::SaveAs(src, fftJPEG, [&](TIOParams& p) {
          p.SetJPEG_Quality(q.q);
          p.SetJPEG_CromaSubsampling(q.s);
        });
        ASSERT_TRUE(s.ok) << s.error;
        EXPECT_EQ(s.warnings, alpha ? std::vector<std::string>{"the JPEG format cannot hold an alpha channel: it was left out"}
                                    : std::vector<std::string>{});
        auto back = test::LoadJpeg(s.bytes, true);
        ASSERT_TRUE(back->ok) << back->error;
        TVXBitmap want;
        test::ConvertedCopy(src, c.held, want);
        if (c.pf == vx8p && !c.greyPalette) {  // the palette's colours, not its indexes
          want.Assign(&src);
          want.SetPixelFormat(vx24RGB);
        }
        want.FreeAlphaChannel();
        EXPECT_FALSE(back->Bitmap().HasAlphaChannel());
        const test::TError e = test::SampleError(back->Bitmap(), want);
        EXPECT_LE(e.Mean, q.mean);
        EXPECT_LE(e.Max, q.max);
        EXPECT_EQ(back->Params().JPEG_ColorSpace(),
                  c.held == vx8g ? ioJPEG_GRAYLEV : c.held == vxCMYK ? ioJPEG_CMYK : ioJPEG_YCbCr);
      }
}

// The file is what cjpeg makes of the same pixels with the same switches, byte for byte: the
// settings reach libjpeg as cjpeg gives them, nothing else is changed, and the rows are handed
// over in order (a row off by one, a channel exchanged, would show in the bytes).
TEST(JpegWriter, SameBytesAsCjpegForTheSameSettings) {
  struct TCase {
    const char* name;
    TVXPixelFormat pf;
    const char* switches;
    std::function<void(TIOParams&)> options;
  };
  const TCase cases[] = {
      {"q90 4:2:0", vx24RGB, "-quality 90 -sample 2x2",
       [](TIOParams& p) { p.SetJPEG_Quality(90), p.SetJPEG_CromaSubsampling(ioJPEG_MEDIUM); }},
      {"q80 4:2:2 default", vx24RGB, "-quality 80 -sample 2x1", {}},
      {"q75 4:4:4 progressive", vx24RGB, "-quality 75 -sample 1x1 -progressive",
       [](TIOParams& p) { p.SetJPEG_Quality(75), p.SetJPEG_CromaSubsampling(ioJPEG_NONE), p.SetJPEG_Progressive(true); }},
      {"q50 4:1:1 optimised, fast DCT", vx32RGB, "-quality 50 -sample 4x1 -optimize -dct fast",
       [](TIOParams& p) {
         p.SetJPEG_Quality(50), p.SetJPEG_CromaSubsampling(ioJPEG_LOW), p.SetJPEG_OptimalHuffman(true);
         p.SetJPEG_DCTMethod(ioJPEG_IFAST);
       }},
      {"q85 float DCT, smoothing, restarts", vx24RGB, "-quality 85 -sample 2x2 -dct float -smooth 30 -restart 2",
       [](TIOParams& p) {
         p.SetJPEG_Quality(85), p.SetJPEG_CromaSubsampling(ioJPEG_MEDIUM), p.SetJPEG_DCTMethod(ioJPEG_FLOAT);
         p.SetJPEG_Smooth(30), p.SetJPEG_RestartInterval(2);
       }},
      {"q10 baseline tables", vx48RGB, "-quality 10 -baseline -sample 2x2",
       [](TIOParams& p) { p.SetJPEG_Quality(10), p.SetJPEG_CromaSubsampling(ioJPEG_MEDIUM); }},
      {"grey q92", vx8g, "-quality 92 -grayscale", [](TIOParams& p) { p.SetJPEG_Quality(92); }},
      {"grey palette q60 progressive", vx8p, "-quality 60 -grayscale -progressive",
       [](TIOParams& p) { p.SetJPEG_Quality(60), p.SetJPEG_Progressive(true); }},
  };
  test::TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TVXBitmap src;
    MakeImage(TFormatCase{c.name, c.pf, vx24RGB, c.pf == vx8p}, src, 203, 77);
    const test::TSaved s = test::SaveAs(src, fftJPEG, [&](TIOParams& p) {
      p.SetDpiX(0);
      p.SetDpiY(0);
      if (c.options) c.options(p);
    });
    ASSERT_TRUE(s.ok) << s.error;
    // The pixels cjpeg is given: the writer's held form of the image.
    TVXBitmap held;
    held.Assign(&src);
    held.SetPixelFormat(c.pf == vx8p || c.pf == vx8g ? vx8g : vx24RGB);
    if (c.pf == vx8p) {  // a grey palette: the entries' values
      for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x)
          static_cast<uint8_t*>(held.ScanLine(y))[x] = src.GetPalette(static_cast<const uint8_t*>(src.ScanLine(y))[x]).r;
    }
    const std::string in = dir.File("in.pnm"), out = dir.File("out.jpg");
    test::WriteBytes(in, test::NetpbmOf(held));
    test::RunCommand(std::string("/usr/bin/cjpeg ") + c.switches + " -outfile " + out + " " + in);
    const TBytes want = test::ReadBytes(out);
    ASSERT_FALSE(want.empty()) << "cjpeg made no file";
    EXPECT_TRUE(s.bytes == want) << "sizes " << s.bytes.size() << " and " << want.size();
  }
}

// Each parameter out of its range fails the save with a reason naming it; nothing is written, and
// a save to a file leaves no file.
TEST(JpegWriter, ParametersOutOfRangeFailWithAReasonAndWriteNothing) {
  struct TCase {
    std::function<void(TIOParams&)> set;
    const char* reason;
  };
  const TCase cases[] = {
      {[](TIOParams& p) { p.SetJPEG_Quality(0); }, "JPEG_Quality must be between 1 and 100 (it is 0)"},
      {[](TIOParams& p) { p.SetJPEG_Quality(101); }, "JPEG_Quality must be between 1 and 100 (it is 101)"},
      {[](TIOParams& p) { p.SetJPEG_Quality(-7); }, "JPEG_Quality must be between 1 and 100 (it is -7)"},
      {[](TIOParams& p) { p.SetJPEG_Smooth(101); }, "JPEG_Smooth must be between 0 and 100 (it is 101)"},
      {[](TIOParams& p) { p.SetJPEG_RestartInterval(-1); }, "JPEG_RestartInterval must be between 0 and 65535 (it is -1)"},
      {[](TIOParams& p) { p.SetJPEG_RestartInterval(65536); },
       "JPEG_RestartInterval must be between 0 and 65535 (it is 65536)"},
      {[](TIOParams& p) { p.SetJPEG_CromaSubsampling(TIOJPEGCromaSubsampling(9)); },
       "JPEG_CromaSubsampling must be between 0 and 3 (it is 9)"},
      {[](TIOParams& p) { p.SetJPEG_DCTMethod(TIOJPEGDctMethod(5)); }, "JPEG_DCTMethod must be between 0 and 2 (it is 5)"},
  };
  test::TTempDir dir;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.reason);
    TVXBitmap src;
    test::FillPhotoLike(src, vx24RGB, 16, 16);
    TVantrixIO io;
    io.SetAttachedVXBitmap(&src);
    c.set(io.Params());
    TVXMemoryStream s;
    EXPECT_FALSE(io.SaveToStream(s, fftJPEG));
    EXPECT_EQ(io.SaveError(), c.reason);
    EXPECT_EQ(s.Size(), 0);
    const std::string file = dir.File("bad.jpg");
    EXPECT_FALSE(io.SaveToFile(file));
    EXPECT_EQ(io.SaveError(), c.reason);
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));  // no temporary file left
  // The largest side JPEG states is 65500 pixels.
  TVXBitmap wide;
  wide.Allocate(kVXJpegMaxSide + 1, 1, vx8g);
  const test::TSaved s = test::SaveAs(wide, fftJPEG);
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.error, "the image is too large for a JPEG file: at most 65500 pixels a side");
}

// An alpha channel that is all opaque is no transparency: no warning.
TEST(JpegWriter, AnOpaqueAlphaChannelGivesNoWarning) {
  TVXBitmap src;
  test::FillPhotoLike(src, vx24RGB, 20, 10);
  src.AlphaChannel()->Fill(255);
  const test::TSaved s = test::SaveAs(src, fftJPEG);
  ASSERT_TRUE(s.ok) << s.error;
  EXPECT_TRUE(s.warnings.empty());
}

// The orientation is written as a tag and the pixels are left as they are: a reader that does not
// turn them sees the stored size and the tag; one that does sees the picture turned.
TEST(JpegWriter, OrientationIsKeptAsATagWithThePixelsUnturned) {
  TVXBitmap src;
  test::FillPhotoLike(src, vx24RGB, 40, 24);
  const test::TSaved s = test::SaveAs(src, fftJPEG, [](TIOParams& p) { p.SetEXIF_Orientation(6); });
  ASSERT_TRUE(s.ok) << s.error;
  auto plain = test::LoadJpeg(s.bytes);
  ASSERT_TRUE(plain->ok);
  EXPECT_EQ(plain->Bitmap().Width(), 40);
  EXPECT_EQ(plain->Params().EXIF_Orientation(), 6);
  auto turned = test::LoadJpeg(s.bytes, false, [](TIOParams& p) { p.SetJPEG_EnableAdjustOrientation(true); });
  ASSERT_TRUE(turned->ok);
  EXPECT_EQ(turned->Bitmap().Width(), 24);
  EXPECT_EQ(turned->Bitmap().Height(), 40);
}

// The JFIF header holds the resolution in dots per inch; without one it states 1:1.
TEST(JpegWriter, JfifHeaderHoldsTheResolution) {
  TVXBitmap src;
  test::FillPhotoLike(src, vx8g, 9, 9);
  for (int dpi : {72, 300, 1200}) {
    const test::TSaved s = test::SaveAs(src, fftJPEG, [&](TIOParams& p) { p.SetDpiX(dpi), p.SetDpiY(dpi / 2 + 1); });
    ASSERT_TRUE(s.ok);
    auto back = test::LoadJpeg(s.bytes);
    EXPECT_EQ(back->Params().DpiX(), dpi);
    EXPECT_EQ(back->Params().DpiY(), dpi / 2 + 1);
    EXPECT_EQ(test::CountSegments(s.bytes, 0xE1, "Exif"), 0);  // no Exif without Exif fields
  }
}

}  // namespace
