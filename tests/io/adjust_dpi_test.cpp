// Square pixels after a load (AdjustDPIToSquarePixels): the image is rescaled along one axis so
// that both resolutions agree. Without FilteredAdjustDPI the pixels are picked, never mixed, and
// keep their format; with it the image becomes 24-bit and goes through the default resample
// filter. The alpha channel is always picked without filtering.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "io/vantrix_io.h"
#include "settings/global_settings.h"

namespace vx {
namespace {

// The stored bits of pixel (x, y): one value for vx1g, else its bytes.
std::vector<uint8_t> StoredPixel(TVXBitmap& b, int x, int y) {
  const auto* row = static_cast<const uint8_t*>(b.ScanLine(y));
  const int bits = BitsOf(b.PixelFormat());
  if (bits == 1) return {uint8_t((row[x >> 3] >> (7 - (x & 7))) & 1)};
  const size_t n = size_t(bits / 8);
  return std::vector<uint8_t>(row + size_t(x) * n, row + size_t(x + 1) * n);
}

// A W x H bitmap of format Pf whose pixels all differ (while W x H x bytes per pixel < 256).
void FillDistinct(TVXBitmap& b, int W, int H, TVXPixelFormat Pf) {
  ASSERT_TRUE(b.Allocate(W, H, Pf));
  if (Pf == vx8p)
    for (int i = 0; i < b.GetPaletteLength(); ++i) b.SetPalette(i, CreateRGB(uint8_t(i), uint8_t(255 - i), 7));
  for (int y = 0; y < H; ++y) {
    auto* row = static_cast<uint8_t*>(b.ScanLine(y));
    if (Pf == vx1g) {
      for (int x = 0; x < W; ++x) {
        const auto m = uint8_t(0x80 >> (x & 7));
        row[x >> 3] = ((x + y) & 1) ? uint8_t(row[x >> 3] | m) : uint8_t(row[x >> 3] & ~m);
      }
      continue;
    }
    const size_t n = size_t(BitsOf(Pf) / 8);
    for (int x = 0; x < W; ++x)
      for (size_t k = 0; k < n; ++k) row[size_t(x) * n + k] = uint8_t((size_t(y) * size_t(W) + size_t(x)) * n + k + 1);
  }
}

// Sets the record of an attached bitmap to its size and the given resolutions.
void SetResolution(TVantrixIO& io, int DpiX, int DpiY) {
  TIOParams& p = io.ActiveParams();
  p.SetWidth(io.VXBitmap()->Width());
  p.SetHeight(io.VXBitmap()->Height());
  p.SetDpiX(DpiX);
  p.SetDpiY(DpiY);
}

struct TShapeCase {
  const char* name;
  int w, h, dpiX, dpiY;
  int wantW, wantH, wantDpi;
};

const TShapeCase kShapes[] = {
    {"wide_taller", 4, 2, 200, 100, 4, 4, 200},   // the height follows the horizontal resolution
    {"tall_wider", 2, 4, 100, 200, 4, 4, 200},    // the width follows the vertical resolution
    {"wide_shorter", 6, 4, 100, 200, 6, 2, 100},  // rescaling may shrink
};

const TVXPixelFormat kFormats[] = {vx1g, vx8p, vx8g, vx16g, vx24RGB, vx32f, vxCMYK, vx48RGB, vxCIELab, vx32RGB};

TEST(IoAdjustDpi, UnfilteredPicksThePixelsAndKeepsTheFormat) {
  for (const TShapeCase& c : kShapes)
    for (TVXPixelFormat pf : kFormats) {
      SCOPED_TRACE(std::string(c.name) + " " + VXPixelFormatName(pf));
      TVXBitmap src, b;
      FillDistinct(src, c.w, c.h, pf);
      FillDistinct(b, c.w, c.h, pf);
      TVantrixIO io;
      io.SetAttachedVXBitmap(&b);
      SetResolution(io, c.dpiX, c.dpiY);
      io.AdjustDPIToSquarePixels();
      ASSERT_EQ(b.Width(), c.wantW);
      ASSERT_EQ(b.Height(), c.wantH);
      ASSERT_EQ(b.PixelFormat(), pf);
      EXPECT_EQ(io.ActiveParams().Width(), c.wantW);
      EXPECT_EQ(io.ActiveParams().Height(), c.wantH);
      EXPECT_EQ(io.ActiveParams().DpiX(), c.wantDpi);
      EXPECT_EQ(io.ActiveParams().DpiY(), c.wantDpi);
      if (pf == vx8p) {
        for (int i = 0; i < src.GetPaletteLength(); ++i) EXPECT_EQ(b.GetPalette(i), src.GetPalette(i)) << i;
      }
      for (int y = 0; y < c.wantH; ++y)
        for (int x = 0; x < c.wantW; ++x)
          EXPECT_EQ(StoredPixel(b, x, y), StoredPixel(src, x * c.w / c.wantW, y * c.h / c.wantH)) << x << "," << y;
    }
}

// The filter of the settings in force for one test.
class TDefaultFilter {
public:
  explicit TDefaultFilter(TResampleFilter F) : fSaved(VXGlobalSettings().DefaultResampleFilter()) {
    VXGlobalSettings().SetDefaultResampleFilter(F);
  }
  ~TDefaultFilter() { VXGlobalSettings().SetDefaultResampleFilter(fSaved); }

private:
  TResampleFilter fSaved;
};

// A 4 x 2 grey image, black above white, at 200 x 100 dpi: it becomes 4 x 4.
void LoadBlackAboveWhite(TVXBitmap& b, TVantrixIO& io) {
  ASSERT_TRUE(b.Allocate(4, 2, vx8g));
  std::memset(b.ScanLine(0), 0, 4);
  std::memset(b.ScanLine(1), 255, 4);
  io.SetAttachedVXBitmap(&b);
  SetResolution(io, 200, 100);
}

TEST(IoAdjustDpi, FilteredGoesTo24BitThroughTheDefaultFilter) {
  TDefaultFilter linear(rfFastLinear);
  TVXBitmap b;
  TVantrixIO io;
  io.SetFilteredAdjustDPI(true);
  LoadBlackAboveWhite(b, io);
  io.AdjustDPIToSquarePixels();
  ASSERT_EQ(b.PixelFormat(), vx24RGB);
  ASSERT_EQ(b.Width(), 4);
  ASSERT_EQ(b.Height(), 4);
  EXPECT_EQ(io.ActiveParams().DpiY(), 200);
  // Black at the top, white at the bottom, growing lighter downwards with some row mixed from
  // both (picking pixels would give only black and white); every column alike, grey stays grey.
  bool mixed = false;
  for (int y = 0; y < 4; ++y) {
    const TRGB c = b.Pixels(0, y);
    EXPECT_TRUE(c.r == c.g && c.g == c.b) << y;
    if (y > 0) {
      EXPECT_LE(b.Pixels(0, y - 1).r, c.r) << y;
    }
    mixed = mixed || (c.r > 0 && c.r < 255);
    for (int x = 1; x < 4; ++x) EXPECT_EQ(b.Pixels(x, y), c) << x << "," << y;
  }
  EXPECT_EQ(b.Pixels(0, 0), CreateRGB(0, 0, 0));
  EXPECT_EQ(b.Pixels(0, 3), CreateRGB(255, 255, 255));
  EXPECT_TRUE(mixed);
}

TEST(IoAdjustDpi, FilteredFollowsTheSettingsFilter) {
  TDefaultFilter none(rfNone);
  TVXBitmap b;
  TVantrixIO io;
  io.SetFilteredAdjustDPI(true);
  LoadBlackAboveWhite(b, io);
  io.AdjustDPIToSquarePixels();
  ASSERT_EQ(b.PixelFormat(), vx24RGB);
  const uint8_t want[] = {0, 0, 255, 255};
  for (int y = 0; y < 4; ++y) EXPECT_EQ(b.Pixels(1, y), CreateRGB(want[y], want[y], want[y])) << y;
}

TEST(IoAdjustDpi, UnfilteredLeavesGreyImagesGrey) {
  TVXBitmap b;
  TVantrixIO io;
  LoadBlackAboveWhite(b, io);
  io.AdjustDPIToSquarePixels();
  ASSERT_EQ(b.PixelFormat(), vx8g);
  const uint8_t want[] = {0, 0, 255, 255};
  for (int y = 0; y < 4; ++y) EXPECT_EQ(b.Pixels_vx8(2, y), want[y]) << y;
}

TEST(IoAdjustDpi, TheAlphaChannelIsPickedWithTheFilterOrWithout) {
  TDefaultFilter linear(rfFastLinear);
  for (bool filtered : {false, true}) {
    SCOPED_TRACE(filtered ? "filtered" : "unfiltered");
    TVXBitmap b;
    FillDistinct(b, 2, 4, vx24RGB);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 2; ++x) b.SetAlpha(x, y, uint8_t(10 + 40 * y + x));
    TVantrixIO io;
    io.SetFilteredAdjustDPI(filtered);
    io.SetAttachedVXBitmap(&b);
    SetResolution(io, 100, 300);  // 2 x 4 becomes 6 x 4
    io.AdjustDPIToSquarePixels();
    ASSERT_EQ(b.Width(), 6);
    ASSERT_EQ(b.Height(), 4);
    ASSERT_TRUE(b.HasAlphaChannel());
    ASSERT_EQ(b.AlphaChannel()->Width(), 6);
    ASSERT_EQ(b.AlphaChannel()->Height(), 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) EXPECT_EQ(b.Alpha(x, y), 10 + 40 * y + x / 3) << x << "," << y;
  }
}

TEST(IoAdjustDpi, SquarePixelsAndMissingResolutionsLeaveTheImage) {
  const struct {
    const char* name;
    int dpiX, dpiY;
  } cases[] = {{"square", 150, 150}, {"no horizontal", 0, 150}, {"no vertical", 150, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TVXBitmap b;
    FillDistinct(b, 3, 2, vx24RGB);
    TVantrixIO io;
    io.SetAttachedVXBitmap(&b);
    SetResolution(io, c.dpiX, c.dpiY);
    io.AdjustDPIToSquarePixels();
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_EQ(StoredPixel(b, 2, 1), (std::vector<uint8_t>{16, 17, 18}));
  }
}

}  // namespace
}  // namespace vx
