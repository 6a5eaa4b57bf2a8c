#pragma once
// The content tests of format detection, one per format. Each examines the stream from its
// current position (offsets below are relative to it), reads only the few bytes it needs, puts
// the position back, and answers false for anything it cannot read completely. TotalSize is the
// size that the size conditions compare with: detection passes the stream's whole size, not the
// bytes remaining after the position.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/stream.h"

namespace vx {

// True when the stream's first Length bytes (at most 16) are Bytes; the header tests of the
// format descriptors compare their magic numbers so.
bool VXTestStartsWith(TVXStream& Stream, const char* Bytes, size_t Length);

// "II" or "MM"; version 43 (BigTIFF: then 8 and 0, and a 64-bit first directory offset at 8) or
// any other value (classic: 32-bit offset at 4); the offset is non-zero and below TotalSize; the
// first directory can be read and holds ImageWidth (256) and ImageLength (257). Needs TotalSize > 20.
bool VXTestTIFF(TVXStream& Stream, int64_t TotalSize);
// A TIFF container of camera sensor data: the first classic directory holds DNGVersion (50706,
// BYTE x 4), or PhotometricInterpretation (262, SHORT x 1) 32803 or 34892, or both SubIFDs (330)
// and TIFF/EP standard id (37398) with ImageWidth and ImageLength below 200.
bool VXTestRawInTIFF(TVXStream& Stream, int64_t TotalSize);
// The camera-raw signatures of the first 16 bytes (needs TotalSize > 16).
bool VXTestRawSignature(TVXStream& Stream, int64_t TotalSize);
// HD Photo: "II" and a little-endian directory at the offset in bytes 4 to 7 holding the tags
// 0xBC01, 0xBC80, 0xBC81, 0xBCC0 and 0xBCC1 (needs TotalSize > 8).
bool VXTestHDP(TVXStream& Stream, int64_t TotalSize);
// "DICM" after a 128-byte preamble.
bool VXTestDICOM(TVXStream& Stream, int64_t TotalSize);
// Icon (ResourceType 1) or cursor (2) directory: reserved 0, that type, a non-zero count, and
// every 16-byte entry with byte 3 zero, a non-zero size and an image offset not below the end of
// that entry (needs TotalSize > 22).
bool VXTestIconDirectory(TVXStream& Stream, int64_t TotalSize, uint16_t ResourceType);
bool VXTestICO(TVXStream& Stream, int64_t TotalSize);
bool VXTestCUR(TVXStream& Stream, int64_t TotalSize);
// Targa header: image type 1, 2, 3, 9, 10 or 11; depth 1, 4, 8, 16, 24 or 32; colour-map type 0
// or 1; non-zero width and height.
bool VXTestTGA(TVXStream& Stream, int64_t TotalSize);
// Portable pixmap header tokens (VXReadPXMToken below): "P1" to "P6", then two positive decimal
// integers; comments are skipped; at most 501 tokens and 64 KB are examined.
bool VXTestPXM(TVXStream& Stream, int64_t TotalSize);
bool VXTestJP2(TVXStream& Stream, int64_t TotalSize);
bool VXTestJ2K(TVXStream& Stream, int64_t TotalSize);
bool VXTestAVI(TVXStream& Stream, int64_t TotalSize);
// Multipage PCX: the magic 0x3ADE68B1 and a page table (at most 1024 offsets, ended by 0) whose
// offsets all lie below TotalSize.
bool VXTestDCX(TVXStream& Stream, int64_t TotalSize);
// Windows metafile header, after the 22-byte placeable header when there is one.
bool VXTestWMF(TVXStream& Stream, int64_t TotalSize);
// Enhanced metafile: record type 1 and the signature " EMF" at offset 40.
bool VXTestEMF(TVXStream& Stream, int64_t TotalSize);
bool VXTestPSD(TVXStream& Stream, int64_t TotalSize);
// The library's own files: vector objects ("VXV" and a version from '1' to 'W'), layers
// ("VANTRIXLAYERS" and a positive count) and both together (offset of the vector part, layers at
// 4, vector objects at that offset).
bool VXTestVectorObjects(TVXStream& Stream, int64_t TotalSize);
bool VXTestLayers(TVXStream& Stream, int64_t TotalSize);
bool VXTestVectorAll(TVXStream& Stream, int64_t TotalSize);
// A JPEG start of image (0xFF 0xD8 0xFF) starting at one of the offsets 0 to 149.
bool VXSearchJPEGStart(TVXStream& Stream, int64_t TotalSize);

// ---- portable pixmap header tokens ------------------------------------------------------------
// The one token reader of the PBM/PGM/PPM header, used by VXTestPXM and by the PXM reader.

// Bytes handed over one at a time.
class TVXByteSource {
public:
  virtual ~TVXByteSource() = default;
  // The next byte; false at the end of the data.
  virtual bool Next(uint8_t& Byte) = 0;
};

enum class TVXPXMTokenKind { End, Word, Comment };

// Decimal values saturate here, one above the 32-bit signed range, so that a caller can tell a
// value too large for its field from every value that fits.
constexpr int64_t kVXPXMNumberLimit = int64_t(1) << 31;

struct TVXPXMToken {
  TVXPXMTokenKind Kind = TVXPXMTokenKind::End;
  // Word: its first MaxLength letters and digits. Comment: the text after the "#" up to the line
  // end, leading and trailing blanks and control characters removed, at most MaxLength bytes.
  std::string Text;
  // Word of decimal digits only: its value (at most kVXPXMNumberLimit); -1 for anything else.
  int64_t Number = -1;
};

// Reads the next token. Bytes that are not ASCII letters or digits are skipped. A "#" met while
// skipping starts a comment running to the next CR or LF or the end of the data; that line end is
// consumed. Otherwise the token is a run of letters and digits, and the byte that ends it is
// consumed too. The end of the data before any token gives an End token. Longer texts than
// MaxLength are read in full but kept cut, so a hostile header costs no memory.
void VXReadPXMToken(TVXByteSource& In, TVXPXMToken& Token, size_t MaxLength);

}  // namespace vx
