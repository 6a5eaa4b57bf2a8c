#pragma once
// The DICOM data set: the file's preamble test, the element scan into a tag tree, and the image
// attributes the pixel decoding needs, taken from the top-level elements.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/stream.h"
#include "io/io_params_meta.h"

namespace vx::dicom {

constexpr int kMaxSequenceDepth = 16;          // deeper nesting fails the scan
// The most elements and sequence items the tag tree keeps (some 150 bytes each, whatever the
// 8 to 12 bytes they take in the file). The scan reads on past them for the image's attributes
// and the pixel data, keeping nothing more, and says so in the info's Error.
constexpr int64_t kMaxKeptElements = int64_t(1) << 17;
constexpr double kWindowNotSet = 10000000;     // a window centre or width the file did not give
constexpr int64_t kPixelValueUnknown = INT32_MAX;
// The one transfer syntax whose elements after the meta group are big-endian.
constexpr char kDicomBigEndianSyntax[] = "1.2.840.10008.1.2.2";

// A palette lookup table: Count entries (from the descriptor; 0 there means 65536) for the stored
// values First, First + 1...; Bits 8 or 16 per entry.
struct TDicomLUT {
  std::vector<uint16_t> Entries;
  int32_t First = 0;
  int Bits = 16;
};

// What the scan learns of the image.
struct TDicomImageInfo {
  bool Implicit = true;       // no "DICM" after the preamble
  bool BigEndian = false;     // the data set after group 0002 is big-endian
  std::string TransferSyntax;
  int SamplesPerPixel = 1;
  std::string Photometric;    // trimmed, upper case
  int PlanarConfiguration = 0;
  int FrameCount = 1;         // at least 1
  int Height = 0, Width = 0;
  int BitsAllocated = 0, BitsStored = 0, HighBit = -1;
  int PixelRepresentation = 0;
  int64_t Smallest = kPixelValueUnknown, Largest = kPixelValueUnknown;
  double WindowCenter = kWindowNotSet, WindowWidth = kWindowNotSet;
  double RescaleIntercept = 0, RescaleSlope = 1;
  TDicomLUT Palette[3];
  bool HasVOISequenceWindow = false;
  double VOICenter = 0, VOIWidth = 0;
  int64_t ImagePos = -1;      // stream position of the pixel data value
  int64_t ThumbPos = -1;      // a JPEG stream stored whole as the pixel data value
  int64_t PixelLength = -1;   // the pixel data element's length; -1 undefined (encapsulated)
  std::string Error;          // why the scan ended early or stopped keeping elements, when it did
  bool Fatal = false;         // the error makes the file unreadable (not merely cut short)

  int BytesPerChannel() const { return (std::max(BitsAllocated, BitsStored) + 7) / 8; }
};

// Scans the data set from the stream's position: "DICM" 128 bytes on says a preamble precedes it
// (Info.Implicit cleared), otherwise it starts right there. The elements go into Tags (cleared
// first) and Info is filled from the top-level ones. The scan ends at the end of the stream or at
// the top-level pixel data element, whose value is also kept in Tags when KeepPixelData (the scan
// then goes on after it). Positions in Info are the stream's; the stream is left at none in
// particular. A scan cut short keeps what it read and says why in Info.Error. Numbers that are
// not finite give their defaults (see DicomTagNumber).
void DicomReadDataSet(TVXStream& Stream, TDicomImageInfo& Info, TVXDICOMTags& Tags, bool KeepPixelData);

// The first value of an element as a number: binary numeric representations in the data set's
// byte order, decimal and integer strings up to the first backslash. Default when there is none
// or it is not finite (a NaN or an infinity, binary or written out).
double DicomTagNumber(const TVXDICOMTag& Tag, bool BigEndian, double Default);
// The element's text, trailing spaces and NULs removed.
std::string DicomTagText(const TVXDICOMTag& Tag);

}  // namespace vx::dicom
