// The view's layer list: layer properties and their defaults, insertion with automatic placement,
// the current layer and the bitmap that follows it, removal, clearing, moving, undo and events.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/exception.h"
#include "io/vantrix_io.h"
#include "proc/vantrix_proc.h"
#include "tests/codecs/bmp/bmp_builder.h"
#include "tests/view/view_test_util.h"
#include "view/layers/image_layer.h"
#include "view/layers/layer_kinds.h"

using namespace vx;
using namespace vx::test;

namespace {

// A 600 x 600 client area (no border), zoom 100, with a 300 x 200 background image.
struct TLayersRig : TViewRig {
  TLayersRig(int w = 600, int h = 600) : TViewRig(w, h) {
    view.SetBorderStyle(bsNone);
    Load(300, 200);
  }
  // N small shape layers on top.
  void AddShapes(int N) {
    for (int i = 0; i < N; ++i) view.LayersAdd(vxlkShape, 0, 0, 5, 5);
  }
};

// ---- layer properties ----------------------------------------------------------------------------

TEST(Layers, PropertiesStartAtTheirDefaultsAndSetDefaultsRestoresThem) {
  TVXImageLayer l(nullptr, 10, 20);
  struct {
    const char* Name;
    const char* Default;
  } const table[] = {
      {"Name", ""},           {"Tag", "0"},          {"Visible", "True"},       {"VisibleBox", "True"},
      {"Locked", "False"},    {"Selectable", "True"}, {"Selected", "False"},     {"GroupIndex", "0"},
      {"PosX", "0"},          {"PosY", "0"},         {"Width", "0"},            {"Height", "0"},
      {"Rotate", "0"},        {"RotateCenterX", "0.5"}, {"RotateCenterY", "0.5"}, {"Flip", "2"},
      {"Transparency", "255"}, {"Opacity", "1"},     {"Operation", "0"},        {"Cropped", "False"},
      {"IsMask", "False"},    {"MaskInverted", "False"}, {"DrawOuter", "False"}, {"AntiAlias", "True"},
      {"AlphaEdgeFeathering", "0"}, {"FillOpacity", "1"}, {"BorderColor", "536870911"}, {"BorderWidth", "1"},
      {"SoftShadow.Enabled", "False"}, {"SoftShadow.Radius", "3"}, {"SoftShadow.Intensity", "100"},
      {"SoftShadow.Color", "0"}, {"InnerGlow.Enabled", "False"}, {"InnerGlow.Radius", "3"},
      {"InnerGlow.Intensity", "0"}, {"InnerGlow.Color", "16777215"},
  };
  for (const auto& p : table) EXPECT_EQ(l.GetProperty(p.Name), p.Default) << p.Name;
  for (const auto& p : table)
    if (std::string(p.Name) != "Name") EXPECT_TRUE(l.SetProperty(p.Name, p.Name == std::string("Flip") ? "0" : "1")) << p.Name;
  l.SetProperty("Name", "x");
  l.SetDefaults();
  for (const auto& p : table) EXPECT_EQ(l.GetProperty(p.Name), p.Default) << p.Name << " after SetDefaults";
  EXPECT_EQ(l.ResampleFilter(), rfFastLinear);
  EXPECT_FALSE(l.UseResampleFilter());
  EXPECT_FALSE(l.Magnify().Enabled);
  EXPECT_EQ(l.Magnify().Rate, 2.0);
  // Unknown names and values of the wrong type are refused.
  EXPECT_FALSE(l.SetProperty("NoSuchThing", "1"));
  EXPECT_FALSE(l.SetProperty("Visible", "maybe"));
  EXPECT_FALSE(l.SetProperty("Flip", "9"));
  EXPECT_EQ(l.GetProperty("Flip"), "2");
}

TEST(Layers, KindsHaveTheirClassesAndIdentities) {
  for (int k = 0; k < VXLayerKindCount; ++k) {
    auto l = VXCreateLayer(nullptr, k);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->Kind(), k);
    EXPECT_EQ(l->GetBitmap() != nullptr, k == vxlkImage);
    auto twin = l->Create(nullptr);
    EXPECT_EQ(twin->Kind(), k);
    EXPECT_FALSE(twin->Guid() == l->Guid());
  }
  EXPECT_FALSE(VXCreateLayer(nullptr, 6));
  EXPECT_EQ(TVXShapeLayer(nullptr).FillColor(), clWhite);
  EXPECT_EQ(TVXLineLayer(nullptr).BorderColor(), clBlack);
}

TEST(Layers, ImageLayerCreationModes) {
  auto src = std::make_unique<TVXBitmap>(7, 5, vx8g);
  TVXBitmap* raw = src.get();
  TVXImageLayer adopted(nullptr, std::move(src));
  EXPECT_EQ(adopted.GetBitmap(), raw);
  TVXBitmap like(9, 4, vx48RGB);
  like.Fill(12345);
  TVXImageLayer shaped(nullptr, like);
  EXPECT_NE(shaped.GetBitmap(), &like);
  EXPECT_EQ(shaped.Bitmap().Width(), 9);
  EXPECT_EQ(shaped.Bitmap().Height(), 4);
  EXPECT_EQ(shaped.Bitmap().PixelFormat(), vx48RGB);
  TVXImageLayer sized(nullptr, 3, 2);
  EXPECT_EQ(sized.Bitmap().PixelFormat(), vx24RGB);
  EXPECT_EQ(sized.OriginalWidth(), 3);
  TVXImageLayer empty(nullptr);
  EXPECT_TRUE(empty.Bitmap().IsEmpty());
}

TEST(Layers, SizesAndPositions) {
  TLayersRig r;
  const int i = r.view.LayersAdd(std::make_unique<TVXBitmap>(100, 50, vx24RGB), 10, 10);
  TVXLayer& l = *r.view.Layers(i);
  EXPECT_EQ(l.Width(), 100);  // at its original size: the bitmap's
  l.SetWidth(0.4);
  EXPECT_EQ(l.Width(), 1);  // never below 1
  l.SetWidth(200.5);
  EXPECT_EQ(l.Width(), 200);  // rounded, ties to even
  EXPECT_EQ(l.OriginalWidth(), 100);
  l.SetPosX(-3.7);
  EXPECT_EQ(l.PosX(), -3);  // truncated
  // Placed against layer 0 (300 x 200 at the origin) by the alignment values.
  l.SetWidth(0);
  struct {
    double Value;
    int X;
  } const align[] = {{VXLayerAlignNear, 0}, {VXLayerAlignCenter, 100}, {VXLayerAlignFar, 200}, {2147483640.0, 200}};
  for (const auto& a : align) {
    l.SetPosX(a.Value);
    EXPECT_EQ(l.PosX(), a.X) << a.Value;
  }
  l.SetPosY(VXLayerAlignCenter);
  EXPECT_EQ(l.PosY(), 75);
  EXPECT_EQ(l.GetLayerRect(), (TRect{200, 75, 300, 125}));
}

TEST(Layers, ChangesAreMarkedOutsideUpdatesOnly) {
  TLayersRig r;
  r.view.LayersAdd(vxlkShape, 10, 10, 50, 50);
  TVXLayer& l = *r.view.CurrentLayer();
  l.SetChanged(false);
  l.SetWidth(50.2);  // the same size after rounding
  EXPECT_FALSE(l.Changed());
  l.SetPosX(10.4);  // less than half a pixel away
  EXPECT_FALSE(l.Changed());
  l.BeginUpdate();
  l.SetPosX(30);
  l.EndUpdate();
  EXPECT_FALSE(l.Changed());
  l.SetWidth(80);
  EXPECT_TRUE(l.Changed());
  EXPECT_TRUE(r.view.LayersChangePending());
  r.view.Update();
  EXPECT_FALSE(r.view.LayersChangePending());
  EXPECT_EQ(r.view.LayersRect(), (TRect{0, 0, 300, 200}));
  l.SetPosX(280);
  r.view.Update();
  EXPECT_EQ(r.view.LayersRect(), (TRect{0, 0, 360, 200}));
}

// ---- view state and insertion ------------------------------------------------------------------------

TEST(Layers, NewViewHasLayerZeroOnly) {
  TViewRig r(100, 100);
  TVantrixView& v = r.view;
  ASSERT_EQ(v.LayersCount(), 1);
  EXPECT_EQ(v.LayersCurrent(), 0);
  EXPECT_EQ(v.Layers(0)->GetBitmap(), v.VXBitmap());
  EXPECT_FALSE(v.Layers(0)->VisibleBox());
  EXPECT_TRUE(v.Layers(0)->Locked());
  EXPECT_EQ(v.LayerOptions().bits(), 1880373u);
  EXPECT_TRUE(v.LayerOptions().contains(loAllowMultiSelect));
  EXPECT_FALSE(v.LayerOptions().contains(loAutoUndoChangesByCode));
  EXPECT_TRUE(v.LayersSelectConstrains());
  EXPECT_TRUE(v.LayerDefaults().empty());
  EXPECT_THROW(v.Layers(1), EVXException);
}

TEST(Layers, AutomaticPlacementStepsAndWraps) {
  TLayersRig r;
  std::vector<TPoint> at;
  for (int i = 0; i < 13; ++i) {
    const int n = r.view.LayersAdd(vxlkImage, -1, -1, 100, 100);
    at.push_back(TPoint{r.view.Layers(n)->PosX(), r.view.Layers(n)->PosY()});
  }
  EXPECT_EQ(at[0], (TPoint{40, 40}));
  EXPECT_EQ(at[1], (TPoint{80, 80}));
  EXPECT_EQ(at[2], (TPoint{120, 120}));
  EXPECT_EQ(at[10], (TPoint{440, 440}));  // 100 + 440 + 50 = 590 still fits 600
  EXPECT_EQ(at[11], (TPoint{40, 40}));    // 480 would not: back to 40
  // A layer as large as the client area less 90 pixels stays at the origin.
  const int big = r.view.LayersAdd(vxlkShape, -1, -1, 510, 100);
  EXPECT_EQ(r.view.Layers(big)->PosX(), 0);
  EXPECT_EQ(r.view.Layers(big)->PosY(), 0);
}

TEST(Layers, InsertionPlacesKindsAndMasks) {
  TLayersRig r;
  TVantrixView& v = r.view;
  EXPECT_EQ(v.LayersInsert(0, vxlkShape, 0, 0, 10, 10), 1);  // never below the background
  EXPECT_EQ(v.LayersInsert(0, vxlkImage, 0, 0, 10, 10), 0);  // image layers may
  EXPECT_EQ(v.LayersCurrent(), 0);
  // Positions beyond the list add at the top; a negative one inserts at the bottom.
  EXPECT_EQ(v.LayersInsertEx(99, vxlkText, false, false, false, false, nullptr, 5, 5, 0, 0), 3);
  EXPECT_EQ(v.LayersInsertEx(-5, vxlkImage, false, false, false, false, nullptr, 5, 5, 0, 0), 0);
  EXPECT_EQ(v.LayersCount(), 5);
  // Without SelLayer the current layer stays current though its index moved.
  EXPECT_EQ(v.LayersCurrent(), 1);
  // A mask stays directly above its layer: inserting at the mask's index goes below its layer.
  v.Layers(4)->SetIsMask(true);
  EXPECT_EQ(v.LayersInsert(4, vxlkLine, 0, 0, 5, 5), 3);
  EXPECT_TRUE(v.Layers(5)->IsMask());
  // A kind outside the enumeration is refused before anything changes.
  const int n = v.LayersCount();
  try {
    v.LayersInsertEx(1, 6, true, true, false, false, nullptr, 1, 1, 0, 0);
    FAIL();
  } catch (const EVXException& e) {
    EXPECT_STREQ(e.what(), "Layer insertion error - Invalid Type: 6");
  }
  EXPECT_EQ(v.LayersCount(), n);
}

TEST(Layers, NewImageLayerBitmaps) {
  TLayersRig r;
  TVantrixView& v = r.view;
  v.SetBackground(RGBColor(200, 100, 50));
  // With a size: vx24RGB of that size, filled with the background, no alpha channel.
  int i = v.LayersAdd(vxlkImage, 0, 0, 30, 20);
  TVXBitmap* b = v.Layers(i)->GetBitmap();
  EXPECT_EQ(b->Width(), 30);
  EXPECT_EQ(b->PixelFormat(), vx24RGB);
  EXPECT_EQ(b->Pixels_vx24RGB(29, 19), CreateRGB(200, 100, 50));
  EXPECT_FALSE(b->HasAlphaChannel());
  // Without one: the current image's size and format, in that format's value of the colour.
  v.Layers(0)->GetBitmap()->SetPixelFormat(vx8g);
  v.SetLayersCurrent(0);
  v.SetBackground(clBtnFace);
  i = v.LayersAdd(vxlkImage, 0, 0, 0, 0);
  b = v.Layers(i)->GetBitmap();
  EXPECT_EQ(b->Width(), 300);
  EXPECT_EQ(b->PixelFormat(), vx8g);
  EXPECT_EQ(b->Pixels_vx8(0, 0), 240);  // the light grey of clBtnFace, not its number 15
  b->Fill(0);
  v.Clear();
  EXPECT_EQ(b->Pixels_vx8(0, 0), 240);
  // With a pixel format: at least 1 x 1.
  i = v.LayersAdd(0, 0, vx16g, 0, 0);
  EXPECT_EQ(v.Layers(i)->GetBitmap()->Width(), 1);
  EXPECT_EQ(v.Layers(i)->GetBitmap()->PixelFormat(), vx16g);
  EXPECT_EQ(v.Layers(i)->GetBitmap()->Pixels_vx16g(0, 0), 240 * 257);
}

TEST(Layers, AdoptingABitmapAnotherLayerHoldsCopiesIt) {
  TLayersRig r;
  TVantrixView& v = r.view;
  TVXBitmap* held = v.Layers(0)->GetBitmap();
  const int i = v.LayersInsertEx(1, vxlkImage, true, false, false, false, held, 0, 0, 0, 0);
  EXPECT_NE(v.Layers(i)->GetBitmap(), held);
  EXPECT_EQ(v.Layers(i)->GetBitmap()->Width(), 300);
  EXPECT_EQ(v.Layers(i)->GetBitmap()->Pixels_vx24RGB(5, 6), PatternAt(5, 6));
  // Through the owning overload as well; removing both frees each bitmap once.
  std::unique_ptr<TVXBitmap> again(v.Layers(i)->GetBitmap());
  const int j = v.LayersAdd(std::move(again), 0, 0);
  EXPECT_NE(v.Layers(j)->GetBitmap(), v.Layers(i)->GetBitmap());
  v.LayersRemove(j);
  v.LayersRemove(i);
  EXPECT_EQ(v.LayersCount(), 1);
}

TEST(Layers, DefaultsListAndEvents) {
  TLayersRig r;
  TVantrixView& v = r.view;
  v.LayerDefaults() = {"Transparency=128", "Name=note", "bogus"};
  std::vector<std::string> log;
  v.OnNewLayer = [&](TVXObject*, int Position, TVXLayerKind Kind) {
    log.push_back("new " + std::to_string(Position) + " " + std::to_string(Kind));
  };
  v.OnLayerSelectionChange = [&](TVXObject*) { log.push_back("selection"); };
  v.OnImageChangeEx = [&](TVXObject*, int Source) { log.push_back("image " + std::to_string(Source)); };
  const int i = v.LayersAdd(vxlkShape, 0, 0, 10, 10);
  EXPECT_EQ(v.Layers(i)->Transparency(), 128);
  EXPECT_EQ(v.Layers(i)->Name(), "note");
  EXPECT_EQ(log, (std::vector<std::string>{"selection", "new 1 1", "image 3"}));
}

// ---- the current layer ---------------------------------------------------------------------------------

TEST(Layers, CurrentLayerDecidesTheViewsBitmap) {
  TLayersRig r;
  TVantrixView& v = r.view;
  TVantrixProc* p = v.Proc();
  TVantrixIO* io = v.IO();
  const int img = v.LayersAdd(vxlkImage, 0, 0, 40, 30);
  EXPECT_EQ(v.VXBitmap(), v.Layers(img)->GetBitmap());
  EXPECT_TRUE(v.VXBitmapValid());
  EXPECT_EQ(p->AttachedVXBitmap(), v.Layers(img)->GetBitmap());
  EXPECT_EQ(io->VXBitmap(), v.Layers(img)->GetBitmap());
  // A text layer holds no bitmap: the view shows layer 0's, not valid, and processing refuses.
  v.LayersAdd(vxlkText, 0, 0, 40, 30);
  EXPECT_EQ(v.VXBitmap(), v.Layers(0)->GetBitmap());
  EXPECT_FALSE(v.VXBitmapValid());
  try {
    p->Negative();
    FAIL();
  } catch (const EVXException& e) {
    EXPECT_STREQ(e.what(), "Active layer does not contain bitmap");
  }
  // Nor does a load go into the background image instead.
  v.IOViewCreateBitmap();
  EXPECT_FALSE(v.VXBitmapValid());
  v.SetLayersCurrent(img);
  EXPECT_TRUE(v.VXBitmapValid());
  EXPECT_NO_THROW(p->Negative());
}

TEST(Layers, AddingAFile) {
  vxtest::TBmpSpec spec;
  spec.width = 3;
  spec.height = 1;
  spec.pixels = vxtest::Rows({{1, 2, 3, 4, 5, 6, 7, 8, 9}});
  const auto file = std::filesystem::temp_directory_path() / ("vx_layers_" + std::to_string(::getpid()) + ".bmp");
  {
    std::ofstream out(file, std::ios::binary);
    const auto data = vxtest::MakeBmp(spec);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  }
  TLayersRig r;
  const int i = r.view.LayersAdd(file.string(), 5, 6);
  std::filesystem::remove(file);
  ASSERT_EQ(i, 1);
  TVXBitmap* b = r.view.Layers(i)->GetBitmap();
  EXPECT_EQ(b->Width(), 3);
  EXPECT_EQ(b->Pixels_vx24RGB(2, 0), CreateRGB(9, 8, 7));
  EXPECT_EQ(r.view.Layers(i)->PosX(), 5);
  // A file that cannot be loaded adds nothing.
  EXPECT_EQ(r.view.LayersAdd(file.string()), -1);
  EXPECT_EQ(r.view.LayersCount(), 2);
}

TEST(Layers, SelectingSkipsDownToASelectableLayer) {
  TLayersRig r;
  TVantrixView& v = r.view;
  r.AddShapes(3);
  v.Layers(2)->SetSelectable(false);
  v.Layers(3)->SetSelectable(false);
  v.SetLayersCurrent(0);
  v.SetLayersCurrent(3);
  EXPECT_EQ(v.LayersCurrent(), 1);
  v.Layers(1)->SetSelectable(false);
  v.SetLayersCurrent(0);
  v.SetLayersCurrent(3);
  EXPECT_EQ(v.LayersCurrent(), 0);  // layer 0 at worst
  v.SetLayersSelectConstrains(false);
  v.SetLayersCurrent(3);
  EXPECT_EQ(v.LayersCurrent(), 3);
  // Outside the list nothing changes.
  v.SetLayersCurrent(9);
  EXPECT_EQ(v.LayersCurrent(), 3);
}

TEST(Layers, MultipleSelectionMarks) {
  TLayersRig r;
  TVantrixView& v = r.view;
  r.AddShapes(4);
  v.Layers(1)->SetGroupIndex(7);
  v.Layers(3)->SetGroupIndex(7);
  v.Layers(2)->SetIsMask(true);
  std::vector<int> deselected;
  v.OnLayerNotify = [&](TVXObject*, int Index, int Event) {
    if (Event == 10) deselected.push_back(Index);
  };
  v.LayersCurrentEx(1, true, true, true);
  // The current layer, its group and its mask are selected; the others are not.
  EXPECT_TRUE(v.Layers(1)->Selected());
  EXPECT_TRUE(v.Layers(2)->Selected());
  EXPECT_TRUE(v.Layers(3)->Selected());
  EXPECT_FALSE(v.Layers(4)->Selected());
  EXPECT_EQ(deselected, (std::vector<int>{4}));  // the layer added last was selected
  v.SetLayerOptions(v.LayerOptions() - TVXLayerOptions{loAllowMultiSelect});
  v.SetLayersCurrent(4);
  EXPECT_FALSE(v.Layers(4)->Selected());
  EXPECT_TRUE(v.Layers(1)->Selected());
}

// ---- removal, clearing, moving --------------------------------------------------------------------------

TEST(Layers, RemovingLayerZeroUnderAShapeClearsIt) {
  TLayersRig r;
  TVantrixView& v = r.view;
  TVXBitmap* b0 = v.Layers(0)->GetBitmap();
  v.LayersAdd(vxlkShape, 0, 0, 5, 5);
  v.Layers(0)->SetWidth(500);
  v.LayersRemove(0);
  ASSERT_EQ(v.LayersCount(), 2);
  EXPECT_EQ(v.Layers(0)->GetBitmap(), b0);
  EXPECT_EQ(b0->Width(), 1);
  EXPECT_EQ(b0->Pixels_vx24RGB(0, 0), CreateRGB(255, 255, 255));
  EXPECT_EQ(v.Layers(0)->ResizedWidth(), 0);
  // The only layer is cleared the same way.
  v.LayersRemove(1);
  v.LayersRemove(0);
  EXPECT_EQ(v.LayersCount(), 1);
}

TEST(Layers, RemovingLayerZeroUnderAnImageLetsItTakeItsPlace) {
  TLayersRig r;
  TVantrixView& v = r.view;
  const int i = v.LayersAdd(vxlkImage, 5, 5, 20, 20);
  TVXBitmap* b1 = v.Layers(i)->GetBitmap();
  v.Layers(0)->SetSelectable(false);
  v.LayersRemove(0, true);
  ASSERT_EQ(v.LayersCount(), 1);
  EXPECT_EQ(v.Layers(0)->GetBitmap(), b1);
  EXPECT_TRUE(v.Layers(0)->Locked());
  EXPECT_FALSE(v.Layers(0)->Selectable());
  EXPECT_EQ(v.VXBitmap(), b1);
}

TEST(Layers, RemovalWithoutUpdateRepointsAtOnce) {
  TLayersRig r;
  TVantrixView& v = r.view;
  TVantrixProc* p = v.Proc();
  TVantrixIO* io = v.IO();
  v.LayersAdd(vxlkImage, 0, 0, 20, 20);
  v.LayersAdd(vxlkImage, 0, 0, 20, 20);
  std::vector<int> events;
  v.OnLayerNotify = [&](TVXObject*, int, int Event) { events.push_back(Event); };
  v.LayersRemoveEx(2, false, false, true, true);
  // Nobody keeps the freed bitmap, though nothing was repainted.
  EXPECT_EQ(v.LayersCurrent(), 1);
  EXPECT_EQ(v.VXBitmap(), v.Layers(1)->GetBitmap());
  EXPECT_EQ(p->AttachedVXBitmap(), v.Layers(1)->GetBitmap());
  EXPECT_EQ(io->VXBitmap(), v.Layers(1)->GetBitmap());
  EXPECT_EQ(events, (std::vector<int>{24}));
  // The image change waits for the next update, and comes once.
  std::vector<int> changes;
  v.OnImageChangeEx = [&](TVXObject*, int Source) { changes.push_back(Source); };
  v.Update();
  v.Update();
  EXPECT_EQ(changes, (std::vector<int>{3}));
  v.OnImageChangeEx = nullptr;
  EXPECT_NO_THROW(p->Negative());
  // With Update: layer event 25 at the end.
  v.LayersRemoveEx(1, false, true, true, true);
  EXPECT_EQ(events, (std::vector<int>{24, 24, 25}));
  EXPECT_EQ(v.VXBitmap(), v.Layers(0)->GetBitmap());
  // Indexes outside the list change nothing.
  v.LayersRemove(5);
  EXPECT_EQ(v.LayersCount(), 1);
}

TEST(Layers, RemovingTheSelectedLayersAndAMaskAbove) {
  TLayersRig r;
  TVantrixView& v = r.view;
  r.AddShapes(4);
  v.Layers(2)->SetName("masked");
  v.Layers(3)->SetIsMask(true);
  v.LayersRemove(2);  // its mask goes with it
  ASSERT_EQ(v.LayersCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_NE(v.Layers(i)->Name(), "masked");
  v.Layers(1)->SetSelected(true);
  v.Layers(2)->SetSelected(true);
  v.LayersRemove(-2);
  EXPECT_EQ(v.LayersCount(), 1);
  EXPECT_EQ(v.LayersCurrent(), 0);
}

TEST(Layers, ClearingKeepsLayerZero) {
  TLayersRig r;
  TVantrixView& v = r.view;
  v.LayersAdd(vxlkShape, 0, 0, 5, 5);
  v.LayersAdd(vxlkImage, 0, 0, 5, 5);
  v.Layers(0)->SetTransparency(9);
  v.LayersClear(false);
  ASSERT_EQ(v.LayersCount(), 1);
  EXPECT_EQ(v.LayersCurrent(), 0);
  EXPECT_EQ(v.Layers(0)->Transparency(), 9);
  EXPECT_EQ(v.VXBitmap()->Pixels_vx24RGB(3, 4), PatternAt(3, 4));
  v.LayersAdd(vxlkShape, 0, 0, 5, 5);
  v.LayersRemove(-1);  // every layer, layer 0 cleared
  ASSERT_EQ(v.LayersCount(), 1);
  EXPECT_EQ(v.Layers(0)->Transparency(), 255);
  EXPECT_TRUE(v.Layers(0)->Locked());
  EXPECT_FALSE(v.Layers(0)->VisibleBox());
  EXPECT_EQ(v.VXBitmap()->Pixels_vx24RGB(3, 4), CreateRGB(10, 20, 30));
}

TEST(Layers, MovingKeepsTheCurrentLayerAndAnImageAtTheBottom) {
  TLayersRig r;
  TVantrixView& v = r.view;
  v.LayersAdd(vxlkShape, 0, 0, 5, 5);
  const int img = v.LayersAdd(vxlkImage, 0, 0, 5, 5);
  TVXLayer* current = v.CurrentLayer();
  v.LayersMove(img, 1);
  EXPECT_EQ(v.Layers(1), current);
  EXPECT_EQ(v.LayersCurrent(), 1);
  v.LayersMove(2, 0);  // a shape at the bottom: refused
  EXPECT_EQ(v.Layers(0)->Kind(), vxlkImage);
  EXPECT_EQ(v.Layers(2)->Kind(), vxlkShape);
  v.LayersMove(1, 0);  // an image may go there
  EXPECT_EQ(v.Layers(0), current);
  EXPECT_EQ(v.LayersCurrent(), 0);
}

// ---- undo -----------------------------------------------------------------------------------------------

TEST(Layers, UndoRedoOfInsertionAndRemoval) {
  TLayersRig r;
  TVantrixView& v = r.view;
  TVantrixProc* p = v.Proc();
  p->SetUndoLimit(10);
  // Changes by code save no undo unless the options ask for it.
  v.LayersAdd(vxlkShape, 0, 0, 5, 5);
  EXPECT_EQ(p->UndoCount(), 0);
  v.LayersRemove(1);
  v.SetLayerOptions(v.LayerOptions() + TVXLayerOptions{loAutoUndoChangesByCode});
  const int i = v.LayersAdd(vxlkImage, 7, 8, 30, 20);
  TVXBitmap* b = v.Layers(i)->GetBitmap();
  FillPattern(*b);
  EXPECT_EQ(p->UndoCaptions(0), "New Image Layer");
  v.LayersAdd(vxlkAngle, 0, 0, 5, 5);
  EXPECT_EQ(p->UndoCaptions(0), "New Angle Layer");
  v.LayersRemove(1);
  EXPECT_EQ(p->UndoCaptions(0), "Remove Layer");
  ASSERT_EQ(v.LayersCount(), 2);
  p->Undo(true);  // the image layer is back, with its pixels and place
  ASSERT_EQ(v.LayersCount(), 3);
  EXPECT_EQ(v.Layers(1)->Kind(), vxlkImage);
  EXPECT_EQ(v.Layers(1)->PosX(), 7);
  EXPECT_EQ(v.Layers(1)->GetBitmap()->Pixels_vx24RGB(29, 19), PatternAt(29, 19));
  EXPECT_EQ(v.Layers(2)->Kind(), vxlkAngle);
  // Layers that stayed keep their objects: the view's own bitmap is the same one.
  EXPECT_EQ(v.Layers(0)->GetBitmap(), r.view.Layers(0)->GetBitmap());
  p->Undo(true);
  EXPECT_EQ(v.LayersCount(), 2);
  p->Redo(true);
  EXPECT_EQ(v.LayersCount(), 3);
  EXPECT_EQ(v.Layers(2)->Kind(), vxlkAngle);
  // A record cut short restores nothing.
  TVXMemoryStream s;
  ASSERT_TRUE(v.SaveUndoData(vxuObjectsAndLayers, s));
  TVXMemoryStream cut;
  cut.WriteBuffer(s.Memory(), s.Size() - 3);
  cut.SetPosition(0);
  v.LayersAdd(vxlkShape, 0, 0, 5, 5);
  EXPECT_FALSE(v.LoadUndoData(vxuObjectsAndLayers, cut));
  EXPECT_EQ(v.LayersCount(), 4);
}

}  // namespace
