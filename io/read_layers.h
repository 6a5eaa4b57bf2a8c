#pragma once
// Layers that a reader of a layered format (PSD) hands back besides the image: each layer's
// pixels and how it is placed and drawn. The IO component gives them to the view it loads into,
// which turns them into image layers.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "settings/settings_types.h"

namespace vx {

class TIOParams;
struct TProgressRec;

struct TVXReadLayer {
  std::unique_ptr<TVXBitmap> Bitmap;  // its pixels, with an alpha channel when the layer has one
  int PosX = 0, PosY = 0;             // top-left corner on the document
  TVXRenderOperation Operation = vxlNormal;
  double Opacity = 1.0;  // 0..1
  std::string Name;
  bool Visible = true;
  bool Cropped = false;  // not clipped to the layer below
  bool IsMask = false;   // the user mask of the layer before it (8-bit grey, hidden)
};
using TVXReadLayerList = std::vector<TVXReadLayer>;

// A reader that returns the file's layers in Layers (the image itself may then stay empty).
using TVXReadLayersStream = void (*)(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams,
                                     TVXReadLayerList& Layers, TProgressRec& Progress);

// The layer reader of a built-in format id (its format descriptor's), or null when the format has
// no layers.
TVXReadLayersStream VXBuiltinReadLayersFunction(int32_t FileType);

}  // namespace vx
