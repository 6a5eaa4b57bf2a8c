#include "codecs/tga/tga_rows.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vx::tgadetail {

namespace {

// A 48-byte pattern of copies of a value of B bytes (48 is a multiple of 1, 2, 3 and 4).
template <size_t B>
void Pattern(uint8_t* Pat, const uint8_t* V) {
  // The value is held in a local first: stores into the pattern could otherwise alias it and
  // make every copy read it again.
  uint8_t v[B];
  std::memcpy(v, V, B);
  for (size_t i = 0; i < 48; i += B) std::memcpy(Pat + i, v, B);
}

// Count copies of the value V of B bytes: long fills in 48-byte blocks of the pattern.
template <size_t B>
void Fill(uint8_t* Out, const uint8_t* V, size_t Count) {
  size_t bytes = Count * B;
  if (bytes >= 48) {
    alignas(16) uint8_t pat[48];
    Pattern<B>(pat, V);
    for (; bytes >= 48; bytes -= 48, Out += 48) std::memcpy(Out, pat, 48);
    std::memcpy(Out, pat, bytes);
    return;
  }
  for (; bytes > 0; bytes -= B, Out += B) std::memcpy(Out, V, B);
}

void FillValues(uint8_t* Out, const uint8_t* V, size_t Count, size_t Bytes) {
  switch (Bytes) {
    case 1: std::memset(Out, V[0], Count); break;
    case 2: Fill<2>(Out, V, Count); break;
    case 3: Fill<3>(Out, V, Count); break;
    default: Fill<4>(Out, V, Count); break;
  }
}

}  // namespace

bool TTgaRowDecoder::Row(uint8_t* Out, size_t Values) {
  if (!fRle) return fIn.Take(Out, Values * fBytes);
  while (Values > 0) {
    // A new repeat packet fills from its value in the input window (reading back the copy
    // just stored in fValue would stall on the store); a carried one from fValue.
    const uint8_t* value = fValue;
    if (fLeft == 0) {
      uint8_t h = 0;
      if (!fIn.Next(h)) return false;
      fLeft = size_t(h & 127) + 1;
      fRepeat = (h & 128) != 0;
      if (fRepeat) {
        if (!fIn.Ensure(fBytes)) return false;
        value = fIn.Pos();
        std::memcpy(fValue, value, fBytes);
        fIn.SetPos(value + fBytes);
      }
    }
    const size_t n = std::min(fLeft, Values);
    if (fRepeat) FillValues(Out, value, n, fBytes);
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
