#pragma once
// Writing the EXIF_ fields of a parameters record: the entries of the main, Exif, GPS and
// Interoperability directories (from the shared tag table, exif_tags.h, and the tags it leaves
// out), and the Exif block of a JPEG file's APP1 segment (a small TIFF file) built from them.
// What the reader maps a tag to, this writes back from, so that a block written from the fields
// and loaded again gives the same fields.
//
// A field is written when it differs from the value an absent tag gives (texts: when not empty);
// a tag of several items (WhitePoint, the GPS coordinates) when one of its items does. A number
// is stored as the nearest rational whose terms fit 31 bits (exact for every ratio of such
// integers, 1/250 or 2.8); a RATIONAL tag holding a negative number is stored as SRATIONAL, which
// the reader takes as signed. A value its type cannot hold (a SHORT tag set to 70000 or -5) is
// left out and named in Dropped. The Exif directory always states an Exif version (0232 when
// EXIF_ExifVersion is empty).
#include <cstdint>
#include <string>
#include <vector>

#include "io/io_params.h"

namespace vx {

// One directory entry: the tag, the TIFF type, the item count and the value's bytes in the
// block's byte order.
struct TVXExifEntry {
  uint16_t Tag = 0;
  uint16_t Type = 0;
  uint32_t Count = 0;
  std::vector<uint8_t> Value;
};

// The entries the fields give, each directory's in tag order, without the pointers to the
// sub-directories and without the resolution (282, 283, 296), which the file around the block
// writes in its own way. Gps is empty when no GPS field is set (the GPS version alone does not
// make a directory); Interop likewise. Dropped gets the tags left out.
struct TVXExifDirectories {
  std::vector<TVXExifEntry> Main, Exif, Gps, Interop;
  // The maker note's entry is in Exif; it was read from this offset of its block.
  int64_t MakerNotePosition = 0;
};
TVXExifDirectories VXExifEntries(const TIOEXIFParams& P, bool LittleEndian, std::vector<uint16_t>& Dropped);

// True when the record has Exif data to write: EXIF_HasEXIFData, or a field of the table, the
// user comment or the maker note set.
bool VXExifHasData(const TIOEXIFParams& P);

// What the file around an Exif block tells it.
struct TVXExifBlockInfo {
  double XResolution = 0, YResolution = 0;  // per inch; 0: no resolution written
  uint32_t Width = 0, Height = 0;           // the image's size
  int Components = 3;                       // of the coded image: 1 grey, 3 colour, 4 CMYK
  bool HasICCProfile = false;               // the file holds an ICC profile
  std::vector<uint8_t> Thumbnail;           // the thumbnail's JPEG datastream; empty: none
};

// The payload of a JPEG APP1 Exif segment: "Exif", two NULs and a TIFF block in the maker note's
// byte order (little-endian without one), with directory 0 (the main fields, the resolution as
// EXIF_ResolutionUnit says, and the pointers), the Exif directory (with the components
// configuration the coded image has), the GPS and Interoperability directories, and, with a
// thumbnail, directory 1 holding it. The maker note is put at the offset it was read from when
// the block allows it, as the offsets inside some maker notes count from the block's start.
// A record that did not come from an Exif block (EXIF_HasEXIFData clear) gets the tags Exif
// requires of a JPEG file where its fields are unset: the image's size, the colour space (sRGB,
// or uncalibrated beside an ICC profile), the FlashPix version and the YCbCr positioning; a
// loaded record is written as it is, so that it loads again the same.
// A segment holds at most 65533 bytes: past that the thumbnail is left out, then the maker note
// (each named in Warnings); false when the block is still too large.
bool VXExifBuildBlock(const TIOEXIFParams& P, const TVXExifBlockInfo& Info, std::vector<uint8_t>& Out,
                      std::vector<std::string>& Warnings);

// The fraction nearest v whose terms fit 31 bits (exact for every ratio of such integers), as the
// rational tags are written; false for a value beyond that or not finite.
bool VXExifFraction(double v, int64_t& Num, int64_t& Den);

// The payload size limit of a JPEG marker segment.
constexpr size_t kVXJpegMaxSegment = 65533;

// After a lossless transform of the image: the orientation tag (274) of an APP1 Exif payload set
// to Orientation and the Exif image width and height (40962, 40963) to Width and Height, in place
// (a tag that is absent stays absent; a SHORT too small for the size is left as it was); false
// when the payload holds no Exif block. The payload comes from a file: every offset is checked.
bool VXExifPatchOrientation(std::vector<uint8_t>& Payload, int Orientation, uint32_t Width, uint32_t Height);

}  // namespace vx
