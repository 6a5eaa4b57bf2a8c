#pragma once
// The Exif block of JPEG (APP1 "Exif") and Photoshop files: a small TIFF file whose directory 0
// describes the main image and whose directory 1 holds a thumbnail. Loading it fills the EXIF_
// fields of a parameters record (Exif, GPS and Interoperability sub-directories included, see
// exif_fields.h) and EXIF_Bitmap with the thumbnail.
#include <cstddef>
#include <cstdint>

#include "io/io_params.h"

namespace vx {

// Loads the Exif block in Data[0 .. Size) into Params.
// - HasAPP1Identifier: the buffer starts with the APP1 identifier "Exif\0\0" (a JPEG APP1
//   payload); the result is false, with Params untouched, when the text up to the buffer's first
//   NUL is not "Exif". Without it the buffer starts with the TIFF header (a Photoshop resource).
// - Parameters pass: the block's directories are read without pixels; every EXIF_ field of Params
//   is replaced by the block's (absent tags give their defaults) and EXIF_HasEXIFData becomes
//   true. EXIF_XResolution and EXIF_YResolution are already per inch (a block stating pixels per
//   centimetre is converted here, once); EXIF_ResolutionUnit keeps the unit the block states.
// - Thumbnail pass: directory 1 is decoded into EXIF_Bitmap (emptied first; at most 400 x 400)
//   and turned upright by the block's own orientation (EXIF_Orientation). A thumbnail that cannot
//   be decoded leaves EXIF_Bitmap empty; that does not fail the load.
// Nothing else of Params changes (DpiX, DpiY, TIFF_ fields stay). The result is true once the
// identifier matched, also when the block is damaged and gives only defaults.
bool VXLoadExifBlock(const uint8_t* Data, size_t Size, bool HasAPP1Identifier, TIOParams& Params);

}  // namespace vx
