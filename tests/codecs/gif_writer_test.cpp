// The GIF writer: the LZW encoder against our decoder; round trips of every pixel format (palette
// images identical, more colours equal to the library's quantiser's own result, with and without
// error diffusion), transparency, interlacing, comments, a frame's position, delay and disposal;
// animations written from a list of images (changed rectangles, a picture that clears pixels,
// frames placed where they lie, the loop count) and loaded again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bitmap/quantize.h"
#include "codecs/gif/gif_lzw.h"
#include "codecs/gif/gif_lzw_encode.h"
#include "io/image_list.h"
#include "io/vantrix_io.h"
#include "proc/color_reduce.h"
#include "tests/codecs/gif_test_util.h"
#include "tests/codecs/writer_test_util.h"

using namespace vx;
using vx::test::MeanError;
using vx::test::Shell;
using vx::test::WriteFile;

namespace {

using TBytes = std::vector<uint8_t>;

TBytes Encode(const TBytes& Index, int W, int H, bool Interlaced, int Bits) {
  TVXMemoryStream s;
  VXGIFLZWCompress(s, H, W, Interlaced, Index.data(), Bits);
  return TBytes(s.Memory(), s.Memory() + s.Size());
}

// The decoder's view of coded data: the indexes, and how many bytes it took.
TBytes Decode(const TBytes& Coded, int W, int H, bool Interlaced, int64_t& Used) {
  TBytes out(size_t(W) * size_t(H), 0xEE);
  TVXMemoryStream s(Coded.data(), Coded.size());
  VXGIFLZWDecompress(s, H, W, Interlaced, out.data());
  Used = s.Position();
  return out;
}

// The codes of coded data read by the format's width rules, kept apart from both coders: the
// count of clear codes, and whether the end code closes the data.
struct TCodeCount {
  int Clears = 0;
  bool Ended = false;
};
TCodeCount CountCodes(const TBytes& Coded) {
  TCodeCount c;
  const int m = Coded[0];
  TBytes data;
  for (size_t at = 1; at < Coded.size() && Coded[at] != 0; at += size_t(Coded[at]) + 1)
    data.insert(data.end(), Coded.begin() + std::ptrdiff_t(at + 1), Coded.begin() + std::ptrdiff_t(at + 1 + Coded[at]));
  const int clear = 1 << m, end = clear + 1;
  int size = m + 1, next = end + 1;
  bool first = true;
  uint64_t buf = 0;
  int bits = 0;
  size_t pos = 0;
  for (;;) {
    while (bits < size && pos < data.size()) buf |= uint64_t(data[pos++]) << bits, bits += 8;
    if (bits < size) return c;
    const int code = int(buf & ((1u << size) - 1));
    buf >>= size;
    bits -= size;
    if (code == clear) {
      ++c.Clears;
      size = m + 1, next = end + 1, first = true;
      continue;
    }
    if (code == end) {
      c.Ended = true;
      return c;
    }
    if (!first && next < 4096) ++next;
    first = false;
    if (next == (1 << size) && size < 12) ++size;
  }
}

TBytes RandomIndexes(std::mt19937& Rng, size_t N, int Bits, int Runs) {
  TBytes v(N);
  std::uniform_int_distribution<int> d(0, (1 << Bits) - 1), run(1, Runs);
  for (size_t i = 0; i < N;) {
    const uint8_t b = uint8_t(d(Rng));
    for (int r = run(Rng); r > 0 && i < N; --r) v[i++] = b;
  }
  return v;
}

// A 24-bit image of smooth colours (more than 256 of them) with a sharp square.
void Photo(TVXBitmap& B, int W, int H) {
  B.Allocate(W, H, vx24RGB);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      TRGB c{uint8_t(x * 255 / W), uint8_t(y * 255 / H), uint8_t((x + y) * 2)};
      if (x > W / 3 && x < W / 2 && y > H / 3 && y < H / 2) c = TRGB{250, 20, 30};
      B.SetPixels(x, y, c);
    }
}

// An image of at most N colours in pixel format pf (its pixels' 24-bit colours are what the
// writer keeps).
void FewColors(TVXBitmap& B, TVXPixelFormat pf, int W, int H, int N) {
  TVXBitmap rgb;
  rgb.Allocate(W, H, vx24RGB);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const int k = (x / 3 + y * 7) % N;
      rgb.SetPixels(x, y, TRGB{uint8_t(k * 37), uint8_t(255 - k * 11), uint8_t(k * 5)});
    }
  B.Assign(&rgb);
  if (pf != vx24RGB) B.SetPixelFormat(pf);
}

test::TSaved SaveGif(TVXBitmap& B, const std::function<void(TIOParams&)>& Options = {}) {
  return test::SaveAs(B, fftGIF, Options);
}

// The pixels a loaded GIF shows: colours where opaque, and which are transparent.
void ExpectShows(TVXBitmap& Got, TVXBitmap& Want, const std::vector<bool>* Clear = nullptr) {
  ASSERT_EQ(Got.Width(), Want.Width());
  ASSERT_EQ(Got.Height(), Want.Height());
  int bad = 0;
  for (int y = 0; y < Want.Height() && bad < 5; ++y)
    for (int x = 0; x < Want.Width() && bad < 5; ++x) {
      const bool clear = Clear && (*Clear)[size_t(y) * size_t(Want.Width()) + size_t(x)];
      const int alpha = Got.HasAlphaChannel() ? Got.Alpha(x, y) : 255;
      const TRGB g = Got.Pixels(x, y), w = Want.Pixels(x, y);
      if (alpha != (clear ? 0 : 255) || (!clear && !(g == w))) {
        ++bad;
        ADD_FAILURE() << "at " << x << "," << y << ": " << int(g.r) << " " << int(g.g) << " " << int(g.b) << " alpha "
                      << alpha << " instead of " << int(w.r) << " " << int(w.g) << " " << int(w.b)
                      << (clear ? " transparent" : "");
      }
    }
}

}  // namespace

// ---- the LZW encoder ------------------------------------------------------------------------

// Every code size 2..8, noise and runs (long strings fill the table differently from noise),
// plain and interlaced, sizes that fill the table several times: our decoder gives the indexes
// back and takes every byte; the data restart with clear codes whenever the table is full.
TEST(GifLzwEncoder, DecodesBackAtEveryCodeSizeWithClearsWhenTheTableFills) {
  std::mt19937 rng(7);
  struct Shape {
    int W, H;
  };
  for (int bits = 1; bits <= 8; ++bits)
    for (int runs : {1, 40})
      for (bool interlaced : {false, true})
        for (Shape s : {Shape{1, 1}, Shape{3, 17}, Shape{257, 9}, Shape{311, 197}}) {
          SCOPED_TRACE("bits " + std::to_string(bits) + " runs " + std::to_string(runs) + " " + std::to_string(s.W) +
                       "x" + std::to_string(s.H) + (interlaced ? " interlaced" : ""));
          const TBytes index = RandomIndexes(rng, size_t(s.W) * size_t(s.H), bits, runs);
          const TBytes coded = Encode(index, s.W, s.H, interlaced, bits);
          EXPECT_EQ(coded[0], std::max(bits, 2));
          EXPECT_EQ(coded.back(), 0);
          int64_t used = 0;
          EXPECT_EQ(Decode(coded, s.W, s.H, interlaced, used), index);
          EXPECT_EQ(used, int64_t(coded.size()));
          const TCodeCount codes = CountCodes(coded);
          EXPECT_TRUE(codes.Ended);
          // Each code after a clear adds an entry: a table of 4096 - (2^m + 2) entries is full after
          // as many codes, and each code stands for at least one index.
          const int64_t perTable = 4096 - ((1 << std::max(bits, 2)) + 2);
          if (runs == 1 && int64_t(index.size()) > 3 * perTable * (bits <= 2 ? 8 : 2)) {
            EXPECT_GE(codes.Clears, 2);
          }
        }
}

// A sub-block holds at most 255 bytes; all but the last are full.
TEST(GifLzwEncoder, SubBlocksAreFullUpToTheLast) {
  std::mt19937 rng(3);
  const TBytes index = RandomIndexes(rng, 5000, 8, 1);
  const TBytes coded = Encode(index, 100, 50, false, 8);
  std::vector<int> lengths;
  size_t at = 1;
  for (; at < coded.size() && coded[at] != 0; at += size_t(coded[at]) + 1) lengths.push_back(coded[at]);
  ASSERT_EQ(at, coded.size() - 1);
  ASSERT_GE(lengths.size(), 2u);
  for (size_t i = 0; i + 1 < lengths.size(); ++i) EXPECT_EQ(lengths[i], 255);
  EXPECT_GT(lengths.back(), 0);
}

// ---- one image ------------------------------------------------------------------------------

// Every pixel format, with and without alpha. An image of at most 255 colours comes back exactly
// (as its 24-bit colours; palette and bilevel images as the palette and indexes they were), its
// transparency that of alpha below 128.
TEST(GifWriter, RoundTripsEveryPixelFormatOfFewColoursExactly) {
  for (TVXPixelFormat pf : test::AllPixelFormats())
    for (bool alpha : {false, true}) {
      SCOPED_TRACE(std::string(VXPixelFormatName(pf)) + (alpha ? " alpha" : ""));
      TVXBitmap src;
      if (pf == vx1g || pf == vx8p) test::FillTestImage(src, pf, 37, 11, false, 200);
      else FewColors(src, pf, 37, 11, pf == vx8g || pf == vx16g || pf == vx32f ? 200 : 60);
      std::vector<bool> clear(37 * 11, false);
      if (alpha) {
        TVXBitmap* a = src.AlphaChannel();
        for (int y = 0; y < 11; ++y)
          for (int x = 0; x < 37; ++x) {
            const uint8_t v = uint8_t((x * 29 + y * 13) % 251);
            static_cast<uint8_t*>(a->ScanLine(y))[x] = v;
            clear[size_t(y) * 37 + size_t(x)] = v < 128;
          }
        a->SetFull(false);
      }
      const test::TSaved s = SaveGif(src);
      ASSERT_TRUE(s.ok) << s.error;
      EXPECT_EQ(std::string(s.bytes.begin(), s.bytes.begin() + 6), "GIF89a");
      test::TLoaded l = test::LoadGif(s.bytes, 0, false, true);
      ASSERT_TRUE(l.ok) << l.error();
      TVXBitmap want;
      test::ConvertedCopy(src, vx24RGB, want);
      ExpectShows(l.bmp(), want, alpha ? &clear : nullptr);
      if (pf == vx8p && !alpha) {
        ASSERT_EQ(l.bmp().PixelFormat(), vx8p);
        for (int y = 0; y < 11; ++y)
          EXPECT_EQ(0, std::memcmp(l.bmp().ScanLine(y), src.ScanLine(y), 37)) << "row " << y;
      }
      if (pf == vx1g && !alpha) {
        EXPECT_EQ(l.bmp().PixelFormat(), vx1g);
      }
    }
}

// A palette of all 256 entries with transparency: an entry no visible pixel uses becomes the
// transparent one, or, when every entry shows, the colours are reduced to 255 and one entry.
TEST(GifWriter, FullPaletteWithTransparency) {
  for (bool everyEntryShows : {false, true}) {
    SCOPED_TRACE(everyEntryShows ? "every entry shows" : "entry 77 only under transparent pixels");
    TVXBitmap src;
    src.Allocate(64, 8, vx8p);
    for (int i = 0; i < 256; ++i) src.SetPalette(i, TRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
    src.SetPaletteUsed(256);
    TVXBitmap* a = src.AlphaChannel();
    std::vector<bool> clear(64 * 8, false);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 64; ++x) {
        const int i = y * 64 + x;
        static_cast<uint8_t*>(src.ScanLine(y))[x] = uint8_t(i % 256);
        const bool c = everyEntryShows ? i == 300 : i % 256 == 77;
        static_cast<uint8_t*>(a->ScanLine(y))[x] = c ? 0 : 255;
        clear[size_t(i)] = c;
      }
    a->SetFull(false);
    const test::TSaved s = SaveGif(src);
    ASSERT_TRUE(s.ok) << s.error;
    test::TLoaded l = test::LoadGif(s.bytes);
    ASSERT_TRUE(l.ok) << l.error();
    TVXBitmap want;
    test::ConvertedCopy(src, vx24RGB, want);
    if (!everyEntryShows) {
      ExpectShows(l.bmp(), want, &clear);
    } else {
      ASSERT_EQ(l.bmp().Width(), 64);
      EXPECT_EQ(l.bmp().Alpha(300 % 64, 300 / 64), 0);
      EXPECT_EQ(l.bmp().Alpha(0, 0), 255);
      EXPECT_LT(MeanError(l.bmp(), want), 2.0);
    }
  }
}

// More than 256 colours, by either reduction: with error diffusion the pixels the library's
// diffusion gives over the quantiser's palette; without, no farther from the image than the
// quantiser's own pixels (the writer fits the palette to the pixels).
TEST(GifWriter, ManyColoursAreTheQuantisersWithAndWithoutDithering) {
  TVXBitmap src;
  Photo(src, 120, 90);
  const int old = VXColorReduction().ColorReductionAlgorithm;
  for (int algorithm : {0, 1})
    for (bool dither : {false, true}) {
      SCOPED_TRACE(std::string(algorithm ? "histogram" : "network") + (dither ? " dithering" : " nearest"));
      VXColorReduction().ColorReductionAlgorithm = algorithm;
      const test::TSaved s = SaveGif(src, [&](TIOParams& p) { p.SetGIF_Dithering(dither); });
      ASSERT_TRUE(s.ok) << s.error;
      test::TLoaded l = test::LoadGif(s.bytes);
      ASSERT_TRUE(l.ok) << l.error();
      TVXBitmap copy;
      copy.Assign(&src);
      std::vector<TRGB> pal;
      TVXBitmap want;
      want.Allocate(120, 90, vx8p);
      const int n = VXQuantize(copy, 256, pal, [&](int y, const uint16_t* idx) {
        for (int x = 0; x < 120; ++x) static_cast<uint8_t*>(want.ScanLine(y))[x] = uint8_t(idx[x]);
      });
      ASSERT_GT(n, 0);
      pal.resize(size_t(n));
      for (int i = 0; i < n; ++i) want.SetPalette(i, pal[size_t(i)]);
      if (dither) {
        TVXBitmap dithered;
        ASSERT_TRUE(VXDitherToPalette(src, dithered, pal));
        ExpectShows(l.bmp(), dithered);
      } else {
        EXPECT_LE(MeanError(l.bmp(), src), MeanError(want, src));
      }
      EXPECT_LT(MeanError(l.bmp(), src), 6.0);
    }
  VXColorReduction().ColorReductionAlgorithm = old;
}

// The transparent colour of the parameters: pixels of that colour are transparent, the colour
// comes back in GIF_TranspColor; an alpha channel wins over it.
TEST(GifWriter, TransparentColourFromTheParameters) {
  TVXBitmap src;
  FewColors(src, vx24RGB, 30, 10, 7);
  const TRGB key = src.Pixels(0, 0);
  std::vector<bool> clear(300);
  for (int i = 0; i < 300; ++i) clear[size_t(i)] = src.Pixels(i % 30, i / 30) == key;
  const test::TSaved s = SaveGif(src, [&](TIOParams& p) {
    p.SetGIF_FlagTranspColor(true);
    p.SetGIF_TranspColor(key);
  });
  ASSERT_TRUE(s.ok) << s.error;
  test::TLoaded l = test::LoadGif(s.bytes);
  ASSERT_TRUE(l.ok) << l.error();
  EXPECT_TRUE(l.params().GIF_FlagTranspColor());
  EXPECT_EQ(l.params().GIF_TranspColor(), key);
  ExpectShows(l.bmp(), src, &clear);
}

// Interlacing, comments, the frame's position, delay and disposal, and the screen as large as
// the frame reaches or as the parameters say.
TEST(GifWriter, FrameFieldsAndCommentsRoundTrip) {
  struct Case {
    bool interlaced;
    int x, y, delay;
    TVXGIFAction action;
    int screenW, screenH;
  };
  const Case cases[] = {{false, 0, 0, 0, ioGIF_None, 0, 0},
                        {true, 5, 7, 30, ioGIF_RestorePrev, 0, 0},
                        {true, 0, 3, 65535, ioGIF_DontRemove, 100, 50},
                        {false, 9, 0, 1, ioGIF_DrawBackground, 20, 80}};
  TVXBitmap src;
  test::FillTestImage(src, vx8p, 21, 13, false, 40);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + (c.interlaced ? " interlaced" : ""));
    const test::TSaved s = SaveGif(src, [&](TIOParams& p) {
      p.SetGIF_Interlaced(c.interlaced);
      p.SetGIF_XPos(c.x);
      p.SetGIF_YPos(c.y);
      p.SetGIF_DelayTime(c.delay);
      p.SetGIF_Action(c.action);
      p.SetGIF_WinWidth(c.screenW);
      p.SetGIF_WinHeight(c.screenH);
      p.GIF_Comments() = {"made here", std::string(255, 'c'), "last"};
    });
    ASSERT_TRUE(s.ok) << s.error;
    test::TLoaded l = test::LoadGif(s.bytes, 0, false, true);
    ASSERT_TRUE(l.ok) << l.error();
    TIOParams& p = l.params();
    EXPECT_EQ(p.GIF_Interlaced(), c.interlaced);
    EXPECT_EQ(p.GIF_XPos(), c.x);
    EXPECT_EQ(p.GIF_YPos(), c.y);
    EXPECT_EQ(p.GIF_DelayTime(), c.delay);
    EXPECT_EQ(p.GIF_Action(), c.action);
    EXPECT_EQ(p.GIF_WinWidth(), std::max(c.screenW, c.x + 21));
    EXPECT_EQ(p.GIF_WinHeight(), std::max(c.screenH, c.y + 13));
    EXPECT_EQ(p.GIF_Comments(), (TVXStringList{"made here", std::string(255, 'c'), "last"}));
    EXPECT_EQ(p.ImageCount(), 1);
    EXPECT_EQ(p.GIF_LoopCount(), -1);  // one frame: no loop block
    ExpectShows(l.bmp(), src);
  }
}

TEST(GifWriter, RefusesWhatTheFormatCannotHold) {
  TVXBitmap big;
  big.Allocate(65536, 1, vx8p);
  test::TSaved s = SaveGif(big);
  EXPECT_FALSE(s.ok);
  EXPECT_NE(s.error.find("too large for a GIF file"), std::string::npos) << s.error;
  TVXBitmap small;
  small.Allocate(10, 10, vx8p);
  s = SaveGif(small, [](TIOParams& p) { p.SetGIF_XPos(65530); });
  EXPECT_FALSE(s.ok);
  EXPECT_NE(s.error.find("too large for a GIF file"), std::string::npos) << s.error;
}

// The encoder hook of the parameters is the one used; none at all fails the save.
namespace {
int gHookCalls = 0;
void CountingEncoder(TVXStream& s, int h, int w, bool il, const uint8_t* d, int bits) {
  ++gHookCalls;
  VXGIFLZWCompress(s, h, w, il, d, bits);
}
}  // namespace

TEST(GifWriter, UsesTheEncoderHook) {
  TVXBitmap src;
  test::FillTestImage(src, vx8p, 9, 4, false, 16);
  gHookCalls = 0;
  test::TSaved s = SaveGif(src, [](TIOParams& p) { p.SetGIF_LZWCompFunc(&CountingEncoder); });
  ASSERT_TRUE(s.ok) << s.error;
  EXPECT_EQ(gHookCalls, 1);
  ASSERT_TRUE(test::LoadGif(s.bytes).ok);
}

// ---- animations ----------------------------------------------------------------------------

namespace {

// Pictures of a square moving over a still background, each shown Delay hundredths.
void MovingSquare(TVXImageList& Images, int Frames, int Delay, bool ManyColours) {
  for (int k = 0; k < Frames; ++k) {
    auto b = std::make_shared<TVXBitmap>();
    if (ManyColours) Photo(*b, 60, 40);
    else FewColors(*b, vx24RGB, 60, 40, 5);
    for (int y = 10; y < 16; ++y)
      for (int x = 5 + 4 * k; x < 11 + 4 * k; ++x) b->SetPixels(x, y, TRGB{0, 0, 255});
    auto p = std::make_shared<TIOParams>();
    p->SetGIF_DelayTime(Delay + k);
    Images.Add(b, p);
  }
}

TBytes SaveList(TVXImageList& Images, const std::function<void(TIOParams&)>& Options = {}) {
  TVantrixIO io;
  if (Options) Options(io.Params());
  TBytes out;
  EXPECT_TRUE(io.SaveImagesToBuffer(out, Images, fftGIF)) << io.SaveError();
  return out;
}

}  // namespace

// Pictures shown one after another come back composed as they were, with their delays and the
// loop count; after the first, each frame in the file is the rectangle of what changed.
TEST(GifWriter, AnimationOfPicturesStoresChangedRectangles) {
  for (int loops : {0, 3, -1}) {
    SCOPED_TRACE("loops " + std::to_string(loops));
    TVXImageList images;
    MovingSquare(images, 4, 20, false);
    const TBytes file = SaveList(images, [&](TIOParams& p) { p.SetGIF_LoopCount(loops); });
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE("frame " + std::to_string(k));
      test::TLoaded l = test::LoadGif(file, k);
      ASSERT_TRUE(l.ok) << l.error();
      EXPECT_EQ(l.params().ImageCount(), 4);
      EXPECT_EQ(l.params().GIF_LoopCount(), loops);
      EXPECT_EQ(l.params().GIF_DelayTime(), 20 + k);
      ExpectShows(l.bmp(), *images[k].Bitmap);
      test::TLoaded raw = test::LoadGif(file, k, true);
      ASSERT_TRUE(raw.ok) << raw.error();
      if (k > 0) {  // the square left 4 pixels behind and moved 4 on: 10 x 6 at most
        EXPECT_LE(raw.bmp().Width(), 10);
        EXPECT_LE(raw.bmp().Height(), 6);
        EXPECT_GE(raw.params().GIF_XPos(), 5);
        EXPECT_EQ(raw.params().GIF_YPos(), 10);
      }
    }
  }
}

namespace {

// Whether each image of a GIF file carries a local colour table, in file order.
std::vector<bool> LocalTables(const TBytes& F) {
  std::vector<bool> local;
  size_t i = 13;
  if (F.size() < 13) return local;
  if (F[10] & 0x80) i += size_t(3) << ((F[10] & 7) + 1);
  auto skipBlocks = [&] {
    while (i < F.size() && F[i] != 0) i += size_t(F[i]) + 1;
    ++i;
  };
  while (i < F.size() && F[i] != 0x3B) {
    if (F[i] == 0x21) {
      i += 2;
      skipBlocks();
    } else if (F[i] == 0x2C && i + 10 <= F.size()) {
      const uint8_t flags = F[i + 9];
      local.push_back((flags & 0x80) != 0);
      i += 10;
      if (flags & 0x80) i += size_t(3) << ((flags & 7) + 1);
      ++i;  // the LZW minimum code size
      skipBlocks();
    } else {
      break;
    }
  }
  return local;
}

}  // namespace

// Colour pictures whose colours together fit one table share the global one, every colour kept;
// pictures of more colours than that each keep their own exact table.
TEST(GifWriter, AnimationFramesShareOneTableWhenTheirColoursFit) {
  for (int perFrame : {80, 100}) {  // 3 x 80 colours fit in 255; 3 x 100 do not
    SCOPED_TRACE(std::to_string(perFrame) + " colours a frame");
    TVXImageList images;
    for (int k = 0; k < 3; ++k) {
      auto b = std::make_shared<TVXBitmap>(16, 16, vx24RGB);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          const int c = (y * 16 + x) % perFrame;
          b->SetPixels(x, y, TRGB{uint8_t(c), uint8_t(80 * k), uint8_t(255 - c)});
        }
      images.Add(b);
    }
    const TBytes file = SaveList(images);
    const std::vector<bool> local = LocalTables(file);
    ASSERT_EQ(local.size(), 3u);
    EXPECT_EQ(local[1] || local[2], perFrame == 100);
    for (int k = 0; k < 3; ++k) {
      test::TLoaded l = test::LoadGif(file, k);
      ASSERT_TRUE(l.ok) << l.error();
      ExpectShows(l.bmp(), *images[k].Bitmap);
    }
  }
}

// A picture identical to the one before is one pixel that changes nothing; a picture with
// transparent pixels where the one before showed colours is drawn after that one is cleared.
TEST(GifWriter, AnimationStillFramesAndPicturesThatClearPixels) {
  TVXImageList images;
  MovingSquare(images, 1, 5, false);
  images.Add(images[0].Bitmap, images[0].Params);  // the same picture again, twice
  images.Add(images[0].Bitmap, images[0].Params);
  auto holed = std::make_shared<TVXBitmap>();
  holed->Assign(images[0].Bitmap.get());
  TVXBitmap* a = holed->AlphaChannel();
  std::vector<bool> clear(60 * 40, false);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      const bool c = x >= 20 && x < 30 && y >= 5 && y < 35;
      static_cast<uint8_t*>(a->ScanLine(y))[x] = c ? 0 : 255;
      clear[size_t(y) * 60 + size_t(x)] = c;
    }
  a->SetFull(false);
  images.Add(holed, nullptr);
  images.Add(images[0].Bitmap, nullptr);  // and opaque again
  const TBytes file = SaveList(images);
  test::TLoaded first = test::LoadGif(file, 0);
  ASSERT_TRUE(first.ok) << first.error();
  test::TLoaded still = test::LoadGif(file, 1, true);
  ASSERT_TRUE(still.ok);
  EXPECT_EQ(still.bmp().Width() * still.bmp().Height(), 1);
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    test::TLoaded l = test::LoadGif(file, k);
    ASSERT_TRUE(l.ok) << l.error();
    ExpectShows(l.bmp(), first.bmp(), k == 3 ? &clear : nullptr);
  }
}

// Frames smaller than the first or placed elsewhere are written where they lie, whole, with
// their own disposal.
TEST(GifWriter, AnimationFramesPlacedWhereTheyLie) {
  TVXImageList images;
  auto back = std::make_shared<TVXBitmap>();
  FewColors(*back, vx8p, 40, 30, 9);
  images.Add(back, nullptr);
  auto patch = std::make_shared<TVXBitmap>();
  test::FillTestImage(*patch, vx8p, 7, 5, false, 12);
  auto p = std::make_shared<TIOParams>();
  p->SetGIF_XPos(30);
  p->SetGIF_YPos(21);
  p->SetGIF_Action(ioGIF_RestorePrev);
  p->SetGIF_DelayTime(12);
  images.Add(patch, p);
  const TBytes file = SaveList(images);
  test::TLoaded raw = test::LoadGif(file, 1, true, true);
  ASSERT_TRUE(raw.ok) << raw.error();
  EXPECT_EQ(raw.params().GIF_XPos(), 30);
  EXPECT_EQ(raw.params().GIF_YPos(), 21);
  EXPECT_EQ(raw.params().GIF_Action(), ioGIF_RestorePrev);
  EXPECT_EQ(raw.params().GIF_DelayTime(), 12);
  ExpectShows(raw.bmp(), *patch);
  test::TLoaded composed = test::LoadGif(file, 1);
  ASSERT_TRUE(composed.ok);
  EXPECT_EQ(composed.bmp().Pixels(32, 22), patch->Pixels(2, 1));
  EXPECT_EQ(composed.bmp().Pixels(2, 2), back->Pixels(2, 2));
}

// A list through the IO component's files: every frame of a saved animation loaded into a list
// and saved again keeps the frames, delays and loop count; a format of one image takes a list of
// one and refuses more.
TEST(GifWriter, ImageListsThroughFiles) {
  test::TTempDir dir;
  TVXImageList images;
  MovingSquare(images, 3, 7, true);
  TVantrixIO io;
  io.Params().SetGIF_LoopCount(2);
  ASSERT_TRUE(io.SaveImagesToFile(dir.File("a.gif"), images)) << io.SaveError();
  TVXImageList loaded;
  ASSERT_TRUE(io.LoadImagesFromFile(dir.File("a.gif"), loaded)) << io.LoadError();
  ASSERT_EQ(loaded.Count(), 3);
  ASSERT_TRUE(io.SaveImagesToFile(dir.File("b.gif"), loaded)) << io.SaveError();
  TVXImageList again;
  ASSERT_TRUE(io.LoadImagesFromFile(dir.File("b.gif"), again)) << io.LoadError();
  ASSERT_EQ(again.Count(), 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(again[k].Params->GIF_DelayTime(), 7 + k);
    EXPECT_EQ(again[k].Params->GIF_LoopCount(), 2);
    ExpectShows(*again[k].Bitmap, *loaded[k].Bitmap);
  }
  EXPECT_FALSE(io.SaveImagesToFile(dir.File("c.bmp"), images));
  EXPECT_NE(io.SaveError().find("holds one image"), std::string::npos) << io.SaveError();
  EXPECT_FALSE(std::filesystem::exists(dir.File("c.bmp")));
  TVXImageList one;
  one.Add(images[0].Bitmap, nullptr);
  EXPECT_TRUE(io.SaveImagesToFile(dir.File("d.bmp"), one)) << io.SaveError();
  TVXImageList none;
  EXPECT_FALSE(io.SaveImagesToFile(dir.File("e.gif"), none));
  EXPECT_EQ(io.SaveError(), "no image to save");
}

// A stream that takes only N bytes fails the save of an animation at every N.
TEST(GifWriter, AnimationSaveFailsWithTheStream) {
  TVXImageList images;
  MovingSquare(images, 3, 7, false);
  const TBytes whole = SaveList(images);
  TVantrixIO io;
  for (int64_t n = 0; n < int64_t(whole.size()); ++n) {
    test::TShortWriteStream s(n);
    ASSERT_FALSE(io.SaveImagesToStream(s, images, fftGIF)) << n;
    ASSERT_EQ(io.SaveError(), "the file could not be written: Stream write error") << n;
  }
}

// ---- other readers -----------------------------------------------------------------------------

// gifsicle reads what we write: frame count, sizes, delays, loop count, transparency.
TEST(GifWriter, GifsicleReadsOurFiles) {
  test::TTempDir dir;
  TVXImageList images;
  MovingSquare(images, 3, 25, true);
  WriteFile(dir.File("anim.gif"), SaveList(images, [](TIOParams& p) { p.SetGIF_LoopCount(0); }));
  const std::string info = Shell("gifsicle --info " + dir.File("anim.gif") + " 2>&1");
  EXPECT_NE(info.find("3 images"), std::string::npos) << info;
  EXPECT_NE(info.find("logical screen 60x40"), std::string::npos) << info;
  EXPECT_NE(info.find("loop forever"), std::string::npos) << info;
  EXPECT_NE(info.find("delay 0.25s"), std::string::npos) << info;
  EXPECT_NE(info.find("delay 0.27s"), std::string::npos) << info;
  EXPECT_EQ(info.find("warning"), std::string::npos) << info;
  EXPECT_EQ(info.find("error"), std::string::npos) << info;

  TVXBitmap src;
  FewColors(src, vx24RGB, 30, 10, 7);
  WriteFile(dir.File("one.gif"), SaveGif(src, [](TIOParams& p) {
                                   p.SetGIF_Interlaced(true);
                                   p.SetGIF_FlagTranspColor(true);
                                   p.SetGIF_TranspColor(TRGB{0, 255, 0});
                                   p.GIF_Comments() = {"hello"};
                                 }).bytes);
  const std::string one = Shell("gifsicle --info --extension-info " + dir.File("one.gif") + " 2>&1");
  EXPECT_NE(one.find("1 image"), std::string::npos) << one;
  EXPECT_NE(one.find("interlaced"), std::string::npos) << one;
  EXPECT_NE(one.find("hello"), std::string::npos) << one;
  EXPECT_EQ(one.find("warning"), std::string::npos) << one;
}

// An animation gifsicle made, loaded into a list and saved again: the same frame count, delays,
// loop count and pictures.
TEST(GifWriter, GifsicleAnimationLoadedAndSavedAgainKeepsItsTiming) {
  test::TTempDir dir;
  std::string frames;
  for (int k = 0; k < 4; ++k) {
    TVXBitmap b;
    FewColors(b, vx24RGB, 50, 30, 6 + k);
    for (int y = 3; y < 9; ++y)
      for (int x = 2 + 6 * k; x < 9 + 6 * k; ++x) b.SetPixels(x, y, TRGB{255, 255, 0});
    const std::string name = dir.File("f" + std::to_string(k) + ".gif");
    WriteFile(name, SaveGif(b).bytes);
    frames += " -d " + std::to_string(10 + 5 * k) + " " + name;
  }
  ASSERT_EQ(Shell("gifsicle --loopcount=5 -O2" + frames + " -o " + dir.File("made.gif") + " 2>&1"), "");
  TVantrixIO io;
  TVXImageList images;
  ASSERT_TRUE(io.LoadImagesFromFile(dir.File("made.gif"), images)) << io.LoadError();
  ASSERT_EQ(images.Count(), 4);
  ASSERT_TRUE(io.SaveImagesToFile(dir.File("again.gif"), images)) << io.SaveError();
  TVXImageList again;
  ASSERT_TRUE(io.LoadImagesFromFile(dir.File("again.gif"), again)) << io.LoadError();
  ASSERT_EQ(again.Count(), 4);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    EXPECT_EQ(again[k].Params->GIF_DelayTime(), 10 + 5 * k);
    EXPECT_EQ(again[k].Params->GIF_LoopCount(), 5);
    ExpectShows(*again[k].Bitmap, *images[k].Bitmap);
  }
  const std::string info = Shell("gifsicle --info " + dir.File("again.gif") + " 2>&1");
  EXPECT_NE(info.find("4 images"), std::string::npos) << info;
  EXPECT_NE(info.find("loop count 5"), std::string::npos) << info;
  EXPECT_NE(info.find("delay 0.25s"), std::string::npos) << info;
}

// Pillow shows the pixels we wrote: a palette image, few colours with transparency, interlaced.
TEST(GifWriter, PillowReadsOurFiles) {
  std::map<std::string, TBytes> files;
  std::map<std::string, TVXBitmap> images;
  std::map<std::string, std::vector<bool>> clears;
  test::FillTestImage(images["palette"], vx8p, 33, 9, false, 256);
  files["palette"] = SaveGif(images["palette"]).bytes;
  FewColors(images["keyed"], vx24RGB, 31, 12, 30);
  const TRGB key = images["keyed"].Pixels(3, 0);
  files["keyed"] = SaveGif(images["keyed"], [&](TIOParams& p) {
                     p.SetGIF_FlagTranspColor(true);
                     p.SetGIF_TranspColor(key);
                     p.SetGIF_Interlaced(true);
                   }).bytes;
  auto& c = clears["keyed"];
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 31; ++x) c.push_back(images["keyed"].Pixels(x, y) == key);
  const auto decoded = test::PillowDecode(files);
  for (auto& [name, b] : images) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(decoded.count(name));
    const test::TPillowImage& got = decoded.at(name);
    ASSERT_EQ(got.Mode.rfind("error:", 0), std::string::npos) << got.Mode;
    ASSERT_EQ(got.Width, b.Width());
    ASSERT_EQ(got.Height, b.Height());
    int bad = 0;
    for (int y = 0; y < b.Height() && bad < 5; ++y)
      for (int x = 0; x < b.Width() && bad < 5; ++x) {
        const bool clear = clears.count(name) && clears[name][size_t(y) * size_t(b.Width()) + size_t(x)];
        const auto g = got.At(x, y);
        const TRGB w = b.Pixels(x, y);
        const bool ok = clear ? g[3] == 0 : (g[0] == w.r && g[1] == w.g && g[2] == w.b && g[3] == 255);
        if (!ok) ++bad, ADD_FAILURE() << "Pillow's pixel " << x << "," << y;
      }
  }
}
