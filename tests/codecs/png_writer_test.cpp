// The PNG writer: every pixel format with and without alpha, each filter, interlacing and level
// held to libpng and the library's reader (fuzz/png_write_harness.h); the layout chosen for each
// format and palette; texts, resolution and colour profiles; other decoders (pngcheck, Pillow);
// streams that fail part way; the banded deflate that joins independent streams into one.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bitmap/cms.h"
#include "codecs/common/row_progress.h"
#include "codecs/png/png_filter.h"
#include "codecs/png/png_idat.h"
#include "fuzz/png_write_harness.h"
#include "io/vantrix_io.h"
#include "settings/global_settings.h"
#include "tests/codecs/codec_test_util.h"
#include "tests/codecs/icc_builder.h"
#include "tests/codecs/png_builder.h"
#include "tests/test_files.h"

using namespace vx;
namespace fs = std::filesystem;

namespace {

// ---- fixtures ---------------------------------------------------------------------------------

enum TAlpha { kNoAlpha, kOpaqueAlpha, kTransparent };

// A w x h image of the format with a pattern in every byte (floats 0 .. 1), and an alpha channel
// as asked. Palette images get a palette of distinct colours and use 91 of its indexes.
std::unique_ptr<TVXBitmap> MakeImage(TVXPixelFormat pf, int w, int h, TAlpha alpha = kNoAlpha) {
  auto image = std::make_unique<TVXBitmap>(w, h, pf);
  TVXBitmap& b = *image;
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    for (int64_t i = 0; i < b.Rowlen(); ++i) row[i] = uint8_t(i * 37 + y * 101 + (i >> 3));
    if (pf == vx32f)
      for (int x = 0; x < w; ++x) static_cast<float*>(static_cast<void*>(row))[x] = float((x * 7 + y * 3) % 64) / 63.0f;
    if (pf == vx8p)
      for (int x = 0; x < w; ++x) row[x] = uint8_t((x + y * w) % 91);
  }
  if (pf == vx8p)
    for (int i = 0; i < 256; ++i) b.SetPalette(i, TRGB{uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 7 + 1)});
  if (alpha != kNoAlpha) {
    TVXBitmap* a = b.AlphaChannel();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) a->SetPixels_vx8(x, y, alpha == kOpaqueAlpha ? 255 : uint8_t(x * 40 + y * 9));
  }
  return image;
}

struct TSaved {
  bool ok = false;
  std::vector<uint8_t> file;
  std::vector<std::string> warnings;
  std::string error;
};

// Saves through the IO component, as a program would; Setup fills the parameters first.
template <class F>
TSaved Save(TVXBitmap& b, F Setup) {
  TVantrixIO io;
  io.SetAttachedVXBitmap(&b);
  Setup(io.Params());
  TSaved s;
  s.ok = io.SaveToBuffer(s.file, fftPNG);
  s.warnings = io.Params().Warnings();
  s.error = io.SaveError();
  return s;
}
TSaved Save(TVXBitmap& b) {
  return Save(b, [](TIOParams&) {});
}

// The chunks of a PNG file in order.
std::vector<vxtest::TPngChunk> Chunks(const std::vector<uint8_t>& f) {
  std::vector<vxtest::TPngChunk> out;
  for (size_t p = 8; p + 12 <= f.size();) {
    const size_t n = size_t(f[p]) << 24 | size_t(f[p + 1]) << 16 | size_t(f[p + 2]) << 8 | f[p + 3];
    if (p + 12 + n > f.size()) break;
    out.push_back({std::string(f.begin() + long(p + 4), f.begin() + long(p + 8)),
                   std::vector<uint8_t>(f.begin() + long(p + 8), f.begin() + long(p + 8 + n))});
    p += 12 + n;
  }
  return out;
}

std::vector<std::string> ChunkTypes(const std::vector<uint8_t>& f) {
  std::vector<std::string> t;
  for (const auto& c : Chunks(f))
    if (t.empty() || t.back() != c.type) t.push_back(c.type);  // IDATs once
  return t;
}

const vxtest::TPngChunk* Find(const std::vector<vxtest::TPngChunk>& chunks, const std::string& type) {
  for (const auto& c : chunks)
    if (c.type == type) return &c;
  return nullptr;
}

// The image data inflated (the filtered rows).
std::vector<uint8_t> Inflated(const std::vector<uint8_t>& f, size_t RawBytes) {
  std::vector<uint8_t> z;
  for (const auto& c : Chunks(f))
    if (c.type == "IDAT") z.insert(z.end(), c.data.begin(), c.data.end());
  std::vector<uint8_t> raw(RawBytes + 1);
  uLongf n = uLongf(raw.size());
  if (uncompress(raw.data(), &n, z.data(), uLong(z.size())) != Z_OK) return {};
  raw.resize(n);
  return raw;
}

std::string Quoted(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& x : v) s += "\"" + x + "\" ";
  return s;
}

bool Contains(const std::vector<std::string>& v, const std::string& part) {
  for (const auto& x : v)
    if (x.find(part) != std::string::npos) return true;
  return false;
}

// ---- formats ----------------------------------------------------------------------------------

// Each pixel format, without alpha, with an opaque alpha channel (stored as none) and with
// transparency, plain and interlaced: libpng and the library's reader see the bitmap's pixels,
// in the colour type and depth the format is stored in; only the converted formats warn.
TEST(PngWriter, EveryPixelFormatRoundTripsInItsLayout) {
  struct TCase {
    TVXPixelFormat pf;
    int type, depth, alphaType, alphaDepth;
    bool warns;
  };
  const TCase cases[] = {
      {vx1g, 0, 1, 4, 8, false},      {vx8p, 3, 8, 3, 8, false},     {vx8g, 0, 8, 4, 8, false},
      {vx16g, 0, 16, 4, 16, false},   {vx24RGB, 2, 8, 6, 8, false},  {vx32f, 0, 16, 4, 16, true},
      {vxCMYK, 2, 8, 6, 8, true},     {vx48RGB, 2, 16, 6, 16, false}, {vxCIELab, 2, 8, 6, 8, true},
      {vx32RGB, 2, 8, 6, 8, false},
  };
  for (const TCase& c : cases)
    for (TAlpha alpha : {kNoAlpha, kOpaqueAlpha, kTransparent})
      for (bool interlaced : {false, true}) {
        const std::string what = std::string(VXPixelFormatName(c.pf)) + " alpha " + std::to_string(alpha) +
                                 (interlaced ? " interlaced" : "");
        const auto bImage = MakeImage(c.pf, 13, 11, alpha);
        TVXBitmap& b = *bImage;
        TIOParams p;
        p.SetPNG_Interlaced(interlaced);
        p.SetPNG_Filter(ioPNG_FILTER_ALL);
        std::vector<uint8_t> file;
        const char* failure = VXPngWriteRoundTrip(b, p, &file);
        ASSERT_EQ(failure, nullptr) << what << ": " << failure;
        const auto ihdr = Chunks(file).at(0);
        ASSERT_EQ(ihdr.type, "IHDR");
        EXPECT_EQ(ihdr.data[9], alpha == kTransparent ? c.alphaType : c.type) << what;
        EXPECT_EQ(ihdr.data[8], alpha == kTransparent ? c.alphaDepth : c.depth) << what;
        EXPECT_EQ(p.Warnings().empty(), !c.warns) << what << ": " << Quoted(p.Warnings());
      }
}

// Images small and odd: one pixel, one row, one column, widths that end inside a byte, and
// interlaced images whose first passes are empty.
TEST(PngWriter, TinyAndOddSizesRoundTrip) {
  const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 5}, {7, 7}, {17, 3}};
  for (TVXPixelFormat pf : {vx1g, vx8p, vx24RGB, vx48RGB})
    for (const auto& s : sizes)
      for (bool interlaced : {false, true}) {
        const auto bImage = MakeImage(pf, s[0], s[1], pf == vx48RGB ? kTransparent : kNoAlpha);
        TVXBitmap& b = *bImage;
        TIOParams p;
        p.SetPNG_Interlaced(interlaced);
        const char* failure = VXPngWriteRoundTrip(b, p);
        EXPECT_EQ(failure, nullptr) << VXPixelFormatName(pf) << " " << s[0] << " x " << s[1] << (interlaced ? " Adam7" : "")
                                    << ": " << failure;
      }
}

// Each filter type at several levels: every row carries the filter asked for (adaptive: any of
// the five, and None for palettes), level 0 stores the rows uncompressed, and the files decode.
TEST(PngWriter, FiltersAndLevelsAreHonoured) {
  for (TVXPixelFormat pf : {vx24RGB, vx16g, vx8p})
    for (int filter = 0; filter <= 5; ++filter)
      for (int level : {0, 1, 5, 9}) {
        const std::string what = std::string(VXPixelFormatName(pf)) + " filter " + std::to_string(filter) + " level " +
                                 std::to_string(level);
        const auto bImage = MakeImage(pf, 40, 12);
        TVXBitmap& b = *bImage;
        TIOParams p;
        p.SetPNG_Filter(TIOPNGFilter(filter));
        p.SetPNG_Compression(level);
        std::vector<uint8_t> file;
        const char* failure = VXPngWriteRoundTrip(b, p, &file);
        ASSERT_EQ(failure, nullptr) << what << ": " << failure;
        const size_t rowBytes = pf == vx24RGB ? 120 : pf == vx16g ? 80 : 40;
        const std::vector<uint8_t> raw = Inflated(file, 12 * (rowBytes + 1));
        ASSERT_EQ(raw.size(), 12 * (rowBytes + 1)) << what;
        for (int y = 0; y < 12; ++y) {
          const int used = raw[size_t(y) * (rowBytes + 1)];
          if (filter == 5) {
            EXPECT_TRUE(pf == vx8p ? used == 0 : used <= 4) << what << " row " << y;
          } else {
            EXPECT_EQ(used, filter) << what << " row " << y;
          }
        }
        size_t idat = 0;
        for (const auto& c : Chunks(file))
          if (c.type == "IDAT") idat += c.data.size();
        if (level == 0) {
          EXPECT_GT(idat, raw.size()) << what;  // stored blocks: the rows and their headers
        }
      }
  // A smooth picture: each level from 1 on deflates it to a fraction of what level 0 stores.
  TVXBitmap smooth(64, 64, vx24RGB);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) smooth.SetPixels_vx24RGB(x, y, TRGB{uint8_t(x), uint8_t(y), uint8_t(x + y)});
  const size_t stored = Save(smooth, [](TIOParams& p) { p.SetPNG_Compression(0); }).file.size();
  for (int level = 1; level <= 9; ++level) {
    const TSaved s = Save(smooth, [&](TIOParams& p) {
      p.SetPNG_Compression(level);
      p.SetPNG_Filter(ioPNG_FILTER_SUB);
    });
    EXPECT_LT(s.file.size() * 4, stored) << level;
  }
}

// Adaptive filtering on a noisy picture whose residues are smallest with Average but which
// deflates far better without it (the same noise on the three channels repeats as byte triples
// that Sub and Up keep and Average's halving breaks): the trial deflates keep Average out, so the
// file is much smaller than with Average on every row, which the residues alone would choose.
TEST(PngWriter, AdaptiveFilteringWeighsAverageByTrial) {
  TVXBitmap b(600, 96, vx24RGB);
  uint32_t noise = 12345;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      noise = noise * 1103515245u + 12345u;
      const int n = int((noise >> 16) & 15) - 8;
      b.SetPixels_vx24RGB(x, y, CreateRGB(uint8_t(60 + x / 24 + n), uint8_t(90 + y / 16 + n), uint8_t(120 + (x + y) / 40 - n)));
    }
  auto size = [&](TIOPNGFilter f) { return Save(b, [&](TIOParams& p) { p.SetPNG_Filter(f); }).file.size(); };
  const size_t adaptive = size(ioPNG_FILTER_ALL), average = size(ioPNG_FILTER_AVG);
  EXPECT_LT(adaptive * 10, average * 9) << adaptive << " adaptive, " << average << " with Average";
}

// Palette images take the smallest depth their indexes need; transparency goes into tRNS when
// each index has one alpha (and the depth is at least 2: the library's reader, as its format
// description fixes, reads no tRNS on 1-bit images), into one palette entry per colour and alpha
// pair when not, and into RGBA when there are more such pairs than a palette holds.
TEST(PngWriter, PaletteLayoutFollowsIndexesAndAlpha) {
  struct TCase {
    const char* name;
    int colours;        // indexes used: 0 .. colours - 1
    int alphaKind;      // 0 none, 1 one alpha per index, 2 per pixel (few pairs), 3 per pixel (many pairs)
    int type, depth;
    int plte;           // PLTE entries (-1: no PLTE)
    int trns;           // tRNS entries (0: no tRNS)
  };
  const TCase cases[] = {
      {"two colours", 2, 0, 3, 1, 2, 0},
      {"four colours", 4, 0, 3, 2, 4, 0},
      {"sixteen colours", 16, 0, 3, 4, 16, 0},
      {"seventeen colours", 17, 0, 3, 8, 17, 0},
      {"two colours, alpha per index", 2, 1, 3, 2, 2, 1},
      {"nine colours, alpha per index", 9, 1, 3, 4, 9, 8},
      {"alpha per pixel", 5, 2, 3, 4, 10, 5},
      {"more pairs than a palette", 200, 3, 6, 8, -1, 0},
  };
  for (const TCase& c : cases) {
    const int w = 40, h = 20;
    TVXBitmap b(w, h, vx8p);
    for (int i = 0; i < 256; ++i) b.SetPalette(i, TRGB{uint8_t(i), uint8_t(i * 5), uint8_t(255 - i)});
    b.SetPaletteUsed(c.colours);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b.SetPixels_vx8(x, y, uint8_t((x + y * w) % c.colours));
    if (c.alphaKind) {
      TVXBitmap* a = b.AlphaChannel();
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int index = b.Pixels_vx8(x, y);
          // Per index: the last index opaque, so that tRNS stops before it.
          uint8_t v = index == c.colours - 1 ? 255 : uint8_t(index * 20);
          if (c.alphaKind == 2) v = (x % 2) ? 255 : 100;
          if (c.alphaKind == 3) v = uint8_t(x * 6 + y * 3);
          a->SetPixels_vx8(x, y, v);
        }
    }
    TIOParams interlaced;  // sub-byte indexes picked out pass by pass
    interlaced.SetPNG_Interlaced(true);
    const char* adam7 = VXPngWriteRoundTrip(b, interlaced);
    EXPECT_EQ(adam7, nullptr) << c.name << ", Adam7: " << adam7;
    TIOParams p;
    std::vector<uint8_t> file;
    const char* failure = VXPngWriteRoundTrip(b, p, &file);
    ASSERT_EQ(failure, nullptr) << c.name << ": " << failure;
    const auto chunks = Chunks(file);
    EXPECT_EQ(chunks[0].data[9], c.type) << c.name;
    EXPECT_EQ(chunks[0].data[8], c.depth) << c.name;
    const auto* plte = Find(chunks, "PLTE");
    EXPECT_EQ(plte ? int(plte->data.size() / 3) : -1, c.plte) << c.name;
    const auto* trns = Find(chunks, "tRNS");
    EXPECT_EQ(trns ? int(trns->data.size()) : 0, c.trns) << c.name;
    if (c.alphaKind == 2 && trns) {
      for (uint8_t v : trns->data) EXPECT_EQ(v, 100) << c.name;  // the translucent entries come first
    }
  }
}

// A palette image read back in the native pixel format keeps its indexes, and the alpha of each
// index from tRNS.
TEST(PngWriter, EightBitPalettesKeepTheirIndexes) {
  const auto bImage = MakeImage(vx8p, 30, 9);
  TVXBitmap& b = *bImage;
  TVXBitmap* a = b.AlphaChannel();
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 30; ++x) a->SetPixels_vx8(x, y, uint8_t(b.Pixels_vx8(x, y) * 2));
  TSaved s = Save(b);
  ASSERT_TRUE(s.ok) << s.error;
  test::TLoaded r = test::LoadAs(s.file, fftPNG, true);
  ASSERT_TRUE(r.ok) << r.error();
  ASSERT_EQ(r.bmp().PixelFormat(), vx8p);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 30; ++x) {
      EXPECT_EQ(r.bmp().Pixels_vx8(x, y), b.Pixels_vx8(x, y));
      EXPECT_EQ(r.alpha(x, y), a->Pixels_vx8(x, y));
    }
}

// ---- metadata ---------------------------------------------------------------------------------

// Texts: the chunk each kind of text takes, and the keys and values the library's reader gets
// back; keys that cannot be PNG keywords are left out, a NUL cuts its text, both with a warning.
TEST(PngWriter, TextsRoundTripInTheirChunks) {
  const std::string longLatin(2000, 'x'), longWide = std::string(700, 'a') + "\xE2\x82\xAC";  // ...€
  struct TCase {
    std::string key, value;
    const char* chunk;  // null: left out
    std::string back;   // the value read back
  };
  const TCase cases[] = {
      {"Title", "plain words", "tEXt", "plain words"},
      {"Comment", "caf\xC3\xA9", "tEXt", "caf\xC3\xA9"},  // Latin-1 é
      {"Author", "\xE6\x97\xA5\xE6\x9C\xAC", "iTXt", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"Long", longLatin, "zTXt", longLatin},
      {"Wide", longWide + longWide, "iTXt", longWide + longWide},
      {"Empty", "", "tEXt", ""},
      {"XML:com.adobe.xmp", "<x:xmpmeta xmlns:x='adobe:ns:meta/'>" + longLatin + "</x:xmpmeta>", "iTXt",
       "<x:xmpmeta xmlns:x='adobe:ns:meta/'>" + longLatin + "</x:xmpmeta>"},
      {"Cut", std::string("before\0after", 12), "tEXt", "before"},
      {"", "no key", nullptr, ""},
      {" Lead", "space first", nullptr, ""},
      {"Two  spaces", "inside", nullptr, ""},
      {std::string(80, 'k'), "key too long", nullptr, ""},
      {"\xE6\x97\xA5", "key beyond Latin-1", nullptr, ""},
  };
  const auto bImage = MakeImage(vx24RGB, 8, 8);
  TVXBitmap& b = *bImage;
  TSaved s = Save(b, [&](TIOParams& p) {
    p.SetPNG_Compression(6);
    for (const TCase& c : cases) {
      p.PNG_TextKeys().push_back(c.key);
      p.PNG_TextValues().push_back(c.value);
    }
  });
  ASSERT_TRUE(s.ok) << s.error;
  // In file order: every text chunk before the image data.
  std::vector<std::string> types;
  for (const auto& c : Chunks(s.file))
    if (c.type == "tEXt" || c.type == "zTXt" || c.type == "iTXt") types.push_back(c.type);
  const auto order = ChunkTypes(s.file);
  EXPECT_LT(std::find(order.begin(), order.end(), "iTXt") - order.begin(),
            std::find(order.begin(), order.end(), "IDAT") - order.begin());
  test::TLoaded r = test::LoadAs(s.file, fftPNG);
  ASSERT_TRUE(r.ok) << r.error();
  size_t at = 0;
  for (const TCase& c : cases) {
    if (!c.chunk) {
      EXPECT_TRUE(Contains(s.warnings, "the text \"" + c.key + "\" was left out")) << c.key;
      continue;
    }
    ASSERT_LT(at, types.size()) << c.key;
    EXPECT_EQ(types[at], c.chunk) << c.key;
    ASSERT_LT(at, r.params().PNG_TextKeys().size());
    EXPECT_EQ(r.params().PNG_TextKeys()[at], c.key);
    EXPECT_EQ(r.params().PNG_TextValues()[at], c.back) << c.key;
    ++at;
  }
  EXPECT_EQ(at, types.size());
  EXPECT_TRUE(Contains(s.warnings, "\"Cut\" was cut at a NUL")) << Quoted(s.warnings);
  // The XMP packet's iTXt is not compressed, whatever its length.
  const std::string xmpKey("XML:com.adobe.xmp\0", 18);
  bool xmpSeen = false;
  for (const auto& c : Chunks(s.file))
    if (c.type == "iTXt" && c.data.size() > 18 && std::string(c.data.begin(), c.data.begin() + 18) == xmpKey) {
      xmpSeen = true;
      EXPECT_EQ(c.data[18], 0);
    }
  EXPECT_TRUE(xmpSeen);

  // Level 0 compresses nothing: the long texts stay tEXt and uncompressed iTXt.
  TSaved plain = Save(b, [&](TIOParams& p) {
    p.SetPNG_Compression(0);
    p.PNG_TextKeys() = {"Long", "Wide"};
    p.PNG_TextValues() = {longLatin, longWide + longWide};
  });
  const auto chunks = Chunks(plain.file);
  ASSERT_NE(Find(chunks, "tEXt"), nullptr);
  ASSERT_NE(Find(chunks, "iTXt"), nullptr);
  EXPECT_EQ(Find(chunks, "iTXt")->data[5], 0);  // compression flag after "Wide\0"
}

// DpiX and DpiY go into pHYs in pixels per metre and come back; without a resolution there is
// no pHYs.
TEST(PngWriter, ResolutionGoesIntoPHYs) {
  const auto bImage = MakeImage(vx8g, 5, 5);
  TVXBitmap& b = *bImage;
  TSaved s = Save(b, [](TIOParams& p) {
    p.SetDpiX(300);
    p.SetDpiY(150);
  });
  ASSERT_TRUE(s.ok) << s.error;
  const auto chunks = Chunks(s.file);
  const auto* phys = Find(chunks, "pHYs");
  ASSERT_NE(phys, nullptr);
  const std::vector<uint8_t> expected = {0, 0, 0x2E, 0x23, 0, 0, 0x17, 0x12, 1};  // 11811, 5906, metre
  EXPECT_EQ(phys->data, expected);
  test::TLoaded r = test::LoadAs(s.file, fftPNG);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.params().DpiX(), 300);
  EXPECT_EQ(r.params().DpiY(), 150);
  TSaved none = Save(b, [](TIOParams& p) { p.SetDpi(0); });
  EXPECT_EQ(Find(Chunks(none.file), "pHYs"), nullptr);
}

// A PNG file of 3 x 2 RGBA pixels with the profile in its iCCP chunk (named "p").
std::vector<uint8_t> PngWithProfile(const std::vector<uint8_t>& Profile) {
  vxtest::TPngSpec spec;
  spec.width = 3;
  spec.height = 2;
  spec.colorType = 6;
  spec.rows = {{1, 2, 3, 255, 4, 5, 6, 128, 7, 8, 9, 0}, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}};
  std::vector<uint8_t> iccp = {'p', 0, 0};
  const std::vector<uint8_t> z = vxtest::Deflate(Profile);
  iccp.insert(iccp.end(), z.begin(), z.end());
  spec.beforeIDAT = {{"iCCP", iccp}};
  return vxtest::MakePng(spec);
}

// A file's iCCP profile is read into the parameters record and written back byte for byte, named
// by its description.
TEST(PngWriter, ColourProfileSurvivesLoadAndSave) {
  const std::vector<uint8_t> profile = vxtest::MakeIccProfile("Test RGB profile");
  TVantrixIO io;
  const std::vector<uint8_t> file = PngWithProfile(profile);
  ASSERT_TRUE(io.LoadFromBuffer(file.data(), int64_t(file.size()), fftPNG)) << io.LoadError();
  ASSERT_TRUE(io.Params().HasInputICCProfile());
  EXPECT_EQ(io.Params().InputICCProfile()->Raw(), profile);
  std::vector<uint8_t> saved;
  ASSERT_TRUE(io.SaveToBuffer(saved, fftPNG)) << io.SaveError();
  const auto chunks = Chunks(saved);
  const auto* iccp = Find(chunks, "iCCP");
  ASSERT_NE(iccp, nullptr);
  EXPECT_EQ(std::string(iccp->data.begin(), iccp->data.begin() + 17), std::string("Test RGB profile\0", 17));
  test::TLoaded back = test::LoadAs(saved, fftPNG);
  ASSERT_TRUE(back.ok) << back.error();
  ASSERT_TRUE(back.params().HasInputICCProfile());
  EXPECT_EQ(back.params().InputICCProfile()->Raw(), profile);
}

// Which profile a file gets: the image's own when it describes the pixels written; the output
// profile once the image's was applied (sRGB as its chunk); none, with a warning, when the
// profile does not fit.
TEST(PngWriter, ProfilesThatDoNotFitAreLeftOut) {
  const std::vector<uint8_t> rgb = vxtest::MakeIccProfile("RGB"), grey = vxtest::MakeIccProfile("Grey", true);
  std::vector<uint8_t> junk(200, 7);
  struct TCase {
    const char* name;
    TVXPixelFormat pf;
    const std::vector<uint8_t>* profile;
    bool applied;
    const char* chunk;    // expected colour chunk, or null
    const char* warning;  // part of the expected warning, or null
  };
  const TCase cases[] = {
      {"RGB profile, RGB image", vx24RGB, &rgb, false, "iCCP", nullptr},
      {"RGB profile, palette image", vx8p, &rgb, false, "iCCP", nullptr},
      {"grey profile, grey image", vx8g, &grey, false, "iCCP", nullptr},
      {"grey profile, 16-bit grey image", vx16g, &grey, false, "iCCP", nullptr},
      {"RGB profile, grey image", vx8g, &rgb, false, nullptr, "describes RGB colours, not the PNG's grey pixels"},
      {"grey profile, RGB image", vx48RGB, &grey, false, nullptr, "describes grey colours, not the PNG's RGB pixels"},
      {"not a profile", vx24RGB, &junk, false, nullptr, "is not a valid ICC profile"},
      {"applied profile", vx24RGB, &rgb, true, "sRGB", nullptr},
      {"applied profile, grey image", vx8g, &grey, true, "sRGB", nullptr},
  };
  for (const TCase& c : cases) {
    const auto bImage = MakeImage(c.pf, 6, 4);
    TVXBitmap& b = *bImage;
    TSaved s = Save(b, [&](TIOParams& p) {
      p.InputICCProfile()->LoadFromBuffer(c.profile->data(), c.profile->size());
      p.InputICCProfile()->SetApplied(c.applied);
    });
    ASSERT_TRUE(s.ok) << c.name << ": " << s.error;
    const auto chunks = Chunks(s.file);
    EXPECT_EQ(Find(chunks, "iCCP") != nullptr, c.chunk && std::string(c.chunk) == "iCCP") << c.name;
    EXPECT_EQ(Find(chunks, "sRGB") != nullptr, c.chunk && std::string(c.chunk) == "sRGB") << c.name;
    if (c.warning) {
      EXPECT_TRUE(Contains(s.warnings, c.warning)) << c.name << ": " << Quoted(s.warnings);
    } else {
      EXPECT_TRUE(s.warnings.empty()) << c.name << ": " << Quoted(s.warnings);
    }
    test::TLoaded r = test::LoadAs(s.file, fftPNG);
    ASSERT_TRUE(r.ok) << c.name;
    if (c.chunk && std::string(c.chunk) == "iCCP") {
      EXPECT_EQ(r.params().InputICCProfile()->Raw(), *c.profile) << c.name;
    }
    if (c.chunk && std::string(c.chunk) == "sRGB") {
      EXPECT_TRUE(r.params().InputICCProfile()->IsSRGB()) << c.name;
    }
  }
}

// A CMYK image with its own CMYK profile is converted through that profile into sRGB, and the
// file says sRGB; the CMYK profile itself cannot describe the RGB written.
TEST(PngWriter, CMYKGoesThroughItsOwnProfile) {
  const std::vector<uint8_t>& cmyk = VXBuiltInCMYKProfile();
  ASSERT_FALSE(cmyk.empty());
  const auto bImage = MakeImage(vxCMYK, 16, 8);
  TVXBitmap& b = *bImage;
  TSaved s = Save(b, [&](TIOParams& p) { p.InputICCProfile()->LoadFromBuffer(cmyk.data(), cmyk.size()); });
  ASSERT_TRUE(s.ok) << s.error;
  EXPECT_TRUE(Contains(s.warnings, "converted to RGB through the image's colour profile")) << Quoted(s.warnings);
  EXPECT_NE(Find(Chunks(s.file), "sRGB"), nullptr);
  EXPECT_EQ(Find(Chunks(s.file), "iCCP"), nullptr);
  const auto t = TVXCMSTransform::Create({cmyk.data(), cmyk.size(), false}, vxcmsCMYK, {nullptr, 0, true}, vxcmsBGR);
  ASSERT_TRUE(t->IsValid());
  const TVXPngSamples16 d = VXDecodePng16(s.file);
  ASSERT_TRUE(d.Ok);
  for (int y = 0; y < 8; ++y) {
    TRGB row[16];
    ASSERT_TRUE(t->Apply(b.ScanLine(y), row, 16));
    for (int x = 0; x < 16; ++x) {
      const uint16_t* px = &d.RGBA[(size_t(y) * 16 + size_t(x)) * 4];
      EXPECT_EQ(row[x], (TRGB{uint8_t(px[2] >> 8), uint8_t(px[1] >> 8), uint8_t(px[0] >> 8)})) << x << "," << y;
    }
  }
  // Without a profile the library's own conversion applies, and no colour chunk is written.
  TSaved plain = Save(b);
  EXPECT_TRUE(Contains(plain.warnings, "they were converted to RGB")) << Quoted(plain.warnings);
  EXPECT_FALSE(Contains(plain.warnings, "through")) << Quoted(plain.warnings);
  EXPECT_EQ(Find(Chunks(plain.file), "sRGB"), nullptr);
}

TEST(PngWriter, ExifIsReportedAsLeftOut) {
  const auto bImage = MakeImage(vx24RGB, 4, 4);
  TVXBitmap& b = *bImage;
  TSaved s = Save(b, [](TIOParams& p) { p.SetEXIF_HasEXIFData(true); });
  ASSERT_TRUE(s.ok);
  EXPECT_TRUE(Contains(s.warnings, "the Exif data was left out")) << Quoted(s.warnings);
  EXPECT_EQ(Find(Chunks(s.file), "eXIf"), nullptr);
}

// ---- failures ---------------------------------------------------------------------------------

class TShortStream : public TVXMemoryStream {
public:
  explicit TShortStream(int64_t Limit) : fLimit(Limit) {}
  int64_t Write(const void* Buffer, int64_t Count) override {
    const int64_t room = std::max<int64_t>(fLimit - Size(), 0);
    return TVXMemoryStream::Write(Buffer, std::min(Count, room));
  }

private:
  int64_t fLimit;
};

// A stream that takes only N bytes fails the save with a reason, for every N short of the file.
TEST(PngWriter, AStreamThatFailsAfterNBytesFailsTheSave) {
  const auto bImage = MakeImage(vx24RGB, 9, 6, kTransparent);
  TVXBitmap& b = *bImage;
  TVantrixIO io;
  io.SetAttachedVXBitmap(&b);
  io.Params().PNG_TextKeys() = {"Title"};
  io.Params().PNG_TextValues() = {"short"};
  io.Params().SetDpi(96);
  std::vector<uint8_t> whole;
  ASSERT_TRUE(io.SaveToBuffer(whole, fftPNG)) << io.SaveError();
  for (int64_t n = 0; n < int64_t(whole.size()); ++n) {
    TShortStream s(n);
    EXPECT_FALSE(io.SaveToStream(s, fftPNG)) << n;
    EXPECT_NE(io.SaveError().find("could not be written"), std::string::npos) << n << ": " << io.SaveError();
  }
  TShortStream enough(int64_t(whole.size()));
  EXPECT_TRUE(io.SaveToStream(enough, fftPNG)) << io.SaveError();
}

// ---- other decoders -----------------------------------------------------------------------------

std::string RunCommand(const std::string& cmd, int* status) {
  std::string out;
  if (FILE* pipe = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    *status = ::pclose(pipe);
  } else {
    *status = -1;
  }
  return out;
}

// pngcheck finds nothing wrong with the files, and Pillow reads the pixels the bitmap holds (its
// own way: 16-bit colour at 8 bits, 16-bit grey as numbers).
TEST(PngWriter, PngcheckAndPillowReadTheFiles) {
  const fs::path dir = fs::temp_directory_path() / ("vx_pngw_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct TFile {
    std::string name;
    std::vector<uint16_t> expected;
    bool grey16;
  };
  std::vector<TFile> files;
  for (TVXPixelFormat pf : {vx1g, vx8p, vx8g, vx16g, vx24RGB, vx48RGB, vxCMYK})
    for (TAlpha alpha : {kNoAlpha, kTransparent})
      for (bool interlaced : {false, true}) {
        const auto bImage = MakeImage(pf, 21, 10, alpha);
        TVXBitmap& b = *bImage;
        TSaved s = Save(b, [&](TIOParams& p) {
          p.SetPNG_Interlaced(interlaced);
          p.SetPNG_Filter(ioPNG_FILTER_ALL);
          p.PNG_TextKeys() = {"Title", "Author"};
          p.PNG_TextValues() = {std::string(1500, 'w'), "\xE6\x97\xA5"};
        });
        ASSERT_TRUE(s.ok) << s.error;
        TFile f{std::string(VXPixelFormatName(pf)) + (alpha ? "_alpha" : "") + (interlaced ? "_adam7" : "") + ".png",
                VXPngExpected16(b, true), pf == vx16g && alpha == kNoAlpha};
        std::ofstream(dir / f.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(s.file.data()), std::streamsize(s.file.size()));
        files.push_back(f);
      }
  for (const TFile& f : files) {
    int status = 0;
    const std::string out = RunCommand("pngcheck -q '" + (dir / f.name).string() + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << f.name << ": " << out;
  }
  // Pillow prints, per file, its mode and the pixels: 16-bit grey as numbers, the rest as RGBA bytes.
  const std::string script =
      "import sys\nfrom PIL import Image\n"
      "for n in sys.argv[1:]:\n"
      " im=Image.open(n); im.load()\n"
      " if im.mode in ('I','I;16'): print(n, im.mode, ' '.join(str(v) for v in im.getdata()))\n"
      " else: print(n, im.mode, im.convert('RGBA').tobytes().hex())\n";
  std::string cmd = "cd '" + dir.string() + "' && /usr/bin/python3 -c \"" + script + "\"";
  for (const TFile& f : files) cmd += " " + f.name;
  int status = 0;
  std::istringstream out(RunCommand(cmd + " 2>&1", &status));
  ASSERT_EQ(status, 0) << out.str();
  std::map<std::string, std::pair<std::string, std::string>> read;  // name: mode, pixels
  std::string line;
  while (std::getline(out, line)) {
    std::istringstream l(line);
    std::string name, mode;
    l >> name >> mode;
    std::string rest;
    std::getline(l, rest);
    read[name] = {mode, rest.empty() ? rest : rest.substr(1)};
  }
  for (const TFile& f : files) {
    ASSERT_EQ(read.count(f.name), 1u) << f.name << "\n" << out.str();
    std::ostringstream want;
    if (f.grey16) {
      for (size_t i = 0; i < f.expected.size(); i += 4) want << (i ? " " : "") << f.expected[i];
    } else {
      char hex[3];
      for (uint16_t v : f.expected) {
        std::snprintf(hex, sizeof hex, "%02x", v >> 8);
        want << hex;
      }
    }
    EXPECT_EQ(read[f.name].second, want.str()) << f.name << " (Pillow mode " << read[f.name].first << ")";
  }
  fs::remove_all(dir);
}

// ---- the banded deflate ---------------------------------------------------------------------------

// Independent deflate streams made to continue join into one that inflates to the concatenation,
// whatever bit their final block ends on: stored, fixed and dynamic blocks, empty to a few KB.
TEST(PngWriter, DeflateStreamsJoin) {
  std::vector<uint8_t> data(6000);
  uint32_t noise = 99;
  for (size_t i = 0; i < data.size(); ++i) {
    noise = noise * 1103515245u + 12345u;
    data[i] = i % 3 ? uint8_t(i / 50) : uint8_t(noise >> 24);
  }
  for (int level : {0, 1, 6, 12}) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(level);
    ASSERT_NE(c, nullptr);
    std::vector<uint8_t> joined;
    std::vector<uint8_t> expected;
    size_t at = 0;
    for (size_t n = 0; at + n <= data.size(); n = n * 3 / 2 + 1) {  // pieces of 0, 1, 2, 4, 7 ... bytes
      std::vector<uint8_t> piece(libdeflate_deflate_compress_bound(c, n) + 8);
      piece.resize(libdeflate_deflate_compress(c, data.data() + at, n, piece.data(), piece.size()));
      ASSERT_FALSE(piece.empty());
      ASSERT_TRUE(VXPngDeflateContinues(piece)) << "level " << level << " piece of " << n;
      joined.insert(joined.end(), piece.begin(), piece.end());
      expected.insert(expected.end(), data.begin() + long(at), data.begin() + long(at + n));
      at += n;
    }
    std::vector<uint8_t> last(libdeflate_deflate_compress_bound(c, 5) + 8);
    last.resize(libdeflate_deflate_compress(c, data.data(), 5, last.data(), last.size()));
    joined.insert(joined.end(), last.begin(), last.end());
    expected.insert(expected.end(), data.begin(), data.begin() + 5);
    libdeflate_free_compressor(c);

    z_stream z{};
    ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
    std::vector<uint8_t> out(expected.size() + 16);
    z.next_in = joined.data();
    z.avail_in = uInt(joined.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END) << "level " << level;
    EXPECT_EQ(z.avail_in, 0u) << "level " << level;
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    EXPECT_EQ(out, expected) << "level " << level;
  }
  std::vector<uint8_t> broken = {0x05, 0x00};  // a stored block cut short
  EXPECT_FALSE(VXPngDeflateContinues(broken));
}

// Grey rows of the test's own, as an image libpng can decode once the encoded rows are wrapped in
// a PNG file: checks the rows wherever the bands and threads cut them.
class TGreyRows : public IVXPngRows {
public:
  TGreyRows(int w, int h) : fW(w), fH(h) {}
  int64_t Count() const override { return fH; }
  size_t RowBytes(int64_t) const override { return size_t(fW); }
  bool StartsPass(int64_t Row) const override { return Row == 0; }
  bool Fill(int64_t Row, uint8_t* Dst) override {
    ++Fills;
    for (int x = 0; x < fW; ++x) Dst[x] = Value(x, int(Row));
    return true;
  }
  static uint8_t Value(int x, int y) { return uint8_t((x * x + y * 3) / 7 + ((x * 31 + y * 17) % 5)); }
  int Fills = 0;

private:
  int fW, fH;
};

TEST(PngWriter, BandsOnSeveralThreadsMakeOneStream) {
  const int w = 301, h = 97;
  for (int threads : {1, 2, 3})
    for (size_t band : {size_t(1), size_t(1000), size_t(9000), size_t(0)})
      for (int filter : {int(kVXPngFilterPaeth), kVXPngFilterAdaptive}) {
        const std::string what = std::to_string(threads) + " threads, bands of " + std::to_string(band) + " bytes, filter " +
                                 std::to_string(filter);
        TGreyRows rows(w, h);
        TVXPngDeflateOptions o;
        o.Level = 6;
        o.Filter = filter;
        o.Threads = threads;
        o.BandBytes = band;
        std::vector<uint8_t> z;
        bool aborting = false;
        TProgressRec pr;
        pr.Aborting = &aborting;
        std::vector<int> reported;
        pr.fOnProgress = [&](TVXObject*, int per) { reported.push_back(per); };
        TVXRowProgress progress(pr, h);
        ASSERT_TRUE(VXPngEncodeRows(rows, o, [&](const uint8_t* d, size_t n) { z.insert(z.end(), d, d + n); }, progress));
        EXPECT_EQ(rows.Fills, h) << what;  // each row read once
        ASSERT_FALSE(reported.empty()) << what;
        EXPECT_GE(reported.back(), 99) << what;
        vxtest::TPngSpec spec;
        std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
        std::vector<uint8_t> ihdr;
        vxtest::PutBE32(ihdr, w);
        vxtest::PutBE32(ihdr, h);
        ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
        for (const auto& c : {vxtest::Chunk("IHDR", ihdr), vxtest::Chunk("IDAT", z), vxtest::Chunk("IEND", {})})
          file.insert(file.end(), c.begin(), c.end());
        const TVXPngSamples16 d = VXDecodePng16(file);
        ASSERT_TRUE(d.Ok) << what;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            ASSERT_EQ(d.RGBA[(size_t(y) * w + size_t(x)) * 4], TGreyRows::Value(x, y) * 257) << what << " at " << x << "," << y;
      }
}

// The writer's own choice of bands on a larger image with several threads: the file is the same
// picture whatever the number of threads.
TEST(PngWriter, LargeImagesDecodeTheSameOnAnyNumberOfThreads) {
  const int32_t saved = VXGlobalSettings().ImageProcMaxThreads();
  const auto bImage = MakeImage(vx24RGB, 700, 500, kTransparent);
  TVXBitmap& b = *bImage;
  for (int threads : {1, 2, 4})
    for (bool interlaced : {false, true}) {
      VXGlobalSettings().SetImageProcMaxThreads(threads);
      TIOParams p;
      p.SetPNG_Filter(ioPNG_FILTER_ALL);
      p.SetPNG_Interlaced(interlaced);
      const char* failure = VXPngWriteRoundTrip(b, p);
      EXPECT_EQ(failure, nullptr) << threads << " threads" << (interlaced ? ", Adam7: " : ": ") << failure;
    }
  VXGlobalSettings().SetImageProcMaxThreads(saved);
}

// The PNG reader: iCCP into the input profile, an sRGB chunk as the standard profile.
TEST(PngWriter, ReaderTakesTheColourChunks) {
  const std::vector<uint8_t> profile = vxtest::MakeIccProfile("RGB");
  test::TLoaded withProfile = test::LoadAs(PngWithProfile(profile), fftPNG);
  ASSERT_TRUE(withProfile.ok) << withProfile.error();
  EXPECT_EQ(withProfile.params().InputICCProfile()->Raw(), profile);
  EXPECT_FALSE(withProfile.params().InputICCProfile()->IsApplied());
  vxtest::TPngSpec spec;
  spec.width = 2;
  spec.height = 1;
  spec.rows = {{1, 2, 3, 4, 5, 6}};
  spec.beforeIDAT = {{"sRGB", {0}}};
  test::TLoaded srgb = test::LoadAs(vxtest::MakePng(spec), fftPNG);
  ASSERT_TRUE(srgb.ok);
  EXPECT_TRUE(srgb.params().InputICCProfile()->IsSRGB());
  spec.beforeIDAT = {};
  test::TLoaded none = test::LoadAs(vxtest::MakePng(spec), fftPNG);
  ASSERT_TRUE(none.ok);
  EXPECT_FALSE(none.params().HasInputICCProfile());
}

}  // namespace
