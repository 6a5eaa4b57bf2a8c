#pragma once
// A BMP file of an image, for the clipboard's bitmap format: the BMP writer's file (bmp_writer.h)
// of the image converted to 24-bit colour without its alpha channel, so a 40-byte info header, 24
// bits per pixel, rows bottom-up and padded to 4 bytes. DpiX/DpiY are recorded as pixels per metre.
#include <cstdint>
#include <vector>

namespace vx {

class TVXBitmap;

// Empty for an empty image, one whose file would pass 4 GB, or one that cannot be converted.
std::vector<uint8_t> VXEncodeBMP(TVXBitmap& Bitmap, int DpiX, int DpiY);

}  // namespace vx
