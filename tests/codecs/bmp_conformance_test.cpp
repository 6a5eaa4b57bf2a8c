// The BMP reader against the expected pictures shipped with the public BMP suite (html/*.png):
// every pixel, through the converting accessor, must equal the PNG decoded by libpng, and so
// must the alpha channel when the reader keeps one (else the picture must be opaque). The icon
// and cursor samples beside the suite must load with their sizes and transparency.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "codecs/png_decode.h"
#include "io/vantrix_io.h"

using namespace vx;
using namespace vxtest;
namespace fs = std::filesystem;

namespace {

fs::path Corpus() { return fs::path(VX_CORPUS_DIR) / "pillow"; }

struct TPair {
  const char* bmp;  // in bmp/g/
  const char* png;  // in bmp/html/
  int tolerance = 0;  // largest difference allowed in a colour channel (see the table)
};

// Each expected picture with the file it shows. pal1bg is pal1 with other palette colours;
// pal8nonsquare's picture is the same pixels, not stretched to its aspect.
// Known differences, not faults of the reader:
//  - the 8-bit palette files hold the green level 43 where their pictures show 42 (the
//    pictures were made from another rounding of the same palette): tolerance 1;
//  - 16-bit fields are widened by shifting (5 bits 0x1F -> 248), the pictures scale them to
//    the full range (0x1F -> 255): tolerance 7, the most a 5-bit field's low bits can add.
const TPair kPairs[] = {
    {"pal1.bmp", "pal1.png"},
    {"pal1bg.bmp", "pal1bg.png"},
    {"pal4.bmp", "pal4.png"},
    {"pal8.bmp", "pal8.png", 1},
    {"pal8nonsquare.bmp", "pal8nonsquare-e.png", 1},
    {"pal8w124.bmp", "pal8w124.png", 1},
    {"pal8w125.bmp", "pal8w125.png", 1},
    {"pal8w126.bmp", "pal8w126.png", 1},
    {"rgb16-565.bmp", "rgb16-565.png", 7},
    {"rgb16.bmp", "rgb16.png", 7},
    {"rgb24.bmp", "rgb24.png"},
};

bool HaveSuite() {
  std::error_code ec;
  return fs::is_directory(Corpus() / "bmp" / "g", ec) && fs::is_directory(Corpus() / "bmp" / "html", ec);
}

}  // namespace

TEST(CodecBmpConformance, EveryExpectedPictureIsPaired) {
  if (!HaveSuite()) GTEST_SKIP() << "BMP suite not found under " << Corpus();
  std::set<std::string> paired;
  for (const TPair& p : kPairs) paired.insert(p.png);
  for (const auto& e : fs::directory_iterator(Corpus() / "bmp" / "html"))
    if (e.path().extension() == ".png") {
      EXPECT_TRUE(paired.count(e.path().filename().string())) << e.path();
    }
}

TEST(CodecBmpConformance, PixelsMatchTheExpectedPictures) {
  if (!HaveSuite()) GTEST_SKIP() << "BMP suite not found under " << Corpus();
  for (const TPair& p : kPairs) {
    SCOPED_TRACE(p.bmp);
    const TPngRGBA want = DecodePngRGBA((Corpus() / "bmp" / "html" / p.png).string());
    ASSERT_TRUE(want.error.empty()) << want.error;
    TVantrixIO io;
    ASSERT_TRUE(io.LoadFromFile((Corpus() / "bmp" / "g" / p.bmp).string(), int32_t(fftBMP)));
    TVXBitmap& b = *io.VXBitmap();
    ASSERT_EQ(b.Width(), want.width);
    ASSERT_EQ(b.Height(), want.height);
    TVXBitmap* alpha = b.AlphaChannelOpt();
    int wrong = 0;
    for (int y = 0; y < b.Height() && wrong < 5; ++y)
      for (int x = 0; x < b.Width() && wrong < 5; ++x) {
        const uint8_t* w = want.At(x, y);
        const TRGB got = b.Pixels(x, y);  // TRGB stores b, g, r
        const int a = alpha ? alpha->Pixels_vx8(x, y) : 255;
        const auto off = [&](int g, int e) { return std::abs(g - e) > p.tolerance; };
        if (off(got.r, w[0]) || off(got.g, w[1]) || off(got.b, w[2]) || a != w[3]) {
          ++wrong;
          ADD_FAILURE() << "at " << x << "," << y << " got " << int(got.r) << "," << int(got.g) << ","
                        << int(got.b) << "," << a << " want " << int(w[0]) << "," << int(w[1]) << ","
                        << int(w[2]) << "," << int(w[3]);
        }
      }
  }
}

// ---- icons and cursors --------------------------------------------------------------------------

namespace {

struct TIconCase {
  const char* file;
  int32_t type;
  int index;         // ICO_ImageIndex / CUR_ImageIndex
  bool loads;
  int width, height;
  bool transparent;  // some pixel has alpha below 255
};

}  // namespace

TEST(CodecBmpConformance, IconsAndCursorsLoadWithSizeAndTransparency) {
  std::error_code ec;
  if (!fs::is_directory(Corpus(), ec)) GTEST_SKIP() << "corpus not found at " << Corpus();
  // Sizes and transparency as the files' directories, headers, AND rows and alpha bytes give
  // them. Images stored as PNG inside an icon (pillow.ico #0, hopper_draw.ico) need the PNG
  // reader and are not listed.
  const TIconCase cases[] = {
      {"black_and_white.ico", fftICO, 0, true, 16, 16, false},  // 1-bit, AND rows all clear
      {"hopper.ico", fftICO, 0, true, 16, 16, false},           // 8-bit, AND rows all clear
      {"hopper_mask.ico", fftICO, 0, true, 16, 16, true},       // 1-bit with AND bits set
      {"hopper_256x256.ico", fftICO, 0, true, 256, 256, false}, // 24-bit, directory size 0 = 256
      {"hopper_unexpected.ico", fftICO, 0, true, 16, 16, false},  // directory says 16x32, header 16x16
      {"python.ico", fftICO, 0, true, 16, 16, true},            // 32-bit alpha
      {"pillow.ico", fftICO, 1, true, 48, 48, true},            // 32-bit alpha
      {"pillow.ico", fftICO, 4, true, 16, 16, true},
      {"deerstalker.cur", fftCUR, 0, true, 32, 32, true},       // 32-bit alpha
      {"mask_1.cur", fftCUR, 0, true, 1, 4, true},              // 1-bit, two AND bits set
      {"mask_L.cur", fftCUR, 0, true, 1, 4, true},              // 8-bit, two AND bits set
      {"decompression_bomb.ico", fftICO, 0, false, 0, 0, false},  // header claims 65535 x 32767
      {"no_cursors.cur", fftCUR, 0, false, 0, 0, false},        // empty directory
  };
  for (const TIconCase& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path f = Corpus() / c.file;
    if (!fs::exists(f, ec)) {
      ADD_FAILURE() << "missing " << f;
      continue;
    }
    TVantrixIO io;
    io.Params().ICO_ImageIndex = c.index;
    io.Params().CUR_ImageIndex = c.index;
    const bool ok = io.LoadFromFile(f.string(), c.type);
    ASSERT_EQ(ok, c.loads);
    ASSERT_EQ(io.Aborting(), !c.loads);
    if (!ok) continue;
    TVXBitmap& b = *io.VXBitmap();
    EXPECT_EQ(b.Width(), c.width);
    EXPECT_EQ(b.Height(), c.height);
    bool anyClear = false;
    if (TVXBitmap* a = b.AlphaChannelOpt())
      for (int y = 0; y < a->Height() && !anyClear; ++y)
        for (int x = 0; x < a->Width(); ++x)
          if (a->Pixels_vx8(x, y) != 255) {
            anyClear = true;
            break;
          }
    EXPECT_EQ(anyClear, c.transparent);
  }
}
