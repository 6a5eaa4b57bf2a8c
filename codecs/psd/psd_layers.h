#pragma once
// The layer and mask information section of a PSD: the layer records, then each layer's channel
// data decoded into its bitmap (and a mask layer after a layer with a user mask).
#include "codecs/psd/psd_context.h"
#include "codecs/psd/psd_reader.h"

namespace vx::psddetail {

// Reads the layers of the section that ends at SectionEnd into Layers. With LoadLayers clear only
// a document of exactly one layer is read (its transparency serves the merged image). False when
// the load stops.
bool PsdReadLayerSection(TPsdContext& C, int64_t SectionEnd, bool LoadLayers, TVXPSDLayerList& Layers);

}  // namespace vx::psddetail
