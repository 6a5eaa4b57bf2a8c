#pragma once
// The body of the JPEG writer's round-trip fuzzer, shared by fuzz_jpeg_write.cpp and the test that
// replays its corpus. An input describes an image, the options of a save and Exif fields:
//   byte 0  the pixel format (modulo 10, plus 1: vx1g to vx32RGB)
//   byte 1  flags: 1 an alpha channel, 2 progressive, 4 optimised Huffman tables, 8 a grey
//           palette (vx8p), bits 4 and 5 JPEG_CromaSubsampling, bits 6 and 7 JPEG_DCTMethod (mod 3)
//   byte 2  JPEG_Quality (modulo 100, plus 1)
//   byte 3, 4  width and height (modulo 48, plus 1)
//   byte 5  JPEG_RestartInterval (bits 0 and 1) and JPEG_Smooth (the rest, 0 to 63)
//   byte 6  the resolution, both axes (plus 2)
//   byte 7  how many Exif fields follow (modulo 8): 3 bytes each, a field of the shared table (the
//           first byte) and its value (the others)
//   the rest  pixel bytes, repeated to fill the rows (then the alpha channel and palette)
// The image is saved into memory through the IO component, which must succeed and leave the bitmap
// as it was. libjpeg, given the pixels the writer holds the image in and the same settings, must
// code exactly the same datastream from the first table on (every conversion, row and setting
// reached libjpeg as the writer's header says). The file loads back, at the image's size without
// alpha, with every Exif field as it was set. VXFuzzJpegWriteCheck returns null when everything
// held, else what failed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "fuzz/write_image.h"
#include "codecs/common/write_source.h"
#include "codecs/exif/exif_tags.h"
#include "io/file_formats.h"
#include "io/io_params.h"
#include "io/vantrix_io.h"

#include <jpeglib.h>  // after the library's headers: it defines JPEG_APP0 and JPEG_COM as macros

namespace vx {

constexpr size_t kVXFuzzJpegWriteMaxInput = 8 + 8 * 3 + 48 * 48 * 13;

namespace fuzzjpegwrite {

// The datastream libjpeg codes from Rows (Components bytes a pixel in space In) with the
// settings; from its first DQT marker on. Empty when libjpeg fails.
inline std::vector<uint8_t> Reference(const std::vector<uint8_t>& Rows, int W, int H, int Components, J_COLOR_SPACE In,
                                      const TIOParams& P) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  err.error_exit = [](j_common_ptr) { std::abort(); };  // the settings are valid: libjpeg cannot fail
  err.emit_message = [](j_common_ptr, int) {};         // its notes (smoothing not done at 4:2:2) are not printed
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = JDIMENSION(W);
  c.image_height = JDIMENSION(H);
  c.input_components = Components;
  c.in_color_space = In;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, P.JPEG_Quality(), TRUE);
  if (In != JCS_GRAYSCALE && In != JCS_CMYK) {
    static const int kFactors[4][2] = {{4, 1}, {2, 2}, {2, 1}, {1, 1}};
    c.comp_info[0].h_samp_factor = kFactors[P.JPEG_CromaSubsampling()][0];
    c.comp_info[0].v_samp_factor = kFactors[P.JPEG_CromaSubsampling()][1];
  }
  c.dct_method = P.JPEG_DCTMethod() == ioJPEG_IFAST ? JDCT_IFAST : P.JPEG_DCTMethod() == ioJPEG_FLOAT ? JDCT_FLOAT : JDCT_ISLOW;
  c.optimize_coding = P.JPEG_OptimalHuffman() ? TRUE : FALSE;
  c.smoothing_factor = P.JPEG_Smooth();
  c.restart_in_rows = P.JPEG_RestartInterval();
  if (P.JPEG_Progressive()) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  const size_t row = size_t(W) * size_t(Components);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = const_cast<JSAMPROW>(Rows.data() + row * c.next_scanline);
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

// The bytes from the first DQT marker on (the tables, frame, scans): what follows the headers.
inline std::vector<uint8_t> FromTables(const std::vector<uint8_t>& J) {
  size_t p = 2;
  while (p + 4 <= J.size() && J[p] == 0xFF && J[p + 1] != 0xDB) p += 2 + (size_t(J[p + 2]) << 8 | J[p + 3]);
  return p < J.size() ? std::vector<uint8_t>(J.begin() + std::ptrdiff_t(p), J.end()) : std::vector<uint8_t>{};
}

// Sets table field T from two bytes to a value its tag's type holds, as the reader gives it back.
inline void SetField(const TVXExifTag& T, uint8_t A, uint8_t B, TIOParams& P) {
  const bool coordinate = T.Dir == TVXExifDir::Gps && (T.Tag == 2 || T.Tag == 4 || T.Tag == 20 || T.Tag == 22);
  switch (T.Kind) {
    case TVXExifKind::Text:
    case TVXExifKind::WideText: {
      std::string s = "v";
      for (int i = 0; i < A % 6; ++i) s.push_back(char('a' + (B + i) % 26));
      T.SetText(P, s);
      break;
    }
    case TVXExifKind::IntegerText: T.SetText(P, std::to_string(A)); break;
    case TVXExifKind::Integer: {
      const int max = T.Type == kVXTiffShort ? 65535 : T.Type == kVXTiffLong ? 1 << 24 : 255;
      T.SetNumber(P, double((A << 8 | B) % (max + 1)));
      break;
    }
    case TVXExifKind::Real:
      if (coordinate) T.SetNumber(P, T.Item == 2 ? (A % 240) / 4.0 : double(A % 60));
      else T.SetNumber(P, (T.Type == kVXTiffSRational && (B & 1) ? -1 : 1) * double(A) / double(1 + (B >> 1)));
      break;
  }
}

}  // namespace fuzzjpegwrite

inline const char* VXFuzzJpegWriteCheck(const uint8_t* Data, size_t Size) {
  using namespace fuzzjpegwrite;
  if (Size < 8) return nullptr;
  const auto pf = static_cast<TVXPixelFormat>(Data[0] % 10 + 1);
  const uint8_t flags = Data[1];
  const int w = Data[3] % 48 + 1, h = Data[4] % 48 + 1;
  const int fields = Data[7] % 8;
  if (Size < 8 + size_t(fields) * 3) return nullptr;
  const uint8_t* exif = Data + 8;
  const uint8_t* pixels = exif + fields * 3;
  const size_t count = Size - 8 - size_t(fields) * 3;
  size_t next = 0;
  auto take = [&]() -> uint8_t { return count ? pixels[next++ % count] : 0; };

  TVXBitmap src;
  if (!src.Allocate(w, h, pf)) return "the test image could not be made";
  VXFuzzFillRows(src, take);
  if (pf == vx8p) {
    src.SetPaletteUsed(take() + 1);
    for (int i = 0; i < 256; ++i) {
      const uint8_t r = take();
      src.SetPalette(i, (flags & 8) ? TRGB{r, r, r} : TRGB{take(), take(), r});
    }
  }
  if (flags & 1) VXFuzzFillAlpha(src, take);
  TVXBitmap before;
  before.Assign(&src);

  TVantrixIO io;
  io.SetAttachedVXBitmap(&src);
  TIOParams& p = io.Params();
  p.SetJPEG_Quality(Data[2] % 100 + 1);
  p.SetJPEG_Progressive((flags & 2) != 0);
  p.SetJPEG_OptimalHuffman((flags & 4) != 0);
  p.SetJPEG_CromaSubsampling(static_cast<TIOJPEGCromaSubsampling>(flags >> 4 & 3));
  p.SetJPEG_DCTMethod(static_cast<TIOJPEGDctMethod>((flags >> 6) % 3));
  p.SetJPEG_RestartInterval(Data[5] & 3);
  p.SetJPEG_Smooth(Data[5] >> 2);
  p.SetDpi(Data[6] + 2);  // a resolution below 2 reads as none
  const auto table = VXExifTags();
  for (int i = 0; i < fields; ++i) {
    const TVXExifTag& t = table[exif[3 * i] % table.size()];
    SetField(t, exif[3 * i + 1], exif[3 * i + 2], p);
    // An integer tag of several items is written whole: its other items too (an unset item, -1,
    // no SHORT holds).
    if (t.Kind == TVXExifKind::Integer && t.Count > 1)
      for (const TVXExifTag& o : table)
        if (o.Dir == t.Dir && o.Tag == t.Tag && o.Item != t.Item) SetField(o, exif[3 * i + 1], uint8_t(exif[3 * i + 2] + o.Item), p);
  }
  if (fields > 0) {
    // The fields as a block gives them back: an Exif version, and with GPS fields a GPS version
    // and an altitude reference.
    p.SetEXIF_HasEXIFData(true);
    if (p.EXIF_ExifVersion().empty()) p.SetEXIF_ExifVersion("0232");
    for (int i = 0; i < fields; ++i)
      if (table[exif[3 * i] % table.size()].Dir == TVXExifDir::Gps) {
        p.SetEXIF_GPSVersionID("2.2.0.0");
        if (p.EXIF_GPSAltitudeRef().empty()) p.SetEXIF_GPSAltitudeRef("0");
      }
  }
  TIOParams want;
  want.Assign(p);

  std::vector<uint8_t> file;
  if (!io.SaveToBuffer(file, fftJPEG)) return "the save failed";
  for (int y = 0; y < h; ++y)
    if (std::memcmp(src.ScanLine(y), before.ScanLine(y), size_t(src.Rowlen())) != 0) return "the save changed the bitmap";
  for (const std::string& warning : p.Warnings())
    if (warning.rfind("Exif tags", 0) == 0) return "an Exif field the harness set within its type was left out";

  // The pixels the writer codes, as the writer's header says, and libjpeg's datastream of them.
  bool greyPalette = pf == vx8p;  // every entry the pixels need is grey (the writer's test)
  for (int i = 0; greyPalette && i < VXPaletteEntriesNeeded(src); ++i) {
    const TRGB c = src.GetPalette(i);
    greyPalette = c.r == c.g && c.g == c.b;
  }
  const bool grey = pf == vx1g || pf == vx8g || pf == vx16g || pf == vx32f || greyPalette;
  const bool cmyk = pf == vxCMYK;
  const int comps = grey ? 1 : cmyk ? 4 : 3;
  std::unique_ptr<TVXBitmap> holder;
  TVXBitmap* held = pf == vx8p ? &src : VXSourceAs(src, grey ? vx8g : cmyk ? vxCMYK : vx24RGB, holder, false);
  if (!held) return "the test image could not be converted";
  std::vector<uint8_t> rows;
  for (int y = 0; y < h; ++y) {
    const auto* s = static_cast<const uint8_t*>(held->ScanLine(y));
    for (int x = 0; x < w; ++x) {
      if (pf == vx8p) {
        const TRGB c = src.GetPalette(s[x]);
        if (grey) rows.push_back(c.r);
        else rows.insert(rows.end(), {c.b, c.g, c.r});
      } else {
        rows.insert(rows.end(), s + size_t(x) * size_t(comps), s + size_t(x + 1) * size_t(comps));
      }
    }
  }
  const std::vector<uint8_t> reference =
      Reference(rows, w, h, comps, grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR, p);
  if (FromTables(file) != FromTables(reference)) return "the coded image differs from libjpeg's of the same pixels";

  TVantrixIO back;
  if (!back.LoadFromBuffer(file.data(), int64_t(file.size()), fftJPEG)) return "the saved file does not load";
  TVXBitmap& got = *back.VXBitmap();
  if (got.Width() != w || got.Height() != h) return "the loaded image has another size";
  if (VXHasTransparency(got)) return "the loaded image has transparency";
  if (fields > 0 && !(static_cast<const TIOEXIFParams&>(back.Params()) == static_cast<const TIOEXIFParams&>(want)))
    return "an Exif field differs";
  return nullptr;
}

}  // namespace vx
