// The Exif block of HEIF, AVIF, JPEG XL and WebP files (see exif_container.h): the container's
// wrapping taken off, the TIFF structure loaded by the JPEG reader's Exif block loader.
#include "codecs/exif/exif_container.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/common/resolution.h"
#include "codecs/exif/exif_block.h"
#include "io/writer.h"

namespace vx {

namespace {

constexpr uint8_t kIdentifier[] = {'E', 'x', 'i', 'f', 0, 0};

}  // namespace

bool VXLoadContainerExif(const uint8_t* Data, size_t Size, TVXExifWrapping Wrapping, TIOParams& Params) {
  if (!Data || !Params.GetMetaData()) return false;
  if (Wrapping == TVXExifWrapping::TiffHeaderOffset) {
    if (Size < 4) return false;
    const uint64_t offset = uint64_t(Data[0]) << 24 | uint64_t(Data[1]) << 16 | uint64_t(Data[2]) << 8 | Data[3];
    if (offset >= Size - 4) return false;
    Data += 4 + offset;
    Size -= 4 + size_t(offset);
  }
  if (Size >= sizeof kIdentifier && std::memcmp(Data, kIdentifier, sizeof kIdentifier) == 0) {
    Data += sizeof kIdentifier;
    Size -= sizeof kIdentifier;
  }
  if (Size == 0) return false;
  VXLoadExifBlock(Data, Size, false, Params);
  VXExifResolutionToDpi(Params);
  return true;
}

bool VXReadContainerExif(TIOParams& Params, TProgressRec& Progress, size_t Bytes, TVXExifWrapping Wrapping,
                         const std::function<bool(uint8_t*)>& Read) {
  if (Bytes == 0 || !Params.GetMetaData()) return false;
  // A library that stops filling its buffer at the bound gives one byte more: the size is not
  // named for a block past the bound.
  if (Bytes > kVXExifMaxContainerBytes) {
    VXAddWarning(Params, "the file's Exif block is larger than the 64 KB an Exif block may have: it was left out");
    return false;
  }
  if (int64_t(Bytes) > VXMemoryLeft(Progress)) {
    VXAddWarning(Params, "the file's Exif block of " + std::to_string(Bytes) +
                             " bytes is larger than the load's memory budget has left: it was left out");
    return false;
  }
  if (!VXClaimMemory(Progress, int64_t(Bytes), "the Exif block")) return false;
  std::vector<uint8_t> data(Bytes);
  bool loaded = false;
  if (Read(data.data()))
    loaded = VXLoadContainerExif(data.data(), data.size(), Wrapping, Params);
  else
    VXAddWarning(Params, "the file's Exif block could not be read: it was left out");
  VXReleaseMemory(Progress, int64_t(Bytes));
  return loaded;
}

void VXExifResolutionToDpi(TIOParams& Params) {
  const double x = Params.EXIF_XResolution(), y = Params.EXIF_YResolution();
  // Truncated toward zero, within the record's bounds; a value that is no number gives 0, which the
  // load replaces by the default resolution.
  Params.SetDpiX(std::isfinite(x) ? VXClampDpi(x) : 0);
  Params.SetDpiY(std::isfinite(y) ? VXClampDpi(y) : 0);
  // Setting the DPI set the Exif fields to the truncated values.
  Params.SetEXIF_XResolution(x);
  Params.SetEXIF_YResolution(y);
}

}  // namespace vx
