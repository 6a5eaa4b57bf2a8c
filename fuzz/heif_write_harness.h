#pragma once
// The HEIF writer's round trip, shared by fuzz_heif_write.cpp and the test that replays its corpus.
// VXFuzzHeifWriteCheck builds from the fuzzer's bytes a tiny image (at most 24 x 24: the encoders
// are slow) of any pixel format, with or without an alpha channel, and random writing parameters
// (HEVC or AV1, lossless or a quality, 8 or 10 bits); saves it through the HEIF writer into memory
// (called directly, so that an exception leaving it is seen here) and holds the file to:
// - the save succeeding and leaving the bitmap as it was;
// - libheif's decoder (the adapter's, in this process) reading it at the image's size, with an
//   alpha channel exactly when the image has transparency;
// - for lossless coding, every pixel and alpha value as the writer owes them at the reader's 8
//   bits: the colours of the library's conversion to 24-bit colour or 8-bit grey, or, at 10 (or
//   12) bits from a 16-bit source, the top bits the file keeps.
// Null when everything held, else what failed.
#include <libheif/heif.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "codecs/common/write_source.h"
#include "codecs/heif/heif_codec.h"
#include "fuzz/write_image.h"
#include "io/file_formats.h"
#include "io/io_params.h"
#include "io/reader.h"
#include "io/writer.h"

namespace vx {

constexpr size_t kVXFuzzHeifWriteMaxInput = 2048;

// The 8-bit view (red, green, blue, alpha) the writer owes each pixel of a lossless file of Bits
// bits a sample.
inline std::vector<uint8_t> VXHeifLosslessExpected(TVXBitmap& Image, int Bits) {
  const TVXPixelFormat pf = Image.PixelFormat();
  const bool grey = pf == vx1g || pf == vx8g || pf == vx16g || pf == vx32f;
  const bool deep = Bits > 8 && (pf == vx16g || pf == vx32f || pf == vx48RGB);
  std::unique_ptr<TVXBitmap> holder;
  TVXBitmap* src = VXSourceAs(Image, grey ? (deep ? vx16g : vx8g) : (deep ? vx48RGB : vx24RGB), holder, false);
  if (!src) return {};
  // A 16-bit sample kept to its top Bits bits (rounded, at most the largest), seen at 8 bits.
  auto top8 = [Bits](uint32_t v) {
    const int down = 16 - Bits;
    uint32_t t = (v + (1u << (down - 1))) >> down;
    if (t > (1u << Bits) - 1) t = (1u << Bits) - 1;
    return uint8_t((t << down) >> 8);
  };
  TVXBitmap* alpha = VXHasTransparency(Image) ? Image.AlphaChannelOpt() : nullptr;
  const int w = Image.Width(), h = Image.Height();
  std::vector<uint8_t> out;
  out.reserve(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t r, g, b;
      if (src->PixelFormat() == vx16g) {
        r = g = b = top8(static_cast<const uint16_t*>(src->ScanLine(y))[x]);
      } else if (src->PixelFormat() == vx48RGB) {
        const TRGB48 c = static_cast<const TRGB48*>(src->ScanLine(y))[x];
        r = top8(c.r), g = top8(c.g), b = top8(c.b);
      } else if (src->PixelFormat() == vx8g) {
        r = g = b = static_cast<const uint8_t*>(src->ScanLine(y))[x];
      } else {
        const TRGB c = static_cast<const TRGB*>(src->ScanLine(y))[x];
        r = c.r, g = c.g, b = c.b;
      }
      out.insert(out.end(), {r, g, b, alpha ? static_cast<const uint8_t*>(alpha->ScanLine(y))[x] : uint8_t(255)});
    }
  return out;
}

// The bits a sample the file has: HEIF_BitDepth, but 12 where libheif 1.15's AV1 encoder cannot
// write 10.
inline int VXHeifFileBits(const TIOParams& Params) {
  const bool oldLibheif = heif_get_version_number_major() == 1 && heif_get_version_number_minor() <= 15;
  return Params.HEIF_BitDepth() == 10 && Params.HEIF_Codec() == ioHEIF_AV1 && oldLibheif ? 12 : Params.HEIF_BitDepth();
}

inline const char* VXHeifWriteRoundTrip(TVXBitmap& Image, TIOParams& Params) {
  const TVXWriteImageStream writer = VXBuiltinWriteFunction(fftHEIF);
  if (!writer) return "no writer for the format";
  std::vector<uint8_t> file;
  if (const char* failed = VXFuzzSaveImage(Image, Params, writer, file)) return failed;

  TVXBitmap back;
  TIOParams backParams;
  bool backAborting = false;
  TProgressRec backProgress;
  backProgress.Aborting = &backAborting;
  try {
    kVXHEIFCodec.Decode(file.data(), file.size(), back, backParams, backProgress, false);
  } catch (...) {
    return "an exception left the decoder";
  }
  if (backAborting) return "libheif cannot read the file";
  if (back.Width() != Image.Width() || back.Height() != Image.Height()) return "libheif reads another size";
  const bool transparent = VXHasTransparency(Image);
  if (back.HasAlphaChannel() != transparent) return "libheif finds other transparency";
  if (!Params.HEIF_Lossless()) return nullptr;
  const std::vector<uint8_t> expected = VXHeifLosslessExpected(Image, VXHeifFileBits(Params));
  if (expected.empty()) return "the expected pixels could not be made";
  size_t i = 0;
  for (int y = 0; y < back.Height(); ++y)
    for (int x = 0; x < back.Width(); ++x, i += 4) {
      const TRGB c = back.Pixels(x, y);
      if (c.r != expected[i] || c.g != expected[i + 1] || c.b != expected[i + 2]) return "lossless coding changed a colour";
      if (transparent && back.Alpha(x, y) != expected[i + 3]) return "lossless coding changed an alpha value";
    }
  return nullptr;
}

// Input bytes as choices: pixel format, width, height, alpha (none, varied, all opaque), coding,
// lossless, quality, bit depth, palette entries used; then the bytes the pixels, the alpha channel
// and the palette are taken from.
inline const char* VXFuzzHeifWriteCheck(const uint8_t* Data, size_t Size) {
  TVXFuzzChoices in(Data, Size);
  const TVXPixelFormat pf = kVXFuzzWritePixelFormats[in.Pick(10)];
  const int w = in.Pick(24) + 1, h = in.Pick(24) + 1;
  const int alpha = in.Pick(3);
  TIOParams params;
  params.SetHEIF_Codec(in.Pick(2) ? ioHEIF_AV1 : ioHEIF_HEVC);
  params.SetHEIF_Lossless(in.Pick(2) != 0);
  params.SetHEIF_Quality(in.Pick(101));
  params.SetHEIF_BitDepth(in.Pick(2) ? 10 : 8);
  const int entries = in.Pick(256) + 1;
  TVXBitmap image(w, h, pf);
  if (image.Width() != w || image.Height() != h) return "the test bitmap could not be made";
  size_t at = 0;
  auto take = [&]() { return in.Fill(at++); };
  VXFuzzFillRows(image, take);
  if (pf == vx8p) {
    for (int i = 0; i < 256; ++i) image.SetPalette(i, TRGB{take(), take(), take()});
    image.SetPaletteUsed(entries);
  }
  if (alpha == 1) VXFuzzFillAlpha(image, take);
  if (alpha == 2) VXFuzzFillAlpha(image, [] { return uint8_t(255); });
  return VXHeifWriteRoundTrip(image, params);
}

}  // namespace vx
