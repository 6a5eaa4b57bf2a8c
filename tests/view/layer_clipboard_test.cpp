// Image layers across the clipboard: a copied layer comes back with its properties and exact
// bitmap, also as an image for other programs; damaged layer blocks give no layer.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "platform/clipboard.h"
#include "platform/headless/memory_clipboard.h"
#include "view/layer_clipboard.h"
#include "view/layers/image_layer.h"
#include "tests/bitmap/raw_test_util.h"

using namespace vx;

// Each pixel gets a colour from its x and y, so any shifted or swapped pixel changes the raw
// record, and the alpha channel is set to 120.
TEST(LayerClipboard, CopiedLayerComesBackWithItsPropertiesAndBitmap) {
  TVXMemoryClipboardScope scope;
  TVXImageLayer layer(nullptr, 6, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) layer.Bitmap().SetPixels_vx24RGB(x, y, TRGB{uint8_t(x), uint8_t(y), 9});
  layer.Bitmap().AlphaFill(120);
  layer.SetPosX(12.5);
  layer.SetPosY(-3);
  layer.SetWidth(18);
  layer.SetVisibleBox(false);
  layer.SetLocked(true);
  layer.SetRotate(30);
  layer.SetTransparency(100);
  layer.SetOpacity(0.5);
  layer.SetOperation(vxlScreen);
  layer.SetResampleFilter(rfLanczos3);
  layer.SetUseResampleFilter(true);
  ASSERT_TRUE(VXCopyLayerToClipboard(layer));
  // Besides the layer block, the copy also publishes the bitmap as raw and PNG data, one entry
  // each.
  EXPECT_EQ(scope.Clipboard.Content().count(kVXClipboardRawFormat), 1u) << "the bitmap as an image too";
  EXPECT_EQ(scope.Clipboard.Content().count(kVXClipboardPNGFormat), 1u);

  std::unique_ptr<TVXImageLayer> pasted = VXLayerFromClipboard(nullptr);
  ASSERT_TRUE(pasted);
  // Comparing raw records checks the colour and alpha bytes exactly, not just the size.
  EXPECT_EQ(test::RawRecordOf(pasted->Bitmap()), test::RawRecordOf(layer.Bitmap()));
  EXPECT_EQ(pasted->PosXd(), 12.5);
  EXPECT_EQ(pasted->PosYd(), -3);
  EXPECT_EQ(pasted->Width(), 18);
  EXPECT_EQ(pasted->Height(), 4) << "drawn at its bitmap's height";
  EXPECT_FALSE(pasted->VisibleBox());
  EXPECT_TRUE(pasted->Locked());
  EXPECT_EQ(pasted->Rotate(), 30);
  EXPECT_EQ(pasted->Transparency(), 100);
  EXPECT_EQ(pasted->Opacity(), 0.5);
  EXPECT_EQ(pasted->Operation(), vxlScreen);
  EXPECT_EQ(pasted->ResampleFilter(), rfLanczos3);
  EXPECT_TRUE(pasted->UseResampleFilter());
}

TEST(LayerClipboard, DamagedBlocksGiveNoLayer) {
  TVXMemoryClipboardScope scope;
  TVXImageLayer layer(nullptr, 3, 3);
  ASSERT_TRUE(VXCopyLayerToClipboard(layer));
  // This is a copy of the valid layer block; every damaged variant below is made from it.
  const std::vector<uint8_t> good = scope.Clipboard.Content().at(kVXClipboardLayerFormat);
  // Returns a copy of the good block with the single byte at index at replaced by v.
  auto with = [&](size_t at, uint8_t v) {
    std::vector<uint8_t> b = good;
    b[at] = v;
    return b;
  };
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<uint8_t> infinite = good;
  // Writes an infinite double into the eight bytes starting at offset 17, a value the reader must
  // reject.
  std::memcpy(&infinite[17], &inf, 8);
  // The first three entries are an empty block, a block cut to 40 bytes and a block one byte
  // short; the others each change a single field.
  const std::vector<std::vector<uint8_t>> damaged = {
      {},
      std::vector<uint8_t>(good.begin(), good.begin() + 40),
      std::vector<uint8_t>(good.begin(), good.end() - 1),
      with(0, 'X'),          // magic
      with(15, 0x80),        // negative version
      with(16, vxlkText),    // a kind without an image
      with(73, 200),         // render operation
      with(74, 200),         // resample filter
      infinite,
  };
  for (size_t i = 0; i < damaged.size(); ++i) {
    scope.Clipboard.Publish(kVXClipboardLayerFormat, damaged[i]);
    // The index is streamed into the message so a failure names the variant that was accepted.
    EXPECT_EQ(VXLayerFromClipboard(nullptr), nullptr) << i;
  }
  // With nothing on the clipboard at all, the result must also be null.
  scope.Clipboard.Clear();
  EXPECT_EQ(VXLayerFromClipboard(nullptr), nullptr);
}
