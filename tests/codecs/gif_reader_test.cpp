// The GIF frame reader and LZW decoder: files built in code (tests/codecs/gif_builder.h) read
// frame by frame (GIF_RAWLoad), their parameters, pixel formats, transparency, interlacing,
// the decoder's code handling, and the files it must refuse with their reasons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/gif/gif_lzw.h"
#include "codecs/gif/gif_reader.h"
#include "io/file_formats.h"
#include "settings/global_settings.h"
#include "tests/codecs/gif_builder.h"
#include "tests/codecs/gif_test_util.h"

using namespace vx;
using namespace vx::test;

namespace {

// W x H indexes that change often enough to need dictionary codes of every width.
std::vector<uint8_t> Pattern(int W, int H, int Colors) {
  // Row-major: pixel (x, y) is at y * W + x. The modulo keeps every index below Colors. For
  // example, x 4, y 1 and Colors 4 give 1 ^ 5 ^ 0 = 4, and 4 % 4 = 0.
  std::vector<uint8_t> p(size_t(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) p[size_t(y) * W + x] = uint8_t(((x / 3) ^ (y * 5) ^ (x * y / 7)) % Colors);
  return p;
}

// The screen is exactly the frame's size, with the frame at (0, 0). The global table has Colors
// entries from GifTestTable, and Index is moved into the frame.
TGifFile OneFrame(int W, int H, int Colors, std::vector<uint8_t> Index) {
  TGifFile f;
  f.W = W;
  f.H = H;
  f.Global = GifTestTable(Colors);
  TGifFrame fr;
  fr.W = W;
  fr.H = H;
  fr.Index = std::move(Index);
  f.Frames.push_back(fr);
  return f;
}

// The table is packed r, g, b triples, so entry i starts at byte 3 * i. Nothing checks the bound:
// i must be below t.size() / 3.
TRGB TableColor(const std::vector<uint8_t>& t, int i) { return CreateRGB(t[3 * i], t[3 * i + 1], t[3 * i + 2]); }

// Every pixel of the loaded bitmap is the table colour of its index.
void ExpectPixels(TLoaded& r, const std::vector<uint8_t>& Index, const std::vector<uint8_t>& Table) {
  // Index is read using the bitmap's width. The loaded picture must therefore be the frame alone,
  // at the frame's width, as with a raw load or a frame that covers the whole screen.
  const int w = r.bmp().Width();
  int bad = 0;
  for (int y = 0; y < r.bmp().Height(); ++y)
    for (int x = 0; x < w; ++x) bad += r.bmp().Pixels(x, y) == TableColor(Table, Index[size_t(y) * w + x]) ? 0 : 1;
  EXPECT_EQ(bad, 0);
}

}  // namespace

// The frame is loaded raw at (3, 5) on a 20 x 10 screen. Width() and Height() describe the frame
// (6 x 4), while GIF_WinWidth() and GIF_WinHeight() describe the screen.
TEST(CodecGifReader, FillsTheParametersOfTheChosenFrame) {
  TGifFile f = OneFrame(6, 4, 4, Pattern(6, 4, 4));
  f.W = 20;
  f.H = 10;
  f.Ratio = 49;
  f.Background = 2;
  f.Frames[0].X = 3;
  f.Frames[0].Y = 5;
  f.Frames[0].Delay = 250;
  f.Frames[0].Disposal = 3;
  f.Frames[0].Transparent = 1;
  TLoaded r = LoadGif(f.Bytes(), 0, true);
  ASSERT_TRUE(r.ok) << r.error();
  TIOParams& p = r.params();
  EXPECT_EQ(p.GIF_Version(), "GIF89a");
  EXPECT_EQ(p.GIF_WinWidth(), 20);
  EXPECT_EQ(p.GIF_WinHeight(), 10);
  EXPECT_EQ(p.GIF_Ratio(), 49);
  EXPECT_EQ(p.GIF_Background(), TableColor(f.Global, 2));
  EXPECT_EQ(p.GIF_XPos(), 3);
  EXPECT_EQ(p.GIF_YPos(), 5);
  EXPECT_EQ(p.Width(), 6);
  EXPECT_EQ(p.Height(), 4);
  EXPECT_EQ(p.GIF_DelayTime(), 250);
  // Disposal value 3 in the file is reported as ioGIF_RestorePrev.
  EXPECT_EQ(p.GIF_Action(), ioGIF_RestorePrev);
  EXPECT_TRUE(p.GIF_FlagTranspColor());
  EXPECT_EQ(p.GIF_TranspColor(), TableColor(f.Global, 1));
  EXPECT_FALSE(p.GIF_Interlaced());
  // A four-entry table is reported as 2 bits per sample, one sample per pixel.
  EXPECT_EQ(p.BitsPerSample(), 2);
  EXPECT_EQ(p.SamplesPerPixel(), 1);
  ASSERT_EQ(p.ColorMapCount(), 4);
  EXPECT_EQ(p.ColorMap()[3], TableColor(f.Global, 3));
  EXPECT_EQ(p.ImageCount(), 1);
}

// The frame count must be 3 for every chosen frame, raw or composed. The reader therefore counts
// the frames after the one it returns.
TEST(CodecGifReader, CountsEveryFrameWhicheverIsChosen) {
  TGifFile f = OneFrame(2, 2, 4, {0, 1, 2, 3});
  f.Frames.push_back(f.Frames[0]);
  f.Frames.push_back(f.Frames[0]);
  f.Frames[1].Index = {3, 3, 3, 3};
  f.Frames[2].Index = {2, 2, 2, 2};
  for (int k = 0; k < 3; ++k) {
    for (bool raw : {true, false}) {
      TLoaded r = LoadGif(f.Bytes(), k, raw);
      ASSERT_TRUE(r.ok) << k << r.error();
      EXPECT_EQ(r.params().ImageCount(), 3);
      EXPECT_EQ(r.params().GIF_ImageIndex(), k);
      if (k > 0) {
        // Frames 1 and 2 each cover the whole 2 x 2 screen with one index: 3 for frame 1 and 2 for
        // frame 2. Raw and composed loads then agree at (1, 1).
        EXPECT_EQ(r.bmp().Pixels(1, 1), TableColor(f.Global, k == 1 ? 3 : 2));
      }
    }
  }
}

// Indexes past the end (2, 7) and below zero (-1) fail with the same message, which names the
// index and the count of 2.
TEST(CodecGifReader, AFrameThatDoesNotExistFailsWithAReason) {
  TGifFile f = OneFrame(2, 2, 4, {0, 1, 2, 3});
  f.Frames.push_back(f.Frames[0]);
  for (bool raw : {true, false}) {
    for (int k : {2, 7, -1}) {
      TLoaded r = LoadGif(f.Bytes(), k, raw);
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error(), "the GIF file has no frame " + std::to_string(k) + " (it holds 2 frames)");
    }
  }
}

// Only a table that is exactly black then white gives vx1g, native or not. White then black, or
// two other colours, gives vx24RGB. Sixteen colours loaded natively give the palette format vx8p.
TEST(CodecGifReader, PixelFormatFollowsTheTable) {
  struct Case {
    const char* name;
    std::vector<uint8_t> table;
    bool native;
    TVXPixelFormat format;
  } cases[] = {
      {"black then white", {0, 0, 0, 255, 255, 255}, false, vx1g},
      {"black then white, native", {0, 0, 0, 255, 255, 255}, true, vx1g},
      {"white then black", {255, 255, 255, 0, 0, 0}, false, vx24RGB},
      {"two colours", {0, 0, 0, 255, 0, 0}, false, vx24RGB},
      {"sixteen colours, native", GifTestTable(16), true, vx8p},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Pattern with 2 colours uses only indexes 0 and 1, even when the table has sixteen entries.
    const std::vector<uint8_t> index = Pattern(13, 5, 2);
    TGifFile f = OneFrame(13, 5, 2, index);
    f.Global = c.table;
    TLoaded r = LoadGif(f.Bytes(), 0, false, c.native);
    ASSERT_TRUE(r.ok) << r.error();
    EXPECT_EQ(r.bmp().PixelFormat(), c.format);
    ExpectPixels(r, index, c.table);
  }
}

// Real LZW streams: dictionary codes, widths up to 12 bits, a full table cleared or kept, data
// without a leading clear code, several minimum code sizes.
TEST(CodecGifReader, DecodesLZWStreamsOfEveryShape) {
  struct Case {
    const char* name;
    int colors;
    int minCodeSize;
    TGifLzwOptions lzw;
  } cases[] = {
      {"clear when full", 256, 8, {}},
      {"full table kept", 256, 8, {true, false, true}},
      {"no leading clear", 16, 4, {false, true, true}},
      {"no end code", 4, 2, {true, true, false}},
      {"two colours at size 2", 2, 2, {}},
      {"wider code size than the table", 4, 7, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case encodes 301 x 97 = 29,197 pixels, far more than the frames in the other tests.
    const std::vector<uint8_t> index = Pattern(301, 97, c.colors);
    TGifFile f = OneFrame(301, 97, c.colors, index);
    // The two-colour case still gets a four-entry table. Its indexes, all below 2, use only the
    // first two entries.
    f.Global = GifTestTable(c.colors < 4 ? 4 : c.colors);
    f.Frames[0].MinCodeSize = c.minCodeSize;
    f.Frames[0].Lzw = c.lzw;
    // A raw load, so the bitmap is the frame itself, as ExpectPixels needs.
    TLoaded r = LoadGif(f.Bytes(), 0, true);
    ASSERT_TRUE(r.ok) << r.error();
    ExpectPixels(r, index, f.Global);
  }
}

TEST(CodecGifReader, InterlacedRowsComeInPassOrder) {
  // Rows stored in the file come in pass order: every eighth row from 0, every eighth from 4,
  // every fourth from 2, then the odd rows. For height 5 that gives 0, 4, 2, 1, 3.
  const int order5[] = {0, 4, 2, 1, 3};
  for (int n = 0; n < 5; ++n) EXPECT_EQ(VXGIFInterlacedRow(n, 5), order5[n]);
  // Heights 1, 2 and 3 leave later passes empty, and 9 and 17 end one row past a multiple of 8.
  // Each row holds y % 16, so a row placed wrongly shows up as another colour.
  for (int h : {1, 2, 3, 5, 8, 9, 17}) {
    SCOPED_TRACE(h);
    std::vector<uint8_t> index(size_t(3) * h);
    for (int y = 0; y < h; ++y) index[size_t(y) * 3] = index[size_t(y) * 3 + 1] = index[size_t(y) * 3 + 2] = uint8_t(y % 16);
    TGifFile f = OneFrame(3, h, 16, index);
    f.Frames[0].Interlaced = true;
    TLoaded r = LoadGif(f.Bytes(), 0, true);
    ASSERT_TRUE(r.ok) << r.error();
    EXPECT_TRUE(r.params().GIF_Interlaced());
    ExpectPixels(r, index, f.Global);
  }
}

// Interlaced data that ends after the first pass fills rows 0 and 4 of a frame of height 5;
// the rows it never reaches keep the caller's bytes.
TEST(CodecGifReader, InterlacedDataCutShortLeavesTheRowsItDoesNotReach) {
  // In stored order, rows 0 and 4 of a 3-wide frame of height 5 come first, so these six indexes
  // cover exactly those two rows.
  const std::vector<uint8_t> rows04 = {1, 2, 3, 7, 8, 9};
  // The first byte is the minimum code size. The encoded data follows it, cut into sub-blocks.
  std::vector<uint8_t> data = {4};
  const std::vector<uint8_t> blocks = GifSubBlocks(GifLzwEncode(rows04, 4));
  data.insert(data.end(), blocks.begin(), blocks.end());
  TVXMemoryStream stream(data.data(), data.size());
  // 0xEE fills the buffer beforehand, so every byte the decoder does not write stays 0xEE.
  std::vector<uint8_t> frame(15, 0xEE);
  VXGIFLZWDecompress(stream, 5, 3, true, frame.data());
  // The decoder must consume every sub-block up to the end, so a reader calling it continues at
  // the next block of the file.
  EXPECT_EQ(stream.Position(), int64_t(data.size()));
  const std::vector<uint8_t> want = {1, 2, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 7, 8, 9};
  EXPECT_EQ(frame, want);
}

// An alpha channel appears only when some pixel actually uses the transparent index.
TEST(CodecGifReader, TransparencyBecomesAlphaOnlyWhereUsed) {
  TGifFile f = OneFrame(3, 1, 4, {0, 2, 1});
  f.Frames[0].Transparent = 2;
  TLoaded used = LoadGif(f.Bytes(), 0, true);
  ASSERT_TRUE(used.ok) << used.error();
  EXPECT_EQ(used.alpha(0, 0), 255);
  EXPECT_EQ(used.alpha(1, 0), 0);
  EXPECT_EQ(used.alpha(2, 0), 255);
  f.Frames[0].Transparent = 3;  // no pixel has it
  TLoaded unused = LoadGif(f.Bytes(), 0, true);
  ASSERT_TRUE(unused.ok);
  EXPECT_TRUE(unused.params().GIF_FlagTranspColor());
  EXPECT_EQ(unused.alpha(0, 0), -1);
  // Control = false leaves out the graphic control extension entirely.
  f.Frames[0].Control = false;  // no graphic control extension: no delay, no transparency
  TLoaded plain = LoadGif(f.Bytes(), 0, true);
  ASSERT_TRUE(plain.ok);
  EXPECT_EQ(plain.params().GIF_DelayTime(), 0);
  EXPECT_FALSE(plain.params().GIF_FlagTranspColor());
  EXPECT_EQ(plain.alpha(1, 0), -1);
}

TEST(CodecGifReader, IndexesOutsideTheTableAreBlack) {
  // A 4-entry table, pixels 5 and 200, background 9, transparent index 77.
  TGifFile f = OneFrame(3, 1, 4, {1, 5, 200});
  // A minimum code size of 8 lets the encoder write indexes up to 255, even though the table has
  // four entries.
  f.Frames[0].MinCodeSize = 8;
  f.Background = 9;
  f.Frames[0].Transparent = 77;
  // Native and converted loads must both give black for indexes outside the table.
  for (bool native : {false, true}) {
    TLoaded r = LoadGif(f.Bytes(), 0, true, native);
    ASSERT_TRUE(r.ok) << r.error();
    EXPECT_EQ(r.bmp().Pixels(0, 0), TableColor(f.Global, 1));
    EXPECT_EQ(r.bmp().Pixels(1, 0), (TRGB{0, 0, 0}));
    EXPECT_EQ(r.bmp().Pixels(2, 0), (TRGB{0, 0, 0}));
    EXPECT_EQ(r.params().GIF_Background(), (TRGB{0, 0, 0}));
    EXPECT_EQ(r.params().GIF_TranspColor(), (TRGB{0, 0, 0}));
  }
  // In a black-and-white frame an index past the table is black, not the colour of its low bit.
  f.Global = {0, 0, 0, 255, 255, 255};
  // Index 3 has its low bit set, so taking the low bit would make it white.
  f.Frames[0].Index = {1, 3, 0};
  TLoaded mono = LoadGif(f.Bytes(), 0, true);
  ASSERT_TRUE(mono.ok);
  EXPECT_EQ(mono.bmp().PixelFormat(), vx1g);
  EXPECT_EQ(mono.bmp().Pixels(0, 0), (TRGB{255, 255, 255}));
  EXPECT_EQ(mono.bmp().Pixels(1, 0), (TRGB{0, 0, 0}));
}

// With neither a global nor a local table, index i shows as the grey (i, i, i). Code size 8 lets
// 255 be written.
TEST(CodecGifReader, AFrameWithoutAnyTableShowsGreyLevels) {
  TGifFile f = OneFrame(3, 1, 4, {0, 100, 255});
  f.Global.clear();
  f.Frames[0].MinCodeSize = 8;
  TLoaded r = LoadGif(f.Bytes(), 0, true);
  ASSERT_TRUE(r.ok) << r.error();
  EXPECT_EQ(r.bmp().Pixels(1, 0), CreateRGB(100, 100, 100));
  EXPECT_EQ(r.bmp().Pixels(2, 0), CreateRGB(255, 255, 255));
}

TEST(CodecGifReader, KeepsEveryCommentOnce) {
  TGifFile f = OneFrame(2, 1, 4, {0, 1});
  // The middle comment has seven bytes with a NUL inside, and only the bytes before the NUL are
  // kept.
  f.Comments = {"first", std::string("sec\0ond", 7), "third"};
  f.Frames.push_back(f.Frames[0]);
  for (bool raw : {true, false}) {
    // Loading frame 1, raw or composed, must list each comment once, not once per frame walked.
    TLoaded r = LoadGif(f.Bytes(), 1, raw);
    ASSERT_TRUE(r.ok) << r.error();
    EXPECT_EQ(r.params().GIF_Comments(), (TVXStringList{"first", "sec", "third"}));
  }
}

TEST(CodecGifReader, AGraphicControlBlockOfAnotherSizeKeepsTheWalkInStep) {
  TGifFile f = OneFrame(2, 1, 4, {0, 1});
  // The builder writes a graphic control extension for the frame by default, which the search
  // below relies on.
  std::vector<uint8_t> bytes = f.Bytes();
  // Replace the 4-byte block with a 6-byte one followed by an extra sub-block.
  const std::vector<uint8_t> odd = {0x21, 0xF9, 6, 0x0D, 0x2A, 0x00, 1, 0xEE, 0xEE, 3, 0x2C, 0x3B, 0x21, 0};
  size_t p = 0;
  while (!(bytes[p] == 0x21 && bytes[p + 1] == 0xF9)) ++p;
  bytes.erase(bytes.begin() + long(p), bytes.begin() + long(p) + 8);
  bytes.insert(bytes.begin() + long(p), odd.begin(), odd.end());
  // The reader must step over the longer block and its extra sub-block by their length bytes. It
  // still finds the one frame and takes the delay, disposal and transparency from the block.
  TLoaded r = LoadGif(bytes, 0, true);
  ASSERT_TRUE(r.ok) << r.error();
  EXPECT_EQ(r.params().GIF_DelayTime(), 42);
  EXPECT_EQ(r.params().GIF_Action(), ioGIF_RestorePrev);
  EXPECT_TRUE(r.params().GIF_FlagTranspColor());
  EXPECT_EQ(r.params().ImageCount(), 1);
  EXPECT_EQ(r.bmp().Pixels(1, 0), TableColor(f.Global, 1));
}

// Each broken file must fail with the same reason, whether loaded raw or composed.
TEST(CodecGifReader, BrokenFilesFailWithTheirReason) {
  const TGifFile good = OneFrame(4, 4, 4, Pattern(4, 4, 4));
  auto with = [&](auto change) {
    TGifFile f = good;
    change(f);
    return f.Bytes();
  };
  // The good file starts with a 6-byte signature and a 7-byte screen descriptor, then a 4-entry
  // table of 12 bytes. Cutting at 9 bytes falls inside the descriptor, 20 inside the table, and 25
  // right after it.
  const std::vector<uint8_t> bytes = good.Bytes();
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::string reason;
  } cases[] = {
      {"no signature", {'G', 'I', 'E', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0}, "not a GIF file (no GIF signature)"},
      {"cut in the screen descriptor", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 9),
       "the GIF file ends inside its screen descriptor"},
      {"cut in the global table", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20),
       "the GIF file ends inside its global colour table"},
      {"nothing after the header", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 25),
       "the GIF file holds nothing after its header"},
      {"only a trailer", with([](TGifFile& f) { f.Frames.clear(); }), "the GIF file has no frame 0 (it holds 0 frames)"},
      {"minimum code size 1", with([](TGifFile& f) { f.Frames[0].RawData = {1, 2, 0x44, 0x01, 0}; }),
       "the GIF image data could not be decoded"},
      {"minimum code size 12", with([](TGifFile& f) { f.Frames[0].RawData = {12, 2, 0x44, 0x01, 0}; }),
       "the GIF image data could not be decoded"},
      // clear (4), literal 0, then code 7 at 3 bits while the next free code is 6
      {"code past the table", with([](TGifFile& f) { f.Frames[0].RawData = {2, 2, 0xC4, 0x01, 0}; }),
       "the GIF image data could not be decoded"},
      {"clear then end with data left", with([](TGifFile& f) { f.Frames[0].RawData = {2, 3, 0x2C, 0xFF, 0xFF, 0}; }),
       "the GIF image data could not be decoded"},
      {"frame larger than its data", with([](TGifFile& f) {
         // Only 3 bytes of LZW data remain for 16,000,000 pixels. The reason given states both the
         // bytes held and the bytes needed.
         f.Frames[0].W = f.Frames[0].H = 4000;
         f.Frames[0].RawData = {2, 3, 0x04, 0x00, 0x00, 0};
       }),
       "the file holds 3 bytes of image data; a 4000 x 4000 image needs at least 5859"},
      {"wide frame in a short file", with([](TGifFile& f) {
         f.Frames[0].W = 65535;
         f.Frames[0].RawData = {2, 3, 0x04, 0x00, 0x00, 0};
       }),
       "the GIF frame of 65535 x 4 pixels is larger than the file's data can hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool raw : {true, false}) {
      TLoaded r = LoadGif(c.file, 0, raw);
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error(), c.reason);
    }
  }
}

// The pixel limit is 1000, and 40 x 30 = 1200 exceeds it. The load must fail, and its reason must
// name the size.
TEST(CodecGifReader, TheSizeCheckComesBeforeAnyAllocation) {
  TScopedPixelLimit limit(1000);
  TGifFile f = OneFrame(40, 30, 4, Pattern(40, 30, 4));
  TLoaded r = LoadGif(f.Bytes(), 0, true);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error().find("40 x 30"), std::string::npos) << r.error();
}

// Every prefix of the file, from empty up to one byte short, is loaded as frame 1, raw and
// composed. Frame 1 is interlaced and has a transparent index, so cuts also land inside its data.
TEST(CodecGifReader, TruncationAtEveryByteEndsCleanly) {
  TGifFile f = OneFrame(9, 7, 16, Pattern(9, 7, 16));
  f.Frames.push_back(f.Frames[0]);
  f.Frames[1].Interlaced = true;
  f.Frames[1].Transparent = 3;
  const std::vector<uint8_t> bytes = f.Bytes();
  for (size_t n = 0; n < bytes.size(); ++n) {
    const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
    for (bool raw : {true, false}) {
      TLoaded r = LoadGif(cut, 1, raw);
      // A cut file may still load if frame 1 is complete. Otherwise it must fail with a reason.
      if (!r.ok) EXPECT_FALSE(r.error().empty()) << n;
      else EXPECT_EQ(r.bmp().Width(), r.params().Width()) << n;
    }
  }
}

// ---- the decoder hook ------------------------------------------------------------------------

namespace {
int gHookCalls = 0;
// Counts each call, then passes it on unchanged to the built-in decoder.
void CountingDecoder(TVXStream& Stream, int Height, int Width, bool Interlaced, uint8_t* FData) {
  ++gHookCalls;
  VXGIFLZWDecompress(Stream, Height, Width, Interlaced, FData);
}
}  // namespace

// Checks that the GIF format is registered with a reader and that the global default hook is
// VXGIFLZWDecompress. A load through a replaced hook then calls it once for the file's single
// frame.
TEST(CodecGifReader, TheBuiltInDecoderIsInstalledAndCanBeReplaced) {
  ASSERT_NE(VXFileFormatByType(fftGIF), nullptr);
  EXPECT_EQ(VXGlobalSettings().DefGIF_LZWDECOMPFUNC(), &VXGIFLZWDecompress);
  EXPECT_TRUE(VXHasReader(VXFileFormatByType(fftGIF)));
  TGifFile f = OneFrame(2, 2, 4, {0, 1, 2, 3});
  TVantrixIO io;
  io.Params().SetGIF_LZWDecompFunc(&CountingDecoder);
  gHookCalls = 0;
  ASSERT_TRUE(io.LoadFromBuffer(f.Bytes().data(), int64_t(f.Bytes().size()), fftGIF)) << io.LoadError();
  EXPECT_EQ(gHookCalls, 1);
}
