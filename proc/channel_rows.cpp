#include "proc/channel_rows.h"

#include <array>

#if defined(__x86_64__)
#define VX_X86 1
#include <immintrin.h>
#endif

namespace vx {

namespace {

void SplitScalar(const uint8_t* s, uint8_t* r, uint8_t* g, uint8_t* b, int n) {
  for (int x = 0; x < n; ++x, s += 3, r += 3, g += 3, b += 3) {
    uint8_t vb = s[0], vg = s[1], vr = s[2];
    r[0] = r[1] = r[2] = vr;
    g[0] = g[1] = g[2] = vg;
    b[0] = b[1] = b[2] = vb;
  }
}

void MergeScalar(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* d, int n) {
  // All three results are formed before any is stored: d may be one of the channel rows.
  for (int x = 0; x < n; ++x, r += 3, g += 3, b += 3, d += 3) {
    auto blue = static_cast<uint8_t>((b[0] + b[1] + b[0]) / 3u);
    auto green = static_cast<uint8_t>((g[1] + g[1] + g[0]) / 3u);
    auto red = static_cast<uint8_t>((r[2] + r[1] + r[0]) / 3u);
    d[0] = blue;
    d[1] = green;
    d[2] = red;
  }
}

#ifdef VX_X86

// Shuffle masks of the split. Sixteen pixels are 48 bytes, three vectors. Output vector v of
// component c takes byte 3 * (j / 3) + c of the block for its byte j; mask [c][v][src] picks
// those bytes that lie in source vector src (0x80 zeroes the others).
using Mask = std::array<uint8_t, 16>;
constexpr std::array<std::array<std::array<Mask, 3>, 3>, 3> MakeSplitMasks() {
  std::array<std::array<std::array<Mask, 3>, 3>, 3> m{};
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 3; ++v)
      for (int src = 0; src < 3; ++src)
        for (int j = 0; j < 16; ++j) {
          int idx = 3 * ((16 * v + j) / 3) + c;
          m[c][v][src][j] = static_cast<uint8_t>(idx / 16 == src ? idx % 16 : 0x80);
        }
  return m;
}
constexpr auto kSplitMasks = MakeSplitMasks();

__attribute__((target("ssse3"))) void SplitSSSE3(const uint8_t* s, uint8_t* r, uint8_t* g, uint8_t* b, int n) {
  __m128i masks[3][3][3];
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 3; ++v)
      for (int src = 0; src < 3; ++src)
        masks[c][v][src] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSplitMasks[c][v][src].data()));
  uint8_t* out[3] = {b, g, r};  // component 0 is blue
  int x = 0;
  for (; x + 16 <= n; x += 16) {
    const uint8_t* p = s + 3 * x;
    __m128i in[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))};
    for (int c = 0; c < 3; ++c) {
      for (int v = 0; v < 3; ++v) {
        __m128i o = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(in[0], masks[c][v][0]),
                                              _mm_shuffle_epi8(in[1], masks[c][v][1])),
                                 _mm_shuffle_epi8(in[2], masks[c][v][2]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out[c] + 3 * x + 16 * v), o);
      }
    }
  }
  SplitScalar(s + 3 * x, r + 3 * x, g + 3 * x, b + 3 * x, n - x);
}

// The merge works on the byte stream: byte k of a row is blue, green or red by k mod 3, and its
// result is (2 B[k] + B[k+1]) / 3, (2 G[k] + G[k-1]) / 3 or (R[k-2] + R[k-1] + R[k]) / 3. All
// three sums are formed in 16-bit lanes and the right one chosen by a phase mask; the division
// by 3 is the exact multiply-high for 16-bit values.
struct MergeMasks {
  __m128i lo[3][3], hi[3][3];  // [vector in the 48-byte block][phase]
};

MergeMasks MakeMergeMasks() {
  MergeMasks m;
  for (int v = 0; v < 3; ++v)
    for (int ph = 0; ph < 3; ++ph) {
      alignas(16) uint16_t lo[8], hi[8];
      for (int j = 0; j < 8; ++j) {
        lo[j] = (16 * v + j) % 3 == ph ? 0xFFFF : 0;
        hi[j] = (16 * v + 8 + j) % 3 == ph ? 0xFFFF : 0;
      }
      m.lo[v][ph] = _mm_load_si128(reinterpret_cast<const __m128i*>(lo));
      m.hi[v][ph] = _mm_load_si128(reinterpret_cast<const __m128i*>(hi));
    }
  return m;
}

void MergeSSE2(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* d, int n) {
  static const MergeMasks masks = MakeMergeMasks();
  const __m128i zero = _mm_setzero_si128();
  const __m128i third = _mm_set1_epi16(static_cast<short>(0xAAAB));
  auto ld = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  // The first pixel is done alone so that the loads at k - 2 stay inside the row; blocks stop
  // while the load at k + 1 still ends inside the pixels.
  if (n <= 0) return;
  MergeScalar(r, g, b, d, 1);
  int x = 1;
  for (; x + 16 < n; x += 16) {
    for (int v = 0; v < 3; ++v) {
      const int k = 3 * x + 16 * v;
      __m128i b0 = ld(b + k), b1 = ld(b + k + 1);
      __m128i g0 = ld(g + k), gm = ld(g + k - 1);
      __m128i r0 = ld(r + k), rm1 = ld(r + k - 1), rm2 = ld(r + k - 2);
      __m128i halves[2];
      for (int h = 0; h < 2; ++h) {
        auto widen = [&](__m128i a) { return h == 0 ? _mm_unpacklo_epi8(a, zero) : _mm_unpackhi_epi8(a, zero); };
        __m128i wb = widen(b0), wg = widen(g0);
        __m128i sb = _mm_add_epi16(_mm_add_epi16(wb, wb), widen(b1));
        __m128i sg = _mm_add_epi16(_mm_add_epi16(wg, wg), widen(gm));
        __m128i sr = _mm_add_epi16(_mm_add_epi16(widen(r0), widen(rm1)), widen(rm2));
        const __m128i* mk = h == 0 ? masks.lo[v] : masks.hi[v];
        __m128i sel = _mm_or_si128(_mm_or_si128(_mm_and_si128(sb, mk[0]), _mm_and_si128(sg, mk[1])),
                                   _mm_and_si128(sr, mk[2]));
        halves[h] = _mm_srli_epi16(_mm_mulhi_epu16(sel, third), 1);
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), _mm_packus_epi16(halves[0], halves[1]));
    }
  }
  MergeScalar(r + 3 * x, g + 3 * x, b + 3 * x, d + 3 * x, n - x);
}

__attribute__((target("avx2"))) inline __m256i Load256(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The same merge on 32-byte vectors, choosing the bytes before widening: with A the byte of the
// pixel's own component, P its neighbour (k + 1 for blue, k - 1 for green and red) and C either
// A again or, for red, the byte at k - 2, every result is (A + P + C) / 3.
__attribute__((target("avx2"))) void MergeAVX2(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* d, int n) {
  if (n <= 0) return;
  alignas(32) uint8_t phase[3][2][32];  // [vector][green or red][byte]
  for (int v = 0; v < 3; ++v)
    for (int j = 0; j < 32; ++j) {
      int ph = (32 * v + j) % 3;
      phase[v][0][j] = ph == 1 ? 0xFF : 0;
      phase[v][1][j] = ph == 2 ? 0xFF : 0;
    }
  __m256i isG[3], isR[3];
  for (int v = 0; v < 3; ++v) {
    isG[v] = _mm256_load_si256(reinterpret_cast<const __m256i*>(phase[v][0]));
    isR[v] = _mm256_load_si256(reinterpret_cast<const __m256i*>(phase[v][1]));
  }
  const __m256i zero = _mm256_setzero_si256();
  const __m256i third = _mm256_set1_epi16(static_cast<short>(0xAAAB));
  MergeScalar(r, g, b, d, 1);
  int x = 1;
  for (; x + 32 < n; x += 32) {
    for (int v = 0; v < 3; ++v) {
      const int k = 3 * x + 32 * v;
      __m256i A = _mm256_blendv_epi8(_mm256_blendv_epi8(Load256(b + k), Load256(g + k), isG[v]), Load256(r + k), isR[v]);
      __m256i P = _mm256_blendv_epi8(_mm256_blendv_epi8(Load256(b + k + 1), Load256(g + k - 1), isG[v]), Load256(r + k - 1), isR[v]);
      __m256i C = _mm256_blendv_epi8(A, Load256(r + k - 2), isR[v]);
      __m256i lo = _mm256_add_epi16(_mm256_add_epi16(_mm256_unpacklo_epi8(A, zero), _mm256_unpacklo_epi8(P, zero)),
                                    _mm256_unpacklo_epi8(C, zero));
      __m256i hi = _mm256_add_epi16(_mm256_add_epi16(_mm256_unpackhi_epi8(A, zero), _mm256_unpackhi_epi8(P, zero)),
                                    _mm256_unpackhi_epi8(C, zero));
      lo = _mm256_srli_epi16(_mm256_mulhi_epu16(lo, third), 1);
      hi = _mm256_srli_epi16(_mm256_mulhi_epu16(hi, third), 1);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k), _mm256_packus_epi16(lo, hi));
    }
  }
  MergeScalar(r + 3 * x, g + 3 * x, b + 3 * x, d + 3 * x, n - x);
}

bool HasAVX2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

bool HasSSSE3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

#endif  // VX_X86

}  // namespace

void SplitRowRGB(const uint8_t* s, uint8_t* r, uint8_t* g, uint8_t* b, int n) {
#ifdef VX_X86
  if (HasSSSE3()) return SplitSSSE3(s, r, g, b, n);
#endif
  SplitScalar(s, r, g, b, n);
}

void MergeRowRGB(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* d, int n) {
#ifdef VX_X86
  // The vector path reads bytes of the following pixels, so a row merged into one of its own
  // channel rows goes pixel by pixel.
  if (d != r && d != g && d != b) {
    if (HasAVX2()) return MergeAVX2(r, g, b, d, n);
    return MergeSSE2(r, g, b, d, n);
  }
  MergeScalar(r, g, b, d, n);
#else
  MergeScalar(r, g, b, d, n);
#endif
}

}  // namespace vx
