#pragma once
// Builds PCX files for the tests and the benchmark: a header from a few fields, plane lines
// coded plainly or with run-length codes (each line coded on its own, runs of at most 63, bytes
// of 192 and up as runs of one), and the 256-colour palette after the marker byte 12.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace vx::test {

struct TPcxSpec {
  int width = 1, height = 1;
  int bits = 8, planes = 1;
  int bytesPerLine = 0;  // 0: the least the width needs
  int encoding = 1;
  int version = 5;
  int xmin = 0, ymin = 0;
  int dpiX = 72, dpiY = 72;
  uint8_t palette16[48] = {};
  // The plane lines as they decode: height x planes lines of bytesPerLine bytes.
  std::vector<uint8_t> lines;
  // 768 bytes of red, green, blue, written after the marker; empty: none.
  std::vector<uint8_t> palette256;

  int LineBytes() const { return bytesPerLine > 0 ? bytesPerLine : (width * bits + 7) / 8; }
};

inline void PcxPut16(std::vector<uint8_t>& v, size_t at, int x) {
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}

inline std::vector<uint8_t> PcxHeader(const TPcxSpec& s) {
  std::vector<uint8_t> h(128, 0);
  h[0] = 10;
  h[1] = uint8_t(s.version);
  h[2] = uint8_t(s.encoding);
  h[3] = uint8_t(s.bits);
  PcxPut16(h, 4, s.xmin);
  PcxPut16(h, 6, s.ymin);
  PcxPut16(h, 8, s.xmin + s.width - 1);
  PcxPut16(h, 10, s.ymin + s.height - 1);
  PcxPut16(h, 12, s.dpiX);
  PcxPut16(h, 14, s.dpiY);
  std::copy(s.palette16, s.palette16 + 48, h.begin() + 16);
  h[65] = uint8_t(s.planes);
  PcxPut16(h, 66, s.LineBytes());
  return h;
}

// Run-length codes of one line.
inline void PcxEncodeLine(const uint8_t* p, size_t n, std::vector<uint8_t>& out) {
  for (size_t i = 0; i < n;) {
    size_t run = 1;
    while (i + run < n && run < 63 && p[i + run] == p[i]) ++run;
    if (run > 1 || p[i] >= 192) out.push_back(uint8_t(0xC0 | run));
    out.push_back(p[i]);
    i += run;
  }
}

inline std::vector<uint8_t> PcxBuild(const TPcxSpec& s) {
  std::vector<uint8_t> f = PcxHeader(s);
  const size_t line = size_t(s.LineBytes());
  if (s.encoding == 1) {
    for (size_t at = 0; at + line <= s.lines.size(); at += line) PcxEncodeLine(&s.lines[at], line, f);
  } else {
    f.insert(f.end(), s.lines.begin(), s.lines.end());
  }
  if (!s.palette256.empty()) {
    f.push_back(12);
    f.insert(f.end(), s.palette256.begin(), s.palette256.end());
  }
  return f;
}

}  // namespace vx::test
