// The PSD reader: every depth and colour mode it decodes, built here with the test builder; the
// resources it reads; layers and masks; documents without a merged image; broken headers with
// their reasons; and cut files ending cleanly.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/stream.h"
#include "codecs/psd/psd_reader.h"
#include "io/file_formats.h"
#include "settings/global_settings.h"
#include "tests/codecs/codec_test_util.h"
#include "tests/codecs/psd_builder.h"
#include "tests/codecs/psd_test_util.h"

using namespace vx;
using namespace vx::test;

namespace {

// A 3 x 2 document of the given depth, mode and channels, each channel's samples made from its
// index so that a sample in the wrong place shows.
TPsdSpec Document(int Depth, int Mode, int Channels) {
  TPsdSpec s;
  s.Depth = Depth;
  s.Mode = Mode;
  s.Channels = Channels;
  s.Columns = 3;
  s.Rows = 2;
  const size_t rowBytes = (3 * size_t(Depth) + 7) / 8;
  for (int c = 0; c < Channels; ++c) {
    std::vector<uint8_t> rows;
    for (int y = 0; y < 2; ++y)
      for (size_t i = 0; i < rowBytes; ++i) rows.push_back(uint8_t(40 * c + 10 * y + 3 * int(i) + 1));
    s.Merged.push_back(rows);
  }
  return s;
}

TLoaded Load(const TPsdSpec& s, bool native = false) { return LoadAs(PsdBuild(s), fftPSD, native); }

struct ModeCase {
  const char* Name;
  int Depth, Mode, Channels;
  bool Native;
  TVXPixelFormat Format;
  bool Alpha;
};

class PsdModes : public testing::TestWithParam<ModeCase> {};

// Each case checks the format and the samples of pixel (1, 1): channel c of row 1 holds
// 40c + 10 + 3i + 1 at byte i.
TEST_P(PsdModes, DecodeIntoTheirFormat) {
  const ModeCase& m = GetParam();
  for (bool packBits : {false, true}) {
    TPsdSpec s = Document(m.Depth, m.Mode, m.Channels);
    s.PackBits = packBits;
    TLoaded r = Load(s, m.Native);
    ASSERT_TRUE(r.ok) << r.error();
    TVXBitmap& b = r.bmp();
    EXPECT_EQ(b.PixelFormat(), m.Format);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Height(), 2);
    const auto sample8 = [](int c, int x, int bytesPerSample) { return uint8_t(40 * c + 11 + 3 * x * bytesPerSample); };
    const auto* row = static_cast<const uint8_t*>(b.ScanLine(1));
    switch (m.Format) {
      case vx24RGB:
        if (m.Mode == 3 && m.Depth == 8) {
          EXPECT_EQ(row[3 + 2], sample8(0, 1, 1));  // red
          EXPECT_EQ(row[3 + 1], sample8(1, 1, 1));
          EXPECT_EQ(row[3 + 0], sample8(2, 1, 1));
        }
        break;
      case vx48RGB: {
        const auto* p = reinterpret_cast<const uint16_t*>(row) + 3;
        for (int c = 0; c < 3; ++c) EXPECT_EQ(p[c], sample8(c, 1, 2) << 8 | uint8_t(sample8(c, 1, 2) + 3)) << c;
        break;
      }
      case vx16g:
        EXPECT_EQ(reinterpret_cast<const uint16_t*>(row)[1], sample8(0, 1, 2) << 8 | uint8_t(sample8(0, 1, 2) + 3));
        break;
      case vx8g: EXPECT_EQ(row[1], sample8(0, 1, 1)); break;
      case vxCMYK:
        for (int c = 0; c < 4; ++c) EXPECT_EQ(row[4 + c], sample8(c, 1, m.Depth / 8)) << c;
        break;
      case vxCIELab:
        EXPECT_EQ(row[3], sample8(0, 1, m.Depth / 8));
        EXPECT_EQ(int8_t(row[4]), sample8(1, 1, m.Depth / 8) - 128);
        EXPECT_EQ(int8_t(row[5]), sample8(2, 1, m.Depth / 8) - 128);
        break;
      case vx1g: EXPECT_EQ(row[0], uint8_t(~11 & 0xFF)); break;  // PSD's 1 is black
      default: break;
    }
    EXPECT_EQ(b.HasAlphaChannel(), m.Alpha);
    if (m.Alpha) {
      // The channel after the colour channels is the alpha; any further ones are not read.
      const int colours = m.Mode == 3 || m.Mode == 9 ? 3 : m.Mode == 4 ? 4 : 1;
      EXPECT_EQ(r.alpha(1, 1), sample8(colours, 1, m.Depth / 8));
    }
  }
}

const ModeCase kModes[] = {
    {"Gray8", 8, 1, 1, false, vx24RGB, false},
    {"Gray8Native", 8, 1, 1, true, vx8g, false},
    {"Gray8Alpha", 8, 1, 2, true, vx8g, true},
    {"Duotone8", 8, 8, 1, true, vx8g, false},
    {"Multichannel8", 8, 7, 3, true, vx8g, true},
    {"RGB8", 8, 3, 3, false, vx24RGB, false},
    {"RGB8Alpha", 8, 3, 4, false, vx24RGB, true},
    {"RGB8FiveChannels", 8, 3, 5, false, vx24RGB, true},
    {"CMYK8", 8, 4, 4, true, vxCMYK, false},
    {"CMYK8Alpha", 8, 4, 5, true, vxCMYK, true},
    {"Lab8", 8, 9, 3, true, vxCIELab, false},
    {"Gray16", 16, 1, 1, true, vx16g, false},
    {"RGB16", 16, 3, 3, true, vx48RGB, false},
    {"RGB16To24", 16, 3, 3, false, vx24RGB, false},
    {"RGB16Alpha", 16, 3, 4, true, vx48RGB, true},
    {"CMYK16", 16, 4, 4, true, vxCMYK, false},
    {"Lab16", 16, 9, 3, true, vxCIELab, false},
    {"Bitmap1", 1, 0, 1, false, vx1g, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, PsdModes, testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(PsdReader, SixteenBitRGBDropsToItsHighBytesWithoutNativeFormat) {
  TLoaded r = Load(Document(16, 3, 3));
  ASSERT_TRUE(r.ok) << r.error();
  const TRGB c = r.bmp().Pixels(1, 1);
  EXPECT_EQ(c.r, 40 * 0 + 11 + 6);
  EXPECT_EQ(c.g, 40 * 1 + 11 + 6);
  EXPECT_EQ(c.b, 40 * 2 + 11 + 6);
}

TEST(PsdReader, PsbReadsWideLengthsAndRowCounts) {
  TPsdSpec s = Document(8, 3, 3);
  s.Version = 2;
  TPsdLayerSpec l;
  l.Right = 2;
  l.Bottom = 1;
  l.Name = "wide";
  l.Channels = {{0, {9, 9}}, {1, {8, 8}}, {2, {7, 7}}};
  s.Layers = {l, l};
  TLoaded plain = Load(Document(8, 3, 3), true);
  TLoaded psb = Load(s, true);
  ASSERT_TRUE(psb.ok) << psb.error();
  for (int y = 0; y < 2; ++y)
    EXPECT_EQ(std::memcmp(psb.bmp().ScanLine(y), plain.bmp().ScanLine(y), 9), 0);

  TIOParams p;
  const TVXPSDLayerList layers = PsdReadLayers(PsdBuild(s), p);
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(layers[1].Name, "wide");
  EXPECT_EQ(layers[1].Bitmap->Pixels(1, 0), (TRGB{7, 8, 9}));
}

TEST(PsdReader, IndexedUsesTheColourMapAndTransparentIndex) {
  TPsdSpec s = Document(8, 2, 1);
  s.ColorModeData.assign(768, 0);
  for (int i = 0; i < 256; ++i) {
    s.ColorModeData[size_t(i)] = uint8_t(i);            // red
    s.ColorModeData[256 + size_t(i)] = uint8_t(255 - i);  // green
    s.ColorModeData[512 + size_t(i)] = 7;               // blue
  }
  s.Merged[0][0] = 0;
  s.Resources = {{1047, {0, 0}}};  // transparent index 0
  TLoaded r = Load(s, true);
  ASSERT_TRUE(r.ok) << r.error();
  EXPECT_EQ(r.bmp().PixelFormat(), vx8p);
  EXPECT_EQ(r.alpha(0, 0), 0);
  EXPECT_EQ(r.alpha(1, 0), 255);
  TLoaded rgb = Load(s);
  EXPECT_EQ(rgb.bmp().Pixels(1, 1), (TRGB{7, uint8_t(255 - 14), 14}));
}

TEST(PsdReader, ResourcesGiveResolutionXmpAndMergedFlag) {
  TPsdSpec s = Document(8, 3, 3);
  std::vector<uint8_t> res(16, 0);
  res[1] = 72;   // 72.0 in 16.16 fixed point, horizontal
  res[9] = 150;  // vertical
  const std::string xmp = "<x:xmpmeta/>";
  s.Resources = {{1005, res}, {1060, std::vector<uint8_t>(xmp.begin(), xmp.end())}};
  TLoaded r = Load(s);
  ASSERT_TRUE(r.ok) << r.error();
  EXPECT_EQ(r.params().DpiX(), 72);
  EXPECT_EQ(r.params().DpiY(), 150);
  EXPECT_EQ(r.params().XMP_Info(), xmp);
  EXPECT_TRUE(r.params().PSD_HasMergedImage());
}

TEST(PsdReader, ExifResourceFillsTheExifFields) {
  // A little-endian Exif block: directory 0 with Make "Cam" (tag 271, ASCII, 4 bytes inline).
  const std::vector<uint8_t> exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x0F, 1, 2, 0, 4, 0, 0, 0,
                                     'C', 'a', 'm', 0, 0, 0, 0, 0};
  TPsdSpec s = Document(8, 3, 3);
  s.Resources = {{1058, exif}};
  TLoaded r = Load(s);
  ASSERT_TRUE(r.ok) << r.error();
  EXPECT_TRUE(r.params().EXIF_HasEXIFData());
  EXPECT_EQ(r.params().EXIF_Make(), "Cam");
}

// Two layers over a 3 x 2 document without a merged image: the image is composed from them.
TPsdSpec Layered() {
  TPsdSpec s = Document(8, 3, 3);
  s.Resources = {{1057, {0, 0, 0, 1, 0}}};  // has-merged-image 0
  TPsdLayerSpec back;
  back.Right = 3;
  back.Bottom = 2;
  back.Name = "back";
  back.Channels = {{0, std::vector<uint8_t>(6, 200)}, {1, std::vector<uint8_t>(6, 100)}, {2, std::vector<uint8_t>(6, 50)}};
  TPsdLayerSpec top;
  top.Left = 2;
  top.Right = 4;  // half outside the document
  top.Top = 1;
  top.Bottom = 2;
  top.Name = "top";
  top.Key = "mul ";
  top.Opacity = 128;
  top.Flags = 2;  // hidden
  top.Channels = {{-1, {255, 255}}, {0, {0, 0}}, {1, {0, 0}}, {2, {255, 255}}};
  top.HasMask = true;
  top.MaskLeft = 0;
  top.MaskTop = 0;
  top.MaskRight = 1;
  top.MaskBottom = 1;
  top.Channels.push_back({-2, {77}});
  s.Layers = {back, top};
  return s;
}

TEST(PsdReader, LayersCarryTheirRecords) {
  TIOParams p;
  const TVXPSDLayerList layers = PsdReadLayers(PsdBuild(Layered()), p);
  ASSERT_EQ(layers.size(), 3u);  // back, top, top's mask
  EXPECT_EQ(layers[0].Name, "back");
  EXPECT_EQ(layers[0].Operation, vxlNormal);
  EXPECT_TRUE(layers[0].Visible);
  EXPECT_EQ(layers[1].Name, "top");
  EXPECT_EQ(layers[1].PosX, 2);
  EXPECT_EQ(layers[1].PosY, 1);
  EXPECT_EQ(layers[1].Operation, vxlMul);
  EXPECT_NEAR(layers[1].Opacity, 128 / 255.0, 1e-9);
  EXPECT_FALSE(layers[1].Visible);
  EXPECT_EQ(layers[1].Bitmap->Width(), 2);
  EXPECT_EQ(layers[1].Bitmap->Pixels(0, 0), (TRGB{255, 0, 0}));
  EXPECT_TRUE(layers[2].IsMask);
  EXPECT_FALSE(layers[2].Visible);
  EXPECT_EQ(layers[2].Bitmap->Width(), 1);
}

TEST(PsdReader, WithoutMergedImageTheVisibleLayersAreComposed) {
  TPsdSpec s = Layered();
  s.Layers[1].Flags = 0;  // visible
  TLoaded r = Load(s);
  ASSERT_TRUE(r.ok) << r.error();
  EXPECT_FALSE(r.params().PSD_HasMergedImage());
  EXPECT_EQ(r.bmp().Pixels(0, 0), (TRGB{50, 100, 200}));
  // Half-opaque blue over the back layer where the top layer lies.
  const TRGB c = r.bmp().Pixels(2, 1);
  EXPECT_EQ(c.r, 100);
  EXPECT_EQ(c.g, 50);
  EXPECT_EQ(c.b, 153);
}

TEST(PsdReader, SelectLayerDecodesOnlyThatLayer) {
  TPsdSpec s = Layered();
  const std::vector<uint8_t> file = PsdBuild(s);
  TIOParams p;
  p.SetPSD_SelectLayer("top");
  const TVXPSDLayerList layers = PsdReadLayers(file, p);
  ASSERT_FALSE(layers.empty());
  for (const TVXPSDLayer& l : layers) EXPECT_EQ(l.Name, "top");
}

TEST(PsdReader, OversizedLayersAreDroppedBeforeAllocation) {
  TPsdSpec s = Layered();
  s.Layers[1].Left = INT32_MIN;
  s.Layers[1].Right = INT32_MAX;  // 2^32 - 1 wide
  s.Layers[1].Flags = 0;
  TLoaded r = Load(s);
  ASSERT_TRUE(r.ok) << r.error();
  EXPECT_EQ(r.bmp().Pixels(2, 1), (TRGB{50, 100, 200}));
}

TEST(PsdReader, PackBitsRowsEndAtTheirOwnCount) {
  // Row 0 of the one grey channel is coded with a no-op 128 and a literal claiming more bytes
  // than the row count gives; row 1 must still start at its own count.
  std::vector<uint8_t> f = PsdBuild(Document(8, 1, 1));
  TPsdSpec s = Document(8, 1, 1);
  s.PackBits = false;
  std::vector<uint8_t> head = PsdBuild(s);
  head.resize(head.size() - 6 - 2);  // drop the raw merged data and its compression word
  PutBE(head, 1, 2);
  PutBE(head, 3, 2);  // row 0: 3 coded bytes
  PutBE(head, 4, 2);  // row 1: 4 coded bytes
  head.insert(head.end(), {0x80, 5, 42});  // no-op, then a literal of 6 cut to the row's 1 byte
  head.insert(head.end(), {2, 1, 2, 3});
  TLoaded r = LoadAs(head, fftPSD, true);
  ASSERT_TRUE(r.ok) << r.error();
  const auto* row0 = static_cast<const uint8_t*>(r.bmp().ScanLine(0));
  const auto* row1 = static_cast<const uint8_t*>(r.bmp().ScanLine(1));
  EXPECT_EQ(row0[0], 42);
  EXPECT_EQ(row0[1], 0);
  EXPECT_EQ(std::vector<uint8_t>(row1, row1 + 3), (std::vector<uint8_t>{1, 2, 3}));
}

// In an RGB document, whose rows are decoded with block steps that may run past a row's count
// and interleaved afterwards, a row whose codes end early is zero from there on whatever bytes
// follow it (here the next row's), and the next row still starts at its own count.
TEST(PsdReader, InterleavedRowsCutShortAreZeroFromTheCut) {
  constexpr int kW = 71;
  TPsdSpec s = Document(8, 3, 3);
  s.Columns = kW;
  s.PackBits = false;
  s.Merged.assign(3, std::vector<uint8_t>(size_t(kW) * 2, 0));
  std::vector<uint8_t> file = PsdBuild(s);
  file.resize(file.size() - 3 * 2 * kW - 2);  // drop the raw merged data and its compression word
  const auto literal = [](uint8_t First) {
    std::vector<uint8_t> c{kW - 1};
    for (int i = 0; i < kW; ++i) c.push_back(uint8_t(First + i));
    return c;
  };
  std::vector<std::vector<uint8_t>> rows = {
      literal(1), literal(101),  // red: whole rows
      {0x80, 99, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},  // green row 0: a literal of 100 cut to 10 bytes
      literal(201),
      {29},  // blue row 0: 30 literal bytes, then a run header without its value
      literal(51),
  };
  for (int i = 0; i < 30; ++i) rows[4].push_back(uint8_t(150 + i));
  rows[4].push_back(0xF0);
  PutBE(file, 1, 2);
  for (const auto& r : rows) PutBE(file, r.size(), 2);
  for (const auto& r : rows) file.insert(file.end(), r.begin(), r.end());
  TLoaded r = LoadAs(file, fftPSD, true);
  ASSERT_TRUE(r.ok) << r.error();
  ASSERT_EQ(r.bmp().PixelFormat(), vx24RGB);
  for (int y = 0; y < 2; ++y) {
    const auto* row = static_cast<const uint8_t*>(r.bmp().ScanLine(y));
    for (int x = 0; x < kW; ++x) {
      const int green = y == 1 ? 201 + x : x < 10 ? 11 + x : 0;
      const int blue = y == 1 ? 51 + x : x < 30 ? 150 + x : 0;
      EXPECT_EQ(row[3 * x + 2], uint8_t(1 + 100 * y + x)) << x << " " << y;
      EXPECT_EQ(row[3 * x + 1], uint8_t(green)) << x << " " << y;
      EXPECT_EQ(row[3 * x], uint8_t(blue)) << x << " " << y;
    }
  }
}

// A document large enough for several bands of rows and several workers decodes to the same
// bytes on one thread or two, whole or cut short (its missing rows zero), raw or PackBits.
TEST(PsdReader, LargeDocumentDecodesTheSameOnAnyThreadCount) {
  TPsdSpec s;
  s.Columns = 300;
  s.Rows = 1100;
  s.Channels = 4;
  uint32_t noise = 99;
  for (int c = 0; c < 4; ++c) {
    std::vector<uint8_t> rows(size_t(s.Columns) * size_t(s.Rows));
    for (size_t i = 0; i < rows.size(); ++i) {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      // Runs along some rows, noise along others.
      rows[i] = (i / 300) % 3 == 0 ? uint8_t(i / 37 + c) : uint8_t(noise);
    }
    s.Merged.push_back(std::move(rows));
  }
  const int32_t savedThreads = VXGlobalSettings().ImageProcMaxThreads();
  for (const bool packBits : {true, false}) {
    s.PackBits = packBits;
    std::vector<uint8_t> file = PsdBuild(s);
    for (const bool cut : {false, true}) {
      if (cut) file.resize(file.size() - file.size() / 3);
      std::vector<std::vector<uint8_t>> results;
      for (const int threads : {1, 2}) {
        VXGlobalSettings().SetImageProcMaxThreads(threads);
        TLoaded r = LoadAs(file, fftPSD, true);
        ASSERT_TRUE(r.ok) << r.error();
        std::vector<uint8_t> bytes;
        for (int y = 0; y < s.Rows; ++y) {
          const auto* row = static_cast<const uint8_t*>(r.bmp().ScanLine(y));
          bytes.insert(bytes.end(), row, row + 3 * s.Columns);
          for (int x = 0; x < s.Columns; ++x) bytes.push_back(r.alpha(x, y));
        }
        results.push_back(std::move(bytes));
      }
      EXPECT_EQ(results[0], results[1]) << packBits << cut;
      if (!cut) {
        // Pixel (x, y): blue, green, red bytes from channels 2, 1, 0, then the alpha.
        for (const auto& [x, y] : {std::pair{0, 0}, {299, 1099}, {17, 301}, {150, 777}})
          for (int c = 0; c < 4; ++c) {
            const size_t at = size_t(y) * 300 * 4 + (c < 3 ? size_t(x) * 3 + size_t(2 - c) : 900 + size_t(x));
            EXPECT_EQ(results[0][at], s.Merged[size_t(c)][size_t(y) * 300 + size_t(x)]) << x << " " << y << " " << c;
          }
      }
    }
  }
  VXGlobalSettings().SetImageProcMaxThreads(savedThreads);
}

struct BrokenCase {
  const char* Name;
  size_t Offset;
  std::vector<uint8_t> Bytes;
  const char* Reason;
};

class PsdBroken : public testing::TestWithParam<BrokenCase> {};

TEST_P(PsdBroken, FailWithTheirReason) {
  std::vector<uint8_t> f = PsdBuild(Document(8, 3, 3));
  const BrokenCase& c = GetParam();
  std::copy(c.Bytes.begin(), c.Bytes.end(), f.begin() + static_cast<std::ptrdiff_t>(c.Offset));
  TLoaded r = LoadAs(f, fftPSD);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error(), c.Reason);
}

const BrokenCase kBroken[] = {
    {"Signature", 0, {'8', 'B', 'P', 'X'}, "not a Photoshop document"},
    {"Version", 4, {0, 3}, "unsupported Photoshop version 3"},
    {"NoChannels", 12, {0, 0}, "invalid Photoshop channel count 0"},
    {"TooManyChannels", 12, {0, 25}, "invalid Photoshop channel count 25"},
    {"ThirtyTwoBits", 22, {0, 32}, "unsupported Photoshop depth 32 in colour mode 3"},
    {"SixteenBitIndexed", 22, {0, 16, 0, 2}, "unsupported Photoshop depth 16 in colour mode 2"},
    {"ModeTen", 24, {0, 10}, "unsupported Photoshop depth 8 in colour mode 10"},
    {"ZeroWidth", 18, {0, 0, 0, 0}, "invalid image size 0 x 2"},
    {"ZipMerged", 26 + 12, {0, 2}, "unsupported Photoshop image compression 2"},
};

INSTANTIATE_TEST_SUITE_P(Cases, PsdBroken, testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(PsdReader, HugeDeclaredSizeAllocatesNothing) {
  TPsdSpec s = Document(8, 3, 3);
  s.Rows = 300000;
  s.Columns = 300000;
  s.Merged.clear();
  TLoaded r = Load(s);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error().find("exceeds the limit"), std::string::npos) << r.error();
}

TEST(PsdReader, DataTooShortForTheDeclaredSizeAllocatesNothing) {
  TPsdSpec s = Document(8, 3, 3);
  s.Rows = 3000;
  s.Columns = 3000;
  s.PackBits = false;
  s.Merged = {{1, 2, 3}};
  TLoaded r = Load(s);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error(), "the file holds 3 bytes of image data; a 3000 x 3000 image needs at least 421875");
  // A file cut in its last channel still shows what it holds.
  TPsdSpec cut = Document(8, 3, 3);
  cut.PackBits = false;
  cut.Merged[2].resize(2);
  TLoaded partial = Load(cut, true);
  ASSERT_TRUE(partial.ok) << partial.error();
  EXPECT_EQ(partial.bmp().Pixels(0, 0).r, cut.Merged[0][0]);
  EXPECT_EQ(partial.bmp().Pixels(2, 1).b, 0);
}

TEST(PsdReader, EveryCutOfALayeredFileEndsCleanly) {
  TPsdSpec s = Layered();
  s.Resources.push_back({1005, std::vector<uint8_t>(16, 1)});
  const std::vector<uint8_t> f = PsdBuild(s);
  for (size_t n = 0; n < f.size(); ++n) {
    TLoaded r = LoadAs(std::vector<uint8_t>(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(n)), fftPSD);
    if (!r.ok) {
      EXPECT_FALSE(r.error().empty()) << n;
    }
  }
}

TEST(PsdReader, PreviewReadsTheHeaderAndResourcesOnly) {
  TPsdSpec s = Document(16, 3, 4);
  std::vector<uint8_t> res(16, 0);
  res[1] = 72;
  s.Resources = {{1005, res}};
  std::vector<uint8_t> f = PsdBuild(s);
  TVantrixIO io;
  ASSERT_TRUE(io.ParamsFromBuffer(f.data(), int64_t(f.size()), fftPSD));
  EXPECT_EQ(io.Params().Width(), 3);
  EXPECT_EQ(io.Params().BitsPerSample(), 16);
  EXPECT_EQ(io.Params().SamplesPerPixel(), 4);
  EXPECT_EQ(io.Params().DpiX(), 72);
}

}  // namespace
