#include "codecs/bmp/bmp_encode.h"

#include <memory>

#include "base/stream.h"
#include "bitmap/bitmap.h"
#include "codecs/bmp/bmp_writer.h"
#include "codecs/common/write_source.h"
#include "io/io_params.h"
#include "io/writer.h"

namespace vx {

std::vector<uint8_t> VXEncodeBMP(TVXBitmap& Bitmap, int DpiX, int DpiY) {
  if (Bitmap.IsEmpty()) return {};
  // The BMP writer's file of the 24-bit form: its defaults are the 40-byte header and no
  // compression, and the form has no alpha channel.
  std::unique_ptr<TVXBitmap> holder;
  TVXBitmap* src = VXRGB24Source(Bitmap, holder);
  if (!src) return {};
  TIOParams params;
  params.SetDpiX(DpiX);
  params.SetDpiY(DpiY);
  TVXMemoryStream stream;
  bool aborting = false;
  TProgressRec progress;
  progress.Aborting = &aborting;
  VXRunWriter(&VXWriteBMP, stream, *src, params, progress);
  if (aborting) return {};
  return std::vector<uint8_t>(stream.Memory(), stream.Memory() + stream.Size());
}

}  // namespace vx
