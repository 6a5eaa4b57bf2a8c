#pragma once
// What the registry's PSD reader does with the layers it read: a document without a merged image
// is composed from its visible layers; a document of one layer takes that layer's transparency.
#include "codecs/psd/psd_reader.h"

namespace vx {

// Composes the visible layers (masks excluded) bottom to top, each at its position through its
// transparency and opacity, on a transparent white Width x Height vx24RGB canvas, into Bitmap
// (with the combined alpha). Every layer is composed as a normal layer.
void VXPSDMergeLayers(TVXPSDLayerList& Layers, int Width, int Height, TVXBitmap& Bitmap);

// The layer's transparency, placed at its position on a canvas of Bitmap's size (transparent
// outside the layer), becomes Bitmap's alpha channel. Nothing when the layer has none.
void VXPSDLayerAlphaToImage(TVXPSDLayer& Layer, TVXBitmap& Bitmap);

}  // namespace vx
