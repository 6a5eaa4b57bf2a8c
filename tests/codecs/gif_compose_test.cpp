// The composed GIF load: frame k drawn over what frames 0..k-1 left, with every disposal method,
// the canvas at least the logical screen, frames overhanging it clipped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/codecs/gif_builder.h"
#include "tests/codecs/gif_test_util.h"

using namespace vx;
using namespace vx::test;

namespace {

// A 6 x 4 screen with background index 5: frame 0 fills it with index 1; frames 1.. are 2 x 2
// squares of index 1 + i at (2i - 2, 1) (frame 1 at (0, 1), frame 2 at (2, 1), ...).
TGifFile Animation(std::vector<int> Disposals) {
  TGifFile f;
  f.W = 6;
  f.H = 4;
  f.Global = GifTestTable(8);
  f.Background = 5;
  TGifFrame base;
  base.W = 6;
  base.H = 4;
  base.Index.assign(24, 1);
  base.Disposal = Disposals[0];
  f.Frames.push_back(base);
  for (size_t i = 1; i < Disposals.size(); ++i) {
    TGifFrame sq;
    sq.X = int(2 * i - 2);
    sq.Y = 1;
    sq.W = sq.H = 2;
    sq.Index.assign(4, uint8_t(1 + i));
    sq.Disposal = Disposals[i];
    f.Frames.push_back(sq);
  }
  return f;
}

TRGB Color(int i) { return CreateRGB(uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)); }

}  // namespace

TEST(CodecGifCompose, EachDisposalMethodLeavesItsCanvas) {
  struct Case {
    const char* name;
    int disposal1;  // of frame 1, at (0, 1)
    TRGB under;     // what (0, 1) shows once frame 2 is drawn
    int alpha;      // -1: all opaque, so no alpha channel
  } cases[] = {
      {"unspecified", 0, Color(2), -1},
      {"do not remove", 1, Color(2), -1},
      {"draw background", 2, Color(5), 0},
      {"restore previous", 3, Color(1), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLoaded r = LoadGif(Animation({1, c.disposal1, 1}).Bytes(), 2);
    ASSERT_TRUE(r.ok) << r.error();
    EXPECT_EQ(r.bmp().Width(), 6);
    EXPECT_EQ(r.bmp().Height(), 4);
    EXPECT_EQ(r.bmp().Pixels(0, 1), c.under);
    EXPECT_EQ(r.alpha(0, 1), c.alpha);
    EXPECT_EQ(r.bmp().Pixels(3, 2), Color(3));  // frame 2
    EXPECT_EQ(r.bmp().Pixels(5, 3), Color(1));  // frame 0
    EXPECT_EQ(r.params().GIF_Action(), ioGIF_DrawBackground);
    EXPECT_EQ(r.params().GIF_XPos(), 0);
    EXPECT_EQ(r.params().Width(), 6);
  }
}

// Two "restore previous" frames in a row: each is disposed of before the copy for the next is
// saved, so frame 1 never comes back.
TEST(CodecGifCompose, ARestoredFrameDoesNotReappear) {
  const TGifFile f = Animation({1, 3, 3, 1});
  for (int k = 2; k <= 3; ++k) {
    TLoaded r = LoadGif(f.Bytes(), k);
    ASSERT_TRUE(r.ok) << r.error();
    EXPECT_EQ(r.bmp().Pixels(0, 1), Color(1)) << k;
    EXPECT_EQ(r.bmp().Pixels(2, 1), k == 2 ? Color(3) : Color(1)) << k;
  }
}

TEST(CodecGifCompose, TransparentPixelsShowTheFramesBelow) {
  TGifFile f = Animation({1, 1});
  f.Frames[1].Index = {2, 7, 7, 2};
  f.Frames[1].Transparent = 7;
  TLoaded r = LoadGif(f.Bytes(), 1);
  ASSERT_TRUE(r.ok) << r.error();
  EXPECT_EQ(r.bmp().Pixels(0, 1), Color(2));
  EXPECT_EQ(r.bmp().Pixels(1, 1), Color(1));
  EXPECT_EQ(r.alpha(1, 1), -1);  // everything opaque: no alpha channel
}

TEST(CodecGifCompose, TheCanvasCoversTheScreenAndClipsOverhangingFrames) {
  TGifFile f = Animation({1, 1, 1});
  f.Frames[0].W = 3;  // the first frame leaves the right half of the screen empty
  f.Frames[0].Index.assign(12, 1);
  f.Frames[1].X = 5;  // half outside
  f.Frames[2].X = 60000;
  f.Frames[2].Y = 60000;
  TLoaded r = LoadGif(f.Bytes(), 2);
  ASSERT_TRUE(r.ok) << r.error();
  EXPECT_EQ(r.bmp().Width(), 6);
  EXPECT_EQ(r.bmp().Height(), 4);
  EXPECT_EQ(r.alpha(4, 0), 0);
  EXPECT_EQ(r.bmp().Pixels(4, 0), Color(5));
  EXPECT_EQ(r.bmp().Pixels(5, 2), Color(2));
  EXPECT_EQ(r.alpha(5, 2), 255);
  // A frame larger than the screen enlarges the canvas, the new area transparent background.
  f.Frames[2].X = f.Frames[2].Y = 0;
  f.Frames[2].W = 8;
  f.Frames[2].H = 2;
  f.Frames[2].Index.assign(16, 3);
  TLoaded big = LoadGif(f.Bytes(), 2);
  ASSERT_TRUE(big.ok) << big.error();
  EXPECT_EQ(big.bmp().Width(), 8);
  EXPECT_EQ(big.bmp().Height(), 4);
  EXPECT_EQ(big.bmp().Pixels(7, 1), Color(3));
}

TEST(CodecGifCompose, ASingleFrameFileGivesTheFrameItself) {
  TGifFile f = Animation({0});
  f.Frames[0].X = 1;
  f.Frames[0].W = 2;
  f.Frames[0].H = 2;
  f.Frames[0].Index = {0, 1, 2, 3};
  TLoaded r = LoadGif(f.Bytes(), 0, false, true);
  ASSERT_TRUE(r.ok) << r.error();
  EXPECT_EQ(r.bmp().PixelFormat(), vx8p);
  EXPECT_EQ(r.bmp().Width(), 2);
  EXPECT_EQ(r.bmp().Pixels(1, 1), Color(3));
}

TEST(CodecGifCompose, ReportsProgressUpToTheLastFrame) {
  const TGifFile f = Animation({1, 1, 1, 1});
  TVantrixIO io;
  std::vector<int> seen;
  io.OnProgress = [&](TVXObject*, int p) { seen.push_back(p); };
  io.Params().SetGIF_ImageIndex(3);
  const std::vector<uint8_t> bytes = f.Bytes();
  ASSERT_TRUE(io.LoadFromBuffer(bytes.data(), int64_t(bytes.size()), fftGIF)) << io.LoadError();
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_NE(std::find(seen.begin(), seen.end(), 50), seen.end());
}

// The composed picture keeps the colours of every frame: a black-and-white last frame makes it
// 1-bit only when nothing else is left on the canvas; a palette frame leaves it 24-bit.
TEST(CodecGifComposePixelFormat, TheCanvasKeepsItsColours) {
  const std::vector<uint8_t> bw = {0, 0, 0, 255, 255, 255};
  struct Case {
    const char* name;
    bool colourFirst;
    bool native;
    TVXPixelFormat format;
  } cases[] = {
      {"black-and-white frame over colour", true, false, vx24RGB},
      {"black-and-white frames only", false, false, vx1g},
      {"palette frames, native", true, true, vx24RGB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGifFile f;
    f.W = 4;
    f.H = 1;
    f.Global = c.colourFirst ? GifTestTable(4) : bw;
    f.Frames.resize(2);
    f.Frames[0].W = 4;
    f.Frames[0].Index = {0, 1, 1, 0};
    f.Frames[1].W = 2;
    f.Frames[1].Index = {1, 0};
    if (!c.native) f.Frames[1].Local = bw;
    TLoaded r = LoadGif(f.Bytes(), 1, false, c.native);
    ASSERT_TRUE(r.ok) << r.error();
    EXPECT_EQ(r.bmp().PixelFormat(), c.format);
    const TRGB white{255, 255, 255};
    EXPECT_EQ(r.bmp().Pixels(0, 0), c.native ? Color(1) : white);
    EXPECT_EQ(r.bmp().Pixels(2, 0), c.colourFirst ? Color(1) : white);
  }
}

// The background fill of a disposed frame that hangs over the canvas's edge covers only the
// canvas.
TEST(CodecGifComposeClip, DisposingAnOverhangingFrameFillsOnlyTheCanvas) {
  TGifFile f = Animation({1, 2, 1});
  f.Frames[1].X = 5;
  f.Frames[1].Y = 3;
  f.Frames[2].X = 0;
  f.Frames[2].Y = 0;
  TLoaded r = LoadGif(f.Bytes(), 2);
  ASSERT_TRUE(r.ok) << r.error();
  EXPECT_EQ(r.bmp().Width(), 6);
  EXPECT_EQ(r.bmp().Pixels(5, 3), Color(5));
  EXPECT_EQ(r.alpha(5, 3), 0);
  EXPECT_EQ(r.alpha(4, 3), 255);
  EXPECT_EQ(r.bmp().Pixels(0, 0), Color(3));
}

// Frames of a named file composed one after another go on from the previous frame's canvas; the
// pictures are those of a composition from frame 0, also after the file changed (the second
// file's last frame comes after the first file's state of its sixth frame).
TEST(CodecGifComposeSequence, FramesInTurnEqualFreshCompositions) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("vx_gif_seq_" + std::to_string(::getpid()) + ".gif");
  auto same = [](TVXBitmap& a, TVXBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
      for (int x = 0; x < a.Width(); ++x)
        if (!(a.Pixels(x, y) == b.Pixels(x, y)) || a.Alpha(x, y) != b.Alpha(x, y)) return false;
    return true;
  };
  auto write = [&](const std::vector<uint8_t>& bytes) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  };
  const TGifFile first = Animation({1, 3, 2, 3, 1, 2});
  TGifFile second = Animation({2, 1, 3, 1, 3, 1, 1});
  second.Frames[3].Index = {6, 6, 6, 6};
  const TGifFile* files[] = {&first, &second};
  for (const TGifFile* f : files) {
    write(f->Bytes());
    TVantrixIO io;
    const int n = int(f->Frames.size());
    // The last frame first: after the first file the kept state stops before it.
    std::vector<int> order = {n - 1};
    for (int k = 0; k < n; ++k) order.push_back(k);
    for (int k : order) {
      SCOPED_TRACE(k);
      io.Params().SetGIF_ImageIndex(k);
      ASSERT_TRUE(io.LoadFromFile(file.string(), fftGIF)) << io.LoadError();
      TLoaded fresh = LoadGif(f->Bytes(), k);
      ASSERT_TRUE(fresh.ok);
      EXPECT_TRUE(same(*io.VXBitmap(), fresh.bmp()));
      EXPECT_EQ(io.Params().GIF_DelayTime(), fresh.params().GIF_DelayTime());
    }
  }
  std::filesystem::remove(file);
}

// The first frame of an animation shows on the empty screen: its transparent pixels are the
// background colour, transparent, whether it covers the canvas or not (frame 1 reaches the
// screen's last column).
TEST(CodecGifComposeFirstFrame, TransparentPixelsShowTheBackground) {
  for (int width : {6, 5}) {
    SCOPED_TRACE(width);
    TGifFile f = Animation({1, 1});
    f.Frames[1].X = 4;
    f.Frames[0].W = width;
    f.Frames[0].Index.assign(size_t(width) * 4, 1);
    f.Frames[0].Index[1] = 7;
    f.Frames[0].Transparent = 7;
    TLoaded r = LoadGif(f.Bytes(), 0);
    ASSERT_TRUE(r.ok) << r.error();
    EXPECT_EQ(r.bmp().Width(), 6);
    EXPECT_EQ(r.bmp().Pixels(1, 0), Color(5));
    EXPECT_EQ(r.alpha(1, 0), 0);
    EXPECT_EQ(r.bmp().Pixels(0, 0), Color(1));
    EXPECT_EQ(r.alpha(0, 0), 255);
    EXPECT_EQ(r.params().GIF_Action(), ioGIF_DrawBackground);
  }
}

// The canvas is as large as the file's frames reach, not the logical screen: every frame of the
// file composes to that size, also those before the frame that reaches furthest; a frame larger
// than the screen enlarges it.
TEST(CodecGifComposeCanvas, IsAsLargeAsTheFramesReach) {
  struct Case {
    const char* name;
    int screenW, screenH;
    int x1, y1, w1, h1;  // frame 1 (frame 0 is 2 x 2 at the corner)
    int width, height;
  } cases[] = {
      {"frames in a corner of a large screen", 60000, 50000, 1, 1, 2, 2, 3, 3},
      {"a frame hanging over the screen's edge", 4, 3, 3, 2, 2, 2, 4, 3},
      {"a frame larger than the screen", 4, 3, 1, 0, 7, 1, 7, 2},
      {"a frame off the screen", 4, 3, 9, 9, 1, 1, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TGifFile f;
    f.W = c.screenW;
    f.H = c.screenH;
    f.Global = GifTestTable(4);
    f.Frames.resize(2);
    f.Frames[0].W = f.Frames[0].H = 2;
    f.Frames[0].Index.assign(4, 1);
    f.Frames[1].X = c.x1;
    f.Frames[1].Y = c.y1;
    f.Frames[1].W = c.w1;
    f.Frames[1].H = c.h1;
    f.Frames[1].Index.assign(size_t(c.w1) * size_t(c.h1), 2);
    for (int k = 0; k < 2; ++k) {
      TLoaded r = LoadGif(f.Bytes(), k);
      ASSERT_TRUE(r.ok) << r.error();
      EXPECT_EQ(r.bmp().Width(), c.width) << k;
      EXPECT_EQ(r.bmp().Height(), c.height) << k;
      EXPECT_EQ(r.params().Width(), c.width) << k;
      EXPECT_EQ(r.bmp().Pixels(0, 0), Color(1)) << k;
    }
  }
}
