#pragma once
// The raw record of a TVXBitmap, byte by byte (little-endian, no padding between fields):
//   head (20 bytes): magic "TVXBITMAPRAW", version (written 0, a negative one is refused),
//                    palette count P
//   P palette entries of 3 bytes (blue, green, red)
//   info (55 bytes): size, pixel format, Full, PaletteUsed, black and white values, channel
//                    offsets and their switch, contrast, BitAlignment
//   Height rows of R bytes, top first (R from Width, the format's bits and BitAlignment)
//   1 byte A: 1 when an alpha channel follows, else 0
//   with A = 1: Height alpha rows of Ra bytes (vx8g rows padded to 32 bits), then its Full byte
// Its size is R x H + 3P + 76, plus Ra x H + 1 with an alpha channel.
#include <cstdint>
#include <cstring>

namespace vx {

static_assert(sizeof(double) == 8, "the record holds 64-bit floating-point values");

#pragma pack(push, 1)
struct TVXRawRecordHead {
  char Magic[12];
  int32_t Version;
  int32_t PaletteCount;
};
struct TVXRawRecordInfo {
  int32_t Width;
  int32_t Height;
  uint8_t PixelFormat;
  uint8_t Full;
  int32_t PaletteUsed;
  double BlackValue;
  double WhiteValue;
  int32_t ChannelOffset[4];
  uint8_t EnableChannelOffset;
  int32_t Contrast;
  int32_t BitAlignment;
};
#pragma pack(pop)
static_assert(sizeof(TVXRawRecordHead) == 20);
static_assert(sizeof(TVXRawRecordInfo) == 55);

inline constexpr char kVXRawMagic[12] = {'T', 'V', 'X', 'B', 'I', 'T', 'M', 'A', 'P', 'R', 'A', 'W'};
// Bytes of the record around its rows: head, info and the alpha flag.
inline constexpr int64_t kVXRawFixedBytes = sizeof(TVXRawRecordHead) + sizeof(TVXRawRecordInfo) + 1;
// Alignment of the alpha channel's rows in the record, whatever the channel's own.
inline constexpr int kVXRawAlphaAlignment = 32;
// Palette entries a record may carry.
inline constexpr int32_t kVXRawMaxPalette = 256;

}  // namespace vx
