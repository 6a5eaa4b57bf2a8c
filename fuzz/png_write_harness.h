#pragma once
// The PNG writer's round trip, shared by fuzz_png_write.cpp and the tests that replay its corpus
// and check the writer. VXPngWriteRoundTrip saves a bitmap through the writer of the format table
// (called directly, so that an exception leaving it is seen here) and holds the file to:
// - the save succeeding and leaving the bitmap and its alpha channel byte for byte as they were;
// - libpng decoding it, each pixel expanded to 16-bit red, green, blue and alpha, to exactly the
//   samples the writer owes the bitmap (VXPngExpected16): 8-bit samples times 257, 16-bit ones as
//   they are, palette entries, the alpha channel when it holds any transparency, the interlacing
//   asked for;
// - the library's own PNG reader loading it, in its converting and its native mode, with the
//   same size and the same pixels and alpha at the reader's 8 bits (exactly, for 16-bit grey in
//   native mode).
// VXFuzzPngWriteCheck builds the bitmap and the parameters from the fuzzer's bytes. Both return
// null when everything held, else what failed.
#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "codecs/common/write_source.h"
#include "fuzz/reader_contract.h"
#include "fuzz/write_image.h"
#include "io/file_formats.h"
#include "io/io_params.h"
#include "io/reader.h"
#include "io/writer.h"

namespace vx {

// ---- libpng's view of a file -------------------------------------------------------------------

struct TVXPngSamples16 {
  int Width = 0, Height = 0, ColorType = -1, Depth = 0;
  bool Interlaced = false;
  std::vector<uint16_t> RGBA;  // Width x Height pixels of red, green, blue, alpha
  bool Ok = false;
};

struct TVXPngMemoryInput {
  const uint8_t* Data;
  size_t Size, Pos;
};

inline void VXPngFuzzError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
inline void VXPngFuzzWarning(png_structp, png_const_charp) {}
inline void VXPngFuzzRead(png_structp png, png_bytep out, size_t n) {
  auto* in = static_cast<TVXPngMemoryInput*>(png_get_io_ptr(png));
  if (n > in->Size - in->Pos) png_error(png, "unexpected end of the file");
  std::memcpy(out, in->Data + in->Pos, n);
  in->Pos += n;
}

// Reads the header and sets every pixel to expand to 16-bit RGBA in the machine's byte order.
// No object with a destructor lives here: libpng's error jumps back over this frame.
inline bool VXPngFuzzHeader(png_structp png, png_infop info, TVXPngSamples16* s) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int interlace = 0;
  png_get_IHDR(png, info, &w, &h, &s->Depth, &s->ColorType, &interlace, nullptr, nullptr);
  s->Width = int(w);
  s->Height = int(h);
  s->Interlaced = interlace != PNG_INTERLACE_NONE;
  png_set_expand(png);
  png_set_expand_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
  png_set_swap(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return png_get_rowbytes(png, info) == size_t(w) * 8;
}

inline bool VXPngFuzzRows(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, info);
  return true;
}

inline TVXPngSamples16 VXDecodePng16(const std::vector<uint8_t>& File) {
  TVXPngSamples16 s;
  TVXPngMemoryInput in{File.data(), File.size(), 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, VXPngFuzzError, VXPngFuzzWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info) {
    png_set_read_fn(png, &in, VXPngFuzzRead);
    if (VXPngFuzzHeader(png, info, &s) && s.Width > 0 && s.Height > 0) {
      s.RGBA.resize(size_t(s.Width) * size_t(s.Height) * 4);
      std::vector<png_bytep> rows(size_t(s.Height));
      for (int y = 0; y < s.Height; ++y) rows[size_t(y)] = reinterpret_cast<png_bytep>(&s.RGBA[size_t(y) * size_t(s.Width) * 4]);
      s.Ok = VXPngFuzzRows(png, info, rows.data());
    }
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  return s;
}

// ---- what the writer owes a bitmap -------------------------------------------------------------

// The pixels of Image as 16-bit red, green, blue, alpha, as the PNG file must hold them: formats
// PNG has no place for converted as the writer converts them (CMYK and L*a*b* to 24-bit colour,
// floating-point grey to 16-bit grey, by the library's conversion: no colour profile here);
// alpha from the alpha channel when WithAlpha and it holds some transparency, else opaque.
inline std::vector<uint16_t> VXPngExpected16(TVXBitmap& Image, bool WithAlpha) {
  std::unique_ptr<TVXBitmap> holder;
  TVXBitmap* src = &Image;
  if (Image.PixelFormat() == vxCMYK || Image.PixelFormat() == vxCIELab) src = VXSourceAs(Image, vx24RGB, holder, false);
  if (Image.PixelFormat() == vx32f) src = VXSourceAs(Image, vx16g, holder, false);
  const int w = Image.Width(), h = Image.Height();
  std::vector<uint16_t> out(size_t(w) * size_t(h) * 4, 0);
  if (!src) return {};
  TVXBitmap* alpha = WithAlpha && VXHasTransparency(Image) ? Image.AlphaChannelOpt() : nullptr;
  for (int y = 0; y < h; ++y) {
    const auto* s = static_cast<const uint8_t*>(src->ScanLine(y));
    uint16_t* d = &out[size_t(y) * size_t(w) * 4];
    for (int x = 0; x < w; ++x, d += 4) {
      auto set8 = [&](uint8_t r, uint8_t g, uint8_t b) {
        d[0] = uint16_t(r * 257);
        d[1] = uint16_t(g * 257);
        d[2] = uint16_t(b * 257);
      };
      switch (src->PixelFormat()) {
        case vx1g: {
          const uint8_t v = ((s[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
          set8(v, v, v);
          break;
        }
        case vx8p: {
          const TRGB c = src->GetPalette(s[x]);
          set8(c.r, c.g, c.b);
          break;
        }
        case vx8g: set8(s[x], s[x], s[x]); break;
        case vx16g: d[0] = d[1] = d[2] = uint16_t(s[2 * x] | s[2 * x + 1] << 8); break;
        case vx32RGB: set8(s[4 * x + 2], s[4 * x + 1], s[4 * x]); break;
        case vx48RGB:
          for (int c = 0; c < 3; ++c) d[c] = uint16_t(s[6 * x + 2 * c] | s[6 * x + 2 * c + 1] << 8);
          break;
        default: set8(s[3 * x + 2], s[3 * x + 1], s[3 * x]); break;  // vx24RGB
      }
      d[3] = alpha ? uint16_t(static_cast<const uint8_t*>(alpha->ScanLine(y))[x] * 257) : 65535;
    }
  }
  return out;
}

// ---- the round trip -------------------------------------------------------------------------

inline const char* VXPngWriteRoundTrip(TVXBitmap& Image, TIOParams& Params, std::vector<uint8_t>* Saved = nullptr) {
  const TVXWriteImageStream writer = VXBuiltinWriteFunction(fftPNG);
  if (!writer) return "no writer for the format";
  std::vector<uint8_t> file;
  if (const char* failed = VXFuzzSaveImage(Image, Params, writer, file)) return failed;
  if (Saved) *Saved = file;

  // libpng: every sample exactly.
  const std::vector<uint16_t> expected = VXPngExpected16(Image, true);
  const TVXPngSamples16 decoded = VXDecodePng16(file);
  if (!decoded.Ok) return "libpng cannot read the file";
  if (decoded.Width != Image.Width() || decoded.Height != Image.Height()) return "libpng reads another size";
  if (decoded.Interlaced != Params.PNG_Interlaced()) return "the interlacing differs from the one asked for";
  if (decoded.RGBA != expected) return "libpng reads other samples than the bitmap's";

  // The library's reader, at its 8 bits.
  bool transparent = false;
  for (size_t i = 3; i < expected.size(); i += 4) transparent = transparent || expected[i] != 65535;
  for (bool native : {false, true}) {
    TVXFuzzRead r(file.data(), file.size());
    r.Params.SetNativePixelFormat(native);
    if (const char* broken = r.Run(VXBuiltinReadFunction(fftPNG), false)) return broken;
    if (r.Failed) return "the library's reader cannot read the file";
    TVXBitmap& b = r.Bitmap;
    if (b.Width() != Image.Width() || b.Height() != Image.Height()) return "the library's reader reads another size";
    TVXBitmap* a = b.AlphaChannelOpt();
    if (bool(a) != transparent) return "the library's reader finds other transparency";
    const bool exact16 = native && b.PixelFormat() == vx16g;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) {
        const uint16_t* e = &expected[(size_t(y) * size_t(b.Width()) + size_t(x)) * 4];
        const TRGB c = b.Pixels(x, y);
        if (c.r != e[0] >> 8 || c.g != e[1] >> 8 || c.b != e[2] >> 8) return "the library's reader reads other colours";
        if (exact16 && b.Pixels_vx16g(x, y) != e[0]) return "the library's reader reads other 16-bit grey";
        if (a && a->Pixels_vx8(x, y) != e[3] >> 8) return "the library's reader reads another alpha";
      }
  }
  return nullptr;
}

// ---- the fuzzer's input -----------------------------------------------------------------------

constexpr size_t kVXFuzzPngWriteMaxInput = 4096;

// Input bytes: pixel format, width, height, switches (alpha channel, opaque alpha, interlacing,
// filter), level, palette entries used, resolution; then the bytes the pixels, the alpha channel
// and the palette are taken from, in turn (a pattern when there are none).
inline const char* VXFuzzPngWriteCheck(const uint8_t* Data, size_t Size) {
  if (Size < 7) return nullptr;
  static constexpr TVXPixelFormat kFormats[] = {vx1g, vx8p, vx8g, vx16g, vx24RGB, vx32f, vxCMYK, vx48RGB, vxCIELab, vx32RGB};
  const TVXPixelFormat pf = kFormats[Data[0] % 10];
  const int w = Data[1] % 48 + 1, h = Data[2] % 48 + 1;
  const uint8_t flags = Data[3];
  const uint8_t* body = Data + 7;
  const size_t bodySize = Size - 7;
  size_t at = 0;
  auto next = [&]() -> uint8_t { return bodySize ? body[at++ % bodySize] : uint8_t(at++ * 73 + 19); };

  TVXBitmap image(w, h, pf);
  if (image.Width() != w || image.Height() != h) return "the test bitmap could not be made";
  for (int y = 0; y < h; ++y) {
    auto* row = static_cast<uint8_t*>(image.ScanLine(y));
    if (pf == vx32f) {
      for (int x = 0; x < w; ++x) static_cast<float*>(static_cast<void*>(row))[x] = float(next()) / 255.0f;
    } else {
      for (int64_t i = 0; i < image.Rowlen(); ++i) row[i] = next();
    }
  }
  if (pf == vx8p) {
    for (int i = 0; i < 256; ++i) image.SetPalette(i, TRGB{next(), next(), next()});
    image.SetPaletteUsed(Data[5]);
  }
  if (flags & 1) {
    TVXBitmap* a = image.AlphaChannel();
    for (int y = 0; y < h; ++y) {
      auto* row = static_cast<uint8_t*>(a->ScanLine(y));
      for (int x = 0; x < w; ++x) row[x] = (flags & 2) ? 255 : next();
    }
  }
  TIOParams params;
  params.SetPNG_Interlaced(flags & 4);
  params.SetPNG_Filter(TIOPNGFilter((flags >> 3) % 6));
  params.SetPNG_Compression(Data[4] % 10);
  params.SetDpi(Data[6]);
  return VXPngWriteRoundTrip(image, params);
}

}  // namespace vx
