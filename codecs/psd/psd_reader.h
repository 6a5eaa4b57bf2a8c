#pragma once
// The Photoshop reader (PSD and the large-document PSB): the merged image with its alpha, the
// image resources (resolution, IPTC, Exif, XMP, ICC profile, thumbnail, transparent index), and on
// request the layers with their position, blend operation, opacity, name, visibility and masks.
#include <memory>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/reader.h"
#include "settings/settings_types.h"

namespace vx {

// One layer as the file describes it; the IO component turns these into image layers of a view.
struct TVXPSDLayer {
  std::unique_ptr<TVXBitmap> Bitmap;  // its pixels, with an alpha channel when the layer has one
  int PosX = 0, PosY = 0;             // top-left corner on the document
  TVXRenderOperation Operation = vxlNormal;
  double Opacity = 1.0;  // 0..1
  std::string Name;
  bool Visible = true;
  bool Cropped = false;  // not clipped to the layer below
  bool IsMask = false;   // the user mask of the layer before it (8-bit grey, hidden)
};
using TVXPSDLayerList = std::vector<TVXPSDLayer>;

// Reads the document at the stream's position. Bitmap (may be null) receives the merged image
// when the file has one and layers are not being loaded; Layers (may be null) receives the layers
// when LoadLayers is set, when the file has exactly one layer, or when it has no merged image.
// With Preview only the parameters are filled (header and resources).
void VXReadPSDLayers(TVXStream& Stream, TVXBitmap* Bitmap, TIOParams& IOParams, TVXPSDLayerList* Layers,
                     bool LoadLayers, TProgressRec& Progress, bool Preview);

// The registry's reader: the merged image, built from the layers when the file has none; a file
// of one layer gives that layer's transparency as the image's alpha.
void VXReadPSD(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview);

// The layer operation of a blend-mode key ("mul ", "scrn", ...); vxlNormal for any other.
TVXRenderOperation VXPSDBlendOperation(const char Key[4]);

}  // namespace vx
