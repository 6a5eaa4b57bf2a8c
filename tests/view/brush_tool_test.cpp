// The brush tool as the view drives it: mouse events injected through a headless window paint
// what the brush engine paints when run directly in bitmap coordinates, with one undo step per
// stroke, a preview on the screen while the button is down, and nothing at all where painting
// cannot or must not happen.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "proc/vantrix_proc.h"
#include "settings/words.h"
#include "tests/view/view_test_util.h"
#include "view/brush/brush_tool.h"

namespace vx::test {
namespace {

// Mid grey leaves room both ways: a white brush can only raise a pixel above it and a black brush
// can only lower one below it, which the preview and black-brush tests check band by band.
constexpr int kGrey = 128;
const TRGB kGreyRGB = CreateRGB(kGrey, kGrey, kGrey);

// The demo's channel view: 161 x 146, the brush tool alone, a 50-pixel white brush, an image of
// one grey. Zoom <= 0 fits the image into the view (AutoShrink), otherwise sets that zoom.
struct BrushViewRig : TViewRig {
  // Bound to the view's own brush tool, so settings made on it here change what the injected mouse
  // strokes paint; Reference copies its size from here.
  TVXBrushToolInteraction& brush;
  // Copy of the image taken once setup is done; every test compares against it to prove nothing or
  // something was painted, and undo must bring the image back to it exactly.
  TVXBitmap original;
  // Every user-interaction event the view reports, in the order it arrives.
  std::vector<TVXUserInteractionEvent> events;

  // Sets the zoom or fitting before the image is allocated, lets the view take in the new image,
  // and only then copies the original. The event handler is installed near the end, so events
  // holds only what the test's own input causes.
  BrushViewRig(int W, int H, double Zoom = 0, TResampleFilter Filter = rfFastLinear)
      : TViewRig(161, 146), brush(*view.BrushTool()) {
    view.SetZoomFilter(Filter);
    // A Zoom of 0 or below fits the image into the 161 x 146 client area instead of setting a
    // fixed zoom.
    if (Zoom > 0) view.SetZoom(Zoom);
    else view.SetAutoShrink(true);
    TVXBitmap* b = view.VXBitmap();
    b->Allocate(W, H, vx24RGB);
    b->Fill(RGBColor(kGrey, kGrey, kGrey));
    view.Update();
    view.ImageChange(0);
    view.Update();
    // Taken after the updates, so the baseline is the image exactly as the view holds it before
    // any stroke.
    original.Assign(b);
    brush.SetBrushSize(50);
    brush.SetBrushColor(clWhite);
    view.SetMouseInteractGeneral(TVXMouseInteract{miBrushTool});
    // Sender and the trailing int are ignored; only the event kind is kept.
    view.OnUserInteraction = [this](TVXObject*, TVXUserInteractionEvent e, int) { events.push_back(e); };
    Pump();
  }
  TVXBitmap& image() { return *view.VXBitmap(); }
  // Client-to-bitmap mapping done by the view itself, so the reference engine gets the same bitmap
  // points the view hands to its brush for the same mouse positions.
  TPoint ToBitmap(TPoint c) { return TPoint{view.XScr2Bmp(c.X, true), view.YScr2Bmp(c.Y, true)}; }
  // The client point that shows bitmap point p.
  TPoint ToClient(TPoint p) { return TPoint{view.XBmp2Scr(p.X, true), view.YBmp2Scr(p.Y, true)}; }
  // The processor holding the undo stack that strokes push onto.
  TVantrixProc& proc() { return *view.Proc(); }
};

// Where two images of the same size differ first, or "" when they are equal.
std::string FirstDifference(TVXBitmap& got, TVXBitmap& want) {
  // Checked first so the pixel loop never reads outside want.
  if (got.Width() != want.Width() || got.Height() != want.Height()) return "sizes differ";
  // Scans row by row and reports the first mismatch; the text shows only the red component, enough
  // here since the images stay grey, white or black.
  for (int y = 0; y < got.Height(); ++y)
    for (int x = 0; x < got.Width(); ++x)
      if (!(got.Pixels_vx24RGB(x, y) == want.Pixels_vx24RGB(x, y)))
        return "(" + std::to_string(x) + "," + std::to_string(y) + "): " + std::to_string(got.Pixels_vx24RGB(x, y).r) +
               " instead of " + std::to_string(want.Pixels_vx24RGB(x, y).r);
  // An empty string lets EXPECT_EQ against "" print the location of the first difference when it
  // fails.
  return "";
}

// Both images must be the same size, since only a's dimensions drive the loop. A result of 0 means
// untouched; above 0 means the stroke reached the image.
int CountDifferent(TVXBitmap& a, TVXBitmap& b) {
  int n = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) n += !(a.Pixels_vx24RGB(x, y) == b.Pixels_vx24RGB(x, y));
  return n;
}

// The engine alone on a copy of the rig's original image, with the rig's brush settings.
struct Reference {
  // Starts as a copy of the rig's original, so engine and view paint onto identical pixels.
  TVXBitmap image;
  TVXBrushEngine brush;
  // Copies only the view's background and the brush size; transparency, operation and the other
  // settings stay at the engine's defaults, so tests that change them build their expected image
  // themselves. The colour is passed in because tests set it on the rig separately.
  explicit Reference(BrushViewRig& r, TColor Color = clWhite) {
    image.Assign(&r.original);
    brush.SetTargetBitmap(&image);
    brush.SetBackground(r.view.Background());
    brush.SetBrushSize(r.brush.BrushSize());
    brush.SetBrushColor(Color);
  }
};

// ---- strokes through the mouse ---------------------------------------------------------------

struct StrokeCase {
  const char* name;
  int W, H;
  // Fitted cases shrink the image into the 161 x 146 view; the large one maps many bitmap pixels
  // to each screen pixel.
  double zoom;               // <= 0: fitted
  // A single point makes a click: press and release at the same place with no move.
  std::vector<TPoint> path;  // client points: press, moves, release at the last one
  bool shift;
};
// Lets gtest print the case by its name instead of its raw bytes.
void PrintTo(const StrokeCase& c, std::ostream* os) { *os << c.name; }

class BrushToolStroke : public ::testing::TestWithParam<StrokeCase> {};

// Drives the same stroke through the engine directly and through mouse events, step for step, and
// requires identical pixels, a single undo step and an exact undo.
TEST_P(BrushToolStroke, PaintsWhatTheEngineGivesWithOneUndoStep) {
  const StrokeCase& c = GetParam();
  BrushViewRig r(c.W, c.H, c.zoom);
  Reference ref(r);
  // The Shift state goes to both sides: the engine's snap flag and each mouse event.
  TVXShiftState shift;
  if (c.shift) shift.insert(ssShift);
  const TPoint p0 = r.ToBitmap(c.path[0]);
  // The press and every move reach the engine in the same order the mouse events reach the view,
  // so snapping and line interpolation see the same history.
  ref.brush.Press(p0.X, p0.Y, c.shift);
  r.host.MouseDown(mbLeft, c.path[0].X, c.path[0].Y, shift);
  for (size_t i = 1; i < c.path.size(); ++i) {
    const TPoint p = r.ToBitmap(c.path[i]);
    bool painted;
    ref.brush.Move(p.X, p.Y, painted);
    r.host.MouseMove(c.path[i].X, c.path[i].Y, shift);
  }
  // Nothing reaches the image before the release.
  EXPECT_EQ(CountDifferent(r.image(), r.original), 0);
  ref.brush.Release();
  // Released at the last path point with no extra move, matching the engine's Release after its
  // last Move.
  r.host.MouseUp(mbLeft, c.path.back().X, c.path.back().Y, shift);

  EXPECT_EQ(FirstDifference(r.image(), ref.image), "");
  EXPECT_GT(CountDifferent(r.image(), r.original), 0) << "the stroke painted nothing";
  // The pressed bitmap pixel is at the centre of the first disc: fully white.
  if (p0.X >= 0 && p0.Y >= 0 && p0.X < c.W && p0.Y < c.H) {
    EXPECT_EQ(r.image().Pixels_vx24RGB(p0.X, p0.Y), CreateRGB(255, 255, 255));
  }
  // Press, moves and release together must add exactly one undo entry, whatever the path or zoom.
  EXPECT_EQ(r.proc().UndoCount(), 1);
  EXPECT_EQ(r.proc().UndoCaptions(0), VXWord(282));
  r.proc().Undo();
  // Undo must restore every pixel, including ones the disc only partly covered.
  EXPECT_EQ(FirstDifference(r.image(), r.original), "");
}

// AcrossTheBorder starts outside the client area; ShiftSnaps moves by small steps so snapping to
// the brush grid changes which positions get stamps.
const StrokeCase kStrokes[] = {
    {"FittedClick", 600, 400, 0, {{80, 70}}, false},
    {"FittedDrag", 600, 400, 0, {{30, 40}, {60, 45}, {120, 90}, {100, 30}}, false},
    {"FittedLarge", 3000, 2000, 0, {{20, 20}, {140, 100}}, false},
    {"Zoom100", 300, 200, 100, {{10, 10}, {80, 20}, {90, 100}}, false},
    {"Zoom300", 60, 40, 300, {{10, 10}, {70, 60}, {130, 30}}, false},
    {"AcrossTheBorder", 300, 200, 100, {{-20, 50}, {200, 60}}, false},
    {"ShiftSnaps", 600, 400, 0, {{40, 40}, {47, 44}, {63, 58}, {120, 100}}, true},
};

// Test names come from the case names, which are plain alphanumeric words as gtest requires.
INSTANTIATE_TEST_SUITE_P(View, BrushToolStroke, ::testing::ValuesIn(kStrokes),
                         [](const ::testing::TestParamInfo<StrokeCase>& i) { return std::string(i.param.name); });

// The stroke reaches the image as the overlay merged through MergeWithAlpha with the brush's
// transparency and operation.
TEST(ViewBrushTool, CommitIsTheOverlayMergedWithAlpha) {
  struct Case {
    int transparency;
    TVXRenderOperation op;
    TColor color;
  };
  // Opaque normal, half transparency, and a multiply with dark grey that lowers the grey image.
  for (const Case c : {Case{255, vxlNormal, clWhite}, Case{128, vxlNormal, clWhite}, Case{200, vxlMul, RGBColor(90, 90, 90)}}) {
    BrushViewRig r(600, 400);
    r.brush.SetTransparency(c.transparency);
    r.brush.SetOperation(c.op);
    r.brush.SetBrushColor(c.color);
    Reference ref(r, c.color);
    const TPoint a{40, 50}, b{110, 95};
    const TPoint pa = r.ToBitmap(a), pb = r.ToBitmap(b);
    ref.brush.Press(pa.X, pa.Y, false);
    bool painted;
    ref.brush.Move(pb.X, pb.Y, painted);
    TVXBrushPreview overlay;
    // The reference engine is never released: only its preview over the whole image is taken, and
    // its own image stays the original.
    ASSERT_TRUE(ref.brush.GetPreview(TRect{0, 0, 600, 400}, overlay));
    TVXBitmap want;
    want.Assign(&r.original);
    // Expected result: the overlay bitmap placed at its rect's top-left on a copy of the original,
    // merged with the same transparency and operation the brush was given.
    overlay.Bitmap.MergeWithAlpha(want, overlay.Rect.Left, overlay.Rect.Top, c.transparency, c.op, 1.0);

    // The mouse events carry no shift state, so no snapping happens.
    r.host.MouseDown(mbLeft, a.X, a.Y);
    r.host.MouseMove(b.X, b.Y);
    r.host.MouseUp(mbLeft, b.X, b.Y);
    EXPECT_EQ(FirstDifference(r.image(), want), "") << c.transparency << " " << c.op;
    EXPECT_GT(CountDifferent(r.image(), r.original), 0);
  }
}

TEST(ViewBrushTool, BlackBrushLowers) {
  BrushViewRig r(600, 400);
  r.brush.SetBrushColor(clBlack);
  Reference ref(r, clBlack);
  const TPoint a{40, 50}, b{110, 60};
  const TPoint pa = r.ToBitmap(a), pb = r.ToBitmap(b);
  ref.brush.Press(pa.X, pa.Y, false);
  bool painted;
  ref.brush.Move(pb.X, pb.Y, painted);
  ref.brush.Release();
  r.host.MouseDown(mbLeft, a.X, a.Y);
  r.host.MouseMove(b.X, b.Y);
  r.host.MouseUp(mbLeft, b.X, b.Y);
  EXPECT_EQ(FirstDifference(r.image(), ref.image), "");
  // The press point is the centre of the first disc, so it is fully covered and takes the brush
  // colour exactly.
  EXPECT_EQ(r.image().Pixels_vx24RGB(pa.X, pa.Y), CreateRGB(0, 0, 0));
  int lowered = 0;
  for (int y = 0; y < r.image().Height(); ++y)
    for (int x = 0; x < r.image().Width(); ++x) {
      const int v = r.image().Pixels_vx24RGB(x, y).r;
      // Black over grey can only lower a pixel; any value above kGrey would mean a wrong blend or
      // colour.
      ASSERT_LE(v, kGrey) << x << "," << y;
      lowered += v < kGrey;
    }
  // A lone disc of diameter 50 covers about 3.14 x 25 x 25, roughly 1963 pixels, so more than 2500
  // lowered pixels shows the move added coverage beyond the first disc.
  EXPECT_GT(lowered, 50 * 50);
}

// The engine commits stamps as they go in discrete mode, yet the view must still record the whole
// stroke as one undo step.
TEST(ViewBrushTool, DiscreteModeMakesOneUndoStepPerStroke) {
  BrushViewRig r(600, 400);
  r.brush.SetPaintMode(vxpmDiscrete);
  r.host.MouseDown(mbLeft, 40, 40);
  r.host.MouseMove(60, 50);
  r.host.MouseMove(90, 70);
  r.host.MouseUp(mbLeft, 90, 70);
  EXPECT_GT(CountDifferent(r.image(), r.original), 0);
  EXPECT_EQ(r.proc().UndoCount(), 1);
  r.proc().Undo();
  EXPECT_EQ(FirstDifference(r.image(), r.original), "");
}

TEST(ViewBrushTool, UndoCaptionFollowsTheFill) {
  struct Case {
    TVXBrushFill fill;
    int word;
  };
  // Solid and gradient fills share one caption word, the eraser uses another; the caption is read
  // from the words table, not hard-coded text.
  for (const Case c : {Case{vxbfSolid, 282}, Case{vxbfGradient, 282}, Case{vxbfEraser, 283}}) {
    BrushViewRig r(300, 200, 100);
    r.brush.SetBrushFill(c.fill);
    r.host.MouseDown(mbLeft, 50, 50);
    // A click with no move still makes a full stroke with its own undo step.
    r.host.MouseUp(mbLeft, 50, 50);
    ASSERT_EQ(r.proc().UndoCount(), 1) << c.fill;
    EXPECT_EQ(r.proc().UndoCaptions(0), VXWord(c.word)) << c.fill;
  }
}

TEST(ViewBrushTool, EventsOfAStroke) {
  BrushViewRig r(600, 400);
  r.host.MouseDown(mbLeft, 40, 40);
  r.host.MouseMove(60, 50);
  r.host.MouseMove(60, 50);  // no movement: nothing painted, no event
  r.host.MouseMove(70, 80);
  r.host.MouseUp(mbLeft, 70, 80);
  // One start from the press, one painting event per move that painted (the repeated position adds
  // none), one end from the release.
  EXPECT_EQ(r.events, (std::vector<TVXUserInteractionEvent>{vxiPaintStart, vxiPainting, vxiPainting, vxiPaintEnd}));
}

TEST(ViewBrushTool, OtherButtonsDoNotPaint) {
  BrushViewRig r(300, 200, 100);
  // Both buttons act on the same rig in turn, so the checks below cover the two strokes together.
  for (TVXMouseButton b : {mbRight, mbMiddle}) {
    r.host.MouseDown(b, 50, 50);
    r.host.MouseMove(80, 60);
    r.host.MouseUp(b, 80, 60);
  }
  EXPECT_EQ(CountDifferent(r.image(), r.original), 0);
  EXPECT_EQ(r.proc().UndoCount(), 0);
  EXPECT_TRUE(r.events.empty());
}

// ---- preview and invalidation ---------------------------------------------------------------

struct PreviewCase {
  const char* name;
  int W, H;
  double zoom;
};
void PrintTo(const PreviewCase& c, std::ostream* os) { *os << c.name; }

class BrushToolPreview : public ::testing::TestWithParam<PreviewCase> {};

// While the button is down every screen pixel of the image shows the stroke pixel the view maps
// it to over the unchanged image: grey where the stroke has no alpha, white where it is opaque,
// in between at its edge; outside the image the background stays.
TEST_P(BrushToolPreview, ShowsTheStrokeAtTheMappedPlace) {
  const PreviewCase& c = GetParam();
  BrushViewRig r(c.W, c.H, c.zoom);
  Reference ref(r);
  const TPoint a{30, 35}, b{115, 90};
  const TPoint pa = r.ToBitmap(a), pb = r.ToBitmap(b);
  ref.brush.Press(pa.X, pa.Y, false);
  bool painted;
  ref.brush.Move(pb.X, pb.Y, painted);
  TVXBrushPreview want;
  // Preview over the whole image rect: its Rect gives where its bitmap lies, and its alpha channel
  // gives the stroke's coverage.
  ASSERT_TRUE(ref.brush.GetPreview(TRect{0, 0, c.W, c.H}, want));

  // Pumping after each event lets the view draw the preview before the screen is read.
  r.host.MouseDown(mbLeft, a.X, a.Y);
  r.Pump();
  r.host.MouseMove(b.X, b.Y);
  r.Pump();
  EXPECT_EQ(CountDifferent(r.image(), r.original), 0);
  const TRGB bg = RGBOf(r.view.Background());
  // OffsetX and OffsetY place the image's top-left on the client; only background may show left of
  // or above it.
  const int x0 = r.view.OffsetX(), y0 = r.view.OffsetY();
  int white = 0;
  for (int y = 0; y < r.host.ClientHeight(); ++y)
    for (int x = 0; x < r.host.ClientWidth(); ++x) {
      const TRGB got = r.host.ScreenPixel(x, y);
      if (x < x0 || y < y0 || x >= x0 + r.view.AxisX().R || y >= y0 + r.view.AxisY().R) {
        ASSERT_EQ(got, bg) << x << "," << y;
        continue;
      }
      // Screen pixel to bitmap pixel through the view's own mapping, then into the preview
      // bitmap's local coordinates by subtracting its top-left.
      const int bx = r.view.XScr2Bmp(x, true) - want.Rect.Left, by = r.view.YScr2Bmp(y, true) - want.Rect.Top;
      int alpha = 0;
      // Points outside the preview bitmap have no stroke on them and count as alpha 0.
      if (bx >= 0 && by >= 0 && bx < want.Bitmap.Width() && by < want.Bitmap.Height())
        alpha = static_cast<const uint8_t*>(want.Bitmap.AlphaChannel()->ScanLine(by))[bx];
      // Grey and white blends keep red equal to green, so a coloured pixel means something else
      // was drawn.
      ASSERT_EQ(got.r, got.g) << x << "," << y;
      if (alpha == 0) ASSERT_EQ(got, kGreyRGB) << x << "," << y;
      else if (alpha == 255) ASSERT_GE(got.r, 254) << x << "," << y;
      else ASSERT_TRUE(got.r > kGrey && got.r < 255) << x << "," << y << " alpha " << alpha << " shows " << int(got.r);
      // Counted so the test fails if the mapping missed the stroke entirely and every pixel showed
      // plain grey.
      white += alpha == 255;
    }
  EXPECT_GT(white, 0);
  r.host.MouseUp(mbLeft, b.X, b.Y);
}

// Partial repaints during a stroke leave the same picture as a full one.
TEST_P(BrushToolPreview, PartialRepaintsMatchAFullRepaint) {
  const PreviewCase& c = GetParam();
  BrushViewRig r(c.W, c.H, c.zoom);
  r.host.MouseDown(mbLeft, 20, 30);
  r.Pump();
  for (TPoint p : {TPoint{40, 35}, TPoint{44, 70}, TPoint{100, 75}, TPoint{90, 20}, TPoint{130, 120}}) {
    r.host.MouseMove(p.X, p.Y);
    r.Pump();
  }
  const int w = r.host.ClientWidth(), h = r.host.ClientHeight();
  std::vector<TRGB> partial;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) partial.push_back(r.host.ScreenPixel(x, y));
  // Update forces a full repaint, the reference picture the partial repaints must already match.
  r.view.Update();
  r.Pump();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(r.host.ScreenPixel(x, y), partial[size_t(y * w + x)]) << x << "," << y;
  r.host.MouseUp(mbLeft, 130, 120);
}

const PreviewCase kPreviews[] = {
    {"Fitted", 600, 400, 0},
    {"FittedLarge", 3000, 2000, 0},
    {"Zoom100", 300, 200, 100},
    {"Zoom250", 80, 60, 250},
};

INSTANTIATE_TEST_SUITE_P(View, BrushToolPreview, ::testing::ValuesIn(kPreviews),
                         [](const ::testing::TestParamInfo<PreviewCase>& i) { return std::string(i.param.name); });

// The preview a view samples at its screen positions holds, at each sample, what the preview of
// the whole area holds at that bitmap position.
TEST(ViewBrushTool, SampledPreviewMatchesTheAreaPreview) {
  struct Case {
    TVXBrushFill fill;
    TVXTransparencyMode mode;
    int feathering;
  };
  // Each case varies one thing from the first: transparency mode, gradient fill, feathering of 6,
  // or the eraser.
  const Case cases[] = {{vxbfSolid, vxtmCompositing, 0}, {vxbfSolid, vxtmReplace, 0}, {vxbfGradient, vxtmCompositing, 0},
                        {vxbfSolid, vxtmCompositing, 6}, {vxbfEraser, vxtmCompositing, 0}};
  for (const Case& c : cases) {
    TVXBitmap image;
    image.Allocate(200, 150, vx24RGB);
    image.Fill(RGBColor(kGrey, kGrey, kGrey));
    TVXBrushEngine brush;
    brush.SetTargetBitmap(&image);
    brush.SetBrushSize(30);
    brush.SetBrushColor(RGBColor(250, 20, 90));
    brush.SetBrushFill(c.fill);
    brush.SetTransparency(150);
    brush.SetTransparencyMode(c.mode);
    brush.SetFeathering(c.feathering);
    brush.Press(10, 20, false);
    bool painted;
    brush.Move(120, 100, painted);
    TVXBrushPreview area, sampled;
    ASSERT_TRUE(brush.GetPreview(TRect{0, 0, 200, 150}, area));
    // Every third column, every second row twice as when zoomed in.
    std::vector<int32_t> xs, ys;
    for (int x = 0; x < 200; x += 3) xs.push_back(x);
    for (int y = 0; y < 150; y += 2) {
      ys.push_back(y);
      ys.push_back(y);
    }
    // Takes the bitmap coordinates of each column and each row and returns one sample per pair, so
    // the sampled bitmap is xs.size() x ys.size().
    ASSERT_TRUE(brush.GetPreviewAt(xs.data(), int(xs.size()), ys.data(), int(ys.size()), sampled));
    EXPECT_EQ(sampled.Transparency, area.Transparency);
    EXPECT_EQ(sampled.Operation, area.Operation);
    ASSERT_EQ(sampled.Bitmap.Width(), int(xs.size()));
    ASSERT_EQ(sampled.Bitmap.Height(), int(ys.size()));
    for (size_t j = 0; j < ys.size(); ++j)
      for (size_t i = 0; i < xs.size(); ++i) {
        const TPoint p{xs[i] - area.Rect.Left, ys[j] - area.Rect.Top};
        // Samples outside the area preview's rect must come back with alpha 0.
        const bool inside = area.Rect.Contains(TPoint{xs[i], ys[j]});
        const int wantAlpha = inside ? area.Bitmap.AlphaChannel()->Pixels_vx8(p.X, p.Y) : 0;
        ASSERT_EQ(sampled.Bitmap.AlphaChannel()->Pixels_vx8(int(i), int(j)), wantAlpha)
            << c.fill << " at " << xs[i] << "," << ys[j];
        // Colour is compared only where the sample has coverage, because the test does not require
        // any colour under zero alpha.
        if (wantAlpha) {
          ASSERT_EQ(sampled.Bitmap.Pixels_vx24RGB(int(i), int(j)), area.Bitmap.Pixels_vx24RGB(p.X, p.Y))
              << c.fill << " at " << xs[i] << "," << ys[j];
        }
      }
  }
}

TEST(ViewBrushTool, AMoveInvalidatesOnlyWhatItPainted) {
  BrushViewRig r(600, 400);
  Reference ref(r);
  const TPoint a{40, 40}, b{52, 47};
  const TPoint pa = r.ToBitmap(a), pb = r.ToBitmap(b);
  ref.brush.Press(pa.X, pa.Y, false);
  r.host.MouseDown(mbLeft, a.X, a.Y);
  // Pumped so the press's own invalidation is drawn and cleared before the move.
  r.Pump();
  bool painted;
  // The engine's changed rect in bitmap coordinates for this one move, the area the view should
  // repaint.
  const TRect changed = ref.brush.Move(pb.X, pb.Y, painted);
  r.host.MouseMove(b.X, b.Y);
  const TRect want = r.brush.ClientRect(changed);
  ASSERT_FALSE(want.IsEmpty());
  // A short move must not invalidate the whole view; less than half its width rules that out.
  EXPECT_LT(want.Width(), r.host.ClientWidth() / 2);
  EXPECT_EQ(r.host.PendingPaint(), want);
  r.host.MouseUp(mbLeft, b.X, b.Y);
}

TEST(ViewBrushTool, TheScreenShowsTheImageAfterTheRelease) {
  // rfNone as the zoom filter, so the screen can be compared with the image's mapping without
  // smoothing.
  BrushViewRig r(300, 200, 100, rfNone);
  r.host.MouseDown(mbLeft, 20, 20);
  r.host.MouseMove(100, 60);
  r.Pump();
  r.host.MouseUp(mbLeft, 100, 60);
  r.Pump();
  EXPECT_GT(CountDifferent(r.image(), r.original), 0);
  EXPECT_TRUE(ScreenShowsMapping(r, RGBOf(r.view.Background())));
}

// ---- cancel, reset, enabling -----------------------------------------------------------------

TEST(ViewBrushTool, CancelDropsTheStrokeAndItsPreview) {
  BrushViewRig r(300, 200, 100, rfNone);
  r.host.MouseDown(mbLeft, 20, 20);
  r.host.MouseMove(100, 60);
  r.Pump();
  // The press point no longer shows grey, so the preview is on the screen before the cancel.
  ASSERT_NE(r.host.ScreenPixel(20, 20), kGreyRGB);
  r.brush.Cancel();
  EXPECT_FALSE(r.brush.HasOverlay());
  EXPECT_EQ(r.events.back(), vxiPaintCanceled);
  r.Pump();
  EXPECT_TRUE(ScreenShowsMapping(r, RGBOf(r.view.Background())));
  // Releasing after the cancel neither writes the image nor sends an end event.
  r.host.MouseUp(mbLeft, 100, 60);
  EXPECT_EQ(CountDifferent(r.image(), r.original), 0);
  EXPECT_NE(r.events.back(), vxiPaintEnd);
}

TEST(ViewBrushTool, AForeignImageChangeCancelsTheStroke) {
  BrushViewRig r(300, 200, 100);
  r.host.MouseDown(mbLeft, 20, 20);
  r.host.MouseMove(60, 40);
  ASSERT_TRUE(r.brush.HasOverlay());
  // An image change from elsewhere during a stroke drops the overlay and reports a cancel.
  r.view.ImageChange(1);
  EXPECT_FALSE(r.brush.HasOverlay());
  EXPECT_EQ(r.events.back(), vxiPaintCanceled);
  r.host.MouseUp(mbLeft, 60, 40);
  EXPECT_EQ(CountDifferent(r.image(), r.original), 0);
  // The brush's own commit does not cancel it.
  r.events.clear();
  r.host.MouseDown(mbLeft, 20, 20);
  r.host.MouseUp(mbLeft, 20, 20);
  // The commit of this click changes the image too, yet the events hold no cancel.
  EXPECT_EQ(r.events, (std::vector<TVXUserInteractionEvent>{vxiPaintStart, vxiPaintEnd}));
}

TEST(ViewBrushTool, ADisabledBrushPaintsNothing) {
  BrushViewRig r(300, 200, 100);
  // Switching the view to zooming disables the brush tool before any input arrives.
  r.view.SetMouseInteractGeneral(TVXMouseInteract{miZoom});
  ASSERT_FALSE(r.brush.Enabled());
  r.host.MouseDown(mbLeft, 20, 20);
  r.host.MouseMove(100, 60);
  r.host.MouseUp(mbLeft, 100, 60);
  EXPECT_EQ(CountDifferent(r.image(), r.original), 0);
  EXPECT_EQ(r.proc().UndoCount(), 0);
  EXPECT_TRUE(r.events.empty());
}

TEST(ViewBrushTool, DisablingDuringAStrokeDropsIt) {
  BrushViewRig r(300, 200, 100, rfNone);
  r.host.MouseDown(mbLeft, 20, 20);
  r.host.MouseMove(100, 60);
  // Clearing the interaction mid-stroke drops the overlay, so the later release has nothing to
  // commit.
  r.view.SetMouseInteractGeneral(TVXMouseInteract{});
  EXPECT_FALSE(r.brush.HasOverlay());
  r.host.MouseUp(mbLeft, 100, 60);
  r.Pump();
  EXPECT_EQ(CountDifferent(r.image(), r.original), 0);
  EXPECT_TRUE(ScreenShowsMapping(r, RGBOf(r.view.Background())));
}

TEST(ViewBrushTool, ZoneCursorTakesTheBrushShape) {
  BrushViewRig r(300, 200, 100);
  // Cursors are turned on while the brush is off; re-enabling the brush must then show its shape.
  r.view.SetMouseInteractGeneral(TVXMouseInteract{});
  r.view.SetAutoCursors(true);
  r.view.SetMouseInteractGeneral(TVXMouseInteract{miBrushTool});
  EXPECT_EQ(r.view.ActiveZoneCursor(), vxcsCircle);
  r.brush.SetBrushShape(vxcsRectangle);
  EXPECT_EQ(r.view.ActiveZoneCursor(), vxcsRectangle);
  r.brush.SetBrushShape(vxcsRoundRect);
  r.brush.SetBrushFill(vxbfSpray);
  // With the spray fill, a round-rect brush is expected to show the rectangle cursor.
  EXPECT_EQ(r.view.ActiveZoneCursor(), vxcsRectangle);
  r.view.SetMouseInteractGeneral(TVXMouseInteract{});
  EXPECT_EQ(r.view.ActiveZoneCursor(), r.view.ZoneCursor());
}

// ---- what must not paint, crash or allocate without bound ------------------------------------

TEST(ViewBrushTool, StrokesFarOutsideTheImage) {
  BrushViewRig r(300, 200, 100);
  r.host.MouseDown(mbLeft, -1000000, -1000000);
  r.host.MouseMove(2000000000, -2000000000);
  r.host.MouseMove(-2000000000, -1000000);
  // Points far outside are held near the image, so the overlay stays under 1 MiB however far the
  // pointer goes.
  EXPECT_LT(r.brush.Overlay().Bytes(), size_t{1} << 20);
  r.Pump();
  r.host.MouseUp(mbLeft, -2000000000, -1000000);
  r.Pump();
  EXPECT_EQ(CountDifferent(r.image(), r.original), 0);
}

TEST(ViewBrushTool, ZeroAndHugeBrushes) {
  {
    BrushViewRig r(300, 200, 100);
    // Size 0 makes a brush that paints nothing: no events, no undo step, no pixel change.
    r.brush.SetBrushSize(0);
    r.host.MouseDown(mbLeft, 20, 20);
    r.host.MouseMove(100, 60);
    r.host.MouseUp(mbLeft, 100, 60);
    EXPECT_EQ(CountDifferent(r.image(), r.original), 0);
    EXPECT_EQ(r.proc().UndoCount(), 0);
    EXPECT_TRUE(r.events.empty());
  }
  {
    // A disc far larger than the image, centred in it, covers all of it.
    BrushViewRig r(300, 200, 100);
    r.brush.SetBrushWidth(1000000);
    r.brush.SetBrushHeight(1000000);
    // Pressed and moved at the client points showing bitmap (150, 100) and (160, 110), the centre
    // of the image and just beside it.
    r.host.MouseDown(mbLeft, r.ToClient({150, 100}).X, r.ToClient({150, 100}).Y);
    r.host.MouseMove(r.ToClient({160, 110}).X, r.ToClient({160, 110}).Y);
    // Only tiles over the image are kept, so a disc a million pixels wide stays below 16 MiB.
    EXPECT_LT(r.brush.Overlay().Bytes(), size_t{16} << 20);
    r.Pump();
    // The release is at client (0, 0), still over the image, and the disc already covers every
    // pixel.
    r.host.MouseUp(mbLeft, 0, 0);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x) ASSERT_EQ(r.image().Pixels_vx24RGB(x, y), CreateRGB(255, 255, 255)) << x << "," << y;
  }
}

TEST(ViewBrushTool, EmptyBrushImagePaintsNothing) {
  BrushViewRig r(300, 200, 100);
  r.brush.SetBrushFill(vxbfImage);
  // An image fill with no image gives nothing to stamp, so the stroke leaves no undo step.
  r.brush.SetBrushImage(nullptr);
  r.host.MouseDown(mbLeft, 20, 20);
  r.host.MouseMove(100, 60);
  r.Pump();
  r.host.MouseUp(mbLeft, 100, 60);
  EXPECT_EQ(CountDifferent(r.image(), r.original), 0);
  EXPECT_EQ(r.proc().UndoCount(), 0);
}

TEST(ViewBrushTool, MouseEventsWithoutAPress) {
  BrushViewRig r(300, 200, 100);
  // Moves and a release with no press before them must start no stroke.
  r.host.MouseMove(20, 20);
  r.host.MouseMove(100, 60);
  r.host.MouseUp(mbLeft, 100, 60);
  // Called directly, as if the view held the capture of a press the brush never saw.
  EXPECT_FALSE(r.brush.MouseMoveExclusive({}, 40, 40, true));
  EXPECT_FALSE(r.brush.MouseUpExclusive(mbLeft, {}, 40, 40));
  // Drawing the back buffer and ending painting with no stroke in progress change nothing and push
  // no undo step.
  r.brush.PaintBackBuffer();
  EXPECT_TRUE(r.brush.EndPainting().IsEmpty());
  EXPECT_EQ(CountDifferent(r.image(), r.original), 0);
  EXPECT_EQ(r.proc().UndoCount(), 0);
  EXPECT_TRUE(r.events.empty());
}

}  // namespace
}  // namespace vx::test
