// Conversion into a pixel format through the processing component: fixed, built and caller's
// palettes, the dithers, the plain format conversions, the parameter check, undo.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "proc/pixel_convert.h"
#include "proc/vantrix_proc.h"
#include "proc_test_util.h"

using namespace vx;

namespace {

// Collects the distinct colours of a bitmap as packed integers. It reads every pixel through
// Pixels, so palette and grey images give their RGB values, and the set's size counts the colours
// in use.
std::set<uint32_t> Colours(TVXBitmap& b) {
  std::set<uint32_t> c;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) c.insert(TRGBToInt(b.Pixels(x, y)));
  return c;
}

// Builds a w x h 24-bit image that holds only the grey (v, v, v), used as even input for the
// dithers.
std::unique_ptr<TVXBitmap> Uniform(int w, int h, uint8_t v) {
  auto b = std::make_unique<TVXBitmap>(w, h, vx24RGB);
  b->Fill(RGBColor(v, v, v));
  return b;
}

}  // namespace

// Median cut has no fixed table, so it gives an empty palette; every fixed type must give exactly
// its listed number of entries.
TEST(ProcConvertPixels, FixedPalettesHaveTheirSizes) {
  struct Case {
    TVXPaletteType t;
    size_t n;
  };
  for (const Case c : {Case{vxptMedianCut, 0}, Case{vxptFixedBW, 2}, Case{vxptFixedHalftone8, 8},
                       Case{vxptFixedHalftone27, 27}, Case{vxptFixedHalftone64, 64}, Case{vxptFixedHalftone125, 125},
                       Case{vxptFixedWebPalette, 216}, Case{vxptFixedHalftone252, 252},
                       Case{vxptFixedHalftone256, 256}, Case{vxptFixedGray4, 4}, Case{vxptFixedGray16, 16},
                       Case{vxptFixedGray256, 256}})
    EXPECT_EQ(VXFixedPalette(c.t).size(), c.n) << int(c.t);
  // Only the second grey is pinned: the four-level grey palette's entry 1 must be 85.
  EXPECT_EQ(VXFixedPalette(vxptFixedGray4)[1], CreateRGB(85, 85, 85));
}

// Solid mapping sends each pixel to its nearest palette entry, and reading the pixel back gives
// that entry's colour, e.g. (250, 5, 5) becomes pure red and (200, 200, 60) becomes yellow in the
// eight-colour halftone.
TEST(ProcConvertPixels, PaletteImagesBySolidMapping) {
  TVXBitmap b(3, 1, vx24RGB);
  b.SetPixels_vx24RGB(0, 0, CreateRGB(250, 5, 5));
  b.SetPixels_vx24RGB(1, 0, CreateRGB(0, 0, 255));
  b.SetPixels_vx24RGB(2, 0, CreateRGB(200, 200, 60));
  auto p = TVantrixProc::CreateFromBitmap(&b);
  EXPECT_TRUE(p->ConvertTo(vx8p, vxptFixedHalftone8, vxdtSolid));
  ASSERT_EQ(b.PixelFormat(), vx8p);
  EXPECT_EQ(b.PaletteUsed(), 8);
  EXPECT_EQ(b.Pixels(0, 0), CreateRGB(255, 0, 0));
  EXPECT_EQ(b.Pixels(1, 0), CreateRGB(0, 0, 255));
  EXPECT_EQ(b.Pixels(2, 0), CreateRGB(255, 255, 0));

  TVXBitmap c(2, 1, vx24RGB);
  c.SetPixels_vx24RGB(0, 0, CreateRGB(90, 0, 10));
  c.SetPixels_vx24RGB(1, 0, CreateRGB(0, 10, 90));
  auto q = TVantrixProc::CreateFromBitmap(&c);
  // An empty caller palette is refused and the image keeps its 24-bit format.
  EXPECT_FALSE(q->ConvertTo(vx8p, std::vector<TRGB>{}, vxdtSolid));
  EXPECT_EQ(c.PixelFormat(), vx24RGB);
  // With only red and blue, (90, 0, 10) lies nearer red (squared distance 27325 against 68125) and
  // (0, 10, 90) nearer blue.
  EXPECT_TRUE(q->ConvertTo(vx8p, std::vector<TRGB>{CreateRGB(255, 0, 0), CreateRGB(0, 0, 255)}, vxdtSolid));
  EXPECT_EQ(c.Pixels(0, 0), CreateRGB(255, 0, 0));
  EXPECT_EQ(c.Pixels(1, 0), CreateRGB(0, 0, 255));
}

TEST(ProcConvertPixels, DithersMixNeighbouringLevels) {
  for (TVXDitherType d : {vxdtOrdered4x4, vxdtOrdered8x8, vxdtOrdered16x16, vxdtSpiral4x4, vxdtSpiral8x8,
                          vxdtDualSpiral4x4, vxdtDualSpiral8x8, vxdtErrorDiffusion}) {
    // Grey 128 lies between the 85 and 170 levels, so every dither must mix exactly those two
    // levels and never reach 0 or 255.
    auto b = Uniform(32, 32, 128);  // between 85 and 170 of the four greys
    EXPECT_TRUE(TVantrixProc::CreateFromBitmap(b.get())->ConvertTo(vx8p, vxptFixedGray4, d));
    EXPECT_EQ(Colours(*b), (std::set<uint32_t>{TRGBToInt(CreateRGB(85, 85, 85)), TRGBToInt(CreateRGB(170, 170, 170))}))
        << int(d);
  }
  auto solid = Uniform(8, 8, 128);
  // Solid mapping of the same grey has no mixing, so the whole image takes one level.
  TVantrixProc::CreateFromBitmap(solid.get())->ConvertTo(vx8p, vxptFixedGray4, vxdtSolid);
  EXPECT_EQ(Colours(*solid).size(), 1u);
}

TEST(ProcConvertPixels, OtherFormatsAndTheParameterCheck) {
  TVXBitmap b(2, 2, vx24RGB);  // (2 x 2: smaller images get no undo snapshot)
  for (int y = 0; y < 2; ++y) {
    b.SetPixels_vx24RGB(0, y, CreateRGB(100, 50, 200));
    b.SetPixels_vx24RGB(1, y, CreateRGB(250, 250, 250));
  }
  TVXBitmap bw;
  // Keeps a copy of the original 24-bit pixels, compared after undo and then converted to 1-bit
  // itself.
  bw.AssignEx(&b, false);
  TVXComponent owner;
  auto* p = new TVantrixProc(&owner);
  p->SetAttachedVXBitmap(&b);
  // With the last argument true the call only checks its parameters: 32-bit float is refused,
  // 8-bit grey is accepted, and neither call converts or stores undo.
  EXPECT_FALSE(p->ConvertTo(vx32f, vxptMedianCut, vxdtSolid, true));
  EXPECT_TRUE(p->ConvertTo(vx8g, vxptMedianCut, vxdtSolid, true));
  EXPECT_EQ(p->UndoCount(), 0);
  EXPECT_EQ(b.PixelFormat(), vx24RGB);
  EXPECT_TRUE(p->ConvertTo(vx8g, vxptMedianCut, vxdtSolid));
  ASSERT_EQ(b.PixelFormat(), vx8g);
  // The first pixel (100, 50, 200) must become grey 72.
  EXPECT_EQ(b.Pixels_vx8(0, 0), 72);
  TVXUndoStoreInfo info;
  ASSERT_TRUE(p->GetUndoInfo(0, info));
  EXPECT_EQ(info.Caption, "Convert Pixels");
  EXPECT_EQ(info.Operation, 27);
  // Undo must bring back exactly the pixels and format held in the copy.
  p->Undo();
  EXPECT_TRUE(vx::test::SameImage(b, bw));

  EXPECT_TRUE(TVantrixProc::CreateFromBitmap(&bw)->ConvertTo(vx1g, vxptMedianCut, vxdtSolid));
  ASSERT_EQ(bw.PixelFormat(), vx1g);
  // The dark pixel maps to a cleared bit and the near-white one to a set bit.
  EXPECT_FALSE(bw.Pixels_vx1g(0, 0));
  EXPECT_TRUE(bw.Pixels_vx1g(1, 0));
}
