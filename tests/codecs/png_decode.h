#pragma once
// Test helper: decodes a PNG file to 8-bit RGBA rows (top row first) through libpng's
// simplified API, independently of the library's PNG reader.
#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vxtest {

struct TPngRGBA {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes, R G B A per pixel
  std::string error;          // empty when the decode succeeded

  const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

inline TPngRGBA DecodePngRGBA(const std::string& path) {
  TPngRGBA r;
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) {
    r.error = img.message;
    return r;
  }
  img.format = PNG_FORMAT_RGBA;
  r.width = static_cast<int>(img.width);
  r.height = static_cast<int>(img.height);
  r.rgba.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, r.rgba.data(), 0, nullptr)) {
    r.error = img.message;
    r.rgba.clear();
    r.width = r.height = 0;
  }
  png_image_free(&img);
  return r;
}

}  // namespace vxtest
