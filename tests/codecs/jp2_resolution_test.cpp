// The resolution of a JP2 file's header as the reader takes it (VXFindJP2Resolution): the capture
// box before the display box, each fraction of points per metre turned into dots per inch, and
// boxes that are cut short or hold no usable value ignored.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/jp2/jp2_layout.h"

using namespace vx;

namespace {

void Put16(std::vector<uint8_t>& d, uint32_t v) { d.insert(d.end(), {uint8_t(v >> 8), uint8_t(v)}); }
void Put32(std::vector<uint8_t>& d, uint32_t v) {
  d.insert(d.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}
std::vector<uint8_t> Box(const char* Type, const std::vector<uint8_t>& Body) {
  std::vector<uint8_t> b;
  Put32(b, uint32_t(8 + Body.size()));
  b.insert(b.end(), Type, Type + 4);
  b.insert(b.end(), Body.begin(), Body.end());
  return b;
}
// A resolution box's body: vertical then horizontal fraction and exponent.
std::vector<uint8_t> Fraction(uint32_t VN, uint32_t VD, uint32_t HN, uint32_t HD, int VE, int HE) {
  std::vector<uint8_t> b;
  Put16(b, VN);
  Put16(b, VD);
  Put16(b, HN);
  Put16(b, HD);
  b.push_back(uint8_t(int8_t(VE)));
  b.push_back(uint8_t(int8_t(HE)));
  return b;
}

// A JP2 file whose header holds the image header and a "res " box of the given boxes.
std::vector<uint8_t> File(const std::vector<std::vector<uint8_t>>& ResBoxes) {
  std::vector<uint8_t> f = {0, 0, 0, 12, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  const std::vector<uint8_t> ftyp = Box("ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '});
  f.insert(f.end(), ftyp.begin(), ftyp.end());
  std::vector<uint8_t> ihdr;
  Put32(ihdr, 4);
  Put32(ihdr, 4);
  Put16(ihdr, 1);
  ihdr.insert(ihdr.end(), {7, 7, 0, 0});
  std::vector<uint8_t> res, header = Box("ihdr", ihdr);
  for (const auto& b : ResBoxes) res.insert(res.end(), b.begin(), b.end());
  const std::vector<uint8_t> r = Box("res ", res);
  header.insert(header.end(), r.begin(), r.end());
  const std::vector<uint8_t> h = Box("jp2h", header);
  f.insert(f.end(), h.begin(), h.end());
  const std::vector<uint8_t> c = Box("jp2c", {0xFF, 0x4F});
  f.insert(f.end(), c.begin(), c.end());
  return f;
}

TEST(Jp2Resolution, BoxesGiveDotsPerInch) {
  struct TCase {
    const char* what;
    std::vector<std::vector<uint8_t>> boxes;
    bool found;
    int dpiX, dpiY;
  } cases[] = {
      // 300 dpi = 11811.02 points per metre = 15000 / 127 x 10^2; 150 dpi = 7500 / 127 x 10^2.
      {"capture", {Box("resc", Fraction(7500, 127, 15000, 127, 2, 2))}, true, 300, 150},
      {"display only", {Box("resd", Fraction(2835, 1, 2835, 1, 0, 0))}, true, 72, 72},
      {"capture before display",
       {Box("resd", Fraction(2835, 1, 2835, 1, 0, 0)), Box("resc", Fraction(7500, 127, 7500, 127, 2, 2))},
       true, 150, 150},
      {"zero denominator", {Box("resc", Fraction(7500, 0, 7500, 127, 2, 2))}, false, 0, 0},
      {"no whole dot per inch", {Box("resc", Fraction(1, 1, 1, 1, 0, 0))}, false, 0, 0},
      {"exponent beyond reach", {Box("resc", Fraction(1, 1, 1, 1, 100, 100))}, false, 0, 0},
      {"cut short", {Box("resc", {0, 1, 0, 1, 0, 1})}, false, 0, 0},
      {"a broken capture box, a usable display box",
       {Box("resc", Fraction(1, 0, 1, 0, 0, 0)), Box("resd", Fraction(2835, 1, 2835, 1, 0, 0))},
       true, 72, 72},
  };
  for (const TCase& c : cases) {
    const std::vector<uint8_t> f = File(c.boxes);
    int x = 0, y = 0;
    EXPECT_EQ(VXFindJP2Resolution(f.data(), f.size(), x, y), c.found) << c.what;
    if (!c.found) continue;
    EXPECT_EQ(x, c.dpiX) << c.what;
    EXPECT_EQ(y, c.dpiY) << c.what;
  }
  // A box whose length runs past its parent is not read.
  std::vector<uint8_t> f = File({Box("resc", Fraction(7500, 127, 7500, 127, 2, 2))});
  f.resize(f.size() - 14);
  int x = 0, y = 0;
  EXPECT_FALSE(VXFindJP2Resolution(f.data(), f.size(), x, y));
}

}  // namespace
