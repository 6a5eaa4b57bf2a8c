#pragma once
// JPEG fixtures for the reader's tests, made with libjpeg's encoder in memory, and the plain
// libjpeg decode the reader's pixels are held to. Encoder errors fail the test (an exception).
// A datastream can be taken apart into its marker segments and put together again, so that a
// test can make it declare what its data does not hold.
#include <cstdio>  // jpeglib.h needs FILE and size_t

#include <jpeglib.h>
#undef JPEG_APP0
#undef JPEG_COM

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace vx::test {

struct TJpegMarker {
  int Code;  // 0xE0 + n for APPn, 0xFE for COM
  std::vector<uint8_t> Data;
};

struct TJpegSpec {
  int Width = 32, Height = 24;
  int Components = 3;                 // 1 grey, 3 colour, 4 CMYK
  J_COLOR_SPACE Input = JCS_RGB;      // of the pixels given
  J_COLOR_SPACE Stored = JCS_UNKNOWN; // the file's colour space; JCS_UNKNOWN: libjpeg's default
  int Quality = 90;
  bool Progressive = false;
  bool Arithmetic = false;
  int RestartRows = 0;
  bool WriteJFIF = true;
  int DensityUnit = 0, XDensity = 1, YDensity = 1;
  bool Subsample = true;              // 2x2 luma sampling (4:2:0); false: 4:4:4
  int LumaH = 0, LumaV = 0;           // other luma sampling factors (4:2:2 is 2 x 1); 0: as Subsample says
  int RestartMCUs = 0;                // a restart marker every so many MCUs (over RestartRows)
  std::vector<TJpegMarker> Markers;   // written after the JFIF header, in order
};

// A deterministic picture of Components samples per pixel, row-major, top row first.
inline std::vector<uint8_t> JpegTestPixels(int W, int H, int Components) {
  std::vector<uint8_t> p(size_t(W) * H * Components);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      for (int c = 0; c < Components; ++c)
        p[(size_t(y) * W + x) * Components + c] = uint8_t((x * 7 + y * 3 + c * 60 + (x * y) % 13 * 5) & 0xFF);
  return p;
}

namespace jpeg_builder_detail {
struct TErr {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  int warnings = 0, lastWarning = 0;
};
inline void Emit(j_common_ptr c, int level) {
  if (level != -1) return;
  auto* e = reinterpret_cast<TErr*>(c->err);
  ++e->warnings;
  e->lastWarning = c->err->msg_code;
}
[[noreturn]] inline void Exit(j_common_ptr c) { std::longjmp(reinterpret_cast<TErr*>(c->err)->jump, 1); }
}  // namespace jpeg_builder_detail

// Tables-only and image-only datastreams (TablesOut non-null) or one whole datastream.
inline std::vector<uint8_t> EncodeJpeg(const TJpegSpec& s, const std::vector<uint8_t>& pixels,
                                       std::vector<uint8_t>* TablesOut = nullptr) {
  jpeg_compress_struct c{};
  jpeg_builder_detail::TErr err{};
  c.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = jpeg_builder_detail::Exit;
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  unsigned char* tmem = nullptr;
  unsigned long tsize = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    std::free(mem);
    std::free(tmem);
    throw std::runtime_error("libjpeg could not encode the fixture");
  }
  jpeg_create_compress(&c);
  c.image_width = JDIMENSION(s.Width);
  c.image_height = JDIMENSION(s.Height);
  c.input_components = s.Components;
  c.in_color_space = s.Input;
  jpeg_set_defaults(&c);
  if (s.Stored != JCS_UNKNOWN) jpeg_set_colorspace(&c, s.Stored);
  jpeg_set_quality(&c, s.Quality, TRUE);
  if (s.Progressive) jpeg_simple_progression(&c);
  c.arith_code = s.Arithmetic ? TRUE : FALSE;
  c.restart_in_rows = s.RestartRows;
  if (!s.WriteJFIF) c.write_JFIF_header = FALSE;  // jpeg_set_colorspace chose it by colour space
  c.density_unit = UINT8(s.DensityUnit);
  c.X_density = UINT16(s.XDensity);
  c.Y_density = UINT16(s.YDensity);
  if (!s.Subsample)
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  if (s.LumaH > 0 && s.LumaV > 0) {
    c.comp_info[0].h_samp_factor = s.LumaH;
    c.comp_info[0].v_samp_factor = s.LumaV;
  }
  if (s.RestartMCUs > 0) c.restart_interval = unsigned(s.RestartMCUs);
  if (TablesOut) {
    jpeg_mem_dest(&c, &tmem, &tsize);
    jpeg_write_tables(&c);
    TablesOut->assign(tmem, tmem + tsize);
    std::free(tmem);
    tmem = nullptr;
    jpeg_mem_dest(&c, &mem, &size);
    jpeg_start_compress(&c, FALSE);  // tables already written
  } else {
    jpeg_mem_dest(&c, &mem, &size);
    jpeg_start_compress(&c, TRUE);
  }
  for (const TJpegMarker& m : s.Markers) jpeg_write_marker(&c, m.Code, m.Data.data(), unsigned(m.Data.size()));
  const size_t row = size_t(s.Width) * s.Components;
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = const_cast<JSAMPROW>(pixels.data() + row * c.next_scanline);
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> out(mem, mem + size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

inline std::vector<uint8_t> EncodeJpeg(const TJpegSpec& s) {
  return EncodeJpeg(s, JpegTestPixels(s.Width, s.Height, s.Components));
}

// libjpeg's own decode of a datastream in Out space at 1/Denom scale, rows top first; warnings
// are counted in *Warnings. Empty when libjpeg fails.
struct TPlainDecode {
  int Width = 0, Height = 0, Components = 0;
  std::vector<uint8_t> Pixels;
  int Warnings = 0;
  int LastWarning = 0;  // the code of the last warning
};

inline TPlainDecode DecodeJpegPlain(const std::vector<uint8_t>& file, J_COLOR_SPACE Out, int Denom = 1,
                                    J_DCT_METHOD Dct = JDCT_ISLOW) {
  TPlainDecode r;
  jpeg_decompress_struct d{};
  jpeg_builder_detail::TErr err{};
  d.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = jpeg_builder_detail::Exit;
  err.pub.emit_message = jpeg_builder_detail::Emit;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return TPlainDecode{};
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&d, TRUE);
  d.out_color_space = Out;
  d.scale_num = 1;
  d.scale_denom = unsigned(Denom);
  d.dct_method = Dct;
  jpeg_start_decompress(&d);
  r.Width = int(d.output_width);
  r.Height = int(d.output_height);
  r.Components = d.output_components;
  r.Pixels.resize(size_t(r.Width) * r.Height * r.Components);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = r.Pixels.data() + size_t(d.output_scanline) * r.Width * r.Components;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  r.Warnings = err.warnings;
  r.LastWarning = err.lastWarning;
  jpeg_destroy_decompress(&d);
  return r;
}

// An APP2 ICC chunk: "ICC_PROFILE", NUL, number, count, then the bytes.
inline TJpegMarker IccChunk(int Number, int Count, const std::vector<uint8_t>& Bytes) {
  TJpegMarker m{0xE2, {}};
  const char name[] = "ICC_PROFILE";
  m.Data.assign(name, name + sizeof name);
  m.Data.push_back(uint8_t(Number));
  m.Data.push_back(uint8_t(Count));
  m.Data.insert(m.Data.end(), Bytes.begin(), Bytes.end());
  return m;
}

inline TJpegMarker TextMarker(int Code, const std::string& s) { return TJpegMarker{Code, std::vector<uint8_t>(s.begin(), s.end())}; }

// ---- datastreams taken apart, for files that declare what they do not hold ----

// One marker segment of a datastream; an SOS segment keeps its scan's entropy-coded data (restart
// markers included) with it.
struct TJpegPart {
  uint8_t Marker = 0;
  std::vector<uint8_t> Body;  // the bytes after the length field
  std::vector<uint8_t> Data;  // after an SOS: the scan's coded data
  int Length = -1;            // the length field written; -1: the body's size and 2
};

// The segments of File between its SOI and its EOI (or its end).
inline std::vector<TJpegPart> SplitJpeg(const std::vector<uint8_t>& File) {
  std::vector<TJpegPart> parts;
  size_t i = 2;
  while (i + 1 < File.size()) {
    if (File[i] != 0xFF || File[i + 1] == 0xFF) {
      ++i;
      continue;
    }
    const uint8_t m = File[i + 1];
    if (m == 0xD9 || i + 4 > File.size()) break;
    const size_t len = size_t(File[i + 2]) << 8 | File[i + 3];
    TJpegPart p;
    p.Marker = m;
    const size_t end = std::min(File.size(), i + 2 + len);
    p.Body.assign(File.begin() + long(i + 4), File.begin() + long(end));
    i = end;
    if (m == 0xDA) {
      size_t j = i;
      while (j + 1 < File.size() && !(File[j] == 0xFF && File[j + 1] != 0 && (File[j + 1] < 0xD0 || File[j + 1] > 0xD7))) ++j;
      if (j + 1 >= File.size()) j = File.size();
      p.Data.assign(File.begin() + long(i), File.begin() + long(j));
      i = j;
    }
    parts.push_back(std::move(p));
  }
  return parts;
}

// SOI, the segments, then EOI when asked.
inline std::vector<uint8_t> JoinJpeg(const std::vector<TJpegPart>& Parts, bool EOI = true) {
  std::vector<uint8_t> out = {0xFF, 0xD8};
  for (const TJpegPart& p : Parts) {
    const int len = p.Length >= 0 ? p.Length : int(p.Body.size() + 2);
    out.insert(out.end(), {0xFF, p.Marker, uint8_t(len >> 8), uint8_t(len)});
    out.insert(out.end(), p.Body.begin(), p.Body.end());
    out.insert(out.end(), p.Data.begin(), p.Data.end());
  }
  if (EOI) out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// The first segment of the marker; null when there is none.
inline TJpegPart* FindPart(std::vector<TJpegPart>& Parts, uint8_t Marker) {
  for (TJpegPart& p : Parts)
    if (p.Marker == Marker) return &p;
  return nullptr;
}

// The frame header (SOF0, SOF1, SOF2 or SOF9 as libjpeg writes them); null when there is none.
inline TJpegPart* FrameHeader(std::vector<TJpegPart>& Parts) {
  for (TJpegPart& p : Parts)
    if (p.Marker == 0xC0 || p.Marker == 0xC1 || p.Marker == 0xC2 || p.Marker == 0xC9 || p.Marker == 0xCA) return &p;
  return nullptr;
}

// Sets the size a frame header declares.
inline void DeclareSize(TJpegPart& Frame, int Width, int Height) {
  Frame.Body[1] = uint8_t(Height >> 8);
  Frame.Body[2] = uint8_t(Height);
  Frame.Body[3] = uint8_t(Width >> 8);
  Frame.Body[4] = uint8_t(Width);
}

}  // namespace vx::test
