// The animated PNG reader: frames composed with their dispose and blend operations, the default
// image in or out of the animation, the animation's fields, and files that break the rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <fstream>

#include "base/exception.h"
#include "codecs/png/png_reader.h"
#include "io/file_formats.h"
#include "io/image_list.h"
#include "tests/codecs/apng_builder.h"
#include "tests/codecs/apng_pillow.h"
#include "tests/codecs/codec_test_util.h"
#include "tests/codecs/writer_test_util.h"

using namespace vx;
using namespace vx::test;
using namespace vxtest;

namespace {

constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0x00FF00FF, kBlue = 0x0000FFFF, kYellow = 0xFFFF00FF;
constexpr uint32_t kClear = 0x00000000;

TLoaded LoadFrame(const std::vector<uint8_t>& File, int Index) {
  TLoaded r;
  r.io = std::make_unique<TVantrixIO>();
  r.io->Params().SetImageIndex(Index);
  r.ok = r.io->LoadFromBuffer(File.data(), int64_t(File.size()), fftPNG);
  return r;
}

// The composed pixel as 0xRRGGBBAA.
uint32_t At(TLoaded& L, int x, int y) {
  const TRGB c = L.bmp().Pixels(x, y);
  const int a = L.alpha(x, y);
  return uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | uint32_t(a < 0 ? 255 : a);
}

TApngFrameSpec Frame(uint32_t w, uint32_t h, uint32_t x, uint32_t y, uint32_t rgba, uint8_t dispose = 0,
                     uint8_t blend = 0) {
  TApngFrameSpec f;
  f.w = w;
  f.h = h;
  f.x = x;
  f.y = y;
  f.dispose = dispose;
  f.blend = blend;
  f.rows = SolidRows(w, h, rgba);
  return f;
}

TApngSpec Canvas4(std::vector<TApngFrameSpec> Frames) {
  TApngSpec s;
  s.width = 4;
  s.height = 4;
  s.frames = std::move(Frames);
  return s;
}

struct TProbe {
  int X, Y;
  uint32_t Rgba;
};

struct TComposeCase {
  const char* Name;
  TApngSpec Spec;
  int Index;
  std::vector<TProbe> Probes;
};

std::vector<TComposeCase> ComposeCases() {
  TApngSpec notDefault = Canvas4({Frame(4, 4, 0, 0, kBlue), Frame(1, 1, 2, 2, kGreen)});
  notDefault.defaultInAnimation = false;
  notDefault.defaultRows = SolidRows(4, 4, kYellow);
  return {
      {"none keeps the frame under the next", Canvas4({Frame(4, 4, 0, 0, kRed), Frame(2, 2, 1, 1, kGreen)}), 1,
       {{0, 0, kRed}, {1, 1, kGreen}, {2, 2, kGreen}, {3, 3, kRed}}},
      {"background clears the rectangle",
       Canvas4({Frame(4, 4, 0, 0, kRed), Frame(2, 2, 1, 1, kGreen, 1), Frame(1, 1, 0, 0, kBlue, 0, 1)}), 2,
       {{0, 0, kBlue}, {1, 1, kClear}, {2, 2, kClear}, {3, 3, kRed}}},
      {"previous restores the canvas",
       Canvas4({Frame(4, 4, 0, 0, kRed), Frame(2, 2, 1, 1, kGreen, 2), Frame(1, 1, 3, 3, kBlue)}), 2,
       {{1, 1, kRed}, {2, 2, kRed}, {3, 3, kBlue}}},
      {"previous on the first frame clears it",
       Canvas4({Frame(4, 4, 0, 0, kRed, 2), Frame(1, 1, 0, 0, kGreen)}), 1, {{0, 0, kGreen}, {3, 3, kClear}}},
      {"the frame shown keeps its own rectangle whatever its disposal",
       Canvas4({Frame(4, 4, 0, 0, kRed), Frame(2, 2, 1, 1, kGreen, 1)}), 1, {{1, 1, kGreen}, {0, 0, kRed}}},
      {"source replaces with the frame's alpha",
       Canvas4({Frame(4, 4, 0, 0, kRed), Frame(1, 1, 1, 1, 0x0000FF80, 0, 0)}), 1, {{1, 1, 0x0000FF80}}},
      {"over composes the frame's alpha",
       Canvas4({Frame(4, 4, 0, 0, kRed), Frame(1, 1, 1, 1, 0x0000FF80, 0, 1)}), 1, {{1, 1, 0x7F0080FF}}},
      {"over leaves the canvas under transparent pixels",
       Canvas4({Frame(4, 4, 0, 0, kRed), Frame(2, 1, 0, 0, kClear, 0, 1)}), 1, {{0, 0, kRed}, {1, 0, kRed}}},
      {"over onto a transparent canvas", Canvas4({Frame(4, 4, 0, 0, kClear), Frame(1, 1, 0, 0, 0x00FF0040, 0, 1)}),
       1, {{0, 0, 0x00FF0040}, {1, 0, kClear}}},
      {"a default image outside the animation is not frame 0", notDefault, 0, {{0, 0, kBlue}, {2, 2, kBlue}}},
      {"frames after a default image outside the animation", notDefault, 1, {{0, 0, kBlue}, {2, 2, kGreen}}},
  };
}

}  // namespace

TEST(CodecApngReader, ComposesFramesWithTheirDisposeAndBlendOperations) {
  const std::vector<TComposeCase> cases = ComposeCases();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLoaded L = LoadFrame(MakeApng(c.Spec), c.Index);
    ASSERT_TRUE(L.ok) << L.error();
    EXPECT_EQ(L.bmp().Width(), 4);
    EXPECT_EQ(L.bmp().Height(), 4);
    EXPECT_EQ(L.params().ImageCount(), int(c.Spec.frames.size()));
    for (const TProbe& p : c.Probes) {
      const uint32_t got = At(L, p.X, p.Y);
      // Composed alpha rounds: one step either way.
      for (int sh = 0; sh < 32; sh += 8)
        EXPECT_NEAR(int((got >> sh) & 255), int((p.Rgba >> sh) & 255), 1) << "at " << p.X << "," << p.Y << std::hex
                                                                            << " got " << got << " want " << p.Rgba;
    }
  }
}

TEST(CodecApngReader, FramesOfPaletteAndInterlacedFilesDecodeAsTheStillImage) {
  // A palette file with transparency, interlaced: frame 1 (fdAT) goes through the same decoding
  // as the default image.
  TApngSpec s;
  s.width = 3;
  s.height = 2;
  s.colorType = 3;
  s.interlace = 1;
  s.beforeIDAT = {{"PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255}}, {"tRNS", {255, 0}}};
  TApngFrameSpec f0;
  f0.w = 3;
  f0.h = 2;
  f0.rows = {{0, 0, 0}, {0, 0, 0}};
  TApngFrameSpec f1;
  f1.w = 2;
  f1.h = 2;
  f1.x = 1;
  f1.rows = {{1, 2}, {2, 1}};
  s.frames = {f0, f1};
  TLoaded L = LoadFrame(MakeApng(s), 1);
  ASSERT_TRUE(L.ok) << L.error();
  EXPECT_EQ(At(L, 0, 0), kRed);
  EXPECT_EQ(At(L, 1, 0), 0x00FF0000u);  // index 1: transparent green
  EXPECT_EQ(At(L, 2, 0), kBlue);
  EXPECT_EQ(At(L, 1, 1), kBlue);
}

TEST(CodecApngReader, AnimationFieldsDelaysAndLoopCount) {
  struct TCase {
    uint32_t Plays;
    int32_t Loop;
  };
  for (const TCase c : {TCase{0, 0}, TCase{1, -1}, TCase{2, 1}, TCase{5, 4}}) {
    TApngSpec s = Canvas4({Frame(4, 4, 0, 0, kRed), Frame(1, 1, 0, 0, kGreen), Frame(1, 1, 1, 1, kBlue)});
    s.plays = c.Plays;
    s.frames[0].num = 7;
    s.frames[0].den = 0;  // hundredths
    s.frames[1].num = 1;
    s.frames[1].den = 3;
    s.frames[2].num = 250;
    s.frames[2].den = 1000;
    const auto file = MakeApng(s);
    const int32_t want[] = {70, 333, 250};
    for (int k = 0; k < 3; ++k) {
      TLoaded L = LoadFrame(file, k);
      ASSERT_TRUE(L.ok) << L.error();
      EXPECT_EQ(L.params().ImageCount(), 3);
      EXPECT_EQ(L.params().PNG_DelayTime(), want[k]);
      EXPECT_EQ(L.params().PNG_LoopCount(), c.Loop);
    }
  }
}

TEST(CodecApngReader, FilesThatAreNotAnimationsShowTheirDefaultImage) {
  TApngSpec s = Canvas4({Frame(4, 4, 0, 0, kRed), Frame(1, 1, 0, 0, kGreen)});
  auto chunks = ApngChunks(s);
  // acTL after the image data: a still image, whatever frame is asked for.
  auto late = chunks;
  const TPngChunk actl = late[1];
  late.erase(late.begin() + 1);
  late.insert(late.end() - 1, actl);
  // acTL declaring no frames.
  auto none = chunks;
  none[1].data = {0, 0, 0, 0, 0, 0, 0, 0};
  for (const auto& file : {AssemblePng(late), AssemblePng(none)}) {
    for (int k : {0, 1}) {
      TLoaded L = LoadFrame(file, k);
      ASSERT_TRUE(L.ok) << L.error();
      EXPECT_EQ(L.params().ImageCount(), 1);
      EXPECT_EQ(At(L, 0, 0), kRed);
    }
  }
}

// Each hostile file: the frames a reader still finds, and the reason given for the first frame
// past them.
struct THostile {
  const char* Name;
  std::vector<uint8_t> File;
  int Frames;          // ImageCount of a successful load of frame 0
  int Failing;         // a frame index whose load fails
  std::string Reason;  // part of the reason
};

std::vector<THostile> ApngHostileFiles() {
  const TApngSpec base = Canvas4({Frame(4, 4, 0, 0, kRed), Frame(2, 2, 1, 1, kGreen), Frame(1, 1, 0, 0, kBlue)});
  const auto chunks = ApngChunks(base);
  // Chunk indexes: 0 IHDR, 1 acTL, 2 fcTL 0, 3 IDAT, 4 fcTL 1, 5 fdAT 2, 6 fcTL 3, 7 fdAT 4, 8 IEND.
  std::vector<THostile> h;
  auto add = [&](const char* name, std::vector<TPngChunk> c, int frames, int failing, std::string reason) {
    h.push_back({name, AssemblePng(c), frames, failing, std::move(reason)});
  };
  auto set32 = [](std::vector<uint8_t>& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
  };
  {
    auto c = chunks;
    set32(c[5].data, 0, 4);
    set32(c[7].data, 0, 2);
    add("sequence out of order", c, 1, 1, "sequence number 4 where 2 was expected");
  }
  {
    auto c = chunks;
    set32(c[4].data, 12, 3);  // x: 3 + 2 > 4
    add("frame outside the canvas", c, 1, 1, "lies outside the 4 x 4 canvas");
  }
  {
    auto c = chunks;
    set32(c[4].data, 12, 0xFFFFFFFF);  // x + w wraps in 32 bits
    add("frame offset that wraps", c, 1, 1, "lies outside");
  }
  {
    auto c = chunks;
    set32(c[4].data, 4, 0);
    add("frame of no pixels", c, 1, 1, "has no pixels");
  }
  {
    auto c = chunks;
    set32(c[1].data, 0, 1000000);
    add("num_frames far more than the file holds", c, 3, 3, "no frame 3");
  }
  {
    auto c = chunks;
    set32(c[1].data, 0, 2);
    add("num_frames fewer than the file holds", c, 2, 2, "more frames than the 2 acTL declares");
  }
  {
    auto c = chunks;
    std::swap(c[4], c[5]);
    add("fdAT before its fcTL", c, 1, 1, "sequence number");
  }
  {
    auto c = chunks;
    set32(c[5].data, 0, 1);
    set32(c[4].data, 0, 2);
    std::swap(c[4], c[5]);
    add("fdAT before its fcTL, numbered in order", c, 1, 1, "fdAT frame data before its fcTL");
  }
  {
    auto c = chunks;
    c[4].data[24] = 3;
    add("unknown dispose operation", c, 1, 1, "unknown dispose (3)");
  }
  {
    auto c = chunks;
    c[4].data[25] = 2;
    add("unknown blend operation", c, 1, 1, "blend (2)");
  }
  {
    auto c = chunks;
    c.erase(c.begin() + 5);
    set32(c[5].data, 0, 2);
    add("frame without data", c, 1, 1, "frame 1 of the animation has no image data");
  }
  {
    auto c = chunks;
    c[4].data.resize(20);
    add("short fcTL", c, 1, 1, "fcTL chunk of 20 bytes");
  }
  {
    auto c = chunks;
    c[5].data.resize(2);
    add("fdAT without a sequence number", c, 1, 1, "has no sequence number");
  }
  {
    auto c = chunks;
    set32(c[2].data, 12, 1);
    add("first frame before the image data off the canvas's corner", c, 1, 0, "");
  }
  {
    auto c = chunks;
    c[5].data.resize(8);  // the frame's compressed data cut short
    add("frame data cut short", c, 3, 1, "APNG frame 1: PNG error");
  }
  {
    // A canvas of 1-bit grey 2000 x 2000: an honest default image of a few hundred bytes, and a
    // second frame over all of it whose 2 bytes of data could never fill it, refused before it
    // is decoded; then the default image's data cut to 2 bytes, refused before the canvas.
    TApngSpec big;
    big.width = big.height = 2000;
    big.colorType = 0;
    big.depth = 1;
    TApngFrameSpec f;
    f.w = f.h = 2000;
    f.rows.assign(2000, std::vector<uint8_t>(250, 0));
    big.frames = {f, f};
    auto c = ApngChunks(big);
    c[5].data.resize(6);
    h.push_back({"frame larger than its data", AssemblePng(c), -1, 1, "bytes of image data"});
    c = ApngChunks(big);
    c[3].data.resize(2);
    h.push_back({"canvas larger than the image data", AssemblePng(c), -1, 1, "bytes of image data"});
  }
  {
    auto file = AssemblePng(chunks);
    std::vector<uint8_t> cut(file.begin(), file.end() - 30);  // into the last fdAT
    // The still image's reading fails at the end of the file, as it does for any PNG cut short.
    h.push_back({"truncated in the last frame's chunk header", cut, -1, 2, "the file ends inside a chunk"});
    std::vector<uint8_t> cutData(file.begin(), file.end() - 20);  // the last fdAT's header stays
    h.push_back({"truncated in the last frame's data", cutData, -1, 2, "fdAT chunk runs past the end of the file"});
  }
  return h;
}

TEST(CodecApngReader, HostileFilesKeepTheFramesBeforeTheFaultAndNameIt) {
  for (const THostile& c : ApngHostileFiles()) {
    SCOPED_TRACE(c.Name);
    if (c.Frames > 0) {
      TLoaded L = LoadFrame(c.File, 0);
      ASSERT_TRUE(L.ok) << L.error();
      EXPECT_EQ(L.params().ImageCount(), c.Frames);
      EXPECT_EQ(At(L, 0, 0), kRed);
    }
    if (c.Reason.empty()) continue;
    TLoaded F = LoadFrame(c.File, c.Failing);
    EXPECT_FALSE(F.ok);
    EXPECT_NE(F.error().find(c.Reason), std::string::npos) << F.error();
  }
}

TEST(CodecApngReader, FrameDataWithABadCrcFailsThatFrame) {
  auto file = MakeApng(Canvas4({Frame(4, 4, 0, 0, kRed), Frame(2, 2, 1, 1, kGreen)}));
  file[file.size() - 12 - 5] ^= 1;  // the last byte of the fdAT's data
  TLoaded ok = LoadFrame(file, 0);
  EXPECT_TRUE(ok.ok) << ok.error();
  TLoaded bad = LoadFrame(file, 1);
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.error().find("fdAT chunk CRC error"), std::string::npos) << bad.error();
}

// Frames of a named file asked for one after another go on from the canvas the last load left;
// in any order they show what a load of the frame alone shows.
TEST(CodecApngReader, FramesOfAFileInAnyOrderMatchSingleLoads) {
  const auto file = MakeApng(Canvas4({Frame(4, 4, 0, 0, kRed, 2), Frame(2, 2, 1, 1, kGreen, 1, 1),
                                      Frame(1, 1, 3, 3, 0x0000FF80, 2, 1), Frame(3, 1, 0, 2, kClear, 0, 1),
                                      Frame(2, 2, 2, 0, kBlue, 2), Frame(1, 1, 0, 0, kYellow)}));
  test::TTempDir dir;
  const std::string path = dir.File("a.png");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  TVantrixIO io;
  for (int k : {0, 1, 2, 3, 4, 5, 2, 4, 1, 5, 5}) {
    SCOPED_TRACE("frame " + std::to_string(k));
    io.Params().SetImageIndex(k);
    ASSERT_TRUE(io.LoadFromFile(path, int32_t(0))) << io.LoadError();
    TLoaded alone = LoadFrame(file, k);
    ASSERT_TRUE(alone.ok) << alone.error();
    TVXBitmap& b = *io.VXBitmap();
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(b.Pixels(x, y), alone.bmp().Pixels(x, y)) << x << "," << y;
        EXPECT_EQ(b.HasAlphaChannel() ? b.Alpha(x, y) : 255, alone.alpha(x, y) < 0 ? 255 : alone.alpha(x, y));
      }
  }
  TVXImageList all;
  ASSERT_TRUE(io.LoadImagesFromFile(path, all)) << io.LoadError();
  EXPECT_EQ(all.Count(), 6);
}

// The frame list is held within the load's memory budget: a file of many frames read with a
// small budget stops with a reason; with enough it reads.
TEST(CodecApngReader, FrameListWithinTheMemoryBudget) {
  std::vector<TApngFrameSpec> frames = {Frame(4, 4, 0, 0, kRed)};
  for (int k = 0; k < 60; ++k) frames.push_back(Frame(1, 1, uint32_t(k % 4), uint32_t(k / 4 % 4), kGreen));
  const auto file = MakeApng(Canvas4(frames));
  for (int64_t budget : {int64_t(4000), int64_t(1) << 20}) {
    SCOPED_TRACE(budget);
    TVXMemoryStream s(file.data(), file.size());
    TVXBitmap b;
    TIOParams p;
    p.SetImageIndex(60);
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    pr.MemoryLimit = budget;
    VXReadPNG(s, b, p, pr, false);
    if (budget < 10000) {
      EXPECT_TRUE(aborting);
      EXPECT_NE(pr.AbortReason.find("list of the animation's frames needs more memory"), std::string::npos)
          << pr.AbortReason;
    } else {
      EXPECT_FALSE(aborting) << pr.AbortReason;
      EXPECT_EQ(p.ImageCount(), 61);
      EXPECT_LE(pr.MemoryUsed, budget);
    }
  }
}

// Whether a frame blends semi-transparent pixels OVER the canvas.
bool BlendsPartialAlpha(const TApngSpec& S) {
  for (const auto& f : S.frames)
    for (const auto& row : f.rows)
      for (size_t i = 3; f.blend == 1 && i < row.size(); i += 4)
        if (row[i] != 0 && row[i] != 255) return true;
  return false;
}

// Pillow composes the hand-made animations as we do: every frame, colours compared where a pixel
// is not transparent. Pillow counts a default image outside the animation as a frame before the
// animation's. Files that blend semi-transparent pixels OVER are left out: Pillow pastes them
// through their alpha as a mask, which scales the alpha it keeps by itself (a pixel of alpha 64
// over a transparent one gives 16), where the format's OVER keeps 64; our own cases above check
// those against the format's formula.
TEST(CodecApngReader, PillowComposesTheSameFrames) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (const auto& c : ComposeCases())
    if (!BlendsPartialAlpha(c.Spec)) files.emplace_back(c.Name, MakeApng(c.Spec));
  TApngSpec mix = Canvas4({Frame(4, 4, 0, 0, kRed, 2), Frame(2, 2, 1, 1, kGreen, 1, 1),
                           Frame(1, 1, 3, 3, kBlue, 2, 1), Frame(3, 1, 0, 2, kClear, 0, 1),
                           Frame(2, 2, 2, 0, 0xFF00FFFF, 2, 1), Frame(1, 1, 0, 0, 0x11223380)});
  files.emplace_back("mixed operations", MakeApng(mix));
  std::vector<std::vector<uint8_t>> bytes;
  for (const auto& f : files) bytes.push_back(f.second);
  const std::vector<test::TPillowAnim> pillow = test::PillowAnims(bytes);
  for (size_t i = 0; i < files.size(); ++i) {
    const auto& [name, file] = files[i];
    SCOPED_TRACE(name);
    const test::TPillowAnim& p = pillow[i];
    TLoaded first = LoadFrame(file, 0);
    ASSERT_TRUE(first.ok) << first.error();
    const int count = first.params().ImageCount();
    ASSERT_EQ(p.Frames, count + (p.DefaultImage ? 1 : 0));
    ASSERT_EQ(int(p.RGBA.size()), p.Frames);
    for (int k = 0; k < count; ++k) {
      SCOPED_TRACE("frame " + std::to_string(k));
      TLoaded L = LoadFrame(file, k);
      ASSERT_TRUE(L.ok) << L.error();
      const auto& px = p.RGBA[size_t(k + (p.DefaultImage ? 1 : 0))];
      ASSERT_EQ(px.size(), 4u * 4 * 4);
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
          const uint32_t got = At(L, x, y);
          const uint8_t* g = &px[size_t(y * 4 + x) * 4];
          EXPECT_EQ(int(got & 255), g[3]) << x << "," << y;
          if (g[3] == 0) continue;
          for (int c = 0; c < 3; ++c) EXPECT_EQ(int(got >> (24 - 8 * c) & 255), g[c]) << x << "," << y;
        }
    }
  }
}

// A header-only read counts the frames whatever frame is asked for; a still image read after an
// animation into the same record has no delay or loop count of its own.
TEST(CodecApngReader, HeaderOnlyReadsAndStillImagesAfterAnimations) {
  TApngSpec s = Canvas4({Frame(4, 4, 0, 0, kRed), Frame(1, 1, 0, 0, kGreen)});
  s.plays = 3;
  s.frames[1].num = 9;
  s.frames[1].den = 0;
  const auto anim = MakeApng(s);
  TIOParams p;
  for (int k : {1, 7}) {
    TVXMemoryStream st(anim.data(), anim.size());
    TVXBitmap b;
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    p.SetImageIndex(k);
    VXReadPNG(st, b, p, pr, true);
    EXPECT_FALSE(aborting) << pr.AbortReason;
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(p.ImageCount(), 2);
    EXPECT_EQ(p.PNG_LoopCount(), 2);
    EXPECT_EQ(p.PNG_DelayTime(), k == 1 ? 90 : 0);
  }
  TPngSpec still;
  still.rows = {{1, 2, 3}};
  const auto file = MakePng(still);
  TVXMemoryStream st(file.data(), file.size());
  TVXBitmap b;
  bool aborting = false;
  TProgressRec pr;
  pr.Aborting = &aborting;
  p.SetImageIndex(0);
  VXReadPNG(st, b, p, pr, false);
  ASSERT_FALSE(aborting) << pr.AbortReason;
  EXPECT_EQ(p.ImageCount(), 1);
  EXPECT_EQ(p.PNG_DelayTime(), 0);
  EXPECT_EQ(p.PNG_LoopCount(), 0);
}

namespace {

// A stream over bytes whose Nth read, and every read after it, raises EVXException: a device
// that fails at any point of a reader's work, whatever its reads' sizes.
class TNthReadFails : public TVXMemoryStream {
public:
  TNthReadFails(const std::vector<uint8_t>& Data, int N) : TVXMemoryStream(Data.data(), Data.size()), fLeft(N) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    if (--fLeft <= 0) throw EVXException("disk read error");
    return TVXMemoryStream::Read(Buffer, Count);
  }

private:
  int fLeft;
};

}  // namespace

// A device that fails at any read fails the read of a later frame with a reason (in the chunk
// walk, the default image's header or a frame's data), never with an exception; once it fails
// late enough the frame reads.
TEST(CodecApngReader, StreamThatFailsFailsTheRead) {
  const auto file = MakeApng(Canvas4({Frame(4, 4, 0, 0, kRed), Frame(2, 2, 1, 1, kGreen), Frame(1, 1, 0, 0, kBlue)}));
  bool succeeded = false;
  for (int n = 1; n < 400 && !succeeded; ++n) {
    SCOPED_TRACE(n);
    TNthReadFails s(file, n);
    TVXBitmap b;
    TIOParams p;
    p.SetImageIndex(2);
    bool aborting = false;
    TProgressRec pr;
    pr.Aborting = &aborting;
    VXReadPNG(s, b, p, pr, false);
    if (aborting) {
      EXPECT_FALSE(pr.AbortReason.empty());
    } else {
      succeeded = true;
      EXPECT_EQ(b.Width(), 4);
    }
  }
  EXPECT_TRUE(succeeded);
}
