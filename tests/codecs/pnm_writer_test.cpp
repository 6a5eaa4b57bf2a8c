// The PBM/PGM/PPM/PAM and WBMP writers: every pixel format round-trips (through the library's
// reader, PAM through an independent decoder), the kind comes from the record, the file name or
// the image, plain and binary rasters, 16-bit samples, alpha in PAM, comments, the warnings, exact
// small files, streams that refuse bytes, progress and cancel; and netpbm's tools and Pillow read
// what is written with the same pixels.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/netpbm_decode.h"
#include "fuzz/pnm_write_harness.h"
#include "io/vantrix_io.h"
#include "tests/codecs/codec_test_util.h"
#include "tests/codecs/writer_test_util.h"
#include "tests/test_files.h"

using namespace vx;
namespace fs = std::filesystem;

namespace {

// A small image of a pixel format: pixels from a fixed pattern (floats from below 0 to above 1),
// vx8p with a colour or an all-grey palette, and an alpha channel when asked (pixel (0, 0) fully
// transparent, the rest a ramp).
std::unique_ptr<TVXBitmap> MakeImage(TVXPixelFormat pf, int w, int h, bool alpha = false, bool greyPalette = false) {
  auto b = std::make_unique<TVXBitmap>();
  EXPECT_TRUE(b->Allocate(w, h, pf));
  uint32_t s = 2463534242u + pf;
  auto next = [&s] {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  };
  for (int y = 0; y < h; ++y) {
    auto* p = static_cast<uint8_t*>(b->ScanLine(y));
    if (pf == vx32f) {
      for (int x = 0; x < w; ++x) {
        const float f = float(int(next() % 1400) - 200) / 1000.0f;
        std::memcpy(p + 4 * x, &f, 4);
      }
      continue;
    }
    for (int64_t i = 0; i < (int64_t(w) * BitsOf(pf) + 7) / 8; ++i) p[i] = static_cast<uint8_t>(next());
  }
  if (pf == vx8p)
    for (int i = 0; i < 256; ++i) {
      const auto v = static_cast<uint8_t>(255 - i);
      b->SetPalette(i, greyPalette ? CreateRGB(v, v, v) : CreateRGB(v, uint8_t(i * 7), uint8_t(i * 13)));
    }
  if (alpha)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b->SetAlpha(x, y, static_cast<uint8_t>((x * 37 + y * 11) & 255));
  return b;
}

struct TSaved {
  bool ok = false;
  std::vector<uint8_t> bytes;
  std::string error;
  TVXStringList warnings;
  std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

// Saves the bitmap into memory as format Type, the record set up by Set first.
TSaved Save(TVXBitmap& b, int32_t Type = fftPXM, const std::function<void(TIOParams&)>& Set = {}) {
  TVantrixIO io;
  io.SetAttachedVXBitmap(&b);
  if (Set) Set(io.ActiveParams());
  TSaved r;
  r.ok = io.SaveToBuffer(r.bytes, Type);
  r.error = io.SaveError();
  r.warnings = io.ActiveParams().Warnings();
  return r;
}

// The samples the file must hold for the image (PBM and WBMP: the image's 1-bit conversion, 1 white).
std::vector<uint16_t> BitSamples(TVXBitmap& b) {
  TVXBitmap bits;
  bits.AssignEx(&b, false);
  bits.FreeAlphaChannel();
  bits.SetPixelFormat(vx1g);
  return VXFuzzLoadedSamples(bits, 1);
}

fs::path TempDir() {
  const fs::path d = fs::temp_directory_path() /
                     ("vx_pnmw_" + std::to_string(::getpid()) + "_" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::create_directories(d);
  return d;
}

void WriteFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string ReadText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Runs a shell command; its exit status (-1 when it did not end normally).
int Shell(const std::string& Command) {
  const int raw = std::system(Command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// ---- round trips -------------------------------------------------------------------------------

struct TRoundTrip {
  const char* name;
  TVXPixelFormat pf;
  bool greyPalette;
  bool plain;
  const char* magic;
};

// Every pixel format saved as the writer chooses: the file holds the image's samples (16 bits from
// vx16g and vx48RGB), and the library's reader gives back the same pixels (in native mode the
// 16-bit ones; plain 16-bit files are read at 8 bits, so only their samples are compared).
TEST(CodecPnmWriter, EveryPixelFormatRoundTrips) {
  const TRoundTrip cases[] = {
      {"vx1g", vx1g, false, false, "P4"},          {"vx1g plain", vx1g, false, true, "P1"},
      {"vx8p grey", vx8p, true, false, "P5"},      {"vx8p grey plain", vx8p, true, true, "P2"},
      {"vx8p colour", vx8p, false, false, "P6"},   {"vx8p colour plain", vx8p, false, true, "P3"},
      {"vx8g", vx8g, false, false, "P5"},          {"vx8g plain", vx8g, false, true, "P2"},
      {"vx16g", vx16g, false, false, "P5"},        {"vx16g plain", vx16g, false, true, "P2"},
      {"vx24RGB", vx24RGB, false, false, "P6"},    {"vx24RGB plain", vx24RGB, false, true, "P3"},
      {"vx48RGB", vx48RGB, false, false, "P6"},    {"vx48RGB plain", vx48RGB, false, true, "P3"},
      {"vx32RGB", vx32RGB, false, false, "P6"},    {"vxCMYK", vxCMYK, false, false, "P6"},
      {"vxCIELab", vxCIELab, false, true, "P3"},   {"vx32f", vx32f, false, false, "P6"},
  };
  for (const TRoundTrip& c : cases) {
    SCOPED_TRACE(c.name);
    auto img = MakeImage(c.pf, 13, 5, false, c.greyPalette);
    const TSaved s = Save(*img, fftPXM, [&](TIOParams& p) { p.SetPXM_Plain(c.plain); });
    ASSERT_TRUE(s.ok) << s.error;
    ASSERT_EQ(s.text().substr(0, 2), c.magic);
    const TVXNetpbm d = VXDecodeNetpbm(s.bytes);
    ASSERT_EQ(d.Error, "");
    const bool wide = c.pf == vx16g || c.pf == vx48RGB;
    EXPECT_EQ(d.MaxVal, c.pf == vx1g ? 1 : wide ? 65535 : 255);
    if (c.pf == vx1g) EXPECT_EQ(d.Samples, BitSamples(*img));
    else EXPECT_EQ(d.Samples, VXFuzzExpectedSamples(*img, d.Depth == 1, wide, false));

    test::TLoaded l = test::LoadAs(s.bytes, fftPXM, true);
    ASSERT_TRUE(l.ok) << l.error();
    EXPECT_EQ(l.params().PXM_Plain(), c.plain);
    TVXBitmap& got = l.bmp();
    ASSERT_EQ(got.Width(), 13);
    ASSERT_EQ(got.Height(), 5);
    if (c.plain && wide) continue;
    int mismatches = 0;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 13; ++x) {
        bool same;
        if (c.pf == vx1g) same = got.PixelFormat() == vx1g && got.Pixels_vx1g(x, y) == img->Pixels_vx1g(x, y);
        else if (c.pf == vx16g) same = got.PixelFormat() == vx16g && got.Pixels_vx16g(x, y) == img->Pixels_vx16g(x, y);
        else if (c.pf == vx48RGB) same = got.PixelFormat() == vx48RGB && got.Pixels_vx48RGB(x, y) == img->Pixels_vx48RGB(x, y);
        else same = got.Pixels(x, y) == img->Pixels(x, y);
        if (!same && ++mismatches <= 3) ADD_FAILURE() << "pixel " << x << "," << y;
      }
  }
}

// An alpha channel that holds transparency makes a PAM with the image's samples and the alpha
// after them (16 bits from 16-bit images); one that is all opaque is no reason for a PAM, but an
// explicit PAM carries it.
TEST(CodecPnmWriter, PamCarriesAlpha) {
  const struct {
    const char* name;
    TVXPixelFormat pf;
    bool greyPalette;
    const char* tupltype;
    int maxval;
  } cases[] = {
      {"vx1g", vx1g, false, "GRAYSCALE_ALPHA", 255},   {"vx8g", vx8g, false, "GRAYSCALE_ALPHA", 255},
      {"vx8p grey", vx8p, true, "GRAYSCALE_ALPHA", 255}, {"vx16g", vx16g, false, "GRAYSCALE_ALPHA", 65535},
      {"vx24RGB", vx24RGB, false, "RGB_ALPHA", 255},   {"vx8p colour", vx8p, false, "RGB_ALPHA", 255},
      {"vx48RGB", vx48RGB, false, "RGB_ALPHA", 65535}, {"vxCMYK", vxCMYK, false, "RGB_ALPHA", 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto img = MakeImage(c.pf, 9, 4, true, c.greyPalette);
    const TSaved s = Save(*img);
    ASSERT_TRUE(s.ok) << s.error;
    const TVXNetpbm d = VXDecodeNetpbm(s.bytes);
    ASSERT_EQ(d.Error, "");
    EXPECT_EQ(d.Magic, "P7");
    EXPECT_EQ(d.TuplType, c.tupltype);
    EXPECT_EQ(d.MaxVal, c.maxval);
    const bool grey = std::string(c.tupltype) == "GRAYSCALE_ALPHA";
    EXPECT_EQ(d.Depth, grey ? 2 : 4);
    EXPECT_EQ(d.Samples, VXFuzzExpectedSamples(*img, grey, c.maxval == 65535, true));
  }
  auto opaque = MakeImage(vx24RGB, 4, 3);
  opaque->AlphaChannel();  // all 255
  EXPECT_EQ(Save(*opaque).text().substr(0, 3), "P6\n");
  const TVXNetpbm explicitPam = VXDecodeNetpbm(Save(*opaque, fftPXM, [](TIOParams& p) { p.SetPXM_Kind(ioPXM_PAM); }).bytes);
  EXPECT_EQ(explicitPam.TuplType, "RGB_ALPHA");
  EXPECT_EQ(explicitPam.At(3, 2, 3), 255);
}

// ---- the kind ----------------------------------------------------------------------------------

// PXM_Kind first, then the extension of the file being written, then the image. A stream save
// has no name: the record's FileName from an earlier load does not choose; after a file save the
// record's FileName is as it was.
TEST(CodecPnmWriter, KindFromRecordFileNameOrImage) {
  const fs::path dir = TempDir();
  const struct {
    const char* name;
    TVXPixelFormat pf;
    TIOPXMKind kind;
    const char* file;  // empty: a stream
    int32_t type;      // 0: by the file name's extension
    const char* magic;
  } cases[] = {
      {"PXM_Kind PGM of a colour image", vx24RGB, ioPXM_PGM, "", fftPXM, "P5"},
      {"PXM_Kind PPM of a grey image", vx8g, ioPXM_PPM, "", fftPXM, "P6"},
      {"PXM_Kind PBM of a colour image", vx24RGB, ioPXM_PBM, "", fftPXM, "P4"},
      {"PXM_Kind PAM of an image without alpha", vx8g, ioPXM_PAM, "", fftPXM, "P7"},
      {"PXM_Kind before the name", vx24RGB, ioPXM_PPM, "k.pgm", 0, "P6"},
      {".pgm", vx24RGB, ioPXM_AUTO, "a.pgm", 0, "P5"},
      {".PBM", vx8g, ioPXM_AUTO, "b.PBM", 0, "P4"},
      {".ppm", vx1g, ioPXM_AUTO, "c.ppm", 0, "P6"},
      {".pam by id", vx24RGB, ioPXM_AUTO, "d.pam", fftPXM, "P7"},
      {".pxm leaves the choice to the image", vx8g, ioPXM_AUTO, "e.pxm", 0, "P5"},
      {"image vx1g", vx1g, ioPXM_AUTO, "", fftPXM, "P4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto img = MakeImage(c.pf, 5, 3);
    TVantrixIO io;
    io.SetAttachedVXBitmap(img.get());
    io.ActiveParams().SetPXM_Kind(c.kind);
    io.ActiveParams().SetFileName("loaded.pbm");
    std::string text;
    if (*c.file) {
      const std::string path = (dir / c.file).string();
      ASSERT_TRUE(c.type ? io.SaveToFile(path, c.type) : io.SaveToFile(path)) << io.SaveError();
      text = ReadText(path);
      EXPECT_EQ(io.ActiveParams().FileName(), "loaded.pbm");
    } else {
      std::vector<uint8_t> bytes;
      ASSERT_TRUE(io.SaveToBuffer(bytes, c.type)) << io.SaveError();
      text.assign(bytes.begin(), bytes.end());
    }
    EXPECT_EQ(text.substr(0, 2), c.magic);
  }
  // The registry does not list .pam: by name alone it names no format.
  auto img = MakeImage(vx24RGB, 2, 2);
  TVantrixIO io;
  io.SetAttachedVXBitmap(img.get());
  EXPECT_FALSE(io.SaveToFile((dir / "f.pam").string()));
  EXPECT_EQ(io.SaveError(), "the file name's extension \".pam\" names no image format");
  fs::remove_all(dir);
}

// A file holds the bytes a buffer save gives, for files written in one piece and in blocks
// (the save file takes large blocks without copying them).
TEST(CodecPnmWriter, FileSaveWritesTheBufferSavesBytes) {
  const fs::path dir = TempDir();
  for (const int side : {3, 300, 700}) {
    SCOPED_TRACE(side);
    auto img = MakeImage(vx24RGB, side, side);
    TVantrixIO io;
    io.SetAttachedVXBitmap(img.get());
    io.ActiveParams().PXM_Comments() = {"block test"};
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(io.SaveToBuffer(bytes, fftPXM)) << io.SaveError();
    const fs::path file = dir / "blocks.ppm";
    ASSERT_TRUE(io.SaveToFile(file.string())) << io.SaveError();
    EXPECT_TRUE(test::ReadFileBytes(file) == bytes);
  }
  fs::remove_all(dir);
}

// ---- warnings ----------------------------------------------------------------------------------

TEST(CodecPnmWriter, WarningsSayWhatWasLost) {
  auto greyRGB = MakeImage(vx8g, 6, 2);
  greyRGB->SetPixelFormat(vx24RGB);  // colour pixels that are all grey
  auto opaque = MakeImage(vx24RGB, 6, 2);
  opaque->AlphaChannel();
  const struct {
    const char* name;
    std::function<std::unique_ptr<TVXBitmap>()> image;
    int32_t type;
    TIOPXMKind kind;
    bool plain;
    TVXStringList warnings;
  } cases[] = {
      {"a colour image as PPM", [] { return MakeImage(vx24RGB, 6, 2); }, fftPXM, ioPXM_AUTO, false, {}},
      {"transparency in a PPM", [] { return MakeImage(vx24RGB, 6, 2, true); }, fftPXM, ioPXM_PPM, false,
       {"the PPM format cannot hold an alpha channel: it was left out"}},
      {"an opaque alpha channel in a PPM", [&] { auto b = std::make_unique<TVXBitmap>(); b->Assign(opaque.get()); return b; },
       fftPXM, ioPXM_PPM, false, {}},
      {"colours in a PGM", [] { return MakeImage(vx24RGB, 6, 2); }, fftPXM, ioPXM_PGM, false,
       {"the PGM format holds grey levels only: the colours were converted to grey"}},
      {"grey colour pixels in a PGM", [&] { auto b = std::make_unique<TVXBitmap>(); b->Assign(greyRGB.get()); return b; },
       fftPXM, ioPXM_PGM, false, {}},
      {"grey levels in a PBM", [] { return MakeImage(vx8g, 6, 2); }, fftPXM, ioPXM_PBM, true,
       {"the PBM format holds black and white only: the image was converted to 1 bit"}},
      {"plain PAM", [] { return MakeImage(vx24RGB, 6, 2, true); }, fftPXM, ioPXM_AUTO, true,
       {"the PAM format has no plain form: the image was written binary"}},
      {"CMYK", [] { return MakeImage(vxCMYK, 6, 2); }, fftPXM, ioPXM_AUTO, false,
       {"the PPM format cannot hold CMYK samples: the image was converted to 8-bit RGB"}},
      {"float as PGM", [] { return MakeImage(vx32f, 6, 2); }, fftPXM, ioPXM_PGM, false,
       {"the PGM format cannot hold floating-point samples: the image was converted to 8-bit grey"}},
      {"grey levels in a WBMP", [] { return MakeImage(vx8g, 6, 2); }, fftWBMP, ioPXM_AUTO, false,
       {"the WBMP format holds black and white only: the image was converted to 1 bit"}},
      {"transparency in a WBMP", [] { return MakeImage(vx1g, 6, 2, true); }, fftWBMP, ioPXM_AUTO, false,
       {"the WBMP format cannot hold an alpha channel: it was left out"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto img = c.image();
    const TSaved s = Save(*img, c.type, [&](TIOParams& p) {
      p.SetPXM_Kind(c.kind);
      p.SetPXM_Plain(c.plain);
      p.Warnings() = {"left from before"};
    });
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(s.warnings, c.warnings);
  }
}

// ---- comments and exact files ------------------------------------------------------------------

// Comments come back in order, a comment's lines as comments of their own; PAM keeps them too.
TEST(CodecPnmWriter, CommentsRoundTrip) {
  const TVXStringList written = {"made by hand", "", "two\nlines", "crlf\r\nend", "  padded"};
  const TVXStringList read = {"made by hand", "", "two", "lines", "crlf", "end", "padded"};
  for (const bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "PAM" : "PPM");
    auto img = MakeImage(vx24RGB, 3, 2, alpha);
    const TSaved s = Save(*img, fftPXM, [&](TIOParams& p) { p.PXM_Comments() = written; });
    ASSERT_TRUE(s.ok) << s.error;
    const TVXNetpbm d = VXDecodeNetpbm(s.bytes);
    ASSERT_EQ(d.Error, "");
    ASSERT_EQ(d.Comments.size(), read.size());
    if (alpha) continue;
    test::TLoaded l = test::LoadAs(s.bytes, fftPXM);
    ASSERT_TRUE(l.ok) << l.error();
    EXPECT_EQ(l.params().PXM_Comments(), read);
  }
}

// Files small enough to write out by hand.
TEST(CodecPnmWriter, ExactSmallFiles) {
  auto bytes = [](std::string head, std::vector<uint8_t> raster) {
    std::vector<uint8_t> v(head.begin(), head.end());
    v.insert(v.end(), raster.begin(), raster.end());
    return v;
  };
  // 2 x 1 colour: red, then (1, 2, 3); a comment.
  TVXBitmap rgb;
  rgb.Allocate(2, 1, vx24RGB);
  rgb.SetPixels_vx24RGB(0, 0, CreateRGB(255, 0, 0));
  rgb.SetPixels_vx24RGB(1, 0, CreateRGB(1, 2, 3));
  EXPECT_EQ(Save(rgb, fftPXM, [](TIOParams& p) { p.PXM_Comments() = {"hi"}; }).bytes,
            bytes("P6\n# hi\n2 1\n255\n", {255, 0, 0, 1, 2, 3}));
  // 10 x 2 bilevel: row 0 white then nine black, its padding bits set in the bitmap; row 1 all
  // white, its padding bits clear (which inverted would be set): the file's padding is 0 either way.
  TVXBitmap bits;
  bits.Allocate(10, 2, vx1g);
  static_cast<uint8_t*>(bits.ScanLine(0))[0] = 0x80;
  static_cast<uint8_t*>(bits.ScanLine(0))[1] = 0x3F;
  static_cast<uint8_t*>(bits.ScanLine(1))[0] = 0xFF;
  static_cast<uint8_t*>(bits.ScanLine(1))[1] = 0xC0;
  EXPECT_EQ(Save(bits).bytes, bytes("P4\n10 2\n", {0x7F, 0xC0, 0x00, 0x00}));
  EXPECT_EQ(Save(bits, fftPXM, [](TIOParams& p) { p.SetPXM_Plain(true); }).text(),
            "P1\n10 2\n0111111111\n0000000000\n");
  EXPECT_EQ(Save(bits, fftWBMP).bytes, (std::vector<uint8_t>{0, 0, 10, 2, 0x80, 0x00, 0xFF, 0xC0}));
  // Plain grey.
  TVXBitmap grey;
  grey.Allocate(2, 2, vx8g);
  grey.SetPixels_vx8(0, 0, 0);
  grey.SetPixels_vx8(1, 0, 255);
  grey.SetPixels_vx8(0, 1, 17);
  grey.SetPixels_vx8(1, 1, 34);
  EXPECT_EQ(Save(grey, fftPXM, [](TIOParams& p) { p.SetPXM_Plain(true); }).text(), "P2\n2 2\n255\n0 255\n17 34\n");
  // 16-bit grey, big-endian.
  TVXBitmap wide;
  wide.Allocate(2, 1, vx16g);
  wide.SetPixels_vx16g(0, 0, 0x1234);
  wide.SetPixels_vx16g(1, 0, 0xFFFF);
  EXPECT_EQ(Save(wide).bytes, bytes("P5\n2 1\n65535\n", {0x12, 0x34, 0xFF, 0xFF}));
  // Grey with alpha.
  TVXBitmap ga;
  ga.Allocate(1, 1, vx8g);
  ga.SetPixels_vx8(0, 0, 200);
  ga.SetAlpha(0, 0, 128);
  EXPECT_EQ(Save(ga).bytes,
            bytes("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n", {200, 128}));
  // A WBMP width of 200 takes two bytes of the multi-byte integer.
  TVXBitmap white;
  white.Allocate(200, 1, vx1g);
  for (int i = 0; i < 25; ++i) static_cast<uint8_t*>(white.ScanLine(0))[i] = 0xFF;
  std::vector<uint8_t> wbmp = {0, 0, 0x81, 0x48, 0x01};
  wbmp.insert(wbmp.end(), 25, 0xFF);
  EXPECT_EQ(Save(white, fftWBMP).bytes, wbmp);
}

// No line of a text raster is longer than 70 characters, and every image row starts a line.
TEST(CodecPnmWriter, PlainLinesAreShort) {
  for (TVXPixelFormat pf : {vx1g, vx8g, vx48RGB}) {
    SCOPED_TRACE(VXPixelFormatName(pf));
    auto img = MakeImage(pf, 100, 3);
    const TSaved s = Save(*img, fftPXM, [](TIOParams& p) { p.SetPXM_Plain(true); });
    ASSERT_TRUE(s.ok) << s.error;
    std::istringstream lines(s.text());
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) EXPECT_LE(line.size(), 70u) << line;
    EXPECT_GT(count, 3 + 3);  // the header, and rows longer than a line
    EXPECT_EQ(VXDecodeNetpbm(s.bytes).Error, "");
  }
}

// ---- failures, progress, cancel ----------------------------------------------------------------

// A stream that takes N bytes and no more fails the save with a reason, whatever N.
TEST(CodecPnmWriter, StreamThatRefusesBytesFailsTheSave) {
  const struct {
    const char* name;
    TVXPixelFormat pf;
    bool alpha;
    bool plain;
    int32_t type;
  } cases[] = {
      {"PBM", vx1g, false, false, fftPXM},  {"plain PBM", vx1g, false, true, fftPXM},
      {"PGM", vx8g, false, false, fftPXM},  {"plain PGM 16", vx16g, false, true, fftPXM},
      {"PPM", vx24RGB, false, false, fftPXM}, {"PPM 16", vx48RGB, false, false, fftPXM},
      {"PAM", vx24RGB, true, false, fftPXM}, {"WBMP", vx8g, false, false, fftWBMP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto img = MakeImage(c.pf, 7, 3, c.alpha);
    auto set = [&](TIOParams& p) {
      p.SetPXM_Plain(c.plain);
      p.PXM_Comments() = {"a comment"};
    };
    const TSaved whole = Save(*img, c.type, set);
    ASSERT_TRUE(whole.ok) << whole.error;
    for (int64_t n = 0; n < int64_t(whole.bytes.size()); ++n) {
      test::TShortWriteStream out(n);
      TVantrixIO io;
      io.SetAttachedVXBitmap(img.get());
      set(io.ActiveParams());
      EXPECT_FALSE(io.SaveToStream(out, c.type)) << n;
      EXPECT_EQ(io.SaveError().rfind("the file could not be written", 0), 0u) << n << ": " << io.SaveError();
    }
  }
}

// Progress goes up row by row to 100; a handler that cancels stops the save, which fails.
TEST(CodecPnmWriter, ProgressAndCancel) {
  for (int32_t type : {fftPXM, fftWBMP}) {
    SCOPED_TRACE(type);
    auto img = MakeImage(vx8g, 4, 10);
    TVantrixIO io;
    io.SetAttachedVXBitmap(img.get());
    std::vector<int> seen;
    io.OnProgress = [&](TVXObject*, int per) { seen.push_back(per); };
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(io.SaveToBuffer(bytes, type)) << io.SaveError();
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 100);
    EXPECT_GE(seen.size(), 10u);

    io.OnProgress = [&](TVXObject*, int) { io.SetAborting(true); };
    EXPECT_FALSE(io.SaveToBuffer(bytes, type));
    EXPECT_EQ(io.SaveError(), "the save was cancelled");
  }
}

// ---- other decoders ----------------------------------------------------------------------------

struct TOtherCase {
  const char* file;
  TVXPixelFormat pf;
  bool alpha, plain, greyPalette;
  int32_t type;
};

const TOtherCase kOtherCases[] = {
    {"bits.pbm", vx1g, false, false, false, fftPXM},     {"bits_plain.pbm", vx1g, false, true, false, fftPXM},
    {"grey.pgm", vx8g, false, false, false, fftPXM},     {"grey_plain.pgm", vx8p, false, true, true, fftPXM},
    {"grey16.pgm", vx16g, false, false, false, fftPXM},  {"grey16_plain.pgm", vx16g, false, true, false, fftPXM},
    {"colour.ppm", vx24RGB, false, false, false, fftPXM}, {"colour_plain.ppm", vx8p, false, true, false, fftPXM},
    {"colour16.ppm", vx48RGB, false, false, false, fftPXM}, {"grey_alpha.pam", vx8g, true, false, false, fftPXM},
    {"colour_alpha.pam", vx24RGB, true, false, false, fftPXM}, {"colour16_alpha.pam", vx48RGB, true, false, false, fftPXM},
    {"image.wbmp", vx1g, false, false, false, fftWBMP},
};

// netpbm reads every kind written (pamfile names it, pamtopam turns it into a PAM with the same
// samples; a WBMP through wbmptopbm).
TEST(CodecPnmWriter, NetpbmReadsWhatIsWritten) {
  const fs::path dir = TempDir();
  for (const TOtherCase& c : kOtherCases) {
    SCOPED_TRACE(c.file);
    auto img = MakeImage(c.pf, 11, 4, c.alpha, c.greyPalette);
    const TSaved s = Save(*img, c.type, [&](TIOParams& p) {
      p.SetPXM_Plain(c.plain);
      p.PXM_Comments() = {"written by the test"};
    });
    ASSERT_TRUE(s.ok) << s.error;
    const fs::path f = dir / c.file, out = dir / (std::string(c.file) + ".out.pam");
    WriteFile(f, s.bytes);
    if (c.type == fftWBMP) {
      ASSERT_EQ(Shell("wbmptopbm '" + f.string() + "' 2>/dev/null | pamtopam > '" + out.string() + "'"), 0);
      const TVXNetpbm n = VXDecodeNetpbm(test::ReadFileBytes(out));
      ASSERT_EQ(n.Error, "");
      EXPECT_EQ(n.Samples, BitSamples(*img));
      continue;
    }
    ASSERT_EQ(Shell("pamfile '" + f.string() + "' >/dev/null 2>&1"), 0);
    ASSERT_EQ(Shell("pamtopam < '" + f.string() + "' > '" + out.string() + "' 2>/dev/null"), 0);
    const TVXNetpbm ours = VXDecodeNetpbm(s.bytes), theirs = VXDecodeNetpbm(test::ReadFileBytes(out));
    ASSERT_EQ(ours.Error, "");
    ASSERT_EQ(theirs.Error, "");
    EXPECT_EQ(theirs.Width, ours.Width);
    EXPECT_EQ(theirs.Height, ours.Height);
    EXPECT_EQ(theirs.Depth, ours.Depth);
    EXPECT_EQ(theirs.MaxVal, ours.MaxVal);
    EXPECT_EQ(theirs.Samples, ours.Samples);
  }
  fs::remove_all(dir);
}

// Pillow reads the PBM, PGM and PPM files (plain and binary) with the same pixels, and the PAM
// files once netpbm's pamtopng made PNGs of them (Pillow reads no PAM). 16-bit colour Pillow
// reduces to 8 bits: there only the mode and size are compared.
TEST(CodecPnmWriter, PillowReadsWhatIsWritten) {
  const fs::path dir = TempDir();
  std::string files;
  std::vector<std::pair<const TOtherCase*, std::vector<uint16_t>>> expected;
  for (const TOtherCase& c : kOtherCases) {
    if (c.type == fftWBMP) continue;
    auto img = MakeImage(c.pf, 11, 4, c.alpha, c.greyPalette);
    const TSaved s = Save(*img, c.type, [&](TIOParams& p) { p.SetPXM_Plain(c.plain); });
    ASSERT_TRUE(s.ok) << s.error;
    fs::path f = dir / c.file;
    WriteFile(f, s.bytes);
    if (c.alpha) {
      const fs::path png = dir / (std::string(c.file) + ".png");
      ASSERT_EQ(Shell("pamtopng '" + f.string() + "' > '" + png.string() + "' 2>/dev/null"), 0) << c.file;
      f = png;
    }
    files += " '" + f.string() + "'";
    TVXNetpbm d = VXDecodeNetpbm(s.bytes);
    if (c.pf == vx1g)
      for (uint16_t& v : d.Samples) v = v ? 255 : 0;  // Pillow's "1" gives 0 and 255
    expected.push_back({&c, d.Samples});
  }
  const fs::path listing = dir / "pillow.txt";
  const std::string script =
      "import sys\n"
      "from PIL import Image\n"
      "for name in sys.argv[1:]:\n"
      "    im = Image.open(name)\n"
      "    im.load()\n"
      "    vals = []\n"
      "    for px in im.getdata():\n"
      "        vals.extend(px if isinstance(px, tuple) else (px,))\n"
      "    print(im.mode, im.size[0], im.size[1], ' '.join(map(str, vals)))\n";
  WriteFile(dir / "read.py", std::vector<uint8_t>(script.begin(), script.end()));
  ASSERT_EQ(Shell("/usr/bin/python3 '" + (dir / "read.py").string() + "'" + files + " > '" + listing.string() + "'"), 0);
  std::istringstream lines(ReadText(listing));
  for (const auto& [c, samples] : expected) {
    SCOPED_TRACE(c->file);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    std::istringstream in(line);
    std::string mode;
    int w = 0, h = 0;
    in >> mode >> w >> h;
    const bool grey = samples.size() == size_t(11 * 4) * (c->alpha ? 2 : 1);
    const char* wantMode = c->pf == vx1g && !c->alpha ? "1" : c->alpha ? (grey ? "LA" : "RGBA")
                           : grey ? (c->pf == vx16g ? "I" : "L") : "RGB";
    EXPECT_EQ(mode, wantMode);
    EXPECT_EQ(w, 11);
    EXPECT_EQ(h, 4);
    if (c->pf == vx48RGB) continue;
    std::vector<uint16_t> got;
    for (unsigned v; in >> v;) got.push_back(uint16_t(v));
    EXPECT_EQ(got, samples);
  }
  fs::remove_all(dir);
}

}  // namespace
