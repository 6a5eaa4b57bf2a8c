#include "codecs/tga/tga_rows.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vx::tgadetail {

namespace {

// Count copies of the Bytes-byte value V.
void FillValues(uint8_t* Out, const uint8_t* V, size_t Count, size_t Bytes) {
  switch (Bytes) {
    case 1: std::memset(Out, V[0], Count); break;
    case 3:
      for (size_t i = 0; i < Count; ++i, Out += 3) {
        Out[0] = V[0];
        Out[1] = V[1];
        Out[2] = V[2];
      }
      break;
    default:
      for (size_t i = 0; i < Count; ++i, Out += Bytes) std::memcpy(Out, V, Bytes);
      break;
  }
}

}  // namespace

bool TTgaRowDecoder::Row(uint8_t* Out, size_t Values) {
  if (!fRle) return fIn.Take(Out, Values * fBytes);
  while (Values > 0) {
    if (fLeft == 0) {
      uint8_t h = 0;
      if (!fIn.Next(h)) return false;
      fLeft = size_t(h & 127) + 1;
      fRepeat = (h & 128) != 0;
      if (fRepeat && !fIn.Take(fValue, fBytes)) return false;
    }
    const size_t n = std::min(fLeft, Values);
    if (fRepeat) FillValues(Out, fValue, n, fBytes);
    else if (!fIn.Take(Out, n * fBytes)) return false;
    Out += n * fBytes;
    Values -= n;
    fLeft -= n;
  }
  return true;
}

void TgaIndexRow(const uint8_t* Index, const TRGB* Palette, const uint8_t* PaletteAlpha, int Width, TRGB* Out,
                 uint8_t* Alpha) {
  for (int x = 0; x < Width; ++x) Out[x] = Palette[Index[x]];
  if (PaletteAlpha && Alpha)
    for (int x = 0; x < Width; ++x) Alpha[x] = PaletteAlpha[Index[x]];
}

void Tga555Row(const uint8_t* Values, int Width, TRGB* Out) {
  for (int x = 0; x < Width; ++x) {
    const unsigned v = unsigned(Values[2 * x]) | unsigned(Values[2 * x + 1]) << 8;
    Out[x] = TRGB{uint8_t((v & 31) << 3), uint8_t(((v >> 5) & 31) << 3), uint8_t(((v >> 10) & 31) << 3)};
  }
}

void TgaGreyAlphaRow(const uint8_t* Values, int Width, TRGB* Out, uint8_t* Alpha) {
  for (int x = 0; x < Width; ++x) {
    const uint8_t g = Values[2 * x];
    Out[x] = TRGB{g, g, g};
    if (Alpha) Alpha[x] = Values[2 * x + 1];
  }
}

void TgaBGRARow(const uint8_t* Values, int Width, TRGB* Out, uint8_t* Alpha) {
  for (int x = 0; x < Width; ++x, Values += 4) {
    Out[x] = TRGB{Values[0], Values[1], Values[2]};
    if (Alpha) Alpha[x] = Values[3];
  }
}

void TgaMirrorPixels(TRGB* Row, int Width) { std::reverse(Row, Row + Width); }

void TgaMirrorBytes(uint8_t* Row, int Width) { std::reverse(Row, Row + Width); }

void TgaMirrorBits(uint8_t* Row, int Width) {
  auto bit = [Row](int x) { return (Row[x >> 3] >> (7 - (x & 7))) & 1; };
  auto set = [Row](int x, int v) {
    const uint8_t m = uint8_t(0x80 >> (x & 7));
    Row[x >> 3] = v ? uint8_t(Row[x >> 3] | m) : uint8_t(Row[x >> 3] & ~m);
  };
  for (int a = 0, b = Width - 1; a < b; ++a, --b) {
    const int va = bit(a), vb = bit(b);
    set(a, vb);
    set(b, va);
  }
}

}  // namespace vx::tgadetail
