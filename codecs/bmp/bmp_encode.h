#pragma once
// A BMP file of an image, for the clipboard's bitmap format: 40-byte info header, 24 bits per
// pixel, rows bottom-up and padded to 4 bytes; the image converted to 24-bit colour when it is in
// another format, its alpha channel left out. DpiX/DpiY are recorded as pixels per metre.
#include <cstdint>
#include <vector>

namespace vx {

class TVXBitmap;

// Empty for an empty image, one whose file would pass 2 GB, or one that cannot be converted.
std::vector<uint8_t> VXEncodeBMP(TVXBitmap& Bitmap, int DpiX, int DpiY);

}  // namespace vx
