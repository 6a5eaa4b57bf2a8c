// A layered Photoshop document loaded into a view with PSD_LoadLayers: its layers become the
// view's image layers, replacing the view's own or going on top of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/file_formats.h"
#include "io/vantrix_io.h"
#include "tests/codecs/psd_builder.h"
#include "tests/view/view_test_util.h"
#include "view/layers/image_layer.h"

using namespace vx;
using namespace vx::test;

namespace {

// A 4 x 3 document with a red background layer and a half-opaque, hidden "top" layer at (1, 2).
std::vector<uint8_t> TwoLayerDocument() {
  // The document is 4 x 3, so each full-size channel has 4 * 3 = 12 bytes. The merged image has
  // channel 0 at 255 and channels 1 and 2 at 0.
  TPsdSpec s;
  s.Columns = 4;
  s.Rows = 3;
  for (int c = 0; c < 3; ++c) s.Merged.push_back(std::vector<uint8_t>(12, uint8_t(c == 0 ? 255 : 0)));
  TPsdLayerSpec back;
  back.Right = 4;
  back.Bottom = 3;
  back.Name = "back";
  // back covers the whole document with channel 0 full and the others empty, matching the merged
  // image.
  back.Channels = {{0, std::vector<uint8_t>(12, 255)}, {1, std::vector<uint8_t>(12, 0)}, {2, std::vector<uint8_t>(12, 0)}};
  TPsdLayerSpec top;
  // top spans (1, 2) - (3, 3), 2 x 1 pixels, so its channels hold two bytes each. The key "scrn",
  // opacity 128 and flag value 2 are read back below as vxlScreen, 128 / 255 and hidden.
  top.Left = 1;
  top.Top = 2;
  top.Right = 3;
  top.Bottom = 3;
  top.Name = "top";
  top.Key = "scrn";
  top.Opacity = 128;
  top.Flags = 2;
  top.Channels = {{0, {0, 0}}, {1, {0, 0}}, {2, {255, 255}}};
  s.Layers = {back, top};
  return PsdBuild(s);
}

TEST(ViewPsdLayers, ReplaceMakesTheFirstLayerTheBackground) {
  TViewRig r(200, 200);
  r.Load(10, 10);
  // This shape layer must be gone after the load, since the document's layers replace the view's
  // own.
  r.view.LayersAdd(vxlkShape, 0, 0, 5, 5);  // replaced by the document's layers
  r.view.SetLayersCurrent(0);
  TVantrixIO* io = r.view.IO();
  // Only LoadLayers is set; replacing the view's layers is the behaviour this test shows without
  // SetPSD_ReplaceLayers.
  io->Params().SetPSD_LoadLayers(true);
  const std::vector<uint8_t> file = TwoLayerDocument();
  ASSERT_TRUE(io->LoadFromBuffer(file.data(), int64_t(file.size()), fftPSD)) << io->LoadError();
  ASSERT_EQ(r.view.LayersCount(), 2);
  EXPECT_EQ(r.view.LayersCurrent(), 0);
  TVXLayer& back = *r.view.Layers(0);
  TVXLayer& top = *r.view.Layers(1);
  EXPECT_EQ(back.Name(), "back");
  EXPECT_EQ(back.GetBitmap()->Width(), 4);
  // Channel 0 of back reads as the last TRGB member here, and channel 2 of top as the first.
  EXPECT_EQ(back.GetBitmap()->Pixels(0, 0), (TRGB{0, 0, 255}));
  EXPECT_EQ(top.Name(), "top");
  EXPECT_EQ(top.PosX(), 1);
  EXPECT_EQ(top.PosY(), 2);
  EXPECT_EQ(top.Operation(), vxlScreen);
  EXPECT_NEAR(top.Opacity(), 128 / 255.0, 1e-9);
  EXPECT_FALSE(top.Visible());
  EXPECT_EQ(top.GetBitmap()->Pixels(0, 0), (TRGB{255, 0, 0}));
  // The IO component loads into the view's current bitmap again.
  EXPECT_EQ(io->VXBitmap(), back.GetBitmap());
}

TEST(ViewPsdLayers, WithoutReplaceTheLayersGoOnTop) {
  TViewRig r(200, 200);
  r.Load(10, 10);
  TVantrixIO* io = r.view.IO();
  io->Params().SetPSD_LoadLayers(true);
  // With ReplaceLayers off, the view's own 10 x 10 layer stays at index 0 and the document's
  // layers follow in their order.
  io->Params().SetPSD_ReplaceLayers(false);
  const std::vector<uint8_t> file = TwoLayerDocument();
  ASSERT_TRUE(io->LoadFromBuffer(file.data(), int64_t(file.size()), fftPSD)) << io->LoadError();
  ASSERT_EQ(r.view.LayersCount(), 3);
  EXPECT_EQ(r.view.Layers(0)->GetBitmap()->Width(), 10);
  EXPECT_EQ(r.view.Layers(1)->Name(), "back");
  EXPECT_EQ(r.view.Layers(2)->Name(), "top");
}

TEST(ViewPsdLayers, WithoutLoadLayersTheViewShowsTheMergedImage) {
  TViewRig r(200, 200);
  r.Load(10, 10);
  TVantrixIO* io = r.view.IO();
  const std::vector<uint8_t> file = TwoLayerDocument();
  // Without LoadLayers the view keeps a single layer holding the 4-pixel-wide merged image.
  ASSERT_TRUE(io->LoadFromBuffer(file.data(), int64_t(file.size()), fftPSD)) << io->LoadError();
  EXPECT_EQ(r.view.LayersCount(), 1);
  EXPECT_EQ(r.view.Layers(0)->GetBitmap()->Width(), 4);
}

}  // namespace
