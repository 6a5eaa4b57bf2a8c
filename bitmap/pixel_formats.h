#pragma once
// Pixel formats, their fixed bit and channel table, and the packed pixel records.
#include <cstdint>

#include "base/set.h"

namespace vx {

enum TVXPixelFormat : uint8_t {
  vxnull = 0, vx1g, vx8p, vx8g, vx16g, vx24RGB, vx32f, vxCMYK, vx48RGB, vxCIELab, vx32RGB
};

using TVXPixelFormatSet = TVXSet<TVXPixelFormat, uint16_t>;

constexpr int VXPixelFormatBits[] = {0, 1, 8, 8, 16, 24, 32, 32, 48, 24, 32};
constexpr int VXPixelFormatChannels[] = {0, 1, 1, 1, 1, 3, 1, 4, 3, 3, 4};
constexpr int VXPixelFormatCount = 11;

constexpr int BitsOf(TVXPixelFormat pf) { return pf < VXPixelFormatCount ? VXPixelFormatBits[pf] : 0; }
constexpr int ChannelsOf(TVXPixelFormat pf) { return pf < VXPixelFormatCount ? VXPixelFormatChannels[pf] : 0; }

// Row length in bytes of `width` pixels of `bits` bits, padded to a multiple of `alignment` bits
// (32 when not positive). The width-times-bits product is formed in 64 bits: a 32-bit product
// would wrap for very wide images and under-allocate. The padded bits are rounded up to whole
// bytes, so an alignment that is not a multiple of 8 still gives a row that holds all its pixels
// (for multiples of 8 this is the usual ((bits + A - 1) div A) * (A div 8)).
constexpr int64_t VXComputeRowLen(int64_t width, int bits, int alignment) {
  if (width <= 0 || bits <= 0) return 0;
  const int64_t a = alignment > 0 ? alignment : 32;
  const int64_t alignedBits = (width * bits + a - 1) / a * a;
  return (alignedBits + 7) / 8;
}

// Name as written in code ("vx24RGB"), "vxnull" for unknown values.
const char* VXPixelFormatName(TVXPixelFormat pf);

#pragma pack(push, 1)
struct TRGB {
  uint8_t b, g, r;
  constexpr bool operator==(const TRGB&) const = default;
};
struct TRGBA {
  uint8_t b, g, r, a;
  constexpr bool operator==(const TRGBA&) const = default;
};
struct TRGB48 {
  uint16_t r, g, b;
  constexpr bool operator==(const TRGB48&) const = default;
};
struct TCMYK {
  uint8_t c, m, y, k;
  constexpr bool operator==(const TCMYK&) const = default;
};
struct TCIELab {
  uint8_t l;
  int8_t a, b;
  constexpr bool operator==(const TCIELab&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(TRGB) == 3 && sizeof(TRGBA) == 4 && sizeof(TRGB48) == 6);
static_assert(sizeof(TCMYK) == 4 && sizeof(TCIELab) == 3);

constexpr TRGB CreateRGB(uint8_t r, uint8_t g, uint8_t b) { return TRGB{b, g, r}; }
// A TRGB packed in one integer: blue in bits 0-7, green 8-15, red 16-23.
constexpr uint32_t TRGBToInt(TRGB c) { return c.b | (c.g << 8) | (uint32_t(c.r) << 16); }
constexpr TRGB IntToTRGB(uint32_t v) {
  return TRGB{uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF), uint8_t((v >> 16) & 0xFF)};
}

enum TVXLocation : uint8_t { vxMemory = 0, vxFile = 1, vxTBitmap = 2 };
enum TVXMemoryAllocator : uint8_t { vxmaVCL = 0, vxmaSystem = 1, vxmaAuto = 2 };
enum TVXBitmapOrigin : uint8_t { vxboBOTTOMLEFT = 0, vxboTOPLEFT = 1 };
enum TVXDataAccessItem : uint8_t { vxdRead, vxdWrite };
using TVXDataAccess = TVXSet<TVXDataAccessItem, uint8_t>;
enum TVXDitherMethod : uint8_t { vxOrdered, vxThreshold, vxDithering };

}  // namespace vx
