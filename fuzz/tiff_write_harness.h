#pragma once
// The TIFF writer's round trip, shared by fuzz_tiff_write.cpp, the test that replays its corpus and
// the writer's tests. VXTiffHolds holds a saved file to the image it was saved from: loaded by the
// library's reader in native pixel formats, the samples are exactly the image's where its format
// is kept (1-bit, 8-bit palette of more than 16 entries, 8 and 16-bit grey, float grey, CMYK,
// 48-bit RGB), the colours exactly its colours where it becomes 8-bit grey (1-bit with alpha) or
// RGB (small palettes, RGB, 32-bit RGB, L*a*b*, a palette with alpha), and the alpha values exactly its own
// wherever the format keeps alpha. VXFuzzTiffWriteCheck builds a bitmap and the options (pixel
// format, size, alpha, compression, byte order, BigTIFF) from the fuzzer's bytes, saves and
// checks: the save succeeds, or fails with a reason exactly when a fax compression meets an image
// that is not 1-bit; the bitmap is unchanged; the file holds the image. Both return null when
// everything held, else what failed.
#include <cstdint>
#include <cstring>
#include <vector>

#include "bitmap/bitmap.h"
#include "codecs/common/write_source.h"
#include "fuzz/write_image.h"
#include "io/file_formats.h"
#include "io/vantrix_io.h"

namespace vx {

// Whether a saved image of Src keeps its alpha: when it has transparency, except in float grey,
// L*a*b* and fax-coded files.
inline bool VXTiffKeepsAlpha(TVXBitmap& Src, bool Fax) {
  const TVXPixelFormat pf = Src.PixelFormat();
  return VXHasTransparency(Src) && pf != vx32f && pf != vxCIELab && !Fax;
}

// The pixel format the reader gives a saved image of Src (native formats asked for).
inline TVXPixelFormat VXTiffLoadsAs(TVXBitmap& Src, bool Fax) {
  const bool alpha = VXTiffKeepsAlpha(Src, Fax);
  switch (Src.PixelFormat()) {
    case vx1g: return alpha ? vx8g : vx1g;
    case vx8p: return alpha || VXPaletteEntriesNeeded(Src) <= 16 ? vx24RGB : vx8p;
    case vx8g:
    case vx16g:
    case vx32f:
    case vxCMYK:
    case vx48RGB: return Src.PixelFormat();
    default: return vx24RGB;
  }
}

// Page: the page of the file (0-based) that is to hold Src; Fax: it was saved with a fax
// compression.
inline const char* VXTiffHolds(const std::vector<uint8_t>& File, TVXBitmap& Src, int Page = 0, bool Fax = false) {
  TVantrixIO io;
  io.SetNativePixelFormat(true);
  io.Params().SetTIFF_ImageIndex(Page);
  if (!io.LoadFromBuffer(File.data(), int64_t(File.size()), fftTIFF)) return "the file does not load";
  TVXBitmap& got = *io.VXBitmap();
  const TVXPixelFormat pf = Src.PixelFormat();
  const bool alpha = VXTiffKeepsAlpha(Src, Fax);
  if (got.PixelFormat() != VXTiffLoadsAs(Src, Fax)) return "the file loads in another pixel format";
  if (got.Width() != Src.Width() || got.Height() != Src.Height()) return "the file loads at another size";
  const int w = Src.Width(), h = Src.Height();
  if (got.PixelFormat() == pf) {
    const size_t bytes = size_t((int64_t(w) * BitsOf(pf) + 7) / 8);
    for (int y = 0; y < h; ++y) {
      // The bits of a 1-bit row past its width are not pixels.
      const auto* g = static_cast<const uint8_t*>(got.ScanLine(y));
      const auto* s = static_cast<const uint8_t*>(Src.ScanLine(y));
      const size_t whole = pf == vx1g ? size_t(w / 8) : bytes;
      if (std::memcmp(g, s, whole) != 0) return "the samples differ";
      if (pf == vx1g && (w & 7) && ((g[whole] ^ s[whole]) & uint8_t(0xFF00 >> (w & 7)))) return "the bits differ";
    }
    if (pf == vx8p)
      for (int i = 0; i < VXPaletteEntriesNeeded(Src); ++i)
        if (!(got.GetPalette(i) == Src.GetPalette(i))) return "the palette differs";
  } else {
    TVXBitmap want;
    want.AssignEx(&Src, false);
    want.SetPixelFormat(vx24RGB);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (!(got.Pixels(x, y) == want.Pixels(x, y))) return "the colours differ";
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int g = got.HasAlphaChannel() ? got.Alpha(x, y) : 255;
      if (g != (alpha ? Src.Alpha(x, y) : 255)) return "the alpha differs";
    }
  return nullptr;
}

inline const char* VXFuzzTiffWriteCheck(const uint8_t* Data, size_t Size) {
  if (Size > 8192) return nullptr;
  static const TIOTIFFCompression kCompressions[] = {ioTIFF_UNCOMPRESSED, ioTIFF_PACKBITS, ioTIFF_LZW,
                                                     ioTIFF_DEFLATE,      ioTIFF_ZIP,      ioTIFF_CCITT1D,
                                                     ioTIFF_G3FAX1D,      ioTIFF_G3FAX2D,  ioTIFF_G4FAX};
  TVXFuzzChoices in(Data, Size);
  const TVXPixelFormat pf = kVXFuzzWritePixelFormats[in.Pick(10)];
  const int w = 1 + in.Pick(70), h = 1 + in.Pick(40);
  const uint8_t flags = in.Byte();
  const bool alpha = flags & 1, bigEndian = flags & 2, big = flags & 4, tiles = flags & 8, fill2 = flags & 16;
  const TIOTIFFCompression c = kCompressions[in.Pick(9)];
  const int entries = 1 + in.Pick(256);
  TVXBitmap b;
  if (!b.Allocate(w, h, pf)) return nullptr;
  size_t k = 0;
  for (int y = 0; y < h; ++y) {
    auto* p = static_cast<uint8_t*>(b.ScanLine(y));
    for (int64_t i = 0; i < b.Rowlen(); ++i) p[i] = in.Fill(k++);
    if (pf == vx32f)
      for (int x = 0; x < w; ++x) reinterpret_cast<float*>(p)[x] = float(in.Fill(k++)) / 255.0f;
    if (pf == vx8p)
      for (int x = 0; x < w; ++x) p[x] = uint8_t(p[x] % entries);
  }
  if (pf == vx8p) {
    for (int i = 0; i < 256; ++i, k += 3) b.SetPalette(i, TRGB{in.Fill(k), in.Fill(k + 1), in.Fill(k + 2)});
    b.SetPaletteUsed(entries);
  }
  if (alpha)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b.SetAlpha(x, y, in.Fill(k++));
  const std::vector<uint8_t> before = VXFuzzBitmapBytes(b);
  TVantrixIO io;
  io.SetAttachedVXBitmap(&b);
  TIOParams& p = io.ActiveParams();
  p.SetTIFF_Compression(c);
  p.SetTIFF_ByteOrder(bigEndian ? ioBigEndian : ioLittleEndian);
  p.SetTIFF_BigTIFF(big);
  if (tiles) {
    p.SetTIFF_TileWidth(flags & 32 ? 32 : 16);
    p.SetTIFF_TileHeight(flags & 64 ? 32 : 16);
  }
  p.SetTIFF_FillOrder(fill2 ? 2 : 1);
  std::vector<uint8_t> file;
  const bool ok = io.SaveToBuffer(file, fftTIFF);
  if (VXFuzzBitmapBytes(b) != before) return "the save changed the bitmap";
  const bool fax = c == ioTIFF_CCITT1D || c == ioTIFF_G3FAX1D || c == ioTIFF_G3FAX2D || c == ioTIFF_G4FAX;
  if (fax && pf != vx1g) return ok ? "a fax compression took an image that is not 1-bit" : nullptr;
  if (!ok) return "the save failed";
  return VXTiffHolds(file, b, 0, fax);
}

}  // namespace vx
