// The demo's main window on headless hosts: its start-up state, the road of "Open..." from the
// dialog to the merged image, painting in a channel view and merging it back, the layout when the
// window grows, and what happens with cancelled dialogs, files that do not load and exceptions of
// the library.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/exception.h"
#include "io/vantrix_io.h"
#include "platform/colors.h"
#include "proc/vantrix_proc.h"
#include "tests/app/app_test_util.h"
#include "tests/codecs/bmp/bmp_builder.h"
#include "tests/test_files.h"
#include "view/brush/brush_tool.h"

namespace vx::test::app {
namespace {

// A 640 x 400 RLE-compressed 8-bit palette BMP: 16 x 16 blocks of 40 x 25 pixels, block (i, j)
// in palette colour i + 16 j, where colour n is red n, green 37 n mod 256, blue 255 - n.
const std::string kBlocks = std::string(vx::test::TestDataDir()) + "/chromasplit_rle8_640x400.bmp";
constexpr int kBlocksW = 640, kBlocksH = 400;

TRGB BlocksColour(int x, int y) {
  const int n = x / 40 + 16 * (y / 25);
  return CreateRGB(uint8_t(n), uint8_t(n * 37), uint8_t(255 - n));
}

// A W x H uncompressed BMP of Bpp bits: 24-bit pixels from Colour, 8-bit pixels as palette
// indexes Index(x, y) into Palette (0x00RRGGBB).
std::vector<uint8_t> MakeBmp(int W, int H, int Bpp, const std::vector<uint32_t>& Palette = {}) {
  vxtest::TBmpSpec s;
  s.width = W;
  s.height = -H;  // top-down rows
  s.bpp = uint16_t(Bpp);
  s.palette = Palette;
  std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(H));
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      if (Bpp == 24)
        rows[size_t(y)].insert(rows[size_t(y)].end(), {uint8_t(3 * x + y), uint8_t(x * y), uint8_t(200 - x)});
      else
        rows[size_t(y)].push_back(uint8_t((x + 2 * y) % Palette.size()));
    }
  s.pixels = vxtest::Rows(rows);
  return vxtest::MakeBmp(s);
}

// Everything that can change when a file is opened or a channel merged.
struct TFormState {
  TImageCopy Dest, Src, R, G, B;
  int DestUndo = 0;
  bool operator==(const TFormState&) const = default;
};

TFormState StateOf(TForm1& f) {
  return {TImageCopy::Of(*f.VantrixViewDest->VXBitmap()), TImageCopy::Of(*f.VantrixViewSrc->VXBitmap()),
          TImageCopy::Of(*f.vxvR->VXBitmap()),            TImageCopy::Of(*f.vxvG->VXBitmap()),
          TImageCopy::Of(*f.vxvB->VXBitmap()),            f.VantrixViewDest->Proc()->UndoCount()};
}

// The channel views hold the source's components as grey images and the destination their merge.
void ExpectSplitAndMerged(TForm1& f) {
  TVXBitmap& src = *f.VantrixViewSrc->VXBitmap();
  EXPECT_TRUE(GreyChannelOf(*f.vxvR->VXBitmap(), src, 2));
  EXPECT_TRUE(GreyChannelOf(*f.vxvG->VXBitmap(), src, 1));
  EXPECT_TRUE(GreyChannelOf(*f.vxvB->VXBitmap(), src, 0));
  EXPECT_TRUE(SameImage(*f.VantrixViewDest->VXBitmap(), src));
}

// The image is reduced to fit the view's client area: it fills one side and lies inside both.
void ExpectFitted(TVantrixView& v) {
  SCOPED_TRACE(v.Name());
  EXPECT_LT(v.Zoom(), 100.0);
  EXPECT_LE(v.AxisX().Zoomed, v.ClientWidth());
  EXPECT_LE(v.AxisY().Zoomed, v.ClientHeight());
  EXPECT_TRUE(std::abs(v.AxisX().Zoomed - v.ClientWidth()) <= 1 || std::abs(v.AxisY().Zoomed - v.ClientHeight()) <= 1);
}

class AppForm : public ::testing::Test {
protected:
  TFormRig rig;
  TForm1& form = *rig.form;
};

TEST_F(AppForm, StartsAsDesignedWithWhiteBrushesOnTheChannelViews) {
  EXPECT_EQ(form.Window().Caption, "Chromasplit Demo");
  EXPECT_EQ(form.Window().ClientWidth, 1220);
  EXPECT_EQ(form.Window().ClientHeight, 582);
  EXPECT_EQ(form.Window().Position, poScreenCenter);
  EXPECT_EQ(form.Window().Font.PointSize(form.Window().PixelsPerInch), 8);

  const struct {
    TVantrixView* view;
    int w, h;
    bool channel;
  } views[] = {{form.VantrixViewDest.get(), 568, 515, false},
               {form.VantrixViewSrc.get(), 521, 338, false},
               {form.vxvR.get(), 161, 146, true},
               {form.vxvG.get(), 161, 146, true},
               {form.vxvB.get(), 161, 146, true}};
  for (const auto& v : views) {
    SCOPED_TRACE(v.view->Name());
    EXPECT_EQ(v.view->Owner(), &form);
    EXPECT_EQ(rig.Host(*v.view).Width(), v.w);
    EXPECT_EQ(rig.Host(*v.view).Height(), v.h);
    EXPECT_EQ(v.view->Background(), clBtnFace);
    EXPECT_EQ(v.view->ZoomFilter(), rfFastLinear);
    EXPECT_TRUE(v.view->AutoShrink());
    EXPECT_FALSE(v.view->AsyncLoading());
    // Until a file is opened every view holds the 1 x 1 image it starts with.
    EXPECT_TRUE(v.view->IsEmpty());
    TVXBrushToolInteraction& brush = *v.view->BrushTool();
    if (v.channel) {
      EXPECT_EQ(v.view->MouseInteractGeneral(), TVXMouseInteract{miBrushTool});
      EXPECT_TRUE(brush.Enabled());
      EXPECT_EQ(brush.BrushWidth(), 50);
      EXPECT_EQ(brush.BrushHeight(), 50);
      EXPECT_EQ(brush.BrushColor(), clWhite);
      EXPECT_EQ(form.ControlOf(v.view)->Cursor(), crNone);
    } else {
      EXPECT_FALSE(v.view->MouseInteractGeneral().contains(miBrushTool));
      EXPECT_FALSE(brush.Enabled());
    }
  }

  // The check box chooses the brush colour of all three channel views.
  EXPECT_TRUE(form.chkAddColor.Checked());
  const TColor afterClick[] = {clBlack, clWhite};
  for (TColor want : afterClick) {
    form.chkAddColor.Click();
    EXPECT_EQ(form.chkAddColor.Checked(), want == clWhite);
    for (TVantrixView* v : {form.vxvR.get(), form.vxvG.get(), form.vxvB.get()})
      EXPECT_EQ(v->BrushTool()->BrushColor(), want) << v->Name();
  }
}

TEST_F(AppForm, OpenShowsTheFileFittedItsChannelsInGreyAndTheSameImageMerged) {
  rig.Open(kBlocks);

  // The dialog was asked for image formats only, with nothing preset.
  ASSERT_EQ(rig.dialog.Requests().size(), 1u);
  const auto& request = rig.dialog.Requests()[0];
  EXPECT_EQ(request.Kind, odkPreview);
  EXPECT_TRUE(request.HadPreview);
  EXPECT_EQ(request.Title, "");
  EXPECT_EQ(request.FileName, "");
  EXPECT_EQ(request.InitialDir, "");
  EXPECT_NE(request.Filter.find("*.bmp"), std::string::npos);
  // No video mask ("*.avif", an image format, is not "*.avi").
  EXPECT_EQ((request.Filter + "|").find("*.avi|"), std::string::npos);
  EXPECT_EQ(request.Filter.find("*.avi;"), std::string::npos);
  EXPECT_EQ(rig.busy, (std::vector<bool>{true, false}));

  // The 8-bit palette image became 24-bit in the source view.
  TVXBitmap& src = *form.VantrixViewSrc->VXBitmap();
  ASSERT_EQ(src.Width(), kBlocksW);
  ASSERT_EQ(src.Height(), kBlocksH);
  ASSERT_EQ(src.PixelFormat(), vx24RGB);
  for (int y = 0; y < kBlocksH; ++y)
    for (int x = 0; x < kBlocksW; ++x)
      ASSERT_EQ(src.Pixels_vx24RGB(x, y), BlocksColour(x, y)) << x << "," << y;
  ExpectSplitAndMerged(form);
  // The first merge replaced a 1 x 1 image: too small for an undo snapshot.
  EXPECT_EQ(form.VantrixViewDest->Proc()->UndoCount(), 0);

  for (TVantrixView* v : rig.Views()) ExpectFitted(*v);
  // What reached the source view's screen: the middle of each block in its colour.
  TVantrixView& sv = *form.VantrixViewSrc;
  for (int j = 0; j < 16; j += 5)
    for (int i = 0; i < 16; i += 5) {
      const int bx = 40 * i + 20, by = 25 * j + 12;
      EXPECT_EQ(rig.Host(sv).ScreenPixel(sv.XBmp2Scr(bx), sv.YBmp2Scr(by)), BlocksColour(bx, by)) << i << "," << j;
    }

  // A second file: the destination keeps one undo step of what it showed.
  rig.Open(rig.Write("small.bmp", MakeBmp(30, 20, 24)));
  ExpectSplitAndMerged(form);
  EXPECT_EQ(form.VantrixViewDest->Proc()->UndoCount(), 1);
  EXPECT_EQ(form.VantrixViewDest->Proc()->UndoCaptions(0), "Adjust RGB");
}

TEST_F(AppForm, FilesOfOtherPixelFormatsAreSplitFromTheir24BitForm) {
  std::vector<uint32_t> grey(256), colours{0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0x123456};
  for (uint32_t i = 0; i < 256; ++i) grey[i] = i * 0x010101;
  const struct {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {
      {"rgb24.bmp", MakeBmp(37, 23, 24)},
      {"grey8.bmp", MakeBmp(300, 5, 8, grey)},
      {"palette8.bmp", MakeBmp(9, 700, 8, colours)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig.Open(rig.Write(c.name, c.file));
    TVXBitmap& src = *form.VantrixViewSrc->VXBitmap();
    EXPECT_EQ(src.PixelFormat(), vx24RGB);
    EXPECT_FALSE(form.VantrixViewSrc->IO()->Aborting());
    ExpectSplitAndMerged(form);
  }
}

// A stroke of the brush from client point (X1, Y) to (X2, Y) of a channel view, as mouse events.
void Stroke(TFormRig& rig, TVantrixView& v, int X1, int X2, int Y) {
  TVXHeadlessHost& h = rig.Host(v);
  h.MouseDown(mbLeft, X1, Y);
  for (int x = X1 + 10; x < X2; x += 10) h.MouseMove(x, Y, TVXShiftState{ssLeft});
  h.MouseMove(X2, Y, TVXShiftState{ssLeft});
  h.MouseUp(mbLeft, X2, Y);
  h.Pump();
}

// Distance from pixel (x, y)'s centre to the segment of bitmap points (X1, Y)-(X2, Y) that the
// brush's centre swept.
double DistanceToStroke(int x, int y, int X1, int X2, int Y) {
  const double cx = x + 0.5, cy = y + 0.5;
  const double dx = std::max({double(X1) - cx, 0.0, cx - double(X2)});
  return std::hypot(dx, cy - Y);
}

struct TStrokeSpan {
  int X1, X2, Y;  // bitmap coordinates of the brush centre
  uint8_t Red;    // what full coverage leaves in the red component
};

// The destination's red component is Red where the 50-pixel brush covered whole pixels, as the
// source elsewhere (beyond the antialiased edge); green and blue are the source's everywhere.
::testing::AssertionResult RedPaintedOnly(TVXBitmap& dest, TVXBitmap& src, const std::vector<TStrokeSpan>& strokes) {
  constexpr double kInside = 25 - 1, kOutside = 25 + 1;
  for (int y = 0; y < src.Height(); ++y)
    for (int x = 0; x < src.Width(); ++x) {
      const TRGB d = dest.Pixels_vx24RGB(x, y), s = src.Pixels_vx24RGB(x, y);
      if (d.g != s.g || d.b != s.b)
        return ::testing::AssertionFailure() << "green or blue changed at " << x << "," << y;
      bool near = false;
      for (const TStrokeSpan& st : strokes) {
        const double dist = DistanceToStroke(x, y, st.X1, st.X2, st.Y);
        if (dist <= kInside && d.r != st.Red)
          return ::testing::AssertionFailure() << "red is " << int(d.r) << " inside the stroke at " << x << "," << y;
        near = near || dist < kOutside;
      }
      if (!near && d.r != s.r)
        return ::testing::AssertionFailure() << "red changed outside the strokes at " << x << "," << y << ": "
                                             << int(s.r) << " became " << int(d.r);
    }
  return ::testing::AssertionSuccess();
}

TEST_F(AppForm, PaintingInTheRedViewRaisesOrLowersRedThereOnceUpdated) {
  rig.Open(kBlocks);
  TVXBitmap& src = *form.VantrixViewSrc->VXBitmap();
  TVXBitmap& dest = *form.VantrixViewDest->VXBitmap();
  TVantrixView& red = *form.vxvR;
  const TImageCopy merged = TImageCopy::Of(dest), green = TImageCopy::Of(*form.vxvG->VXBitmap()),
                   blue = TImageCopy::Of(*form.vxvB->VXBitmap());

  // "Add Color" is checked: a white stroke.
  Stroke(rig, red, 40, 120, 60);
  const TStrokeSpan white{red.XScr2Bmp(40), red.XScr2Bmp(120), red.YScr2Bmp(60), 255};
  ASSERT_LT(white.X1, white.X2);
  // Nothing reaches the destination before "Update >".
  EXPECT_TRUE(TImageCopy::Of(dest) == merged);
  form.btnUpdate.Click();
  EXPECT_TRUE(RedPaintedOnly(dest, src, {white}));

  // Unchecked: a black stroke further down; the white one stays.
  form.chkAddColor.Click();
  Stroke(rig, red, 30, 100, 115);
  const TStrokeSpan black{red.XScr2Bmp(30), red.XScr2Bmp(100), red.YScr2Bmp(115), 0};
  ASSERT_GT(black.Y - white.Y, 55);
  form.btnUpdate.Click();
  EXPECT_TRUE(RedPaintedOnly(dest, src, {white, black}));

  // The other channel views and the source were not touched.
  EXPECT_TRUE(TImageCopy::Of(*form.vxvG->VXBitmap()) == green);
  EXPECT_TRUE(TImageCopy::Of(*form.vxvB->VXBitmap()) == blue);
  EXPECT_TRUE(GreyChannelOf(*form.vxvG->VXBitmap(), src, 1));
  // Each stroke saved the red view's image first; one level is kept.
  EXPECT_EQ(red.Proc()->UndoCount(), 1);
  EXPECT_EQ(red.Proc()->UndoCaptions(0), "Paint Brush");
}

TEST_F(AppForm, CancellingTheDialogChangesNothing) {
  rig.Open(kBlocks);
  Stroke(rig, *form.vxvG, 20, 60, 50);  // a channel view that differs from the destination
  const TFormState before = StateOf(form);
  rig.busy.clear();
  rig.dialog.Cancel();
  form.btnOpen.Click();
  rig.Pump();
  EXPECT_EQ(rig.dialog.Requests().size(), 2u);
  EXPECT_TRUE(StateOf(form) == before);
  EXPECT_TRUE(rig.busy.empty());
}

TEST_F(AppForm, UpdateBeforeAnyFileMergesTheOnePixelImagesWithoutUndo) {
  form.btnUpdate.Click();
  TVXBitmap& dest = *form.VantrixViewDest->VXBitmap();
  EXPECT_EQ(dest.Width(), 1);
  EXPECT_EQ(dest.Height(), 1);
  EXPECT_EQ(dest.PixelFormat(), vx24RGB);
  EXPECT_EQ(dest.Pixels_vx24RGB(0, 0), CreateRGB(255, 255, 255));
  EXPECT_EQ(form.VantrixViewDest->Proc()->UndoCount(), 0);
}

TEST_F(AppForm, TheDestinationViewGrowsWithTheWindowAndTheRestStays) {
  rig.Open(kBlocks);
  const double zoomBefore = form.VantrixViewDest->Zoom();
  std::vector<TRect> before;
  for (TVXFormControl* c : form.Controls()) before.push_back(c->BoundsRect());

  form.SetClientSize(1220 + 300, 582 + 200);
  rig.Pump();
  for (size_t i = 0; i < form.Controls().size(); ++i) {
    TVXFormControl& c = *form.Controls()[i];
    SCOPED_TRACE(c.Name());
    TRect want = before[i];
    if (c.View() == form.VantrixViewDest.get()) want = TRect{633, 39, 633 + 568 + 300, 39 + 515 + 200};
    EXPECT_EQ(c.BoundsRect(), want);
    if (c.View()) {
      EXPECT_EQ(rig.Host(*c.View()).Width(), want.Width());
      EXPECT_EQ(rig.Host(*c.View()).Height(), want.Height());
    }
  }
  // Room for the whole image now: it is no longer reduced, nor enlarged.
  EXPECT_LT(zoomBefore, 100.0);
  EXPECT_DOUBLE_EQ(form.VantrixViewDest->Zoom(), 100.0);

  // Smaller than designed: the view shrinks to nothing, never below.
  form.SetClientSize(600, 300);
  EXPECT_EQ(form.ControlOf(form.VantrixViewDest.get())->Width(), 0);
  EXPECT_EQ(form.ControlOf(form.VantrixViewDest.get())->Height(), 515 - 282);
  rig.Pump();
}

// Files that do not load: the handler goes on, so the channel views and the destination show the
// split and merge of whatever the source view holds; the failure is left in the IO component's
// Aborting flag, and the user hears why once the work is done.
TEST_F(AppForm, FilesThatDoNotLoadLeaveTheSourceSplitAndMergedAndSayWhy) {
  vxtest::TBmpSpec big;
  big.width = 50;
  big.height = 40;
  big.pixels.assign(40 * 152, 7);
  std::vector<uint8_t> truncated = vxtest::MakeBmp(big);
  truncated.resize(truncated.size() / 2);
  const std::vector<uint8_t> headerOnly(truncated.begin(), truncated.begin() + 20);
  std::filesystem::create_directories(rig.dir / "folder");

  const std::string kLoaderSays;  // the reason is the loader's own (LoadError)
  const struct {
    const char* name;
    std::string path;
    std::string reason;
  } cases[] = {
      {"truncated pixel data", rig.Write("truncated.bmp", truncated), kLoaderSays},
      {"cut inside the header", rig.Write("header.bmp", headerOnly), kLoaderSays},
      {"empty file", rig.Write("empty.bmp", {}), kLoaderSays},
      {"empty file without extension", rig.Write("empty", {}), "unknown or unsupported file format"},
      {"text", rig.Write("notes.txt", {'h', 'e', 'l', 'l', 'o'}), "unknown or unsupported file format"},
      {"folder", (rig.dir / "folder").string(), "is a directory"},
      {"missing file without extension", (rig.dir / "gone").string(), "no such file"},
  };
  std::vector<std::string> messages;
  form.OnLoadFailed = [&](const std::string& m) {
    // Reported after the split and merge: the destination already shows the merged source.
    EXPECT_TRUE(SameImage(*form.VantrixViewDest->VXBitmap(), *form.VantrixViewSrc->VXBitmap()));
    messages.push_back(m);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig.Open(kBlocks);
    rig.busy.clear();
    messages.clear();
    EXPECT_NO_THROW(rig.Open(c.path));
    TVantrixIO& io = *form.VantrixViewSrc->IO();
    EXPECT_TRUE(io.Aborting());
    EXPECT_EQ(rig.busy, (std::vector<bool>{true, false}));
    ExpectSplitAndMerged(form);
    const std::string reason = c.reason.empty() ? io.LoadError() : c.reason;
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(messages, (std::vector<std::string>{"Cannot open file " + c.path + ": " + reason}));
  }
  // A file that loads says nothing.
  messages.clear();
  rig.Open(kBlocks);
  EXPECT_TRUE(messages.empty());
}

// A file whose format is known from its name but that cannot be opened: the stream's exception,
// with the reason added, leaves the handler before the split, so the channel views and the
// destination stay as they were.
TEST_F(AppForm, FilesThatCannotBeOpenedRaiseWithTheReasonAndChangeNothing) {
  std::filesystem::create_directories(rig.dir / "folder.bmp");
  const std::string gone = rig.Write("gone.bmp", MakeBmp(4, 4, 24));
  std::filesystem::remove(gone);
  const struct {
    const char* name;
    std::string path;
    const char* reason;
  } cases[] = {{"missing", gone, "no such file"}, {"folder", (rig.dir / "folder.bmp").string(), "is a directory"}};
  int reported = 0;
  form.OnLoadFailed = [&](const std::string&) { ++reported; };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig.Open(kBlocks);
    const TFormState before = StateOf(form);
    rig.busy.clear();
    rig.dialog.Choose(c.path);
    try {
      form.btnOpen.Click();
      ADD_FAILURE() << "no exception";
    } catch (const EVXException& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot open file " + c.path + ": " + c.reason);
    }
    EXPECT_TRUE(StateOf(form) == before);
    EXPECT_EQ(rig.busy, (std::vector<bool>{true, false}));
    // The window stays usable.
    rig.Open(rig.Write("next.bmp", MakeBmp(12, 9, 24)));
    ExpectSplitAndMerged(form);
  }
  EXPECT_EQ(reported, 0);  // the exception is the report
}

TEST_F(AppForm, UnreadableFileRaisesAndChangesNothing) {
  const std::string file = rig.Write("locked.bmp", MakeBmp(4, 4, 24));
  ::chmod(file.c_str(), 0);
  if (::access(file.c_str(), R_OK) == 0) GTEST_SKIP() << "permissions do not stop this user from reading";
  rig.Open(kBlocks);
  const TFormState before = StateOf(form);
  rig.dialog.Choose(file);
  try {
    form.btnOpen.Click();
    ADD_FAILURE() << "no exception";
  } catch (const EVXException& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open file " + file + ": permission denied");
  }
  EXPECT_TRUE(StateOf(form) == before);
}

// An exception of the library leaves the handler to the platform's loop; the form stays usable.
TEST_F(AppForm, MergingChannelsOfDifferentSizesRaisesAndLeavesTheDestination) {
  rig.Open(kBlocks);
  const TImageCopy dest = TImageCopy::Of(*form.VantrixViewDest->VXBitmap());
  form.vxvG->VXBitmap()->Allocate(10, 10, vx24RGB);
  try {
    form.btnUpdate.Click();
    ADD_FAILURE() << "no exception";
  } catch (const EVXException& e) {
    EXPECT_STREQ(e.what(), "Bitmaps are not same size");
  }
  EXPECT_TRUE(TImageCopy::Of(*form.VantrixViewDest->VXBitmap()) == dest);

  // The same from "Open...": the split makes the sizes agree again.
  rig.Open(kBlocks);
  ExpectSplitAndMerged(form);
  form.btnUpdate.Click();
  ExpectSplitAndMerged(form);
}

}  // namespace
}  // namespace vx::test::app
