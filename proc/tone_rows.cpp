#include "proc/tone_rows.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VX_TONE_SSSE3 1
#endif

#include "bitmap/color_convert.h"
#include "bitmap/convert_rows.h"
#include "settings/global_settings.h"

namespace vx {

TVXGreyWeights VXSettingsGreyWeights() {
  const auto& s = VXGlobalSettings();
  return TVXGreyWeights{s.RedToGrayCoef(), s.GreenToGrayCoef(), s.BlueToGrayCoef()};
}

namespace {

// 255 - v for bytes and 65535 - v for 16-bit words are both the complement of every bit:
// sixteen bytes at a time.
void Complement(uint8_t* p, size_t n) {
  size_t i = 0;
#if defined(VX_TONE_SSSE3)
  const __m128i ones = _mm_set1_epi8(-1);
  for (; i + 16 <= n; i += 16) {
    auto* q = reinterpret_cast<__m128i*>(p + i);
    _mm_storeu_si128(q, _mm_xor_si128(_mm_loadu_si128(q), ones));
  }
#endif
  for (; i < n; ++i) p[i] = static_cast<uint8_t>(~p[i]);
}

void NegateBytes(uint8_t* p, size_t n) { Complement(p, n); }
void NegateWords(uint8_t* p, size_t n) { Complement(p, 2 * n); }

void NegateBits(uint8_t* row, int x1, int x2) {
  int x = x1;
  for (; x < x2 && (x & 7); ++x) row[x >> 3] ^= static_cast<uint8_t>(0x80 >> (x & 7));
  for (; x + 8 <= x2; x += 8) row[x >> 3] = static_cast<uint8_t>(~row[x >> 3]);
  for (; x < x2; ++x) row[x >> 3] ^= static_cast<uint8_t>(0x80 >> (x & 7));
}

inline TRGB Complement(TRGB c) { return TRGB{uint8_t(255 - c.b), uint8_t(255 - c.g), uint8_t(255 - c.r)}; }

}  // namespace

void VXNegativeRow(TVXPixelFormat Format, uint8_t* Row, int X1, int X2) {
  if (X2 <= X1) return;
  const auto n = static_cast<size_t>(X2 - X1);
  switch (Format) {
    case vx1g: NegateBits(Row, X1, X2); break;
    case vx8g: NegateBytes(Row + X1, n); break;
    case vx24RGB: NegateBytes(Row + 3 * static_cast<size_t>(X1), 3 * n); break;
    case vx16g: NegateWords(Row + 2 * static_cast<size_t>(X1), n); break;
    case vx48RGB: NegateWords(Row + 6 * static_cast<size_t>(X1), 3 * n); break;
    case vx32RGB: {
      uint8_t* p = Row + 4 * static_cast<size_t>(X1);
      for (size_t i = 0; i < n; ++i, p += 4) {
        p[0] = static_cast<uint8_t>(255 - p[0]);
        p[1] = static_cast<uint8_t>(255 - p[1]);
        p[2] = static_cast<uint8_t>(255 - p[2]);
      }
      break;
    }
    case vx32f: {
      uint8_t* p = Row + 4 * static_cast<size_t>(X1);
      for (size_t i = 0; i < n; ++i, p += 4) {
        float v;
        std::memcpy(&v, p, 4);
        v = 1.0f - v;
        std::memcpy(p, &v, 4);
      }
      break;
    }
    case vxCMYK: {
      auto* c = reinterpret_cast<TCMYK*>(Row) + X1;
      std::vector<TRGB> rgb(n);
      VXCMYK2RGBRow(c, rgb.data(), n);
      for (TRGB& v : rgb) v = Complement(v);
      VXRGB2CMYKRow(rgb.data(), c, n);
      break;
    }
    case vxCIELab: {
      auto* p = reinterpret_cast<TCIELab*>(Row) + X1;
      for (size_t i = 0; i < n; ++i) p[i] = VXRGB2CIELab(Complement(VXCIELab2RGB(p[i])));
      break;
    }
    default: break;  // vx8p (palette) and vxnull
  }
}

void VXGrayRow24(uint8_t* Row, int X1, int X2, const TVXGreyWeights& W) {
  if (X2 <= X1) return;
  // Through a grey row with the vectorised conversions both ways.
  thread_local std::vector<uint8_t> grey;
  grey.resize(static_cast<size_t>(X2 - X1));
  uint8_t* p = Row + 3 * static_cast<size_t>(X1);
  VXRGB24ToGreyRow(p, grey.data(), X2 - X1, W.r, W.g, W.b);
  VXGreyRowToRGB24(grey.data(), p, X2 - X1);
}

namespace {

#if defined(VX_TONE_SSSE3)
// Shuffle masks of 16 pixels (48 bytes in three registers): Pick[r][k] takes byte k of one
// register from component c of source register r, or -1 for none. Built once.
struct TSepiaMasks {
  // Gather: component c of pixel p (p = 0 .. 15) is byte 3p + c of the 48, that is byte
  // (3p + c) mod 16 of register (3p + c) div 16; In[r][c] collects the pixels' component c from
  // register r into byte p.
  int8_t In[3][3][16];
  // Scatter: byte k of output register r is component (16r + k) mod 3 of pixel (16r + k) div 3;
  // Out[r][c] takes from the plane of component c.
  int8_t Out[3][3][16];
  TSepiaMasks() {
    for (auto& a : In)
      for (auto& b : a)
        for (auto& v : b) v = -1;
    for (auto& a : Out)
      for (auto& b : a)
        for (auto& v : b) v = -1;
    for (int p = 0; p < 16; ++p)
      for (int c = 0; c < 3; ++c) {
        const int i = 3 * p + c;
        In[i / 16][c][p] = static_cast<int8_t>(i % 16);
        Out[i / 16][c][i % 16] = static_cast<int8_t>(p);
      }
  }
};

inline __m128i LoadMask(const int8_t* m) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m)); }

// Sixteen pixels per step: the component planes gathered by pshufb, the sums made in 16 bits,
// div 3 as (sum x 21846) >> 16 (exact up to 765), green and red by saturating additions, and the
// planes scattered back. Returns the pixels done.
__attribute__((target("ssse3"))) int SepiaSSSE3(uint8_t* p, int n, uint8_t Depth) {
  static const TSepiaMasks m;
  const __m128i d = _mm_set1_epi8(static_cast<char>(Depth)), zero = _mm_setzero_si128(),
                third = _mm_set1_epi16(21846);
  int x = 0;
  for (; x + 16 <= n; x += 16, p += 48) {
    __m128i r[3];
    for (int k = 0; k < 3; ++k) r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    __m128i plane[3];
    for (int c = 0; c < 3; ++c)
      plane[c] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(r[0], LoadMask(m.In[0][c])),
                                           _mm_shuffle_epi8(r[1], LoadMask(m.In[1][c]))),
                              _mm_shuffle_epi8(r[2], LoadMask(m.In[2][c])));
    // Sums of the low and high eight pixels in 16 bits, divided by 3.
    const __m128i sumLo = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(plane[0], zero), _mm_unpacklo_epi8(plane[1], zero)),
                                        _mm_unpacklo_epi8(plane[2], zero));
    const __m128i sumHi = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(plane[0], zero), _mm_unpackhi_epi8(plane[1], zero)),
                                        _mm_unpackhi_epi8(plane[2], zero));
    const __m128i g = _mm_packus_epi16(_mm_mulhi_epu16(sumLo, third), _mm_mulhi_epu16(sumHi, third));
    const __m128i gg = _mm_adds_epu8(g, d), gr = _mm_adds_epu8(gg, d);
    const __m128i out[3] = {g, gg, gr};  // blue, green, red
    for (int k = 0; k < 3; ++k) {
      const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(out[0], LoadMask(m.Out[k][0])),
                                                  _mm_shuffle_epi8(out[1], LoadMask(m.Out[k][1]))),
                                     _mm_shuffle_epi8(out[2], LoadMask(m.Out[k][2])));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16 * k), v);
    }
  }
  return x;
}

// The same steps on 32 pixels at a time: AVX2 shuffles work within each 128-bit half, so the low
// halves hold pixels 0..15 and the high halves pixels 16..31, each exactly as above.
__attribute__((target("avx2"))) int SepiaAVX2(uint8_t* p, int n, uint8_t Depth) {
  static const TSepiaMasks m;
  __m256i in[3][3], out[3][3];  // the masks in both halves
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      in[r][c] = _mm256_broadcastsi128_si256(LoadMask(m.In[r][c]));
      out[r][c] = _mm256_broadcastsi128_si256(LoadMask(m.Out[r][c]));
    }
  const __m256i d = _mm256_set1_epi8(static_cast<char>(Depth)), zero = _mm256_setzero_si256(),
                third = _mm256_set1_epi16(21846);
  int x = 0;
  for (; x + 32 <= n; x += 32, p += 96) {
    // The loop does enough work per byte to fall behind the hardware prefetcher: fetch ahead.
    _mm_prefetch(reinterpret_cast<const char*>(p + 1024), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(p + 1024 + 64), _MM_HINT_T0);
    __m256i r[3];
    for (int k = 0; k < 3; ++k)
      r[k] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 48 + 16 * k),
                                 reinterpret_cast<const __m128i*>(p + 16 * k));
    __m256i plane[3];
    for (int c = 0; c < 3; ++c)
      plane[c] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(r[0], in[0][c]), _mm256_shuffle_epi8(r[1], in[1][c])),
                                 _mm256_shuffle_epi8(r[2], in[2][c]));
    const __m256i sumLo = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_unpacklo_epi8(plane[0], zero), _mm256_unpacklo_epi8(plane[1], zero)),
        _mm256_unpacklo_epi8(plane[2], zero));
    const __m256i sumHi = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_unpackhi_epi8(plane[0], zero), _mm256_unpackhi_epi8(plane[1], zero)),
        _mm256_unpackhi_epi8(plane[2], zero));
    const __m256i g = _mm256_packus_epi16(_mm256_mulhi_epu16(sumLo, third), _mm256_mulhi_epu16(sumHi, third));
    const __m256i gg = _mm256_adds_epu8(g, d), gr = _mm256_adds_epu8(gg, d);
    for (int k = 0; k < 3; ++k) {
      const __m256i v = _mm256_or_si256(
          _mm256_or_si256(_mm256_shuffle_epi8(g, out[k][0]), _mm256_shuffle_epi8(gg, out[k][1])),
          _mm256_shuffle_epi8(gr, out[k][2]));
      _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(p + 48 + 16 * k), reinterpret_cast<__m128i*>(p + 16 * k), v);
    }
  }
  return x;
}
#endif

}  // namespace

void VXSepiaRow24(uint8_t* Row, int X1, int X2, uint8_t Depth) {
  uint8_t* p = Row + 3 * static_cast<size_t>(X1);
  const int d = Depth;
  int x = X1;
#if defined(VX_TONE_SSSE3)
  static const bool ssse3 = __builtin_cpu_supports("ssse3"), avx2 = __builtin_cpu_supports("avx2");
  if (avx2 && X2 > X1) {
    const int done = SepiaAVX2(p, X2 - X1, Depth);
    x += done;
    p += 3 * static_cast<size_t>(done);
  }
  if (ssse3 && X2 > x) {
    const int done = SepiaSSSE3(p, X2 - x, Depth);
    x += done;
    p += 3 * static_cast<size_t>(done);
  }
#endif
  for (; x < X2; ++x, p += 3) {
    const int g = (p[0] + p[1] + p[2]) / 3;
    p[0] = static_cast<uint8_t>(g);
    p[1] = static_cast<uint8_t>(std::min(255, g + d));
    p[2] = static_cast<uint8_t>(std::min(255, g + 2 * d));
  }
}

}  // namespace vx
