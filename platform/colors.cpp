#include "platform/colors.h"

#include <array>

namespace vx {

namespace {
// Indexed by the low byte of a system colour.
// Set by the GUI host on the user-interface thread at start-up, read afterwards.
std::array<TColor, 31>& Table() {
  static std::array<TColor, 31> table = [] {
    std::array<TColor, 31> t;
    t.fill(RGBColor(0xF0, 0xF0, 0xF0));
    t[0] = RGBColor(0xC8, 0xC8, 0xC8);    // scroll bar
    t[1] = RGBColor(0x00, 0x00, 0x00);    // desktop background
    t[5] = RGBColor(0xFF, 0xFF, 0xFF);    // window
    t[8] = RGBColor(0x00, 0x00, 0x00);    // window text
    t[13] = RGBColor(0x00, 0x78, 0xD7);   // highlight
    t[14] = RGBColor(0xFF, 0xFF, 0xFF);   // highlight text
    t[15] = RGBColor(0xF0, 0xF0, 0xF0);   // button face
    t[16] = RGBColor(0xA0, 0xA0, 0xA0);   // button shadow
    t[17] = RGBColor(0x6D, 0x6D, 0x6D);   // grey text
    t[18] = RGBColor(0x00, 0x00, 0x00);   // button text
    t[20] = RGBColor(0xFF, 0xFF, 0xFF);   // button highlight
    return t;
  }();
  return table;
}
}  // namespace

TColor VXColorToRGB(TColor Color) {
  if (Color == clNone || Color == clDefault) return clBlack;
  if (!IsSystemColor(Color)) return Color;
  auto index = static_cast<size_t>(Color & 0xFF);
  return index < Table().size() ? Table()[index] : clBlack;
}

void VXSetSystemColor(TColor SystemColor, TColor Value) {
  auto index = static_cast<size_t>(SystemColor & 0xFF);
  if (IsSystemColor(SystemColor) && index < Table().size()) Table()[index] = Value & 0xFFFFFF;
}

}  // namespace vx
