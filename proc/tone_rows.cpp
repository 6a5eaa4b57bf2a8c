#include "proc/tone_rows.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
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
#if defined(__SSE2__)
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

void VXSepiaRow24(uint8_t* Row, int X1, int X2, uint8_t Depth) {
  uint8_t* p = Row + 3 * static_cast<size_t>(X1);
  const int d = Depth;
  for (int x = X1; x < X2; ++x, p += 3) {
    const int g = (p[0] + p[1] + p[2]) / 3;
    p[0] = static_cast<uint8_t>(g);
    p[1] = static_cast<uint8_t>(std::min(255, g + d));
    p[2] = static_cast<uint8_t>(std::min(255, g + 2 * d));
  }
}

}  // namespace vx
