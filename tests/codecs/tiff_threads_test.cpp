// TIFF strips and tiles decoded on two threads: every compression the loop decodes, with and
// without the predictor, in strips and in tiles, chunky and planar, at every sample depth, the
// fax files' strips, and JPEG strips and tiles of grey and colour, give the bytes of the
// one-thread decode (planar ones also those of the chunky picture); a damaged strip or tile fails
// the load with the reason of the first damaged one in file order; progress is reported from the
// caller's thread only and never goes back; a cancelled load stops; an LZW decoder or colour
// conversion the program installed is called from the caller's thread alone; many tiny strips
// cost no more memory on two threads than on one.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "codecs/codec_test_util.h"
#include "codecs/common/convert_color.h"
#include "codecs/tiff/tiff_lzw.h"
#include "codecs/tiff/tiff_reader.h"
#include "codecs/tiff_builder.h"
#include "codecs/tiff_lzw_encoder.h"
#include "io/file_formats.h"
#include "settings/global_settings.h"
#include "tests/codecs/hostile_test_util.h"
#include "tests/codecs/jpeg_builder.h"
#include "tests/resident_peak.h"
#include "tests/setting_scope.h"
#include "tests/test_files.h"

using namespace vx;
using namespace vxtest;
using test::TLoaded;
using TBytes = std::vector<uint8_t>;

namespace {

constexpr int64_t kMB = int64_t(1) << 20;

// The thread budget of the loads in a scope: Threads at most, on a machine taken to have two
// cores, for images of any size.
class TThreads {
public:
  explicit TThreads(int Threads)
      : fMax(&TVXVantrixGlobalSettings::ImageProcMaxThreads, &TVXVantrixGlobalSettings::SetImageProcMaxThreads, Threads),
        fCores(&TVXVantrixGlobalSettings::DefaultCoresCount, &TVXVantrixGlobalSettings::SetDefaultCoresCount, 2),
        fMin(&TVXVantrixGlobalSettings::ImageProcThreadsMinSize, &TVXVantrixGlobalSettings::SetImageProcThreadsMinSize, 1) {}

private:
  test::SettingScope<int32_t> fMax, fCores;
  test::SettingScope<int64_t> fMin;
};

TLoaded LoadWith(const TBytes& File, int Threads, bool Native = false) {
  TThreads t(Threads);
  return test::LoadAs(File, fftTIFF, Native);
}

// The bitmaps' pixels and alpha channels byte for byte (of packed rows, the bits of the pixels;
// not the padding after a row): empty when equal, else where they first differ.
std::string Difference(TLoaded& A, TLoaded& B) {
  TVXBitmap &a = A.bmp(), &b = B.bmp();
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.PixelFormat() != b.PixelFormat()) return "size or format";
  const bool packed = a.PixelFormat() == vx1g;
  const size_t whole = size_t(a.Width()) * size_t(a.BitCount()) / 8;
  const uint8_t last = packed ? uint8_t(0xFF00 >> (a.Width() % 8)) : 0;
  for (int y = 0; y < a.Height(); ++y) {
    const auto *p = static_cast<const uint8_t*>(a.ScanLine(y)), *q = static_cast<const uint8_t*>(b.ScanLine(y));
    if (std::memcmp(p, q, whole) != 0 || ((p[whole] ^ q[whole]) & last) != 0) return "row " + std::to_string(y);
  }
  if (a.HasAlphaChannel() != b.HasAlphaChannel()) return "alpha channel";
  if (a.HasAlphaChannel())
    for (int y = 0; y < a.Height(); ++y)
      if (std::memcmp(a.AlphaChannel()->ScanLine(y), b.AlphaChannel()->ScanLine(y), size_t(a.Width())) != 0)
        return "alpha row " + std::to_string(y);
  return "";
}

// ---- the table ----------------------------------------------------------------------------------

struct TLayout {
  const char* Name;
  int Samples, Bits, Photometric;
  std::vector<uint64_t> Extra;  // ExtraSamples values, when any
};

const TLayout kLayouts[] = {
    {"Bilevel", 1, 1, 1, {}},       {"Grey4", 1, 4, 0, {}},          {"Grey8", 1, 8, 1, {}},
    {"Grey16", 1, 16, 1, {}},       {"Rgb8", 3, 8, 2, {}},           {"Rgba8", 4, 8, 2, {2}},
    {"Rgb16", 3, 16, 2, {}},        {"Palette8", 1, 8, 3, {}},
};

struct TCoding {
  const char* Name;
  int Compression;
  bool Predict;
};

const TCoding kCodings[] = {
    {"None", 1, false},     {"Lzw", 5, false},          {"LzwPredictor", 5, true}, {"Deflate", 8, false},
    {"DeflatePredictor", 8, true}, {"AdobeDeflatePredictor", 32946, true}, {"PackBits", 32773, false},
};

constexpr int kW = 45, kH = 37, kRowsPerStrip = 3, kTile = 16;

// Row y of a picture of the layout, W pixels: smooth parts and sharp ones.
TBytes PictureRow(const TLayout& L, int W, int y) {
  const size_t bytes = (size_t(L.Bits) * size_t(L.Samples) * size_t(W) + 7) / 8;
  TBytes r(bytes);
  for (size_t i = 0; i < bytes; ++i) r[i] = uint8_t(((i / 3) * 7 + size_t(y) * 5) ^ ((i * size_t(y)) % 7 == 0 ? 0x5A : 0));
  return r;
}

// The horizontal predictor's differences of one row (8- or 16-bit samples, little-endian).
void Differences(TBytes& Row, const TLayout& L) {
  const int bytes = L.Bits / 8, n = int(Row.size()) / bytes;
  auto get = [&](int k) { return bytes == 1 ? Row[size_t(k)] : Row[size_t(2 * k)] | Row[size_t(2 * k + 1)] << 8; };
  for (int i = n - 1; i >= L.Samples; --i) {
    const int v = (get(i) - get(i - L.Samples)) & (bytes == 1 ? 0xFF : 0xFFFF);
    if (bytes == 1) {
      Row[size_t(i)] = uint8_t(v);
    } else {
      Row[size_t(2 * i)] = uint8_t(v);
      Row[size_t(2 * i + 1)] = uint8_t(v >> 8);
    }
  }
}

TBytes Zlib(const TBytes& In) {
  uLongf n = compressBound(uLong(In.size()));
  TBytes out(n);
  EXPECT_EQ(compress2(out.data(), &n, In.data(), uLong(In.size()), 6), Z_OK);
  out.resize(n);
  return out;
}

// PackBits as literal runs of up to 128 bytes.
TBytes PackBits(const TBytes& In) {
  TBytes o;
  for (size_t i = 0; i < In.size(); i += 128) {
    const size_t n = std::min<size_t>(128, In.size() - i);
    o.push_back(uint8_t(n - 1));
    o.insert(o.end(), In.begin() + long(i), In.begin() + long(i + n));
  }
  return o;
}

TBytes Code(const TBytes& Raw, int Compression) {
  switch (Compression) {
    case 5: return EncodeTiffLzw(Raw);
    case 8: case 32946: return Zlib(Raw);
    default: return Raw;
  }
}

// The picture of the layout in strips of kRowsPerStrip rows or in kTile x kTile tiles (which
// reach past its right and bottom edges), coded so; Planar: each sample in a plane of its own
// (the blocks of each plane after those of the plane before).
TBytes Build(const TLayout& L, const TCoding& C, bool Tiled, bool Planar = false) {
  TTiffPage p;
  p.Add(256, tLONG, {kW}).Add(257, tLONG, {kH}).Add(277, tSHORT, {uint64_t(L.Samples)});
  p.Add(258, tSHORT, std::vector<uint64_t>(size_t(L.Samples), uint64_t(L.Bits))).Add(262, tSHORT, {uint64_t(L.Photometric)});
  p.Add(259, tSHORT, {uint64_t(C.Compression)});
  if (Planar) p.Add(284, tSHORT, {2});
  const bool predict = C.Predict && L.Bits >= 8;
  if (predict) p.Add(317, tSHORT, {2});
  if (!L.Extra.empty()) p.Add(338, tSHORT, L.Extra);
  if (L.Photometric == 3) {
    std::vector<uint64_t> map(3 * (size_t(1) << L.Bits));
    for (size_t i = 0; i < map.size(); ++i) map[i] = (i * 2654435761u) & 0xFFFF;
    p.Add(320, tSHORT, map);
  }
  // A plane's samples are laid out as those of a one-sample picture.
  const TLayout plane{L.Name, 1, L.Bits, L.Photometric, {}};
  const auto rows = [&](int X, int Y, int W, int H, int Plane) {
    // W x H pixels from (X, Y), zero past the picture; X and W on whole bytes. Plane >= 0: that
    // sample of each pixel alone (8 bits or more).
    const size_t rowBytes = (size_t(L.Bits) * size_t(L.Samples) * size_t(W) + 7) / 8;
    const size_t from = size_t(L.Bits) * size_t(L.Samples) * size_t(X) / 8;
    const size_t sample = size_t(L.Bits / 8);
    TBytes block;
    for (int y = Y; y < Y + H; ++y) {
      TBytes row(rowBytes, 0);
      if (y < kH) {
        const TBytes whole = PictureRow(L, kW, y);
        for (size_t i = 0; i < rowBytes && from + i < whole.size(); ++i) row[i] = whole[from + i];
      }
      if (Plane >= 0) {
        TBytes own;
        for (size_t i = size_t(Plane) * sample; i < row.size(); i += sample * size_t(L.Samples))
          own.insert(own.end(), row.begin() + long(i), row.begin() + long(i + sample));
        row = own;
      }
      if (predict) Differences(row, Plane >= 0 ? plane : L);
      // PackBits packs each row on its own.
      if (C.Compression == 32773) row = PackBits(row);
      block.insert(block.end(), row.begin(), row.end());
    }
    return C.Compression == 32773 ? block : Code(block, C.Compression);
  };
  for (int k = 0; k < (Planar ? L.Samples : 1); ++k) {
    const int planeIndex = Planar ? k : -1;
    if (Tiled) {
      for (int y = 0; y < kH; y += kTile)
        for (int x = 0; x < kW; x += kTile) p.Blocks.push_back(rows(x, y, kTile, kTile, planeIndex));
    } else {
      for (int y = 0; y < kH; y += kRowsPerStrip)
        p.Blocks.push_back(rows(0, y, kW, std::min(kRowsPerStrip, kH - y), planeIndex));
    }
  }
  if (Tiled) {
    p.Tiled = true;
    p.Add(322, tLONG, {kTile}).Add(323, tLONG, {kTile});
  } else {
    p.Add(278, tLONG, {kRowsPerStrip});
  }
  return BuildTiff(p);
}

class TiffThreads : public ::testing::Test {
protected:
  static void SetUpTestSuite() { VXInitializeFileFormats(); }
};

TEST_F(TiffThreads, EveryCodingLayoutAndArrangementGivesTheOneThreadBytes) {
  for (const TLayout& l : kLayouts)
    for (const TCoding& c : kCodings)
      for (bool tiled : {false, true})
        for (bool native : {false, true}) {
          SCOPED_TRACE(std::string(l.Name) + " " + c.Name + (tiled ? " tiles" : " strips") + (native ? " native" : ""));
          const TBytes f = Build(l, c, tiled);
          TLoaded one = LoadWith(f, 1, native);
          ASSERT_TRUE(one.ok) << one.error();
          // Several loads: a race between the threads shows in some of them.
          for (int k = 0; k < 3; ++k) {
            TLoaded two = LoadWith(f, 2, native);
            ASSERT_TRUE(two.ok) << two.error();
            EXPECT_EQ(Difference(one, two), "");
          }
        }
}

TEST_F(TiffThreads, FaxStripsGiveTheOneThreadBytes) {
  // Group 3 and Group 4 strips: each strip's rows start afresh, from a white reference row.
  int compared = 0;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(test::TestDataDir()) / "fax")) {
    const TBytes f = test::ReadFileBytes(e.path());
    TLoaded one = LoadWith(f, 1);
    ASSERT_TRUE(one.ok) << e.path() << ": " << one.error();
    TLoaded two = LoadWith(f, 2);
    ASSERT_TRUE(two.ok) << e.path() << ": " << two.error();
    EXPECT_EQ(Difference(one, two), "") << e.path();
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

TEST_F(TiffThreads, PlanarStripsAndTilesGiveTheOneThreadBytesAndThePicture) {
  for (const TLayout& l : kLayouts) {
    if (l.Samples < 2 || l.Bits < 8) continue;
    for (const TCoding& c : kCodings)
      for (bool tiled : {false, true}) {
        SCOPED_TRACE(std::string(l.Name) + " " + c.Name + (tiled ? " tiles" : " strips"));
        TLoaded chunky = LoadWith(Build(l, c, tiled), 1);
        ASSERT_TRUE(chunky.ok) << chunky.error();
        const TBytes f = Build(l, c, tiled, true);
        TLoaded one = LoadWith(f, 1);
        ASSERT_TRUE(one.ok) << one.error();
        EXPECT_EQ(Difference(chunky, one), "");
        for (int k = 0; k < 3; ++k) {
          TLoaded two = LoadWith(f, 2);
          ASSERT_TRUE(two.ok) << two.error();
          EXPECT_EQ(Difference(one, two), "");
        }
      }
  }
}

TEST_F(TiffThreads, CorpusFilesGiveTheOneThreadBytes) {
  const auto dir = test::PillowDir();
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no corpus at " << dir;
  int compared = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string ext = e.path().extension().string();
    if (ext != ".tif" && ext != ".tiff") continue;
    const TBytes f = test::ReadFileBytes(e.path());
    TLoaded one = LoadWith(f, 1);
    TLoaded two = LoadWith(f, 2);
    EXPECT_EQ(one.ok, two.ok) << e.path();
    if (!one.ok) {
      EXPECT_EQ(one.error(), two.error()) << e.path();
      continue;
    }
    if (!two.ok) continue;
    EXPECT_EQ(Difference(one, two), "") << e.path();
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

// ---- the program's own decoder and colour conversion --------------------------------------------

// The threads other than the caller's that called the hooks below.
std::atomic<int> gElsewhere{0};
std::thread::id gCaller;

uint8_t* WatchingDecoder(const uint8_t* CompBuf, int LineSize, void** Id, int FillOrder) {
  if (std::this_thread::get_id() != gCaller) ++gElsewhere;
  return VXTIFFLZWDecompress(CompBuf, LineSize, Id, FillOrder);
}

void WatchingConversion(const void* In, int InSpace, void* Out, int OutSpace, int Width, TIOParams* P) {
  if (std::this_thread::get_id() != gCaller) ++gElsewhere;
  VXConvertColorRow(In, InSpace, Out, OutSpace, Width, P);
}

TEST_F(TiffThreads, TheProgramsOwnDecoderAndColourConversionRunOnTheCallersThread) {
  const TLayout rgb{"Rgb8", 3, 8, 2, {}};
  const TBytes f = Build(rgb, {"Lzw", 5, false}, false);
  TLoaded one = LoadWith(f, 1);
  ASSERT_TRUE(one.ok) << one.error();
  gCaller = std::this_thread::get_id();
  {
    TThreads t(2);
    gElsewhere = 0;
    TVantrixIO io;
    io.Params().SetTIFF_LZWDecompFunc(&WatchingDecoder);
    ASSERT_TRUE(io.LoadFromBuffer(f.data(), int64_t(f.size()), fftTIFF)) << io.LoadError();
    EXPECT_EQ(gElsewhere, 0);
  }
  {
    test::SettingScope<TVXConvertColorFunction> conversion(&TVXVantrixGlobalSettings::ConvertColorFunction,
                                                           &TVXVantrixGlobalSettings::SetConvertColorFunction,
                                                           &WatchingConversion);
    gElsewhere = 0;
    TLoaded two = LoadWith(f, 2);
    ASSERT_TRUE(two.ok) << two.error();
    EXPECT_EQ(gElsewhere, 0);
    EXPECT_EQ(Difference(one, two), "");
  }
}

// ---- JPEG ----------------------------------------------------------------------------------------

// The picture of Components samples (1 grey, 3 YCbCr) as JPEG strips of kTile rows or kTile x
// kTile tiles, abbreviated datastreams after shared tables; Damage(K, Datastream) may spoil some.
TBytes BuildJpeg(int Components, bool Tiled, const std::function<void(size_t, TBytes&)>& Damage = nullptr) {
  const std::vector<uint8_t> pic = test::JpegTestPixels(kW, kH, Components);
  const int bw = Tiled ? kTile : kW, bh = kTile;
  test::TJpegSpec s;
  s.Width = bw;
  s.Height = bh;
  s.Components = Components;
  s.Input = Components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  s.WriteJFIF = false;
  TTiffPage p;
  p.Tiled = Tiled;
  p.Add(256, tLONG, {kW}).Add(257, tLONG, {kH}).Add(277, tSHORT, {uint64_t(Components)});
  p.Add(258, tSHORT, std::vector<uint64_t>(size_t(Components), 8)).Add(262, tSHORT, {Components == 1 ? 1u : 6u});
  p.Add(259, tSHORT, {7});
  if (Tiled) p.Add(322, tLONG, {kTile}).Add(323, tLONG, {kTile});
  else p.Add(278, tLONG, {kTile});
  TBytes tables;
  for (int ty = 0; ty < kH; ty += bh)
    for (int tx = 0; tx < kW; tx += bw) {
      std::vector<uint8_t> block(size_t(bw) * bh * Components, 0);
      for (int y = 0; y < bh && ty + y < kH; ++y)
        std::memcpy(&block[size_t(y) * bw * Components], &pic[(size_t(ty + y) * kW + tx) * Components],
                    size_t(std::min(bw, kW - tx)) * Components);
      p.Blocks.push_back(test::EncodeJpeg(s, block, &tables));
      if (Damage) Damage(p.Blocks.size() - 1, p.Blocks.back());
    }
  p.Bytes(347, tUNDEFINED, tables);
  return BuildTiff(p);
}

TEST_F(TiffThreads, JpegStripsAndTilesGiveTheOneThreadBytes) {
  for (int components : {1, 3})
    for (bool tiled : {false, true})
      for (bool native : {false, true}) {
        SCOPED_TRACE(std::to_string(components) + (tiled ? " tiles" : " strips") + (native ? " native" : ""));
        const TBytes f = BuildJpeg(components, tiled);
        TLoaded one = LoadWith(f, 1, native);
        ASSERT_TRUE(one.ok) << one.error();
        for (int k = 0; k < 3; ++k) {
          TLoaded two = LoadWith(f, 2, native);
          ASSERT_TRUE(two.ok) << two.error();
          EXPECT_EQ(Difference(one, two), "");
        }
      }
}

TEST_F(TiffThreads, TheFirstDamagedJpegTileInFileOrderGivesTheReason) {
  // Tile 2's frame states nine components; tile 5's declares more than its tile (a reason of its
  // own, found before anything of it is decoded, which a second thread may reach first).
  const TBytes f = BuildJpeg(3, true, [](size_t K, TBytes& D) {
    const uint8_t frame[] = {0xFF, 0xC0};
    const auto at = std::search(D.begin(), D.end(), std::begin(frame), std::end(frame));
    if (at == D.end() || at + 10 > D.end()) return;
    if (K == 2) at[9] = 9;
    if (K == 5) at[5] = 0x7F;  // the height's high byte
  });
  TLoaded one = LoadWith(f, 1);
  ASSERT_FALSE(one.ok);
  EXPECT_EQ(one.error().find("tile 5"), std::string::npos) << one.error();
  for (int k = 0; k < 10; ++k) {
    TLoaded two = LoadWith(f, 2);
    EXPECT_FALSE(two.ok);
    EXPECT_EQ(two.error(), one.error());
    EXPECT_EQ(Difference(one, two), "");
  }
}

// ---- damaged strips ----------------------------------------------------------------------------

// 9-bit LZW codes, most significant bit first.
TBytes Codes(const std::vector<int>& C) {
  TBytes o;
  uint32_t acc = 0;
  int bits = 0;
  for (int c : C) {
    acc = acc << 9 | uint32_t(c);
    bits += 9;
    while (bits >= 8) {
      o.push_back(uint8_t(acc >> (bits - 8)));
      bits -= 8;
    }
  }
  if (bits > 0) o.push_back(uint8_t(acc << (8 - bits)));
  return o;
}

// A grey LZW strip of kRowsPerStrip rows of W pixels whose first Good rows decode (as literals)
// and whose next row meets a Clear followed by an undefined code.
TBytes DamagedStrip(int W, int Good) {
  std::vector<int> c = {256};
  for (int i = 0; i < Good * W; ++i) c.push_back((i * 7) & 0xFF);
  c.push_back(256);
  c.push_back(258);
  return Codes(c);
}

// W x H grey LZW in strips of kRowsPerStrip rows: strip 5 fails at its last row, strip 9 at its
// first, which a second thread may reach first.
TBytes TwoDamagedStrips(int W, int H) {
  TTiffPage p;
  p.Add(256, tLONG, {uint64_t(W)}).Add(257, tLONG, {uint64_t(H)}).Add(258, tSHORT, {8}).Add(262, tSHORT, {1});
  p.Add(259, tSHORT, {5}).Add(278, tLONG, {kRowsPerStrip});
  for (int y = 0, s = 0; y < H; y += kRowsPerStrip, ++s)
    p.Blocks.push_back(s == 5 ? DamagedStrip(W, 2) : s == 9 ? DamagedStrip(W, 0)
                                                         : EncodeTiffLzw(TBytes(size_t(W) * kRowsPerStrip, uint8_t(s))));
  return BuildTiff(p);
}

TEST_F(TiffThreads, TheFirstDamagedStripInFileOrderGivesTheReason) {
  const TBytes f = TwoDamagedStrips(kW, kH);
  for (int threads : {1, 2})
    for (int k = 0; k < 10; ++k) {
      TLoaded l = LoadWith(f, threads);
      EXPECT_FALSE(l.ok) << threads;
      EXPECT_EQ(l.error(), "TIFF row 17 cannot be decoded") << threads;
    }
}

// ---- progress and cancelling ---------------------------------------------------------------------

// A 300 x 200 RGB picture, LZW with the predictor, in Tiles of 16 x 16 or strips of one row.
TBytes Larger(bool Tiles) {
  const TLayout rgb{"Rgb8", 3, 8, 2, {}};
  TTiffPage p;
  const int w = 300, h = 200;
  p.Add(256, tLONG, {w}).Add(257, tLONG, {h}).Add(277, tSHORT, {3}).Add(258, tSHORT, {8, 8, 8});
  p.Add(262, tSHORT, {2}).Add(259, tSHORT, {5}).Add(317, tSHORT, {2});
  if (Tiles) {
    p.Tiled = true;
    p.Add(322, tLONG, {kTile}).Add(323, tLONG, {kTile});
  } else {
    p.Add(278, tLONG, {1});
  }
  const int bw = Tiles ? kTile : w, bh = Tiles ? kTile : 1;
  for (int y = 0; y < h; y += bh)
    for (int x = 0; x < w; x += bw) {
      TBytes block;
      for (int r = 0; r < bh; ++r) {
        TBytes row = PictureRow(rgb, bw, y + r + x);
        Differences(row, rgb);
        block.insert(block.end(), row.begin(), row.end());
      }
      p.Blocks.push_back(EncodeTiffLzw(block));
    }
  return BuildTiff(p);
}

TEST_F(TiffThreads, ProgressRisesFromTheCallersThreadAlone) {
  for (bool tiles : {false, true}) {
    SCOPED_TRACE(tiles);
    const TBytes f = Larger(tiles);
    for (int threads : {1, 2}) {
      TThreads t(threads);
      TVantrixIO io;
      std::vector<int> seen;
      bool elsewhere = false;
      const std::thread::id caller = std::this_thread::get_id();
      io.OnProgress = [&](TVXObject*, int per) {
        seen.push_back(per);
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
      };
      ASSERT_TRUE(io.LoadFromBuffer(f.data(), int64_t(f.size()), fftTIFF)) << io.LoadError();
      EXPECT_FALSE(elsewhere) << threads;
      ASSERT_GE(seen.size(), 2u) << threads;
      for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]) << threads << " at " << i;
      EXPECT_EQ(seen.back(), 100);
    }
  }
}

TEST_F(TiffThreads, ACancelledLoadStops) {
  for (bool tiles : {false, true})
    for (int threads : {1, 2}) {
      SCOPED_TRACE(std::to_string(threads) + (tiles ? " tiles" : " strips"));
      const TBytes f = Larger(tiles);
      TThreads t(threads);
      TVantrixIO io;
      std::vector<int> seen;
      io.OnProgress = [&](TVXObject*, int per) {
        seen.push_back(per);
        if (per >= 10) io.SetAborting(true);
      };
      io.LoadFromBuffer(f.data(), int64_t(f.size()), fftTIFF);
      EXPECT_TRUE(io.Aborting());
      ASSERT_FALSE(seen.empty());
      // No report of the reader's after the one that cancelled (the load's end adds a last 100).
      seen.pop_back();
      ASSERT_FALSE(seen.empty());
      EXPECT_GE(seen.back(), 10);
      EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](int p) { return p >= 10; }), 1);
    }
}

// ---- memory --------------------------------------------------------------------------------------

// W x H grey pixels, LZW, a strip each row of a few bytes (Clear, one literal, End: the rest of
// each row is zero).
TBytes TinyStrips(int W, int H) {
  TTiffPage p;
  p.Add(256, tLONG, {uint64_t(W)}).Add(257, tLONG, {uint64_t(H)}).Add(258, tSHORT, {8}).Add(262, tSHORT, {1});
  p.Add(259, tSHORT, {5}).Add(278, tLONG, {1});
  for (int y = 0; y < H; ++y) p.Blocks.push_back(Codes({256, y & 0xFF, 257}));
  return BuildTiff(p);
}

TEST_F(TiffThreads, ManyTinyStripsCostNoMoreOnTwoThreads) {
  // AddressSanitizer's quarantine keeps the freed buffers of all 4000 strips resident, which is
  // what this bound is about; the plain build measures it.
  if (test::kResidentSlack > 1) GTEST_SKIP() << "resident memory under AddressSanitizer counts its quarantine";
  const int w = 4000, h = 4000;
  const TBytes f = TinyStrips(w, h);
  int64_t grew[3] = {};
  // Both images kept, so that the second load cannot reuse the memory of the first.
  TVXBitmap bitmaps[3];
  for (int threads : {1, 2}) {
    TThreads t(threads);
    TVXMemoryStream stream(f.data(), f.size());
    TVXBitmap& bitmap = bitmaps[threads];
    TIOParams params;
    bool aborting = false;
    TProgressRec progress;
    progress.Aborting = &aborting;
    test::TResidentPeak resident;
    ASSERT_TRUE(resident.Start());
    VXReadTIFF(stream, bitmap, params, progress, false);
    grew[threads] = resident.Growth();
    ASSERT_FALSE(aborting) << progress.AbortReason;
    EXPECT_EQ(static_cast<const uint8_t*>(bitmap.ScanLine(h - 1))[0], (h - 1) & 0xFF);
  }
  // The image, and per thread a row or two of buffers and one strip's decoder.
  const int64_t image = int64_t(w) * h * 3;
  EXPECT_LE(grew[1], image + 8 * kMB * test::kResidentSlack);
  EXPECT_LE(grew[2], image + 8 * kMB * test::kResidentSlack);
}

// The files above, large enough for the thread budget's default least size, are seeds of the
// TIFF fuzzer.
TEST_F(TiffThreads, HostileFilesAreFuzzSeeds) {
  test::ExpectHostileSeeds("tiff", ".tif",
                           {{"lzw600_square_a_tiny_strip_a_row", TinyStrips(600, 600)},
                            {"lzw_strips5_and9_damaged_320_by_240", TwoDamagedStrips(320, 240)}});
}

}  // namespace
