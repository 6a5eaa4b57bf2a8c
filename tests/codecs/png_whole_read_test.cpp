// The PNG reader's whole-image decoding (one inflate, rows unfiltered into the bitmap) against
// its row-by-row libpng decoding of the same file (the whole-image setting at 0): the same
// outcome, reason and pixels for every PngSuite file, for images of every colour type, depth
// and filter, and for damaged files; the decoding's memory peak, progress and abort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "codecs/png/png_filter.h"
#include "codecs/png/png_whole_read.h"
#include "codecs/png_builder.h"
#include "io/vantrix_io.h"
#include "settings/global_settings.h"
#include "tests/codecs/codec_test_util.h"
#include "tests/resident_peak.h"
#include "tests/setting_scope.h"
#include "tests/test_files.h"

using namespace vx;
using namespace vxtest;
namespace fs = std::filesystem;

namespace {

// The whole-image setting for the life of the object.
struct TWholeSetting : test::SettingScope<int64_t> {
  explicit TWholeSetting(int64_t v)
      : SettingScope(&TVXVantrixGlobalSettings::PNGWholeImageMemory, &TVXVantrixGlobalSettings::SetPNGWholeImageMemory, v) {}
};

// The bytes of a row's pixels: whole bytes, and the bits of a partial last byte that are pixels.
std::vector<uint8_t> PixelBytes(TVXBitmap& b, int y) {
  const int64_t bits = int64_t(b.Width()) * b.BitCount();
  const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
  std::vector<uint8_t> v(row, row + (bits + 7) / 8);
  if (bits % 8) v.back() &= uint8_t(0xFF << (8 - bits % 8));
  return v;
}

// Both decodings of File: the same success, reason, format, pixels, alpha and palette. Whole
// tells whether the whole-image decoding took the file.
void ExpectSameLoads(const std::vector<uint8_t>& File, bool Native, bool* Whole = nullptr) {
  const int64_t before = VXPngWholeImagesRead();
  test::TLoaded fast = test::LoadAs(File, fftPNG, Native);
  if (Whole) *Whole = VXPngWholeImagesRead() > before;
  test::TLoaded slow = [&] {
    TWholeSetting off(0);
    return test::LoadAs(File, fftPNG, Native);
  }();
  ASSERT_EQ(fast.ok, slow.ok) << fast.error() << " / " << slow.error();
  EXPECT_EQ(fast.error(), slow.error());
  if (!fast.ok) return;
  TVXBitmap& a = fast.bmp();
  TVXBitmap& b = slow.bmp();
  ASSERT_EQ(a.PixelFormat(), b.PixelFormat());
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  for (int y = 0; y < a.Height(); ++y) ASSERT_EQ(PixelBytes(a, y), PixelBytes(b, y)) << "row " << y;
  TVXBitmap* aa = a.AlphaChannelOpt();
  TVXBitmap* ab = b.AlphaChannelOpt();
  ASSERT_EQ(aa != nullptr, ab != nullptr);
  if (aa) {
    for (int y = 0; y < a.Height(); ++y) ASSERT_EQ(PixelBytes(*aa, y), PixelBytes(*ab, y)) << "alpha row " << y;
  }
  if (a.PixelFormat() == vx8p) {
    for (int i = 0; i < 256; ++i) EXPECT_EQ(a.GetPalette(i), b.GetPalette(i)) << i;
  }
}

// ---- files built here ------------------------------------------------------------------------

struct TImageSpec {
  uint8_t colorType, depth;
  uint32_t width, height;
  int filter;                      // 0..4 for every row, 5 for a different one on each row
  std::vector<TPngChunk> before;   // chunks between IHDR and IDAT
  size_t idatPiece = 0;            // IDAT chunks of this size (0: one)
};

int BitsPerPixel(const TImageSpec& s) { return s.depth * PngChannels(s.colorType); }

// Random samples (palette indexes below Entries), filtered as asked, deflated: the image data.
std::vector<uint8_t> FilteredImage(const TImageSpec& s, std::mt19937& rng, int Entries) {
  const size_t rowBytes = (size_t(s.width) * BitsPerPixel(s) + 7) / 8;
  const int bpp = std::max(1, BitsPerPixel(s) / 8);
  std::vector<uint8_t> out, prior, row(rowBytes), filtered(rowBytes);
  // Smooth rows with noise, so that every filter meets real neighbours.
  for (uint32_t y = 0; y < s.height; ++y) {
    for (size_t i = 0; i < rowBytes; ++i) row[i] = uint8_t((i * 7 + y * 3) / 4 + rng() % 9);
    if (s.colorType == 3) {
      // Indexes within the palette: every sample of the row redrawn.
      std::vector<unsigned> v(s.width);
      for (auto& x : v) x = unsigned(rng() % unsigned(Entries));
      row = PackSamples(v, s.depth);
    }
    if (s.depth < 8 && s.width * s.depth % 8) row.back() &= uint8_t(0xFF << (8 - s.width * s.depth % 8));
    const int type = s.filter < 5 ? s.filter : int(rng() % 5);
    VXPngFilterRow(type, row.data(), y ? prior.data() : nullptr, rowBytes, bpp, filtered.data());
    out.push_back(uint8_t(type));
    out.insert(out.end(), filtered.begin(), filtered.end());
    prior = row;
  }
  return out;
}

std::vector<uint8_t> MakeFile(const TImageSpec& s, const std::vector<uint8_t>& z, const std::vector<TPngChunk>& after = {},
                              bool iend = true) {
  std::vector<uint8_t> f = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  auto add = [&f](const std::vector<uint8_t>& c) { f.insert(f.end(), c.begin(), c.end()); };
  std::vector<uint8_t> ihdr;
  PutBE32(ihdr, s.width);
  PutBE32(ihdr, s.height);
  ihdr.insert(ihdr.end(), {s.depth, s.colorType, 0, 0, 0});
  add(Chunk("IHDR", ihdr));
  for (const auto& c : s.before) add(Chunk(c.type, c.data));
  const size_t piece = s.idatPiece ? s.idatPiece : std::max<size_t>(z.size(), 1);
  for (size_t at = 0; at < z.size(); at += piece)
    add(Chunk("IDAT", std::vector<uint8_t>(z.begin() + long(at), z.begin() + long(std::min(z.size(), at + piece)))));
  for (const auto& c : after) add(Chunk(c.type, c.data));
  if (iend) add(Chunk("IEND", {}));
  return f;
}

std::vector<uint8_t> PaletteChunk(int Entries) {
  std::vector<uint8_t> d;
  for (int i = 0; i < Entries; ++i) d.insert(d.end(), {uint8_t(i * 37), uint8_t(255 - i), uint8_t(i * 11)});
  return d;
}

}  // namespace

// Every colour type and depth, every filter (and a mix), widths around the SIMD steps; palettes
// short and full, with and without alpha; native and converted pixel formats.
TEST(PngWholeRead, EveryColourTypeDepthAndFilterMatchesLibpng) {
  struct Layout {
    uint8_t colorType, depth;
  } layouts[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1}, {3, 2},
                 {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  std::mt19937 rng(7);
  for (const Layout& l : layouts) {
    for (int filter = 0; filter <= 5; ++filter) {
      for (uint32_t width : {1u, 5u, 17u, 70u}) {
        // Palettes: every index's entry, or fewer entries than the depth allows, some alpha.
        for (int variant = 0; variant < (l.colorType == 3 ? 3 : 1); ++variant) {
          SCOPED_TRACE("colour type " + std::to_string(l.colorType) + ", depth " + std::to_string(l.depth) +
                       ", filter " + std::to_string(filter) + ", width " + std::to_string(width) + ", variant " +
                       std::to_string(variant));
          TImageSpec s{l.colorType, l.depth, width, 9, filter, {}, 0};
          int entries = 1 << std::min<int>(l.depth, 8);
          if (l.colorType == 3) {
            if (variant == 1) entries = std::max(1, entries / 2 + 1);
            s.before.push_back({"PLTE", PaletteChunk(entries)});
            if (variant == 2) s.before.push_back({"tRNS", {0, 128, 255}});
          }
          const auto file = MakeFile(s, Deflate(FilteredImage(s, rng, entries)));
          for (bool native : {false, true}) {
            bool whole = false;
            ExpectSameLoads(file, native, &whole);
            // 16-bit colour stays with libpng (its rows would outgrow the image).
            const bool expected = !((l.colorType == 2 || l.colorType == 6) && l.depth == 16);
            EXPECT_EQ(whole, expected) << "native " << native;
          }
        }
      }
    }
  }
}

// Images large enough to be unfiltered on one thread and converted on another (where the
// machine has two cores), and with one thread: the same as libpng's rows.
TEST(PngWholeRead, RowsOnOneAndTwoThreadsMatchLibpng) {
  struct Layout {
    uint8_t colorType, depth;
    bool native;
  } layouts[] = {{2, 8, false}, {6, 8, false}, {4, 16, false}, {3, 4, false}, {0, 16, true}, {0, 1, false}};
  std::mt19937 rng(13);
  for (int threads : {1, 2}) {
    test::SettingScope<int32_t> scope(&TVXVantrixGlobalSettings::ImageProcMaxThreads,
                                      &TVXVantrixGlobalSettings::SetImageProcMaxThreads, threads);
    for (const Layout& l : layouts) {
      SCOPED_TRACE(std::to_string(threads) + " threads, colour type " + std::to_string(l.colorType) + ", depth " +
                   std::to_string(l.depth));
      TImageSpec s{l.colorType, l.depth, 301, 263, 5, {}, 8192};
      if (l.colorType == 3) s.before = {{"PLTE", PaletteChunk(16)}, {"tRNS", {10, 200, 0, 77}}};
      bool whole = false;
      ExpectSameLoads(MakeFile(s, Deflate(FilteredImage(s, rng, 16))), l.native, &whole);
      EXPECT_TRUE(whole);
    }
  }
}

// Colour-key transparency and interlaced images stay with libpng.
TEST(PngWholeRead, LayoutsLeftToLibpng) {
  std::mt19937 rng(3);
  TImageSpec grey{0, 8, 6, 4, 4, {{"tRNS", {0, 9}}}, 0};
  TImageSpec rgb{2, 8, 6, 4, 1, {{"tRNS", {0, 9, 0, 9, 0, 9}}}, 0};
  for (TImageSpec* s : {&grey, &rgb}) {
    bool whole = true;
    ExpectSameLoads(MakeFile(*s, Deflate(FilteredImage(*s, rng, 0))), false, &whole);
    EXPECT_FALSE(whole);
  }
  TPngSpec interlaced;
  interlaced.width = 3;
  interlaced.height = 3;
  interlaced.interlace = 1;
  interlaced.rows.assign(3, std::vector<uint8_t>(9, 40));
  bool whole = true;
  ExpectSameLoads(MakePng(interlaced), false, &whole);
  EXPECT_FALSE(whole);
}

namespace {

// A clean file to damage: RGB, mixed filters, image data in IDATs of 100 bytes, a text after it.
struct TDamageBase {
  TImageSpec spec{2, 8, 40, 30, 5, {}, 100};
  std::vector<uint8_t> rows, z;
  TDamageBase() {
    std::mt19937 rng(11);
    rows = FilteredImage(spec, rng, 0);
    z = Deflate(rows);
  }
  std::vector<uint8_t> File() const { return MakeFile(spec, z, {{"tEXt", TextData("k", "v")}}); }
};

// Offset of the first chunk of Type at or after From.
size_t ChunkAt(const std::vector<uint8_t>& f, const char* type, size_t from = 8) {
  for (size_t p = from; p + 8 <= f.size();) {
    if (std::memcmp(&f[p + 4], type, 4) == 0) return p;
    p += 12 + ((size_t(f[p]) << 24) | (size_t(f[p + 1]) << 16) | (size_t(f[p + 2]) << 8) | f[p + 3]);
  }
  return f.size();
}

}  // namespace

// Damaged files fail, or load, alike: the whole-image decoding declines every one it cannot take
// whole, and libpng decodes it from the start with its own reason.
TEST(PngWholeRead, DamagedFilesFailOrLoadAlike) {
  const TDamageBase base;
  const std::vector<uint8_t> good = base.File();
  const size_t firstIdat = ChunkAt(good, "IDAT"), text = ChunkAt(good, "tEXt"), iend = ChunkAt(good, "IEND");
  auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + long(n)); };
  auto flip = [&](size_t at) {
    std::vector<uint8_t> f = good;
    f[at] ^= 0x40;
    return f;
  };
  auto withRows = [&](std::vector<uint8_t> rows, std::vector<uint8_t> after = {}) {
    std::vector<uint8_t> z = Deflate(rows);
    z.insert(z.end(), after.begin(), after.end());
    return MakeFile(base.spec, z, {{"tEXt", TextData("k", "v")}});
  };
  std::vector<uint8_t> badFilter = base.rows;
  badFilter[(base.rows.size() / 30) * 7] = 5;  // row 7's filter byte
  std::vector<uint8_t> badAdler = base.z;
  badAdler.back() ^= 1;
  std::vector<uint8_t> splitEmpty = good;  // a zero-length IDAT inside the run
  {
    const auto empty = Chunk("IDAT", {});
    splitEmpty.insert(splitEmpty.begin() + long(firstIdat + 12 + 100), empty.begin(), empty.end());
  }
  std::vector<uint8_t> trailingIdat = MakeFile(base.spec, base.z, {{"tEXt", TextData("k", "v")}, {"IDAT", {1, 2, 3}}});
  std::vector<uint8_t> unknownCritical = MakeFile(base.spec, base.z, {{"ABCD", {1}}});
  std::vector<uint8_t> secondHeader = MakeFile(base.spec, base.z, {{"IHDR", std::vector<uint8_t>(13, 1)}});
  // A palette after the image: refused when one came before it (in any colour type), else ignored.
  auto paletteAfter = [&](uint8_t colorType, std::vector<uint8_t> before) {
    TImageSpec s = base.spec;
    s.colorType = colorType;
    if (!before.empty()) s.before.push_back({"PLTE", before});
    std::mt19937 rng(1);
    return MakeFile(s, Deflate(FilteredImage(s, rng, 4)), {{"PLTE", PaletteChunk(4)}});
  };
  std::vector<uint8_t> longerRows = base.rows;
  longerRows.insert(longerRows.end(), base.rows.begin(), base.rows.begin() + 121);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    bool whole;  // the whole-image decoding takes it
  } cases[] = {
      {"clean", good, true},
      {"zero-length IDAT in the run", splitEmpty, true},
      {"bad CRC of the text after the image", flip(text + 12), true},
      {"bad CRC of the first IDAT", flip(firstIdat + 8 + 100), false},
      {"bad data in the first IDAT", flip(firstIdat + 8 + 50), false},
      {"cut inside the image data", cut(firstIdat + 300), false},
      {"cut inside an IDAT CRC", cut(firstIdat + 8 + 102), false},
      {"cut inside the text", cut(text + 10), true},
      {"cut before IEND", cut(iend), true},
      {"bad CRC of IEND", flip(iend + 9), true},
      {"unknown critical chunk after the image", unknownCritical, true},
      {"IHDR after the image", secondHeader, true},
      {"IDAT after the text", trailingIdat, true},
      {"second palette of a palette image", paletteAfter(3, PaletteChunk(4)), true},
      {"second palette of an RGB image", paletteAfter(2, PaletteChunk(3)), true},
      {"second palette, the first one bad", paletteAfter(2, {1, 2}), true},
      {"second palette of a grey image", paletteAfter(0, PaletteChunk(2)), true},
      {"palette after the image only", paletteAfter(2, {}), true},
      {"bad filter type", withRows(badFilter), false},
      {"stream too short", withRows(std::vector<uint8_t>(base.rows.begin(), base.rows.end() - 200)), false},
      {"stream too long", withRows(longerRows), false},
      {"bytes after the stream", withRows(base.rows, {1, 2, 3, 4}), false},
      {"bad stream checksum", MakeFile(base.spec, badAdler, {{"tEXt", TextData("k", "v")}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool whole = !c.whole;
    ExpectSameLoads(c.file, false, &whole);
    EXPECT_EQ(whole, c.whole);
  }
}

// Every PngSuite file and every PNG file of the second corpus (samples, broken and hostile
// files), converted and native. The corpus is the build's, or the one the environment's
// VX_CORPUS_DIR names (a worktree checked out away from the corpus).
TEST(PngWholeRead, CorpusFilesMatchLibpng) {
  const char* env = std::getenv("VX_CORPUS_DIR");
  const fs::path corpus = env && *env ? env : test::CorpusDir();
  std::error_code ec;
  if (!fs::is_directory(corpus / "pngsuite" / "png", ec)) GTEST_SKIP() << "no PngSuite under " << corpus;
  int files = 0, whole = 0;
  for (const fs::path& dir : {corpus / "pngsuite" / "png", corpus / "pillow"}) {
    if (!fs::is_directory(dir, ec)) continue;
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.path().extension() != ".png") continue;
      std::ifstream in(e.path(), std::ios::binary);
      const std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      SCOPED_TRACE(e.path().string());
      for (bool native : {false, true}) {
        bool w = false;
        ExpectSameLoads(f, native, &w);
        whole += w;
      }
      ++files;
    }
  }
  EXPECT_GT(whole, files / 2) << "most files are non-interlaced layouts the whole decoding takes";
}

// The setting and the load's budget: an image over either is decoded row by row, alike.
TEST(PngWholeRead, ImagesOverTheBudgetGoRowByRow) {
  std::mt19937 rng(5);
  TImageSpec s{2, 8, 64, 64, 4, {}, 0};
  const auto file = MakeFile(s, Deflate(FilteredImage(s, rng, 0)));
  const int64_t rows = (64 * 3 + 1) * 64;
  struct Case {
    int64_t setting, loadMemory;
    bool whole;
  } cases[] = {{rows, int64_t(1) << 30, true}, {rows - 1, int64_t(1) << 30, false}, {0, int64_t(1) << 30, false},
               {int64_t(256) << 20, 64 * 64 * 3 + 100, false}};  // the image fits the load's budget, its rows too do not
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.setting) + " / " + std::to_string(c.loadMemory));
    TWholeSetting setting(c.setting);
    test::SettingScope<int64_t> load(&TVXVantrixGlobalSettings::MaxLoadMemory, &TVXVantrixGlobalSettings::SetMaxLoadMemory,
                                     c.loadMemory);
    const int64_t before = VXPngWholeImagesRead();
    test::TLoaded l = test::LoadAs(file, fftPNG);
    EXPECT_TRUE(l.ok) << l.error();
    EXPECT_EQ(VXPngWholeImagesRead() > before, c.whole);
  }
}

// The peak: the image, the compressed data and a few rows, not a second copy of the image. The
// image is larger than the C library ever serves from memory it had before (32 MB), so that its
// bitmap is new memory, counted as it is written.
TEST(PngWholeRead, PeakIsTheImagePlusTheCompressedData) {
  std::mt19937 rng(9);
  TImageSpec s{2, 8, 4200, 3000, 5, {}, 65536};
  const auto file = MakeFile(s, Deflate(FilteredImage(s, rng, 0)));
  const int64_t image = int64_t(4200) * 3 * 3000;
  // A small load first, so that what every first load sets up once is not counted.
  TImageSpec small{2, 8, 16, 16, 4, {}, 0};
  ASSERT_TRUE(test::LoadAs(MakeFile(small, Deflate(FilteredImage(small, rng, 0))), fftPNG).ok);
  const int64_t before = VXPngWholeImagesRead();
  test::TResidentPeak peak;
  if (!peak.Start()) GTEST_SKIP() << "resident memory cannot be measured here";
  {
    test::TLoaded l = test::LoadAs(file, fftPNG);
    ASSERT_TRUE(l.ok) << l.error();
  }
  const int64_t growth = peak.Growth();
  ASSERT_GT(VXPngWholeImagesRead(), before);
  RecordProperty("resident_growth", std::to_string(growth));
  RecordProperty("image_plus_compressed", std::to_string(image + int64_t(file.size())));
  // A row per thread, the pages given back in steps, libpng's structures and the stream buffer.
  const int64_t slack = int64_t(1) << 20;
  EXPECT_LE(growth, (image + int64_t(file.size()) + slack) * test::kResidentSlack)
      << "image " << image << ", compressed " << file.size();
}

// Loading again into the bitmap of the previous load (of the same size): its old pixels are not
// held beside the inflated rows, so the peak rises by little more than the compressed data.
TEST(PngWholeRead, ReloadHoldsNoSecondImage) {
  std::mt19937 rng(21);
  TImageSpec s{6, 8, 1500, 1200, 5, {}, 65536};
  const auto file = MakeFile(s, Deflate(FilteredImage(s, rng, 0)));
  const int64_t image = int64_t(1500) * 4 * 1200;
  TVantrixIO io;
  ASSERT_TRUE(io.LoadFromBuffer(file.data(), int64_t(file.size()), fftPNG)) << io.LoadError();
  const int64_t before = VXPngWholeImagesRead();
  test::TResidentPeak peak;
  if (!peak.Start()) GTEST_SKIP() << "resident memory cannot be measured here";
  ASSERT_TRUE(io.LoadFromBuffer(file.data(), int64_t(file.size()), fftPNG)) << io.LoadError();
  const int64_t growth = peak.Growth();
  ASSERT_GT(VXPngWholeImagesRead(), before);
  RecordProperty("resident_growth", std::to_string(growth));
  EXPECT_LE(growth, (int64_t(file.size()) + image / 4 + (int64_t(1) << 20)) * test::kResidentSlack)
      << "image " << image << ", compressed " << file.size();
}

// Progress rises to 100 over the rows; a load stopped part way stops there and fails.
TEST(PngWholeRead, ProgressAndAbort) {
  std::mt19937 rng(2);
  TImageSpec s{6, 8, 30, 200, 5, {}, 0};
  const auto file = MakeFile(s, Deflate(FilteredImage(s, rng, 0)));
  for (bool stop : {false, true}) {
    SCOPED_TRACE(stop);
    TVantrixIO io;
    std::vector<int> seen;
    io.OnProgress = [&](TVXObject*, int per) {
      seen.push_back(per);
      if (stop && per >= 40) io.SetAborting(true);
    };
    const int64_t before = VXPngWholeImagesRead();
    const bool ok = io.LoadFromBuffer(file.data(), int64_t(file.size()), fftPNG);
    EXPECT_EQ(ok, !stop);
    EXPECT_EQ(VXPngWholeImagesRead() > before, !stop);
    ASSERT_FALSE(seen.empty());
    for (size_t i = 1; i + 1 < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]) << i;
    // The load's end adds a last 100 to the reader's own reports.
    ASSERT_GE(seen.size(), 2u);
    if (stop) EXPECT_LT(seen[seen.size() - 2], 50);
    else EXPECT_EQ(seen[seen.size() - 2], 100);
  }
}
