#pragma once
// A PNG file of an image in memory, for the clipboard: the PNG writer (png_writer.h) at its
// fastest level with the Sub filter (the file only travels to another program), DpiX/DpiY in
// the pHYs chunk.
#include <cstdint>
#include <vector>

namespace vx {

class TVXBitmap;

// Empty for an empty image or a failure. WithAlpha false leaves the alpha channel out.
std::vector<uint8_t> VXEncodePNG(TVXBitmap& Bitmap, int DpiX, int DpiY, bool WithAlpha = true);

}  // namespace vx
