#pragma once
// Image layers across the clipboard, in the private layer format ("application/x-vantrix-layer"):
// the layer's properties followed by the raw record of its bitmap. A copy also puts the layer's
// bitmap in the image formats (image_clipboard.h), so other programs can paste it as an image.
//
// The block (little-endian, packed):
//   magic "TVXLAYERCLIP" (12), version int32 (written 0; a negative one is refused), kind (1 byte),
//   PosX, PosY, Width, Height (doubles; a size of 0 is the bitmap's own), Visible, VisibleBox,
//   Locked, Selectable (1 byte each), Rotate (double), Transparency (int32), Opacity (double),
//   Operation (1 byte), ResampleFilter (1 byte), UseResampleFilter (1 byte),
//   then the bitmap's raw record to the end of the block.
// Only image layers are carried: they are the only kind that holds something to paste.
#include <memory>

namespace vx {

class TVantrixView;
class TVXImageLayer;

// Puts Layer on the clipboard; false when nothing was put (a bitmap under 2 x 2 pixels, too
// large, or a clipboard that cannot be opened).
bool VXCopyLayerToClipboard(TVXImageLayer& Layer);
// A new image layer of Owner (not yet in its list) from the clipboard's layer block; null when
// there is none or it cannot be read.
std::unique_ptr<TVXImageLayer> VXLayerFromClipboard(TVantrixView* Owner);

}  // namespace vx
