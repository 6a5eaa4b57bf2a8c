#pragma once
// The one definition of the Exif and GPS tags the EXIF_ fields of the parameters record hold:
// for each field its directory, tag, the item of the tag's value it holds, the TIFF type a file
// stores it with and the value an absent tag gives. The reader (exif_fields.cpp) fills the fields
// from this table and the writer (exif_write.cpp) writes them from it, so that a field saved and
// loaded again comes back as it was.
//
// Not in the table, because their values need more than one field or a form of their own: the
// resolution (282, 283, 296: read with DpiX and DpiY by the TIFF reader), the user comment
// (37510), the maker note (37500), the GPS version (GPS 0) and the sub-directory pointers.
#include <cstdint>
#include <span>
#include <string>

#include "io/io_params_groups.h"

namespace vx {

// The directory of an Exif block or TIFF file a tag belongs to.
enum class TVXExifDir : uint8_t { Main, Exif, Gps, Interop };

// How a field holds its tag's value.
enum class TVXExifKind : uint8_t {
  Text,         // ASCII (written with its NUL) or UNDEFINED bytes; read up to the first NUL
  WideText,     // UTF-16LE bytes ending with a NUL unit (the XP tags), held as UTF-8
  Integer,      // one item of a SHORT, LONG, BYTE or UNDEFINED value
  Real,         // one item of a RATIONAL or SRATIONAL value
  IntegerText,  // one BYTE held as its decimal text (GPSAltitudeRef)
};

// TIFF field types the table uses.
constexpr uint16_t kVXTiffByte = 1, kVXTiffAscii = 2, kVXTiffShort = 3, kVXTiffLong = 4, kVXTiffRational = 5,
                   kVXTiffUndefined = 7, kVXTiffSLong = 9, kVXTiffSRational = 10;

struct TVXExifTag {
  TVXExifDir Dir;
  uint16_t Tag;
  TVXExifKind Kind;
  uint16_t Type;   // the type written
  uint8_t Item;    // the item of the value this field holds
  uint8_t Count;   // the items the value has when written (fields with Item 0 .. Count-1)
  bool Trim;       // written with the leading items only, up to the last one not at its default
  bool Unsigned;   // Real: read as unsigned whatever the stored type says
  double Default;  // Integer, Real and IntegerText: the value of an absent tag
  const std::string& (*GetText)(const TIOEXIFParams&);
  void (*SetText)(TIOEXIFParams&, std::string);
  double (*GetNumber)(const TIOEXIFParams&);
  void (*SetNumber)(TIOEXIFParams&, double);
};

// Every tag of the table, in directory and tag order (the items of one tag one after another).
std::span<const TVXExifTag> VXExifTags();

}  // namespace vx
