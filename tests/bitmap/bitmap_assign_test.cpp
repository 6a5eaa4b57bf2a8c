// TVXBitmap copying and wrapping: Assign from bitmaps and platform graphics, SwitchTo, wrapping
// and copying a caller's memory block, the rectangle constructors and palette copies.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/exception.h"
#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "platform/dib.h"

using namespace vx;

namespace {

TRGB PixelAt(int x, int y) { return CreateRGB(uint8_t(10 * x + y), uint8_t(100 + x), uint8_t(200 + y)); }

// Fills every pixel with PixelAt through the vx24RGB setter, so later checks can rebuild each
// expected colour from the coordinates alone.
void Paint(TVXBitmap& b) {
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) b.SetPixels_vx24RGB(x, y, PixelAt(x, y));
}

// Any location other than vxMemory and vxFile, vxTBitmap among them, is labelled "platform"; the
// name only feeds trace messages.
const char* LocationName(TVXLocation l) { return l == vxMemory ? "memory" : l == vxFile ? "file" : "platform"; }

// A bitmap in the given location (vxFile forced through a zero size threshold).
void Place(TVXBitmap& b, TVXLocation loc) {
  // The zero threshold has to be in place before SetLocation and Allocate, so that even these
  // few-byte images end up in the file store, which the callers then assert through Location().
  if (loc == vxFile) b.SetMinFileSize(0);
  b.SetLocation(loc);
}

TEST(BitmapAssign, CopiesPixelsPaletteAlphaAndAttributes) {
  // There are two source stores and three destination stores, six pairs in all. The destination
  // starts as a 2x2 vx24RGB image, so Assign has to replace its size, format, palette and alpha
  // while the destination keeps its own location.
  for (TVXLocation srcLoc : {vxMemory, vxFile}) {
    for (TVXLocation dstLoc : {vxMemory, vxFile, vxTBitmap}) {
      SCOPED_TRACE(testing::Message() << LocationName(srcLoc) << " -> " << LocationName(dstLoc));
      TVXBitmap src;
      Place(src, srcLoc);
      ASSERT_TRUE(src.Allocate(4, 3, vx8p));
      ASSERT_EQ(src.Location(), srcLoc);
      // Entry i is (i, 0, 255-i), so entry 200 reads back as (200, 0, 55) further down.
      for (int i = 0; i < 256; ++i) src.SetPalette(i, CreateRGB(uint8_t(i), 0, uint8_t(255 - i)));
      src.SetPaletteUsed(40);
      // Value x+4*y numbers the twelve pixels row by row, so pixel (3,2) holds 11.
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) src.SetPixels_vx8(x, y, uint8_t(x + 4 * y));
      // Writing through AlphaChannel() gives the source an alpha plane. Its one set value, 66 at
      // (3,2), has to show up again in the destination.
      src.AlphaChannel()->SetPixels_vx8(3, 2, 66);
      src.SetBlackValue(5);
      src.SetWhiteValue(99);
      src.SetContrast(12);

      TVXBitmap dst;
      Place(dst, dstLoc);
      ASSERT_TRUE(dst.Allocate(2, 2, vx24RGB));
      int changes = 0;
      // Counts change notifications; an Assign that replaces the image is expected to fire the
      // handler at least once.
      dst.OnChanged = [&](TVXObject*) { ++changes; };
      dst.Assign(&src);
      EXPECT_GE(changes, 1);
      ASSERT_EQ(dst.Width(), 4);
      ASSERT_EQ(dst.Height(), 3);
      EXPECT_EQ(dst.PixelFormat(), vx8p);
      EXPECT_EQ(dst.Location(), dstLoc);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.Pixels_vx8(x, y), x + 4 * y) << x << "," << y;
      EXPECT_EQ(dst.GetPalette(200), CreateRGB(200, 0, 55));
      EXPECT_EQ(dst.PaletteUsed(), 40);
      ASSERT_TRUE(dst.HasAlphaChannel());
      // Comparing the plane pointers shows that the destination gets its own alpha plane rather
      // than sharing the source's.
      EXPECT_NE(dst.AlphaChannelOpt(), src.AlphaChannelOpt());
      EXPECT_EQ(dst.AlphaChannelOpt()->Pixels_vx8(3, 2), 66);
      EXPECT_EQ(dst.BlackValue(), 5);
      EXPECT_EQ(dst.WhiteValue(), 99);
      EXPECT_EQ(dst.Contrast(), 12);
      // The source is left as it was.
      EXPECT_EQ(src.Pixels_vx8(3, 2), 11);

      // A source without alpha channel removes the destination's.
      TVXBitmap plain(2, 2, vx24RGB);
      // The destination already has an alpha plane from the previous Assign, so this checks that
      // the plane is removed, not merely left as it was.
      dst.Assign(&plain);
      EXPECT_FALSE(dst.HasAlphaChannel());
    }
  }
}

// Rows written through ScanLine on a file-backed source are part of the image, even when an
// assignment reads the source before they went back to the file.
TEST(BitmapAssign, FileSourceRowsPendingInMemoryAreCopied) {
  TVXBitmap src;
  src.SetMinFileSize(0);
  ASSERT_TRUE(src.Allocate(4, 3, vx8g));
  ASSERT_EQ(src.Location(), vxFile);
  // These writes go through the raw ScanLine pointer and never through the setters. Row y holds
  // 10+y in every byte, and dst and src both have to read every row back.
  for (int y = 0; y < 3; ++y) std::memset(src.ScanLine(y), 10 + y, 4);  // row 2 is still in memory
  TVXBitmap dst;
  dst.Assign(&src);
  // The destination never chose a location, so it stays in memory even though the source is
  // file-backed.
  ASSERT_EQ(dst.Location(), vxMemory);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(dst.Pixels_vx8(3, y), 10 + y) << "row " << y;
    EXPECT_EQ(src.Pixels_vx8(3, y), 10 + y) << "row " << y;
  }
}

TEST(BitmapAssign, ParametersFollowOnlyWhenAskedAndEnabled) {
  TVXBitmap src(2, 2, vx8g), dst;
  src.SetParamsEnabled(true);
  src.Params()->SetDpiX(72);
  dst.SetParamsEnabled(true);
  // With false the parameter record is not copied, even though both bitmaps have parameters
  // enabled.
  dst.AssignEx(&src, false);
  EXPECT_EQ(dst.Params()->DpiX(), 0);  // a bitmap's own record starts without a resolution
  // Plain Assign does copy the record once both sides enable it, so the 72 arrives.
  dst.Assign(&src);
  EXPECT_EQ(dst.Params()->DpiX(), 72);
}

TEST(BitmapAssign, NullSourceDoesNothing) {
  TVXBitmap b(3, 2, vx24RGB);
  Paint(b);
  int changes = 0;
  b.OnChanged = [&](TVXObject*) { ++changes; };
  // Both assignment forms are tried with null; neither may fire the change handler or touch the
  // pixels.
  b.Assign(nullptr);
  b.AssignEx(nullptr, false);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(b.Pixels_vx24RGB(2, 1), PixelAt(2, 1));
}

TEST(BitmapAssign, UnknownSourceTypeRaises) {
  // Unrelated is a TVXObject that is neither a bitmap nor a graphic. Assign has to raise with this
  // exact message and leave b's width at 2.
  struct Unrelated : TVXObject {};
  Unrelated u;
  TVXBitmap b(2, 2, vx8g);
  try {
    b.Assign(&u);
    ADD_FAILURE() << "no exception";
  } catch (const EVXException& e) {
    EXPECT_STREQ(e.what(), "Unknown source type");
  }
  EXPECT_EQ(b.Width(), 2);
}

TEST(BitmapAssign, FromPlatformBitmapCopiesAndLeavesItToTheCaller) {
  auto pb = std::make_unique<TVXPlatformBitmap>(3, 2, pf24bit);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      TRGB c = PixelAt(x, y);
      // Copies the three TRGB bytes of each pixel straight into the 24-bit platform row at byte
      // offset 3*x.
      std::memcpy(pb->ScanLine(y) + 3 * x, &c, 3);
    }
  TVXBitmap b;
  b.Assign(pb.get());
  EXPECT_EQ(b.Location(), vxMemory);
  ASSERT_EQ(b.PixelFormat(), vx24RGB);
  ASSERT_EQ(b.Width(), 3);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(b.Pixels_vx24RGB(x, y), PixelAt(x, y));
  b.SetPixels_vx24RGB(0, 0, CreateRGB(1, 2, 3));
  // The platform pixel still matches the original after b was changed, so Assign copied the data
  // and did not share it.
  EXPECT_EQ(pb->PixelColor(0, 0), (TVXDibColor{PixelAt(0, 0).b, PixelAt(0, 0).g, PixelAt(0, 0).r, 0}));

  TVXPlatformBitmap grey(2, 2, pf8bit);  // a new 8-bit platform bitmap has a grey palette
  grey.ScanLine(1)[1] = 99;
  // Building from an 8-bit platform bitmap with a grey palette gives vx8g, and construction alone
  // does not mark the bitmap as modified.
  TVXBitmap fromCtor(&grey);
  EXPECT_EQ(fromCtor.PixelFormat(), vx8g);
  EXPECT_EQ(fromCtor.Pixels_vx8(1, 1), 99);
  EXPECT_FALSE(fromCtor.Modified());
  // Freeing the platform bitmap after b used it only works if b does not own it.
  pb.reset();  // still the caller's to free
}

TEST(BitmapAssign, FromOtherGraphicDrawsIt) {
  // This graphic is known only through Width, Height and DrawTo. Assign sizes the bitmap from the
  // first two and lets DrawTo paint it.
  struct Stripes : TVXPlatformGraphic {
    int32_t Width() const override { return 3; }
    int32_t Height() const override { return 2; }
    void DrawTo(TVXPlatformBitmap& Dest) const override {
      TVXPlatformBitmap src(3, 2, pf24bit);
      // Byte 3*x+2 of a 24-bit platform row is read back as red. Row 1 becomes image row 1, so
      // (1,1) is (200,0,0) and row 0 stays black.
      for (int x = 0; x < 3; ++x) src.ScanLine(1)[3 * x + 2] = 200;  // red bottom row
      src.DrawTo(Dest);
    }
  };
  Stripes g;
  TVXBitmap b;
  b.Assign(&g);
  ASSERT_EQ(b.Width(), 3);
  ASSERT_EQ(b.Height(), 2);
  EXPECT_EQ(b.Pixels(1, 1), CreateRGB(200, 0, 0));
  EXPECT_EQ(b.Pixels(1, 0), CreateRGB(0, 0, 0));
}

TEST(BitmapSwitchTo, MovesStorageAndLeavesSourceEmpty) {
  for (TVXLocation loc : {vxMemory, vxFile, vxTBitmap}) {
    SCOPED_TRACE(LocationName(loc));
    TVXBitmap src;
    Place(src, loc);
    ASSERT_TRUE(src.Allocate(4, 3, vx24RGB));
    Paint(src);
    src.SetOrigin(vxboTOPLEFT);
    src.AlphaChannel()->SetPixels_vx8(1, 1, 5);
    // The address is captured only for memory and platform stores. For the file store, rows are
    // not compared by address.
    void* row1 = loc == vxFile ? nullptr : src.ScanLine(1);
    // The temporary file name has to move to the target along with the storage, as checked after
    // SwitchTo.
    const std::string file = src.TempFileName();
    bool seen = false;
    src.OnChanged = [&](TVXObject*) { seen = true; };

    TVXBitmap target(7, 7, vx8g);
    src.SwitchTo(&target);
    EXPECT_EQ(target.Width(), 4);
    EXPECT_EQ(target.Location(), loc);
    EXPECT_EQ(target.Origin(), vxboTOPLEFT);
    EXPECT_EQ(target.TempFileName(), file);
    if (row1) {
      EXPECT_EQ(target.ScanLine(1), row1);  // the same storage, not a copy
    }
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(target.Pixels_vx24RGB(x, y), PixelAt(x, y));
    ASSERT_TRUE(target.HasAlphaChannel());
    EXPECT_EQ(target.AlphaChannelOpt()->Pixels_vx8(1, 1), 5);
    // The handler was installed on src, so a change on the target reaching it shows that OnChanged
    // moved too.
    target.Changed();
    EXPECT_TRUE(seen);  // the change handler went along

    EXPECT_TRUE(src.IsEmpty());
    EXPECT_EQ(src.Width(), 0);
    EXPECT_EQ(src.Height(), 0);
    // After the switch the source is back to defaults, including the bottom-left origin.
    EXPECT_EQ(src.Origin(), vxboBOTTOMLEFT);
    EXPECT_FALSE(src.HasAlphaChannel());
    EXPECT_EQ(src.TempFileName(), "");
    ASSERT_TRUE(src.Allocate(2, 2, vx8g));  // fresh stores are usable
    src.SetPixels_vx8(1, 1, 3);
    EXPECT_EQ(src.Pixels_vx8(1, 1), 3);
  }
}

// The caller's block is read in place, per origin, and never released (the sanitizer build
// reports a stray free).
TEST(BitmapEncapsulate, MemoryBlockIsUsedInPlaceAndNeverFreed) {
  // This is the image row whose scan line starts at the block's first byte. Bottom-left origin
  // maps block row 0 to image row h-1=2, and top-left origin maps it to row 0.
  struct Case { TVXBitmapOrigin origin; int firstRowOfBlockIsImageRow; };
  for (Case c : {Case{vxboBOTTOMLEFT, 2}, Case{vxboTOPLEFT, 0}}) {
    SCOPED_TRACE(int(c.origin));
    // Rows are rl=8 bytes apart for 5 one-byte pixels, so each block row ends in 3 padding bytes.
    // The Rowlen check expects 8.
    const int w = 5, h = 3, rl = 8;
    auto block = std::make_unique<uint8_t[]>(rl * h);
    for (int r = 0; r < h; ++r)
      for (int x = 0; x < w; ++x) block[r * rl + x] = uint8_t(10 * r + x);
    {
      TVXBitmap b(9, 9, vx24RGB);
      b.EncapsulateMemory(nullptr, w, h, vx8g, true, c.origin);  // null block: nothing happens
      EXPECT_EQ(b.Width(), 9);
      b.EncapsulateMemory(block.get(), w, h, vx8g, true, c.origin);
      EXPECT_TRUE(b.IsEncapsulated());
      EXPECT_EQ(b.Location(), vxMemory);
      EXPECT_EQ(b.Origin(), c.origin);
      ASSERT_EQ(b.Rowlen(), rl);
      EXPECT_EQ(b.ScanLine(c.firstRowOfBlockIsImageRow), block.get());
      for (int y = 0; y < h; ++y) {
        // r is the block row behind image row y; with bottom-left origin, y=0 reads block row 2.
        int r = c.origin == vxboTOPLEFT ? y : h - 1 - y;
        for (int x = 0; x < w; ++x) EXPECT_EQ(b.Pixels_vx8(x, y), 10 * r + x) << x << "," << y;
      }
      b.SetPixels_vx8(0, 0, 200);
      // Image pixel (0,0) lies at the start of block row 0 or h-1, and the write has to land in
      // the caller's block itself.
      EXPECT_EQ(block[(c.origin == vxboTOPLEFT ? 0 : h - 1) * rl], 200);
      // Reallocating takes own storage and lets the block go without releasing it.
      ASSERT_TRUE(b.Allocate(2, 2, vx8g));
      EXPECT_FALSE(b.IsEncapsulated());
    }
    {
      TVXBitmap b;
      b.EncapsulateMemory(block.get(), w, h, vx8p, false, c.origin);
      // Wrapping a block as vx8p comes with a full 256-entry palette.
      EXPECT_EQ(b.GetPaletteLength(), 256);
    }
    // Block row 1 at column 1 was filled with 10*1+1, so both wrappers left the bytes untouched.
    EXPECT_EQ(block[rl + 1], 11);  // still ours and intact
  }
}

TEST(BitmapCopyFromMemory, ReadsRowsPerOriginAndStride) {
  // Two rows of three vx24RGB pixels, 16 bytes apart, first row in memory first.
  uint8_t buf[32] = {};
  // Each row uses 9 of its 16 bytes; the rest stays zero.
  for (int r = 0; r < 2; ++r)
    for (int x = 0; x < 3; ++x) {
      TRGB c = PixelAt(x, r);
      std::memcpy(buf + 16 * r + 3 * x, &c, 3);
    }
  for (TVXBitmapOrigin origin : {vxboTOPLEFT, vxboBOTTOMLEFT}) {
    for (TVXLocation loc : {vxMemory, vxFile}) {
      SCOPED_TRACE(testing::Message() << "origin " << int(origin) << " " << LocationName(loc));
      TVXBitmap b;
      Place(b, loc);
      b.CopyFromMemory(buf, 3, 2, vx24RGB, origin, 16);
      ASSERT_EQ(b.Width(), 3);
      ASSERT_EQ(b.Height(), 2);
      EXPECT_EQ(b.Location(), loc);
      for (int y = 0; y < 2; ++y) {
        // With bottom-left origin the first row in memory becomes the last image row.
        int r = origin == vxboTOPLEFT ? y : 1 - y;
        for (int x = 0; x < 3; ++x) EXPECT_EQ(b.Pixels_vx24RGB(x, y), PixelAt(x, r)) << x << "," << y;
      }
    }
  }
  // Row length 0 means rows of the bitmap's own length (12 bytes here).
  uint8_t packed[24];
  for (int i = 0; i < 24; ++i) packed[i] = uint8_t(i);
  TVXBitmap b;
  // The bitmap's own row length for three 24-bit pixels is 12 bytes, so row 1 starts at byte 12
  // and pixel (0,1) is {12,13,14}.
  b.CopyFromMemory(packed, 3, 2, vx24RGB, vxboTOPLEFT, 0);
  EXPECT_EQ(b.Pixels_vx24RGB(0, 1), (TRGB{12, 13, 14}));
  b.CopyFromMemory(nullptr, 3, 2, vx24RGB, vxboTOPLEFT, 0);  // nothing to copy: unchanged
  EXPECT_EQ(b.Pixels_vx24RGB(0, 1), (TRGB{12, 13, 14}));
}

TEST(BitmapRectConstructor, RightAndBottomAreInclusive) {
  TVXBitmap src(5, 4, vx24RGB);
  Paint(src);
  TVXBitmap* a = src.AlphaChannel();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) a->SetPixels_vx8(x, y, uint8_t(x * 10 + y));

  // Both corners count: a width of 3-1+1=3 and a height of 2-1+1=2. Part pixel (x,y) comes from
  // source pixel (x+1,y+1), and the alpha plane is cut the same way.
  TVXBitmap part(&src, Rect(1, 1, 3, 2));
  EXPECT_FALSE(part.Modified());
  ASSERT_EQ(part.Width(), 3);
  ASSERT_EQ(part.Height(), 2);
  EXPECT_EQ(part.PixelFormat(), vx24RGB);
  ASSERT_TRUE(part.HasAlphaChannel());
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(part.Pixels_vx24RGB(x, y), PixelAt(x + 1, y + 1));
      EXPECT_EQ(part.AlphaChannelOpt()->Pixels_vx8(x, y), (x + 1) * 10 + y + 1);
    }

  // A rectangle whose corners coincide is a single pixel, here the bottom-right one.
  TVXBitmap single(&src, Rect(4, 3, 4, 3));
  ASSERT_EQ(single.Width(), 1);
  EXPECT_EQ(single.Pixels_vx24RGB(0, 0), PixelAt(4, 3));

  // From a platform bitmap: palette copied, no alpha channel.
  TVXPlatformBitmap pb(5, 4, pf8bit);
  // The entry is set as {1,2,3,0} and read back as CreateRGB(3,2,1), so the channel order reverses
  // between the two types.
  pb.SetPaletteEntry(7, TVXDibColor{1, 2, 3, 0});
  pb.ScanLine(2)[3] = 7;
  // With left 2 and top 1, platform byte ScanLine(2)[3] becomes bitmap pixel (3-2, 2-1) = (1,1).
  TVXBitmap fromPlatform(&pb, Rect(2, 1, 4, 3));
  ASSERT_EQ(fromPlatform.Width(), 3);
  ASSERT_EQ(fromPlatform.Height(), 3);
  EXPECT_EQ(fromPlatform.PixelFormat(), vx8p);
  EXPECT_EQ(fromPlatform.Pixels_vx8(1, 1), 7);
  EXPECT_EQ(fromPlatform.GetPalette(7), CreateRGB(3, 2, 1));
  EXPECT_FALSE(fromPlatform.HasAlphaChannel());
  EXPECT_EQ(pb.Width(), 5);
}

TEST(BitmapPalette, CopyPaletteTo) {
  TVXBitmap pal(2, 2, vx8p);
  pal.SetPalette(3, CreateRGB(9, 8, 7));
  pal.SetPaletteUsed(16);
  TVXBitmap dst(2, 2, vx8p);
  // Copies the palette entries together with the used count of 16.
  pal.CopyPaletteTo(&dst);
  EXPECT_EQ(dst.GetPalette(3), CreateRGB(9, 8, 7));
  EXPECT_EQ(dst.PaletteUsed(), 16);

  // An empty source palette leaves the destination with none.
  TVXBitmap rgb(2, 2, vx24RGB);
  // A vx24RGB bitmap has no palette. Copying it empties the destination: length 0, no buffer, and
  // PaletteUsed back at 256.
  ASSERT_EQ(rgb.GetPaletteLength(), 0);
  rgb.CopyPaletteTo(&dst);
  EXPECT_EQ(dst.GetPaletteLength(), 0);
  EXPECT_EQ(dst.GetPaletteBuffer(), nullptr);
  EXPECT_EQ(dst.PaletteUsed(), 256);
}

}  // namespace
