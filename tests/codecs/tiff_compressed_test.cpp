// Compressed TIFF strips and tiles through the reader: LZW (with the horizontal predictor on 8-
// and 16-bit samples, through the installed or a replacing decoder hook), PackBits and Deflate
// give the pixels of the same picture stored uncompressed; the faults of short or hostile data
// end the strip's data without reading past it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "codecs/codec_test_util.h"
#include "codecs/tiff/tiff_lzw.h"
#include "codecs/tiff_builder.h"
#include "codecs/tiff_lzw_encoder.h"
#include "io/file_formats.h"
#include "tests/setting_scope.h"

using namespace vx;
using namespace vxtest;
using test::TLoaded;
using TBytes = std::vector<uint8_t>;

namespace {

TLoaded Tiff(const TBytes& f) { return test::LoadAs(f, fftTIFF); }

// W x H pixels of Samples samples of Bytes bytes each, a pattern with both smooth and sharp parts.
TBytes Picture(int W, int H, int Samples, int Bytes = 1) {
  // Each byte is ((x / 3) * 7 + y * 5 + s * 60) XOR 0x40 unless x * y is a multiple of 5, so
  // values run smoothly along a row but jump at the XOR edges. For example, x = 4, y = 1, s = 0
  // gives 12 XOR 0x40 = 76. Rows are W * Samples * Bytes long with no padding, and for 16-bit
  // samples the two bytes of one sample differ by 60.
  TBytes d;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      for (int s = 0; s < Samples * Bytes; ++s) d.push_back(uint8_t(((x / 3) * 7 + y * 5 + s * 60) ^ (x * y % 5 == 0 ? 0 : 0x40)));
  return d;
}

// Each strip's bytes replaced by Code(strip); Predict: the predictor's differences first.
TTiffPage Compressed(TTiffPage P, int Compression, const std::function<TBytes(const TBytes&)>& Code, int Predict = 0,
                     int RowBytes = 0, int Step = 1, int SampleBytes = 1, bool Little = true) {
  // Tag 259 is Compression. Tag 317 = 2 selects horizontal differencing, which the loop below
  // applies to the data before Code runs.
  P.Add(259, tSHORT, {uint64_t(Compression)});
  if (Predict) P.Add(317, tSHORT, {2});
  for (TBytes& b : P.Blocks) {
    if (Predict) {
      // RowBytes must be positive when Predict is set. Only whole rows are differenced, and any
      // tail shorter than RowBytes is left as it is.
      for (size_t row = 0; row + size_t(RowBytes) <= b.size(); row += size_t(RowBytes)) {
        // From the end backwards: each sample minus the same sample of the pixel before.
        const int n = RowBytes / SampleBytes;
        // Working from the last sample back to Step means each subtraction still sees the original
        // previous sample rather than one already replaced. The first Step samples of a row stay
        // absolute. For RGB8 with RowBytes 111, n = 111 and i runs from 110 down to 3.
        for (int i = n - 1; i >= Step; --i) {
          auto get = [&](int k) {
            const uint8_t* p = &b[row + size_t(k * SampleBytes)];
            // A sample is read as one byte, or as two bytes in the byte order the file will
            // declare, so the differences are taken on the values the reader reconstructs.
            return SampleBytes == 1 ? p[0] : Little ? p[0] | p[1] << 8 : p[0] << 8 | p[1];
          };
          // The mask wraps negative differences to the sample width, so 5 - 10 becomes 251 for
          // 8-bit samples and 65531 for 16-bit samples.
          const int v = (get(i) - get(i - Step)) & (SampleBytes == 1 ? 0xFF : 0xFFFF);
          uint8_t* p = &b[row + size_t(i * SampleBytes)];
          if (SampleBytes == 1) p[0] = uint8_t(v);
          else if (Little) p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
          else p[0] = uint8_t(v >> 8), p[1] = uint8_t(v);
        }
      }
    }
    // Code always sees the whole strip, already differenced when Predict is set.
    b = Code(b);
  }
  return P;
}

TBytes Zlib(const TBytes& In) {
  // compressBound gives the largest possible output. compress2 then lowers n to the bytes it
  // actually wrote, at level 9.
  uLongf n = compressBound(uLong(In.size()));
  TBytes out(n);
  EXPECT_EQ(compress2(out.data(), &n, In.data(), uLong(In.size()), 9), Z_OK);
  out.resize(n);
  return out;
}

TBytes Lzw(const TBytes& In) { return EncodeTiffLzw(In); }

bool SamePixels(TLoaded& a, TLoaded& b) {
  // Two loads are only ever equal when both succeeded and match in size and in every pixel.
  if (!a.ok || !b.ok || a.bmp().Width() != b.bmp().Width() || a.bmp().Height() != b.bmp().Height()) return false;
  for (int y = 0; y < a.bmp().Height(); ++y)
    for (int x = 0; x < a.bmp().Width(); ++x)
      if (!(a.bmp().Pixels(x, y) == b.bmp().Pixels(x, y))) return false;
  return true;
}

// Plain builds the uncompressed page. Compress turns a fresh copy of it into the coded page.
// Little is passed to BuildTiff for both, so the predictor's byte order matches the file's.
struct TTwinCase {
  const char* Name;
  std::function<TTiffPage()> Plain;
  std::function<TTiffPage(TTiffPage)> Compress;
  bool Little = true;
};

// Lets gtest print a parameter by its name instead of its bytes.
void PrintTo(const TTwinCase& c, std::ostream* os) { *os << c.Name; }

// In the bilevel and 4-bit cases Picture's width counts bytes. Six bytes a row hold 45 one-bit
// pixels, and 11 bytes hold 21 four-bit pixels.
const TTwinCase kTwins[] = {
    {"LzwRgb8", [] { return StripPage(37, 23, 3, 8, 2, Picture(37, 23, 3), 5); },
     [](TTiffPage p) { return Compressed(p, 5, Lzw); }},
    {"LzwRgb8Predictor", [] { return StripPage(37, 23, 3, 8, 2, Picture(37, 23, 3), 5); },
     [](TTiffPage p) { return Compressed(p, 5, Lzw, 2, 37 * 3, 3); }},
    {"LzwGrey16PredictorBigEndian", [] { return StripPage(19, 9, 1, 16, 1, Picture(19, 9, 1, 2), 4); },
     [](TTiffPage p) { return Compressed(p, 5, Lzw, 2, 19 * 2, 1, 2, false); }, false},
    {"LzwRgb16PredictorLittleEndian", [] { return StripPage(11, 6, 3, 16, 2, Picture(11, 6, 3, 2), 6); },
     [](TTiffPage p) { return Compressed(p, 5, Lzw, 2, 11 * 6, 3, 2, true); }},
    {"LzwBilevel", [] { return StripPage(45, 7, 1, 1, 1, Picture(6, 7, 1), 3); },
     [](TTiffPage p) { return Compressed(p, 5, Lzw); }},
    {"DeflateRgb8Predictor", [] { return StripPage(37, 23, 3, 8, 2, Picture(37, 23, 3), 8); },
     [](TTiffPage p) { return Compressed(p, 8, Zlib, 2, 37 * 3, 3); }},
    {"AdobeDeflateGrey4", [] { return StripPage(21, 10, 1, 4, 1, Picture(11, 10, 1)); },
     [](TTiffPage p) { return Compressed(p, 32946, Zlib); }},
    {"PackBitsGrey8", [] { return StripPage(40, 12, 1, 8, 1, Picture(40, 12, 1), 5); },
     [](TTiffPage p) {
       // Literals of 8 bytes with a no-op header (-128) between them.
       return Compressed(p, 32773, [](const TBytes& b) {
         // Every 8 input bytes become a -128 header, which the decoder skips, then a literal
         // header 7 meaning 8 bytes, then the bytes. The strip length must be a multiple of 8; the
         // 40 bytes a row here are.
         TBytes o;
         for (size_t i = 0; i < b.size(); i += 8) {
           o.push_back(0x80);
           o.push_back(7);
           o.insert(o.end(), b.begin() + long(i), b.begin() + long(i + 8));
         }
         return o;
       });
     }},
};

class TiffCompressedTwin : public ::testing::TestWithParam<TTwinCase> {};

TEST_P(TiffCompressedTwin, GivesThePixelsOfTheUncompressedPicture) {
  const TTwinCase& c = GetParam();
  TLoaded plain = Tiff(BuildTiff(c.Plain(), false, c.Little));
  ASSERT_TRUE(plain.ok) << plain.error();
  for (bool big : {false, true}) {
    // Plain() is called again so that Compress works on its own copy. The uncompressed reference
    // is built only once, with the big flag off.
    TLoaded packed = Tiff(BuildTiff(c.Compress(c.Plain()), big, c.Little));
    ASSERT_TRUE(packed.ok) << packed.error();
    EXPECT_TRUE(SamePixels(plain, packed)) << big;
  }
}

// Each instance is named after its case, for example
// Layouts/TiffCompressedTwin.GivesThePixelsOfTheUncompressedPicture/LzwRgb8.
INSTANTIATE_TEST_SUITE_P(Layouts, TiffCompressedTwin, ::testing::ValuesIn(kTwins),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(TiffCompressed, TiledLzwEqualsStrips) {
  const TBytes pic = Picture(32, 32, 3);
  TLoaded plain = Tiff(BuildTiff(StripPage(32, 32, 3, 8, 2, pic)));
  TTiffPage t;
  t.Tiled = true;
  // These are the standard tags: 256/257 width and length, 277 samples per pixel, 258 bits per
  // sample, 262 = 2 RGB, 322/323 tile width and length, and 259 = 5 LZW.
  t.Add(256, tLONG, {32}).Add(257, tLONG, {32}).Add(277, tSHORT, {3}).Add(258, tSHORT, {8, 8, 8});
  t.Add(262, tSHORT, {2}).Add(322, tLONG, {16}).Add(323, tLONG, {16}).Add(259, tSHORT, {5});
  for (int ty = 0; ty < 2; ++ty)
    for (int tx = 0; tx < 2; ++tx) {
      TBytes tile;
      for (int y = 0; y < 16; ++y)
        tile.insert(tile.end(), pic.begin() + ((ty * 16 + y) * 32 + tx * 16) * 3, pic.begin() + ((ty * 16 + y) * 32 + tx * 16 + 16) * 3);
      t.Blocks.push_back(EncodeTiffLzw(tile));
    }
  TLoaded tiled = Tiff(BuildTiff(t));
  ASSERT_TRUE(tiled.ok) << tiled.error();
  EXPECT_TRUE(SamePixels(plain, tiled));
}

TEST(TiffCompressed, TilesReachingPastThePictureEqualStripsWithEveryCoding) {
  // 16 x 16 tiles over 40 x 36 pixels: the last column and row of tiles reach past the picture.
  const int w = 40, h = 36, tw = 16, tl = 16;
  const TBytes pic = Picture(w, h, 3);
  TLoaded plain = Tiff(BuildTiff(StripPage(w, h, 3, 8, 2, pic)));
  ASSERT_TRUE(plain.ok) << plain.error();
  struct TCoding {
    int Compression;
    bool Predict;
  };
  for (const TCoding c : {TCoding{5, false}, TCoding{5, true}, TCoding{8, true}, TCoding{32946, false}}) {
    TTiffPage t;
    t.Tiled = true;
    t.Add(256, tLONG, {uint64_t(w)}).Add(257, tLONG, {uint64_t(h)}).Add(277, tSHORT, {3}).Add(258, tSHORT, {8, 8, 8});
    t.Add(262, tSHORT, {2}).Add(322, tLONG, {uint64_t(tw)}).Add(323, tLONG, {uint64_t(tl)});
    t.Add(259, tSHORT, {uint64_t(c.Compression)});
    if (c.Predict) t.Add(317, tSHORT, {2});
    for (int ty = 0; ty < h; ty += tl)
      for (int tx = 0; tx < w; tx += tw) {
        // Tiles keep their full 16 x 16 size, and the part past the picture stays zero. The last
        // column covers x 32 to 47 but holds only 8 real columns. The last row covers y 32 to 47
        // but holds only 4 real rows.
        TBytes tile(size_t(tw) * tl * 3, 0);
        for (int y = 0; y < tl && ty + y < h; ++y)
          for (int x = 0; x < tw && tx + x < w; ++x)
            for (int k = 0; k < 3; ++k) tile[size_t((y * tw + x) * 3 + k)] = pic[size_t(((ty + y) * w + tx + x) * 3 + k)];
        if (c.Predict)  // each sample minus the same sample of the pixel before, from the end backwards
          for (int y = 0; y < tl; ++y)
            for (int i = tw * 3 - 1; i >= 3; --i) tile[size_t(y * tw * 3 + i)] -= tile[size_t(y * tw * 3 + i - 3)];
        // Compressions 8 and 32946 both store a zlib stream, so Zlib serves both.
        t.Blocks.push_back(c.Compression == 5 ? EncodeTiffLzw(tile) : Zlib(tile));
      }
    TLoaded tiled = Tiff(BuildTiff(t));
    ASSERT_TRUE(tiled.ok) << tiled.error();
    EXPECT_TRUE(SamePixels(plain, tiled)) << c.Compression << " " << c.Predict;
  }
}

// ---- the LZW decoder hook ------------------------------------------------------------------

int gHookCalls = 0;
// Counts each call and forwards it unchanged, so the pixels stay those of the built-in decoder.
uint8_t* CountingDecoder(const uint8_t* CompBuf, int LineSize, void** Id, int FillOrder) {
  ++gHookCalls;
  return VXTIFFLZWDecompress(CompBuf, LineSize, Id, FillOrder);
}

TEST(TiffCompressed, TheBuiltInLzwDecoderIsInstalledAndCanBeReplaced) {
  ASSERT_NE(VXFileFormatByType(fftTIFF), nullptr);
  EXPECT_EQ(VXGlobalSettings().DefTIFF_LZWDECOMPFUNC(), &VXTIFFLZWDecompress);
  const TBytes f = BuildTiff(Compressed(StripPage(5, 4, 1, 8, 1, Picture(5, 4, 1)), 5, Lzw));
  TVantrixIO io;
  io.Params().SetTIFF_LZWDecompFunc(&CountingDecoder);
  gHookCalls = 0;
  ASSERT_TRUE(io.LoadFromBuffer(f.data(), int64_t(f.size()), fftTIFF)) << io.LoadError();
  EXPECT_EQ(gHookCalls, 4 + 1);  // a row each, then the release
  // With no decoder at all the read is refused.
  test::SettingScope<TTIFFLZWDecompFunc> none(&TVXVantrixGlobalSettings::DefTIFF_LZWDECOMPFUNC,
                                              &TVXVantrixGlobalSettings::SetDefTIFF_LZWDECOMPFUNC, nullptr);
  // Here the load uses the default parameters, which the scope above has set to no decoder.
  TLoaded l = Tiff(f);
  EXPECT_FALSE(l.ok);
  EXPECT_EQ(l.error(), "TIFF compression 5 (LZW) is not supported: no LZW decoder is installed");
}

TEST(TiffCompressed, CorruptLzwFailsTheReadWithTheRow) {
  // Clear followed by an undefined code in the second strip.
  TTiffPage p = Compressed(StripPage(4, 2, 1, 8, 1, Picture(4, 2, 1), 1), 5, Lzw);
  p.Blocks[1] = {0x80, 0x40, 0x80};  // 256, 258 (9 bits each)
  TLoaded l = Tiff(BuildTiff(p));
  EXPECT_FALSE(l.ok);
  EXPECT_EQ(l.error(), "TIFF row 1 cannot be decoded");
}

// ---- data that ends early ------------------------------------------------------------------

TEST(TiffCompressed, TruncatedDeflateKeepsTheRowsInflatedSoFar) {
  const TBytes pic = Picture(64, 40, 1);
  for (int compression : {8, 32946}) {
    TTiffPage p = Compressed(StripPage(64, 40, 1, 8, 1, pic), compression, [](const TBytes& b) {
      TBytes z = Zlib(b);
      // Cutting the zlib stream in half leaves the first rows inflatable and the last ones not.
      z.resize(z.size() / 2);
      return z;
    });
    TLoaded l = Tiff(BuildTiff(p));
    ASSERT_TRUE(l.ok) << l.error();
    // With one 8-bit sample a pixel, pixel (3, 0) is byte 3 of the picture.
    EXPECT_EQ(l.bmp().Pixels(3, 0).r, pic[3]);
    EXPECT_EQ(l.bmp().Pixels(63, 39).r, 0);  // never inflated: zero
  }
}

TEST(TiffCompressed, DeflateWithTrailingGarbageOrCorruptDataDecodes) {
  const TBytes pic = Picture(16, 8, 1);
  TLoaded plain = Tiff(BuildTiff(StripPage(16, 8, 1, 8, 1, pic)));
  TLoaded trailing = Tiff(BuildTiff(Compressed(StripPage(16, 8, 1, 8, 1, pic), 8, [](const TBytes& b) {
    TBytes z = Zlib(b);
    // Bytes after the end of the zlib stream do not change the pixels.
    z.insert(z.end(), {1, 2, 3, 4, 5});
    return z;
  })));
  EXPECT_TRUE(SamePixels(plain, trailing));
  // A valid zlib header followed by bad deflate data still loads, with the pixels that were never
  // produced left at zero.
  TLoaded corrupt = Tiff(BuildTiff(Compressed(StripPage(16, 8, 1, 8, 1, pic), 8, [](const TBytes&) { return TBytes{0x78, 0x9C, 0xFF, 0xFF, 0xFF}; })));
  ASSERT_TRUE(corrupt.ok) << corrupt.error();
  EXPECT_EQ(corrupt.bmp().Pixels(0, 0).r, 0);
}

TEST(TiffCompressed, DeflateInflatesNoMoreThanTheStripHolds) {
  // A few KB that would inflate to 16 MB: only the strip's two rows are produced.
  TTiffPage p = Compressed(StripPage(4, 2, 1, 8, 1, Picture(4, 2, 1)), 8, [](const TBytes&) { return Zlib(TBytes(16 << 20, 7)); });
  TLoaded l = Tiff(BuildTiff(p));
  ASSERT_TRUE(l.ok) << l.error();
  EXPECT_EQ(l.bmp().Pixels(3, 1).r, 7);
}

TEST(TiffCompressed, PackBitsStopsAtTheEndOfTheStrip) {
  // A literal announcing 100 bytes with 3 present, then nothing: the rest of the rows is zero.
  TTiffPage p = StripPage(8, 2, 1, 8, 1, TBytes(16, 9));
  p.Add(259, tSHORT, {32773});
  // The header byte n announces a literal of n + 1 bytes, so 99 announces 100. This strip replaces
  // the picture of 9s completely, so no 9 can appear.
  p.Blocks[0] = {99, 1, 2, 3};
  TLoaded l = Tiff(BuildTiff(p));
  ASSERT_TRUE(l.ok) << l.error();
  EXPECT_EQ(l.bmp().Pixels(2, 0).r, 3);
  EXPECT_EQ(l.bmp().Pixels(3, 0).r, 0);
  EXPECT_EQ(l.bmp().Pixels(0, 1).r, 0);
}

}  // namespace
