#pragma once
// Camera metadata stored as TIFF tags: the main directory of a TIFF file or Exif block and its
// Exif, GPS and Interoperability sub-directories, read into the EXIF_ fields of the parameters
// record. The TIFF reader calls both steps for every read (TIFF files and Exif blocks alike), so
// that one mapping serves both.
#include <string>
#include <vector>

#include "io/io_params.h"
#include "io/tiff_ifd.h"

namespace vx {

// Loads the sub-directories of Main into Exif (tag 34665), Gps (34853 of Main) and Interop (40965
// of the Exif directory). Each is read from Main's stream with Main's byte order, base and layout
// (a BigTIFF block keeps BigTIFF entries in its sub-directories). An Exif directory that is
// present sets EXIF_HasEXIFData. In an Exif block (IsExifBlock) without a usable Exif directory,
// Exif becomes a copy of Main, so that Exif tags stored in directory 0 are still found. A
// sub-directory that is absent or cannot be read is left empty.
void VXExifLocateIFDs(TVXTIFFIFDReader& Main, bool IsExifBlock, TVXTIFFIFDReader& Exif, TVXTIFFIFDReader& Gps,
                      TVXTIFFIFDReader& Interop, TIOParams& P);

// Fills the EXIF_ fields of the four directories (absent tags give their defaults). The
// resolution fields (282, 283, 296) are left to the TIFF reader, which converts them to per
// inch once together with DpiX and DpiY.
void VXExifReadFields(TVXTIFFIFDReader& Main, TVXTIFFIFDReader& Exif, TVXTIFFIFDReader& Gps, TVXTIFFIFDReader& Interop,
                      TIOParams& P);

// The user comment (tag 37510): an 8-byte character code and the text. Code "UNICODE" is UTF-16
// in the block's byte order (a byte order mark overrides it), "ASCII", "JIS" and eight NULs are
// single-byte text; a value of 8 bytes or fewer gives code "UNICODE" and no text; any other code
// gives eight NULs as the code and the whole value, code included, as the text.
void VXExifUserComment(const std::vector<uint8_t>& Value, bool LittleEndian, std::string& Code, std::string& Text);

}  // namespace vx
