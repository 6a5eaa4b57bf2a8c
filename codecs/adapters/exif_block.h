#pragma once
// The Exif block a container carries beside the image (HEIF's "Exif" item, JPEG XL's "Exif" box):
// a TIFF structure whose first directory and Exif directory fill the EXIF_ fields the parameters
// record shows for every format (camera, dates, texts, orientation as recorded).
#include <cstddef>
#include <cstdint>

#include "io/io_params.h"

namespace vx {

// Maps the TIFF structure in Data (starting at its byte-order mark) into IOParams and sets
// EXIF_HasEXIFData; false, with the record unchanged, when Data holds no readable directory.
bool VXCodecReadExif(const uint8_t* Data, size_t Size, TIOParams& IOParams);

}  // namespace vx
