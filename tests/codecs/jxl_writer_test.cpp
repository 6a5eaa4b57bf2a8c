// The JPEG XL writer: lossless round trips through our reader (every pixel format, with and
// without alpha), lossy ones within the distance's error, the colour profile and the Exif block
// read back, djxl decoding our files to the same pixels, a stream that fails, and the distance and
// effort outside their ranges. Images are tiny and the effort low where it does not matter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "io/vantrix_io.h"
#include "settings/global_settings.h"
#include "tests/codecs/icc_builder.h"
#include "tests/codecs/writer_test_util.h"
#include "tests/test_files.h"

using namespace vx;
using vx::test::Shell;
using vx::test::WriteFile;

namespace {

using TBytes = std::vector<uint8_t>;
constexpr int kW = 48, kH = 32;
constexpr int kFastEffort = 1;

test::TSaved SaveJxl(TVXBitmap& B, const std::function<void(TIOParams&)>& Options = {}) {
  return test::SaveAs(B, fftOtherWIC, Options);
}

auto Lossless(int Effort = kFastEffort) {
  return [Effort](TIOParams& P) {
    P.SetJXL_Lossless(true);
    P.SetJXL_Effort(Effort);
  };
}

struct TLoaded {
  std::unique_ptr<TVantrixIO> IO = std::make_unique<TVantrixIO>();
  bool Ok = false;
  TVXBitmap& Bitmap() { return *IO->VXBitmap(); }
  TIOParams& Params() { return IO->Params(); }
};

// Loads a file through the library's reader, in the image's own bit depth.
TLoaded Load(const TBytes& File) {
  TLoaded l;
  l.Params().SetNativePixelFormat(true);
  l.Ok = !File.empty() && l.IO->LoadFromBuffer(File.data(), int64_t(File.size()), fftUnknown);
  return l;
}

// Expects Got to hold Want's samples exactly, both in Want's pixel format, and AlphaFrom's alpha
// (opaque without).
void ExpectSameSamples(TVXBitmap& Got, TVXBitmap& Want, TVXBitmap* AlphaFrom) {
  ASSERT_EQ(Got.PixelFormat(), Want.PixelFormat()) << VXPixelFormatName(Got.PixelFormat());
  ASSERT_EQ(Got.Width(), Want.Width());
  ASSERT_EQ(Got.Height(), Want.Height());
  const size_t used = size_t(Want.Width()) * size_t(BitsOf(Want.PixelFormat())) / 8;
  for (int y = 0; y < Want.Height(); ++y)
    ASSERT_EQ(std::memcmp(Got.ScanLine(y), Want.ScanLine(y), used), 0) << "row " << y;
  for (int y = 0; y < Want.Height(); ++y)
    for (int x = 0; x < Want.Width(); ++x) {
      const int ga = Got.HasAlphaChannel() ? Got.Alpha(x, y) : 255;
      ASSERT_EQ(ga, AlphaFrom ? AlphaFrom->Alpha(x, y) : 255) << "alpha at " << x << "," << y;
    }
}

// A photo-like picture: smooth shading with a sharp-edged square and a little grain.
void Photo(TVXBitmap& B, int W, int H, TVXPixelFormat pf = vx24RGB) {
  B.Allocate(W, H, vx24RGB);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const int grain = int(test::TestValue(x, y, 0) % 5) - 2;
      auto c = [&](int v) { return uint8_t(std::clamp(v + grain, 0, 255)); };
      TRGB p{c(x * 200 / W + 20), c(y * 180 / H + 30), c((x + y) * 100 / (W + H) + 90)};
      if (x > W / 3 && x < W / 2 && y > H / 3 && y < H / 2) p = TRGB{40, 60, 230};
      B.SetPixels(x, y, p);
    }
  if (pf != vx24RGB) B.SetPixelFormat(pf);
}

// The mean and largest difference of the samples of two images of one pixel format, on a 0..255
// scale (16-bit samples divided by 257).
struct TError {
  double Mean = 0, Max = 0;
};
TError Difference(TVXBitmap& A, TVXBitmap& B) {
  TError e;
  const bool deep = A.PixelFormat() == vx48RGB || A.PixelFormat() == vx16g;
  const size_t n = size_t(A.Width()) * size_t(ChannelsOf(A.PixelFormat()));
  double sum = 0;
  for (int y = 0; y < A.Height(); ++y)
    for (size_t i = 0; i < n; ++i) {
      const double a = deep ? static_cast<const uint16_t*>(A.ScanLine(y))[i] / 257.0 : static_cast<const uint8_t*>(A.ScanLine(y))[i];
      const double b = deep ? static_cast<const uint16_t*>(B.ScanLine(y))[i] / 257.0 : static_cast<const uint8_t*>(B.ScanLine(y))[i];
      sum += std::abs(a - b);
      e.Max = std::max(e.Max, std::abs(a - b));
    }
  e.Mean = sum / (double(n) * A.Height());
  return e;
}

bool HasWarning(const test::TSaved& S, const std::string& Part) {
  for (const std::string& w : S.warnings)
    if (w.find(Part) != std::string::npos) return true;
  return false;
}

}  // namespace

// Lossless: every pixel format the format holds comes back sample for sample, with and without
// alpha; the others come back as the pixel format they were converted to, with a warning for the
// colour conversions.
TEST(JxlWriter, LosslessRoundTripsEveryPixelFormat) {
  struct Case {
    TVXPixelFormat Saved, Loaded;
    const char* Warning;  // a part of the warning the save gives, or null
  };
  const Case cases[] = {
      {vx8g, vx8g, nullptr},       {vx16g, vx16g, nullptr},      {vx24RGB, vx24RGB, nullptr},
      {vx48RGB, vx48RGB, nullptr}, {vx1g, vx8g, nullptr},        {vx8p, vx24RGB, nullptr},
      {vx32RGB, vx24RGB, nullptr}, {vxCMYK, vx24RGB, "CMYK"},    {vxCIELab, vx24RGB, "L*a*b*"},
  };
  for (const Case& c : cases)
    for (bool alpha : {false, true}) {
      SCOPED_TRACE(std::string(VXPixelFormatName(c.Saved)) + (alpha ? " with alpha" : ""));
      TVXBitmap image, want;
      test::FillTestImage(image, c.Saved, kW, kH, alpha);
      test::ConvertedCopy(image, c.Loaded, want);
      const test::TSaved s = SaveJxl(image, Lossless());
      ASSERT_TRUE(s.ok) << s.error;
      EXPECT_EQ(c.Warning != nullptr, c.Warning && HasWarning(s, c.Warning));
      TLoaded l = Load(s.bytes);
      ASSERT_TRUE(l.Ok) << l.IO->LoadError();
      ExpectSameSamples(l.Bitmap(), want, alpha ? &image : nullptr);
    }
}

// Lossless floating-point grey comes back as the floats scaled to 0..65535, exactly for samples
// that are multiples of 1/255: with this libjxl release through 16-bit grey (said in a warning),
// as its float coder gives this 23 x 4 picture back 256 times too dark.
TEST(JxlWriter, LosslessFloatGrey) {
  for (bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "with alpha" : "without alpha");
    TVXBitmap image;
    test::FillTestImage(image, vx32f, 23, 4, alpha);
    const test::TSaved s = SaveJxl(image, Lossless());
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_TRUE(HasWarning(s, "floating-point samples"));
    TLoaded l = Load(s.bytes);
    ASSERT_TRUE(l.Ok) << l.IO->LoadError();
    TVXBitmap want(23, 4, vx16g);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 23; ++x)
        want.SetPixels_vx16g(x, y, uint16_t(std::lround(static_cast<const float*>(image.ScanLine(y))[x] * 65535.0f)));
    ExpectSameSamples(l.Bitmap(), want, alpha ? &image : nullptr);
  }
}

// Lossy: the error grows with the distance and the file shrinks. Distance 1 asks for about one
// just-noticeable difference: on the photo-like picture a level or two in 255 on the smooth
// shading (mean within 2.5, measured 1.1 to 1.9), more where the saturated square's sharp edges
// mask it (within 48, measured 40: the encoder spends its error where the eye misses it); alpha,
// coded losslessly in kind but quantised with the colours, within 4 (measured 3).
TEST(JxlWriter, LossyWithinTheDistancesError) {
  for (TVXPixelFormat pf : {vx24RGB, vx48RGB, vx8g}) {
    SCOPED_TRACE(VXPixelFormatName(pf));
    TVXBitmap image;
    Photo(image, 64, 48, pf);
    TVXBitmap* a = image.AlphaChannel();
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) static_cast<uint8_t*>(a->ScanLine(y))[x] = uint8_t(x * 4);
    a->SetFull(false);
    TError previous;
    size_t previousSize = 0;
    for (double distance : {1.0, 4.0}) {
      const test::TSaved s = SaveJxl(image, [&](TIOParams& P) {
        P.SetJXL_Distance(distance);
        P.SetJXL_Effort(3);
      });
      ASSERT_TRUE(s.ok) << s.error;
      TLoaded l = Load(s.bytes);
      ASSERT_TRUE(l.Ok) << l.IO->LoadError();
      ASSERT_EQ(l.Bitmap().PixelFormat(), pf);
      const TError e = Difference(l.Bitmap(), image);
      if (distance == 1.0) {
        EXPECT_LE(e.Mean, 2.5);
        EXPECT_LE(e.Max, 48);
      } else {
        EXPECT_GT(e.Mean, previous.Mean);
        EXPECT_LT(s.bytes.size(), previousSize);
      }
      int alphaMax = 0;
      for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) alphaMax = std::max(alphaMax, std::abs(l.Bitmap().Alpha(x, y) - x * 4));
      if (distance == 1.0) {
        EXPECT_LE(alphaMax, 4);
      }
      previous = e;
      previousSize = s.bytes.size();
    }
  }
}

// The colour profile and the Exif fields come back; a profile of the other kind of pixels is left
// out with a warning; without Exif data or metadata the file is a bare code stream.
TEST(JxlWriter, ProfileAndExifReadBack) {
  struct Case {
    TVXPixelFormat Format;
    bool GreyProfile;
    bool Kept;
  };
  for (const Case& c : {Case{vx24RGB, false, true}, Case{vx8g, true, true}, Case{vx16g, true, true},
                        Case{vx24RGB, true, false}, Case{vx8g, false, false}}) {
    for (bool lossless : {true, false}) {
      SCOPED_TRACE(std::string(VXPixelFormatName(c.Format)) + (c.GreyProfile ? " grey profile" : " RGB profile") +
                   (lossless ? " lossless" : " lossy"));
      TVXBitmap image;
      test::FillTestImage(image, c.Format, kW, kH);
      const TBytes profile = vxtest::MakeIccProfile("Vantrix test", c.GreyProfile);
      const test::TSaved s = SaveJxl(image, [&](TIOParams& P) {
        P.SetJXL_Lossless(lossless);
        P.SetJXL_Effort(kFastEffort);
        P.InputICCProfile()->LoadFromBuffer(profile.data(), profile.size());
        P.SetEXIF_Make("Vantrix camera");
        P.SetEXIF_ExposureTime(1.0 / 250);
        P.SetDpi(150);
      });
      ASSERT_TRUE(s.ok) << s.error;
      EXPECT_EQ(HasWarning(s, "colour profile"), !c.Kept);
      TLoaded l = Load(s.bytes);
      ASSERT_TRUE(l.Ok) << l.IO->LoadError();
      if (c.Kept) {
        ASSERT_TRUE(l.Params().HasInputICCProfile());
        EXPECT_EQ(l.Params().InputICCProfile()->Raw(), profile);
      } else {
        EXPECT_FALSE(l.Params().HasInputICCProfile() && l.Params().InputICCProfile()->Raw() == profile);
      }
      EXPECT_TRUE(l.Params().EXIF_HasEXIFData());
      EXPECT_EQ(l.Params().EXIF_Make(), "Vantrix camera");
      EXPECT_DOUBLE_EQ(l.Params().EXIF_ExposureTime(), 1.0 / 250);
      EXPECT_EQ(l.Params().DpiX(), 150);
      EXPECT_EQ(l.Params().DpiY(), 150);
    }
  }
  TVXBitmap plain;
  test::FillTestImage(plain, vx24RGB, kW, kH);
  const test::TSaved bare = SaveJxl(plain, Lossless());
  ASSERT_TRUE(bare.ok) << bare.error;
  ASSERT_GE(bare.bytes.size(), 2u);
  EXPECT_EQ(bare.bytes[0], 0xFF);  // the code stream's signature
  EXPECT_EQ(bare.bytes[1], 0x0A);
  // The XMP packet goes into an "xml " box as it is (our reader does not read it).
  const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">Vantrix</x:xmpmeta>";
  const test::TSaved withXmp = SaveJxl(plain, [&](TIOParams& P) {
    Lossless()(P);
    P.SetXMP_Info(xmp);
  });
  ASSERT_TRUE(withXmp.ok) << withXmp.error;
  const std::string text(withXmp.bytes.begin(), withXmp.bytes.end());
  EXPECT_NE(text.find("xml " + xmp), std::string::npos);
  TLoaded l = Load(withXmp.bytes);
  ASSERT_TRUE(l.Ok) << l.IO->LoadError();
  ExpectSameSamples(l.Bitmap(), plain, nullptr);
}

// On the library's thread runner (several threads allowed for this small image) the file is the
// same as on one thread.
TEST(JxlWriter, ThreadsWriteTheSameFile) {
  TVXVantrixGlobalSettings& gs = VXGlobalSettings();
  const int64_t minSize = gs.ImageProcThreadsMinSize();
  const int32_t maxThreads = gs.ImageProcMaxThreads();
  TVXBitmap image;
  Photo(image, 96, 64);
  for (bool lossless : {true, false}) {
    gs.SetImageProcThreadsMinSize(int64_t(1) << 40);
    const test::TSaved one = SaveJxl(image, [&](TIOParams& P) {
      P.SetJXL_Lossless(lossless);
      P.SetJXL_Effort(3);
    });
    gs.SetImageProcThreadsMinSize(1);
    gs.SetImageProcMaxThreads(3);
    const test::TSaved several = SaveJxl(image, [&](TIOParams& P) {
      P.SetJXL_Lossless(lossless);
      P.SetJXL_Effort(3);
    });
    gs.SetImageProcThreadsMinSize(minSize);
    gs.SetImageProcMaxThreads(maxThreads);
    ASSERT_TRUE(one.ok && several.ok) << one.error << several.error;
    EXPECT_EQ(one.bytes, several.bytes) << (lossless ? "lossless" : "lossy");
  }
}

// djxl, the library's own decoder tool, reads our lossless files as the pixels saved: 8-bit RGB
// with alpha, 16-bit grey and 16-bit RGB, compared through the PNG or PPM file it writes (our PNG
// reader gives 16-bit grey samples as they are, our PNM reader 16-bit colour ones).
TEST(JxlWriter, DjxlDecodesOurFilesToTheSamePixels) {
  test::TTempDir dir;
  struct Case {
    TVXPixelFormat Format;
    bool Alpha;
    const char* Output;
  };
  for (const Case& c : {Case{vx24RGB, true, "out.png"}, Case{vx16g, false, "out.png"}, Case{vx48RGB, false, "out.ppm"}}) {
    SCOPED_TRACE(VXPixelFormatName(c.Format));
    TVXBitmap image;
    test::FillTestImage(image, c.Format, kW, kH, c.Alpha);
    const test::TSaved s = SaveJxl(image, Lossless());
    ASSERT_TRUE(s.ok) << s.error;
    const std::string in = dir.File("in.jxl"), out = dir.File(c.Output);
    WriteFile(in, s.bytes);
    std::remove(out.c_str());
    const std::string said = Shell("djxl " + in + " " + out + " --num_threads=1 2>&1");
    TVantrixIO io;
    io.Params().SetNativePixelFormat(true);
    ASSERT_TRUE(io.LoadFromFile(out, fftUnknown)) << "djxl: " << said << io.LoadError();
    ExpectSameSamples(*io.VXBitmap(), image, c.Alpha ? &image : nullptr);
  }
}

// A stream that takes only N bytes fails the save with the stream's reason, wherever N lies; a
// file named .jxl is written by this writer, a name of another format of the library adapters'
// "Other images" (.jpx, which has no writer there) fails with a reason and leaves no file.
TEST(JxlWriter, FailingStreamAndFileNames) {
  TVXBitmap image;
  test::FillTestImage(image, vx24RGB, kW, kH, true);
  const test::TSaved whole = SaveJxl(image, [](TIOParams& P) {
    Lossless()(P);
    P.SetEXIF_Make("Vantrix camera");
  });
  ASSERT_TRUE(whole.ok) << whole.error;
  const int64_t size = int64_t(whole.bytes.size());
  TVantrixIO io;
  io.SetAttachedVXBitmap(&image);
  Lossless()(io.Params());
  io.Params().SetEXIF_Make("Vantrix camera");
  for (int64_t n : {int64_t(0), int64_t(1), size / 3, size - 1}) {
    test::TShortWriteStream s(n);
    EXPECT_FALSE(io.SaveToStream(s, fftOtherWIC)) << n;
    EXPECT_EQ(io.SaveError(), "the file could not be written: Stream write error") << n;
  }
  test::TTempDir dir;
  ASSERT_TRUE(io.SaveToFile(dir.File("a.JXL"))) << io.SaveError();
  EXPECT_EQ(test::ReadFileBytes(dir.File("a.JXL")), whole.bytes);
  EXPECT_FALSE(io.SaveToFile(dir.File("b.jpx")));
  EXPECT_EQ(io.SaveError(), "this build cannot write \".jpx\" files");
  EXPECT_FALSE(std::filesystem::exists(dir.File("b.jpx")));
}

// Lossless coding at efforts 8 and 9 runs at 7 with this libjxl release, whose coder at those
// efforts ends the process on this picture of three pixels of 0 and 255.
TEST(JxlWriter, LosslessHighEffortIsCappedWhereTheLibraryFails) {
  TVXBitmap image(3, 1, vx8g);
  const uint8_t pixels[3] = {0, 255, 255};
  std::memcpy(image.ScanLine(0), pixels, 3);
  for (int effort : {8, 9}) {
    const test::TSaved s = SaveJxl(image, Lossless(effort));
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_TRUE(HasWarning(s, "ran at effort 7, not " + std::to_string(effort)));
    TLoaded l = Load(s.bytes);
    ASSERT_TRUE(l.Ok) << l.IO->LoadError();
    ExpectSameSamples(l.Bitmap(), image, nullptr);
  }
}

// Progress goes up row by row (the rows taken, then the encoding at once) to 100; a handler that
// cancels stops the save before the encoder runs, which fails.
TEST(JxlWriter, ProgressAndCancel) {
  TVXBitmap image;
  test::FillTestImage(image, vx24RGB, 8, 20);
  TVantrixIO io;
  io.SetAttachedVXBitmap(&image);
  Lossless()(io.Params());
  std::vector<int> seen;
  io.OnProgress = [&](TVXObject*, int per) { seen.push_back(per); };
  TBytes bytes;
  ASSERT_TRUE(io.SaveToBuffer(bytes, fftOtherWIC)) << io.SaveError();
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 100);
  EXPECT_GE(seen.size(), 10u);
  io.OnProgress = [&](TVXObject*, int) { io.SetAborting(true); };
  EXPECT_FALSE(io.SaveToBuffer(bytes, fftOtherWIC));
  EXPECT_EQ(io.SaveError(), "the save was cancelled");
}

// The distance and effort outside their ranges: clamped with a warning naming the value used, the
// file still written as that value writes it; a distance that is not a number fails the save.
TEST(JxlWriter, OutOfRangeDistanceAndEffort) {
  TVXBitmap image;
  Photo(image, kW, kH);
  auto save = [&](double Distance, int Effort, bool Lossless = false) {
    return SaveJxl(image, [&](TIOParams& P) {
      P.SetJXL_Distance(Distance);
      P.SetJXL_Effort(Effort);
      P.SetJXL_Lossless(Lossless);
    });
  };
  struct Case {
    double Distance;
    int Effort;
    double UsedDistance;
    int UsedEffort;
    const char* Warning;
  };
  const Case cases[] = {
      {-3, 1, 0, 1, "distance -3.000000 is outside 0 .. 25: 0.000000 was used"},
      {80, 1, 25, 1, "distance 80.000000 is outside 0 .. 25: 25.000000 was used"},
      {2, 0, 2, 1, "effort 0 is outside 1 .. 9: 1 was used"},
      {2, 12, 2, 9, "effort 12 is outside 1 .. 9: 9 was used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Warning);
    const test::TSaved s = save(c.Distance, c.Effort);
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_TRUE(HasWarning(s, c.Warning));
    EXPECT_EQ(s.bytes, save(c.UsedDistance, c.UsedEffort, c.UsedDistance == 0).bytes);
  }
  // A distance in range that a float cannot hold exactly is no warning.
  const test::TSaved inRange = save(1.3, 1);
  ASSERT_TRUE(inRange.ok) << inRange.error;
  EXPECT_TRUE(inRange.warnings.empty()) << inRange.warnings.front();
  const test::TSaved nan = save(std::numeric_limits<double>::quiet_NaN(), 1);
  EXPECT_FALSE(nan.ok);
  EXPECT_EQ(nan.error, "the JPEG XL distance is not a number");
}
