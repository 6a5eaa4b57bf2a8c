#pragma once
// A PNG file of an image, for the clipboard: 8 bits per sample, RGB, or RGBA when the image has
// an alpha channel; the image converted to 24-bit colour when it is in another format. DpiX/DpiY
// go into the pHYs chunk (pixels per metre). Written through libpng at its fastest compression:
// the file only travels to another program.
#include <cstdint>
#include <vector>

namespace vx {

class TVXBitmap;

// Empty for an empty image, one that cannot be converted, or a libpng failure.
// WithAlpha false writes RGB even when the image has an alpha channel.
std::vector<uint8_t> VXEncodePNG(TVXBitmap& Bitmap, int DpiX, int DpiY, bool WithAlpha = true);

}  // namespace vx
