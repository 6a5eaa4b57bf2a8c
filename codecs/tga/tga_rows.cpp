#include "codecs/tga/tga_rows.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vx::tgadetail {

namespace {

// The value of B bytes at V in the low bytes of an integer; with Wide, four bytes are read
// whatever B is (the caller knows they are there) and the excess masked off.
template <size_t B, bool Wide = false>
uint64_t LoadValue(const uint8_t* V) {
  uint32_t v = 0;
  std::memcpy(&v, V, Wide ? 4 : B);
  if constexpr (Wide && B < 4) v &= (uint32_t(1) << (8 * B)) - 1;
  return v;
}

// The 48-byte pattern of copies of the B-byte value V (48 is a multiple of 1, 2, 3 and 4),
// stored at Pat as three whole 16-byte blocks: loads of those blocks are then served straight
// from the stores, which a pattern assembled value by value would not allow. The pattern is
// built in registers from three 8-byte words: for B = 3 the words starting at phases 0, 1 and 2
// of the value, in the order W0 W2 W1 W0 W2 W1 (byte 8k starts at phase 8k mod 3).
template <size_t B>
void Pattern48(uint8_t* Pat, uint64_t V) {
  uint64_t w0, w1, w2;
  if constexpr (B == 3) {
    const uint64_t b2 = V >> 16;
    w0 = V * 0x0001000001000001ull;  // b0 b1 b2 b0 b1 b2 b0 b1
    w1 = (w0 >> 8) | (b2 << 56);    // b1 b2 b0 b1 b2 b0 b1 b2
    w2 = (w0 << 8) | b2;            // b2 b0 b1 b2 b0 b1 b2 b0
  } else {
    constexpr uint64_t kSpread = B == 1 ? 0x0101010101010101ull : B == 2 ? 0x0001000100010001ull : 0x0000000100000001ull;
    w0 = w1 = w2 = V * kSpread;
  }
#if defined(__SSE2__)
  _mm_store_si128(reinterpret_cast<__m128i*>(Pat), _mm_set_epi64x(int64_t(w2), int64_t(w0)));
  _mm_store_si128(reinterpret_cast<__m128i*>(Pat + 16), _mm_set_epi64x(int64_t(w0), int64_t(w1)));
  _mm_store_si128(reinterpret_cast<__m128i*>(Pat + 32), _mm_set_epi64x(int64_t(w1), int64_t(w2)));
#else
  const uint64_t words[6] = {w0, w2, w1, w0, w2, w1};
  std::memcpy(Pat, words, 48);
#endif
}

// Count copies of the value V of B bytes: long fills in 48-byte blocks of the pattern.
template <size_t B>
void Fill(uint8_t* Out, const uint8_t* V, size_t Count) {
  size_t bytes = Count * B;
  if (bytes >= 48) {
    alignas(16) uint8_t pat[48];
    Pattern48<B>(pat, LoadValue<B>(V));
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

// Room the packet loop of FarPackets needs: a packet writes at most 128 values and its last
// 48-byte block up to 47 bytes past them; it reads its header, at most 128 values, up to 47
// bytes past them, and for a repeat packet 4 bytes of value.
template <size_t B>
constexpr size_t kFarRow = 128 * B + 48;
template <size_t B>
constexpr size_t kFarInput = 1 + 128 * B + 48;

// Whole packets decoded while at least kFarRow bytes of the row and kFarInput bytes of the input
// remain, so that no packet looks at either end: a raw packet is copied and a repeat packet
// filled from its pattern, both in 48-byte blocks (the last block's excess lands on row bytes
// the following packets write). The packet's kind only picks the blocks' source and how far it
// moves, so no branch depends on it. Moves In past the packets; returns the row bytes written.
template <size_t B>
size_t FarPackets(const uint8_t*& In, const uint8_t* InEnd, uint8_t* Out, size_t OutBytes) {
  if (OutBytes < kFarRow<B>) return 0;
  const uint8_t* p = In;
  uint8_t* o = Out;
  uint8_t* const last = Out + (OutBytes - kFarRow<B>);
  alignas(16) uint8_t pat[48];
  while (o <= last && size_t(InEnd - p) >= kFarInput<B>) {
    const size_t h = p[0];
    const size_t bytes = ((h & 127) + 1) * B;
    const bool repeat = (h & 128) != 0;
    Pattern48<B>(pat, LoadValue<B, true>(p + 1));
    const uint8_t* src = repeat ? pat : p + 1;
    const size_t step = repeat ? 0 : 48;
    for (size_t i = 0; i < bytes; i += 48, src += step) std::memcpy(o + i, src, 48);
    o += bytes;
    p += 1 + (repeat ? B : bytes);
  }
  In = p;
  return size_t(o - Out);
}

size_t FarInputBytes(size_t Bytes) {
  switch (Bytes) {
    case 1: return kFarInput<1>;
    case 2: return kFarInput<2>;
    case 3: return kFarInput<3>;
    default: return kFarInput<4>;
  }
}

size_t FarPacketsOf(size_t Bytes, const uint8_t*& In, const uint8_t* InEnd, uint8_t* Out, size_t OutBytes) {
  switch (Bytes) {
    case 1: return FarPackets<1>(In, InEnd, Out, OutBytes);
    case 2: return FarPackets<2>(In, InEnd, Out, OutBytes);
    case 3: return FarPackets<3>(In, InEnd, Out, OutBytes);
    default: return FarPackets<4>(In, InEnd, Out, OutBytes);
  }
}

}  // namespace

bool TTgaRowDecoder::Row(uint8_t* Out, size_t Values) {
  if (!fRle) return fIn.Take(Out, Values * fBytes);
  const size_t farInput = FarInputBytes(fBytes);
  while (Values > 0) {
    // Between packets, the fast loop first; the careful one below takes the packet it stops at.
    if (fLeft == 0) {
      if (fIn.Available() < farInput) fIn.Ensure(farInput);
      const uint8_t* p = fIn.Pos();
      const size_t done = FarPacketsOf(fBytes, p, fIn.End(), Out, Values * fBytes);
      fIn.SetPos(p);
      Out += done;
      Values -= done / fBytes;
    }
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
