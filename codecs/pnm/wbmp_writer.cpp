// The WBMP writer (see wbmp_writer.h).
#include "codecs/pnm/wbmp_writer.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/common/row_progress.h"
#include "codecs/common/write_source.h"
#include "io/writer.h"

namespace vx {

namespace {

// Appends Value as a multi-byte integer (at most 5 bytes for 32 bits; image sizes need at most 5).
void PutMultiByte(std::vector<uint8_t>& Out, uint32_t Value) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(Value & 0x7F);
    Value >>= 7;
  } while (Value);
  while (n > 1) Out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
  Out.push_back(groups[0]);
}

}  // namespace

void VXWriteWBMP(TVXStream& Stream, TVXBitmap& Bitmap, TIOParams& IOParams, TProgressRec& Progress) {
  if (Bitmap.IsEmpty() || Bitmap.PixelFormat() == vxnull) return void(VXAbort(Progress, "no image to save"));
  if (VXHasTransparency(Bitmap)) VXAddWarning(IOParams, "the WBMP format cannot hold an alpha channel: it was left out");
  std::unique_ptr<TVXBitmap> holder;
  TVXBitmap* bits = VXSourceAs(Bitmap, vx1g, holder, false);
  if (!bits) return void(VXAbort(Progress, "not enough memory to convert the image to black and white"));
  if (Bitmap.PixelFormat() != vx1g)
    VXAddWarning(IOParams, "the WBMP format holds black and white only: the image was converted to 1 bit");

  const int w = bits->Width(), h = bits->Height();
  const size_t rowBytes = (size_t(w) + 7) / 8;
  const auto lastMask = static_cast<uint8_t>(0xFF << ((8 - w % 8) % 8));
  std::vector<uint8_t> out = {0, 0};  // type 0, fixed header 0
  PutMultiByte(out, static_cast<uint32_t>(w));
  PutMultiByte(out, static_cast<uint32_t>(h));
  // Whole rows in blocks of about 64 KB.
  const size_t blockRows = std::max<size_t>(1, (size_t(64) << 10) / rowBytes);
  out.reserve(out.size() + blockRows * rowBytes);
  TVXBitmapAccessGuard read(*bits, TVXDataAccess{vxdRead});
  TVXRowProgress rows(Progress, h);
  for (int y = 0; y < h; ++y) {
    const auto* s = static_cast<const uint8_t*>(bits->ScanLine(y));
    out.insert(out.end(), s, s + rowBytes);
    out.back() &= lastMask;  // WBMP and vx1g agree: a set bit is white
    if (!rows.Step(y + 1)) return;
    if (out.size() >= blockRows * rowBytes || y + 1 == h) {
      Stream.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
      out.clear();
    }
  }
}

}  // namespace vx
