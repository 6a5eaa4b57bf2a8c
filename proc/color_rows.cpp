/*
 * Per-row colour kernels for 8-bit pixels of 3 or 4 bytes (blue, green, red, and a fourth byte
 * that stays unchanged), plus a mapper for 16-bit rows. Builders make 256-entry tables for
 * intensity, contrast, gamma, thresholds and histogram stretching, and VXMapRow applies them to
 * each row. The saturating add and the threshold act on bytes directly through a repeating 48-byte
 * pattern. On x86-64 an AVX-512 path is chosen at run time for whole 192-byte stretches, and
 * narrower loops finish the rest. HSV work is done in integers on a 0..99 scale through shared
 * lookup tables, and HSL work in floating point.
 */
#include "proc/color_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define VX_COLOR_AVX512 1
#endif

#include "base/math.h"

namespace vx {

namespace {

uint8_t Clamp8(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

// Round(v) held to 0..255 first, so that huge or infinite values cannot overflow the conversion.
uint8_t RoundClamp8(double v) {
  // std::clamp passes NaN through unchanged and converting NaN is undefined, so NaN is mapped to 0
  // first.
  if (std::isnan(v)) return 0;
  return static_cast<uint8_t>(Round(std::clamp(v, 0.0, 255.0)));
}

TVXLut8 Identity() {
  TVXLut8 t;
  for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  return t;
}

// The 0..255 <-> 0..99 scales of the HSV model and the divisions of the forward conversion, as
// tables: d x 99 div V, and n x 60 div d (truncating) for -99 <= n <= 99.
struct THSVTables {
  uint8_t To99[256];
  uint8_t From99[100];
  uint8_t Sat[100][100];
  int16_t Hue[100][199];
  THSVTables() {
    // Both scales round, so a round trip is not exact: 128 gives 50, and 50 gives back
    // Round(128.79) = 129.
    for (int c = 0; c < 256; ++c) To99[c] = static_cast<uint8_t>(Round(c / 255.0 * 99));
    for (int c = 0; c < 100; ++c) From99[c] = static_cast<uint8_t>(Round(c / 99.0 * 255));
    for (int v = 0; v < 100; ++v)
      for (int d = 0; d < 100; ++d) Sat[v][d] = static_cast<uint8_t>(v == 0 ? 0 : d * 99 / v);
    for (int d = 0; d < 100; ++d)
      for (int n = -99; n <= 99; ++n) Hue[d][n + 99] = static_cast<int16_t>(d == 0 ? 0 : n * 60 / d);
  }
};

const THSVTables& HSVTables() {
  // The tables are built on first use, and C++ runs the initialisation of a function-local static
  // only once, even with several threads.
  static const THSVTables t;
  return t;
}

// The HSV model from components already on the 0..99 scale.
TVXHSV99 From99(const THSVTables& t, int r, int g, int b) {
  const int V = std::max({r, g, b}), m = std::min({r, g, b});
  // V - m never exceeds V, so the lookup stays inside the table; V = 0 forces S = 0 and hue 0.
  const int S = t.Sat[V][V - m];
  int H = 0;
  if (S != 0) {
    const int d = V - m;
    // On ties red is tested before green. Example: r = 99, g = 50, b = 0 gives d = 99, S = 99 and
    // H = 50 x 60 / 99 = 30.
    if (V == r) H = t.Hue[d][g - b + 99];
    else if (V == g) H = t.Hue[d][b - r + 99] + 120;
    else H = t.Hue[d][r - g + 99] + 240;
    // Only the red sector can give a negative angle (green below blue), down to -60; adding 360
    // brings it into 0..359.
    if (H < 0) H += 360;
  }
  return TVXHSV99{H, S, V};
}

// (H + o) mod 360, made non-negative, for any offset.
int WrapHue(int H, int32_t o) {
  // The sum is taken in 64 bits so an offset near the int32 limits cannot overflow. % keeps the
  // sign of the sum, hence the fix-up: H 10 with offset -50 gives -40, then 320.
  const int64_t h = (static_cast<int64_t>(H) + o) % 360;
  return static_cast<int>(h < 0 ? h + 360 : h);
}

int Clamp99(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, 99)); }

// Hue in turns wrapped into 0 .. 1.
double WrapTurn(double h) {
  // std::fmod keeps the sign of h, so -0.25 becomes 0.75.
  h = std::fmod(h, 1.0);
  return h < 0 ? h + 1 : h;
}

// One component of the usual HSL-to-RGB conversion, with t a hue in turns shifted by a third and
// wrapped once into 0..1. The result rises from p to q over the first sixth, stays at q up to a
// half, falls back to p by two thirds, and stays at p after that.
double HSLComponent(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (6 * t < 1) return p + (q - p) * 6 * t;
  if (2 * t < 1) return q;
  if (3 * t < 2) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

#if defined(VX_COLOR_AVX512)
bool HasVBMI() {
  // Checked once and cached; the byte permutes need VBMI and the byte masks need BW.
  static const bool has = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
  return has;
}

// A 256-entry byte table in four registers.
struct TLut512 {
  __m512i Q[4];
};

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) TLut512 LoadLut(const TVXLut8& T) {
  TLut512 l;
  for (int k = 0; k < 4; ++k) l.Q[k] = _mm512_loadu_si512(T.data() + 64 * k);
  return l;
}

// T[v] for 64 bytes: the low 7 bits pick from the table's lower or upper half, bit 7 the half.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i Lookup(const TLut512& T, __m512i v) {
  const __m512i lo = _mm512_permutex2var_epi8(T.Q[0], v, T.Q[1]);
  const __m512i hi = _mm512_permutex2var_epi8(T.Q[2], v, T.Q[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), lo, hi);
}

// Per register of a 192-byte stretch of pixels: the bytes of blue, green and red.
struct TChannelMasks {
  explicit TChannelMasks(int PixelBytes) {
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 64; ++i) {
        // 192 is a multiple of both 3 and 4, so each stretch starts on a pixel and the same masks
        // fit every stretch. With 4-byte pixels byte 3 gets no mask and keeps its value.
        const int c = (64 * k + i) % PixelBytes;
        const __mmask64 bit = __mmask64{1} << i;
        if (c == 0) B[k] |= bit;
        if (c == 1) G[k] |= bit;
        if (c == 2) R[k] |= bit;
      }
  }
  __mmask64 B[3] = {}, G[3] = {}, R[3] = {};
};

// The bytes n of Row through the tables, 192 at a time (three registers, whole pixels of 3 or 4
// bytes); returns the bytes done. The fourth byte of a 4-byte pixel keeps its value.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int64_t MapBytesVBMI(uint8_t* p, int64_t n, int PixelBytes,
                                                                            const TVXRGBTables& T) {
  const TLut512 tb = LoadLut(T.B), tg = LoadLut(T.G), tr = LoadLut(T.R);
  // Equal tables need one lookup per register instead of three blended ones.
  const bool same = T.B == T.G && T.G == T.R;
  // Built once, on the first call; the masks depend only on the pixel size.
  static const TChannelMasks masks3(3), masks4(4);
  const TChannelMasks& m = PixelBytes == 3 ? masks3 : masks4;
  const __mmask64 *mb = m.B, *mg = m.G, *mr = m.R;
  int64_t i = 0;
  for (; i + 192 <= n; i += 192)
    for (int k = 0; k < 3; ++k) {
      uint8_t* q = p + i + 64 * k;
      const __m512i v = _mm512_loadu_si512(q);
      __m512i r;
      if (same) {
        r = Lookup(tb, v);
        if (PixelBytes == 4) r = _mm512_mask_blend_epi8(mb[k] | mg[k] | mr[k], v, r);
      } else {
        r = _mm512_mask_blend_epi8(mb[k], v, Lookup(tb, v));
        r = _mm512_mask_blend_epi8(mg[k], r, Lookup(tg, v));
        r = _mm512_mask_blend_epi8(mr[k], r, Lookup(tr, v));
      }
      _mm512_storeu_si512(q, r);
    }
  return i;
}

bool HasAVX512BW() {
  static const bool has = __builtin_cpu_supports("avx512bw");
  return has;
}

// A 48-byte per-byte pattern (whole pixels of 3 or 4 bytes) as three registers of a 192-byte
// stretch.
struct TPattern512 {
  __m512i Q[3];
};

__attribute__((target("avx512f,avx512bw"))) TPattern512 Pattern(const uint8_t* P48) {
  alignas(64) uint8_t b[192];
  // 48 bytes hold 16 pixels of 3 bytes or 12 of 4, so four copies fill a 192-byte stretch in step
  // with the pixels. The buffer's 64-byte alignment allows the aligned loads below.
  for (int r = 0; r < 4; ++r) std::memcpy(b + 48 * r, P48, 48);
  TPattern512 r;
  for (int k = 0; k < 3; ++k) r.Q[k] = _mm512_load_si512(b + 64 * k);
  return r;
}

// Saturating add, then saturating subtract, per byte, 192 bytes a step; returns the bytes done.
__attribute__((target("avx512f,avx512bw"))) int64_t AddSaturate512(uint8_t* p, int64_t n, const uint8_t* Add48,
                                                                  const uint8_t* Sub48) {
  const TPattern512 a = Pattern(Add48), s = Pattern(Sub48);
  int64_t i = 0;
  for (; i + 192 <= n; i += 192)
    for (int k = 0; k < 3; ++k) {
      uint8_t* q = p + i + 64 * k;
      // VXAddSaturateRow makes at most one of the two patterns non-zero for each byte, so adding
      // then subtracting equals adding the offset with clamping: 250 plus 10 gives 255.
      _mm512_storeu_si512(q, _mm512_subs_epu8(_mm512_adds_epu8(_mm512_loadu_si512(q), a.Q[k]), s.Q[k]));
    }
  return i;
}

// Threshold per byte, 192 bytes a step: a value <= Down becomes DownVal, then one > Up UpVal.
__attribute__((target("avx512f,avx512bw"))) int64_t Threshold512(uint8_t* p, int64_t n, const uint8_t* Down48,
                                                                 const uint8_t* Up48, const uint8_t* DownVal48,
                                                                 const uint8_t* UpVal48) {
  const TPattern512 dn = Pattern(Down48), up = Pattern(Up48), dv = Pattern(DownVal48), uv = Pattern(UpVal48);
  int64_t i = 0;
  for (; i + 192 <= n; i += 192)
    for (int k = 0; k < 3; ++k) {
      uint8_t* q = p + i + 64 * k;
      const __m512i v = _mm512_loadu_si512(q);
      // The upper limit is tested on the value after the lower replacement, as in the scalar loop.
      const __m512i v1 = _mm512_mask_blend_epi8(_mm512_cmple_epu8_mask(v, dn.Q[k]), v, dv.Q[k]);
      _mm512_storeu_si512(q, _mm512_mask_blend_epi8(_mm512_cmpgt_epu8_mask(v1, up.Q[k]), v1, uv.Q[k]));
    }
  return i;
}
#endif

}  // namespace

// All three tables start as the identity; G and B are copied from R.
TVXRGBTables::TVXRGBTables() : R(Identity()), G(R), B(R) {}

bool TVXRGBTables::IsIdentity() const {
  const TVXLut8 id = Identity();
  return R == id && G == id && B == id;
}

TVXRGBTables VXIntensityTables(int32_t r, int32_t g, int32_t b) {
  TVXRGBTables t;
  for (int i = 0; i < 256; ++i) {
    const auto k = static_cast<size_t>(i);
    // The sum is formed in 64 bits before clamping, so any int32 offset works: with r = 40, 230
    // maps to 255 and 10 maps to 50.
    t.R[k] = Clamp8(int64_t{i} + r);
    t.G[k] = Clamp8(int64_t{i} + g);
    t.B[k] = Clamp8(int64_t{i} + b);
  }
  return t;
}

TVXRGBTables VXContrastTables(double vv, TRGB Mean) {
  double k;
  if (std::isnan(vv)) k = std::numeric_limits<double>::infinity();
  else k = vv >= 0 ? vv / 10 + 1 : 1 - std::sqrt(-vv) / 10;
  TVXRGBTables t;
  auto fill = [k](TVXLut8& T, int m) {
    for (int i = 0; i < 256; ++i) {
      // With mean 128 and k 2, 100 maps to 72, and 200 maps to 272, clamped to 255.
      const int d = i - m;
      // d = 0 keeps the mean even for an infinite k (0 x inf would be NaN).
      T[static_cast<size_t>(i)] = d == 0 ? static_cast<uint8_t>(m) : RoundClamp8(m + d * k);
    }
  };
  fill(t.R, Mean.r);
  fill(t.G, Mean.g);
  fill(t.B, Mean.b);
  return t;
}

bool VXGammaTable8(double Gamma, TVXLut8& T) {
  // The negated test also refuses zero, negative values and NaN, and leaves T as it was.
  if (!(Gamma > 0)) return false;
  // The exponent is 1 / Gamma: with Gamma 2, 64 maps to Round(0.50098 x 255) = 128.
  for (int i = 0; i < 256; ++i) T[static_cast<size_t>(i)] = RoundClamp8(std::pow(i / 255.0, 1 / Gamma) * 255);
  return true;
}

std::vector<uint16_t> VXGammaTable16(double Gamma) {
  // A refusal gives an empty vector; otherwise there are 65536 entries, one for each 16-bit value.
  if (!(Gamma > 0)) return {};
  std::vector<uint16_t> t(65536);
  for (int i = 0; i < 65536; ++i)
    t[static_cast<size_t>(i)] = static_cast<uint16_t>(Round(std::clamp(std::pow(i / 65535.0, 1 / Gamma) * 65535, 0.0, 65535.0)));
  return t;
}

TVXRGBTables VXThresholdTables(TRGB DownLimit, TRGB UpLimit, TRGB DownVal, TRGB UpVal) {
  TVXRGBTables t;
  // Limits of 0 and 255 on every component return the identity, so DownVal and UpVal are ignored
  // in that case, even though 0 would otherwise meet i <= 0.
  if (DownLimit == TRGB{0, 0, 0} && UpLimit == TRGB{255, 255, 255}) return t;
  auto fill = [](TVXLut8& T, uint8_t down, uint8_t up, uint8_t downVal, uint8_t upVal) {
    for (int i = 0; i < 256; ++i) {
      int v = i <= down ? downVal : i;
      // The upper test also applies to a replaced value. With down 50, up 200, DownVal 210 and
      // UpVal 255, 30 becomes 210 and then 255, while 100 stays 100.
      if (v > up) v = upVal;
      T[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
    }
  };
  fill(t.R, DownLimit.r, UpLimit.r, DownVal.r, UpVal.r);
  fill(t.G, DownLimit.g, UpLimit.g, DownVal.g, UpVal.g);
  fill(t.B, DownLimit.b, UpLimit.b, DownVal.b, UpVal.b);
  return t;
}

TVXLut8 VXThreshold2Table(int32_t Lo, int32_t Hi) {
  // 1 / k1 is Lo / 255, so a value i is lifted by (255 - i) x Lo / 255. k2 then scales whatever
  // lies above Lo by Hi / 255, and a Hi of 0 divides by 255 instead.
  const double k1 = Lo == 0 ? 0 : 255.0 / Lo;
  const double k2 = Hi == 0 ? 255 : 255.0 / Hi;
  TVXLut8 t;
  for (int i = 0; i < 256; ++i) {
    // With Lo 0 nothing is lifted (255 / 0 would otherwise stand in as 255 and lift 0 to 1).
    const double lifted = Lo == 0 ? i : i + (255 - i) / k1;
    // The -1..256 clamp keeps the value small before Trunc, and Clamp8 then narrows it to 0..255.
    int64_t v = Clamp8(Trunc(std::clamp(lifted, -1.0, 256.0)));
    // With Lo 51 and Hi 204: 0 lifts to 51 and stays there because it is not above Lo, while 100
    // lifts to 131 and becomes Trunc(131 / 1.25) = 104.
    if (v > Lo) v = Clamp8(Trunc(std::clamp(v / k2, -1.0, 256.0)));
    t[static_cast<size_t>(i)] = static_cast<uint8_t>(v);
  }
  return t;
}

TVXRGBTables VXHistEqualizeTables(TRGB Lo, TRGB Hi) {
  TVXRGBTables t;
  auto raised = [](uint8_t v) { return std::max<int>(v, 1); };
  // When each Lo equals its Hi (a Hi of 0 read as 1), the identity is returned. fill raises hi to
  // 1 in the same way, so the division below never divides by zero.
  if (Lo.r == raised(Hi.r) && Lo.g == raised(Hi.g) && Lo.b == raised(Hi.b)) return t;
  auto fill = [](TVXLut8& T, int lo, int hi) {
    hi = std::max(hi, 1);
    // A Lo of 255 would make the span 0, so 1 is used instead.
    const double span = lo == 255 ? 1 : 255 - lo;
    TVXLut8 a, b;
    for (int i = 0; i < 256; ++i) {
      a[static_cast<size_t>(i)] = RoundClamp8((i - lo) / span * 255);
      b[static_cast<size_t>(i)] = RoundClamp8(static_cast<double>(i) / hi * 255);
    }
    // The lo..255 range is stretched to 0..255 first and then scaled by 255 / hi: with lo 55 and
    // hi 200, 135 gives a = 102 and then Round(130.05) = 130.
    for (int i = 0; i < 256; ++i) T[static_cast<size_t>(i)] = b[a[static_cast<size_t>(i)]];
  };
  fill(t.R, Lo.r, Hi.r);
  fill(t.G, Lo.g, Hi.g);
  fill(t.B, Lo.b, Hi.b);
  return t;
}

void VXMapRow(uint8_t* Row, int X1, int X2, int PixelBytes, const TVXRGBTables& T) {
  const uint8_t *tb = T.B.data(), *tg = T.G.data(), *tr = T.R.data();
  uint8_t* p = Row + static_cast<int64_t>(X1) * PixelBytes;
  const uint8_t* end = Row + static_cast<int64_t>(X2) * PixelBytes;
#if defined(VX_COLOR_AVX512)
  // X1 and X2 are pixel indexes, so p starts on a pixel as the masks require. The VBMI path
  // returns how many bytes it mapped, and the loops below finish the rest.
  if (p < end && HasVBMI()) p += MapBytesVBMI(p, end - p, PixelBytes, T);
#endif
  if (PixelBytes == 3) {
    for (; p < end; p += 3) {
      const uint8_t b = p[0], g = p[1], r = p[2];
      p[0] = tb[b];
      p[1] = tg[g];
      p[2] = tr[r];
    }
    return;
  }
  // Pixels of other sizes are stepped by PixelBytes, and only their first three bytes are mapped.
  for (; p < end; p += PixelBytes) {
    const uint8_t b = p[0], g = p[1], r = p[2];
    p[0] = tb[b];
    p[1] = tg[g];
    p[2] = tr[r];
  }
}

void VXAddSaturateRow(uint8_t* Row, int X1, int X2, int PixelBytes, int32_t r, int32_t g, int32_t b) {
  // Per byte of a 48-byte stretch (16 pixels of 3 bytes or 12 of 4): what to add and to take away.
  const int32_t off[4] = {b, g, r, 0};
  alignas(16) uint8_t add[48], sub[48];
  for (int k = 0; k < 48; ++k) {
    // Offsets are held to -255..255, so the positive part fits add and the negative part fits sub,
    // and never both. For 4-byte pixels off[3] = 0 leaves the fourth byte unchanged.
    const int32_t o = std::clamp<int32_t>(off[k % PixelBytes], -255, 255);
    add[k] = static_cast<uint8_t>(std::max(o, 0));
    sub[k] = static_cast<uint8_t>(std::max(-o, 0));
  }
  uint8_t* p = Row + static_cast<int64_t>(X1) * PixelBytes;
  const int64_t n = static_cast<int64_t>(X2 - X1) * PixelBytes;
  int64_t i = 0;
#if defined(VX_COLOR_AVX512)
  // Each stage starts where the previous one stopped: AVX-512 for whole 192-byte stretches, SSE2
  // for 48-byte ones, then single bytes.
  if (n >= 192 && HasAVX512BW()) i = AddSaturate512(p, n, add, sub);
#endif
#if defined(__SSE2__)
  __m128i va[3], vs[3];
  for (int k = 0; k < 3; ++k) {
    va[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(add + 16 * k));
    vs[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(sub + 16 * k));
  }
  for (; i + 48 <= n; i += 48)
    for (int k = 0; k < 3; ++k) {
      auto* q = reinterpret_cast<__m128i*>(p + i + 16 * k);
      _mm_storeu_si128(q, _mm_subs_epu8(_mm_adds_epu8(_mm_loadu_si128(q), va[k]), vs[k]));
    }
#endif
  // i % 48 stays in step with the pattern because every earlier stage advances by a multiple of
  // 48. A byte of 10 with an offset of -20 gives 0.
  for (; i < n; ++i) {
    const int k = static_cast<int>(i % 48);
    p[i] = static_cast<uint8_t>(std::clamp(p[i] + add[k] - sub[k], 0, 255));
  }
}

void VXThresholdRow(uint8_t* Row, int X1, int X2, int PixelBytes, TRGB Down, TRGB Up, TRGB DownVal, TRGB UpVal) {
  // Per byte of a 48-byte stretch; the fourth byte of a 4-byte pixel maps onto itself.
  alignas(16) uint8_t dn[48], upl[48], dv[48], uv[48];
  // The fourth byte has limits 0 and 255 with values 0 and 255, so only 0 is replaced (by 0) and
  // nothing exceeds 255.
  const uint8_t d[4] = {Down.b, Down.g, Down.r, 0}, u[4] = {Up.b, Up.g, Up.r, 255};
  const uint8_t a[4] = {DownVal.b, DownVal.g, DownVal.r, 0}, z[4] = {UpVal.b, UpVal.g, UpVal.r, 255};
  for (int k = 0; k < 48; ++k) {
    const int c = k % PixelBytes;
    dn[k] = d[c], upl[k] = u[c], dv[k] = a[c], uv[k] = z[c];
  }
  uint8_t* p = Row + static_cast<int64_t>(X1) * PixelBytes;
  const int64_t n = static_cast<int64_t>(X2 - X1) * PixelBytes;
  int64_t i = 0;
#if defined(VX_COLOR_AVX512)
  if (n >= 192 && HasAVX512BW()) i = Threshold512(p, n, dn, upl, dv, uv);
#endif
#if defined(__SSE2__)
  auto load = [](const uint8_t* q) { return _mm_load_si128(reinterpret_cast<const __m128i*>(q)); };
  // SSE2 has no byte blend, so the mask keeps yes where its bits are set and no elsewhere.
  auto select = [](__m128i m, __m128i yes, __m128i no) { return _mm_or_si128(_mm_and_si128(m, yes), _mm_andnot_si128(m, no)); };
  for (; i + 48 <= n; i += 48)
    for (int k = 0; k < 3; ++k) {
      auto* q = reinterpret_cast<__m128i*>(p + i + 16 * k);
      const __m128i v = _mm_loadu_si128(q), down = load(dn + 16 * k), up = load(upl + 16 * k);
      // v <= down: min(v, down) == v; v > up: max(v, up) != up.
      const __m128i v1 = select(_mm_cmpeq_epi8(_mm_min_epu8(v, down), v), load(dv + 16 * k), v);
      const __m128i notAbove = _mm_cmpeq_epi8(_mm_max_epu8(v1, up), up);
      _mm_storeu_si128(q, select(notAbove, v1, load(uv + 16 * k)));
    }
#endif
  for (; i < n; ++i) {
    const int k = static_cast<int>(i % 48);
    // Same two steps as the SIMD paths: the lower test on the original byte, then the upper test
    // on its result.
    uint8_t v = p[i] <= dn[k] ? dv[k] : p[i];
    if (v > upl[k]) v = uv[k];
    p[i] = v;
  }
}

void VXMapRow48(uint16_t* Row, int X1, int X2, const uint16_t* Table, bool Red, bool Green, bool Blue) {
  // Each pixel has three 16-bit values, and Table needs an entry for every value that occurs, as
  // the 65536 entries from VXGammaTable16 provide. The flags select positions 0, 1 and 2 of each
  // pixel, in that order.
  for (uint16_t *p = Row + static_cast<int64_t>(X1) * 3, *end = Row + static_cast<int64_t>(X2) * 3; p < end; p += 3) {
    if (Red) p[0] = Table[p[0]];
    if (Green) p[1] = Table[p[1]];
    if (Blue) p[2] = Table[p[2]];
  }
}

TVXHSV99 VXRGBToHSV99(uint8_t R, uint8_t G, uint8_t B) {
  const THSVTables& t = HSVTables();
  // Pure red (255, 0, 0) becomes (99, 0, 0) and so H 0, S 99, V 99.
  return From99(t, t.To99[R], t.To99[G], t.To99[B]);
}

TVXHSVShift::TVXHSVShift(int32_t oHue, int32_t oSat, int32_t oVal, bool Cache) : fHue(oHue), fSat(oSat), fVal(oVal) {
  const THSVTables& t = HSVTables();
  // Greys are precomputed with a saturation offset of 0, so while the hue is fixed Row gives them
  // the value shift alone.
  for (int v = 0; v < 256; ++v) fGrey[v] = Shift(t.To99[v], t.To99[v], t.To99[v], 0);
  // Value-initialised: every entry starts at 0 (not yet computed).
  if (Cache) fCache = std::make_unique<std::atomic<uint32_t>[]>(100 * 100 * 100);
}

// HSV back to RGB on the 0..99 scale, with the offsets applied. The result holds blue, green and
// red in bits 0-7, 8-15 and 16-23.
uint32_t TVXHSVShift::Shift(int r99, int g99, int b99, int32_t s) const {
  const THSVTables& t = HSVTables();
  const TVXHSV99 c = From99(t, r99, g99, b99);
  const int H = WrapHue(c.H, fHue);
  const int S = Clamp99(int64_t{c.S} + s), V = Clamp99(int64_t{c.V} + fVal);
  int r, g, b;
  if (S == 0) {
    r = g = b = V;
  } else {
    const int h = H % 60;
    // 5940 is 99 x 60, and all three terms truncate. Example: H 30, S 99, V 99 gives h 30, e = 99
    // - 294030 / 5940 = 50, f = 50 and q = 0, so sector 0 yields (99, 50, 0).
    const int e = V - (S * V * (60 - h)) / 5940, f = V - (S * V * h) / 5940, q = V - (S * V) / 99;
    // H is 0..359, so H / 60 is 0..5 and the default case covers sector 5.
    switch (H / 60) {
      case 0: r = V, g = e, b = q; break;
      case 1: r = f, g = V, b = q; break;
      case 2: r = q, g = V, b = e; break;
      case 3: r = q, g = f, b = V; break;
      case 4: r = e, g = q, b = V; break;
      default: r = V, g = q, b = f; break;
    }
  }
  return uint32_t{t.From99[b]} | uint32_t{t.From99[g]} << 8 | uint32_t{t.From99[r]} << 16;
}

void TVXHSVShift::Row(uint8_t* Row, int X1, int X2, int PixelBytes) const {
  const THSVTables& t = HSVTables();
  // Members in locals: the byte stores below could alias them for the compiler.
  const uint8_t* to99 = t.To99;
  const uint32_t* grey = fGrey;
  std::atomic<uint32_t>* cache = fCache.get();
  // Greys bypass the saturation offset only while the hue is fixed. With a hue offset they go
  // through Shift with it and can gain colour.
  const bool hueMoves = fHue != 0;
  const int32_t sat = fSat;
  uint8_t* p = Row + static_cast<int64_t>(X1) * PixelBytes;
  for (int x = X1; x < X2; ++x, p += PixelBytes) {
    const uint8_t B = p[0], G = p[1], R = p[2];
    uint32_t v;
    if (R == G && G == B && !hueMoves) {
      v = grey[R];
    } else if (cache) {
      const int r = to99[R], g = to99[G], b = to99[B];
      // Three 0..99 indexes give 1,000,000 slots, one for each colour on that scale.
      std::atomic<uint32_t>& slot = cache[static_cast<size_t>((r * 100 + g) * 100 + b)];
      v = slot.load(std::memory_order_relaxed);
      // 0 marks a slot not yet computed; without the marker bit a computed black would also read
      // as 0.
      if (v == 0) {
        v = Shift(r, g, b, sat);
        // Bit 24 marks a computed entry; threads that meet the same colour store the same value.
        slot.store(v | 0x1000000u, std::memory_order_relaxed);
      }
    } else {
      v = Shift(to99[R], to99[G], to99[B], sat);
    }
    // Only the low 24 bits are written, so the marker bit never reaches the pixel, and a fourth
    // byte is left alone.
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
  }
}

void VXHSLShiftRow(uint8_t* Row, int X1, int X2, int PixelBytes, int32_t oHue, int32_t oSat, int32_t oLum) {
  // The offset is wrapped in whole degrees first, so every offset acts as the one in -359..359
  // of the same angle, to the last bit.
  const double hueTurns = static_cast<int32_t>(int64_t{oHue} % 360) / 360.0, lum = oLum / 100.0;
  uint8_t* p = Row + static_cast<int64_t>(X1) * PixelBytes;
  for (int x = X1; x < X2; ++x, p += PixelBytes) {
    const uint8_t B = p[0], G = p[1], R = p[2];
    // As in TVXHSVShift::Row, greys get the saturation offset only when the hue moves.
    const double s = (R != G || G != B || oHue != 0) ? oSat / 100.0 : 0;
    const double r = R / 255.0, g = G / 255.0, b = B / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const double L = (mx + mn) / 2;
    double H = 0, S = 0;
    if (mx != mn) {
      const double d = mx - mn;
      // The usual RGB-to-HSL conversion: hue in sixths from the sector of the maximum, divided by
      // 6 below into turns.
      S = L < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
      if (mx == r) H = (g - b) / d;
      else if (mx == g) H = (b - r) / d + 2;
      else H = (r - g) / d + 4;
      H /= 6;
      if (H < 0) H += 1;
    }
    const double h2 = WrapTurn(H + hueTurns);
    const double s2 = std::clamp(S + s, 0.0, 1.0), l2 = std::clamp(L + lum, 0.0, 1.0);
    double rr, gg, bb;
    if (s2 == 0) {
      rr = gg = bb = l2;
    } else {
      const double q = l2 <= 0.5 ? l2 * (1 + s2) : l2 + s2 - l2 * s2;
      const double pp = 2 * l2 - q;
      // Pure red with oHue 120 gives L 0.5, S 1 and H 0, so h2 is 1/3, q is 1 and pp is 0; the
      // components come out as red 0, green 1 and blue 0, which is pure green.
      rr = HSLComponent(pp, q, h2 + 1.0 / 3);
      gg = HSLComponent(pp, q, h2);
      bb = HSLComponent(pp, q, h2 - 1.0 / 3);
    }
    p[0] = RoundClamp8(bb * 255);
    p[1] = RoundClamp8(gg * 255);
    p[2] = RoundClamp8(rr * 255);
  }
}

}  // namespace vx
