#include "codecs/pcx/pcx_rows.h"

#include "codecs/common/byte_rows.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <immintrin.h>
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

namespace {

#if defined(__SSE2__)
#define VX_PCX_X86 1

// Far from the end of the line every code fits, so no run is cut by the block decoders below.
// They decode from P (at a code) into Out from X while the window holds Need bytes from P and
// the line Margin bytes from X, and return the new X (P advanced to the next code).

// Sixteen input bytes per step, stored as literals; those before the first run code among them
// are kept. The run is then stored as 64 bytes of its value and keeps its count (what lies past
// either is overwritten by what follows). A step writes from X up to X + 15 + 64.
struct TRunsSSE2 {
  static constexpr size_t kNeed = 18, kMargin = 80;
  static size_t Decode(const uint8_t*& P, const uint8_t* End, uint8_t* Out, size_t X, size_t Count) {
    const uint8_t* p = P;
    const __m128i limit = _mm_set1_epi8(char(191));
    while (size_t(End - p) >= kNeed && X + kMargin <= Count) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + X), v);
      const unsigned high = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, limit), v))) & 0xFFFF;
      if (high == 0) {
        X += 16;
        p += 16;
        continue;
      }
      const unsigned n = unsigned(__builtin_ctz(high));
      X += n;
      p += n;
      const size_t count = *p & 63;
      const __m128i value = _mm_set1_epi8(char(p[1]));
      for (int k = 0; k < 64; k += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + X + k), value);
      X += count;
      p += 2;
    }
    P = p;
    return X;
  }
};

bool HasVBMI2() {
  static const bool has = __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("avx512bw");
  return has;
}

// Of 64 bytes starting at a code, with High the mask of those of 192 and up (bit i: byte i):
// the mask of the bytes that are the value of the run code before them. Runs of consecutive
// code bytes alternate code, value, code... from where they start; the carry of the addition
// turns the runs that start on odd bits into the complement pattern.
inline uint64_t ValueBytes(uint64_t High) {
  constexpr uint64_t kEven = 0x5555555555555555u;
  const uint64_t follows = High << 1;
  const uint64_t oddStarts = High & ~kEven & ~follows;
  const uint64_t evenRuns = (oddStarts + High) << 1;
  return (kEven ^ evenRuns) & follows;
}

// 64 input bytes per step, with byte compression (AVX-512 VBMI2). Run codes of one byte are
// dropped and their values kept in place, as literals are; the step stops at the first longer
// run (or a code in the last byte, whose value lies in the next block), which is stored as 64
// bytes of its value. No branch depends on the data. A step writes from X up to X + 64 + 63.
struct TRunsVBMI2 {
  static constexpr size_t kNeed = 66, kMargin = 128;
  __attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi,popcnt"))) static size_t Decode(const uint8_t*& P,
                                                                                         const uint8_t* End,
                                                                                         uint8_t* Out, size_t X,
                                                                                         size_t Count) {
    const uint8_t* p = P;
    const __m512i limit = _mm512_set1_epi8(char(192));
    const __m512i runOfOne = _mm512_set1_epi8(char(0xC1));
    while (size_t(End - p) >= kNeed && X + kMargin <= Count) {
      const __m512i v = _mm512_loadu_si512(p);
      const uint64_t high = _cvtmask64_u64(_mm512_cmpge_epu8_mask(v, limit));
      const uint64_t codes = high & ~ValueBytes(high);
      const uint64_t ones = codes & _cvtmask64_u64(_mm512_cmpeq_epi8_mask(v, runOfOne));
      const uint64_t stop = (codes & ~ones) | (codes & (uint64_t(1) << 63));
      const uint64_t n = _tzcnt_u64(stop);  // 64 when none
      const uint64_t before = n == 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
      const uint64_t keep = ~codes & before;
      _mm512_storeu_si512(Out + X, _mm512_maskz_compress_epi8(_cvtu64_mask64(keep), v));
      X += size_t(_mm_popcnt_u64(keep));
      const bool run = n < 64;
      _mm512_storeu_si512(Out + X, _mm512_set1_epi8(char(p[n + 1])));
      X += run ? size_t(p[n] & 63) : 0;
      p += n + (run ? 2 : 0);
    }
    P = p;
    return X;
  }
};
#endif

}  // namespace

bool TPcxLineDecoder::Line(uint8_t* Out, size_t Count) {
  if (!fRle) return fIn.Take(Out, Count);
  auto put = [Out](size_t x, uint8_t b) { Out[x] = b; };
  auto fill = [Out](size_t x, size_t n, uint8_t v) { std::memset(Out + x, v, n); };
  size_t x = Carried(Count, fill);
#ifdef VX_PCX_X86
  // The block decoders, refilling the window between their turns.
  auto blocks = [&](auto decoder) {
    using D = decltype(decoder);
    while (x + D::kMargin <= Count && fIn.Ensure(D::kNeed)) {
      const uint8_t* p = fIn.Pos();
      x = D::Decode(p, fIn.End(), Out, x, Count);
      fIn.SetPos(p);
    }
  };
  if (HasVBMI2()) blocks(TRunsVBMI2{});
  blocks(TRunsSSE2{});
#endif
  // Near the end of the line, one code at a time, cut at the line's end.
  return Codes(x, Count, put, fill);
}

TPcxColors::TPcxColors(const TRGB* Palette256) {
  for (int i = 0; i < 256; ++i) {
    const TRGB c = Palette256[i];
    One[i] = c.b | uint32_t(c.g) << 8 | uint32_t(c.r) << 16;
    Channel[0][i] = c.b;
    Channel[1][i] = c.g;
    Channel[2][i] = c.r;
  }
}

void PcxIndexesToRGBScalar(const TPcxColors& Colors, const uint8_t* Indexes, size_t Width, TRGB* Out) {
  if (Width == 0) return;
  uint8_t* d = reinterpret_cast<uint8_t*>(Out);
  // Four bytes per pixel, the fourth overwritten by the next one; the last pixel takes three.
  for (size_t x = 0; x + 1 < Width; ++x) std::memcpy(d + 3 * x, &Colors.One[Indexes[x]], 4);
  std::memcpy(d + 3 * (Width - 1), &Colors.One[Indexes[Width - 1]], 3);
}

namespace {

#ifdef VX_PCX_X86
#define VX_PCX_VBMI 1

bool HasVBMI() {
  static const bool has = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
  return has;
}

// The byte indexes that interleave three channel registers (blue, green, red; byte i of each is
// pixel i) into the 192 bytes of 64 pixels: output register k takes its blue and green bytes
// through a two-table permute of blue and green (green as 64 + i), then its red bytes through a
// masked permute of red.
struct TInterleave {
  uint8_t BlueGreen[3][64];
  uint8_t Pixel[3][64];
  uint64_t RedMask[3];
  constexpr TInterleave() : BlueGreen{}, Pixel{}, RedMask{} {
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 64; ++j) {
        const int at = 64 * k + j, pixel = at / 3, channel = at % 3;
        Pixel[k][j] = uint8_t(pixel);
        BlueGreen[k][j] = uint8_t(channel == 1 ? 64 + pixel : pixel);
        if (channel == 2) RedMask[k] |= uint64_t(1) << j;
      }
  }
};
constexpr TInterleave kInterleave{};

#define VX_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// A 256-byte table in four registers.
struct TTable {
  __m512i t[4];
};
VX_VBMI inline TTable LoadTable(const uint8_t* Table) {
  TTable r;
  for (int i = 0; i < 4; ++i) r.t[i] = _mm512_load_si512(Table + 64 * i);
  return r;
}
// Table[Index] for 64 indexes: the low seven bits choose within the lower or the upper half,
// the high bit chooses the half.
VX_VBMI inline __m512i Lookup(const TTable& T, __m512i Index, __mmask64 High) {
  const __m512i lo = _mm512_permutex2var_epi8(T.t[0], Index, T.t[1]);
  const __m512i hi = _mm512_permutex2var_epi8(T.t[2], Index, T.t[3]);
  return _mm512_mask_blend_epi8(High, lo, hi);
}

// The palette's channel tables and the interleave indexes, held in registers across a row.
struct TExpandVBMI {
  TTable blue, green, red;
  __m512i blueGreen[3], pixel[3];

  VX_VBMI explicit TExpandVBMI(const TPcxColors& Colors)
      : blue(LoadTable(Colors.Channel[0])), green(LoadTable(Colors.Channel[1])), red(LoadTable(Colors.Channel[2])) {
    for (int k = 0; k < 3; ++k) {
      blueGreen[k] = _mm512_loadu_si512(kInterleave.BlueGreen[k]);
      pixel[k] = _mm512_loadu_si512(kInterleave.Pixel[k]);
    }
  }

  // N pixels (at most 64) from I to D. Stream: N is 64 and D 64-byte aligned, and the stores
  // bypass the caches; otherwise stores past 3 N bytes are masked off.
  template <bool Stream>
  VX_VBMI inline void Step(const uint8_t* I, size_t N, uint8_t* D) const {
    const __m512i index =
        N == 64 ? _mm512_loadu_si512(I) : _mm512_maskz_loadu_epi8(_cvtu64_mask64(~uint64_t(0) >> (64 - N)), I);
    const __mmask64 high = _mm512_movepi8_mask(index);
    const __m512i b = Lookup(blue, index, high), g = Lookup(green, index, high), r = Lookup(red, index, high);
    const size_t bytes = 3 * N;
    for (int k = 0; k < 3; ++k) {
      const __m512i bg = _mm512_permutex2var_epi8(b, blueGreen[k], g);
      const __m512i out = _mm512_mask_permutexvar_epi8(bg, _cvtu64_mask64(kInterleave.RedMask[k]), pixel[k], r);
      if constexpr (Stream) {
        _mm512_stream_si512(reinterpret_cast<__m512i*>(D + 64 * k), out);
      } else if (bytes >= size_t(64 * (k + 1))) {
        _mm512_storeu_si512(D + 64 * k, out);
      } else if (bytes > size_t(64 * k)) {
        _mm512_mask_storeu_epi8(D + 64 * k, _cvtu64_mask64(~uint64_t(0) >> (64 - (bytes - 64 * k))), out);
      }
    }
  }
};

// 64 pixels per step; the last step loads and stores under masks, so any width is done here.
VX_VBMI void IndexesToRGBVBMI(const TPcxColors& Colors, const uint8_t* Indexes, size_t Width, uint8_t* d) {
  const TExpandVBMI e(Colors);
  size_t x = 0;
  if (Width >= kPcxStreamWidth) {
    // Pixels up to where the row reaches a 64-byte boundary (3 x 43 = 1 modulo 64), then whole
    // steps of 192 bytes streamed.
    x = size_t((0 - reinterpret_cast<uintptr_t>(d)) * 43 & 63);
    if (x > 0) e.Step<false>(Indexes, x, d);
    for (; x + 64 <= Width; x += 64) e.Step<true>(Indexes + x, 64, d + 3 * x);
    _mm_sfence();
  }
  for (; x < Width; x += 64) e.Step<false>(Indexes + x, std::min<size_t>(64, Width - x), d + 3 * x);
}
#endif

}  // namespace

bool PcxHasVectorIndexes() {
#ifdef VX_PCX_VBMI
  return HasVBMI();
#else
  return false;
#endif
}

void PcxIndexesToRGB(const TPcxColors& Colors, const uint8_t* Indexes, size_t Width, TRGB* Out) {
#ifdef VX_PCX_VBMI
  if (HasVBMI()) return IndexesToRGBVBMI(Colors, Indexes, Width, reinterpret_cast<uint8_t*>(Out));
#endif
  PcxIndexesToRGBScalar(Colors, Indexes, Width, Out);
}

bool TPcxLineDecoder::IndexRow(const TPcxColors& Colors, size_t Width, size_t LineBytes, TRGB* Out) {
  if (fIndexes.size() < LineBytes) fIndexes.resize(LineBytes);
  if (!Line(fIndexes.data(), LineBytes)) return false;
  PcxIndexesToRGB(Colors, fIndexes.data(), std::min(Width, LineBytes), Out);
  return true;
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
