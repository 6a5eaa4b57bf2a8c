// The clipboard's PNG encoder: the PNG writer into memory (see png_encode.h).
#include "codecs/png/png_encode.h"

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "codecs/png/png_writer.h"
#include "io/io_params.h"

namespace vx {

std::vector<uint8_t> VXEncodePNG(TVXBitmap& Bitmap, int DpiX, int DpiY, bool WithAlpha) {
  if (Bitmap.IsEmpty()) return {};
  TIOParams params;
  params.SetDpiX(DpiX);
  params.SetDpiY(DpiY);
  params.SetPNG_Compression(1);
  params.SetPNG_Filter(ioPNG_FILTER_SUB);
  TVXMemoryStream stream;
  bool aborting = false;
  TProgressRec progress;
  // The writer signals a stop through this flag. It is checked after the write, so a stopped
  // encode also gives the empty result.
  progress.Aborting = &aborting;
  try {
    VXWritePNGImage(stream, Bitmap, params, progress, WithAlpha);
  } catch (...) {
    // Any exception from the writer, of whatever type, becomes the empty result that stands for a
    // failure.
    return {};
  }
  if (aborting) return {};
  // The bytes are copied out because the memory stream is local to this function.
  const auto* data = static_cast<const uint8_t*>(stream.Memory());
  return std::vector<uint8_t>(data, data + stream.Size());
}

}  // namespace vx
