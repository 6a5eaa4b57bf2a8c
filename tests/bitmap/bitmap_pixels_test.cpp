// TVXBitmap pixels: the typed accessors and their byte layout, the Full flag, Fill per format,
// palette bounds, the format check of operations and virtual bitmaps.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "bitmap/bitmap.h"
#include "bitmap/color_convert.h"

using namespace vx;

namespace {

// Clears every byte of every row, row padding included, through ScanLine and Rowlen, so tests
// start from a known all-zero image.
void Zero(TVXBitmap& b) {
  for (int y = 0; y < b.Height(); ++y) std::memset(b.ScanLine(y), 0, static_cast<size_t>(b.Rowlen()));
}

// Writes one pixel in the middle of a zeroed 3 x 3 image and reads it back; its neighbours stay
// zero, so the accessor addresses exactly one pixel of its size.
template <typename T>
void RoundTrip(TVXPixelFormat pf, T value, T (TVXBitmap::*get)(int, int), void (TVXBitmap::*set)(int, int, T)) {
  // The format name is traced so a failure names the RoundTrip call it came from.
  SCOPED_TRACE(VXPixelFormatName(pf));
  TVXBitmap b(3, 3, pf);
  Zero(b);
  (b.*set)(1, 1, value);
  EXPECT_EQ((b.*get)(1, 1), value);
  // The four neighbours share the written pixel's row or column; if all read as zero, the setter
  // wrote only its own pixel's bytes.
  for (auto [x, y] : {std::pair{0, 1}, {2, 1}, {1, 0}, {1, 2}}) EXPECT_EQ((b.*get)(x, y), T{}) << x << "," << y;
  // Outside the image: reads give zero, writes are dropped.
  EXPECT_EQ((b.*get)(3, 1), T{});
  // A negative x is outside the image as well, and reads as zero like x = 3 does.
  EXPECT_EQ((b.*get)(-1, 1), T{});
  (b.*set)(3, 1, value);
  (b.*set)(-1, 1, value);
  // Checks that the dropped write at (3, 1) did not spill into the first pixel of the next row.
  EXPECT_EQ((b.*get)(0, 2), T{});
}

// Each value has distinct bytes or channels, so a setter and getter that disagree on byte order or
// channel order would fail the comparison.
TEST(BitmapPixels, TypedAccessorsRoundTrip) {
  RoundTrip<uint8_t>(vx8g, 200, &TVXBitmap::Pixels_vx8, &TVXBitmap::SetPixels_vx8);
  RoundTrip<uint8_t>(vx8p, 17, &TVXBitmap::Pixels_vx8, &TVXBitmap::SetPixels_vx8);
  RoundTrip<uint16_t>(vx16g, 0xBEEF, &TVXBitmap::Pixels_vx16g, &TVXBitmap::SetPixels_vx16g);
  RoundTrip<TRGB>(vx24RGB, TRGB{1, 2, 3}, &TVXBitmap::Pixels_vx24RGB, &TVXBitmap::SetPixels_vx24RGB);
  RoundTrip<TRGBA>(vx32RGB, TRGBA{1, 2, 3, 4}, &TVXBitmap::Pixels_vx32RGB, &TVXBitmap::SetPixels_vx32RGB);
  RoundTrip<float>(vx32f, 0.625f, &TVXBitmap::Pixels_vx32f, &TVXBitmap::SetPixels_vx32f);
  RoundTrip<TCMYK>(vxCMYK, TCMYK{1, 2, 3, 4}, &TVXBitmap::Pixels_vxCMYK, &TVXBitmap::SetPixels_vxCMYK);
  RoundTrip<TCIELab>(vxCIELab, TCIELab{200, -5, 7}, &TVXBitmap::Pixels_vxCIELab, &TVXBitmap::SetPixels_vxCIELab);
  RoundTrip<TRGB48>(vx48RGB, TRGB48{1000, 2000, 3000}, &TVXBitmap::Pixels_vx48RGB, &TVXBitmap::SetPixels_vx48RGB);
}

TEST(BitmapPixels, ByteLayoutOfMultiByteFormats) {
  TVXBitmap g16(2, 1, vx16g);
  g16.SetPixels_vx16g(1, 0, 0xBEEF);
  auto* r = static_cast<uint8_t*>(g16.ScanLine(0));
  EXPECT_EQ(r[2], 0xEF);  // little-endian
  EXPECT_EQ(r[3], 0xBE);

  TVXBitmap rgb(2, 1, vx24RGB);
  rgb.SetPixels_vx24RGB(1, 0, CreateRGB(30, 20, 10));
  r = static_cast<uint8_t*>(rgb.ScanLine(0));
  EXPECT_EQ((std::vector<uint8_t>{r[3], r[4], r[5]}), (std::vector<uint8_t>{10, 20, 30}));  // blue first
  // The pointer accessor agrees with that layout: pixel 1 starts 1 x 3 bytes into the row.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(rgb.PPixels_vx24RGB(1, 0)), r + 3);

  TVXBitmap rgb48(2, 1, vx48RGB);
  rgb48.SetPixels_vx48RGB(1, 0, TRGB48{0x0102, 0x0304, 0x0506});
  r = static_cast<uint8_t*>(rgb48.ScanLine(0));
  // Each 16-bit channel is stored low byte first, and pixel 1 starts at byte 6 = 1 x 6.
  EXPECT_EQ((std::vector<uint8_t>(r + 6, r + 12)), (std::vector<uint8_t>{2, 1, 4, 3, 6, 5}));  // red first
  EXPECT_EQ(reinterpret_cast<uint8_t*>(rgb48.PPixels_vx48RGB(1, 0)), r + 6);

  TVXBitmap rgba(2, 1, vx32RGB);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(rgba.PPixels_vx32RGB(1, 0)), static_cast<uint8_t*>(rgba.ScanLine(0)) + 4);
  // x = 2 is past the last column of a 2-wide image, so the pointer accessor returns null instead
  // of an address.
  EXPECT_EQ(rgba.PPixels_vx32RGB(2, 0), nullptr);
}

TEST(BitmapPixels, OneBitLeftmostPixelIsMostSignificant) {
  TVXBitmap b(12, 1, vx1g);
  Zero(b);
  auto* r = static_cast<uint8_t*>(b.ScanLine(0));
  struct Case { int x; int byte; uint8_t mask; };
  // Pixel x is bit 7 - (x & 7) of byte x >> 3; for example x = 11 is byte 1, bit 4, which gives
  // the mask 0x10.
  for (Case c : {Case{0, 0, 0x80}, Case{1, 0, 0x40}, Case{7, 0, 0x01}, Case{8, 1, 0x80}, Case{11, 1, 0x10}}) {
    SCOPED_TRACE(c.x);
    b.SetPixels_vx1g(c.x, 0, true);
    EXPECT_EQ(r[c.byte], c.mask);
    EXPECT_TRUE(b.Pixels_vx1g(c.x, 0));
    // Clearing the bit returns the byte to zero, so each case starts from an all-zero row.
    b.SetPixels_vx1g(c.x, 0, false);
    EXPECT_EQ(r[c.byte], 0);
    EXPECT_FALSE(b.Pixels_vx1g(c.x, 0));
  }
}

// Writing the maximum value leaves Full set. Writing any lower value clears it.
TEST(BitmapPixels, WritingBelowMaximumClearsFull) {
  TVXBitmap g(2, 2, vx8g);
  g.Fill(255);
  ASSERT_TRUE(g.Full());
  g.SetPixels_vx8(0, 0, 255);
  EXPECT_TRUE(g.Full());
  g.SetPixels_vx8(0, 0, 254);
  EXPECT_FALSE(g.Full());

  // Nine pixels wide, so pixel 8 sits alone in the second byte of its row.
  TVXBitmap m(9, 2, vx1g);
  m.Fill(1);
  ASSERT_TRUE(m.Full());
  m.SetPixels_vx1g(8, 1, true);
  EXPECT_TRUE(m.Full());
  m.SetPixels_vx1g(8, 1, false);
  EXPECT_FALSE(m.Full());
}

TEST(BitmapFill, SetsEveryPixelAndFullPerFormat) {
  struct Case {
    TVXPixelFormat pf;
    double value;
    bool full;
    TRGB colour;  // every pixel, through the converting accessor
  };
  const TRGB white{255, 255, 255}, black{0, 0, 0};
  const Case cases[] = {
      {vx1g, 1, true, white},
      {vx1g, 0, false, black},
      {vx8g, 255, true, white},
      {vx8g, 254, false, TRGB{254, 254, 254}},
      {vx16g, 65535, true, white},
      {vx16g, 0x1234, false, TRGB{0x12, 0x12, 0x12}},
      {vx32f, 1.0, true, white},
      {vx32f, 0.5, false, TRGB{127, 127, 127}},
      {vx24RGB, clWhite, true, white},
      {vx24RGB, RGBColor(10, 20, 30), false, CreateRGB(10, 20, 30)},
      {vx48RGB, clWhite, true, white},
      {vx48RGB, RGBColor(1, 2, 3), false, CreateRGB(1, 2, 3)},
      {vxCMYK, clWhite, true, white},
      // (through the CMYK profile red is out of gamut: it comes back as the profile's red)
      {vxCMYK, clRed, false, VXCMYK2RGB(VXRGB2CMYK(CreateRGB(255, 0, 0)))},
      {vxCIELab, clBlack, false, black},
      {vx32RGB, clWhite, true, white},
      {vx32RGB, RGBColor(10, 20, 30), false, CreateRGB(10, 20, 30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << VXPixelFormatName(c.pf) << " " << c.value);
    TVXBitmap b(11, 3, c.pf);
    // The flag is set to the opposite of the expected value first, so a passing check shows that
    // Fill set it.
    b.SetFull(!c.full);
    int changes = 0;
    b.OnChanged = [&](TVXObject*) { ++changes; };
    b.Fill(c.value);
    // A fill raises exactly one change event, not one per pixel or per row.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(b.Full(), c.full);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 11; ++x) ASSERT_EQ(b.Pixels(x, y), c.colour) << x << "," << y;
  }
  // The exact values behind the colours above.
  TVXBitmap w(1, 1, vx48RGB);
  w.Fill(RGBColor(1, 2, 3));
  // Each 8-bit channel becomes c x 257 in 16 bits, so 255 becomes 65535; here 1, 2 and 3 become
  // 257, 514 and 771.
  EXPECT_EQ(w.Pixels_vx48RGB(0, 0), (TRGB48{257, 514, 771}));
  TVXBitmap a(1, 1, vx32RGB);
  a.Fill(RGBColor(10, 20, 30));
  // vx32RGB stores blue, green, red, and then a fourth byte that Fill leaves at 0.
  EXPECT_EQ(a.Pixels_vx32RGB(0, 0), (TRGBA{30, 20, 10, 0}));
  TVXBitmap f(1, 1, vx32f);
  f.Fill(0.25);
  // A float fill stores its value exactly, without an 8-bit step.
  EXPECT_EQ(f.Pixels_vx32f(0, 0), 0.25f);
}

TEST(BitmapFill, FileBackedImage) {
  TVXBitmap b;
  // A minimum file size of 0 puts an image of any size in file storage; the next assertion checks
  // this.
  b.SetMinFileSize(0);
  ASSERT_TRUE(b.Allocate(5, 4, vx8g));
  ASSERT_EQ(b.Location(), vxFile);
  b.Fill(77);
  for (int y = 0; y < 4; ++y) EXPECT_EQ(b.Pixels_vx8(4, y), 77);
}

TEST(BitmapPalette, IndicesOutsideThePaletteAreIgnored) {
  TVXBitmap b(2, 2, vx8p);
  ASSERT_EQ(b.GetPaletteLength(), 256);
  int changes = 0;
  b.OnChanged = [&](TVXObject*) { ++changes; };
  // Indices below 0 or at or past the 256 entries are ignored when written, and they read back as
  // black.
  for (int i : {-1, 256, 100000}) {
    b.SetPalette(i, CreateRGB(1, 2, 3));
    EXPECT_EQ(b.GetPalette(i), CreateRGB(0, 0, 0));
  }
  // Ignored writes raise no change event; only the valid index 255 raises one.
  EXPECT_EQ(changes, 0);
  b.SetPalette(255, CreateRGB(1, 2, 3));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(b.GetPalette(255), CreateRGB(1, 2, 3));
  EXPECT_EQ(b.GetPaletteBuffer()[255], CreateRGB(1, 2, 3));

  // A vx24RGB image has no palette, so even index 0 is ignored.
  TVXBitmap rgb(2, 2, vx24RGB);  // no palette at all
  rgb.SetPalette(0, CreateRGB(1, 2, 3));
  EXPECT_EQ(rgb.GetPalette(0), CreateRGB(0, 0, 0));
}

// ---- format check -----------------------------------------------------------------------------

TEST(BitmapCheckFormat, ChoosesTheTargetFormat) {
  struct Case {
    TVXPixelFormat from;
    TVXPixelFormatSet allowed;
    bool autoConvert;
    bool result;
    TVXPixelFormat after;
  };
  const Case cases[] = {
      {vx8g, {vx24RGB}, true, true, vx24RGB},
      {vx8g, {vx24RGB}, false, false, vx8g},
      {vx8g, {}, false, true, vx8g},
      {vx48RGB, {}, true, true, vx48RGB},
      {vx24RGB, {vx24RGB, vx8g}, false, true, vx24RGB},
      // The first entry of the current format's preference list that is allowed.
      {vx24RGB, {vx8g, vx16g}, true, true, vx16g},
      {vx24RGB, {vx8g, vx32f}, true, true, vx8g},
      {vx16g, {vx8g, vx32f}, true, true, vx32f},
      {vxCMYK, {vx8g, vx48RGB}, true, true, vx48RGB},
      // No allowed entry in the list: the highest allowed format.
      {vx1g, {vx8p, vx32RGB}, true, true, vx32RGB},
      {vx8p, {vx1g, vx8g}, true, true, vx8g},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << VXPixelFormatName(c.from) << " allowed bits " << c.allowed.bits()
                                    << " auto " << c.autoConvert);
    TVXBitmap b(3, 2, c.from);
    Zero(b);
    // The result is false only when the current format is not allowed and autoConvert is off. An
    // empty allowed set accepts every format.
    EXPECT_EQ(b.CheckFormat(c.allowed, c.autoConvert), c.result);
    EXPECT_EQ(b.PixelFormat(), c.after);
    // A conversion changes only the pixel format, never the size.
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Height(), 2);
  }
}

TEST(BitmapCheckFormat, GreyToColourAndBack) {
  TVXBitmap g(2, 1, vx8g);
  g.SetPixels_vx8(0, 0, 0);
  g.SetPixels_vx8(1, 0, 77);
  g.AlphaChannel()->SetPixels_vx8(1, 0, 9);
  ASSERT_TRUE(g.CheckFormat({vx24RGB}, true));
  EXPECT_EQ(g.Pixels_vx24RGB(0, 0), CreateRGB(0, 0, 0));
  // Grey to colour copies the grey value into all three channels.
  EXPECT_EQ(g.Pixels_vx24RGB(1, 0), CreateRGB(77, 77, 77));
  // The alpha pixel written before the conversion must still be there after it.
  ASSERT_TRUE(g.HasAlphaChannel());  // the alpha channel survives the conversion
  EXPECT_EQ(g.AlphaChannelOpt()->Pixels_vx8(1, 0), 9);

  // 24-bit to grey with the weights 21, 71 and 8 percent, truncated.
  TVXBitmap c(4, 1, vx24RGB);
  c.SetPixels_vx24RGB(0, 0, CreateRGB(255, 0, 0));
  c.SetPixels_vx24RGB(1, 0, CreateRGB(0, 255, 0));
  c.SetPixels_vx24RGB(2, 0, CreateRGB(0, 0, 255));
  c.SetPixels_vx24RGB(3, 0, CreateRGB(100, 150, 200));
  c.SetPixelFormat(vx8g);
  ASSERT_EQ(c.PixelFormat(), vx8g);
  // Red gives 255 x 0.21 = 53.55, truncated to 53. The last pixel gives 100 x 0.21 + 150 x 0.71 +
  // 200 x 0.08 = 143.5, truncated to 143.
  EXPECT_EQ(c.Pixels_vx8(0, 0), 53);
  EXPECT_EQ(c.Pixels_vx8(1, 0), 181);
  EXPECT_EQ(c.Pixels_vx8(2, 0), 20);
  EXPECT_EQ(c.Pixels_vx8(3, 0), 143);
}

// ---- virtual bitmaps --------------------------------------------------------------------------

TEST(BitmapVirtual, RowsAreRenderedPixelByPixel) {
  TVXBitmap v;
  v.SetIsVirtual(true);
  ASSERT_TRUE(v.Allocate(4, 3, vx24RGB));
  // A virtual bitmap holds no pixel storage, so with no handler and no provider it has no rows to
  // return.
  EXPECT_EQ(v.ScanLine(0), nullptr);  // nothing to produce rows yet
  int calls = 0;
  // The handler is called once for each pixel and writes that pixel's 3 bytes to dest.
  v.OnRenderVirtualPixel = [&](TVXObject* sender, int x, int y, void* dest) {
    EXPECT_EQ(sender, &v);
    ++calls;
    TRGB c = CreateRGB(uint8_t(x), uint8_t(y), 9);
    std::memcpy(dest, &c, 3);
  };
  auto* row = static_cast<const TRGB*>(v.ScanLine(2));
  ASSERT_NE(row, nullptr);
  // Producing row 2 of a 4-wide image takes exactly 4 handler calls.
  EXPECT_EQ(calls, 4);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(row[x], CreateRGB(uint8_t(x), 2, 9));
  // Single-pixel reads also go through the handler.
  EXPECT_EQ(v.Pixels_vx24RGB(3, 1), CreateRGB(3, 1, 9));

  calls = 0;
  // GetSegment(1, 2, 2) asks for row 1 from x = 2 for 2 pixels, so it renders only (2, 1) and (3,
  // 1).
  auto* seg = static_cast<const TRGB*>(v.GetSegment(1, 2, 2));
  ASSERT_NE(seg, nullptr);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(seg[0], CreateRGB(2, 1, 9));
  EXPECT_EQ(seg[1], CreateRGB(3, 1, 9));
  calls = 0;
  v.GetSegment(0, 3, 10);  // clipped at the right edge
  // Only x = 3 exists from x = 3 onward in a 4-wide row, so the request for 10 pixels makes one
  // call.
  EXPECT_EQ(calls, 1);
}

TEST(BitmapVirtual, ProviderSuppliesRows) {
  struct Rows : TVXVirtualBitmapProvider {
    uint8_t data[3][4] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}};
    // Rows are returned straight from the provider's own array.
    void* GetRow(TVXBitmap&, int Row) override { return data[Row]; }
  };
  auto provider = std::make_unique<Rows>();
  // The raw pointer is kept because the unique_ptr is emptied when ownership moves into the
  // bitmap.
  Rows* p = provider.get();
  TVXBitmap v;
  v.SetIsVirtual(true);
  v.SetVirtualBitmapProvider(std::move(provider));
  ASSERT_TRUE(v.Allocate(4, 3, vx8g));
  // ScanLine returns the provider's pointer itself, not a copy of the row.
  EXPECT_EQ(v.ScanLine(1), p->data[1]);
  EXPECT_EQ(v.Pixels_vx8(0, 2), 3);
}

}  // namespace
