#pragma once
// Builds TGA files for the tests and the benchmark: the 18-byte header from a few fields, the
// image ID, the colour map, the stored values (plain, or run-length coded as one sequence, so
// that packets cross rows), and, when an extension area is given, the TGA 2.0 footer after it.
#include <cstdint>
#include <string>
#include <vector>

namespace vx::test {

struct TTgaSpec {
  int type = 2, depth = 24;
  int width = 1, height = 1;
  int descriptor = 0x20;  // top-down rows
  int x = 0, y = 0;
  std::string id;
  int mapType = 0, mapFirst = 0, mapLength = 0, mapBits = 0;
  std::vector<uint8_t> map;     // the colour map's bytes as stored
  std::vector<uint8_t> values;  // the pixel values as stored, rows in file order
  std::vector<uint8_t> extension;  // 495 bytes, or empty for a file without footer
};

inline void TgaPut16(std::vector<uint8_t>& v, size_t at, int x) {
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}

// Packets over the whole sequence of values of Bytes bytes: a repeat packet for two or more equal
// values, raw packets otherwise, each of at most 128 values.
inline std::vector<uint8_t> TgaEncode(const std::vector<uint8_t>& v, size_t Bytes) {
  std::vector<uint8_t> out;
  const size_t n = v.size() / Bytes;
  auto same = [&](size_t a, size_t b) {
    for (size_t k = 0; k < Bytes; ++k)
      if (v[a * Bytes + k] != v[b * Bytes + k]) return false;
    return true;
  };
  for (size_t i = 0; i < n;) {
    size_t run = 1;
    while (i + run < n && run < 128 && same(i, i + run)) ++run;
    if (run > 1) {
      out.push_back(uint8_t(0x80 | (run - 1)));
      out.insert(out.end(), v.begin() + std::ptrdiff_t(i * Bytes), v.begin() + std::ptrdiff_t((i + 1) * Bytes));
      i += run;
      continue;
    }
    size_t raw = 1;
    while (i + raw < n && raw < 128 && !(i + raw + 1 < n && same(i + raw, i + raw + 1))) ++raw;
    out.push_back(uint8_t(raw - 1));
    out.insert(out.end(), v.begin() + std::ptrdiff_t(i * Bytes), v.begin() + std::ptrdiff_t((i + raw) * Bytes));
    i += raw;
  }
  return out;
}

inline std::vector<uint8_t> TgaBuild(const TTgaSpec& s) {
  std::vector<uint8_t> f(18, 0);
  f[0] = uint8_t(s.id.size());
  f[1] = uint8_t(s.mapType);
  f[2] = uint8_t(s.type);
  TgaPut16(f, 3, s.mapFirst);
  TgaPut16(f, 5, s.mapLength);
  f[7] = uint8_t(s.mapBits);
  TgaPut16(f, 8, s.x);
  TgaPut16(f, 10, s.y);
  TgaPut16(f, 12, s.width);
  TgaPut16(f, 14, s.height);
  f[16] = uint8_t(s.depth);
  f[17] = uint8_t(s.descriptor);
  for (char c : s.id) f.push_back(uint8_t(c));
  f.insert(f.end(), s.map.begin(), s.map.end());
  if (s.type >= 9) {
    const std::vector<uint8_t> coded = TgaEncode(s.values, s.depth == 1 ? 1 : size_t(s.depth) / 8);
    f.insert(f.end(), coded.begin(), coded.end());
  } else {
    f.insert(f.end(), s.values.begin(), s.values.end());
  }
  if (!s.extension.empty()) {
    const uint32_t at = uint32_t(f.size());
    f.insert(f.end(), s.extension.begin(), s.extension.end());
    for (int i = 0; i < 4; ++i) f.push_back(uint8_t(at >> (8 * i)));
    for (int i = 0; i < 4; ++i) f.push_back(0);
    const char sig[] = "TRUEVISION-XFILE.";
    f.insert(f.end(), sig, sig + sizeof sig);  // with its NUL: 18 bytes
  }
  return f;
}

}  // namespace vx::test
