#pragma once
// Test helper: TIFF LZW encoding (codes most significant bit first, Clear 256, End 257, widths
// switching when the next free code reaches 512, 1024 and 2048 on the encoder's side, which is
// one code before the decoder's). Options shape the stream the way broken writers do: no
// leading Clear, no Clear when the table fills, no End code.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace vxtest {

struct TLzwOptions {
  bool LeadingClear = true;
  bool ClearWhenFull = true;
  bool EndCode = true;
};

inline std::vector<uint8_t> EncodeTiffLzw(const std::vector<uint8_t>& In, TLzwOptions O = {}) {
  std::vector<uint8_t> out;
  uint64_t acc = 0;
  int bits = 0, width = 9, next = 258;
  auto put = [&](int code) {
    acc = acc << width | uint64_t(code);
    bits += width;
    while (bits >= 8) {
      out.push_back(uint8_t(acc >> (bits - 8)));
      bits -= 8;
    }
  };
  std::map<std::pair<int, uint8_t>, int> dict;
  auto grow = [&] {
    ++next;
    if (next == 512) width = 10;
    else if (next == 1024) width = 11;
    else if (next == 2048) width = 12;
  };
  auto clear = [&] {
    put(256);
    dict.clear();
    next = 258;
    width = 9;
  };
  if (O.LeadingClear) clear();
  int w = -1;
  for (uint8_t b : In) {
    if (w < 0) {
      w = b;
      continue;
    }
    auto it = dict.find({w, b});
    if (it != dict.end()) {
      w = it->second;
      continue;
    }
    put(w);
    if (next < 4096) dict[{w, b}] = next;
    grow();
    w = b;
    if (next >= 4093 && O.ClearWhenFull) clear();
  }
  if (w >= 0) {
    put(w);
    grow();
  }
  if (O.EndCode) put(257);
  if (bits > 0) out.push_back(uint8_t(acc << (8 - bits)));
  return out;
}

}  // namespace vxtest
