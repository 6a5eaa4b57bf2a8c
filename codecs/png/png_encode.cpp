// The PNG encoder over libpng (see png_encode.h).
//
// libpng reports an error by calling a handler that must not return; the handler longjmps to the
// setjmp of the small guarded function that made the failing call. Those functions and the write
// callback hold no objects with destructors while libpng runs, so the jump passes over nothing
// that owns a resource; the output vector and the row buffer live in VXEncodePNG's frame.
#include "codecs/png/png_encode.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <memory>
#include <new>

#include "bitmap/bitmap.h"
#include "codecs/common/write_source.h"

namespace vx {

namespace {

void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

void OnWrite(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  bool ok = true;
  try {
    out->insert(out->end(), data, data + length);
  } catch (...) {
    ok = false;
  }
  if (!ok) png_error(png, "out of memory");
}

void OnFlush(png_structp) {}

bool WriteHeader(png_structp png, png_infop info, int w, int h, bool alpha, int DpiX, int DpiY) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (DpiX > 0 && DpiY > 0)
    png_set_pHYs(png, info, VXDpiToPixelsPerMetre(DpiX), VXDpiToPixelsPerMetre(DpiY), PNG_RESOLUTION_METER);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_write_info(png, info);
  return true;
}

bool WriteRow(png_structp png, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_row(png, row);
  return true;
}

bool WriteEnd(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, info);
  return true;
}

struct TPngWriter {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  ~TPngWriter() { png_destroy_write_struct(&Png, Info ? &Info : nullptr); }
};

}  // namespace

std::vector<uint8_t> VXEncodePNG(TVXBitmap& Bitmap, int DpiX, int DpiY, bool WithAlpha) {
  if (Bitmap.IsEmpty()) return {};
  std::unique_ptr<TVXBitmap> holder;
  TVXBitmap* src = VXRGB24Source(Bitmap, holder);
  if (!src) return {};
  TVXBitmap* alpha = WithAlpha ? Bitmap.AlphaChannelOpt() : nullptr;
  const int w = src->Width(), h = src->Height();
  if (alpha && (alpha->Width() != w || alpha->Height() != h)) alpha = nullptr;
  const int channels = alpha ? 4 : 3;

  std::vector<uint8_t> out;
  std::vector<uint8_t> row;
  try {
    row.resize(size_t(w) * channels);
  } catch (const std::bad_alloc&) {
    return {};
  }
  TPngWriter writer;
  writer.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
  if (!writer.Png) return {};
  writer.Info = png_create_info_struct(writer.Png);
  if (!writer.Info) return {};
  png_set_write_fn(writer.Png, &out, OnWrite, OnFlush);
  if (!WriteHeader(writer.Png, writer.Info, w, h, alpha != nullptr, DpiX, DpiY)) return {};

  TVXBitmapAccessGuard srcGuard(*src, TVXDataAccess{vxdRead});
  for (int y = 0; y < h; ++y) {
    const auto* bgr = static_cast<const uint8_t*>(src->ScanLine(y));
    const auto* a = alpha ? static_cast<const uint8_t*>(alpha->ScanLine(y)) : nullptr;
    if (!bgr || (alpha && !a)) return {};
    uint8_t* d = row.data();
    for (int x = 0; x < w; ++x, bgr += 3, d += channels) {
      d[0] = bgr[2];
      d[1] = bgr[1];
      d[2] = bgr[0];
      if (a) d[3] = a[x];
    }
    if (!WriteRow(writer.Png, row.data())) return {};
  }
  if (!WriteEnd(writer.Png, writer.Info)) return {};
  return out;
}

}  // namespace vx
