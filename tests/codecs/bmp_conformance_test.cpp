// The BMP reader against the expected pictures shipped with the public BMP suite (html/*.png):
// every pixel, through the converting accessor, must equal the PNG decoded by libpng (but for
// the two known differences of the table), and so
// must the alpha channel when the reader keeps one (else the picture must be opaque). The
// questionable files of the suite load as their good twins show, or fail where the file holds
// no pixels the reader decodes. The icon and cursor samples beside the suite must load with
// their sizes and transparency.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "codecs/png_decode.h"
#include "io/vantrix_io.h"
#include "tests/test_files.h"

using namespace vx;
using namespace vxtest;
namespace fs = std::filesystem;

namespace {

using vx::test::PillowDir;

// How a reader's channel value relates to the expected picture's value V.
enum TRule {
  kExact,
  // The 8-bit palette files hold the green level 43 (255 / 6 = 42.5 rounded up) where their
  // pictures show 42; the other levels agree, and no other colour of those files has green 42
  // or 43. The reader shows the colours of the file's own palette.
  kPaletteGreen43,
  // 16-bit fields are widened by shifting them to the top of the byte (5 bits: 0x1F -> 248, as
  // for the pixel 0x7FFF -> 248, 248, 248), while the pictures scale them to the full range
  // (0x1F -> 255). Both keep the field in the top bits, so the reader shows V with the bits
  // below the field cleared: 5-5-5, and 5-6-5 with 6 bits of green.
  kFields555,
  kFields565,
};

struct TPair {
  const char* bmp;  // in bmp/g/
  const char* png;  // in bmp/html/
  TRule rule = kExact;
};

// Channel C (0 red, 1 green, 2 blue) as the reader shows the picture's value V.
int Expected(TRule rule, int c, int v) {
  switch (rule) {
    case kPaletteGreen43: return c == 1 && v == 42 ? 43 : v;
    case kFields555: return v & 0xF8;
    case kFields565: return v & (c == 1 ? 0xFC : 0xF8);
    default: return v;
  }
}

// Each expected picture with the file it shows. pal1bg is pal1 with other palette colours;
// pal8nonsquare's picture is the same pixels, not stretched to its aspect.
const TPair kPairs[] = {
    {"pal1.bmp", "pal1.png"},
    {"pal1bg.bmp", "pal1bg.png"},
    {"pal4.bmp", "pal4.png"},
    {"pal8.bmp", "pal8.png", kPaletteGreen43},
    {"pal8nonsquare.bmp", "pal8nonsquare-e.png", kPaletteGreen43},
    {"pal8w124.bmp", "pal8w124.png", kPaletteGreen43},
    {"pal8w125.bmp", "pal8w125.png", kPaletteGreen43},
    {"pal8w126.bmp", "pal8w126.png", kPaletteGreen43},
    {"rgb16-565.bmp", "rgb16-565.png", kFields565},
    {"rgb16.bmp", "rgb16.png", kFields555},
    {"rgb24.bmp", "rgb24.png"},
};

bool HaveSuite() {
  std::error_code ec;
  return fs::is_directory(PillowDir() / "bmp" / "g", ec) && fs::is_directory(PillowDir() / "bmp" / "html", ec);
}

}  // namespace

TEST(CodecBmpConformance, EveryExpectedPictureIsPaired) {
  if (!HaveSuite()) GTEST_SKIP() << "BMP suite not found under " << PillowDir();
  std::set<std::string> paired;
  for (const TPair& p : kPairs) paired.insert(p.png);
  for (const auto& e : fs::directory_iterator(PillowDir() / "bmp" / "html"))
    if (e.path().extension() == ".png") {
      EXPECT_TRUE(paired.count(e.path().filename().string())) << e.path();
    }
}

TEST(CodecBmpConformance, PixelsMatchTheExpectedPictures) {
  if (!HaveSuite()) GTEST_SKIP() << "BMP suite not found under " << PillowDir();
  for (const TPair& p : kPairs) {
    SCOPED_TRACE(p.bmp);
    const TPngRGBA want = DecodePngRGBA((PillowDir() / "bmp" / "html" / p.png).string());
    ASSERT_TRUE(want.error.empty()) << want.error;
    TVantrixIO io;
    ASSERT_TRUE(io.LoadFromFile((PillowDir() / "bmp" / "g" / p.bmp).string(), int32_t(fftBMP)));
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
        const int er = Expected(p.rule, 0, w[0]), eg = Expected(p.rule, 1, w[1]), eb = Expected(p.rule, 2, w[2]);
        if (got.r != er || got.g != eg || got.b != eb || a != w[3]) {
          ++wrong;
          ADD_FAILURE() << "at " << x << "," << y << " got " << int(got.r) << "," << int(got.g) << ","
                        << int(got.b) << "," << a << " want " << er << "," << eg << "," << eb << "," << int(w[3]);
        }
      }
  }
}

// ---- questionable files ----------------------------------------------------------------------

namespace {

struct TQuestionable {
  const char* bmp;     // in bmp/q/
  bool loads;
  const char* twin;    // the file in bmp/g/ showing the same picture ("" for none)
  int tolerance;       // largest difference from the twin in a colour channel
  bool alpha;          // with BMP_HandleTransparency: an alpha channel (not all opaque); only
                       // its opaque pixels are compared with the twin
};

// What each file is, from its headers: compression 4 and 5 hold JPEG and PNG data, which this
// reader does not decode.
const TQuestionable kQuestionable[] = {
    {"pal1p1.bmp", true, "", 0, false},           // 1-colour palette, every index 0
    {"pal2.bmp", true, "", 0, false},             // 2 bits per pixel
    {"pal4rletrns.bmp", true, "", 0, false},      // RLE4 moves leave pixels undefined
    {"pal8rletrns.bmp", true, "", 0, false},      // RLE8 moves leave pixels undefined
    {"pal8offs.bmp", true, "pal8.bmp", 0, false}, // a gap before the pixel data
    {"pal8os2sp.bmp", true, "pal8.bmp", 0, false},     // OS/2 1.x header, 252 of 256 palette entries
    {"pal8os2v2.bmp", true, "pal8.bmp", 0, false},     // OS/2 2.x 64-byte header
    {"pal8os2v2-16.bmp", true, "pal8.bmp", 0, false},  // OS/2 2.x header cut to 16 bytes
    {"pal8oversizepal.bmp", true, "pal8.bmp", 0, false},  // 300 colours declared
    {"rgb16-231.bmp", true, "", 0, false},        // 2-3-1 bit fields
    {"rgb24largepal.bmp", true, "rgb24.bmp", 0, false},  // a 300-entry palette before 24-bit rows
    {"rgb24prof.bmp", true, "rgb24.bmp", 0, false},      // embedded colour profile
    {"rgb24lprof.bmp", true, "rgb24.bmp", 0, false},     // linked colour profile
    {"rgb32-111110.bmp", true, "rgb24.bmp", 1, false},   // 11-11-10 bit fields: the top 8 bits
    {"rgb32bf-xbgr.bmp", true, "rgb24.bmp", 0, false},   // fields in the upper three bytes
    {"rgb32fakealpha.bmp", true, "rgb24.bmp", 0, true},  // no fields: the fourth byte is alpha
    {"rgb32h52.bmp", true, "rgb24.bmp", 0, false},       // 52-byte header holding the masks
    {"rgba16-4444.bmp", true, "", 0, true},       // 4-bit alpha
    {"rgba32.bmp", true, "rgb24.bmp", 0, true},
    {"rgba32abf.bmp", true, "rgb24.bmp", 0, true},       // compression 6: masks with alpha
    {"rgba32h56.bmp", true, "rgb24.bmp", 0, true},       // 56-byte header holding the masks
    {"rgb24jpeg.bmp", false, "", 0, false},
    {"rgb24png.bmp", false, "", 0, false},
};

}  // namespace

TEST(CodecBmpConformance, QuestionableFilesLoadAsTheirTwins) {
  if (!HaveSuite()) GTEST_SKIP() << "BMP suite not found under " << PillowDir();
  std::set<std::string> listed;
  for (const TQuestionable& q : kQuestionable) listed.insert(q.bmp);
  for (const auto& e : fs::directory_iterator(PillowDir() / "bmp" / "q"))
    EXPECT_TRUE(listed.count(e.path().filename().string())) << e.path();
  for (const TQuestionable& q : kQuestionable) {
    SCOPED_TRACE(q.bmp);
    TVantrixIO io;
    io.Params().SetBMP_HandleTransparency(true);
    ASSERT_EQ(io.LoadFromFile((PillowDir() / "bmp" / "q" / q.bmp).string(), int32_t(fftBMP)), q.loads);
    if (!q.loads) continue;
    TVXBitmap& b = *io.VXBitmap();
    EXPECT_EQ(b.Width(), 127);
    EXPECT_EQ(b.Height(), 64);
    TVXBitmap* alpha = b.AlphaChannelOpt();
    EXPECT_EQ(alpha != nullptr, q.alpha);
    if (alpha) {  // some pixels opaque, some not
      int opaque = 0;
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 127; ++x) opaque += alpha->Pixels_vx8(x, y) == 255;
      EXPECT_GT(opaque, 0);
      EXPECT_LT(opaque, 127 * 64);
    }
    if (!*q.twin) continue;
    TVantrixIO ref;
    ASSERT_TRUE(ref.LoadFromFile((PillowDir() / "bmp" / "g" / q.twin).string(), int32_t(fftBMP)));
    int wrong = 0;
    for (int y = 0; y < 64 && wrong < 5; ++y)
      for (int x = 0; x < 127 && wrong < 5; ++x) {
        if (q.alpha && alpha->Pixels_vx8(x, y) != 255) continue;
        const TRGB got = b.Pixels(x, y), want = ref.VXBitmap()->Pixels(x, y);
        const auto off = [&](int g, int e) { return std::abs(g - e) > q.tolerance; };
        if (off(got.r, want.r) || off(got.g, want.g) || off(got.b, want.b)) {
          ++wrong;
          ADD_FAILURE() << "at " << x << "," << y << " got " << int(got.r) << "," << int(got.g) << ","
                        << int(got.b) << " want " << int(want.r) << "," << int(want.g) << "," << int(want.b);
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
  if (!fs::is_directory(PillowDir(), ec)) GTEST_SKIP() << "corpus not found at " << PillowDir();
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
    const fs::path f = PillowDir() / c.file;
    if (!fs::exists(f, ec)) {
      ADD_FAILURE() << "missing " << f;
      continue;
    }
    TVantrixIO io;
    io.Params().SetICO_ImageIndex(c.index);
    io.Params().SetCUR_ImageIndex(c.index);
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
