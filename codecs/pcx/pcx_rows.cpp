#include "codecs/pcx/pcx_rows.h"

#include <algorithm>
#include <cstring>

namespace vx::pcxdetail {

bool TPcxLineDecoder::Line(uint8_t* Out, size_t Count) {
  if (!fRle) return fIn.Take(Out, Count);
  uint8_t* o = Out;
  uint8_t* const oe = Out + Count;
  if (fRunCount > 0) {
    const size_t k = std::min(fRunCount, Count);
    std::memset(o, fRunValue, k);
    o += k;
    fRunCount -= k;
  }
  const uint8_t* p = fIn.Pos();
  const uint8_t* e = fIn.End();
  while (o < oe) {
    if (e - p < 2) {
      fIn.SetPos(p);
      if (!fIn.Ensure(2)) {
        // A last lone byte can only be a literal; a run code there has lost its value.
        if (fIn.Available() == 0 || *fIn.Pos() >= 192) return false;
        *o++ = *fIn.Pos();
        fIn.SetPos(fIn.Pos() + 1);
      }
      p = fIn.Pos();
      e = fIn.End();
      continue;
    }
    const uint8_t b = *p;
    if (b < 192) {
      *o++ = b;
      ++p;
      continue;
    }
    const size_t count = b & 63;
    const uint8_t value = p[1];
    p += 2;
    const size_t room = static_cast<size_t>(oe - o);
    if (count <= room) {
      std::memset(o, value, count);
      o += count;
    } else {
      std::memset(o, value, room);
      o = oe;
      fRunCount = count - room;
      fRunValue = value;
    }
  }
  fIn.SetPos(p);
  return true;
}

void PcxIndexesToRGB(const uint8_t* Index, const uint32_t* Lut, int Width, TRGB* Out) {
  auto* d = reinterpret_cast<uint8_t*>(Out);
  int x = 0;
  // Four bytes per pixel are stored three bytes apart; the last pixel is stored alone so that
  // nothing is written past the row.
  for (; x + 1 < Width; ++x) std::memcpy(d + 3 * size_t(x), &Lut[Index[x]], 4);
  if (x < Width) {
    const uint32_t v = Lut[Index[x]];
    d[3 * size_t(x)] = uint8_t(v);
    d[3 * size_t(x) + 1] = uint8_t(v >> 8);
    d[3 * size_t(x) + 2] = uint8_t(v >> 16);
  }
}

void PcxPlanesToRGB(const uint8_t* Lines, size_t BytesPerLine, int Width, TRGB* Out) {
  const uint8_t* r = Lines;
  const uint8_t* g = Lines + BytesPerLine;
  const uint8_t* b = Lines + 2 * BytesPerLine;
  for (int x = 0; x < Width; ++x) Out[x] = TRGB{b[x], g[x], r[x]};
}

void PcxPlanarToRGB(const uint8_t* Lines, size_t BytesPerLine, int Bits, int Planes, const TRGB* Palette16,
                    int Width, TRGB* Out) {
  const unsigned mask = (1u << Bits) - 1;
  for (int x = 0; x < Width; ++x) {
    const size_t bit = size_t(x) * size_t(Bits);
    const unsigned shift = 8 - unsigned(Bits) - unsigned(bit & 7);
    unsigned index = 0;
    for (int k = 0; k < Planes; ++k)
      index |= ((Lines[size_t(k) * BytesPerLine + (bit >> 3)] >> shift) & mask) << (k * Bits);
    Out[x] = Palette16[index & 15];
  }
}

}  // namespace vx::pcxdetail
