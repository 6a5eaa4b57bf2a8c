/*
 * Reads a TIFF structure held in memory through the TIFF directory reader and fills the record's
 * EXIF_ fields. The header gives the first directory, which supplies the texts and orientation; an
 * offset found there leads to a second directory for the version and dates. The record changes
 * only after the header and first directory read.
 */
#include "codecs/adapters/exif_block.h"

#include "base/stream.h"
#include "io/tiff_ifd.h"

namespace vx {

bool VXCodecReadExif(const uint8_t* Data, size_t Size, TIOParams& IOParams) {
  TVXMemoryStream stream(Data, Size);
  TVXTIFFIFDReader d(&stream);
  uint64_t first = 0;
  int count = 0;
  if (!d.ReadHeader(first, false) || !d.ReadIFD(0, count, first)) return false;
  IOParams.SetEXIF_HasEXIFData(true);
  IOParams.SetEXIF_ImageDescription(d.ReadString(270));
  IOParams.SetEXIF_Make(d.ReadString(271));
  IOParams.SetEXIF_Model(d.ReadString(272));
  IOParams.SetEXIF_Software(d.ReadString(305));
  IOParams.SetEXIF_DateTime(d.ReadString(306));
  IOParams.SetEXIF_Artist(d.ReadString(315));
  IOParams.SetEXIF_Copyright(d.ReadString(33432));
  const int64_t orientation = d.ReadInteger(274, 1);
  // A missing orientation reads as 1, and any value outside 1 to 8 is stored as 1, so 9 becomes 1.
  IOParams.SetEXIF_Orientation(orientation >= 1 && orientation <= 8 ? static_cast<int32_t>(orientation) : 1);
  const int64_t exifIFD = d.ReadInteger(34665, 0);
  // A zero or missing offset skips the second directory, and a failed read of it keeps the first
  // directory's fields and still returns true.
  if (exifIFD > 0 && d.ReadIFD(0, count, static_cast<uint64_t>(exifIFD))) {
    IOParams.SetEXIF_ExifVersion(d.ReadString(36864, false));
    IOParams.SetEXIF_DateTimeOriginal(d.ReadString(36867));
    IOParams.SetEXIF_DateTimeDigitized(d.ReadString(36868));
  }
  return true;
}

}  // namespace vx
