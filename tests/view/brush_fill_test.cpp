// Brush fills and merge modes: gradient and turned stamps, spray and textures, image stamps, the
// two erasers, feathering, transparency, replace mode, blend operations, the preview, the zone
// cursor and the hooks a view plugs in.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "platform/raster.h"
#include "tests/view/brush_test_util.h"

using namespace vx;
using vx::test::BrushRig;

namespace {

TVXShapeGeometry Box(int w, int h) {
  TVXShapeGeometry g;
  g.Kind = vxrsRectangle;
  g.CenterX = w / 2.0;
  g.CenterY = h / 2.0;
  g.Width = w;
  g.Height = h;
  return g;
}

// Gives the image an alpha channel of 255 everywhere, known to be full.
void Opaque(TVXBitmap& b) {
  b.AlphaChannel()->Fill(255);
  b.AlphaChannel()->SyncFull();
}

}  // namespace

TEST(BrushFill, GradientStampsKeepTheirColoursAndTheLatestStampWins) {
  BrushRig r(200, 100, vx24RGB);
  r.brush.SetBrushFill(vxbfGradient);
  r.brush.SetBrushShape(vxcsRectangle);
  r.brush.SetBrushSize(64 * 10000 + 16);
  r.brush.SetBrushGradient(gpgHorizontal);
  r.brush.SetBrushColor2(RGBColor(0, 0, 255));
  r.brush.SetBrushColor(RGBColor(255, 255, 0));
  r.brush.Press(100, 50, false);  // top-left (68, 42)
  bool painted;
  r.brush.Move(101, 50, painted);  // a second stamp at (69, 42)
  r.brush.Release();
  const TVXShapeGradient g(Box(64, 16), gpgHorizontal, RGBColor(0, 0, 255), RGBColor(255, 255, 0));
  for (int y = 42; y < 58; ++y) {
    const TColor first = g.Pixel(0, y - 42);
    EXPECT_EQ(r.image.Pixels(68, y), CreateRGB(GetRValue(first), GetGValue(first), GetBValue(first)));
    for (int x = 69; x < 133; ++x) {
      const TColor c = g.Pixel(x - 69, y - 42);
      ASSERT_EQ(r.image.Pixels(x, y), CreateRGB(GetRValue(c), GetGValue(c), GetBValue(c))) << x << "," << y;
    }
  }
  EXPECT_EQ(r.image.Pixels(67, 50), CreateRGB(0, 0, 0));
  EXPECT_EQ(r.image.Pixels(133, 50), CreateRGB(0, 0, 0));
  // Without a direction the stamp is plain BrushColor.
  BrushRig p(40, 40, vx24RGB);
  p.brush.SetBrushFill(vxbfGradient);
  p.brush.SetBrushGradient(gpgNone);
  p.brush.SetBrushShape(vxcsRectangle);
  p.brush.SetBrushColor(RGBColor(9, 99, 199));
  p.Stroke({{20, 20}});
  EXPECT_EQ(p.image.Pixels(16, 16), CreateRGB(9, 99, 199));
}

TEST(BrushFill, TurnedStampsTakeTheTurnedSize) {
  BrushRig r(100, 100, vx24RGB);
  r.brush.SetBrushShape(vxcsRectangle);
  r.brush.SetBrushSize(40 * 10000 + 10);
  r.brush.SetBrushRotate(90);
  r.brush.SetBrushColor(clWhite);
  EXPECT_EQ(r.brush.Press(50, 50, false), (TRect{45, 30, 55, 70}));
  r.brush.Release();
  for (int y = 25; y < 75; ++y)
    for (int x = 40; x < 60; ++x) ASSERT_EQ(r.At(x, y), x >= 45 && x < 55 && y >= 30 && y < 70 ? 255 : 0) << x << "," << y;
  // At 45 degrees the stamp is the 35 x 35 box around the turned 40 x 10 rectangle, whose area
  // it paints.
  BrushRig t(100, 100, vx24RGB);
  t.brush.SetBrushShape(vxcsRectangle);
  t.brush.SetBrushSize(40 * 10000 + 10);
  t.brush.SetBrushRotate(45);
  t.brush.SetBrushColor(clWhite);
  const TRect s = t.brush.Press(50, 50, false);
  EXPECT_EQ(s.Width(), 35);
  EXPECT_EQ(s.Height(), 35);
  t.brush.Release();
  double area = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) area += t.At(x, y) / 255.0;
  EXPECT_NEAR(area, 400, 1.5);
}

TEST(BrushFill, ZoneCursor) {
  struct Case {
    TVXBrushFill fill;
    TVXCursorShape shape;
    double rotate;
    bool image;
    TVXCursorShape wantShape;
    TPoint wantSize;
  };
  const Case cases[] = {
      {vxbfSolid, vxcsDefault, 0, false, vxcsCircle, {30, 20}},
      {vxbfSolid, vxcsRoundRect, 0, false, vxcsRoundRect, {30, 20}},
      {vxbfSolid, vxcsRectangle, 45, false, vxcsRectangle, {35, 35}},
      {vxbfGradient, vxcsDefault, 90, false, vxcsCircle, {30, 30}},
      {vxbfSpray, vxcsRoundRect, 45, false, vxcsRectangle, {30, 20}},
      {vxbfTextured, vxcsRoundRect, 0, false, vxcsRectangle, {30, 20}},
      {vxbfImage, vxcsDefault, 0, true, vxcsRectangle, {7, 3}},
      {vxbfImage, vxcsDefault, 0, false, vxcsCircle, {30, 20}},
      {vxbfImage, vxcsRoundRect, 0, true, vxcsRectangle, {7, 3}},
      {vxbfEraser, vxcsCircle, 30, false, vxcsCircle, {30, 20}},
  };
  for (const Case& c : cases) {
    TVXBrushEngine b;
    b.SetBrushSize(30 * 10000 + 20);
    b.SetBrushFill(c.fill);
    b.SetBrushShape(c.shape);
    b.SetBrushRotate(c.rotate);
    if (c.image) b.BrushImage()->Allocate(7, 3, vx24RGB);
    EXPECT_EQ(b.ZoneCursorShape(), c.wantShape) << int(c.fill) << " " << int(c.shape);
    EXPECT_EQ(b.ZoneCursorSize(), c.wantSize) << int(c.fill) << " " << int(c.shape);
  }
}

TEST(BrushFill, SprayDotsStayInsideTheStamp) {
  for (TVXCursorShape shape : {vxcsDefault, vxcsCircle}) {
    BrushRig r(100, 100, vx24RGB);
    r.brush.SetBrushFill(vxbfSpray);
    r.brush.SetBrushShape(shape);
    r.brush.SetBrushSize(20);
    r.brush.SetBrushColor(clWhite);
    r.Stroke({{50, 50}});  // the stamp covers [40, 60) x [40, 60)
    int dots = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x) {
        const int v = r.At(x, y);
        if (!v) continue;
        ++dots;
        EXPECT_EQ(v, 255);
        EXPECT_TRUE(x >= 40 && x < 60 && y >= 40 && y < 60) << x << "," << y;
        if (shape == vxcsCircle) {
          const double ex = (x - 40 - 10) / 10.0, ey = (y - 40 - 10) / 10.0;
          EXPECT_LE(ex * ex + ey * ey, 1.0) << x << "," << y;
        }
      }
    // Round(20 x 1.8) + 1 = 37 dots, some of them on the same pixel.
    EXPECT_GE(dots, 25);
    EXPECT_LE(dots, 37);
  }
  // Textured spray: alphas within the texture range, raised a little where dots pile up.
  BrushRig t(100, 100, vx24RGB);
  t.brush.SetBrushFill(vxbfTexturedSpray);
  t.brush.SetBrushSize(20);
  t.brush.SetBrushColor(clWhite);
  t.Stroke({{50, 50}});
  for (int y = 40; y < 60; ++y)
    for (int x = 40; x < 60; ++x)
      if (const int v = t.At(x, y)) {
        EXPECT_GE(v, 12);
        EXPECT_LE(v, 12 + 74 + 74);
      }
}

TEST(BrushFill, TexturedRowsFollowTheCircle) {
  // An 8 x 8 textured circle: the first and last rows hold 6 pixels (columns 1 .. 6), the others 8.
  BrushRig r(30, 30, vx24RGB);
  r.brush.SetBrushFill(vxbfTextured);
  r.brush.SetBrushShape(vxcsCircle);
  r.brush.SetBrushSize(8);
  r.brush.SetBrushColor(clWhite);
  r.Stroke({{14, 14}});  // top-left (10, 10)
  std::string rows;
  for (int y = 9; y < 19; ++y) {
    for (int x = 9; x < 19; ++x) {
      const int v = r.At(x, y);
      rows += v ? '#' : '.';
      if (v) {
        EXPECT_GE(v, 12);
        EXPECT_LE(v, 83);
      }
    }
    rows += '|';
  }
  EXPECT_EQ(rows,
            "..........|..######..|.########.|.########.|.########.|.########.|.########.|.########.|..######..|..........|");
  // Centred texture: full range in the middle, fading to the corners.
  BrushRig c(40, 40, vx24RGB);
  c.brush.SetBrushFill(vxbfCenteredTexture);
  c.brush.SetBrushShape(vxcsRectangle);
  c.brush.SetBrushSize(20);
  c.brush.SetBrushColor(clWhite);
  c.Stroke({{20, 20}});  // a 20 x 20 area from (10, 10)
  EXPECT_GE(c.At(19, 19), 12);
  EXPECT_LE(c.At(10, 10), 7);
  EXPECT_LE(c.At(29, 29), 7);
  EXPECT_GE(c.At(10, 10), 1);
}

TEST(BrushFill, TextureRangeIsOrderedWhenAStrokeStarts) {
  BrushRig r(20, 20, vx24RGB);
  r.brush.SetBrushFill(vxbfTextured);
  r.brush.SetAlphaTextureMin(300);
  r.brush.SetAlphaTextureMax(100);
  r.brush.SetBrushColor(clWhite);
  r.Stroke({{10, 10}});
  EXPECT_EQ(r.brush.AlphaTextureMin(), 255);
  EXPECT_EQ(r.brush.AlphaTextureMax(), 255);
  EXPECT_EQ(r.At(10, 10), 255);
  r.brush.SetAlphaTextureMin(-4);
  r.brush.SetAlphaTextureMax(7);
  r.Stroke({{10, 10}});
  EXPECT_EQ(r.brush.AlphaTextureMin(), 0);
  EXPECT_EQ(r.brush.AlphaTextureMax(), 7);
}

TEST(BrushFill, ImageStamps) {
  BrushRig r(20, 20, vx24RGB);
  TVXBitmap img(3, 2, vx24RGB);
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 2; ++y) img.SetPixels_vx24RGB(x, y, CreateRGB(uint8_t(10 + x), uint8_t(20 + y), 30));
  img.AlphaChannel()->Fill(255);
  img.AlphaChannel()->SetPixels_vx8(2, 1, 0);
  img.AlphaChannel()->SetFull(false);
  r.brush.SetBrushFill(vxbfImage);
  r.brush.SetBrushImage(&img);
  r.Stroke({{5, 5}});  // top-left (4, 4)
  EXPECT_EQ(r.image.Pixels(4, 4), CreateRGB(10, 20, 30));
  EXPECT_EQ(r.image.Pixels(6, 4), CreateRGB(12, 20, 30));
  EXPECT_EQ(r.image.Pixels(5, 5), CreateRGB(11, 21, 30));
  EXPECT_EQ(r.image.Pixels(6, 5), CreateRGB(0, 0, 0));  // its alpha is 0
  EXPECT_EQ(r.image.Pixels(7, 4), CreateRGB(0, 0, 0));
  // A circle cuts the image to the inscribed ellipse.
  BrushRig c(40, 40, vx24RGB);
  TVXBitmap square(20, 20, vx24RGB);
  square.Fill(clWhite);
  c.brush.SetBrushFill(vxbfImage);
  c.brush.SetBrushShape(vxcsCircle);
  c.brush.SetBrushImage(&square);
  c.Stroke({{20, 20}});
  EXPECT_EQ(c.At(20, 20), 255);
  EXPECT_EQ(c.At(10, 10), 0);
  EXPECT_GT(c.At(10, 20), 0);
}

TEST(BrushFill, EraserTakesAlphaAway) {
  struct Case {
    double opacity;
    int alpha;  // left inside the stamp
    int w;      // render weight of the background colour
  };
  const Case cases[] = {{1.0, 0, 255}, {0.5, 127, 128}, {0.0, 255, 0}};
  for (const Case& c : cases) {
    BrushRig r(60, 60, vx24RGB, RGBColor(100, 100, 100));
    Opaque(r.image);
    r.brush.SetBrushFill(vxbfEraser);
    r.brush.SetBrushSize(20);
    r.brush.SetEraserOpacity(c.opacity);
    r.Stroke({{30, 30}});
    EXPECT_EQ(r.undo, std::vector<std::string>{"Eraser/128"});
    EXPECT_EQ(r.image.AlphaChannel()->Pixels_vx8(30, 30), c.alpha) << c.opacity;
    EXPECT_EQ(r.image.AlphaChannel()->Pixels_vx8(5, 5), 255);
    // The colour moves towards the background (240) by floor((240 - 100) x w / 256).
    EXPECT_EQ(r.At(30, 30), 100 + (140 * c.w) / 256) << c.opacity;
    EXPECT_EQ(r.image.AlphaChannel()->Full(), c.alpha == 255);
  }
  // Without an alpha channel the image gets one. The eraser is never smoothed.
  BrushRig n(60, 60, vx8g);
  n.brush.SetBrushFill(vxbfEraser);
  n.brush.SetBrushSize(20);
  n.Stroke({{30, 30}});
  ASSERT_TRUE(n.image.HasAlphaChannel());
  std::set<int> values;
  for (int y = 15; y < 45; ++y)
    for (int x = 15; x < 45; ++x) values.insert(n.image.AlphaChannel()->Pixels_vx8(x, y));
  EXPECT_EQ(values, (std::set<int>{0, 255}));
}

TEST(BrushFill, SmartEraserErasesTheKeyColourOnly) {
  BrushRig r(80, 40, vx24RGB);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 80; ++x) r.image.SetPixels_vx24RGB(x, y, x < 40 ? CreateRGB(220, 20, 20) : CreateRGB(20, 20, 220));
  r.brush.SetBrushFill(vxbfSmartEraser);
  r.brush.SetBrushSize(20);
  r.brush.SetEraserOpacity(0.5);
  r.brush.Press(35, 20, false);  // mostly red around the press
  EXPECT_EQ(r.brush.SmartEraserKey(), CreateRGB(220, 20, 20));
  EXPECT_FALSE(r.brush.HasOverlay()) << "the smart eraser works on the image directly";
  bool painted;
  // Back and forth over the same pixels: erasing goes as far as the strongest stamp.
  for (int i = 0; i < 6; ++i) r.brush.Move(i % 2 ? 36 : 34, 20, painted);
  EXPECT_EQ(r.brush.Release(), (TRect{24, 10, 46, 30}));
  TVXBitmap* a = r.image.AlphaChannelOpt();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Pixels_vx8(35, 20), 127);  // red, inside: 255 - Round(0.5 x 255)
  EXPECT_EQ(a->Pixels_vx8(41, 20), 255);  // blue: kept
  EXPECT_EQ(a->Pixels_vx8(10, 20), 255);  // red, but outside the stamps
  EXPECT_FALSE(a->Full());
  EXPECT_EQ(r.undo, std::vector<std::string>{"Eraser/128"});
}

TEST(BrushFill, FeatheringSoftensTheEdgesButNotAtTheImageBorder) {
  BrushRig r(100, 60, vx24RGB);
  r.brush.SetBrushShape(vxcsRectangle);
  r.brush.SetBrushSize(40);
  r.brush.SetBrushColor(clWhite);
  r.brush.SetFeathering(5);
  r.brush.Press(50, 30, false);  // [30, 70) x [10, 50)
  TVXBrushPreview p;
  ASSERT_TRUE(r.brush.GetPreview(TRect{0, 0, 100, 60}, p));
  EXPECT_EQ(p.Bitmap.AlphaChannel()->Pixels_vx8(32 - 30, 30 - 10), 128);
  r.brush.Release();
  // Six pixels of ramp: alpha x distance to the outside / 6.
  const int ramp[] = {0, 0, 42, 85, 128, 170, 212, 255, 255};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(r.At(28 + i, 30), ramp[i]) << 28 + i;
  for (int i = 0; i < 9; ++i) EXPECT_EQ(r.At(71 - i, 30), ramp[i]) << 71 - i;
  // A stamp over the left border: the image's first column lies 20 pixels inside the painted
  // area and keeps its full alpha.
  BrushRig b(100, 60, vx24RGB);
  b.brush.SetBrushShape(vxcsRectangle);
  b.brush.SetBrushSize(40);
  b.brush.SetBrushColor(clWhite);
  b.brush.SetFeathering(5);
  b.Stroke({{0, 30}});
  EXPECT_EQ(b.At(0, 30), 255);
  EXPECT_EQ(b.At(19, 30), 42);
}

TEST(BrushFill, TransparencyAndOperation) {
  // Transparency 128 over an opaque image: Round(c x 128/255 + d x 127/255); the image stays
  // without alpha channel, or with its full one.
  for (bool withAlpha : {false, true}) {
    BrushRig r(40, 40, vx24RGB, RGBColor(100, 50, 0));
    if (withAlpha) Opaque(r.image);
    r.brush.SetBrushShape(vxcsRectangle);
    r.brush.SetBrushSize(10);
    r.brush.SetBrushColor(RGBColor(200, 0, 255));
    r.brush.SetTransparency(128);
    r.Stroke({{20, 20}});
    EXPECT_EQ(r.image.Pixels(20, 20), CreateRGB(150, 25, 128));
    EXPECT_EQ(r.image.HasAlphaChannel(), withAlpha);
    if (withAlpha) {
      EXPECT_EQ(r.image.AlphaChannel()->Pixels_vx8(20, 20), 255);
      EXPECT_TRUE(r.image.AlphaChannel()->Full());
    }
  }
  BrushRig a(40, 40, vx24RGB, RGBColor(100, 100, 100));
  a.brush.SetBrushShape(vxcsRectangle);
  a.brush.SetBrushSize(10);
  a.brush.SetBrushColor(RGBColor(50, 100, 200));
  a.brush.SetOperation(vxlAdd);
  a.Stroke({{20, 20}});
  EXPECT_EQ(a.image.Pixels(20, 20), CreateRGB(150, 200, 255));
}

TEST(BrushFill, ReplaceModeSetsTheImagesAlpha) {
  BrushRig r(40, 40, vx24RGB);
  Opaque(r.image);
  r.brush.SetBrushShape(vxcsRectangle);
  r.brush.SetBrushSize(10);
  r.brush.SetBrushColor(clWhite);
  r.brush.SetTransparency(128);
  r.brush.SetTransparencyMode(vxtmReplace);
  r.Stroke({{20, 20}});
  EXPECT_EQ(r.image.AlphaChannel()->Pixels_vx8(20, 20), 128);
  EXPECT_EQ(r.image.AlphaChannel()->Pixels_vx8(5, 5), 255);
  EXPECT_EQ(r.At(20, 20), 254);  // rendered with alpha 255: 255 x 255 / 256 of the way
  EXPECT_FALSE(r.image.AlphaChannel()->Full());
}

TEST(BrushFill, PreviewShowsTheOverlayInsideTheImage) {
  struct Case {
    TVXBrushFill fill;
    TVXTransparencyMode mode;
    int wantT;
    TVXRenderOperation wantOp;
    int wantRed;  // of a fully covered pixel, black brush
  };
  const Case cases[] = {{vxbfSolid, vxtmCompositing, 100, vxlMul, 0},
                        {vxbfSolid, vxtmReplace, 255, vxlMul, 155},  // 255 + floor(-255 x 100 / 256)
                        {vxbfEraser, vxtmCompositing, 76, vxlNormal, 240}};
  for (const Case& c : cases) {
    BrushRig r(50, 40, vx24RGB);
    r.brush.SetBrushFill(c.fill);
    r.brush.SetBrushShape(vxcsRectangle);
    r.brush.SetBrushSize(20);
    r.brush.SetBrushColor(clBlack);
    r.brush.SetTransparency(100);
    r.brush.SetTransparencyMode(c.mode);
    r.brush.SetOperation(vxlMul);
    r.brush.SetEraserOpacity(0.3);
    TVXBrushPreview p;
    EXPECT_FALSE(r.brush.GetPreview(TRect{0, 0, 50, 40}, p));
    r.brush.Press(5, 35, false);  // [-5, 15) x [25, 45): cut by the image at left and bottom
    ASSERT_TRUE(r.brush.GetPreview(TRect{0, 0, 50, 40}, p));
    EXPECT_EQ(p.Rect, (TRect{0, 25, 15, 40}));
    EXPECT_EQ(p.Transparency, c.wantT);
    EXPECT_EQ(p.Operation, c.wantOp);
    EXPECT_EQ(p.Bitmap.Width(), 15);
    EXPECT_EQ(p.Bitmap.Pixels(3, 3).r, c.wantRed);
    EXPECT_EQ(p.Bitmap.AlphaChannel()->Pixels_vx8(3, 3), 255);
    // A clip rectangle narrows it.
    ASSERT_TRUE(r.brush.GetPreview(TRect{10, 30, 12, 31}, p));
    EXPECT_EQ(p.Rect, (TRect{10, 30, 12, 31}));
    EXPECT_FALSE(r.brush.GetPreview(TRect{30, 0, 50, 20}, p));
    r.brush.CancelPainting();
  }
}

namespace {

// A brush as a view's interaction would plug it in: hooks recorded.
class HookedBrush : public TVXBrushEngine {
public:
  TVXBitmap* target = nullptr;
  std::vector<std::string> log;
  int cursorChanges = 0;

protected:
  TVXBitmap* BrushTargetBitmap() override { return target; }
  TColor BrushBackground() override { return clBtnFace; }
  void BrushSaveUndo(const std::string& caption, int op) override { log.push_back("undo " + caption + " " + std::to_string(op)); }
  void BrushCommitBegin() override { log.push_back(std::string("begin") + (HasOverlay() ? " overlay" : "")); }
  void BrushCommitEnd(const TRect& r) override {
    log.push_back("end " + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
                  std::to_string(r.Bottom) + (HasOverlay() ? " overlay" : "") + " red " +
                  std::to_string(target->Pixels(r.Left + 5, r.Top + 5).r));
  }
  void BrushCursorChanged() override { ++cursorChanges; }
};

}  // namespace

TEST(BrushFill, HooksOfTheView) {
  TVXBitmap image(30, 30, vx24RGB);
  image.Fill(0);
  HookedBrush b;
  b.target = &image;
  b.SetBrushShape(vxcsRectangle);
  b.SetBrushSize(10);
  b.SetBrushColor(clWhite);
  EXPECT_EQ(b.cursorChanges, 2);
  b.SetBrushFill(vxbfGradient);
  b.SetBrushRotate(10);
  b.SetBrushFill(vxbfSolid);
  b.SetBrushRotate(0);
  EXPECT_EQ(b.cursorChanges, 6);
  b.BrushImage()->Allocate(4, 4, vx24RGB);
  EXPECT_GE(b.cursorChanges, 7);
  b.Press(10, 10, false);
  b.Release();
  EXPECT_EQ(b.log, (std::vector<std::string>{"undo Paint Brush 127", "begin overlay", "end 5,5,15,15 red 255"}));
  // An image change notification that cancels the brush during the merge is harmless.
  image.OnChanged = [&](TVXObject*) { b.CancelPainting(); };
  b.Press(20, 20, false);
  EXPECT_FALSE(b.Release().IsEmpty());
  EXPECT_EQ(image.Pixels(20, 20).r, 255);
}
