// Byte-order row kernels shared by the readers (see byte_rows.h).
#include "codecs/common/byte_rows.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VX_PNM_SSSE3 1
#endif

namespace vx {

namespace {

#ifdef VX_PNM_SSSE3
bool HasSSSE3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

// pshufb masks over 48 bytes (16 pixels) held in three registers a, b, c: Out[k] is made of the
// bytes of register Reg that output register k takes; -128 gives a zero byte.
struct TShuffleMasks {
  int8_t m[3][3][16];
  // Source byte of output byte j (0 .. 47), or -1 when the output byte is not wanted from there.
  template <typename F>
  constexpr explicit TShuffleMasks(F Source) : m{} {
    for (int k = 0; k < 3; ++k)
      for (int reg = 0; reg < 3; ++reg)
        for (int i = 0; i < 16; ++i) {
          const int src = Source(16 * k + i);
          m[k][reg][i] = static_cast<int8_t>(src / 16 == reg ? src % 16 : -128);
        }
  }
};
// Output byte j of a swapped pixel run comes from byte (pixel x 3) + 2 - (component).
constexpr TShuffleMasks kSwapMasks([](int j) { return j / 3 * 3 + 2 - j % 3; });

inline __m128i Mask(const int8_t* m) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m)); }

// Sixteen pixels (48 bytes) with red and blue exchanged.
struct TGroup {
  __m128i a, b, c;
};
__attribute__((target("ssse3"))) inline TGroup LoadSwapped(const uint8_t* s) {
  const auto& m = kSwapMasks.m;
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
  TGroup g;
  g.a = _mm_or_si128(_mm_shuffle_epi8(a, Mask(m[0][0])), _mm_shuffle_epi8(b, Mask(m[0][1])));
  g.b = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, Mask(m[1][0])), _mm_shuffle_epi8(b, Mask(m[1][1]))),
                     _mm_shuffle_epi8(c, Mask(m[1][2])));
  g.c = _mm_or_si128(_mm_shuffle_epi8(b, Mask(m[2][1])), _mm_shuffle_epi8(c, Mask(m[2][2])));
  return g;
}
__attribute__((target("ssse3"))) inline void Store(uint8_t* d, const TGroup& g) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), g.a);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), g.b);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), g.c);
}

// 16 pixels per step; return the pixels done.
__attribute__((target("ssse3"))) int64_t SwapRedBlueSSSE3(uint8_t* p, int64_t n) {
  int64_t x = 0;
  for (; x + 16 <= n; x += 16, p += 48) Store(p, LoadSwapped(p));
  return x;
}
__attribute__((target("ssse3"))) int64_t CopySwapRedBlueSSSE3(const uint8_t* s, uint8_t* d, int64_t n) {
  int64_t x = 0;
  for (; x + 16 <= n; x += 16, s += 48, d += 48) Store(d, LoadSwapped(s));
  return x;
}
__attribute__((target("ssse3"))) int64_t SwapRedBlueRowsSSSE3(uint8_t* p, uint8_t* q, int64_t n) {
  int64_t x = 0;
  for (; x + 16 <= n; x += 16, p += 48, q += 48) {
    const TGroup fromP = LoadSwapped(p), fromQ = LoadSwapped(q);
    Store(p, fromQ);
    Store(q, fromP);
  }
  return x;
}

// With byte permutes across 128 bytes (AVX-512 VBMI): 64 pixels (192 bytes) per step. Output
// register k (bytes 64k .. 64k + 63) needs source bytes from 64k - 1 to 64k + 65; it permutes two
// 64-byte loads at kFrom[k][0] and kFrom[k][1], both inside the 192 bytes, so that a step reads
// nothing past its own pixels and may write where it read.
constexpr int kFrom[3][2] = {{0, 64}, {63, 127}, {126, 128}};
struct TVbmiIndexes {
  uint8_t idx[3][64];
  constexpr TVbmiIndexes() : idx{} {
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 64; ++j) {
        const int out = 64 * k + j, src = out / 3 * 3 + 2 - out % 3;
        const bool first = src - kFrom[k][0] < 64;
        idx[k][j] = static_cast<uint8_t>(first ? src - kFrom[k][0] : 64 + src - kFrom[k][1]);
      }
  }
};
constexpr TVbmiIndexes kVbmi{};

bool HasVBMI() {
  static const bool has = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
  return has;
}

struct TGroup64 {
  __m512i o[3];
};
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline TGroup64 LoadSwapped64(const uint8_t* s) {
  TGroup64 g;
  for (int k = 0; k < 3; ++k) {
    const __m512i idx = _mm512_loadu_si512(kVbmi.idx[k]);
    g.o[k] = _mm512_permutex2var_epi8(_mm512_loadu_si512(s + kFrom[k][0]), idx, _mm512_loadu_si512(s + kFrom[k][1]));
  }
  return g;
}
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void Store64(uint8_t* d, const TGroup64& g) {
  for (int k = 0; k < 3; ++k) _mm512_storeu_si512(d + 64 * k, g.o[k]);
}
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int64_t SwapRedBlueVBMI(uint8_t* p, int64_t n) {
  int64_t x = 0;
  for (; x + 64 <= n; x += 64, p += 192) Store64(p, LoadSwapped64(p));
  return x;
}
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int64_t CopySwapRedBlueVBMI(const uint8_t* s, uint8_t* d, int64_t n) {
  int64_t x = 0;
  for (; x + 64 <= n; x += 64, s += 192, d += 192) Store64(d, LoadSwapped64(s));
  return x;
}
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int64_t SwapRedBlueRowsVBMI(uint8_t* p, uint8_t* q, int64_t n) {
  int64_t x = 0;
  for (; x + 64 <= n; x += 64, p += 192, q += 192) {
    const TGroup64 fromP = LoadSwapped64(p), fromQ = LoadSwapped64(q);
    Store64(p, fromQ);
    Store64(q, fromP);
  }
  return x;
}

#endif

#ifdef VX_PNM_SSSE3
// Output byte j of interleaved pixels comes from plane (j mod 3) (blue, green, red registers) at
// pixel j / 3.
constexpr TShuffleMasks kPlaneMasks([](int j) { return 16 * (j % 3) + j / 3; });

// The pixels before the first destination address that is a multiple of Align (at most
// Align - 1 of them: 3 and a power of two share no factor), one at a time; returns how many.
int64_t PlanesToBGRHead(const uint8_t* R, const uint8_t* G, const uint8_t* B, uint8_t* d, int64_t n, uintptr_t Align) {
  int64_t x = 0;
  for (; x < n && (reinterpret_cast<uintptr_t>(d) & (Align - 1)) != 0; ++x, d += 3) {
    d[0] = B[x];
    d[1] = G[x];
    d[2] = R[x];
  }
  return x;
}

// Streaming: stores that bypass the cache, from the first aligned destination address on.
template <bool Streaming>
__attribute__((target("ssse3"))) int64_t PlanesToBGRSSSE3(const uint8_t* R, const uint8_t* G, const uint8_t* B,
                                                          uint8_t* d, int64_t n) {
  const auto& m = kPlaneMasks.m;
  int64_t x = Streaming ? PlanesToBGRHead(R, G, B, d, n, 16) : 0;
  d += 3 * x;
  for (; x + 16 <= n; x += 16, d += 48) {
    const __m128i src[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(B + x)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(G + x)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(R + x))};
    for (int k = 0; k < 3; ++k) {
      __m128i o = _mm_shuffle_epi8(src[0], Mask(m[k][0]));
      o = _mm_or_si128(o, _mm_shuffle_epi8(src[1], Mask(m[k][1])));
      o = _mm_or_si128(o, _mm_shuffle_epi8(src[2], Mask(m[k][2])));
      auto* at = reinterpret_cast<__m128i*>(d + 16 * k);
      if constexpr (Streaming) _mm_stream_si128(at, o);
      else _mm_storeu_si128(at, o);
    }
  }
  if constexpr (Streaming) _mm_sfence();  // ordered before whatever the caller writes next
  return x;
}

// With byte permutes (AVX-512 VBMI): 64 pixels per step. Output register k takes its blue and
// green bytes from one two-register permute of the blue and green planes, then its red bytes
// from a masked permute of the red plane.
struct TPlaneIndexes {
  uint8_t blueGreen[3][64] = {}, red[3][64] = {};
  uint64_t redBytes[3] = {};
  constexpr TPlaneIndexes() {
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 64; ++j) {
        const int out = 64 * k + j, pixel = out / 3, plane = out % 3;  // 0 blue, 1 green, 2 red
        blueGreen[k][j] = static_cast<uint8_t>(plane == 1 ? 64 + pixel : pixel);
        red[k][j] = static_cast<uint8_t>(pixel);
        if (plane == 2) redBytes[k] |= uint64_t(1) << j;
      }
  }
};
constexpr TPlaneIndexes kPlaneVbmi{};

template <bool Streaming>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int64_t PlanesToBGRVBMI(const uint8_t* R, const uint8_t* G,
                                                                               const uint8_t* B, uint8_t* d, int64_t n) {
  __m512i blueGreen[3], red[3];
  for (int k = 0; k < 3; ++k) {
    blueGreen[k] = _mm512_loadu_si512(kPlaneVbmi.blueGreen[k]);
    red[k] = _mm512_loadu_si512(kPlaneVbmi.red[k]);
  }
  int64_t x = Streaming ? PlanesToBGRHead(R, G, B, d, n, 64) : 0;
  d += 3 * x;
  for (; x + 64 <= n; x += 64, d += 192) {
    const __m512i b = _mm512_loadu_si512(B + x), g = _mm512_loadu_si512(G + x), r = _mm512_loadu_si512(R + x);
    for (int k = 0; k < 3; ++k) {
      const __m512i o = _mm512_mask_permutexvar_epi8(_mm512_permutex2var_epi8(b, blueGreen[k], g),
                                                     kPlaneVbmi.redBytes[k], red[k], r);
      if constexpr (Streaming) _mm512_stream_si512(reinterpret_cast<__m512i*>(d + 64 * k), o);
      else _mm512_storeu_si512(d + 64 * k, o);
    }
  }
  if constexpr (Streaming) _mm_sfence();
  return x;
}
#endif

}  // namespace

void VXPlanesToBGR(const uint8_t* R, const uint8_t* G, const uint8_t* B, uint8_t* BGR, int64_t Pixels, bool Streaming) {
  int64_t x = 0;
#ifdef VX_PNM_SSSE3
  if (HasVBMI()) x = Streaming ? PlanesToBGRVBMI<true>(R, G, B, BGR, Pixels) : PlanesToBGRVBMI<false>(R, G, B, BGR, Pixels);
  if (HasSSSE3()) {
    const auto vectors = Streaming ? &PlanesToBGRSSSE3<true> : &PlanesToBGRSSSE3<false>;
    x += vectors(R + x, G + x, B + x, BGR + 3 * x, Pixels - x);
  }
#endif
  for (; x < Pixels; ++x) {
    BGR[3 * x] = B[x];
    BGR[3 * x + 1] = G[x];
    BGR[3 * x + 2] = R[x];
  }
}

void VXSwapRedBlue(uint8_t* Row, int64_t Pixels) {
  int64_t x = 0;
#ifdef VX_PNM_SSSE3
  if (HasVBMI()) x = SwapRedBlueVBMI(Row, Pixels);
  if (HasSSSE3()) x += SwapRedBlueSSSE3(Row + 3 * x, Pixels - x);
#endif
  for (uint8_t* p = Row + 3 * x; x < Pixels; ++x, p += 3) {
    const uint8_t r = p[0];
    p[0] = p[2];
    p[2] = r;
  }
}

void VXCopySwapRedBlue(const uint8_t* Src, uint8_t* Dst, int64_t Pixels) {
  int64_t x = 0;
#ifdef VX_PNM_SSSE3
  if (HasVBMI()) x = CopySwapRedBlueVBMI(Src, Dst, Pixels);
  if (HasSSSE3()) x += CopySwapRedBlueSSSE3(Src + 3 * x, Dst + 3 * x, Pixels - x);
#endif
  for (; x < Pixels; ++x) {
    Dst[3 * x] = Src[3 * x + 2];
    Dst[3 * x + 1] = Src[3 * x + 1];
    Dst[3 * x + 2] = Src[3 * x];
  }
}

void VXSwapRedBlueRows(uint8_t* A, uint8_t* B, int64_t Pixels) {
  int64_t x = 0;
#ifdef VX_PNM_SSSE3
  if (HasVBMI()) x = SwapRedBlueRowsVBMI(A, B, Pixels);
  if (HasSSSE3()) x += SwapRedBlueRowsSSSE3(A + 3 * x, B + 3 * x, Pixels - x);
#endif
  for (uint8_t *p = A + 3 * x, *q = B + 3 * x; x < Pixels; ++x, p += 3, q += 3) {
    const uint8_t pr = p[0], pg = p[1], pb = p[2];
    p[0] = q[2];
    p[1] = q[1];
    p[2] = q[0];
    q[0] = pb;
    q[1] = pg;
    q[2] = pr;
  }
}

void VXSwapBytes16(uint8_t* Samples, int64_t Count) {
  for (int64_t i = 0; i < Count; ++i) {
    uint8_t* p = Samples + 2 * i;
    const uint8_t hi = p[0];
    p[0] = p[1];
    p[1] = hi;
  }
}

}  // namespace vx
