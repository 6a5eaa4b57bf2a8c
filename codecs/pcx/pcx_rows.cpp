#include "codecs/pcx/pcx_rows.h"

#include "codecs/common/byte_rows.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vx::pcxdetail {

template <class TFill>
size_t TPcxLineDecoder::Carried(size_t Count, TFill Fill) {
  const size_t k = std::min(fRunCount, Count);
  if (k > 0) Fill(0, k, fRunValue);
  fRunCount -= k;
  return k;
}

template <class TPut, class TFill>
bool TPcxLineDecoder::Codes(size_t X, size_t Count, TPut Put, TFill Fill) {
  const uint8_t* p = fIn.Pos();
  const uint8_t* e = fIn.End();
  while (X < Count) {
    if (e - p < 2) {
      fIn.SetPos(p);
      if (!fIn.Ensure(2)) {
        // A last lone byte can only be a literal; a run code there has lost its value.
        if (fIn.Available() == 0 || *fIn.Pos() >= 192) return false;
        Put(X++, *fIn.Pos());
        fIn.SetPos(fIn.Pos() + 1);
      }
      p = fIn.Pos();
      e = fIn.End();
      continue;
    }
    const uint8_t b = *p;
    if (b < 192) {
      Put(X++, b);
      ++p;
      continue;
    }
    const size_t count = b & 63;
    const uint8_t value = p[1];
    p += 2;
    const size_t k = std::min(count, Count - X);
    Fill(X, k, value);
    X += k;
    if (count > k) {
      fRunCount = count - k;
      fRunValue = value;
    }
  }
  fIn.SetPos(p);
  return true;
}

bool TPcxLineDecoder::Line(uint8_t* Out, size_t Count) {
  if (!fRle) return fIn.Take(Out, Count);
  auto put = [Out](size_t x, uint8_t b) { Out[x] = b; };
  auto fill = [Out](size_t x, size_t n, uint8_t v) { std::memset(Out + x, v, n); };
  return Codes(Carried(Count, fill), Count, put, fill);
}

TPcxColors::TPcxColors(const TRGB* Palette256) {
  for (int i = 0; i < 256; ++i) {
    const TRGB c = Palette256[i];
    One[i] = c.b | uint32_t(c.g) << 8 | uint32_t(c.r) << 16;
    for (int k = 0; k < 16; ++k) std::memcpy(&Sixteen[i][3 * k], &c, 3);
  }
}

namespace {

// Pixel writes of the 8-bit row decoder into a row of Width pixels at D.
struct TIndexPixels {
  uint8_t* D;
  size_t Width;
  const TPcxColors& C;

  // Pixel X (below the width) of colour V: four bytes where the row goes on, else three.
  void One(size_t X, uint8_t V) const {
    if (X + 1 < Width) std::memcpy(D + 3 * X, &C.One[V], 4);
    else std::memcpy(D + 3 * X, &C.Sixteen[V][0], 3);
  }
  // Count pixels of colour V from X, cut at the width.
  void Run(size_t X, size_t Count, uint8_t V) const {
    const size_t end = std::min(X + Count, Width);
    for (; X + 16 <= end; X += 16) std::memcpy(D + 3 * X, C.Sixteen[V], 48);
    if (X < end) std::memcpy(D + 3 * X, C.Sixteen[V], 3 * (end - X));
  }
};

// For each byte value: the positions of its set bits, lowest first (the rest 0), and their number.
struct TBitPositions {
  uint8_t At[256][8];
  uint8_t Count[256];
};

constexpr TBitPositions MakeBitPositions() {
  TBitPositions t{};
  for (int m = 0; m < 256; ++m) {
    int k = 0;
    for (int b = 0; b < 8; ++b)
      if (m & (1 << b)) t.At[m][k++] = uint8_t(b);
    t.Count[m] = uint8_t(k);
  }
  return t;
}

constexpr TBitPositions kBitPositions = MakeBitPositions();

}  // namespace

unsigned PcxValueBytes(unsigned High) {
  // Runs of consecutive code bytes alternate code, value, code... from where they start; the
  // carry of the addition turns the runs that start on odd bits into the complement pattern.
  constexpr unsigned kEven = 0x55555555u;
  const unsigned follows = High << 1;
  const unsigned oddStarts = High & ~kEven & ~follows;
  const unsigned evenRuns = (oddStarts + High) << 1;
  return (kEven ^ evenRuns) & follows & 0xFFFF;
}

bool TPcxLineDecoder::IndexRow(const TPcxColors& Colors, size_t Width, size_t LineBytes, TRGB* Out) {
  const TIndexPixels px{reinterpret_cast<uint8_t*>(Out), Width, Colors};
  size_t x = 0;
  if (!fRle) {
    // Plain lines: the indexes of the width, then the rest of the line dropped.
    uint8_t block[256];
    while (x < LineBytes) {
      const size_t n = std::min(sizeof block, LineBytes - x);
      if (!fIn.Take(block, n)) return false;
      for (size_t i = 0; i < n && x + i < Width; ++i) px.One(x + i, block[i]);
      x += n;
    }
    return true;
  }
  auto put = [&px](size_t at, uint8_t b) {
    if (at < px.Width) px.One(at, b);
  };
  auto fill = [&px](size_t at, size_t n, uint8_t v) { px.Run(at, n, v); };
  x = Carried(LineBytes, fill);
#if defined(__SSE2__)
  const uint8_t* p = fIn.Pos();
  const uint8_t* e = fIn.End();
  // Far from the end of the row every code fits, so no length is cut here. Sixteen bytes are
  // classified at once: bytes of 192 and up are run codes unless they are the value of the code
  // before them. Literals and the values of runs of one give one pixel each, in order; a longer
  // run ends the block and is written in whole 16-pixel blocks (their excess is overwritten by
  // what follows). A block gives at most 16 + 63 pixels, written from x up to x + 16 + 64.
  const __m128i limit = _mm_set1_epi8(char(191));
  const __m128i runOfOne = _mm_set1_epi8(char(0xC1));
  while (x + 96 <= Width) {
    if (e - p < 18) {
      fIn.SetPos(p);
      if (!fIn.Ensure(18)) {
        p = fIn.Pos();
        e = fIn.End();
        break;
      }
      p = fIn.Pos();
      e = fIn.End();
    }
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned high = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, limit), v))) & 0xFFFF;
    if (high == 0) {
      for (int i = 0; i < 16; ++i) std::memcpy(px.D + 3 * (x + size_t(i)), &Colors.One[p[i]], 4);
      x += 16;
      p += 16;
      continue;
    }
    const unsigned codes = high & ~PcxValueBytes(high);
    const unsigned longer = codes & ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, runOfOne)));
    // Up to the first longer run; a code in the last byte has its value in the next block.
    int n = longer ? __builtin_ctz(longer) : ((codes >> 15) & 1) ? 15 : 16;
    // The pixel bytes of each half block are written through the table of their positions,
    // eight stores whatever their number (the surplus is overwritten by what follows), so that
    // no branch depends on how many there are.
    const unsigned pixels = ~codes & ((1u << n) - 1);
    const uint8_t* lo = kBitPositions.At[pixels & 0xFF];
    const uint8_t* hi = kBitPositions.At[pixels >> 8];
    for (int i = 0; i < 8; ++i) std::memcpy(px.D + 3 * (x + size_t(i)), &Colors.One[p[lo[i]]], 4);
    x += kBitPositions.Count[pixels & 0xFF];
    for (int i = 0; i < 8; ++i) std::memcpy(px.D + 3 * (x + size_t(i)), &Colors.One[p[8 + hi[i]]], 4);
    x += kBitPositions.Count[pixels >> 8];
    p += n;
    if (longer) {
      const size_t count = *p & 63;
      const uint8_t value = p[1];
      p += 2;
      for (size_t k = 0; k < count; k += 16) std::memcpy(px.D + 3 * (x + k), Colors.Sixteen[value], 48);
      x += count;
    }
  }
  fIn.SetPos(p);
#endif
  // Near the end of the row, one code at a time, cut at the width and at the line's end.
  return Codes(x, LineBytes, put, fill);
}

void PcxPlanesToRGB(const uint8_t* Lines, size_t BytesPerLine, int Width, TRGB* Out) {
  VXPlanesToBGR(Lines, Lines + BytesPerLine, Lines + 2 * BytesPerLine, reinterpret_cast<uint8_t*>(Out), Width);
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
