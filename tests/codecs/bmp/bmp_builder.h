#pragma once
// A tiny writer of BMP and ICO files for the tests: headers, palette and rows built in memory.
#include <cstdint>
#include <cstring>
#include <vector>

namespace vxtest {

inline void Put16(std::vector<uint8_t>& v, uint32_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); }
inline void Put32(std::vector<uint8_t>& v, uint32_t x) { Put16(v, x & 0xFFFF); Put16(v, x >> 16); }

struct TBmpSpec {
  int32_t width = 2, height = 2;  // negative height: top-down rows
  uint16_t bpp = 24;
  uint32_t compression = 0;
  std::vector<uint32_t> palette;   // 0x00RRGGBB entries
  std::vector<uint32_t> masks;     // r, g, b[, a] after the 40-byte header (compression 3)
  int32_t ppmX = 2835, ppmY = 2835;
  std::vector<uint8_t> pixels;     // the rows as stored (padded) or the RLE codes
};

inline std::vector<uint8_t> MakeBmp(const TBmpSpec& s) {
  std::vector<uint8_t> info;
  Put32(info, 40);
  Put32(info, uint32_t(s.width));
  Put32(info, uint32_t(s.height));
  Put16(info, 1);
  Put16(info, s.bpp);
  Put32(info, s.compression);
  Put32(info, uint32_t(s.pixels.size()));
  Put32(info, uint32_t(s.ppmX));
  Put32(info, uint32_t(s.ppmY));
  Put32(info, uint32_t(s.palette.size()));
  Put32(info, 0);
  for (uint32_t m : s.masks) Put32(info, m);
  for (uint32_t c : s.palette) Put32(info, c);
  std::vector<uint8_t> f{'B', 'M'};
  const uint32_t off = 14 + uint32_t(info.size());
  Put32(f, off + uint32_t(s.pixels.size()));
  Put32(f, 0);
  Put32(f, off);
  f.insert(f.end(), info.begin(), info.end());
  f.insert(f.end(), s.pixels.begin(), s.pixels.end());
  return f;
}

// Stored rows of a w x h image of `bpp` bits from per-row byte strings (padded to 4 bytes).
inline std::vector<uint8_t> Rows(const std::vector<std::vector<uint8_t>>& rows) {
  std::vector<uint8_t> out;
  for (const auto& r : rows) {
    out.insert(out.end(), r.begin(), r.end());
    while (out.size() % 4) out.push_back(0);
  }
  return out;
}

// One icon directory with `count` entries all pointing at the same image data (a 40-byte
// header with the given bit depth, its palette, XOR and AND rows).
struct TIcoSpec {
  int width = 2, height = 2;
  uint16_t bpp = 32;
  uint16_t type = 1;        // 1 icon, 2 cursor
  int count = 1;
  uint16_t hotX = 0, hotY = 0;
  std::vector<uint32_t> palette;
  std::vector<uint8_t> xorRows;  // stored bottom-up, padded
  std::vector<uint8_t> andRows;  // stored bottom-up, padded
  std::vector<uint8_t> png;      // when not empty: the image is this PNG data instead
};

inline std::vector<uint8_t> MakeIco(const TIcoSpec& s) {
  std::vector<uint8_t> img;
  if (!s.png.empty()) {
    img = s.png;
  } else {
    Put32(img, 40);
    Put32(img, uint32_t(s.width));
    Put32(img, uint32_t(s.height * 2));
    Put16(img, 1);
    Put16(img, s.bpp);
    for (int i = 0; i < 6; ++i) Put32(img, 0);
    for (uint32_t c : s.palette) Put32(img, c);
    img.insert(img.end(), s.xorRows.begin(), s.xorRows.end());
    img.insert(img.end(), s.andRows.begin(), s.andRows.end());
  }
  std::vector<uint8_t> f;
  Put16(f, 0);
  Put16(f, s.type);
  Put16(f, uint16_t(s.count));
  const uint32_t off = 6 + 16 * uint32_t(s.count);
  for (int i = 0; i < s.count; ++i) {
    f.push_back(uint8_t(s.width));
    f.push_back(uint8_t(s.height));
    f.push_back(uint8_t(s.palette.size()));
    f.push_back(0);
    Put16(f, s.type == 2 ? s.hotX : 1);
    Put16(f, s.type == 2 ? s.hotY : s.bpp);
    Put32(f, uint32_t(img.size()));
    Put32(f, off);
  }
  f.insert(f.end(), img.begin(), img.end());
  return f;
}

}  // namespace vxtest
