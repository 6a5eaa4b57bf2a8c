// Row-by-row pixel conversions between the pixel formats.
#include "bitmap/convert_rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "base/math.h"
#include "bitmap/bitmap.h"
#include "bitmap/color_convert.h"
#include "bitmap/quantize.h"
#include "bitmap/row_bands.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

// What a row kernel needs besides the two rows.
struct TContext {
  // Entries past the source palette's length stay black, so out-of-range indices read as black.
  std::array<TRGB, 256> palette{};  // the source's palette (vx8p)
  int wr = 21, wg = 71, wb = 8;     // global grey weights, percent
  // Null when no stretch applies; otherwise it is indexed by the full grey sample.
  const uint8_t* stretch = nullptr; // grey-level stretch of vx8g/vx16g to vx24RGB (256 / 65536 entries)
  // These point at w-entry buffers for the CMYK kernels, and each thread gets its own pair.
  std::vector<TRGB>* scratch = nullptr;    // a row of colours
  std::vector<TCMYK>* scratchCMYK = nullptr;
};

using TKernel = void (*)(const uint8_t* s, uint8_t* d, int w, const TContext& c);

template <typename T>
inline T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}
template <typename T>
inline void Store(uint8_t* p, const T& v) {
  std::memcpy(p, &v, sizeof(T));
}
// Reads bit x of a 1-bit row, most significant bit first, the same order PackBits writes.
inline bool Bit(const uint8_t* s, int x) { return (s[x >> 3] >> (7 - (x & 7))) & 1; }
inline uint8_t Grey(const TContext& c, int r, int g, int b) {
  return static_cast<uint8_t>(std::clamp((r * c.wr + g * c.wg + b * c.wb) / 100, 0, 255));
}
// The per-mille weights are scaled by 257, so 8-bit white gives 255 x 257,000 / 1000 = 65,535, and
// the largest product fits in 32 bits. These fixed weights ignore the global settings.
inline uint16_t Grey16(int r, int g, int b) {  // 257 x (212, 713, 75) per mille
  return static_cast<uint16_t>((uint32_t(r) * 54484u + uint32_t(g) * 183241u + uint32_t(b) * 19275u) / 1000u);
}
// Fixed Rec. 709 luma weights divided by 255, so white is 1.0; the global weights are not used
// here.
inline float GreyF(int r, int g, int b) {
  return static_cast<float>((r * 0.2126 + g * 0.7152 + b * 0.0722) / 255);
}
// Writes B, G, R in memory order, followed by an opaque alpha of 255.
inline void PutRGBA(uint8_t* d, uint8_t b, uint8_t g, uint8_t r) {
  d[0] = b;
  d[1] = g;
  d[2] = r;
  d[3] = 255;
}
inline void Put48(uint8_t* d, uint16_t r, uint16_t g, uint16_t b) { Store(d, TRGB48{r, g, b}); }

// Eight 24-bit pixels (white for a set bit, black for a clear one) per value of a 1-bit byte,
// built once at start-up.
struct TExpansion {
  uint8_t bytes[256][24];
  // A constexpr object, so the table is filled at compile time. For example, byte 0xA0 gives
  // white, black, white and then five black pixels.
  constexpr TExpansion() : bytes{} {
    for (int v = 0; v < 256; ++v)
      for (int k = 0; k < 8; ++k)
        for (int c = 0; c < 3; ++c) bytes[v][k * 3 + c] = (v & (0x80 >> k)) ? 255 : 0;
  }
};
constexpr TExpansion kExpand1To24{};

// ---- vector forms of the busiest kernels (SSSE3, chosen at run time) ----
#if defined(__x86_64__) || defined(__i386__)
#define VX_CONVERT_SSSE3 1
// The CPU query runs only once, and the static caches its answer for every later call.
bool HasSSSE3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

// Grey bytes to BGR triples, 16 pixels per step; returns the pixels done.
__attribute__((target("ssse3"))) int64_t Grey8ToRGB24Vector(const uint8_t* s, uint8_t* d, int64_t w) {
  // Each mask byte names the source byte for one output byte: grey pixel i fills output bytes 3i
  // .. 3i + 2, spread over three 16-byte stores.
  const __m128i m0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i m1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i m2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  int64_t x = 0;
  // Only whole groups of 16 pixels are done here; the caller finishes the remaining pixels.
  for (; x + 16 <= w; x += 16, d += 48) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_shuffle_epi8(v, m0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_shuffle_epi8(v, m1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), _mm_shuffle_epi8(v, m2));
  }
  return x;
}

// (R x wr + G x wg + B x wb) div 100 of BGR triples, for weights 0 .. 100 whose sum is at most
// 100: the byte pairs (B, G) and (R, 0) are gathered by pshufb, multiplied and added by pmaddubsw
// (no saturation below 25,500), and x div 100 = (x x 20972) >> 21 exactly for x < 43,690.
// Sixteen pixels (48 bytes) per 128-bit lane; returns the pixels done.
struct TGreyMasks {
  // Pixels 0-7 of a 48-byte group are bytes 0..23 (a = bytes 0-15, b = bytes 16-31), pixels 8-15
  // bytes 24..47 (b, and c = bytes 32-47). -1 gives a zero byte.
  int8_t bgA0[16] = {0, 1, 3, 4, 6, 7, 9, 10, 12, 13, 15, -1, -1, -1, -1, -1};
  int8_t bgB0[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 2, 3, 5, 6};
  int8_t rA0[16] = {2, -1, 5, -1, 8, -1, 11, -1, 14, -1, -1, -1, -1, -1, -1, -1};
  int8_t rB0[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, -1, 4, -1, 7, -1};
  int8_t bgB1[16] = {8, 9, 11, 12, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int8_t bgC1[16] = {-1, -1, -1, -1, -1, -1, 1, 2, 4, 5, 7, 8, 10, 11, 13, 14};
  int8_t rB1[16] = {10, -1, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int8_t rC1[16] = {-1, -1, -1, -1, 0, -1, 3, -1, 6, -1, 9, -1, 12, -1, 15, -1};
};
constexpr TGreyMasks kGreyMasks{};

inline __m128i Mask1(const int8_t* m) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m)); }

__attribute__((target("ssse3"))) int RGB24ToGrey8Vector(const uint8_t* s, uint8_t* d, int w, int wr, int wg, int wb) {
  const __m128i bgA0 = Mask1(kGreyMasks.bgA0), bgB0 = Mask1(kGreyMasks.bgB0), rA0 = Mask1(kGreyMasks.rA0),
                rB0 = Mask1(kGreyMasks.rB0), bgB1 = Mask1(kGreyMasks.bgB1), bgC1 = Mask1(kGreyMasks.bgC1),
                rB1 = Mask1(kGreyMasks.rB1), rC1 = Mask1(kGreyMasks.rC1);
  // pmaddubsw multiplies the unsigned pixel bytes by these signed weight bytes: B against wb in
  // the low byte and G against wg in the high byte, giving B x wb + G x wg per pixel. Weights up
  // to 100 fit in a signed byte.
  const __m128i wBG = _mm_set1_epi16(static_cast<int16_t>((wg << 8) | wb));
  // R pairs with wr, and the zero byte gathered after R pairs with the zero high byte.
  const __m128i wR = _mm_set1_epi16(static_cast<int16_t>(wr));
  const __m128i div = _mm_set1_epi16(20972);
  int x = 0;
  for (; x + 16 <= w; x += 16, s += 48) {
    // Fetches 2 KiB ahead of the current group.
    _mm_prefetch(reinterpret_cast<const char*>(s + 2048), _MM_HINT_T0);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
    const __m128i bg0 = _mm_or_si128(_mm_shuffle_epi8(a, bgA0), _mm_shuffle_epi8(b, bgB0));
    const __m128i r0 = _mm_or_si128(_mm_shuffle_epi8(a, rA0), _mm_shuffle_epi8(b, rB0));
    const __m128i bg1 = _mm_or_si128(_mm_shuffle_epi8(b, bgB1), _mm_shuffle_epi8(c, bgC1));
    const __m128i r1 = _mm_or_si128(_mm_shuffle_epi8(b, rB1), _mm_shuffle_epi8(c, rC1));
    // Adds the (B, G) and (R, 0) products, giving at most 255 x 100 = 25,500 in each 16-bit lane.
    const __m128i t0 = _mm_add_epi16(_mm_maddubs_epi16(bg0, wBG), _mm_maddubs_epi16(r0, wR));
    const __m128i t1 = _mm_add_epi16(_mm_maddubs_epi16(bg1, wBG), _mm_maddubs_epi16(r1, wR));
    // mulhi followed by >> 5 multiplies by 20972 and shifts right by 21 in all. For example,
    // 25,500 gives 255 and 9,999 gives 99, the same as dividing by 100.
    const __m128i g0 = _mm_srli_epi16(_mm_mulhi_epu16(t0, div), 5);
    const __m128i g1 = _mm_srli_epi16(_mm_mulhi_epu16(t1, div), 5);
    // Packs pixels 0-7 and then 8-15 into 16 bytes; every value is at most 255, so the saturation
    // never changes a result.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(g0, g1));
  }
  return x;
}

// The same over two 48-byte groups at once (one per 256-bit lane): 32 pixels per step.
__attribute__((target("avx2"))) inline __m256i Mask2(const int8_t* m) {
  // Puts the same 16-byte mask in both lanes, because pshufb only works within each lane.
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m)));
}
// Lane 1 starts 48 bytes on, so a, b and c in each lane cover one whole 48-byte group.
__attribute__((target("avx2"))) inline __m256i Load2(const uint8_t* lo) {  // bytes lo[0..15], lo[48..63]
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(lo + 48)), 1);
}

// The same arithmetic as RGB24ToGrey8Vector, done on 32 pixels per step; the caller finishes the
// rest.
__attribute__((target("avx2"))) int RGB24ToGrey8Vector2(const uint8_t* s, uint8_t* d, int w, int wr, int wg, int wb) {
  const __m256i bgA0 = Mask2(kGreyMasks.bgA0), bgB0 = Mask2(kGreyMasks.bgB0), rA0 = Mask2(kGreyMasks.rA0),
                rB0 = Mask2(kGreyMasks.rB0), bgB1 = Mask2(kGreyMasks.bgB1), bgC1 = Mask2(kGreyMasks.bgC1),
                rB1 = Mask2(kGreyMasks.rB1), rC1 = Mask2(kGreyMasks.rC1);
  const __m256i wBG = _mm256_set1_epi16(static_cast<int16_t>((wg << 8) | wb));
  const __m256i wR = _mm256_set1_epi16(static_cast<int16_t>(wr));
  const __m256i div = _mm256_set1_epi16(20972);
  int x = 0;
  for (; x + 32 <= w; x += 32, s += 96) {
    // The input is three times the output: fetch it ahead (the hardware's own stream prefetch
    // falls behind here). Prefetches past the row's end are harmless.
    _mm_prefetch(reinterpret_cast<const char*>(s + 2048), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(s + 2048 + 64), _MM_HINT_T0);
    const __m256i a = Load2(s), b = Load2(s + 16), c = Load2(s + 32);
    const __m256i bg0 = _mm256_or_si256(_mm256_shuffle_epi8(a, bgA0), _mm256_shuffle_epi8(b, bgB0));
    const __m256i r0 = _mm256_or_si256(_mm256_shuffle_epi8(a, rA0), _mm256_shuffle_epi8(b, rB0));
    const __m256i bg1 = _mm256_or_si256(_mm256_shuffle_epi8(b, bgB1), _mm256_shuffle_epi8(c, bgC1));
    const __m256i r1 = _mm256_or_si256(_mm256_shuffle_epi8(b, rB1), _mm256_shuffle_epi8(c, rC1));
    const __m256i t0 = _mm256_add_epi16(_mm256_maddubs_epi16(bg0, wBG), _mm256_maddubs_epi16(r0, wR));
    const __m256i t1 = _mm256_add_epi16(_mm256_maddubs_epi16(bg1, wBG), _mm256_maddubs_epi16(r1, wR));
    const __m256i g0 = _mm256_srli_epi16(_mm256_mulhi_epu16(t0, div), 5);
    const __m256i g1 = _mm256_srli_epi16(_mm256_mulhi_epu16(t1, div), 5);
    // Lane 0 holds pixels 0-15, lane 1 pixels 16-31: the in-lane pack keeps them in order.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), _mm256_packus_epi16(g0, g1));
  }
  return x;
}

// Cached once in the same way as HasSSSE3.
bool HasAVX2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

// ---- from vx1g ----
void K1g_8(const uint8_t* s, uint8_t* d, int w, const TContext&) {  // vx8p index 0/1
  for (int x = 0; x < w; ++x) d[x] = Bit(s, x);
}
void K1g_8g(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  for (int x = 0; x < w; ++x) d[x] = Bit(s, x) ? 255 : 0;
}
void K1g_16g(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  for (int x = 0; x < w; ++x) Store<uint16_t>(d + 2 * x, Bit(s, x) ? 65535 : 0);
}
void K1g_32f(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  for (int x = 0; x < w; ++x) Store<float>(d + 4 * x, Bit(s, x) ? 1.0f : 0.0f);
}
// Each whole byte copies 24 table bytes. For w = 10, one whole byte is copied, then 2 x 3 bytes
// from the expansion of s[1].
void K1g_24(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  const int whole = w / 8;
  for (int i = 0; i < whole; ++i) std::memcpy(d + i * 24, kExpand1To24.bytes[s[i]], 24);
  if (w % 8) std::memcpy(d + whole * 24, kExpand1To24.bytes[s[whole]], static_cast<size_t>(w % 8) * 3);
}
void K1g_48(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  for (int x = 0; x < w; ++x) {
    const uint16_t v = Bit(s, x) ? 65535 : 0;
    Put48(d + 6 * x, v, v, v);
  }
}
void K1g_32RGB(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  for (int x = 0; x < w; ++x) {
    const uint8_t v = Bit(s, x) ? 255 : 0;
    PutRGBA(d + 4 * x, v, v, v);
  }
}

// ---- from vx8p ----
void K8p_8g(const uint8_t* s, uint8_t* d, int w, const TContext& c) {
  // Computes the grey of all 256 palette entries once per row call, then needs one lookup per
  // pixel.
  std::array<uint8_t, 256> grey;
  for (size_t i = 0; i < 256; ++i) grey[i] = Grey(c, c.palette[i].r, c.palette[i].g, c.palette[i].b);
  for (int x = 0; x < w; ++x) d[x] = grey[s[x]];
}
void K8p_16g(const uint8_t* s, uint8_t* d, int w, const TContext& c) {
  for (int x = 0; x < w; ++x) {
    const TRGB& p = c.palette[s[x]];
    Store<uint16_t>(d + 2 * x, Grey16(p.r, p.g, p.b));
  }
}
void K8p_24(const uint8_t* s, uint8_t* d, int w, const TContext& c) {
  for (int x = 0; x < w; ++x) std::memcpy(d + 3 * x, &c.palette[s[x]], 3);
}
void K8p_32f(const uint8_t* s, uint8_t* d, int w, const TContext& c) {
  for (int x = 0; x < w; ++x) {
    const TRGB& p = c.palette[s[x]];
    Store<float>(d + 4 * x, GreyF(p.r, p.g, p.b));
  }
}
void K8p_48(const uint8_t* s, uint8_t* d, int w, const TContext& c) {
  for (int x = 0; x < w; ++x) {
    const TRGB& p = c.palette[s[x]];
    // Multiplying by 257 maps 0 .. 255 exactly onto 0 .. 65,535 (255 x 257 = 65,535).
    Put48(d + 6 * x, uint16_t(p.r * 257), uint16_t(p.g * 257), uint16_t(p.b * 257));
  }
}
void K8p_32RGB(const uint8_t* s, uint8_t* d, int w, const TContext& c) {
  for (int x = 0; x < w; ++x) {
    const TRGB& p = c.palette[s[x]];
    PutRGBA(d + 4 * x, p.b, p.g, p.r);
  }
}

// ---- from vx8g ----
void K8_copy(const uint8_t* s, uint8_t* d, int w, const TContext&) { std::memcpy(d, s, static_cast<size_t>(w)); }
void K8g_16g(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  for (int x = 0; x < w; ++x) Store<uint16_t>(d + 2 * x, static_cast<uint16_t>(s[x] * 257));
}
void K8g_32f(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  // Divides by 255, so 255 maps to 1.0.
  for (int x = 0; x < w; ++x) Store<float>(d + 4 * x, static_cast<float>(s[x] / 255.0));
}
void K8g_48(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  for (int x = 0; x < w; ++x) {
    const auto v = static_cast<uint16_t>(s[x] * 257);
    Put48(d + 6 * x, v, v, v);
  }
}
void K8g_32RGB(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  for (int x = 0; x < w; ++x) PutRGBA(d + 4 * x, s[x], s[x], s[x]);
}
// With a stretch table each grey goes through it; otherwise the grey is simply replicated,
// vectorised where SSSE3 is available.
void K8g_24(const uint8_t* s, uint8_t* d, int w, const TContext& c) {
  if (c.stretch) {
    for (int x = 0; x < w; ++x, d += 3) d[0] = d[1] = d[2] = c.stretch[s[x]];
    return;
  }
  VXGreyRowToRGB24(s, d, w);
}

// ---- from vx16g ----
void K16g_8(const uint8_t* s, uint8_t* d, int w, const TContext&) {  // vx8g and vx8p (grey palette)
  // Keeps the high byte, so 65,535 becomes 255 and 255 becomes 0.
  for (int x = 0; x < w; ++x) d[x] = static_cast<uint8_t>(Load<uint16_t>(s + 2 * x) >> 8);
}
void K16g_24(const uint8_t* s, uint8_t* d, int w, const TContext& c) {
  for (int x = 0; x < w; ++x, d += 3) {
    const uint16_t v = Load<uint16_t>(s + 2 * x);
    // Here the stretch table has 65,536 entries, one for each full sample.
    d[0] = d[1] = d[2] = c.stretch ? c.stretch[v] : static_cast<uint8_t>(v >> 8);
  }
}
void K16g_32f(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  // Divides by 65,535, so 16-bit white is 1.0.
  for (int x = 0; x < w; ++x) Store<float>(d + 4 * x, static_cast<float>(Load<uint16_t>(s + 2 * x) / 65535.0));
}
void K16g_48(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  for (int x = 0; x < w; ++x) {
    const uint16_t v = Load<uint16_t>(s + 2 * x);
    Put48(d + 6 * x, v, v, v);
  }
}
void K16g_32RGB(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  for (int x = 0; x < w; ++x) {
    const auto v = static_cast<uint8_t>(Load<uint16_t>(s + 2 * x) >> 8);
    PutRGBA(d + 4 * x, v, v, v);
  }
}

// ---- from vx24RGB (bytes B, G, R) ----
void K24_8g(const uint8_t* s, uint8_t* d, int w, const TContext& c) {
  const int wr = c.wr, wg = c.wg, wb = c.wb;
  // With non-negative weights that sum to at most 100, the sum stays within 0 .. 25,500, which is
  // also what the vector paths need.
  if (wr >= 0 && wg >= 0 && wb >= 0 && wr + wg + wb <= 100) {
    // Weights that cannot leave 0..255: no clamp, unsigned division by a constant.
    int x = 0;
#ifdef VX_CONVERT_SSSE3
    // AVX2 does multiples of 32 pixels, SSSE3 one further group of 16 if present, and the loop
    // does the rest: w = 50 splits as 32 + 16 + 2.
    if (HasAVX2()) x = RGB24ToGrey8Vector2(s, d, w, wr, wg, wb);
    if (HasSSSE3()) x += RGB24ToGrey8Vector(s + 3 * x, d + x, w - x, wr, wg, wb);
#endif
    for (s += 3 * x; x < w; ++x, s += 3)
      d[x] = static_cast<uint8_t>(static_cast<uint32_t>(s[2] * wr + s[1] * wg + s[0] * wb) / 100u);
    return;
  }
  // Other weights go through the clamping Grey.
  for (int x = 0; x < w; ++x, s += 3) d[x] = Grey(c, s[2], s[1], s[0]);
}
}  // namespace

// A public entry point with explicit weights; it takes the same vector paths as the kernel when
// the weights qualify.
void VXRGB24ToGreyRow(const uint8_t* Rgb, uint8_t* Grey, int Pixels, int wr, int wg, int wb) {
  TContext c;
  c.wr = wr;
  c.wg = wg;
  c.wb = wb;
  K24_8g(Rgb, Grey, Pixels, c);
}

namespace {

void K24_16g(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  for (int x = 0; x < w; ++x, s += 3) Store<uint16_t>(d + 2 * x, Grey16(s[2], s[1], s[0]));
}
void K24_32f(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  for (int x = 0; x < w; ++x, s += 3) Store<float>(d + 4 * x, GreyF(s[2], s[1], s[0]));
}
// Needs c.scratch and c.scratchCMYK sized to w, which VXConvertPixels does whenever either side is
// CMYK.
void K24_CMYK(const uint8_t* s, uint8_t* d, int w, const TContext& c) {
  // Whole rows through the colour transform; rows are only byte-aligned for the pixel records.
  std::vector<TRGB>& in = *c.scratch;
  std::vector<TCMYK>& out = *c.scratchCMYK;
  std::memcpy(in.data(), s, static_cast<size_t>(w) * 3);
  VXRGB2CMYKRow(in.data(), out.data(), static_cast<size_t>(w));
  std::memcpy(d, out.data(), static_cast<size_t>(w) * 4);
}
void K24_Lab(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  for (int x = 0; x < w; ++x) Store(d + 3 * x, VXRGB2CIELab(Load<TRGB>(s + 3 * x)));
}
void K24_48(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  for (int x = 0; x < w; ++x, s += 3) Put48(d + 6 * x, uint16_t(s[2] * 257), uint16_t(s[1] * 257), uint16_t(s[0] * 257));
}
void K24_32RGB(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  // The B, G, R bytes pass straight through in the same order, with alpha 255 added.
  for (int x = 0; x < w; ++x, s += 3) PutRGBA(d + 4 * x, s[0], s[1], s[2]);
}

// ---- from vx32f (values outside 0 .. 1 and NaN taken to the nearest end, NaN to 0) ----
void K32f_8(const uint8_t* s, uint8_t* d, int w, const TContext&) {  // vx8g and vx8p (grey palette)
  // VXFloatToLevel clamps and truncates, so 0.5 gives 127.
  for (int x = 0; x < w; ++x) d[x] = static_cast<uint8_t>(VXFloatToLevel(Load<float>(s + 4 * x), 255));
}
void K32f_16g(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  for (int x = 0; x < w; ++x) Store<uint16_t>(d + 2 * x, static_cast<uint16_t>(VXFloatToLevel(Load<float>(s + 4 * x), 65535)));
}
void K32f_24(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  for (int x = 0; x < w; ++x, d += 3) d[0] = d[1] = d[2] = static_cast<uint8_t>(VXFloatToLevel(Load<float>(s + 4 * x), 255));
}
void K32f_48(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  for (int x = 0; x < w; ++x) {
    const auto v = static_cast<uint16_t>(VXFloatToLevel(Load<float>(s + 4 * x), 65535));
    Put48(d + 6 * x, v, v, v);
  }
}
void K32f_32RGB(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  for (int x = 0; x < w; ++x) {
    const auto v = static_cast<uint8_t>(VXFloatToLevel(Load<float>(s + 4 * x), 255));
    PutRGBA(d + 4 * x, v, v, v);
  }
}

// ---- from vxCMYK ----
void KCMYK_24(const uint8_t* s, uint8_t* d, int w, const TContext& c) {
  std::vector<TRGB>& out = *c.scratch;
  std::vector<TCMYK>& in = *c.scratchCMYK;
  std::memcpy(in.data(), s, static_cast<size_t>(w) * 4);
  // Same colour-managed or plain choice as the single-pixel VXCMYK2RGB, done for the whole row at
  // once.
  VXCMYK2RGBRow(in.data(), out.data(), static_cast<size_t>(w));
  std::memcpy(d, out.data(), static_cast<size_t>(w) * 3);
}
void KCMYK_32RGB(const uint8_t* s, uint8_t* d, int w, const TContext& c) {
  std::vector<TRGB>& out = *c.scratch;
  std::vector<TCMYK>& in = *c.scratchCMYK;
  std::memcpy(in.data(), s, static_cast<size_t>(w) * 4);
  VXCMYK2RGBRow(in.data(), out.data(), static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) PutRGBA(d + 4 * x, out[static_cast<size_t>(x)].b, out[static_cast<size_t>(x)].g, out[static_cast<size_t>(x)].r);
}

// ---- from vx48RGB (words R, G, B) ----
void K48_8g(const uint8_t* s, uint8_t* d, int w, const TContext& c) {
  for (int x = 0; x < w; ++x) {
    const TRGB48 p = Load<TRGB48>(s + 6 * x);
    // Takes the high byte of each word before applying the global weights, so the grey equals
    // K48_24 followed by K24_8g.
    d[x] = Grey(c, p.r >> 8, p.g >> 8, p.b >> 8);
  }
}
void K48_16g(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  for (int x = 0; x < w; ++x) {
    const TRGB48 p = Load<TRGB48>(s + 6 * x);
    // The weights 212 + 713 + 75 sum to 1000, so 65,535 stays 65,535; the largest product,
    // 65,535,000, fits in 32 bits.
    Store<uint16_t>(d + 2 * x, static_cast<uint16_t>((uint32_t(p.r) * 212u + uint32_t(p.g) * 713u + uint32_t(p.b) * 75u) / 1000u));
  }
}
void K48_24(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  for (int x = 0; x < w; ++x, d += 3) {
    const TRGB48 p = Load<TRGB48>(s + 6 * x);
    d[0] = static_cast<uint8_t>(p.b >> 8);
    d[1] = static_cast<uint8_t>(p.g >> 8);
    d[2] = static_cast<uint8_t>(p.r >> 8);
  }
}
void K48_32RGB(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  for (int x = 0; x < w; ++x) {
    const TRGB48 p = Load<TRGB48>(s + 6 * x);
    PutRGBA(d + 4 * x, uint8_t(p.b >> 8), uint8_t(p.g >> 8), uint8_t(p.r >> 8));
  }
}
void K48_32f(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  // Scaled by 65535 so that 16-bit white is 1.0, as for vx16g.
  for (int x = 0; x < w; ++x) {
    const TRGB48 p = Load<TRGB48>(s + 6 * x);
    Store<float>(d + 4 * x, static_cast<float>((p.r * 0.2126 + p.g * 0.7152 + p.b * 0.0722) / 65535));
  }
}

// ---- from vxCIELab ----
void KLab_24(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  for (int x = 0; x < w; ++x) Store(d + 3 * x, VXCIELab2RGB(Load<TCIELab>(s + 3 * x)));
}
void KLab_32RGB(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  for (int x = 0; x < w; ++x) {
    const TRGB c = VXCIELab2RGB(Load<TCIELab>(s + 3 * x));
    PutRGBA(d + 4 * x, c.b, c.g, c.r);
  }
}

// ---- from vx32RGB ----
void K32RGB_24(const uint8_t* s, uint8_t* d, int w, const TContext&) {
  // Drops the fourth byte of each pixel.
  for (int x = 0; x < w; ++x) std::memcpy(d + 3 * x, s + 4 * x, 3);
}

// A null result means there is no direct kernel, and VXConvertPixels then leaves Dst as it is.
// vx8g to vx8p copies the bytes, relying on the grey palette the caller writes.
TKernel KernelFor(TVXPixelFormat from, TVXPixelFormat to) {
  switch (from) {
    case vx1g:
      switch (to) {
        case vx8p: return K1g_8;
        case vx8g: return K1g_8g;
        case vx16g: return K1g_16g;
        case vx32f: return K1g_32f;
        case vx24RGB: return K1g_24;
        case vx48RGB: return K1g_48;
        case vx32RGB: return K1g_32RGB;
        default: return nullptr;
      }
    case vx8p:
      switch (to) {
        case vx8g: return K8p_8g;
        case vx16g: return K8p_16g;
        case vx24RGB: return K8p_24;
        case vx32f: return K8p_32f;
        case vx48RGB: return K8p_48;
        case vx32RGB: return K8p_32RGB;
        default: return nullptr;
      }
    case vx8g:
      switch (to) {
        case vx8p: return K8_copy;
        case vx16g: return K8g_16g;
        case vx32f: return K8g_32f;
        case vx48RGB: return K8g_48;
        case vx32RGB: return K8g_32RGB;
        case vx24RGB: return K8g_24;
        default: return nullptr;
      }
    case vx16g:
      switch (to) {
        case vx8p:
        case vx8g: return K16g_8;
        case vx24RGB: return K16g_24;
        case vx32f: return K16g_32f;
        case vx48RGB: return K16g_48;
        case vx32RGB: return K16g_32RGB;
        default: return nullptr;
      }
    case vx24RGB:
      switch (to) {
        case vx8g: return K24_8g;
        case vx16g: return K24_16g;
        case vx32f: return K24_32f;
        case vxCMYK: return K24_CMYK;
        case vxCIELab: return K24_Lab;
        case vx48RGB: return K24_48;
        case vx32RGB: return K24_32RGB;
        default: return nullptr;
      }
    case vx32f:
      switch (to) {
        case vx8p:
        case vx8g: return K32f_8;
        case vx16g: return K32f_16g;
        case vx24RGB: return K32f_24;
        case vx48RGB: return K32f_48;
        case vx32RGB: return K32f_32RGB;
        default: return nullptr;
      }
    case vxCMYK: return to == vx24RGB ? KCMYK_24 : to == vx32RGB ? KCMYK_32RGB : nullptr;
    case vx48RGB:
      switch (to) {
        case vx8g: return K48_8g;
        case vx16g: return K48_16g;
        case vx24RGB: return K48_24;
        case vx32RGB: return K48_32RGB;
        case vx32f: return K48_32f;
        default: return nullptr;
      }
    case vxCIELab: return to == vx24RGB ? KLab_24 : to == vx32RGB ? KLab_32RGB : nullptr;
    case vx32RGB: return to == vx24RGB ? K32RGB_24 : nullptr;
    default: return nullptr;
  }
}

// The stretch of grey levels 0 .. Max between Dst's BlackValue and WhiteValue to 0 .. 255, or an
// empty table when there is none (equal values, or values that are not numbers).
std::vector<uint8_t> GreyStretch(const TVXBitmap& Dst, int Max) {
  // Example with black 16, white 235 and Max 255: levels up to 16 give 0, levels of 235 and above
  // give 255, and 125 gives 109 / 219 x 255 = 126.9, truncated to 126. With white below black the
  // range is negative and the ramp runs the other way.
  const double black = Dst.BlackValue(), white = Dst.WhiteValue();
  if (!std::isfinite(black) || !std::isfinite(white) || white - black == 0 || !std::isfinite(white - black)) return {};
  // Levels beyond the format's range clamp the same way as the range's ends would.
  const auto lo = static_cast<int64_t>(std::trunc(std::clamp(black, -1e9, 1e9)));
  const auto hi = static_cast<int64_t>(std::trunc(std::clamp(white, -1e9, 1e9)));
  const int64_t from = std::min(lo, hi), to = std::max(lo, hi);
  const double range = white - black;
  std::vector<uint8_t> t(static_cast<size_t>(Max) + 1);
  for (int v = 0; v <= Max; ++v) {
    const auto c = static_cast<double>(std::clamp<int64_t>(v, from, to));
    const double g = std::clamp((c - static_cast<double>(lo)) / range * 255, 0.0, 255.0);
    t[static_cast<size_t>(v)] = static_cast<uint8_t>(std::trunc(g));
  }
  return t;
}

}  // namespace

// Thresholds 0 .. 63, compared against a grey level divided by 4; VXConvertToBilevel indexes the
// table as (x & 7) x 8 + (y & 7).
const uint8_t kVXOrderedDither[64] = {
    0,  32, 8,  40, 2,  34, 10, 42,  //
    48, 16, 56, 24, 50, 18, 58, 26,  //
    12, 44, 4,  36, 14, 46, 6,  38,  //
    60, 28, 52, 20, 62, 30, 54, 22,  //
    3,  35, 11, 43, 1,  33, 9,  41,  //
    51, 19, 59, 27, 49, 17, 57, 25,  //
    15, 47, 7,  39, 13, 45, 5,  37,  //
    63, 31, 55, 23, 61, 29, 53, 21,  //
};

// True when there is no direct conversion and the caller is expected to pass through vx24RGB.
// Examples: vx48RGB to vx8p, because VXConvertPixels only quantises from vx24RGB, or vx32RGB to
// any format other than vx24RGB.
bool VXConvertsVia24(TVXPixelFormat From, TVXPixelFormat To, TVXDitherMethod Method) {
  if (From == To || From == vxnull || To == vxnull || To == vx24RGB) return false;
  switch (From) {
    case vx1g:
    case vx8p:
    case vx8g:
    case vx16g:
    case vx32f: return To == vxCMYK || To == vxCIELab;
    case vxCMYK:
    case vxCIELab: return To != vx32RGB;
    case vx48RGB: return To == vx8p || To == vxCMYK || To == vxCIELab || (To == vx1g && Method == vxThreshold);
    case vx32RGB: return true;
    default: return false;
  }
}

// SSSE3 handles whole groups of 16 pixels and the loop handles the rest.
void VXGreyRowToRGB24(const uint8_t* Grey, uint8_t* Rgb, int64_t Pixels) {
  int64_t x = 0;
#ifdef VX_CONVERT_SSSE3
  if (HasSSSE3()) x = Grey8ToRGB24Vector(Grey, Rgb, Pixels);
#endif
  for (uint8_t* d = Rgb + 3 * x; x < Pixels; ++x, d += 3) d[0] = d[1] = d[2] = Grey[x];
}

void VXConvertPixels(TVXBitmap& Src, TVXBitmap& Dst) {
  const TVXPixelFormat from = Src.PixelFormat(), to = Dst.PixelFormat();
  const int w = std::min(Src.Width(), Dst.Width()), h = std::min(Src.Height(), Dst.Height());
  // Only the overlap is converted; a vxnull side or an empty overlap does nothing.
  if (from == vxnull || to == vxnull || w <= 0 || h <= 0) return;

  if (from == to) {
    // The same layout: rows and palette as they are.
    const auto n = static_cast<size_t>(std::min(Src.Rowlen(), Dst.Rowlen()));
    for (int y = 0; y < h; ++y) {
      const void* s = Src.ScanLine(y);
      void* d = Dst.ScanLine(y);
      if (s && d) std::memcpy(d, s, n);
    }
    // The palette is copied up to the shorter of the two lengths.
    if (to == vx8p && Src.GetPaletteBuffer() && Dst.GetPaletteBuffer())
      std::copy_n(Src.GetPaletteBuffer(), std::min(Src.GetPaletteLength(), Dst.GetPaletteLength()), Dst.GetPaletteBuffer());
    return;
  }
  if (to == vx1g) {
    // Any source goes to 1 bit through the dithering code, whether or not a row kernel exists for
    // it.
    VXConvertToBilevel(Src, Dst);
    return;
  }
  if (to == vx8p && from == vx24RGB) {
    // Quantised to the number of colours that Dst.PaletteUsed gives.
    VXQuantizeTo8p(Src, Dst, Dst.PaletteUsed());
    return;
  }
  const TKernel kernel = KernelFor(from, to);
  if (!kernel) return;  // a pair that goes via vx24RGB

  if (to == vx8p) {
    // From 1 bit: black and white at 0 and 1, the rest black; from grey: the grey palette.
    if (TRGB* pal = Dst.GetPaletteBuffer()) {
      for (int i = 0; i < Dst.GetPaletteLength(); ++i) {
        // Index i gets grey i, so stored levels read back unchanged; from vx1g, only index 1 is
        // white.
        const auto v = static_cast<uint8_t>(from == vx1g ? (i == 1 ? 255 : 0) : i);
        pal[i] = TRGB{v, v, v};
      }
    }
  }

  TContext ctx;
  const TVXVantrixGlobalSettings& gs = VXGlobalSettings();
  ctx.wr = gs.RedToGrayCoef();
  ctx.wg = gs.GreenToGrayCoef();
  ctx.wb = gs.BlueToGrayCoef();
  if (from == vx8p) {
    const TRGB* pal = Src.GetPaletteBuffer();
    // Copies at most 256 entries, and never more than the source palette holds.
    for (int i = 0; pal && i < 256 && i < Src.GetPaletteLength(); ++i) ctx.palette[static_cast<size_t>(i)] = pal[i];
  }
  std::vector<uint8_t> stretch;
  // Only grey-to-RGB conversions honour Dst's BlackValue and WhiteValue.
  const bool stretching = to == vx24RGB && (from == vx8g || from == vx16g);
  if (stretching) {
    stretch = GreyStretch(Dst, from == vx8g ? 255 : 65535);
    if (!stretch.empty()) ctx.stretch = stretch.data();
  }
  std::vector<TRGB> scratch;
  std::vector<TCMYK> scratchCMYK;
  // The CMYK kernels assume these buffers hold w entries.
  if (from == vxCMYK || to == vxCMYK) {
    scratch.resize(static_cast<size_t>(w));
    scratchCMYK.resize(static_cast<size_t>(w));
  }
  ctx.scratch = &scratch;
  ctx.scratchCMYK = &scratchCMYK;

  // Rows are independent here. Large images held in memory are converted in bands of rows on
  // the settings' thread budget (each band with its own scratch rows); otherwise rows go in the
  // order memory holds them (bottom-up unless the origin is top-left), which keeps the hardware's
  // stream prefetch on both images.
  // (CMYK rows go through one shared colour transform: they stay on one thread.)
  const bool cmyk = from == vxCMYK || to == vxCMYK;
  const int threads = cmyk ? 1 : VXRowThreads(w, h, {&Src, &Dst});
  if (threads > 1) {
    const TVXRowAccess src(Src, true), dst(Dst, true);
    // Ceiling division: h = 1000 on 3 threads gives bands of 334, 334 and 332 rows.
    const int band = (h + threads - 1) / threads;
    // Each thread gets a copy of the context, repointed to its own scratch buffers, so no two
    // bands share a buffer.
    std::vector<TContext> contexts(static_cast<size_t>(threads), ctx);
    std::vector<std::vector<TRGB>> scratches(static_cast<size_t>(threads), scratch);
    std::vector<std::vector<TCMYK>> scratchesCMYK(static_cast<size_t>(threads), scratchCMYK);
    for (size_t t = 0; t < contexts.size(); ++t) {
      contexts[t].scratch = &scratches[t];
      contexts[t].scratchCMYK = &scratchesCMYK[t];
    }
    VXRunRows(threads, threads, [&](int t) {
      TContext& c = contexts[static_cast<size_t>(t)];
      // Thread t converts the rows from t x band to the end of its band, clipped to h.
      for (int y = t * band, end = std::min(h, y + band); y < end; ++y)
        if (const uint8_t* s = src(y); s && dst(y)) kernel(s, dst(y), w, c);
    }, TVXRowProgress(TVXProgressSink{}, threads));
  } else {
    const bool bottomUp = Dst.Origin() == vxboBOTTOMLEFT;
    for (int i = 0; i < h; ++i) {
      // Bottom-up images are walked from the last row index down to the first.
      const int y = bottomUp ? h - 1 - i : i;
      const auto* s = static_cast<const uint8_t*>(Src.ScanLine(y));
      auto* d = static_cast<uint8_t*>(Dst.ScanLine(y));
      if (s && d) kernel(s, d, w, ctx);
    }
  }
  // After a stretch both values are set to 0. Equal values make GreyStretch return no table, so a
  // later conversion does not stretch again.
  if (ctx.stretch) {
    Dst.SetBlackValue(0);
    Dst.SetWhiteValue(0);
  }
}

}  // namespace vx
