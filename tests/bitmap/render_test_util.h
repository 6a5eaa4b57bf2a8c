#pragma once
// Small images for the rendering and resampling tests, and their pixels as text.
#include <initializer_list>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"

namespace vx::test {

// A vx24RGB image from rows of grey levels.
inline void GreyRows24(TVXBitmap& b, const std::vector<std::vector<int>>& rows) {
  b.Allocate(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), vx24RGB);
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x) {
      auto v = static_cast<uint8_t>(rows[y][x]);
      b.SetPixels_vx24RGB(static_cast<int>(x), static_cast<int>(y), TRGB{v, v, v});
    }
}

// A vx8g image from rows of grey levels.
inline void GreyRows8(TVXBitmap& b, const std::vector<std::vector<int>>& rows) {
  b.Allocate(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), vx8g);
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x)
      b.SetPixels_vx8(static_cast<int>(x), static_cast<int>(y), static_cast<uint8_t>(rows[y][x]));
}

// One channel of every pixel (through the converting accessor: 'r', 'g' or 'b'), rows
// separated by '|'.
inline std::string Channel(TVXBitmap& b, char c = 'r') {
  std::string s;
  for (int y = 0; y < b.Height(); ++y) {
    if (y) s += '|';
    for (int x = 0; x < b.Width(); ++x) {
      TRGB p = b.Pixels(x, y);
      s += (x ? "," : "") + std::to_string(c == 'r' ? p.r : c == 'g' ? p.g : p.b);
    }
  }
  return s;
}

// A vx24RGB image of the given size filled with one colour.
inline void Solid24(TVXBitmap& b, int w, int h, TRGB c) {
  b.Allocate(w, h, vx24RGB);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixels_vx24RGB(x, y, c);
}

// A pattern with a distinct value per pixel and channel of a small image.
inline uint8_t PatternAt(int x, int y, int c) { return static_cast<uint8_t>((x * 37 + y * 91 + c * 53) % 256); }

}  // namespace vx::test
