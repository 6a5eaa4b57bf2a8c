// The HEIF writer: HEIC (HEVC) and AVIF (AV1) files loaded again by our reader (lossless coding
// exact, lossy within the quality's error, alpha, grey as monochrome, 10-bit samples), the coding
// the file name chooses, Exif, XMP and the ICC profile read back, the files decoded by libheif's
// own tool (heif-convert) to the pixels our reader gives, a stream that refuses bytes, and
// settings out of range. The encoders are slow: the images are tiny.
#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codecs/heif/heif_writer.h"
#include "io/file_formats.h"
#include "io/vantrix_io.h"
#include "tests/codecs/codec_test_util.h"
#include "tests/codecs/icc_builder.h"
#include "tests/codecs/writer_test_util.h"
#include "tests/test_files.h"

using namespace vx;

namespace {

using TBytes = std::vector<uint8_t>;
constexpr int kW = 48, kH = 32;

test::TSaved SaveHeif(TVXBitmap& B, TIOHEIFCodec Codec, const std::function<void(TIOParams&)>& Options = {}) {
  return test::SaveAs(B, fftHEIF, [&](TIOParams& p) {
    p.SetHEIF_Codec(Codec);
    if (Options) Options(p);
  });
}

// The file's major brand ("heic", "avif").
std::string Brand(const TBytes& File) { return File.size() >= 12 ? std::string(File.begin() + 8, File.begin() + 12) : ""; }

// True when the file's primary image is coded as monochrome: libheif decodes it as it is coded.
bool CodedAsMonochrome(const TBytes& File) {
  std::unique_ptr<heif_context, void (*)(heif_context*)> ctx(heif_context_alloc(), &heif_context_free);
  heif_image_handle* h = nullptr;
  if (heif_context_read_from_memory_without_copy(ctx.get(), File.data(), File.size(), nullptr).code != heif_error_Ok ||
      heif_context_get_primary_image_handle(ctx.get(), &h).code != heif_error_Ok)
    return false;
  heif_image* img = nullptr;
  const bool ok = heif_decode_image(h, &img, heif_colorspace_undefined, heif_chroma_undefined, nullptr).code == heif_error_Ok;
  const bool mono = ok && heif_image_get_colorspace(img) == heif_colorspace_monochrome;
  if (img) heif_image_release(img);
  heif_image_handle_release(h);
  return mono;
}

// A smooth picture (what lossy coding is for) with a sharp edge, and, with Alpha, a smooth alpha
// ramp.
void Smooth(TVXBitmap& B, bool Alpha) {
  B.Allocate(kW, kH, vx24RGB);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      TRGB c{uint8_t(40 + x * 3), uint8_t(60 + y * 4), uint8_t(200 - x * 2 - y)};
      if (x >= kW / 2 && y >= kH / 2) c = TRGB{30, 200, 90};
      B.SetPixels(x, y, c);
    }
  if (!Alpha) return;
  TVXBitmap* a = B.AlphaChannel();
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) static_cast<uint8_t*>(a->ScanLine(y))[x] = uint8_t(20 + x * 4 + y);
  a->SetFull(false);
}

// The mean and the largest difference of the samples (colour and alpha) between two images.
struct TError {
  double Mean = 0;
  int Max = 0;
};
TError ErrorOf(TVXBitmap& Got, TVXBitmap& Want) {
  TError e;
  double sum = 0;
  for (int y = 0; y < Want.Height(); ++y)
    for (int x = 0; x < Want.Width(); ++x) {
      const TRGB g = Got.Pixels(x, y), w = Want.Pixels(x, y);
      const int ga = Got.HasAlphaChannel() ? Got.Alpha(x, y) : 255, wa = Want.HasAlphaChannel() ? Want.Alpha(x, y) : 255;
      for (int d : {g.r - w.r, g.g - w.g, g.b - w.b, ga - wa}) {
        sum += std::abs(d);
        e.Max = std::max(e.Max, std::abs(d));
      }
    }
  e.Mean = sum / (4.0 * Want.Width() * Want.Height());
  return e;
}

const char* CodecName(TIOHEIFCodec c) { return c == ioHEIF_AV1 ? "AV1" : "HEVC"; }

// The registry rebuilt with the settings' default (tests of the registry leave one built without
// the library adapters, whose rows the HEIF files need).
class HeifWriter : public ::testing::Test {
protected:
  void SetUp() override { VXFinalizeFileFormats(); }
};

}  // namespace

// ---- lossless --------------------------------------------------------------------------------

// Lossless coding gives every pixel back, for each coding: colour with alpha (coded as green,
// blue, red planes at full resolution), grey (as monochrome where the encoder takes it), and the formats converted to
// colour (a palette, 32-bit colour whose fourth byte is no alpha, CMYK) compared with the
// library's own conversion. The bitmap is left as it was.
TEST_F(HeifWriter, LosslessGivesThePixelsBack) {
  struct TCase {
    TVXPixelFormat Format;
    bool Alpha;
  } cases[] = {{vx24RGB, true}, {vx8g, false}, {vx8p, false}, {vx32RGB, true}, {vxCMYK, false}};
  for (TIOHEIFCodec codec : {ioHEIF_HEVC, ioHEIF_AV1})
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(CodecName(codec)) + " " + VXPixelFormatName(c.Format) + (c.Alpha ? " alpha" : ""));
      TVXBitmap b;
      test::FillTestImage(b, c.Format, kW, kH, c.Alpha);
      const TBytes before = test::SaveAs(b, fftBMP).bytes;
      test::TSaved s = SaveHeif(b, codec, [](TIOParams& p) { p.SetHEIF_Lossless(true); });
      ASSERT_TRUE(s.ok) << s.error;
      EXPECT_EQ(Brand(s.bytes), codec == ioHEIF_AV1 ? "avif" : "heic");
      // libheif 1.15's x265 plugin codes a monochrome image as colour with neutral chroma.
      EXPECT_EQ(CodedAsMonochrome(s.bytes), c.Format == vx8g && codec == ioHEIF_AV1);
      EXPECT_EQ(test::SaveAs(b, fftBMP).bytes, before) << "the save changed the bitmap";
      test::TLoaded r = test::LoadAs(s.bytes, fftHEIF);
      ASSERT_TRUE(r.ok) << r.error();
      TVXBitmap want;
      test::ConvertedCopy(b, vx24RGB, want);
      test::ExpectSameImage(r.bmp(), want, c.Alpha ? &b : nullptr);
    }
}

// At 10 bits a 48-bit image keeps the top 10 bits of each sample (rounded) and 8-bit alpha comes
// back as it was; libheif 1.15's AV1 encoder takes 12 bits instead (with a warning), which keep
// the top 12. Grey 16-bit samples likewise.
TEST_F(HeifWriter, TenBitsKeepTheTopBitsOfDeepSamples) {
  for (TIOHEIFCodec codec : {ioHEIF_HEVC, ioHEIF_AV1})
    for (TVXPixelFormat pf : {vx48RGB, vx16g}) {
      SCOPED_TRACE(std::string(CodecName(codec)) + " " + VXPixelFormatName(pf));
      TVXBitmap b;
      test::FillTestImage(b, pf, kW, kH, pf == vx48RGB);
      test::TSaved s = SaveHeif(b, codec, [](TIOParams& p) {
        p.SetHEIF_Lossless(true);
        p.SetHEIF_BitDepth(10);
      });
      ASSERT_TRUE(s.ok) << s.error;
      const bool twelve = codec == ioHEIF_AV1 && heif_get_version_number_major() == 1 && heif_get_version_number_minor() <= 15;
      EXPECT_EQ(std::any_of(s.warnings.begin(), s.warnings.end(),
                            [](const std::string& w) { return w.find("12 bits") != std::string::npos; }),
                twelve);
      test::TLoaded r = test::LoadAs(s.bytes, fftHEIF, true);
      ASSERT_TRUE(r.ok) << r.error();
      ASSERT_EQ(r.bmp().PixelFormat(), vx48RGB);
      const int bits = twelve ? 12 : 10, down = 16 - bits;
      auto top = [&](uint16_t v) { return std::min<uint32_t>((v + (1u << (down - 1))) >> down, (1u << bits) - 1) << down; };
      int bad = 0;
      for (int y = 0; y < kH && bad < 5; ++y)
        for (int x = 0; x < kW && bad < 5; ++x) {
          const TRGB48 g = static_cast<const TRGB48*>(r.bmp().ScanLine(y))[x];
          TRGB48 w;
          if (pf == vx48RGB) {
            w = static_cast<const TRGB48*>(b.ScanLine(y))[x];
          } else {
            const uint16_t v = static_cast<const uint16_t*>(b.ScanLine(y))[x];
            w = TRGB48{v, v, v};
          }
          const int ga = r.alpha(x, y), wa = pf == vx48RGB ? b.Alpha(x, y) : -1;
          if (g.r != top(w.r) || g.g != top(w.g) || g.b != top(w.b) || ga != wa) {
            ++bad;
            ADD_FAILURE() << "at " << x << "," << y << ": " << g.r << " " << g.g << " " << g.b << " alpha " << ga
                          << " instead of " << top(w.r) << " " << top(w.g) << " " << top(w.b) << " alpha " << wa;
          }
        }
    }
}

// ---- lossy -----------------------------------------------------------------------------------

// Lossy coding of a smooth picture with a sharp edge: at quality 90 the mean error per sample
// stays below 2 and no sample is off by more than 16 (both encoders give about 1 and 6 here: the
// bound leaves room for the chroma, coded at half resolution, bleeding over the edge between two
// saturated colours, while a wrong matrix, range or channel order is off by tens of levels); at
// quality 10 the error is clearly larger, so the quality reaches the encoder.
TEST_F(HeifWriter, LossyStaysWithinTheQualitysError) {
  for (TIOHEIFCodec codec : {ioHEIF_HEVC, ioHEIF_AV1}) {
    SCOPED_TRACE(CodecName(codec));
    TVXBitmap b;
    Smooth(b, true);
    TError at[2];
    size_t bytes[2] = {};
    for (int i = 0; i < 2; ++i) {
      test::TSaved s = SaveHeif(b, codec, [&](TIOParams& p) { p.SetHEIF_Quality(i == 0 ? 90 : 10); });
      ASSERT_TRUE(s.ok) << s.error;
      test::TLoaded r = test::LoadAs(s.bytes, fftHEIF);
      ASSERT_TRUE(r.ok) << r.error();
      ASSERT_TRUE(r.bmp().HasAlphaChannel());
      at[i] = ErrorOf(r.bmp(), b);
      bytes[i] = s.bytes.size();
    }
    EXPECT_LT(at[0].Mean, 2.0);
    EXPECT_LE(at[0].Max, 16);
    EXPECT_GT(at[1].Mean, at[0].Mean * 1.5);
    EXPECT_LT(bytes[1], bytes[0]);
  }
}

// ---- the coding and the metadata ---------------------------------------------------------------

// With the automatic choice a file save codes AV1 for a name ending in ".avif" (any case) and
// HEVC otherwise; a save to memory has no name and codes HEVC; a coding set explicitly wins; a
// save by the name alone finds the HEIF writer for ".avif".
TEST_F(HeifWriter, TheFileNameChoosesTheCoding) {
  test::TTempDir dir;
  TVXBitmap b;
  Smooth(b, false);
  struct TCase {
    const char* Name;
    TIOHEIFCodec Codec;
    const char* Brand;
  } cases[] = {{"a.avif", ioHEIF_Auto, "avif"}, {"b.AVIF", ioHEIF_Auto, "avif"}, {"c.heic", ioHEIF_Auto, "heic"},
               {"d.heif", ioHEIF_Auto, "heic"}, {"e.heic", ioHEIF_AV1, "avif"},  {"f.avif", ioHEIF_HEVC, "heic"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVantrixIO io;
    io.SetAttachedVXBitmap(&b);
    io.Params().SetHEIF_Codec(c.Codec);
    ASSERT_TRUE(io.SaveToFile(dir.File(c.Name), fftHEIF)) << io.SaveError();
    EXPECT_EQ(Brand(test::ReadFileBytes(dir.File(c.Name))), c.Brand);
  }
  EXPECT_EQ(Brand(SaveHeif(b, ioHEIF_Auto).bytes), "heic");
  // By name alone: ".avif" is an extension of "Other images", whose files of it the HEIF writer
  // writes.
  TVantrixIO io;
  io.SetAttachedVXBitmap(&b);
  ASSERT_TRUE(io.SaveToFile(dir.File("g.avif"))) << io.SaveError();
  EXPECT_EQ(Brand(test::ReadFileBytes(dir.File("g.avif"))), "avif");
}

// Exif fields, the XMP packet and the ICC profile are read back by our reader, for both codings,
// and the lossless pixels stay exact beside the profile (the file's colour box then holds the
// profile: the planes' matrix, green-blue-red, is found in the coded stream); a profile whose
// transform was applied on loading is not written.
TEST_F(HeifWriter, ExifXmpAndProfileAreReadBack) {
  const TBytes profile = vxtest::MakeIccProfile("Test RGB profile");
  const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF/></x:xmpmeta>";
  TVXBitmap b;
  Smooth(b, false);
  for (TIOHEIFCodec codec : {ioHEIF_HEVC, ioHEIF_AV1}) {
    SCOPED_TRACE(CodecName(codec));
    test::TSaved s = SaveHeif(b, codec, [&](TIOParams& p) {
      p.SetEXIF_Make("Vantrix Camera");
      p.SetEXIF_Artist("A. Tester");
      p.SetXMP_Info(xmp);
      p.InputICCProfile()->LoadFromBuffer(profile.data(), profile.size());
      p.SetHEIF_Lossless(true);
    });
    ASSERT_TRUE(s.ok) << s.error;
    test::TLoaded r = test::LoadAs(s.bytes, fftHEIF);
    ASSERT_TRUE(r.ok) << r.error();
    EXPECT_EQ(r.params().EXIF_Make(), "Vantrix Camera");
    EXPECT_EQ(r.params().EXIF_Artist(), "A. Tester");
    EXPECT_EQ(r.params().XMP_Info(), xmp);
    ASSERT_TRUE(r.params().HasInputICCProfile());
    EXPECT_EQ(r.params().InputICCProfile()->Raw(), profile);
    test::ExpectSameImage(r.bmp(), b, nullptr);
  }
  test::TSaved applied = SaveHeif(b, ioHEIF_HEVC, [&](TIOParams& p) {
    p.InputICCProfile()->LoadFromBuffer(profile.data(), profile.size());
    p.InputICCProfile()->SetApplied(true);
  });
  ASSERT_TRUE(applied.ok) << applied.error;
  test::TLoaded r = test::LoadAs(applied.bytes, fftHEIF);
  ASSERT_TRUE(r.ok) << r.error();
  EXPECT_FALSE(r.params().HasInputICCProfile() && r.params().InputICCProfile()->Raw() == profile);
}

// ---- libheif's own tool ------------------------------------------------------------------------

// heif-convert (Debian package libheif-examples) decodes our HEIC and AVIF files, with alpha and
// grey, to PNG files showing the pixels our reader gives.
TEST_F(HeifWriter, HeifConvertShowsThePixelsOurReaderGives) {
  ASSERT_EQ(std::system("command -v heif-convert >/dev/null 2>&1"), 0)
      << "heif-convert is missing (scripts/install-deps.sh test installs libheif-examples)";
  test::TTempDir dir;
  struct TCase {
    const char* Name;
    TIOHEIFCodec Codec;
    bool Grey, Alpha;
  } cases[] = {{"rgba.heic", ioHEIF_HEVC, false, true}, {"rgba.avif", ioHEIF_AV1, false, true}, {"grey.avif", ioHEIF_AV1, true, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVXBitmap b;
    Smooth(b, c.Alpha);
    if (c.Grey) b.SetPixelFormat(vx8g);
    test::TSaved s = SaveHeif(b, c.Codec);
    ASSERT_TRUE(s.ok) << s.error;
    const std::string in = dir.File(c.Name), out = dir.File(std::string(c.Name) + ".png");
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(s.bytes.data()), std::streamsize(s.bytes.size()));
    ASSERT_EQ(std::system(("heif-convert '" + in + "' '" + out + "' >/dev/null 2>&1").c_str()), 0);
    const TBytes png = test::ReadFileBytes(out);
    test::TLoaded ours = test::LoadAs(s.bytes, fftHEIF), theirs = test::LoadAs(png, fftPNG);
    ASSERT_TRUE(ours.ok) << ours.error();
    ASSERT_TRUE(theirs.ok) << theirs.error();
    test::ExpectSameImage(theirs.bmp(), ours.bmp(), c.Alpha ? &ours.bmp() : nullptr);
  }
}

// ---- failures ----------------------------------------------------------------------------------

// The writer reports its progress by rows up to 100; a save cancelled halfway stops there and
// writes nothing.
TEST_F(HeifWriter, ReportsProgressAndStopsWhenCancelled) {
  TVXBitmap b;
  Smooth(b, false);
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "whole");
    TVXMemoryStream out;
    TIOParams params;
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    std::vector<int> reported;
    progress.fOnProgress = [&](TVXObject*, int Percent) {
      reported.push_back(Percent);
      if (cancel && Percent >= 50) aborting = true;
    };
    VXWriteHEIF(out, b, params, progress);
    ASSERT_FALSE(reported.empty());
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    EXPECT_EQ(aborting, cancel);
    EXPECT_EQ(reported.back() >= 99, !cancel);
    EXPECT_EQ(out.Size() > 0, !cancel);
  }
}

// A stream that takes only N bytes fails the save with the stream's reason, for N at the start,
// inside and just short of the file.
TEST_F(HeifWriter, AStreamThatFailsAfterNBytesFailsTheSave) {
  TVXBitmap b;
  Smooth(b, true);
  const test::TSaved whole = SaveHeif(b, ioHEIF_HEVC);
  ASSERT_TRUE(whole.ok) << whole.error;
  const int64_t size = int64_t(whole.bytes.size());
  for (int64_t n : {int64_t(0), int64_t(24), size / 2, size - 1}) {
    SCOPED_TRACE(n);
    test::TShortWriteStream stream(n);
    TVantrixIO io;
    io.SetAttachedVXBitmap(&b);
    io.Params().SetHEIF_Codec(ioHEIF_HEVC);
    EXPECT_FALSE(io.SaveToStream(stream, fftHEIF));
    EXPECT_NE(io.SaveError().find("the file could not be written"), std::string::npos) << io.SaveError();
  }
}

// Settings outside their range fail the save with a reason naming them; lossless coding does not
// use the quality.
TEST_F(HeifWriter, SettingsOutOfRangeFailWithAReason) {
  TVXBitmap b;
  Smooth(b, false);
  struct TCase {
    int Quality, Bits;
    bool Lossless;
    const char* Reason;  // null: the save succeeds
  } cases[] = {{-1, 8, false, "HEIF_Quality is -1"},
               {101, 8, false, "HEIF_Quality is 101"},
               {50, 12, false, "HEIF_BitDepth is 12"},
               {50, 0, true, "HEIF_BitDepth is 0"},
               {500, 8, true, nullptr}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Quality) + " " + std::to_string(c.Bits));
    test::TSaved s = SaveHeif(b, ioHEIF_HEVC, [&](TIOParams& p) {
      p.SetHEIF_Quality(c.Quality);
      p.SetHEIF_BitDepth(c.Bits);
      p.SetHEIF_Lossless(c.Lossless);
    });
    EXPECT_EQ(s.ok, c.Reason == nullptr) << s.error;
    if (c.Reason) {
      EXPECT_NE(s.error.find(c.Reason), std::string::npos) << s.error;
    }
  }
}
