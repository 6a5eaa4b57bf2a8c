/*
 * Copies an image layer to the clipboard as an ordinary image plus a private block: a packed
 * 76-byte header of the layer's placement and rendering properties followed by the bitmap's raw
 * dump. Reading back opens a clipboard session only to fetch that block, checks the header before
 * using any field, then rebuilds the bitmap from the raw bytes and applies the header to a new
 * layer. Both sides share the TLayerHead layout, whose size is pinned by the static_assert.
 */
#include "view/layer_clipboard.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "codecs/clipboard/image_clipboard.h"
#include "platform/clipboard.h"
#include "view/layers/image_layer.h"

namespace vx {

namespace {

#pragma pack(push, 1)
// Packed to byte alignment so the fields take 12 + 4 + 1 + 32 + 4 + 8 + 4 + 8 + 3 = 76 bytes with
// no padding.
struct TLayerHead {
  char Magic[12];
  int32_t Version;
  uint8_t Kind;
  double PosX, PosY, Width, Height;
  uint8_t Visible, VisibleBox, Locked, Selectable;
  double Rotate;
  int32_t Transparency;
  double Opacity;
  uint8_t Operation, ResampleFilter, UseResampleFilter;
};
#pragma pack(pop)
static_assert(sizeof(TLayerHead) == 76);

// Not NUL-terminated; both sides copy and compare exactly 12 bytes.
constexpr char kMagic[12] = {'T', 'V', 'X', 'L', 'A', 'Y', 'E', 'R', 'C', 'L', 'I', 'P'};
constexpr int kDefaultDpi = 96;
// Operation and filter values at or above these counts are rejected when reading.
constexpr uint8_t kRenderOperations = vxlLuminosity2 + 1;
constexpr uint8_t kResampleFilters = rfWICFant + 1;

}  // namespace

bool VXCopyLayerToClipboard(TVXImageLayer& Layer) {
  TVXBitmap& b = Layer.Bitmap();
  // Bitmaps narrower or shorter than 2 pixels, or whose raw dump exceeds the clipboard limit, are
  // not copied and false is returned.
  if (b.Width() < 2 || b.Height() < 2 || b.CalcRAWSize() > kVXClipboardMaxBytes) return false;
  // Value-initialising zeroes every field, so Version is written as 0, which the reader accepts.
  TLayerHead h{};
  std::memcpy(h.Magic, kMagic, sizeof h.Magic);
  h.Kind = Layer.Kind();
  h.PosX = Layer.PosXd();
  h.PosY = Layer.PosYd();
  // The resized size is not public: a layer drawn at its bitmap's size is carried as size 0.
  h.Width = Layer.Width() == b.Width() ? 0 : Layer.Width();
  h.Height = Layer.Height() == b.Height() ? 0 : Layer.Height();
  h.Visible = Layer.Visible();
  h.VisibleBox = Layer.VisibleBox();
  h.Locked = Layer.Locked();
  h.Selectable = Layer.Selectable();
  h.Rotate = Layer.Rotate();
  h.Transparency = Layer.Transparency();
  h.Opacity = Layer.Opacity();
  h.Operation = Layer.Operation();
  h.ResampleFilter = Layer.ResampleFilter();
  h.UseResampleFilter = Layer.UseResampleFilter();
  // One buffer: the header, then the raw dump written directly after it.
  std::vector<uint8_t> block(sizeof h + size_t(b.CalcRAWSize()));
  std::memcpy(block.data(), &h, sizeof h);
  b.SaveRAWToBufferOrStream(block.data() + sizeof h, nullptr, false);
  TVXClipboardBlocks extra;
  extra.emplace_back(kVXClipboardLayerFormat, std::move(block));
  // The layer block travels as an extra format alongside the plain image, which is copied at 96
  // DPI.
  return VXCopyImageToClipboard(b, true, true, kDefaultDpi, kDefaultDpi, std::move(extra));
}

std::unique_ptr<TVXImageLayer> VXLayerFromClipboard(TVantrixView* Owner) {
  std::vector<uint8_t> block;
  {
    TVXClipboardSession clip;
    if (!clip.IsOpen() || !clip->GetData(kVXClipboardLayerFormat, block)) return nullptr;
  }
  TLayerHead h;
  if (block.size() < sizeof h) return nullptr;
  std::memcpy(&h, block.data(), sizeof h);
  // NaN or infinite doubles make the block unusable.
  const bool finite = std::isfinite(h.PosX) && std::isfinite(h.PosY) && std::isfinite(h.Width) &&
                      std::isfinite(h.Height) && std::isfinite(h.Rotate) && std::isfinite(h.Opacity);
  if (std::memcmp(h.Magic, kMagic, sizeof kMagic) != 0 || h.Version < 0 || h.Kind != vxlkImage || !finite ||
      h.Width < 0 || h.Height < 0 || h.Operation >= kRenderOperations || h.ResampleFilter >= kResampleFilters)
    return nullptr;
  auto bitmap = std::make_unique<TVXBitmap>();
  // Only the bytes after the header are offered to the loader; a failed load yields no layer.
  if (!bitmap->LoadRAWFromBufferOrStream(block.data() + sizeof h, nullptr, int64_t(block.size() - sizeof h)))
    return nullptr;
  auto layer = std::make_unique<TVXImageLayer>(Owner, std::move(bitmap));
  layer->SetPosX(h.PosX);
  layer->SetPosY(h.PosY);
  // A 0 here is the copy side's mark for a layer drawn at its bitmap's size.
  layer->SetWidth(h.Width);
  layer->SetHeight(h.Height);
  layer->SetVisible(h.Visible != 0);
  layer->SetVisibleBox(h.VisibleBox != 0);
  layer->SetLocked(h.Locked != 0);
  layer->SetSelectable(h.Selectable != 0);
  layer->SetRotate(h.Rotate);
  const int32_t transparency = h.Transparency;  // packed fields are read by value
  const double opacity = h.Opacity;
  // Out-of-range values are pulled into range, so a transparency of 300 becomes 255 and an opacity
  // of 1.5 becomes 1.
  layer->SetTransparency(std::clamp(transparency, 0, 255));
  layer->SetOpacity(std::clamp(opacity, 0.0, 1.0));
  layer->SetOperation(TVXRenderOperation(h.Operation));
  layer->SetResampleFilter(TResampleFilter(h.ResampleFilter));
  layer->SetUseResampleFilter(h.UseResampleFilter != 0);
  return layer;
}

}  // namespace vx
