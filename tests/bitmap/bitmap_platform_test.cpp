// TVXBitmap over a platform bitmap (the vxTBitmap location): format mapping and refusals, taking
// outside changes of the platform bitmap, and wrapping a caller's platform bitmap.
#include <gtest/gtest.h>

#include <string>

#include "base/exception.h"
#include "bitmap/bitmap.h"
#include "platform/dib.h"

using namespace vx;

namespace {

// Exposes the platform set-up step, which reports refused formats by an exception that
// Allocate turns into a plain failure.
class SetupProbe : public TVXBitmap {
public:
  using TVXBitmap::SetupTBitmap;
};

void ExpectInSyncWithPlatform(TVXBitmap& b) {
  TVXPlatformBitmap* p = b.VclBitmap();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(b.Width(), p->Width());
  EXPECT_EQ(b.Height(), p->Height());
  EXPECT_EQ(b.BitCount(), p->BitsPerPixel());
  EXPECT_EQ(b.Rowlen(), p->RowBytes());
  for (int y = 0; y < b.Height(); ++y) EXPECT_EQ(b.ScanLine(y), p->ScanLine(y)) << "row " << y;
}

TEST(BitmapPlatform, SupportedFormatsMapToPlatformDepths) {
  struct Case { TVXPixelFormat pf, stored; int bits; };
  const Case cases[] = {{vx1g, vx1g, 1},       {vx8p, vx8p, 8},       {vx8g, vx8g, 8},
                        {vx16g, vx8g, 8},      {vx24RGB, vx24RGB, 24}, {vx32RGB, vx32RGB, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(VXPixelFormatName(c.pf));
    TVXBitmap b;
    b.SetLocation(vxTBitmap);
    ASSERT_TRUE(b.Allocate(5, 3, c.pf));
    EXPECT_EQ(b.Location(), vxTBitmap);
    EXPECT_EQ(b.PixelFormat(), c.stored);
    EXPECT_EQ(b.VclBitmap()->BitsPerPixel(), c.bits);
    EXPECT_EQ(b.ChannelCount(), ChannelsOf(c.stored));
    ExpectInSyncWithPlatform(b);
  }
}

TEST(BitmapPlatform, Vx8gGetsGreyPalette) {
  TVXBitmap b;
  b.SetLocation(vxTBitmap);
  ASSERT_TRUE(b.Allocate(2, 2, vx8g));
  const auto& pal = b.VclBitmap()->Palette();
  ASSERT_EQ(pal.size(), 256u);
  EXPECT_EQ(pal[77], (TVXDibColor{77, 77, 77, 0}));
}

TEST(BitmapPlatform, RefusedFormatsFailAllocationWithReason) {
  struct Case { TVXPixelFormat pf; const char* name; };
  const Case cases[] = {{vx32f, "vx32f"}, {vxCMYK, "vxCMYK"}, {vx48RGB, "vxRGB48"}, {vxCIELab, "vxCIELab"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupProbe b;
    b.SetLocation(vxTBitmap);
    EXPECT_FALSE(b.Allocate(4, 4, c.pf));  // does not throw
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.VclBitmap(), nullptr);
    try {
      b.SetupTBitmap();
      ADD_FAILURE() << "no exception";
    } catch (const EVXException& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string(c.name) +
                    " pixel format not allowed when Location=vxTBitmap (Ensure TVantrixView.LegacyBitmap=false and "
                    "TVantrixView.Bitmap is not used).");
    }
  }
}

// Platform rows are always padded to 32 bits, whatever alignment the bitmap asks for; the row
// length must say so or whole-row copies run past the platform's rows.
TEST(BitmapPlatform, RowLengthIsThePlatformsWhateverTheAlignment) {
  for (int align : {8, 16, 64}) {
    SCOPED_TRACE(align);
    TVXBitmap b;
    b.SetBitAlignment(align);
    b.SetLocation(vxTBitmap);
    ASSERT_TRUE(b.Allocate(3, 2, vx24RGB));
    ExpectInSyncWithPlatform(b);
    b.Fill(clRed);
    EXPECT_EQ(b.Pixels_vx24RGB(2, 0), CreateRGB(255, 0, 0));
  }
}

// Outside changes of the platform bitmap are picked up by every size and format query.
TEST(BitmapPlatform, OutsideChangesAreTakenOnQuery) {
  struct Case {
    const char* what;
    void (*change)(TVXPlatformBitmap&);
    int w, h;
    TVXPixelFormat pf;
  };
  const Case cases[] = {
      {"resized", [](TVXPlatformBitmap& p) { p.SetSize(7, 5); }, 7, 5, vx24RGB},
      {"8 bit grey palette", [](TVXPlatformBitmap& p) { p.SetPixelFormat(pf8bit); }, 4, 3, vx8g},
      {"8 bit colour palette",
       [](TVXPlatformBitmap& p) {
         p.SetPixelFormat(pf8bit);
         p.SetPaletteEntry(9, TVXDibColor{1, 2, 3, 0});
       },
       4, 3, vx8p},
      {"1 bit", [](TVXPlatformBitmap& p) { p.SetPixelFormat(pf1bit); }, 4, 3, vx1g},
      {"32 bit", [](TVXPlatformBitmap& p) { p.SetPixelFormat(pf32bit); }, 4, 3, vx32RGB},
      {"device format", [](TVXPlatformBitmap& p) { p.SetPixelFormat(pfDevice); p.SetSize(2, 9); }, 2, 9, vx24RGB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TVXBitmap b;
    b.SetLocation(vxTBitmap);
    ASSERT_TRUE(b.Allocate(4, 3, vx24RGB));
    b.AlphaChannel()->Fill(9);
    c.change(*b.VclBitmap());
    EXPECT_EQ(b.Width(), c.w);
    EXPECT_EQ(b.Height(), c.h);
    EXPECT_EQ(b.PixelFormat(), c.pf);
    ExpectInSyncWithPlatform(b);
    // An alpha channel that no longer matches is reallocated at the new size.
    ASSERT_TRUE(b.HasAlphaChannel());
    EXPECT_EQ(b.AlphaChannelOpt()->Width(), c.w);
    EXPECT_EQ(b.AlphaChannelOpt()->Height(), c.h);
    if (c.pf == vx8p) {
      EXPECT_EQ(b.GetPalette(9), CreateRGB(3, 2, 1));
    }
  }
}

// Allocate compares against the platform bitmap as it is now, not as it was last seen.
TEST(BitmapPlatform, AllocateAfterOutsideResizeRestoresTheSize) {
  TVXBitmap b;
  b.SetLocation(vxTBitmap);
  ASSERT_TRUE(b.Allocate(4, 3, vx24RGB));
  b.VclBitmap()->SetSize(9, 9);
  ASSERT_TRUE(b.Allocate(4, 3, vx24RGB));
  EXPECT_EQ(b.Width(), 4);
  EXPECT_EQ(b.Height(), 3);
  ExpectInSyncWithPlatform(b);
}

TEST(BitmapPlatform, EncapsulatedPlatformBitmapIsNeverFreed) {
  TVXPlatformBitmap pb(6, 4, pf24bit);
  pb.ScanLine(1)[0] = 42;
  {
    TVXBitmap b;
    b.EncapsulateTBitmap(nullptr, true);  // nothing to wrap: nothing happens
    EXPECT_TRUE(b.IsEmpty());
    b.EncapsulateTBitmap(&pb, true);
    EXPECT_TRUE(b.IsEncapsulated());
    EXPECT_EQ(b.Location(), vxTBitmap);
    EXPECT_EQ(b.VclBitmap(), &pb);
    EXPECT_EQ(b.Width(), 6);
    EXPECT_EQ(b.PixelFormat(), vx24RGB);
    EXPECT_EQ(b.Pixels_vx24RGB(0, 1).b, 42);
    // Reallocation works on the wrapped object itself.
    ASSERT_TRUE(b.Allocate(3, 2, vx8g));
    EXPECT_EQ(b.VclBitmap(), &pb);
    // Moving the storage elsewhere leaves the wrapped object alone too.
    b.SetLocation(vxMemory);
    EXPECT_EQ(b.Width(), 3);
  }
  EXPECT_EQ(pb.Width(), 3);
  EXPECT_EQ(pb.Height(), 2);
  EXPECT_EQ(pb.PixelFormat(), pf8bit);

  // A bitmap that owned its platform bitmap releases that one when it wraps another.
  TVXPlatformBitmap other(2, 2, pf32bit);
  TVXBitmap owner;
  owner.SetLocation(vxTBitmap);
  ASSERT_TRUE(owner.Allocate(5, 5, vx24RGB));
  owner.EncapsulateTBitmap(&other, false);
  EXPECT_EQ(owner.PixelFormat(), vx32RGB);
  EXPECT_EQ(owner.Width(), 2);
}

// vx16g has no platform depth: it is stored as vx8g, keeping the high byte of each value.
TEST(BitmapPlatform, Vx16gIsStoredAsVx8g) {
  TVXBitmap b(3, 2, vx16g);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) b.SetPixels_vx16g(x, y, uint16_t(0x1000 * (x + 3 * y) + 0xFF));
  b.SetLocation(vxTBitmap);
  ASSERT_EQ(b.PixelFormat(), vx8g);
  EXPECT_EQ(b.Rowlen(), 4);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(b.Pixels_vx8(x, y), 0x10 * (x + 3 * y)) << x << "," << y;

  TVXBitmap target;
  target.SetLocation(vxTBitmap);
  TVXBitmap src(3, 2, vx16g);
  src.Fill(0xABCD);
  target.Assign(&src);
  EXPECT_EQ(target.PixelFormat(), vx8g);
  EXPECT_EQ(target.Pixels_vx8(2, 1), 0xAB);
}

// Indices of a palette image are copied as they are, even while the destination's platform
// bitmap still carries a grey palette (and so reads as vx8g) until the new palette arrives.
TEST(BitmapPlatform, PaletteImageAssignedOverGreyPaletteKeepsIndices) {
  TVXBitmap dst;
  dst.SetLocation(vxTBitmap);
  ASSERT_TRUE(dst.Allocate(3, 1, vx8p));
  for (int i = 0; i < 256; ++i) dst.SetPalette(i, TRGB{uint8_t(i), uint8_t(i), uint8_t(i)});
  ASSERT_EQ(dst.PixelFormat(), vx8g);

  TVXBitmap src(3, 1, vx8p);
  for (int i = 0; i < 256; ++i) src.SetPalette(i, CreateRGB(uint8_t(i), 0, 0));
  for (int x = 0; x < 3; ++x) src.SetPixels_vx8(x, 0, uint8_t(100 + x));
  dst.Assign(&src);
  EXPECT_EQ(dst.PixelFormat(), vx8p);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(dst.Pixels_vx8(x, 0), 100 + x);
  EXPECT_EQ(dst.Pixels(2, 0), CreateRGB(102, 0, 0));
}

}  // namespace
