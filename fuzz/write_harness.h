#pragma once
// The body of the writers' round-trip fuzzer, shared by fuzz_write.cpp and the test that replays
// its corpus. An input describes an image and a save:
//   byte 0  the format (BMP, TGA, PCX: the value modulo 3)
//   byte 1  the pixel format (modulo 10, plus 1: vx1g to vx32RGB)
//   byte 2  flags: 1 an alpha channel, 2 compression (RLE; off for TGA's default on), 4 the load in
//           the reader's native pixel format, bits 3 to 5 BMP_Version (modulo 6)
//   byte 3, 4  width and height (modulo 64, plus 1)
//   byte 5  PaletteUsed of a vx8p image, less 1
//   byte 6, 7  the resolution (both axes, 16 bits, little-endian; below 2: not set, as a load
//           takes such a value for none)
//   the rest  pixel bytes, repeated to fill the rows (then the alpha channel and palette); float
//           pixels take a byte each (value / 255)
// The image is saved into memory through the IO component, which must succeed and leave the
// bitmap as it was; the file is loaded back, which must succeed, and must show the pixels of the
// image in the form the writer holds it in (the table below, from the writers' headers), the
// alpha values where the format keeps them (an all-transparent channel is dropped by the readers,
// which take such a channel for an unused one), and the resolution. VXFuzzWriteCheck returns null
// when everything held, else what failed. Faults are the sanitizers' to find.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "fuzz/write_image.h"
#include "io/file_formats.h"
#include "io/io_params.h"
#include "io/vantrix_io.h"

namespace vx {

// The longest input the fuzzer tries: a 64 x 64 image of the widest pixels and its alpha.
constexpr size_t kVXFuzzWriteMaxInput = 8 + 64 * 64 * 7;

namespace fuzzwrite {

inline bool IsGrey(TVXPixelFormat pf) { return pf == vx1g || pf == vx8g || pf == vx16g || pf == vx32f; }

// The pixel format the writer of Type holds an image of format pf in, and whether it keeps its
// transparency.
inline TVXPixelFormat HeldFormat(int32_t Type, TVXPixelFormat pf, bool Transparent, bool& KeepsAlpha) {
  KeepsAlpha = Transparent && Type != fftPCX;
  if (Type == fftTGA && IsGrey(pf)) return vx8g;  // with its alpha, if any
  if (KeepsAlpha) return vx24RGB;
  if (pf == vx1g) return vx1g;
  if (IsGrey(pf)) return vx8g;
  return pf == vx8p ? vx8p : vx24RGB;
}

inline bool AllAlphaIs(TVXBitmap& Alpha, uint8_t Value) {
  for (int y = 0; y < Alpha.Height(); ++y) {
    const auto* a = static_cast<const uint8_t*>(Alpha.ScanLine(y));
    for (int x = 0; x < Alpha.Width(); ++x)
      if (a[x] != Value) return false;
  }
  return true;
}

}  // namespace fuzzwrite

inline const char* VXFuzzWriteCheck(const uint8_t* Data, size_t Size) {
  using namespace fuzzwrite;
  if (Size < 8) return nullptr;
  static const int32_t kTypes[] = {fftBMP, fftTGA, fftPCX};
  const int32_t type = kTypes[Data[0] % 3];
  const auto pf = static_cast<TVXPixelFormat>(Data[1] % 10 + 1);
  const uint8_t flags = Data[2];
  const int w = Data[3] % 64 + 1, h = Data[4] % 64 + 1;
  const int dpi = Data[6] | Data[7] << 8;
  const uint8_t* pixels = Data + 8;
  const size_t count = Size - 8;
  size_t next = 0;
  auto take = [&]() -> uint8_t { return count ? pixels[next++ % count] : 0; };

  TVXBitmap src;
  if (!src.Allocate(w, h, pf)) return "the test image could not be made";
  VXFuzzFillRows(src, take);
  if (pf == vx8p) {
    src.SetPaletteUsed(Data[5] + 1);
    for (int i = 0; i < 256; ++i) src.SetPalette(i, TRGB{take(), take(), take()});
  }
  if (flags & 1) VXFuzzFillAlpha(src, take);
  TVXBitmap before;
  before.Assign(&src);

  TVantrixIO io;
  io.SetAttachedVXBitmap(&src);
  TIOParams& p = io.Params();
  const bool compress = (flags & 2) != 0;
  p.SetBMP_Compression(compress ? ioBMP_RLE : ioBMP_UNCOMPRESSED);
  p.SetBMP_Version(static_cast<TIOBMPVersion>((flags >> 3 & 7) % 6));
  p.SetTGA_Compressed(compress);
  p.SetPCX_Compression(compress ? ioPCX_RLE : ioPCX_UNCOMPRESSED);
  if (dpi >= 2) {
    p.SetDpiX(dpi);
    p.SetDpiY(dpi);
  }
  std::vector<uint8_t> file;
  if (!io.SaveToBuffer(file, type)) return "the save failed";
  for (int y = 0; y < h; ++y)
    if (std::memcmp(src.ScanLine(y), before.ScanLine(y), size_t(src.Rowlen())) != 0) return "the save changed the bitmap";

  bool transparent = false;
  if (TVXBitmap* a = src.AlphaChannelOpt()) transparent = !AllAlphaIs(*a, 255);
  const bool warned = !p.Warnings().empty();
  if (type == fftPCX && warned != transparent) return "the PCX alpha warning is missing or wrongly given";

  TVantrixIO back;
  back.Params().SetBMP_HandleTransparency(true);
  back.SetNativePixelFormat((flags & 4) != 0);
  if (!back.LoadFromBuffer(file.data(), int64_t(file.size()), type)) return "the saved file does not load";
  TVXBitmap& got = *back.VXBitmap();
  if (got.Width() != w || got.Height() != h) return "the loaded image has another size";

  bool keepsAlpha = false;
  TVXBitmap want;
  want.AssignEx(&src, false);
  want.SetPixelFormat(HeldFormat(type, pf, transparent, keepsAlpha));
  if (keepsAlpha && AllAlphaIs(*src.AlphaChannel(), 0)) keepsAlpha = false;  // dropped by the readers
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (!(got.Pixels(x, y) == want.Pixels(x, y))) return "a pixel differs";
      const int a = got.HasAlphaChannel() ? got.Alpha(x, y) : 255;
      if (a != (keepsAlpha ? src.Alpha(x, y) : 255)) return "an alpha value differs";
    }
  if (dpi >= 2 && type != fftTGA && (back.Params().DpiX() != dpi || back.Params().DpiY() != dpi))
    return "the resolution differs";
  return nullptr;
}

}  // namespace vx
