// The JPEG 2000 writer: lossless round trips of every pixel format (through the fuzzer's round
// trip, fuzz/jp2_write_harness.h) in JP2 files and bare code streams; lossy coding against its
// rate; the coding parameters as the code stream's COD segment states them; resolution, colour
// profile and Exif read back; opj_decompress reading the files; streams that fail part way;
// parameters out of range; the registry's rows.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "codecs/jp2/jp2_layout.h"
#include "fuzz/jp2_write_harness.h"
#include "io/vantrix_io.h"
#include "tests/codecs/icc_builder.h"
#include "tests/codecs/writer_test_util.h"
#include "tests/test_files.h"

using namespace vx;
using namespace vx::test;

namespace {

// A w x h picture of smooth gradients with a little texture, like a photograph's: what lossy
// coding is measured on (noise has no rate-distortion behaviour worth bounding).
void FillPhotoLike(TVXBitmap& b, int w, int h) {
  b.Allocate(w, h, vx24RGB);
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    for (int x = 0; x < w; ++x) {
      const double t = std::sin(x * 0.15) * 30 + std::cos(y * 0.2) * 30 + ((x * 7 + y * 13) % 5);
      row[3 * x] = uint8_t(std::clamp(60 + x * 3 + t, 0.0, 255.0));
      row[3 * x + 1] = uint8_t(std::clamp(90 + y * 4 + t, 0.0, 255.0));
      row[3 * x + 2] = uint8_t(std::clamp(200 - x * 2 - y + t, 0.0, 255.0));
    }
  }
}

struct TLoaded {
  bool ok = false;
  std::string error;
  TVXBitmap bitmap;
  TIOParams params;
};

// Loads a file through the IO component in native pixel format.
void Load(const std::vector<uint8_t>& File, TLoaded& l) {
  TVantrixIO io;
  io.SetAttachedVXBitmap(&l.bitmap);
  io.SetNativePixelFormat(true);
  l.ok = io.LoadFromBuffer(File.data(), int64_t(File.size()), fftUnknown) && !io.Aborting();
  l.error = io.LoadError();
  l.params.Assign(io.Params());
}

// The code stream's COD segment: progression order, layers, component transform, levels,
// wavelet (1 reversible, 0 irreversible). Found false when there is none.
struct TCod {
  bool found = false;
  int order = -1, layers = 0, mct = -1, levels = -1, wavelet = -1;
};
TCod ReadCod(const std::vector<uint8_t>& f) {
  TCod c;
  for (size_t i = 0; i + 14 < f.size(); ++i)
    if (f[i] == 0xFF && f[i + 1] == 0x52) {
      const uint8_t* p = &f[i + 4];  // Scod, then SGcod, then SPcod
      c = {true, p[1], p[2] << 8 | p[3], p[4], p[5], p[9]};
      return c;
    }
  return c;
}

bool Contains(const std::vector<std::string>& Lines, const std::string& Part) {
  for (const std::string& l : Lines)
    if (l.find(Part) != std::string::npos) return true;
  return false;
}

// ---- lossless round trips ------------------------------------------------------------------

// Every pixel format, with and without alpha, in a JP2 file and a code stream, decodes to the
// samples the writer owes it (8 and 16-bit grey and RGB as they are, the others converted).
TEST(Jp2Writer, LosslessRoundTripsAreExact) {
  for (bool container : {true, false})
    for (TVXPixelFormat pf : AllPixelFormats())
      for (bool alpha : {false, true}) {
        TVXBitmap b;
        FillTestImage(b, pf, 19, 13, alpha);
        TIOParams p;
        std::vector<uint8_t> file;
        const char* failure = VXJp2WriteRoundTrip(b, p, container, &file);
        EXPECT_EQ(failure, nullptr) << (container ? "JP2 " : "J2K ") << int(pf) << (alpha ? " with alpha: " : ": ")
                                    << (failure ? failure : "");
        EXPECT_EQ(VXIsJP2File(file.data(), file.size()), container);
        EXPECT_EQ(ReadCod(file).wavelet, 1) << "lossless coding uses the reversible wavelet";
      }
}

// Lossless whenever the rate is 1 or more or the quality 100, in every colour space and order;
// grey by J2000_ColorSpace writes one component.
TEST(Jp2Writer, LosslessInEveryColourSpaceAndOrder) {
  struct TCase {
    double rate;
    int quality;
    TIOJ2000ColorSpace space;
    TIOJ2000ScalableBy order;
    int wantOrder, wantMct;
  } cases[] = {
      {0.95, 100, ioJ2000_RGB, ioJ2000_Rate, 0 /*LRCP*/, 0},
      {1.0, 40, ioJ2000_YCbCr, ioJ2000_Resolution, 1 /*RLCP*/, 1},
      {2.0, 1, ioJ2000_GRAYLEV, ioJ2000_Position, 3 /*PCRL*/, 0},
  };
  for (const TCase& c : cases)
    for (TVXPixelFormat pf : {vx24RGB, vx48RGB}) {
      TVXBitmap b;
      FillTestImage(b, pf, 21, 17, true);
      TIOParams p;
      p.SetJ2000_Rate(c.rate);
      p.SetJ2000_Quality(c.quality);
      p.SetJ2000_ColorSpace(c.space);
      p.SetJ2000_ScalableBy(c.order);
      std::vector<uint8_t> file;
      const char* failure = VXJp2WriteRoundTrip(b, p, true, &file);
      EXPECT_EQ(failure, nullptr) << c.rate << " " << int(c.space) << ": " << (failure ? failure : "");
      const TCod cod = ReadCod(file);
      EXPECT_EQ(cod.order, c.wantOrder);
      EXPECT_EQ(cod.mct, c.wantMct);
      EXPECT_EQ(cod.wavelet, 1);
    }
}

// Images too small for five wavelet levels take fewer (one pixel: none).
TEST(Jp2Writer, TinyImagesTakeFewerLevels) {
  const std::pair<int, int> sizes[] = {{1, 1}, {2, 7}, {40, 3}};
  for (const auto& [w, h] : sizes) {
    TVXBitmap b;
    FillTestImage(b, vx24RGB, w, h);
    TIOParams p;
    std::vector<uint8_t> file;
    const char* failure = VXJp2WriteRoundTrip(b, p, false, &file);
    EXPECT_EQ(failure, nullptr) << w << "x" << h << ": " << (failure ? failure : "");
    EXPECT_EQ(ReadCod(file).levels, int(std::floor(std::log2(std::min(w, h))))) << w << "x" << h;
  }
}

// ---- lossy coding --------------------------------------------------------------------------

// The 9/7 wavelet at a rate: the file within the rate's share of the samples' bytes (and the
// headers' few hundred), and the picture close to the original. At a tenth of the size (2.4 bits
// a pixel) a smooth picture keeps above 30 dB of PSNR (it measures about 40 dB): a fault in the
// samples handed over (a swapped component, a lost row) costs far more than that.
TEST(Jp2Writer, LossyCodingKeepsTheRateAndThePicture) {
  TVXBitmap b;
  FillPhotoLike(b, 64, 48);
  for (TIOJ2000ColorSpace space : {ioJ2000_RGB, ioJ2000_YCbCr})
    for (double rate : {0.1, 0.3}) {
      TSaved s = SaveAs(b, fftJP2, [&](TIOParams& p) {
        p.SetJ2000_Quality(75);
        p.SetJ2000_Rate(rate);
        p.SetJ2000_ColorSpace(space);
      });
      ASSERT_TRUE(s.ok) << s.error;
      EXPECT_LE(double(s.bytes.size()), rate * 64 * 48 * 3 + 300) << rate;
      const TCod cod = ReadCod(s.bytes);
      EXPECT_EQ(cod.wavelet, 0);
      EXPECT_EQ(cod.mct, space == ioJ2000_YCbCr ? 1 : 0);
      TLoaded l;
      Load(s.bytes, l);
      ASSERT_TRUE(l.ok) << l.error;
      ASSERT_EQ(l.bitmap.PixelFormat(), vx24RGB);
      double sq = 0;
      for (int y = 0; y < 48; ++y) {
        const auto* a = static_cast<const uint8_t*>(b.ScanLine(y));
        const auto* g = static_cast<const uint8_t*>(l.bitmap.ScanLine(y));
        for (int i = 0; i < 64 * 3; ++i) sq += double(a[i] - g[i]) * double(a[i] - g[i]);
      }
      const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(sq / (64 * 48 * 3), 1e-9));
      EXPECT_GT(psnr, 30) << "rate " << rate << " space " << int(space);
    }
}

// ---- metadata --------------------------------------------------------------------------------

// A JP2 file keeps the resolution, the colour profile (RGB or grey, as the pixels) and the Exif
// fields; a code stream says it left the profile and the Exif data out.
TEST(Jp2Writer, ResolutionProfileAndExifReadBack) {
  struct TCase {
    TVXPixelFormat pf;
    int dpiX, dpiY;
    bool greyProfile;
  } cases[] = {{vx24RGB, 300, 150, false}, {vx16g, 72, 72, true}, {vx48RGB, 20000, 96, false}};
  for (const TCase& c : cases) {
    TVXBitmap b;
    FillTestImage(b, c.pf, 12, 10);
    const std::vector<uint8_t> icc = vxtest::MakeIccProfile("writer test", c.greyProfile);
    auto setup = [&](TIOParams& p) {
      p.SetDpiX(c.dpiX);
      p.SetDpiY(c.dpiY);
      p.InputICCProfile()->LoadFromBuffer(icc.data(), icc.size());
      p.SetEXIF_Make("Vantrix");
    };
    TSaved s = SaveAs(b, fftJP2, setup);
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_TRUE(s.warnings.empty()) << s.warnings.front();
    TLoaded l;
    Load(s.bytes, l);
    ASSERT_TRUE(l.ok) << l.error;
    EXPECT_EQ(l.params.DpiX(), c.dpiX);
    EXPECT_EQ(l.params.DpiY(), c.dpiY);
    ASSERT_TRUE(l.params.HasInputICCProfile());
    EXPECT_EQ(l.params.InputICCProfile()->Raw(), icc);
    EXPECT_EQ(l.params.EXIF_Make(), "Vantrix");

    TSaved j = SaveAs(b, fftJ2K, setup);
    ASSERT_TRUE(j.ok) << j.error;
    for (const char* what : {"colour profile", "Exif"})
      EXPECT_TRUE(Contains(j.warnings, what)) << what;
  }
}

// A profile that does not describe the pixels written (grey for RGB) is left out with a warning,
// and sRGB is named instead.
TEST(Jp2Writer, MismatchedProfileIsLeftOut) {
  TVXBitmap b;
  FillTestImage(b, vx24RGB, 8, 8);
  const std::vector<uint8_t> grey = vxtest::MakeIccProfile("grey", true);
  TSaved s = SaveAs(b, fftJP2, [&](TIOParams& p) { p.InputICCProfile()->LoadFromBuffer(grey.data(), grey.size()); });
  ASSERT_TRUE(s.ok) << s.error;
  EXPECT_TRUE(Contains(s.warnings, "colour profile")) << (s.warnings.empty() ? "" : s.warnings.front());
  TLoaded l;
  Load(s.bytes, l);
  ASSERT_TRUE(l.ok) << l.error;
  EXPECT_FALSE(l.params.HasInputICCProfile() && !l.params.InputICCProfile()->Raw().empty());
}

// ---- the reference decoder -----------------------------------------------------------------

// The samples of a binary PGM or PPM file (P5, P6; 16-bit samples big-endian), red first; empty
// when it is not one.
std::vector<uint16_t> PnmSamples(const std::vector<uint8_t>& f, int& w, int& h, int& channels) {
  // The header's four fields, "#" comments to the line's end skipped; one white space after the last.
  size_t at = 0;
  auto token = [&] {
    std::string t;
    while (at < f.size()) {
      const char c = char(f[at]);
      if (c == '#') {
        while (at < f.size() && f[at] != '\n') ++at;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        if (!t.empty()) break;
        ++at;
      } else {
        t += c;
        ++at;
      }
    }
    return t;
  };
  const std::string magic = token();
  if (magic != "P5" && magic != "P6") return {};
  w = std::atoi(token().c_str());
  h = std::atoi(token().c_str());
  const int maxval = std::atoi(token().c_str());
  channels = magic == "P5" ? 1 : 3;
  const size_t start = at + 1, bytes = maxval > 255 ? 2 : 1;
  const size_t n = size_t(w) * size_t(h) * size_t(channels);
  if (w <= 0 || h <= 0 || f.size() < start + n * bytes) return {};
  std::vector<uint16_t> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = bytes == 2 ? uint16_t(f[start + 2 * i] << 8 | f[start + 2 * i + 1]) : f[start + i];
  return v;
}

// The bitmap's samples red first (grey: one per pixel).
std::vector<uint16_t> Samples(TVXBitmap& b) {
  std::vector<uint16_t> v;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) switch (b.PixelFormat()) {
        case vx8g: v.push_back(static_cast<const uint8_t*>(b.ScanLine(y))[x]); break;
        case vx16g: v.push_back(static_cast<const uint16_t*>(b.ScanLine(y))[x]); break;
        case vx48RGB: {
          const auto* p = static_cast<const uint16_t*>(b.ScanLine(y)) + 3 * x;
          v.insert(v.end(), {p[0], p[1], p[2]});
          break;
        }
        default: {
          const TRGB c = b.Pixels(x, y);
          v.insert(v.end(), {c.r, c.g, c.b});
        }
      }
  return v;
}

// opj_decompress reads each kind of file (8-bit RGB and grey with alpha in JP2, 16-bit grey as a
// code stream, 16-bit RGB through the component transform) to the pixels the bitmap holds: to PNG
// for alpha (8-bit), else to PGM / PPM (16-bit too).
TEST(Jp2Writer, OpjDecompressReadsTheFiles) {
  if (std::system("command -v opj_decompress >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "opj_decompress not installed (scripts/install-deps.sh test installs libopenjp2-tools)";
  struct TCase {
    const char* name;
    TVXPixelFormat pf;
    bool alpha;
    int32_t type;
    TIOJ2000ColorSpace space;
  } cases[] = {{"rgba.jp2", vx24RGB, true, fftJP2, ioJ2000_RGB},
               {"grey16.j2k", vx16g, false, fftJ2K, ioJ2000_RGB},
               {"ycc.jp2", vx48RGB, false, fftJP2, ioJ2000_YCbCr},
               {"rgb.j2k", vx24RGB, false, fftJ2K, ioJ2000_YCbCr},
               {"greya.jp2", vx8g, true, fftJP2, ioJ2000_RGB}};
  TTempDir dir;
  for (const TCase& c : cases) {
    TVXBitmap b;
    FillTestImage(b, c.pf, 23, 11, c.alpha);
    TSaved s = SaveAs(b, c.type, [&](TIOParams& p) { p.SetJ2000_ColorSpace(c.space); });
    ASSERT_TRUE(s.ok) << s.error;
    const bool grey = c.pf == vx8g || c.pf == vx16g;
    const std::string in = dir.File(c.name);
    const std::string out = dir.File(std::string(c.name) + (c.alpha ? ".png" : grey ? ".pgm" : ".ppm"));
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(s.bytes.data()), std::streamsize(s.bytes.size()));
    const std::string cmd = "opj_decompress -quiet -i '" + in + "' -o '" + out + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << c.name;
    if (!c.alpha) {
      int w = 0, h = 0, channels = 0;
      const std::vector<uint16_t> got = PnmSamples(ReadFileBytes(out), w, h, channels);
      EXPECT_EQ(w, b.Width()) << c.name;
      EXPECT_EQ(h, b.Height()) << c.name;
      EXPECT_EQ(got, Samples(b)) << c.name;
      continue;
    }
    TVXBitmap got;
    TVantrixIO io;
    io.SetAttachedVXBitmap(&got);
    ASSERT_TRUE(io.LoadFromFile(out, fftPNG)) << c.name << ": " << io.LoadError();
    ExpectSameImage(got, b, &b);
  }
}

// ---- failures --------------------------------------------------------------------------------

// A stream that takes only part of the file fails the save with the reason, wherever it stops.
TEST(Jp2Writer, FailingStreamFailsTheSave) {
  TVXBitmap b;
  FillTestImage(b, vx24RGB, 32, 24, true);
  for (int32_t type : {fftJP2, fftJ2K}) {
    const TSaved whole = SaveAs(b, type);
    ASSERT_TRUE(whole.ok) << whole.error;
    const int64_t n = int64_t(whole.bytes.size());
    for (int64_t limit : {int64_t(0), int64_t(20), int64_t(90), n / 2, n - 1}) {
      TShortWriteStream stream(limit);
      TVantrixIO io;
      io.SetAttachedVXBitmap(&b);
      EXPECT_FALSE(io.SaveToStream(stream, type)) << type << " at " << limit;
      EXPECT_NE(io.SaveError().find("could not be written"), std::string::npos) << io.SaveError();
    }
  }
}

// A save stopped from the progress callback (the abort flag set part way through the rows) ends
// without writing a byte and without a reason of its own.
TEST(Jp2Writer, StopsWhenTheProgressCallbackAborts) {
  TVXBitmap b;
  FillTestImage(b, vx24RGB, 16, 40);
  for (auto write : {&VXWriteJP2, &VXWriteJ2K}) {
    bool aborting = false;
    int calls = 0;
    TProgressRec pr;
    pr.Aborting = &aborting;
    pr.fOnProgress = [&](TVXObject*, int per) {
      ++calls;
      if (per >= 50) aborting = true;
    };
    TIOParams p;
    TVXMemoryStream out;
    write(out, b, p, pr);
    EXPECT_TRUE(aborting);
    EXPECT_LT(calls, 40) << "the rows went on after the stop";
    EXPECT_EQ(out.Size(), 0);
  }
}

// Parameters out of range fail with a reason naming the field; subsampling is warned about.
TEST(Jp2Writer, OutOfRangeParametersAreRefused) {
  TVXBitmap b;
  FillTestImage(b, vx8g, 8, 8);
  struct TCase {
    const char* field;
    std::function<void(TIOParams&)> set;
  } cases[] = {
      {"J2000_Rate", [](TIOParams& p) { p.SetJ2000_Rate(0); }},
      {"J2000_Rate", [](TIOParams& p) { p.SetJ2000_Rate(-0.5); }},
      {"J2000_Rate", [](TIOParams& p) { p.SetJ2000_Rate(std::nan("")); }},
      {"J2000_Quality", [](TIOParams& p) { p.SetJ2000_Quality(0); }},
      {"J2000_Quality", [](TIOParams& p) { p.SetJ2000_Quality(101); }},
      {"J2000_SubSampling", [](TIOParams& p) { p.SetJ2000_SubSamplingH(0); }},
      {"J2000_SubSampling", [](TIOParams& p) { p.SetJ2000_SubSamplingV(5); }},
      {"J2000_ColorSpace", [](TIOParams& p) { p.SetJ2000_ColorSpace(TIOJ2000ColorSpace(3)); }},
      {"J2000_ScalableBy", [](TIOParams& p) { p.SetJ2000_ScalableBy(TIOJ2000ScalableBy(7)); }},
  };
  for (const TCase& c : cases) {
    const TSaved s = SaveAs(b, fftJP2, c.set);
    EXPECT_FALSE(s.ok) << c.field;
    EXPECT_NE(s.error.find(c.field), std::string::npos) << s.error;
  }
  // Subsampling a grey image, or in a code stream: not applied, with a warning.
  const TSaved sub = SaveAs(b, fftJP2, [](TIOParams& p) { p.SetJ2000_SubSamplingH(2); });
  ASSERT_TRUE(sub.ok) << sub.error;
  EXPECT_TRUE(Contains(sub.warnings, "J2000_SubSampling"));
  TVXBitmap rgb;
  FillTestImage(rgb, vx24RGB, 8, 8);
  const TSaved bare = SaveAs(rgb, fftJ2K, [](TIOParams& p) {
    p.SetJ2000_ColorSpace(ioJ2000_YCbCr);
    p.SetJ2000_SubSamplingV(2);
  });
  ASSERT_TRUE(bare.ok) << bare.error;
  EXPECT_TRUE(Contains(bare.warnings, "J2000_SubSampling"));
}

// Chroma subsampling in YCbCr JP2 files (4:2:0, 4:2:2, 4:1:1 and a block of 3 x 2, at sizes that
// leave partial blocks at the edges): the chroma components at their reduced size, and the
// picture read back as RGB close to the original by our reader and by opj_decompress. A smooth
// picture keeps above 30 dB through the colour transform's rounding and the block means (it
// measures about 40 dB); a component mixed up or a block misplaced costs far more.
TEST(Jp2Writer, SubsampledChromaReadsBackAsRGB) {
  TVXBitmap b;
  FillPhotoLike(b, 37, 23);
  auto psnr = [&](const std::vector<uint16_t>& got) {
    const std::vector<uint16_t> want = Samples(b);
    if (got.size() != want.size()) return 0.0;
    double sq = 0;
    for (size_t i = 0; i < got.size(); ++i) sq += (double(got[i]) - want[i]) * (double(got[i]) - want[i]);
    return 10 * std::log10(255.0 * 255.0 / std::max(sq / double(got.size()), 1e-9));
  };
  const bool opj = std::system("command -v opj_decompress >/dev/null 2>&1") == 0;
  TTempDir dir;
  const std::pair<int, int> subs[] = {{2, 2}, {2, 1}, {4, 1}, {3, 2}};
  for (const auto& [sh, sv] : subs)
    for (int quality : {100, 50}) {
      TSaved s = SaveAs(b, fftJP2, [&](TIOParams& p) {
        p.SetJ2000_ColorSpace(ioJ2000_YCbCr);
        p.SetJ2000_SubSamplingH(sh);
        p.SetJ2000_SubSamplingV(sv);
        p.SetJ2000_Quality(quality);
        p.SetJ2000_Rate(0.5);
      });
      ASSERT_TRUE(s.ok) << s.error;
      EXPECT_TRUE(s.warnings.empty()) << s.warnings.front();
      const TVXJ2KLayout layout = VXReadJ2KLayout(s.bytes.data(), s.bytes.size());
      ASSERT_EQ(layout.SubX.size(), 3u);
      EXPECT_EQ(layout.SubX[1], sh);
      EXPECT_EQ(layout.SubY[2], sv);
      EXPECT_EQ(ReadCod(s.bytes).mct, 0);
      TLoaded l;
      Load(s.bytes, l);
      ASSERT_TRUE(l.ok) << l.error;
      EXPECT_GT(psnr(Samples(l.bitmap)), 30) << sh << "x" << sv << " quality " << quality;
      // opj_decompress turns sYCC into RGB for 4:2:0, 4:2:2 and 4:4:4 only.
      const bool opjConverts = sh == 2 && (sv == 1 || sv == 2);
      if (!opj || !opjConverts) continue;
      const std::string in = dir.File("ycc.jp2"), out = dir.File("ycc.ppm");
      std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(s.bytes.data()), std::streamsize(s.bytes.size()));
      ASSERT_EQ(std::system(("opj_decompress -quiet -i '" + in + "' -o '" + out + "' >/dev/null 2>&1").c_str()), 0);
      int w = 0, h = 0, channels = 0;
      EXPECT_GT(psnr(PnmSamples(ReadFileBytes(out), w, h, channels)), 30) << "opj_decompress, " << sh << "x" << sv;
    }
}

// The JP2 and code stream rows write, and a save by name reaches them by the extension although
// the library adapters' row claims those extensions for reading.
TEST(Jp2Writer, SavesByNameGoToTheirRows) {
  EXPECT_TRUE(VXFileFormatCanWrite(fftJP2));
  EXPECT_TRUE(VXFileFormatCanWrite(fftJ2K));
  TVXBitmap b;
  FillTestImage(b, vx24RGB, 9, 9);
  TTempDir dir;
  TVantrixIO io;
  io.SetAttachedVXBitmap(&b);
  ASSERT_TRUE(io.SaveToFile(dir.File("a.jp2"))) << io.SaveError();
  ASSERT_TRUE(io.SaveToFile(dir.File("a.J2C"))) << io.SaveError();
  ASSERT_TRUE(io.SaveToFile(dir.File("b.j2k"), fftJ2K)) << io.SaveError();
  const std::vector<uint8_t> jp2 = ReadFileBytes(dir.File("a.jp2"));
  EXPECT_TRUE(VXIsJP2File(jp2.data(), jp2.size()));
  for (const char* name : {"a.J2C", "b.j2k"}) {
    const std::vector<uint8_t> j2k = ReadFileBytes(dir.File(name));
    ASSERT_GE(j2k.size(), 4u) << name;
    EXPECT_EQ(j2k[0] << 8 | j2k[1], 0xFF4F) << name;
  }
  // The adapters' own extensions (JPX) stay theirs: a read-only row.
  EXPECT_FALSE(io.SaveToFile(dir.File("a.jpx")));
}

}  // namespace
