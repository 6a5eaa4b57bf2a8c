#include "codecs/bmp/bmp_encode.h"

#include <cstring>
#include <memory>

#include "bitmap/bitmap.h"
#include "codecs/common/write_source.h"

namespace vx {

namespace {

#pragma pack(push, 1)
struct TBmpFileHeader {
  char Type[2];
  uint32_t Size;
  uint16_t Reserved1, Reserved2;
  uint32_t OffBits;
};
struct TBmpInfoHeader {
  uint32_t Size;
  int32_t Width, Height;
  uint16_t Planes, BitCount;
  uint32_t Compression, SizeImage;
  int32_t XPelsPerMeter, YPelsPerMeter;
  uint32_t ClrUsed, ClrImportant;
};
#pragma pack(pop)
static_assert(sizeof(TBmpFileHeader) == 14 && sizeof(TBmpInfoHeader) == 40);

}  // namespace

std::vector<uint8_t> VXEncodeBMP(TVXBitmap& Bitmap, int DpiX, int DpiY) {
  if (Bitmap.IsEmpty()) return {};
  std::unique_ptr<TVXBitmap> holder;
  TVXBitmap* src = VXRGB24Source(Bitmap, holder);
  if (!src) return {};
  const int w = src->Width(), h = src->Height();
  const int64_t rowBytes = (int64_t(w) * 3 + 3) / 4 * 4;
  const int64_t offBits = sizeof(TBmpFileHeader) + sizeof(TBmpInfoHeader);
  const int64_t fileSize = offBits + rowBytes * h;
  if (fileSize > INT32_MAX) return {};

  std::vector<uint8_t> out(size_t(fileSize), 0);
  TBmpFileHeader fh{{'B', 'M'}, uint32_t(fileSize), 0, 0, uint32_t(offBits)};
  TBmpInfoHeader ih{};
  ih.Size = sizeof ih;
  ih.Width = w;
  ih.Height = h;
  ih.Planes = 1;
  ih.BitCount = 24;
  ih.SizeImage = uint32_t(rowBytes * h);
  ih.XPelsPerMeter = int32_t(VXDpiToPixelsPerMetre(DpiX));
  ih.YPelsPerMeter = int32_t(VXDpiToPixelsPerMetre(DpiY));
  std::memcpy(out.data(), &fh, sizeof fh);
  std::memcpy(out.data() + sizeof fh, &ih, sizeof ih);
  TVXBitmapAccessGuard guard(*src, TVXDataAccess{vxdRead});
  for (int y = 0; y < h; ++y) {
    const void* row = src->ScanLine(y);
    if (row) std::memcpy(out.data() + offBits + rowBytes * (h - 1 - y), row, size_t(w) * 3);
  }
  return out;
}

}  // namespace vx
