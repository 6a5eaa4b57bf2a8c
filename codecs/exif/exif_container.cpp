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

// The tags of a first directory the Exif fields come from: the descriptive texts, the rating and
// the Windows texts, the orientation, the resolution, and the Exif and GPS pointers.
bool IsExifTag(uint16_t Tag) {
  switch (Tag) {
    case 270: case 271: case 272: case 274: case 282: case 283: case 296: case 305: case 306: case 315:
    case 18246: case 33432: case 34665: case 34853: case 40091: case 40092: case 40093: case 40094: case 40095:
      return true;
    default: return false;
  }
}

// A JPEG XR file's header (little-endian, its mark, the first directory's offset) and a first
// directory, within Data, holding at least one of the Exif tags.
bool JpegXRHasExif(const uint8_t* Data, size_t Size) {
  if (Size < 8 || Data[0] != 'I' || Data[1] != 'I' || Data[2] != 0xBC || Data[3] > 1) return false;
  const uint64_t dir = uint64_t(Data[4]) | uint64_t(Data[5]) << 8 | uint64_t(Data[6]) << 16 | uint64_t(Data[7]) << 24;
  if (dir > Size - 2) return false;
  const uint64_t count = uint64_t(Data[dir]) | uint64_t(Data[dir + 1]) << 8;
  for (uint64_t i = 0; i < count && dir + 2 + 12 * (i + 1) <= Size; ++i) {
    const uint8_t* e = Data + dir + 2 + 12 * i;
    if (IsExifTag(uint16_t(e[0] | e[1] << 8))) return true;
  }
  return false;
}

}  // namespace

bool VXLoadContainerExif(const uint8_t* Data, size_t Size, TVXExifWrapping Wrapping, TIOParams& Params) {
  if (!Data || !Params.GetMetaData()) return false;
  if (Wrapping == TVXExifWrapping::JpegXRFile) {
    if (!JpegXRHasExif(Data, Size)) return false;
    // Read as the TIFF structure it is, under TIFF's mark.
    std::vector<uint8_t> tiff(Data, Data + Size);
    tiff[2] = 42;
    tiff[3] = 0;
    VXLoadExifBlock(tiff.data(), tiff.size(), false, Params);
    VXExifResolutionToDpi(Params);
    return true;
  }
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
