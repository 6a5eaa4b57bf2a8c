#pragma once
// The Photoshop reader (PSD and the large-document PSB): the merged image with its alpha, the
// image resources (resolution, IPTC, Exif, XMP, ICC profile, transparent index, and the thumbnail
// when GetThumbnail asks for it), and on request the layers with their position, blend operation,
// opacity, name, visibility and masks. Declared sizes are refused before allocation when the
// file's data could not fill them at their coding's largest expansion; the layers, their inflated
// channels, a thumbnail and a canvas composed from layers are claimed from the load's memory
// budget.
#include <memory>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/read_layers.h"
#include "io/reader.h"
#include "settings/settings_types.h"

namespace vx {

// The layers of a document are io/read_layers.h's records; the IO component turns them into
// image layers of a view.
using TVXPSDLayer = TVXReadLayer;
using TVXPSDLayerList = TVXReadLayerList;

// Reads the document at the stream's position. Bitmap (may be null) receives the merged image
// when the file has one and layers are not being loaded; Layers (may be null) receives the layers
// when LoadLayers is set, when the file has exactly one layer, or when it has no merged image.
// With Preview only the parameters are filled (header and resources).
void VXReadPSDLayers(TVXStream& Stream, TVXBitmap* Bitmap, TIOParams& IOParams, TVXPSDLayerList* Layers,
                     bool LoadLayers, TProgressRec& Progress, bool Preview);

// The registry's reader: the merged image, built from the layers when the file has none; a file
// of one layer gives that layer's transparency as the image's alpha.
void VXReadPSD(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview);

// The layer reader of the table: LoadLayers from the parameters (PSD_LoadLayers); the image is
// left empty when layers were read.
void VXReadPSDLayerList(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TVXReadLayerList& Layers,
                        TProgressRec& Progress);

// The layer operation of a blend-mode key ("mul ", "scrn", ...); vxlNormal for any other.
TVXRenderOperation VXPSDBlendOperation(const char Key[4]);

}  // namespace vx
