// The animated PNG writer: our reader and Pillow show the frames we wrote with their delays and
// loop count, later frames are stored as their changed rectangles, a GIF animation saved as APNG
// keeps its timing, and a stream that fails fails the save.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/image_list.h"
#include "io/vantrix_io.h"
#include "tests/codecs/codec_test_util.h"
#include "tests/codecs/apng_pillow.h"
#include "tests/codecs/writer_test_util.h"

using namespace vx;

namespace {

constexpr int kW = 24, kH = 16;

enum TAlpha { kOpaque, kStillAlpha, kMovingAlpha };

// Pictures of an opaque square moving over a noisy background. With alpha the bottom rows are
// semi-transparent, the same in every picture (kStillAlpha: a pixel in the far corner changes
// too, so the changed rectangle holds many unchanged pixels) or changing (kMovingAlpha).
void Pictures(TVXImageList& Images, int Frames, TAlpha Alpha) {
  for (int k = 0; k < Frames; ++k) {
    auto b = std::make_shared<TVXBitmap>();
    b->Allocate(kW, kH, vx24RGB);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) b->SetPixels(x, y, TRGB{uint8_t(x * 37 ^ y * 11), uint8_t(x * y), uint8_t(y * 9 + x)});
    for (int y = 4; y < 9; ++y)
      for (int x = 2 + 3 * k; x < 7 + 3 * k; ++x) b->SetPixels(x, y, TRGB{0, 0, 255});
    if (Alpha != kOpaque) {
      TVXBitmap* a = b->AlphaChannel();
      a->SetFull(false);
      const int shift = Alpha == kMovingAlpha ? k * 40 : 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) a->SetPixels_vx8(x, y, y >= 12 ? uint8_t((x * 10 + shift) & 255) : 255);
      if (Alpha == kStillAlpha) b->SetPixels(kW - 1, 0, TRGB{uint8_t(k * 60), 0, 0});
    }
    auto p = std::make_shared<TIOParams>();
    p->SetPNG_DelayTime(40 + 10 * k);
    Images.Add(b, p);
  }
}

std::vector<uint8_t> SaveList(TVXImageList& Images, int Loops) {
  TVantrixIO io;
  io.Params().SetPNG_LoopCount(Loops);
  std::vector<uint8_t> out;
  EXPECT_TRUE(io.SaveImagesToBuffer(out, Images, fftPNG)) << io.SaveError();
  return out;
}

test::TLoaded LoadFrame(const std::vector<uint8_t>& File, int Index) {
  test::TLoaded r;
  r.io = std::make_unique<TVantrixIO>();
  r.io->Params().SetImageIndex(Index);
  r.ok = r.io->LoadFromBuffer(File.data(), int64_t(File.size()), fftPNG);
  return r;
}

struct TControl {
  uint32_t W, H, X, Y;
  uint8_t Blend;
};

// The fcTL chunks of a file, in order.
std::vector<TControl> Controls(const std::vector<uint8_t>& F) {
  std::vector<TControl> c;
  for (size_t p = 8; p + 12 <= F.size();) {
    const uint32_t len = uint32_t(F[p]) << 24 | uint32_t(F[p + 1]) << 16 | uint32_t(F[p + 2]) << 8 | F[p + 3];
    if (std::string(F.begin() + long(p) + 4, F.begin() + long(p) + 8) == "fcTL" && len == 26) {
      auto u = [&](size_t at) {
        const uint8_t* d = F.data() + p + 8 + at;
        return uint32_t(d[0]) << 24 | uint32_t(d[1]) << 16 | uint32_t(d[2]) << 8 | d[3];
      };
      c.push_back({u(4), u(8), u(12), u(16), F[p + 8 + 25]});
    }
    p += 12 + len;
  }
  return c;
}

}  // namespace

// Our reader gives back every frame's pixels and alpha, its delay and the loop count; after the
// first, frames are stored as the rectangles that changed, and in files with alpha the
// rectangles that code smaller over the canvas are blended OVER.
TEST(CodecApngWriter, FramesDelaysAndLoopCountRoundTrip) {
  for (TAlpha alpha : {kOpaque, kStillAlpha, kMovingAlpha})
    for (int loops : {0, -1, 3}) {
      SCOPED_TRACE("alpha kind " + std::to_string(int(alpha)) + ", loops " + std::to_string(loops));
      TVXImageList images;
      Pictures(images, 4, alpha);
      const auto file = SaveList(images, loops);
      for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        test::TLoaded L = LoadFrame(file, k);
        ASSERT_TRUE(L.ok) << L.error();
        EXPECT_EQ(L.params().ImageCount(), 4);
        EXPECT_EQ(L.params().PNG_DelayTime(), 40 + 10 * k);
        EXPECT_EQ(L.params().PNG_LoopCount(), loops);
        test::ExpectSameImage(L.bmp(), *images[k].Bitmap, alpha ? images[k].Bitmap->AlphaChannelOpt() : nullptr);
      }
      const auto c = Controls(file);
      ASSERT_EQ(c.size(), 4u);
      EXPECT_EQ(c[0].W, uint32_t(kW));
      EXPECT_EQ(c[0].H, uint32_t(kH));
      for (int k = 1; k < 4; ++k) {
        const TControl& f = c[size_t(k)];
        if (alpha == kOpaque) {
          // Only the square moves: rows 4..8, the old and the new square's columns.
          EXPECT_EQ(f.Y, 4u);
          EXPECT_EQ(f.H, 5u);
          EXPECT_EQ(f.X, uint32_t(2 + 3 * (k - 1)));
          EXPECT_EQ(f.W, 8u);
          EXPECT_EQ(f.Blend, 0);
        } else if (alpha == kStillAlpha) {
          // The square and the corner pixel: mostly unchanged pixels, left transparent over the
          // canvas.
          EXPECT_EQ(f.Y, 0u);
          EXPECT_EQ(f.X + f.W, uint32_t(kW));
          EXPECT_EQ(f.Blend, 1);
        } else {
          // Changed pixels that are not opaque: OVER cannot draw them.
          EXPECT_EQ(f.Blend, 0);
        }
      }
    }
}

// A frame that does not change at all is stored as one pixel, and comes back the same.
TEST(CodecApngWriter, UnchangedFrameIsOnePixel) {
  TVXImageList images;
  Pictures(images, 1, kOpaque);
  images.Add(images[0].Bitmap, images[0].Params);
  const auto file = SaveList(images, 0);
  const auto c = Controls(file);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[1].W * c[1].H, 1u);
  test::TLoaded L = LoadFrame(file, 1);
  ASSERT_TRUE(L.ok) << L.error();
  test::ExpectSameImage(L.bmp(), *images[0].Bitmap, nullptr);
}

// Pillow reads the same frames, durations and loop (num_plays: 0 for ever, N + 1 for N more).
TEST(CodecApngWriter, PillowReadsOurAnimations) {
  const TAlpha kinds[] = {kOpaque, kStillAlpha, kMovingAlpha};
  TVXImageList lists[3];
  std::vector<std::vector<uint8_t>> files;
  for (int i = 0; i < 3; ++i) {
    Pictures(lists[i], 3, kinds[i]);
    files.push_back(SaveList(lists[i], kinds[i] ? 2 : 0));
  }
  const std::vector<test::TPillowAnim> pillow = test::PillowAnims(files);
  for (int i = 0; i < 3; ++i) {
    const TAlpha alpha = kinds[i];
    SCOPED_TRACE("alpha kind " + std::to_string(int(alpha)));
    TVXImageList& images = lists[i];
    const test::TPillowAnim& got = pillow[size_t(i)];
    ASSERT_EQ(got.Frames, 3);
    EXPECT_EQ(got.Loop, alpha ? 3 : 0);
    ASSERT_EQ(got.RGBA.size(), 3u);
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE("frame " + std::to_string(k));
      EXPECT_EQ(got.Durations[size_t(k)], 40 + 10 * k);
      TVXBitmap& b = *images[k].Bitmap;
      ASSERT_EQ(got.RGBA[size_t(k)].size(), size_t(kW) * kH * 4);
      int bad = 0;
      for (int y = 0; y < kH && bad < 5; ++y)
        for (int x = 0; x < kW && bad < 5; ++x) {
          const uint8_t* g = got.RGBA[size_t(k)].data() + (size_t(y) * kW + size_t(x)) * 4;
          const TRGB w = b.Pixels(x, y);
          const int wa = alpha ? b.Alpha(x, y) : 255;
          // Pillow keeps the colour under alpha 0 as it was written; compare colours where visible.
          const bool ok = g[3] == wa && (wa == 0 || (g[0] == w.r && g[1] == w.g && g[2] == w.b));
          if (!ok) ++bad, ADD_FAILURE() << "Pillow's pixel " << x << "," << y;
        }
    }
  }
}

// A GIF animation loaded and saved as APNG keeps its frames, delays and loop count.
TEST(CodecApngWriter, GifAnimationSavedAsApngKeepsItsTiming) {
  test::TTempDir dir;
  TVXImageList pictures;
  Pictures(pictures, 3, kOpaque);
  for (int k = 0; k < 3; ++k) pictures[k].Params->SetGIF_DelayTime(12 + k);
  TVantrixIO io;
  io.Params().SetGIF_LoopCount(2);
  ASSERT_TRUE(io.SaveImagesToFile(dir.File("a.gif"), pictures)) << io.SaveError();
  TVXImageList gif;
  ASSERT_TRUE(io.LoadImagesFromFile(dir.File("a.gif"), gif)) << io.LoadError();
  ASSERT_EQ(gif.Count(), 3);
  ASSERT_TRUE(io.SaveImagesToFile(dir.File("a.png"), gif)) << io.SaveError();
  TVXImageList png;
  ASSERT_TRUE(io.LoadImagesFromFile(dir.File("a.png"), png)) << io.LoadError();
  ASSERT_EQ(png.Count(), 3);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    EXPECT_EQ(png[k].Params->PNG_DelayTime(), 10 * (12 + k));
    EXPECT_EQ(png[k].Params->PNG_LoopCount(), 2);
    EXPECT_EQ(png[k].Params->LoopCountFor(fftGIF), 2);
    test::ExpectSameImage(*png[k].Bitmap, *gif[k].Bitmap,
                          gif[k].Bitmap->HasAlphaChannel() ? gif[k].Bitmap->AlphaChannelOpt() : nullptr);
  }
}

// A frame of another size is placed at the top-left corner with a warning, a 16-bit frame is
// reduced with one; one image is a still PNG.
TEST(CodecApngWriter, OtherSizesAndSingleImages) {
  TVXImageList images;
  Pictures(images, 1, kOpaque);
  auto small = std::make_shared<TVXBitmap>();
  small->Allocate(5, 3, vx8g);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) small->SetPixels(x, y, TRGB{200, 200, 200});
  images.Add(small, nullptr);
  auto deep = std::make_shared<TVXBitmap>();
  deep->Allocate(kW, kH, vx48RGB);
  images.Add(deep, nullptr);
  TVantrixIO io;
  std::vector<uint8_t> out;
  ASSERT_TRUE(io.SaveImagesToBuffer(out, images, fftPNG)) << io.SaveError();
  bool warned = false;
  for (const auto& w : io.Params().Warnings()) warned = warned || w.find("not the size of the first frame") != std::string::npos;
  EXPECT_TRUE(warned);
  bool reduced = false;
  for (const auto& w : io.Params().Warnings()) reduced = reduced || w.find("reduced to 8 bits") != std::string::npos;
  EXPECT_TRUE(reduced);
  test::TLoaded L = LoadFrame(out, 1);
  ASSERT_TRUE(L.ok) << L.error();
  EXPECT_EQ(L.bmp().Width(), kW);
  EXPECT_EQ(L.bmp().Pixels(4, 2), (TRGB{200, 200, 200}));
  EXPECT_EQ(L.alpha(5, 3), 0);

  TVXImageList one;
  one.Add(images[0].Bitmap, nullptr);
  ASSERT_TRUE(io.SaveImagesToBuffer(out, one, fftPNG)) << io.SaveError();
  EXPECT_TRUE(Controls(out).empty());
  test::TLoaded S = LoadFrame(out, 0);
  ASSERT_TRUE(S.ok) << S.error();
  EXPECT_EQ(S.params().ImageCount(), 1);
}

// A stream that takes only N bytes fails the save, at points spread over the file.
TEST(CodecApngWriter, SaveFailsWithTheStream) {
  TVXImageList images;
  Pictures(images, 3, kStillAlpha);
  const auto whole = SaveList(images, 0);
  TVantrixIO io;
  for (int64_t n : {int64_t(0), int64_t(40), int64_t(whole.size() / 2), int64_t(whole.size() - 13),
                    int64_t(whole.size() - 1)}) {
    test::TShortWriteStream s(n);
    ASSERT_FALSE(io.SaveImagesToStream(s, images, fftPNG)) << n;
    EXPECT_EQ(io.SaveError(), "the file could not be written: Stream write error") << n;
  }
}
