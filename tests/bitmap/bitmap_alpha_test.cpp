// TVXBitmap alpha channel: removal with blending, replacement and detaching, resizing to the owner,
// single values, fills and gradients, RGBA synchronisation, transparent colours, feathering, and
// the Full flag per format. Operations that walk rows run in memory and in temporary files, with
// both row origins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "bitmap/bitmap.h"
#include "platform/colors.h"
#include "settings/global_settings.h"

using namespace vx;

namespace {

// Where a test's bitmaps live. With vxFile every bitmap made meanwhile (alpha channels included)
// is stored in a temporary file.
struct Storage {
  TVXLocation loc;
  TVXBitmapOrigin origin;
  const char* name;
};
const Storage kStorages[] = {
    {vxMemory, vxboBOTTOMLEFT, "memory/bottom-left"},
    {vxMemory, vxboTOPLEFT, "memory/top-left"},
    {vxFile, vxboBOTTOMLEFT, "file/bottom-left"},
    {vxFile, vxboTOPLEFT, "file/top-left"},
};

class StorageScope {
public:
  explicit StorageScope(const Storage& s) : fOld(VXGlobalSettings().DefMinFileSize()) {
    if (s.loc == vxFile) VXGlobalSettings().SetDefMinFileSize(0);
  }
  ~StorageScope() { VXGlobalSettings().SetDefMinFileSize(fOld); }

private:
  int64_t fOld;
};

std::unique_ptr<TVXBitmap> Make(const Storage& s, int w, int h, TVXPixelFormat pf) {
  auto b = std::make_unique<TVXBitmap>();
  b->SetOrigin(s.origin);
  EXPECT_TRUE(b->Allocate(w, h, pf));
  EXPECT_EQ(b->Location(), s.loc);
  return b;
}

// The channel's values, row by row.
std::vector<std::vector<int>> AlphaValues(TVXBitmap& b) {
  std::vector<std::vector<int>> v(static_cast<size_t>(b.Height()));
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) v[static_cast<size_t>(y)].push_back(b.Alpha(x, y));
  return v;
}

// Counts the bitmap's change notifications from now on.
void Changes(TVXBitmap& b, int& counter) {
  counter = 0;
  b.OnChanged = [&counter](TVXObject*) { ++counter; };
}

// ---- RemoveAlphaChannel ----------------------------------------------------------------------

TEST(BitmapAlphaRemove, BlendsOverTheBackgroundExactly) {
  // c := k + floor(a × (c − k) / 256), except that an opaque pixel keeps its colour.
  struct Case { uint8_t c, k, a, expected; };
  const Case cases[] = {
      {0, 255, 0, 255},     {0, 255, 128, 127}, {0, 255, 1, 254},   {200, 100, 64, 125},
      {100, 200, 64, 175},  {10, 20, 100, 16},  {255, 0, 254, 253}, {255, 0, 255, 255},
      {200, 0, 255, 200},   {0, 255, 255, 0},   {77, 77, 3, 77},
  };
  const int n = static_cast<int>(std::size(cases));
  for (const Storage& s : kStorages) {
    SCOPED_TRACE(s.name);
    StorageScope scope(s);
    auto b = Make(s, n, 2, vx24RGB);
    for (int x = 0; x < n; ++x) {
      const Case& c = cases[x];
      // Each component against its own background component: red k, green 255 - k, blue k.
      b->SetPixels_vx24RGB(x, 1, CreateRGB(c.c, uint8_t(255 - c.c), c.c));
      b->SetPixels_vx24RGB(x, 0, CreateRGB(1, 2, 3));
      b->SetAlpha(x, 1, c.a);
      b->SetAlpha(x, 0, 0);
    }
    ASSERT_EQ(b->AlphaChannel()->Location(), s.loc);
    int changes;
    Changes(*b, changes);
    // One background per column is not possible, so run one column at a time on copies.
    for (int x = 0; x < n; ++x) {
      const Case& c = cases[x];
      SCOPED_TRACE(testing::Message() << "c " << int(c.c) << " k " << int(c.k) << " a " << int(c.a));
      TVXBitmap copy(b.get());
      copy.RemoveAlphaChannel(true, RGBColor(c.k, uint8_t(255 - c.k), c.k));
      EXPECT_FALSE(copy.HasAlphaChannel());
      const uint8_t g = uint8_t(255 - c.c), kg = uint8_t(255 - c.k);
      const uint8_t eg = uint8_t(kg + ((c.a * 1024 * (g - kg)) >> 18));
      EXPECT_EQ(copy.Pixels_vx24RGB(x, 1), CreateRGB(c.expected, c.a == 255 ? g : eg, c.expected));
      EXPECT_EQ(copy.Pixels_vx24RGB(x, 0), CreateRGB(c.k, kg, c.k));  // alpha 0: the background
    }
    b->RemoveAlphaChannel(true, clBlack);
    EXPECT_FALSE(b->HasAlphaChannel());
    EXPECT_EQ(changes, 1);
  }
}

TEST(BitmapAlphaRemove, BackgroundBytesAndSystemColours) {
  TVXBitmap b(1, 1, vx24RGB);
  b.Fill(clBlack);
  b.SetAlpha(0, 0, 0);
  b.RemoveAlphaChannel(true, RGBColor(10, 20, 30));
  EXPECT_EQ(b.Pixels_vx24RGB(0, 0), CreateRGB(10, 20, 30));

  b.SetAlpha(0, 0, 0);
  b.RemoveAlphaChannel(true, clBtnFace);
  const TColor face = VXColorToRGB(clBtnFace);
  EXPECT_EQ(b.Pixels_vx24RGB(0, 0), CreateRGB(GetRValue(face), GetGValue(face), GetBValue(face)));
}

TEST(BitmapAlphaRemove, FullFollowsTheBlendedPixels) {
  TVXBitmap b(3, 1, vx24RGB);
  b.Fill(clWhite);
  b.AlphaFill(255);
  b.RemoveAlphaChannel(true, clBlack);
  EXPECT_TRUE(b.Full());  // opaque white stays white

  b.AlphaFill(128);
  b.RemoveAlphaChannel(true, clBlack);
  EXPECT_FALSE(b.Full());
  EXPECT_EQ(b.Pixels_vx24RGB(2, 0), CreateRGB(127, 127, 127));
}

TEST(BitmapAlphaRemove, WithoutMergeOrOutsideVx24RGBPixelsStay) {
  struct Case { TVXPixelFormat pf; bool merge; };
  for (Case c : {Case{vx24RGB, false}, Case{vx32RGB, true}, Case{vx8g, true}, Case{vx48RGB, true}}) {
    SCOPED_TRACE(testing::Message() << VXPixelFormatName(c.pf) << " merge " << c.merge);
    TVXBitmap b(2, 2, c.pf);
    b.Fill(c.pf == vx8g ? 40 : RGBColor(40, 50, 60));
    const TRGB before = b.Pixels(1, 1);
    b.AlphaFill(0);
    int changes;
    Changes(b, changes);
    b.RemoveAlphaChannel(c.merge, clWhite);
    EXPECT_FALSE(b.HasAlphaChannel());
    EXPECT_EQ(b.Pixels(1, 1), before);
    EXPECT_EQ(changes, 1);
  }
}

TEST(BitmapAlphaRemove, NothingWithoutAChannelOrOnAChannel) {
  TVXBitmap b(2, 2, vx24RGB);
  b.Fill(clBlack);
  int changes;
  Changes(b, changes);
  b.RemoveAlphaChannel(true, clWhite);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(b.Pixels_vx24RGB(0, 0), CreateRGB(0, 0, 0));
  EXPECT_FALSE(b.HasAlphaChannel());

  TVXBitmap* a = b.AlphaChannel();
  a->RemoveAlphaChannel(true, clWhite);  // a channel has none of its own
  EXPECT_EQ(b.AlphaChannelOpt(), a);
}

// ---- ReplaceAlphaChannel / DetachAlphaChannel ------------------------------------------------

TEST(BitmapAlphaOwnership, ReplaceTakesTheNewChannelAndFreesTheOld) {
  TVXBitmap b(3, 2, vx24RGB);
  b.SetAlpha(0, 0, 1);  // an old channel to be freed
  auto mask = std::make_unique<TVXBitmap>(3, 2, vx8g);
  mask->Fill(9);
  mask->AlphaChannel();  // a channel of its own, dropped once it becomes one
  TVXBitmap* raw = mask.get();
  int changes;
  Changes(b, changes);
  b.ReplaceAlphaChannel(std::move(mask));
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(b.AlphaChannelOpt(), raw);
  EXPECT_TRUE(raw->IsAlpha());
  EXPECT_FALSE(raw->HasAlphaChannel());
  EXPECT_EQ(b.Alpha(2, 1), 9);

  // Passing the current channel again keeps one owner (freed once, with the bitmap).
  b.ReplaceAlphaChannel(std::unique_ptr<TVXBitmap>(b.AlphaChannel()));
  EXPECT_EQ(b.AlphaChannelOpt(), raw);

  b.ReplaceAlphaChannel(nullptr);
  EXPECT_FALSE(b.HasAlphaChannel());
}

TEST(BitmapAlphaOwnership, ReplaceFitsAForeignBitmapToTheOwner) {
  TVXBitmap b(4, 4, vx24RGB);
  b.SetOrigin(vxboTOPLEFT);
  auto small = std::make_unique<TVXBitmap>(2, 2, vx8g);
  small->SetPixels_vx8(0, 0, 10);
  small->SetPixels_vx8(1, 0, 20);
  small->SetPixels_vx8(0, 1, 30);
  small->SetPixels_vx8(1, 1, 40);
  b.ReplaceAlphaChannel(std::move(small));
  TVXBitmap* a = b.AlphaChannelOpt();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Width(), 4);
  EXPECT_EQ(a->Height(), 4);
  EXPECT_EQ(a->PixelFormat(), vx8g);
  EXPECT_EQ(a->Origin(), vxboTOPLEFT);
  EXPECT_EQ(AlphaValues(b), (std::vector<std::vector<int>>{
                                {10, 10, 20, 20}, {10, 10, 20, 20}, {30, 30, 40, 40}, {30, 30, 40, 40}}));

  auto colour = std::make_unique<TVXBitmap>(4, 4, vx24RGB);
  colour->Fill(RGBColor(90, 90, 90));
  b.ReplaceAlphaChannel(std::move(colour));
  EXPECT_EQ(b.AlphaChannelOpt()->PixelFormat(), vx8g);
  EXPECT_EQ(b.Alpha(3, 3), 90);
}

TEST(BitmapAlphaOwnership, ReplaceOnAChannelIsRefused) {
  TVXBitmap b(2, 2, vx24RGB);
  TVXBitmap* a = b.AlphaChannel();
  a->ReplaceAlphaChannel(std::make_unique<TVXBitmap>(2, 2, vx8g));  // freed, not kept
  EXPECT_FALSE(a->HasAlphaChannel());
}

TEST(BitmapAlphaOwnership, DetachHandsTheChannelOver) {
  TVXBitmap b(3, 2, vx24RGB);
  int changes;
  Changes(b, changes);
  EXPECT_EQ(b.DetachAlphaChannel(false), nullptr);
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(b.HasAlphaChannel());

  std::unique_ptr<TVXBitmap> made = b.DetachAlphaChannel(true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(b.HasAlphaChannel());
  EXPECT_EQ(made->Width(), 3);
  EXPECT_EQ(made->Pixels_vx8(2, 1), 255);

  b.SetAlpha(1, 1, 33);
  std::unique_ptr<TVXBitmap> kept = b.DetachAlphaChannel(true);
  ASSERT_NE(kept, nullptr);
  EXPECT_FALSE(b.HasAlphaChannel());
  EXPECT_EQ(kept->Pixels_vx8(1, 1), 33);

  // The detached channel can be given to another image; each bitmap frees only its own.
  TVXBitmap other(3, 2, vx8g);
  other.ReplaceAlphaChannel(std::move(kept));
  EXPECT_EQ(other.Alpha(1, 1), 33);

  EXPECT_EQ(made->DetachAlphaChannel(true), nullptr);  // a channel has none to give
}

// ---- SyncAlphaChannel ------------------------------------------------------------------------

TEST(BitmapAlphaSync, CreatesAMissingChannel) {
  TVXBitmap b(3, 2, vx24RGB);
  b.SyncAlphaChannel(false);
  ASSERT_TRUE(b.HasAlphaChannel());
  EXPECT_EQ(b.AlphaChannelOpt()->Width(), 3);
  EXPECT_TRUE(b.AlphaChannelOpt()->Full());
  EXPECT_EQ(b.Alpha(2, 1), 255);
}

TEST(BitmapAlphaSync, NearestNeighbourToTheOwnersSize) {
  for (const Storage& s : kStorages) {
    SCOPED_TRACE(s.name);
    StorageScope scope(s);
    auto b = Make(s, 6, 3, vx24RGB);
    TVXBitmap* a = b->AlphaChannel();
    a->SetWidth(3);  // changed from outside: 3 x 3, columns 10, 20, 30 per row + 100 x row
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) a->SetPixels_vx8(x, y, uint8_t(10 * (x + 1) + 100 * y));
    b->SyncAlphaChannel(false);
    a = b->AlphaChannelOpt();
    ASSERT_EQ(a->Width(), 6);
    ASSERT_EQ(a->Height(), 3);
    EXPECT_EQ(AlphaValues(*b), (std::vector<std::vector<int>>{{10, 10, 20, 20, 30, 30},
                                                              {110, 110, 120, 120, 130, 130},
                                                              {210, 210, 220, 220, 230, 230}}));
    EXPECT_FALSE(a->Full());
  }
}

TEST(BitmapAlphaSync, AntiAliasedResizeIsSmooth) {
  // A hard step from 0 to 255 between columns 3 and 4, enlarged twice: nearest neighbour keeps
  // the two values, the smooth resize passes through values between them.
  for (bool anti : {false, true}) {
    SCOPED_TRACE(anti);
    TVXBitmap b(16, 4, vx24RGB);
    TVXBitmap* a = b.AlphaChannel();
    a->SetWidth(8);
    a->SetHeight(2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 8; ++x) a->SetPixels_vx8(x, y, x < 4 ? 0 : 255);
    b.SyncAlphaChannel(anti);
    ASSERT_EQ(b.AlphaChannelOpt()->Width(), 16);
    bool between = false;
    for (int y = 0; y < 4; ++y) {
      EXPECT_EQ(b.Alpha(0, y), 0);
      EXPECT_EQ(b.Alpha(15, y), 255);
      for (int x = 0; x < 16; ++x) {
        between = between || (b.Alpha(x, y) > 0 && b.Alpha(x, y) < 255);
        if (x > 0) {
          EXPECT_GE(b.Alpha(x, y), b.Alpha(x - 1, y)) << x;  // overshoot is held to 0..255
        }
      }
      EXPECT_EQ(b.Alpha(7, y) + b.Alpha(8, y), 255) << "symmetric about the step";
    }
    EXPECT_EQ(between, anti);
  }
  // A uniform channel stays uniform and full, shrinking or growing.
  for (int size : {3, 40}) {
    TVXBitmap b(size, size, vx24RGB);
    TVXBitmap* a = b.AlphaChannel();
    a->SetWidth(10);
    a->SetHeight(10);
    a->Fill(255);
    b.SyncAlphaChannel(true);
    EXPECT_TRUE(b.AlphaChannelOpt()->Full()) << size;
    EXPECT_EQ(b.Alpha(size - 1, size / 2), 255);
  }
}

TEST(BitmapAlphaSync, ConvertsTheChannelToGrey) {
  TVXBitmap b(2, 2, vx24RGB);
  TVXBitmap* a = b.AlphaChannel();
  a->SetPixelFormat(vx24RGB);
  a->Fill(RGBColor(70, 70, 70));
  b.SyncAlphaChannel(false);
  EXPECT_EQ(b.AlphaChannelOpt()->PixelFormat(), vx8g);
  EXPECT_EQ(b.Alpha(1, 1), 70);
}

// ---- Alpha, SetAlpha, AlphaFill --------------------------------------------------------------

TEST(BitmapAlphaValues, ReadWriteAndFull) {
  TVXBitmap b(3, 2, vx24RGB);
  b.Fill(clWhite);
  ASSERT_TRUE(b.Full());
  EXPECT_EQ(b.Alpha(1, 1), 255);  // created on demand, opaque
  ASSERT_TRUE(b.HasAlphaChannel());
  TVXBitmap* a = b.AlphaChannelOpt();
  EXPECT_TRUE(a->Full());

  int changes;
  Changes(b, changes);
  b.SetAlpha(1, 1, 255);
  EXPECT_TRUE(a->Full());
  EXPECT_TRUE(b.Full());
  EXPECT_EQ(changes, 1);

  b.SetAlpha(2, 0, 40);
  EXPECT_EQ(b.Alpha(2, 0), 40);
  EXPECT_EQ(a->Pixels_vx8(2, 0), 40);
  EXPECT_FALSE(a->Full());
  EXPECT_FALSE(b.Full());
  EXPECT_EQ(changes, 2);

  // Outside the image: reads 0, writes nothing.
  for (auto [x, y] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 2}}) {
    EXPECT_EQ(b.Alpha(x, y), 0);
    b.SetAlpha(x, y, 1);
  }
  EXPECT_EQ(changes, 2);

  // On a channel itself, its own pixels.
  a->SetAlpha(0, 1, 5);
  EXPECT_EQ(a->Alpha(0, 1), 5);
  EXPECT_EQ(b.Alpha(0, 1), 5);
  EXPECT_FALSE(a->HasAlphaChannel());
}

TEST(BitmapAlphaFill, WholeChannel) {
  for (const Storage& s : kStorages) {
    SCOPED_TRACE(s.name);
    StorageScope scope(s);
    auto b = Make(s, 5, 3, vx24RGB);
    struct Case { int value; int stored; bool full; };
    for (Case c : {Case{255, 255, true}, Case{0, 0, false}, Case{300, 255, true}, Case{-4, 0, false}, Case{17, 17, false}}) {
      SCOPED_TRACE(c.value);
      b->AlphaFill(c.value);
      EXPECT_EQ(b->AlphaChannelOpt()->Full(), c.full);
      EXPECT_EQ(AlphaValues(*b), std::vector<std::vector<int>>(3, std::vector<int>(5, c.stored)));
    }
  }
}

TEST(BitmapAlphaFill, GradientEndsAndDirection) {
  struct Case {
    TVXGradientDirection dir;
    int w, h, start, end;
    std::vector<int> along;  // values along the gradient; the other axis is constant
  };
  const Case cases[] = {
      // s + MulDiv(i, e - s, n), quotient rounded to nearest, halves away from zero.
      {gdHorizontal, 5, 2, 0, 255, {0, 64, 128, 191, 255}},
      {gdVertical, 2, 5, 0, 255, {0, 64, 128, 191, 255}},
      {gdHorizontal, 3, 1, 200, 100, {200, 150, 100}},
      {gdVertical, 1, 4, 255, 0, {255, 170, 85, 0}},
      {gdHorizontal, 4, 1, 10, 11, {10, 10, 11, 11}},
      {gdHorizontal, 3, 1, 0, 1, {0, 1, 1}},        // 0.5 rounds up
      {gdHorizontal, 3, 1, 1, 0, {1, 0, 0}},        // -0.5 rounds down
      {gdHorizontal, 3, 1, 5, 400, {5, 130, 255}},  // values held to 0..255
      {gdHorizontal, 1, 3, 40, 90, {40}},           // one column: the start value
  };
  for (const Storage& s : kStorages) {
    StorageScope scope(s);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << s.name << " dir " << int(c.dir) << " " << c.start << ".." << c.end);
      auto b = Make(s, c.w, c.h, vx24RGB);
      b->AlphaFill(c.start, c.end, c.dir);
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
          ASSERT_EQ(b->Alpha(x, y), c.along[static_cast<size_t>(c.dir == gdHorizontal ? x : y)]) << x << "," << y;
      EXPECT_FALSE(b->AlphaChannelOpt()->Full());
    }
  }
  TVXBitmap full(3, 3, vx24RGB);
  full.AlphaFill(0);
  full.AlphaFill(255, 255, gdVertical);
  EXPECT_TRUE(full.AlphaChannelOpt()->Full());
}

TEST(BitmapAlphaFill, RectanglesAreClipped) {
  struct Case {
    int x1, y1, x2, y2;
    std::vector<std::vector<int>> expected;  // 4 x 3 channel, filled with 0 before
  };
  const int O = 255;
  const Case cases[] = {
      {1, 1, 2, 1, {{0, 0, 0, 0}, {0, O, O, 0}, {0, 0, 0, 0}}},
      {-3, -3, 0, 0, {{O, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {2, 1, 99, 99, {{0, 0, 0, 0}, {0, 0, O, O}, {0, 0, O, O}}},
      {4, 0, 9, 2, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},    // wholly outside
      {2, 2, 1, 2, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},    // inverted
      {-1, -1, 4, 3, {{O, O, O, O}, {O, O, O, O}, {O, O, O, O}}},  // covers all
  };
  for (const Storage& s : kStorages) {
    StorageScope scope(s);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << s.name << " (" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")");
      auto b = Make(s, 4, 3, vx24RGB);
      b->AlphaFill(0);
      int changes;
      Changes(*b, changes);
      b->AlphaFillRect(c.x1, c.y1, c.x2, c.y2, 255);
      EXPECT_EQ(AlphaValues(*b), c.expected);
      EXPECT_EQ(changes, 1);
      bool all = true;
      for (const auto& row : c.expected)
        for (int v : row) all = all && v == 255;
      EXPECT_EQ(b->AlphaChannelOpt()->Full(), all);
    }
  }
  // A gradient rectangle runs over its clipped part; a lower value clears Full.
  TVXBitmap g(6, 2, vx24RGB);
  g.AlphaFillRect(-2, 0, 2, 0, 0, 200, gdHorizontal);
  EXPECT_EQ(AlphaValues(g), (std::vector<std::vector<int>>{{0, 100, 200, 255, 255, 255}, {255, 255, 255, 255, 255, 255}}));
  EXPECT_FALSE(g.AlphaChannelOpt()->Full());
  g.AlphaFillRect(0, 0, 2, 0, 254);
  EXPECT_FALSE(g.AlphaChannelOpt()->Full());
}

// ---- SynchronizeRGBA -------------------------------------------------------------------------

TEST(BitmapAlphaRGBA, FourthBytesToTheChannelAndBack) {
  for (const Storage& s : kStorages) {
    SCOPED_TRACE(s.name);
    StorageScope scope(s);
    auto b = Make(s, 3, 2, vx32RGB);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) b->SetPixels_vx32RGB(x, y, TRGBA{uint8_t(x), uint8_t(y), 7, uint8_t(50 * x + 100 * y)});
    b->SynchronizeRGBA(true, true);
    EXPECT_EQ(b->PixelFormat(), vx24RGB);
    EXPECT_EQ(AlphaValues(*b), (std::vector<std::vector<int>>{{0, 50, 100}, {100, 150, 200}}));
    EXPECT_FALSE(b->AlphaChannelOpt()->Full());
    EXPECT_EQ(b->Pixels_vx24RGB(2, 1), (TRGB{2, 1, 7}));

    b->SetAlpha(0, 0, 9);
    b->SynchronizeRGBA(false, true);
    ASSERT_EQ(b->PixelFormat(), vx32RGB);
    EXPECT_EQ(b->Pixels_vx32RGB(0, 0), (TRGBA{0, 0, 7, 9}));
    EXPECT_EQ(b->Pixels_vx32RGB(2, 1), (TRGBA{2, 1, 7, 200}));
  }
}

TEST(BitmapAlphaRGBA, FormatKeptWithoutUpdateAndFullOnlyWhenOpaque) {
  TVXBitmap b(2, 1, vx32RGB);
  b.Fill(clWhite);  // fourth bytes 0 (an ordinary colour's top byte)
  b.SetPixels_vx32RGB(0, 0, TRGBA{1, 2, 3, 255});
  b.SetPixels_vx32RGB(1, 0, TRGBA{1, 2, 3, 255});
  b.SynchronizeRGBA(true, false);
  EXPECT_EQ(b.PixelFormat(), vx32RGB);
  EXPECT_TRUE(b.AlphaChannelOpt()->Full());
  b.SetPixels_vx32RGB(1, 0, TRGBA{1, 2, 3, 254});
  b.SynchronizeRGBA(true, false);
  EXPECT_FALSE(b.AlphaChannelOpt()->Full());
  EXPECT_EQ(b.Alpha(1, 0), 254);

  // Channel to fourth bytes without a channel: opaque, and no channel is made.
  TVXBitmap c(2, 1, vx24RGB);
  c.SynchronizeRGBA(false, true);
  ASSERT_EQ(c.PixelFormat(), vx32RGB);
  EXPECT_EQ(c.Pixels_vx32RGB(1, 0).a, 255);
  EXPECT_FALSE(c.HasAlphaChannel());

  // Other formats are not touched when converting is not asked for.
  TVXBitmap g(2, 1, vx8g);
  g.SynchronizeRGBA(false, false);
  g.SynchronizeRGBA(true, true);
  EXPECT_EQ(g.PixelFormat(), vx8g);
  EXPECT_FALSE(g.HasAlphaChannel());
}

// ---- SetTransparentColors --------------------------------------------------------------------

TEST(BitmapAlphaTransparentColors, ColourRangesPerFormat) {
  // Pixels: inside, on both bounds, and one component just outside each way.
  const TRGB lo = CreateRGB(10, 20, 30), hi = CreateRGB(40, 50, 60);
  const TRGB pixels[] = {CreateRGB(25, 35, 45), lo, hi, CreateRGB(9, 35, 45), CreateRGB(25, 51, 45), CreateRGB(25, 35, 29)};
  const int expected[] = {7, 7, 7, 255, 255, 255};
  for (const Storage& s : kStorages) {
    StorageScope scope(s);
    for (TVXPixelFormat pf : {vx24RGB, vx32RGB}) {
      SCOPED_TRACE(testing::Message() << s.name << " " << VXPixelFormatName(pf));
      auto b = Make(s, 6, 2, pf);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x) b->SetPixels(x, y, pixels[x]);
      b->SetTransparentColors(lo, hi, 7);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x) {
          EXPECT_EQ(b->Alpha(x, y), expected[x]) << x << "," << y;
          if (pf == vx32RGB) {
            EXPECT_EQ(b->Pixels_vx32RGB(x, y).a, expected[x]) << x << "," << y;
          }
          EXPECT_EQ(b->Pixels(x, y), pixels[x]);
        }
      EXPECT_FALSE(b->AlphaChannelOpt()->Full());
    }
  }
}

TEST(BitmapAlphaTransparentColors, PlatformColoursMatchTheRecordForm) {
  TVXBitmap b(2, 1, vx24RGB);
  b.SetPixels_vx24RGB(0, 0, CreateRGB(200, 0, 0));
  b.SetPixels_vx24RGB(1, 0, CreateRGB(0, 0, 200));
  b.SetTransparentColors(RGBColor(150, 0, 0), RGBColor(255, 0, 0), 0);  // red in the low byte
  EXPECT_EQ(b.Alpha(0, 0), 0);
  EXPECT_EQ(b.Alpha(1, 0), 255);
}

TEST(BitmapAlphaTransparentColors, OneBitPicksBlackOrWhite) {
  struct Case { uint8_t minRed; int black, white; };
  for (Case c : {Case{0, 3, 255}, Case{1, 255, 3}, Case{255, 255, 3}}) {
    SCOPED_TRACE(int(c.minRed));
    TVXBitmap b(10, 1, vx1g);
    b.Fill(0);
    b.SetPixels_vx1g(9, 0, true);
    b.SetTransparentColors(CreateRGB(c.minRed, 0, 0), CreateRGB(255, 255, 255), 3);
    EXPECT_EQ(b.Alpha(0, 0), c.black);
    EXPECT_EQ(b.Alpha(8, 0), c.black);
    EXPECT_EQ(b.Alpha(9, 0), c.white);
  }
}

TEST(BitmapAlphaTransparentColors, OtherFormatsAreLeftAlone) {
  for (TVXPixelFormat pf : {vx8g, vx8p, vx16g, vx48RGB, vxCMYK, vx32f}) {
    SCOPED_TRACE(VXPixelFormatName(pf));
    TVXBitmap b(2, 2, pf);
    b.Fill(0);
    int changes;
    Changes(b, changes);
    b.SetTransparentColors(CreateRGB(0, 0, 0), CreateRGB(255, 255, 255), 0);
    EXPECT_FALSE(b.HasAlphaChannel());
    EXPECT_EQ(changes, 0);
  }
}

TEST(BitmapAlphaTransparentColors, FullIsRecomputed) {
  TVXBitmap b(2, 1, vx24RGB);
  b.Fill(clBlack);
  b.AlphaFill(0);
  b.SetTransparentColors(CreateRGB(0, 0, 0), CreateRGB(0, 0, 0), 255);  // every pixel matches
  EXPECT_TRUE(b.AlphaChannelOpt()->Full());
  b.SetTransparentColors(CreateRGB(0, 0, 0), CreateRGB(0, 0, 0), 10);
  EXPECT_FALSE(b.AlphaChannelOpt()->Full());
}

// ---- FeatherAlphaEdges -----------------------------------------------------------------------

// Expected feathering, computed directly: each value scaled by min(1, d / (depth + 1)), d the
// distance to the nearest pixel with alpha 0 or outside the image (Euclidean, or city-block when
// quick), rounded to nearest (ties to even).
std::vector<std::vector<int>> FeatherReference(const std::vector<std::vector<int>>& a, int depth, bool quick) {
  const int h = static_cast<int>(a.size()), w = static_cast<int>(a[0].size());
  auto dist = [&](int dx, int dy) { return quick ? double(std::abs(dx) + std::abs(dy)) : std::sqrt(double(dx * dx + dy * dy)); };
  std::vector<std::vector<int>> out = a;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double d = std::min({double(x + 1), double(w - x), double(y + 1), double(h - y)});
      for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx)
          if (a[static_cast<size_t>(yy)][static_cast<size_t>(xx)] == 0) d = std::min(d, dist(xx - x, yy - y));
      const double R = depth + 1;
      const int v = a[static_cast<size_t>(y)][static_cast<size_t>(x)];
      out[static_cast<size_t>(y)][static_cast<size_t>(x)] = d >= R ? v : static_cast<int>(std::nearbyint(v * d / R));
    }
  return out;
}

TEST(BitmapAlphaFeather, RampFromTheEdgesInward) {
  TVXBitmap b(12, 9, vx24RGB);
  b.AlphaFill(255);
  b.FeatherAlphaEdges(3, false);
  // Along the middle row: 1/4, 2/4, 3/4 of 255 over three pixels, then untouched.
  const std::vector<int> mid = AlphaValues(b)[4];
  EXPECT_EQ(mid, (std::vector<int>{64, 128, 191, 255, 255, 255, 255, 255, 255, 191, 128, 64}));
  EXPECT_EQ(b.Alpha(0, 0), 64);
  EXPECT_FALSE(b.AlphaChannelOpt()->Full());
}

TEST(BitmapAlphaFeather, MatchesTheDistanceDefinition) {
  // A pseudo-random pattern of holes and partial values, every storage, both variants, depths
  // smaller and larger than the image.
  const int w = 17, h = 13;
  std::vector<std::vector<int>> pattern(h, std::vector<int>(w));
  uint32_t seed = 12345;
  for (auto& row : pattern)
    for (int& v : row) {
      seed = seed * 1103515245u + 12345u;
      const uint32_t r = (seed >> 16) % 100;
      v = r < 12 ? 0 : r < 20 ? int(r * 7) : 255;
    }
  for (const Storage& s : kStorages) {
    StorageScope scope(s);
    for (bool quick : {false, true})
      for (int depth : {1, 4, 30}) {
        SCOPED_TRACE(testing::Message() << s.name << " quick " << quick << " depth " << depth);
        auto b = Make(s, w, h, vx24RGB);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) b->SetAlpha(x, y, uint8_t(pattern[size_t(y)][size_t(x)]));
        ASSERT_EQ(b->AlphaChannelOpt()->Location(), s.loc);
        int changes;
        Changes(*b, changes);
        b->FeatherAlphaEdges(depth, quick);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(AlphaValues(*b), FeatherReference(pattern, depth, quick));
      }
  }
}

TEST(BitmapAlphaFeather, QuickDiffersOnDiagonals) {
  // One transparent pixel in an opaque field far from the borders; (+1, +1) from it is √2 away
  // in the exact variant and 2 steps in the quick one.
  for (bool quick : {false, true}) {
    TVXBitmap b(21, 21, vx24RGB);
    b.AlphaFill(255);
    b.SetAlpha(10, 10, 0);
    b.FeatherAlphaEdges(3, quick);
    EXPECT_EQ(b.Alpha(11, 11), quick ? 128 : 90) << quick;
    EXPECT_EQ(b.Alpha(11, 10), 64);
    EXPECT_EQ(b.Alpha(10, 10), 0);
  }
}

TEST(BitmapAlphaFeather, NothingToDo) {
  TVXBitmap b(4, 4, vx24RGB);
  int changes;
  Changes(b, changes);
  b.FeatherAlphaEdges(3, false);  // no channel: none is made
  EXPECT_FALSE(b.HasAlphaChannel());
  EXPECT_EQ(changes, 0);

  b.AlphaFill(200);
  Changes(b, changes);
  for (int depth : {0, -2}) b.FeatherAlphaEdges(depth, false);
  b.AlphaChannelOpt()->FeatherAlphaEdges(3, false);  // on the channel itself
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(AlphaValues(b), std::vector<std::vector<int>>(4, std::vector<int>(4, 200)));

  b.AlphaFill(0);
  b.FeatherAlphaEdges(2, true);  // all transparent stays so
  EXPECT_EQ(AlphaValues(b), std::vector<std::vector<int>>(4, std::vector<int>(4, 0)));
}

// ---- Full and Fill per format ----------------------------------------------------------------

TEST(BitmapAlphaFull, SyncFullPerFormat) {
  for (const Storage& s : kStorages) {
    StorageScope scope(s);
    for (TVXPixelFormat pf : {vx1g, vx8g, vx8p, vx16g, vx32f, vx24RGB, vx48RGB, vxCMYK, vx32RGB}) {
      SCOPED_TRACE(testing::Message() << s.name << " " << VXPixelFormatName(pf));
      auto b = Make(s, 9, 3, pf);  // 9 wide: a vx1g row ends inside its second byte
      // The maximum: every byte 255, or 1.0 for floats.
      if (pf == vx32f) b->Fill(1.0);
      else
        for (int y = 0; y < 3; ++y) std::memset(b->ScanLine(y), 0xFF, static_cast<size_t>(b->Rowlen()));
      b->SetFull(false);
      b->SyncFull();
      EXPECT_TRUE(b->Full());
      // One pixel below the maximum, written through its row, in the last row and column.
      auto* row = static_cast<uint8_t*>(b->ScanLine(2));
      if (pf == vx1g) row[1] &= 0x7F;
      else row[8 * (BitsOf(pf) / 8) + (pf == vx32f ? 3 : 0)] = 0;  // (a float's high byte)
      b->SetFull(true);
      b->SyncFull();
      EXPECT_FALSE(b->Full());
    }
  }
  // Padding bits after the last pixel of a vx1g row do not count.
  TVXBitmap m(9, 1, vx1g);
  std::memset(m.ScanLine(0), 0, static_cast<size_t>(m.Rowlen()));
  for (int x = 0; x < 9; ++x) m.SetPixels_vx1g(x, 0, true);
  m.SyncFull();
  EXPECT_TRUE(m.Full());
  // Empty bitmaps are not full.
  TVXBitmap e;
  e.SetFull(true);
  e.SyncFull();
  EXPECT_FALSE(e.Full());
}

TEST(BitmapAlphaFull, TypedWritesBelowTheMaximumClearFull) {
  struct Case {
    TVXPixelFormat pf;
    double max;
    void (*writeMax)(TVXBitmap&);
    void (*writeLess)(TVXBitmap&);
  };
  const Case cases[] = {
      {vx16g, 65535, [](TVXBitmap& b) { b.SetPixels_vx16g(0, 0, 65535); }, [](TVXBitmap& b) { b.SetPixels_vx16g(0, 0, 65534); }},
      {vx24RGB, clWhite, [](TVXBitmap& b) { b.SetPixels_vx24RGB(0, 0, CreateRGB(255, 255, 255)); },
       [](TVXBitmap& b) { b.SetPixels_vx24RGB(0, 0, CreateRGB(255, 254, 255)); }},
      {vx32RGB, clWhite, [](TVXBitmap& b) { b.SetPixels_vx32RGB(0, 0, TRGBA{255, 255, 255, 0}); },
       [](TVXBitmap& b) { b.SetPixels_vx32RGB(0, 0, TRGBA{254, 255, 255, 255}); }},
      {vx32f, 1.0, [](TVXBitmap& b) { b.SetPixels_vx32f(0, 0, 1.0f); }, [](TVXBitmap& b) { b.SetPixels_vx32f(0, 0, 0.5f); }},
      {vx48RGB, clWhite, [](TVXBitmap& b) { b.SetPixels_vx48RGB(0, 0, TRGB48{65535, 65535, 65535}); },
       [](TVXBitmap& b) { b.SetPixels_vx48RGB(0, 0, TRGB48{65535, 0, 65535}); }},
      {vxCMYK, clWhite, [](TVXBitmap& b) { b.SetPixels_vxCMYK(0, 0, TCMYK{255, 255, 255, 255}); },
       [](TVXBitmap& b) { b.SetPixels_vxCMYK(0, 0, TCMYK{255, 255, 255, 0}); }},
      {vx8g, 255, [](TVXBitmap& b) { b.SetPixels(0, 0, CreateRGB(255, 255, 255)); },
       [](TVXBitmap& b) { b.SetPixels(0, 0, CreateRGB(255, 0, 255)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(VXPixelFormatName(c.pf));
    TVXBitmap b(2, 2, c.pf);
    b.Fill(c.max);
    ASSERT_TRUE(b.Full());
    c.writeMax(b);
    EXPECT_TRUE(b.Full());
    c.writeLess(b);
    EXPECT_FALSE(b.Full());
  }
  TVXBitmap lab(1, 1, vxCIELab);
  lab.SetFull(true);
  lab.SetPixels_vxCIELab(0, 0, TCIELab{255, 0, 0});
  EXPECT_FALSE(lab.Full());
}

TEST(BitmapAlphaFull, FillOutOfRangeValues) {
  struct Case { TVXPixelFormat pf; double value; int pixel; bool full; };
  const Case cases[] = {
      {vx8g, std::numeric_limits<double>::quiet_NaN(), 0, false},
      {vx8g, 1e300, 0, false},  // held to the 64-bit range, whose low byte here is 0
      {vx8g, 255.9, 255, true},
      {vx8g, 256, 0, false},    // the byte of Trunc(Value)
      {vx8g, -1, 255, true},
      {vx1g, 0.5, 0, false},    // Trunc(0.5) = 0 clears
      {vx1g, -1e300, 255, true},
      {vx16g, 65536 + 65535, 65535, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << VXPixelFormatName(c.pf) << " " << c.value);
    TVXBitmap b(3, 1, c.pf);
    b.Fill(c.value);
    EXPECT_EQ(b.Full(), c.full);
    const int got = c.pf == vx1g ? (b.Pixels_vx1g(2, 0) ? 255 : 0) : c.pf == vx16g ? b.Pixels_vx16g(2, 0) : b.Pixels_vx8(2, 0);
    EXPECT_EQ(got, c.pixel);
  }
}

TEST(BitmapAlphaFull, ChannelCreatedOpaqueAndFull) {
  for (const Storage& s : kStorages) {
    SCOPED_TRACE(s.name);
    StorageScope scope(s);
    auto b = Make(s, 4, 3, vx24RGB);
    TVXBitmap* a = b->AlphaChannel();
    EXPECT_TRUE(a->IsAlpha());
    EXPECT_EQ(a->PixelFormat(), vx8g);
    EXPECT_EQ(a->Origin(), s.origin);
    EXPECT_EQ(a->Location(), s.loc);
    EXPECT_TRUE(a->Full());
    EXPECT_EQ(AlphaValues(*b), std::vector<std::vector<int>>(3, std::vector<int>(4, 255)));
    EXPECT_EQ(a->AlphaChannel(), nullptr);
  }
}

}  // namespace
