// The WBMP reader (see wbmp_reader.h).
#include "codecs/pnm/wbmp_reader.h"

#include <cstdint>
#include <string>

#include "codecs/common/fields.h"
#include "codecs/common/image_size.h"
#include "codecs/common/row_progress.h"
#include "settings/global_settings.h"

namespace vx {

namespace {

// A multi-byte integer: seven bits per byte, most significant group first, bit 7 set while
// another byte follows; at most four bytes are read whatever the fourth says. False when the
// stream ends first.
bool ReadMultiByte(TVXStream& Stream, uint32_t& Value) {
  Value = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t b = 0;
    if (!VXReadU8(Stream, b)) return false;
    Value = (Value << 7) | (b & 0x7Fu);
    if ((b & 0x80) == 0) break;
  }
  return true;
}

}  // namespace

void VXReadWBMP(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress, bool Preview) {
  uint32_t type = 0, fixedHeader = 0, width = 0, height = 0;
  if (!ReadMultiByte(Stream, type) || !ReadMultiByte(Stream, fixedHeader) || !ReadMultiByte(Stream, width) ||
      !ReadMultiByte(Stream, height))
    return void(VXAbort(Progress, "the WBMP header is truncated"));
  if (type != 0) return void(VXAbort(Progress, "WBMP type " + std::to_string(type) + " is not supported"));
  if (fixedHeader != 0)
    return void(VXAbort(Progress, "WBMP fixed header " + std::to_string(fixedHeader) + " is not supported"));
  if (width == 0 || height == 0)
    return void(VXAbort(Progress, "invalid image size " + std::to_string(width) + " x " + std::to_string(height)));

  // At most 28 bits each: the fields hold them.
  IOParams.SetOriginalWidth(static_cast<int32_t>(width));
  IOParams.SetWidth(IOParams.OriginalWidth());
  IOParams.SetOriginalHeight(static_cast<int32_t>(height));
  IOParams.SetHeight(IOParams.OriginalHeight());
  IOParams.SetDpiX(VXGlobalSettings().DefaultDPIX());
  IOParams.SetDpiY(VXGlobalSettings().DefaultDPIY());
  IOParams.SetImageCount(1);
  IOParams.FreeColorMap();
  IOParams.SetBitsPerSample(1);
  IOParams.SetSamplesPerPixel(1);
  if (Preview) return;

  if (!VXCheckImageSize(width, height, 0, Progress)) return;
  const int64_t rowBytes = (int64_t(width) + 7) / 8, need = rowBytes * height, left = VXBytesLeft(Stream);
  if (left < need)
    return void(VXAbort(Progress, "the file is too short for a " + std::to_string(width) + " x " +
                                      std::to_string(height) + " image: " + std::to_string(left) +
                                      " bytes of image data, " + std::to_string(need) + " needed"));
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  if (!Bitmap.Allocate(w, h, vx1g)) return void(VXAbort(Progress, "not enough memory for the image"));
  // WBMP and vx1g agree: a set bit is white.
  TVXRowProgress rows(Progress, h);
  for (int y = 0; y < h; ++y) {
    if (!VXReadExact(Stream, Bitmap.ScanLine(y), rowBytes))
      return void(VXAbort(Progress, "the image data ends before the last row"));
    if (!rows.Step(y + 1)) return;
  }
}

}  // namespace vx
