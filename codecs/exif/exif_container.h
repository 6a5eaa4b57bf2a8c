#pragma once
// The Exif block as the files other than JPEG carry it: HEIF's and AVIF's "Exif" item and JPEG
// XL's "Exif" box (a 4-byte big-endian offset to the TIFF header, counted from the end of the
// offset field), WebP's "EXIF" chunk and JP2's Exif "uuid" box (the TIFF header, or the APP1
// identifier "Exif" and two NULs before it), and the directory of a JPEG XR file. The block is loaded by the loader the JPEG reader
// uses for its APP1 segment (exif_block.h), so that the same camera data give the same EXIF_ and
// GPS fields, orientation, thumbnail and resolution whatever file carries them.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "codecs/exif/exif_write.h"
#include "io/io_params.h"
#include "io/reader.h"

namespace vx {

// How a container wraps the TIFF structure of its Exif block. After the first two wrappings, an
// APP1 identifier before the TIFF header is skipped too (some writers put one there).
enum class TVXExifWrapping : uint8_t {
  TiffHeaderOffset,    // HEIF, JPEG XL: a 4-byte big-endian offset to the TIFF header, counted from after it
  OptionalIdentifier,  // WebP, JP2: the TIFF header, or the APP1 identifier before it
  // JPEG XR: the file itself, a TIFF structure whose header bears the format's own mark (0x01BC
  // for 42) and whose first directory holds the descriptive tags (camera, texts) and the Exif and
  // GPS pointers. Only the payload handed over is read: directories and values past it are not.
  // A directory holding none of the tags the Exif fields come from gives no block.
  JpegXRFile,
};

// The largest Exif payload a container may hand over: what a JPEG APP1 segment holds, and the
// 4-byte offset field. A larger block could not travel in a JPEG file, the reference for what an
// Exif block gives; it is left out.
constexpr size_t kVXExifMaxContainerBytes = kVXJpegMaxSegment + 4;

// Loads the payload Data[0 .. Size) into Params as the JPEG reader loads an APP1 Exif segment
// (VXLoadExifBlock: every EXIF_ field replaced, EXIF_HasEXIFData set, the thumbnail into
// EXIF_Bitmap), then takes the resolution into DpiX and DpiY (VXExifResolutionToDpi), as a JPEG
// file without a JFIF resolution does: the adapters read no resolution of their own. False, with Params untouched, when the record's
// GetMetaData is off, when the offset points past the payload's end, or when no byte of a TIFF
// structure is left after the wrapping. A damaged TIFF structure loads as the JPEG reader loads
// it (the fields it can read, defaults for the rest).
bool VXLoadContainerExif(const uint8_t* Data, size_t Size, TVXExifWrapping Wrapping, TIOParams& Params);

// The payload of Bytes bytes as a library hands it over: Read fills a buffer of Bytes bytes and
// answers false when the library cannot give them. The buffer is claimed on the load's memory
// budget while it is in use. A payload larger than kVXExifMaxContainerBytes or than the budget
// has left is left out with a warning in the record naming why, as is one Read fails on; the
// load goes on. Nothing happens when Bytes is 0. The result is VXLoadContainerExif's.
bool VXReadContainerExif(TIOParams& Params, TProgressRec& Progress, size_t Bytes, TVXExifWrapping Wrapping,
                         const std::function<bool(uint8_t*)>& Read);

// DpiX and DpiY from EXIF_XResolution and EXIF_YResolution (already per inch when loaded from a
// block), truncated; the Exif fields keep their fractions.
void VXExifResolutionToDpi(TIOParams& Params);

}  // namespace vx
